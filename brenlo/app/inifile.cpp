/*
 * Parses INI text into one flat map, and reads configuration files from disk. Parse walks the text
 * line by line and turns each section/key pair into a lower-case "section\nkey" string through
 * MakeKey. It keeps the first value given for each such string. Value, ReadString and ReadInteger
 * build the same key to look values up. ReadIniFile only fetches bytes and leaves parsing to the
 * caller.
 */
#include "inifile.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Lowers ASCII only, through IniLower, so the bytes of UTF-8 names pass through unchanged.
std::string LowerCopy(std::string_view s) {
    std::string out(s);
    for (char &c : out) c = IniLower(c);
    return out;
}

// Example: section " Main " and key "Width" give "main\nwidth". Parsed lines are split at '\n', so
// no parsed name contains one, and the separator cannot blur two pairs together.
std::string MakeKey(std::string_view section, std::string_view key) {
    std::string k = LowerCopy(IniTrim(section));
    k += '\n';
    k += LowerCopy(IniTrim(key));
    return k;
}

// Returns the value of one hexadecimal digit in either case, or -1 for anything else, which
// ParseIniInteger treats as a rejection.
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
    // Records a problem against the current lineNo, and does nothing when the caller passed no
    // list.
    auto problem = [&](std::string_view line, std::string why) {
        if (problems) problems->push_back({lineNo, std::string(line), std::move(why)});
    };
    // Everything from the first NUL on is dropped before any line is looked at.
    if (auto nul = text.find('\0'); nul != std::string_view::npos) text = text.substr(0, nul);
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);

    std::string section;
    bool inSection = false;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = IniTrim(text.substr(pos, end - pos));
        pos = end + 1;
        // A lone CR or LF also ends a line, so "a\n\rb" counts three lines: "a", an empty one and
        // "b".
        if (end < text.size() && text[end] == '\r' && pos < text.size() && text[pos] == '\n') ++pos;  // CRLF
        // lineNo counts every line, blank and comment lines too, so the numbers in problems match
        // the file's own 1-based lines.
        ++lineNo;

        if (line.empty() || line.front() == ';' || line.front() == '#') continue;
        if (line.front() == '[') {
            size_t close = line.find(']');
            if (close == std::string_view::npos) {  // not a section line
                problem(line, "a section name without its closing ']'");
                continue;
            }
            // Anything after the first ']' is ignored, so "[Main] x" opens section "Main". "[]"
            // opens a section with an empty name, which still lets later keys count.
            section = std::string(IniTrim(line.substr(1, close - 1)));
            inSection = true;
            continue;
        }
        // The first '=' splits the line, so "a=b=c" gives key "a" and value "b=c".
        size_t eq = line.find('=');
        if (eq == std::string_view::npos) {
            problem(line, "neither a [section], a comment nor a KEY=value line");
            continue;
        }
        if (!inSection) {
            problem(line, "a key before the first [section]");
            continue;
        }
        std::string_view key = IniTrim(line.substr(0, eq));
        if (key.empty()) {
            problem(line, "no key name before '='");
            continue;
        }
        // Quotes come off after trimming, so a quoted value keeps the blanks inside its quotes.
        const std::string_view value = IniUnquote(IniTrim(line.substr(eq + 1)));
        // added tells a new pair from a repeat, including a repeat in a later section of the same
        // name.
        const auto [it, added] = ini.values_.emplace(MakeKey(section, key), std::string(value));  // keeps the first one
        if (problems) {
            // firstLine is filled only for added keys, so a repeat can name the line whose value
            // won.
            if (added) firstLine[it->first] = lineNo;
            else problem(line, "repeated key: the one on line " + std::to_string(firstLine[it->first]) + " is used");
        }
    }
    return ini;
}

std::optional<std::string> IniFile::Value(std::string_view section, std::string_view key) const {
    // Trims and lowercases the names the same way Parse did, so " MAIN " finds a key read under
    // "[main]".
    auto it = values_.find(MakeKey(section, key));
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

std::string IniFile::ReadString(std::string_view section, std::string_view key, std::string_view def) const {
    auto v = Value(section, key);
    // A present but empty value is returned as it is; def is used only when the pair is absent.
    return v ? *v : std::string(def);
}

int32_t IniFile::ReadInteger(std::string_view section, std::string_view key, int32_t def) const {
    auto v = Value(section, key);
    if (!v) return def;
    // A present value that ParseIniInteger rejects also falls back to def.
    return ParseIniInteger(*v).value_or(def);
}

// The sign is taken before the hex prefix, so "-0x10" gives -16 while "0x-10" is rejected.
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
        // After stripping, "0x000000001" has one digit and passes, while "0x100000000" keeps nine
        // and is rejected.
        if (s.size() > 8) return std::nullopt;
        uint32_t v = 0;
        for (char c : s) {
            int d = HexDigit(c);
            if (d < 0) return std::nullopt;
            v = (v << 4) | uint32_t(d);
        }
        // Negation wraps modulo 2^32: "-$1" gives 0xFFFFFFFF, which is returned as -1, the same as
        // "$FFFFFFFF".
        if (negative) v = 0u - v;
        return static_cast<int32_t>(v);
    }

    int64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
        // The bound INT32_MAX + 1 lets "-2147483648" through and stops long digit strings before
        // int64 could overflow. A positive 2147483648 is then rejected below.
        if (v > int64_t(INT32_MAX) + 1) return std::nullopt;
    }
    if (negative) v = -v;
    if (v < INT32_MIN || v > INT32_MAX) return std::nullopt;
    return static_cast<int32_t>(v);
}

// Every output is reset first, so callers see an empty out, false and 0 on any early return.
IniFileRead ReadIniFile(const std::string &path, size_t maxBytes, std::string &out, bool *larger, int *errorOut) {
    out.clear();
    if (larger) *larger = false;
    if (errorOut) *errorOut = 0;
    const auto failed = [errorOut](IniFileRead result, int e) {
        if (errorOut) *errorOut = e;
        return result;
    };
    // O_NONBLOCK: opening a named pipe for reading would otherwise wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int e = errno;
        // ENOENT and ENOTDIR mean nothing is at the path. Any other open error, EACCES for
        // example, gives kUnreadable. Both report errno.
        return failed(e == ENOENT || e == ENOTDIR ? IniFileRead::kMissing : IniFileRead::kUnreadable, e);
    }
    struct stat st {};
    // A failed fstat, or anything but a regular file, ends here without reading, and errorOut
    // stays 0.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return IniFileRead::kNotRegular;
    }
    // Read in chunks up to the end or one byte past maxBytes: the memory used
    // follows the file, not the limit, and a file that grows meanwhile is cut.
    std::string data;
    // Reserves at most maxBytes, even when st_size claims more.
    data.reserve(std::min(size_t(st.st_size), maxBytes));
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        // A read cut short by a signal is retried.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int e = errno;
            ::close(fd);
            return failed(IniFileRead::kUnreadable, e);
        }
        if (n == 0) break;
        // data.size() never exceeds maxBytes, so room cannot wrap. For a file of exactly maxBytes,
        // the next read returns 0 and larger stays false. With even one more byte, that read has n
        // > 0 = room, so larger becomes true.
        const size_t room = maxBytes - data.size();
        if (size_t(n) > room) {
            data.append(chunk, room);
            if (larger) *larger = true;
            break;
        }
        data.append(chunk, size_t(n));
    }
    ::close(fd);
    // out is assigned only on success.
    out = std::move(data);
    return IniFileRead::kRead;
}

const char *IniFileReadText(IniFileRead result) {
    switch (result) {
    case IniFileRead::kRead: return "read";
    case IniFileRead::kMissing: return "not found";
    case IniFileRead::kNotRegular: return "not a regular file";
    case IniFileRead::kUnreadable: return "could not be read";
    }
    // Reached only for a value outside the four enumerators.
    return "";
}
