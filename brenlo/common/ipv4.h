// Dotted IPv4 text: exactly four decimal numbers 0..255 of one to three
// digits, separated by dots, nothing else.
#pragma once
#include <cstdint>
#include <string_view>

// The address in host order; false (address untouched) for any other text.
inline bool ParseDottedIpv4(std::string_view text, uint32_t &address) {
    uint32_t result = 0;
    int parts = 0, digits = 0, value = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        const char c = i < text.size() ? text[i] : '.';
        if (c >= '0' && c <= '9') {
            if (++digits > 3) return false;
            value = value * 10 + (c - '0');
        } else if (c == '.') {
            if (digits == 0 || value > 255 || parts == 4) return false;
            result = (result << 8) | uint32_t(value);
            ++parts;
            digits = value = 0;
        } else {
            return false;
        }
    }
    if (parts != 4) return false;
    address = result;
    return true;
}

inline bool IsDottedIpv4(std::string_view text) {
    uint32_t address = 0;
    return ParseDottedIpv4(text, address);
}
