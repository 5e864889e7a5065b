#include "command.h"

#include "commandtarget.h"

std::string_view NextToken(std::string_view &text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) {
        const std::string_view token = text;
        text = {};
        return token;
    }
    const std::string_view token = text.substr(0, colon);
    text.remove_prefix(colon + 1);
    return token;
}

std::optional<int32_t> ParseNumber(std::string_view) { return std::nullopt; }

int32_t ParseNumberOr(std::string_view token, int32_t fallback) {
    return ParseNumber(token).value_or(fallback);
}

void ExecuteCommand(std::string_view, ICommandTarget &) {}

void ExecuteCommand(const char *data, std::size_t size, ICommandTarget &target) {
    std::string_view text(data, size);
    const std::size_t zero = text.find('\0');
    if (zero != std::string_view::npos) text = text.substr(0, zero);
    ExecuteCommand(text, target);
}
