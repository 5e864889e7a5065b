#include "inifile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

std::string LowerCopy(std::string_view s) {
    std::string out(s);
    for (char &c : out) c = Lower(c);
    return out;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

std::string MakeKey(std::string_view section, std::string_view key) {
    std::string k = LowerCopy(Trim(section));
    k += '\n';
    k += LowerCopy(Trim(key));
    return k;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

IniFile IniFile::Parse(std::string_view text) { return Parse(text, nullptr); }

IniFile IniFile::Parse(std::string_view text, std::vector<IniProblem> *problems) {
    IniFile ini;
    std::map<std::string, int> firstLine;  // only kept when problems are wanted
    int lineNo = 0;
    auto problem = [&](std::string_view line, std::string why) {
        if (problems) problems->push_back({lineNo, std::string(line), std::move(why)});
    };
    if (auto nul = text.find('\0'); nul != std::string_view::npos) text = text.substr(0, nul);
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);

    std::string section;
    bool inSection = false;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = Trim(text.substr(pos, end - pos));
        pos = end + 1;
        if (end < text.size() && text[end] == '\r' && pos < text.size() && text[pos] == '\n') ++pos;  // CRLF
        ++lineNo;

        if (line.empty() || line.front() == ';' || line.front() == '#') continue;
        if (line.front() == '[') {
            size_t close = line.find(']');
            if (close == std::string_view::npos) {  // not a section line
                problem(line, "a section name without its closing ']'");
                continue;
            }
            section = std::string(Trim(line.substr(1, close - 1)));
            inSection = true;
            continue;
        }
        size_t eq = line.find('=');
        if (eq == std::string_view::npos) {
            problem(line, "neither a [section], a comment nor a KEY=value line");
            continue;
        }
        if (!inSection) {
            problem(line, "a key before the first [section]");
            continue;
        }
        std::string_view key = Trim(line.substr(0, eq));
        if (key.empty()) {
            problem(line, "no key name before '='");
            continue;
        }
        std::string_view value = Trim(line.substr(eq + 1));
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        const auto [it, added] = ini.values_.emplace(MakeKey(section, key), std::string(value));  // keeps the first one
        if (problems) {
            if (added) firstLine[it->first] = lineNo;
            else problem(line, "repeated key: the one on line " + std::to_string(firstLine[it->first]) + " is used");
        }
    }
    return ini;
}

std::optional<std::string> IniFile::Value(std::string_view section, std::string_view key) const {
    auto it = values_.find(MakeKey(section, key));
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

std::string IniFile::ReadString(std::string_view section, std::string_view key, std::string_view def) const {
    auto v = Value(section, key);
    return v ? *v : std::string(def);
}

int32_t IniFile::ReadInteger(std::string_view section, std::string_view key, int32_t def) const {
    auto v = Value(section, key);
    if (!v) return def;
    return ParseIniInteger(*v).value_or(def);
}

std::optional<int32_t> ParseIniInteger(std::string_view s) {
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty()) return std::nullopt;

    bool hex = false;
    if (s.front() == '$') {
        hex = true;
        s.remove_prefix(1);
    } else if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        hex = true;
        s.remove_prefix(2);
    }
    if (s.empty()) return std::nullopt;

    if (hex) {
        // Leading zeros do not count towards the 8 digits.
        while (s.size() > 1 && s.front() == '0') s.remove_prefix(1);
        if (s.size() > 8) return std::nullopt;
        uint32_t v = 0;
        for (char c : s) {
            int d = HexDigit(c);
            if (d < 0) return std::nullopt;
            v = (v << 4) | uint32_t(d);
        }
        if (negative) v = 0u - v;
        return static_cast<int32_t>(v);
    }

    int64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
        if (v > int64_t(INT32_MAX) + 1) return std::nullopt;
    }
    if (negative) v = -v;
    if (v < INT32_MIN || v > INT32_MAX) return std::nullopt;
    return static_cast<int32_t>(v);
}

IniFileRead ReadIniFile(const std::string &path, size_t maxBytes, std::string &out) {
    out.clear();
    // O_NONBLOCK: opening a named pipe for reading would otherwise wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? IniFileRead::kMissing : IniFileRead::kUnreadable;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return IniFileRead::kNotRegular;
    }
    IniFileRead result = IniFileRead::kRead;
    out.resize(maxBytes);
    size_t got = 0;
    while (got < maxBytes) {
        const ssize_t n = ::read(fd, out.data() + got, maxBytes - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            result = IniFileRead::kUnreadable;
            got = 0;
            break;
        }
        if (n == 0) break;
        got += size_t(n);
    }
    out.resize(got);
    ::close(fd);
    return result;
}

const char *IniFileReadText(IniFileRead result) {
    switch (result) {
    case IniFileRead::kRead: return "read";
    case IniFileRead::kMissing: return "not found";
    case IniFileRead::kNotRegular: return "not a regular file";
    case IniFileRead::kUnreadable: return "could not be read";
    }
    return "";
}
