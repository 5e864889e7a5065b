// A small reader for the program's INI configuration file.
//
// Format: "[section]" lines open a section; "key=value" lines inside it give
// values. Section and key names are matched without regard to ASCII case.
// Blanks around names and values are dropped, as is one pair of matching
// double or single quotes around a value. Lines starting with ';' or '#' are
// comments; lines without '=' and keys before the first section are ignored.
// A UTF-8 byte-order mark at the start is skipped. Line ends may be LF, CRLF
// or CR. A NUL byte ends the text.
//
// When a key occurs more than once in a section (also across repeated
// sections of the same name) the first occurrence wins.
//
// Qt-free so that it can be fuzzed on its own.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A line of the file that gave no value, and why (for the log).
struct IniProblem {
    int line = 0;      // 1-based
    std::string text;  // the line, blanks trimmed
    std::string why;
};

class IniFile {
public:
    IniFile() = default;
    // Parses text; never fails (malformed lines are skipped).
    static IniFile Parse(std::string_view text);
    // The same, also listing every line that was skipped or overridden and
    // why (comments and blank lines are not listed).
    static IniFile Parse(std::string_view text, std::vector<IniProblem> *problems);
    // Every section/key pair as read, lower case ("section\nkey"), with its value.
    const std::map<std::string, std::string> &Values() const { return values_; }

    // The value of section/key, or nothing when either is missing.
    std::optional<std::string> Value(std::string_view section, std::string_view key) const;

    // The value, or def when missing.
    std::string ReadString(std::string_view section, std::string_view key, std::string_view def) const;
    // An integer value read leniently (see ParseIniInteger): def when missing or not a number.
    int32_t ReadInteger(std::string_view section, std::string_view key, int32_t def) const;

    size_t Size() const { return values_.size(); }

private:
    std::map<std::string, std::string> values_;  // "section\nkey" in lower case -> value
};

// The largest configuration file the program reads and edits.
constexpr size_t kMaxConfigBytes = 16u << 20;

// Reads a configuration file from disk. Only a regular file is read: it is
// opened without blocking and checked before anything is read, so that a
// named pipe, a device or a folder at the path cannot hang or feed the
// program; those count as missing. At most maxBytes are read; larger (when
// given) tells whether the file holds more. errorOut (when given) gets the
// cause of kMissing and kUnreadable (an errno value), else 0.
enum class IniFileRead {
    kRead,        // out holds the file's first maxBytes bytes
    kMissing,     // nothing at the path
    kNotRegular,  // a pipe, device, socket or folder at the path
    kUnreadable,  // could not be opened or read (permissions, I/O error)
};
IniFileRead ReadIniFile(const std::string &path, size_t maxBytes, std::string &out, bool *larger = nullptr,
                        int *errorOut = nullptr);
// A short English description of a result, for the log.
const char *IniFileReadText(IniFileRead result);

// How the reader sees names and values, shared with the editor (inieditor.h)
// so that both read a file alike.
inline bool IniIsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }
inline char IniLower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }
inline std::string_view IniTrim(std::string_view s) {
    while (!s.empty() && IniIsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IniIsBlank(s.back())) s.remove_suffix(1);
    return s;
}
// Section and key names match without regard to ASCII case.
inline bool IniEqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (IniLower(a[i]) != IniLower(b[i])) return false;
    return true;
}
// A trimmed value as read: without one pair of matching double or single
// quotes around it. quote (when given) gets the quote character, or 0.
inline std::string_view IniUnquote(std::string_view value, char *quote = nullptr) {
    const bool quoted =
        value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front();
    if (quote) *quote = quoted ? value.front() : 0;
    return quoted ? value.substr(1, value.size() - 2) : value;
}

// Reads a 32-bit signed integer: optional sign, then decimal digits, or
// hexadecimal digits after "0x", "0X" or "$" (up to 8 of them, the value taken
// as 32 bits). Returns nothing for an empty text, any other character, or a
// decimal value outside the 32-bit range.
std::optional<int32_t> ParseIniInteger(std::string_view text);
