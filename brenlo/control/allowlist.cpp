/*
 * Reads the control port's ALLOW and ADDRESS texts into host-order values and tests addresses
 * against the result. ParseAllowList splits the text at separators, reads each entry with
 * ParseDottedIpv4 plus an optional prefix, and stores the network with its host bits cleared.
 * Allows then compares an address's masked bits with each stored network.
 */
#include "allowlist.h"

namespace {

bool IsSeparator(char c) { return c == ',' || c == ';' || c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

}  // namespace

bool AllowList::Allows(uint32_t address) const {
    if (everyone) return true;
    for (const Ipv4Network &n : networks)
        if ((address & n.mask) == n.address) return true;
    return false;
}

AllowList ParseAllowList(std::string_view text, std::vector<ControlTextError> *errors) {
    AllowList list;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && IsSeparator(text[i])) ++i;
        std::size_t end = i;
        while (end < text.size() && !IsSeparator(text[end])) ++end;
        if (end == i) break;
        const std::string_view entry = text.substr(i, end - i);
        i = end;
        list.everyone = false;

        const std::size_t slash = entry.find('/');
        uint32_t address = 0;
        // Without a slash, substr(0, npos) is the whole entry.
        if (!ParseDottedIpv4(entry.substr(0, slash), address)) {
            if (errors) errors->push_back({std::string(entry), "not an IPv4 address (a.b.c.d or a.b.c.d/n)"});
            continue;
        }
        int prefix = 32;
        if (slash != std::string_view::npos) {
            const std::string_view digits = entry.substr(slash + 1);
            // An empty prefix or one longer than two characters starts at -1, and any non-digit
            // also sets -1, which then sticks. "24" gives 24, "2x" gives -1 and "33" is rejected
            // below.
            prefix = digits.empty() || digits.size() > 2 ? -1 : 0;
            for (char c : digits) prefix = (c >= '0' && c <= '9' && prefix >= 0) ? prefix * 10 + (c - '0') : -1;
            if (prefix < 0 || prefix > 32) {
                if (errors) errors->push_back({std::string(entry), "network prefix must be a number 0 to 32"});
                continue;
            }
        }
        const uint32_t mask = prefix == 0 ? 0u : ~uint32_t(0) << (32 - prefix);
        list.networks.push_back({address & mask, mask});
    }
    return list;
}

bool ParseListenAddress(std::string_view text, uint32_t &address, std::string *reason) {
    text = Trim(text);
    // A text of blanks only is empty after Trim; 0 stands for every address.
    if (text.empty()) {
        address = 0;
        return true;
    }
    if (ParseDottedIpv4(text, address)) return true;
    if (reason) *reason = "not an IPv4 address in dotted form (for example 127.0.0.1); empty means every address";
    return false;
}

std::string FormatIpv4(uint32_t a) {
    // Octets run from the high byte down, so 0x7F000001 is written as 127.0.0.1.
    return std::to_string(a >> 24) + "." + std::to_string((a >> 16) & 255) + "." + std::to_string((a >> 8) & 255) +
           "." + std::to_string(a & 255);
}
