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

// Reads a configuration file from disk. Only a regular file is read: it is
// opened without blocking and checked before anything is read, so that a
// named pipe, a device or a folder at the path cannot hang or feed the
// program; those count as missing. At most maxBytes are read.
enum class IniFileRead {
    kRead,        // out holds the file's first maxBytes bytes
    kMissing,     // nothing at the path
    kNotRegular,  // a pipe, device, socket or folder at the path
    kUnreadable,  // could not be opened or read (permissions, I/O error)
};
IniFileRead ReadIniFile(const std::string &path, size_t maxBytes, std::string &out);
// A short English description of a result, for the log.
const char *IniFileReadText(IniFileRead result);

// Reads a 32-bit signed integer: optional sign, then decimal digits, or
// hexadecimal digits after "0x", "0X" or "$" (up to 8 of them, the value taken
// as 32 bits). Returns nothing for an empty text, any other character, or a
// decimal value outside the 32-bit range.
std::optional<int32_t> ParseIniInteger(std::string_view text);
