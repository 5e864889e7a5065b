#include "inieditor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

bool OneLine(std::string_view s) { return s.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos; }

struct Line {
    size_t begin, end, next;  // content [begin, end); next: after the line end (== end for the last line without one)
};

// The lines the reader sees: up to the first NUL, after a byte-order mark.
std::vector<Line> SplitLines(const std::string &text, size_t *visibleBegin, size_t *visibleEnd) {
    size_t stop = text.find('\0');
    if (stop == std::string::npos) stop = text.size();
    size_t pos = text.compare(0, 3, "\xEF\xBB\xBF") == 0 && stop >= 3 ? 3 : 0;
    *visibleBegin = pos;
    *visibleEnd = stop;
    std::vector<Line> lines;
    while (pos < stop) {
        size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string::npos || end > stop) end = stop;
        size_t next = end;
        if (end < stop) next = (text[end] == '\r' && end + 1 < stop && text[end + 1] == '\n') ? end + 2 : end + 1;
        lines.push_back({pos, end, next});
        pos = next;
    }
    return lines;
}

// The file's own line end: the first one in it, LF when it has none.
std::string LineEnd(const std::string &text, size_t stop) {
    size_t at = text.find_first_of("\r\n");
    if (at == std::string::npos || at >= stop) return "\n";
    if (text[at] == '\n') return "\n";
    return (at + 1 < stop && text[at + 1] == '\n') ? "\r\n" : "\r";
}

// The value as written: in quotes when the reader would otherwise change it.
std::string FormatValue(std::string_view value, char quote) {
    const bool needsQuotes = !value.empty() && (IsBlank(value.front()) || IsBlank(value.back()) ||
                                                (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                                                 value.back() == value.front()));
    if (!quote && needsQuotes) quote = '"';
    if (!quote) return std::string(value);
    std::string out(1, quote);
    out += value;
    out += quote;
    return out;
}

}  // namespace

bool IniEditor::Set(std::string_view section, std::string_view key, std::string_view value) {
    if (section.empty() || Trim(section) != section || section.find(']') != std::string_view::npos ||
        !OneLine(section))
        return false;
    if (key.empty() || Trim(key) != key || key.find('=') != std::string_view::npos || !OneLine(key) ||
        key.front() == ';' || key.front() == '#' || key.front() == '[')
        return false;
    if (!OneLine(value)) return false;

    size_t visibleBegin = 0, visibleEnd = 0;
    const std::vector<Line> lines = SplitLines(text_, &visibleBegin, &visibleEnd);
    const std::string eol = LineEnd(text_, visibleEnd);

    bool inSection = false, inTarget = false;
    int firstHeader = -1, lastEntry = -1;  // of the section's first occurrence
    bool firstOccurrence = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        const Line &l = lines[i];
        const std::string_view raw(text_.data() + l.begin, l.end - l.begin);
        const std::string_view line = Trim(raw);
        if (line.empty() || line.front() == ';' || line.front() == '#') continue;
        if (line.front() == '[') {
            size_t close = line.find(']');
            if (close == std::string_view::npos) {
                if (firstOccurrence) lastEntry = int(i);
                continue;
            }
            inSection = true;
            inTarget = EqualNoCase(Trim(line.substr(1, close - 1)), section);
            firstOccurrence = inTarget && firstHeader < 0;
            if (firstOccurrence) {
                firstHeader = int(i);
                lastEntry = int(i);
            }
            continue;
        }
        if (firstOccurrence) lastEntry = int(i);
        size_t eq = raw.find('=');
        if (eq == std::string_view::npos || !inSection || !inTarget) continue;
        if (!EqualNoCase(Trim(raw.substr(0, eq)), key)) continue;

        // The key the reader uses: replace its value, keeping everything around it.
        size_t vBegin = eq + 1;
        while (vBegin < raw.size() && IsBlank(raw[vBegin])) ++vBegin;
        size_t vEnd = raw.size();
        while (vEnd > vBegin && IsBlank(raw[vEnd - 1])) --vEnd;
        std::string_view old = raw.substr(vBegin, vEnd - vBegin);
        char quote = 0;
        std::string_view oldValue = old;
        if (old.size() >= 2 && (old.front() == '"' || old.front() == '\'') && old.back() == old.front()) {
            quote = old.front();
            oldValue = old.substr(1, old.size() - 2);
        }
        if (oldValue == value) return true;
        text_.replace(l.begin + vBegin, old.size(), FormatValue(value, quote));
        return true;
    }

    std::vector<std::string> add;
    int after;
    if (firstHeader >= 0) {
        after = lastEntry;
    } else {
        after = lines.empty() ? -1 : int(lines.size()) - 1;
        if (after >= 0) {
            const Line &l = lines[size_t(after)];
            if (!Trim(std::string_view(text_.data() + l.begin, l.end - l.begin)).empty()) add.emplace_back();
        }
        add.push_back("[" + std::string(section) + "]");
    }
    add.push_back(std::string(key) + "=" + FormatValue(value, 0));

    std::string block;
    size_t at;
    if (after < 0) {
        at = visibleBegin;
        for (const std::string &s : add) block += s + eol;
    } else {
        const Line &l = lines[size_t(after)];
        at = l.next;
        const bool ended = l.next > l.end;
        for (size_t i = 0; i < add.size(); ++i) {
            if (!ended) block += eol;
            block += add[i];
            if (ended) block += eol;
        }
    }
    text_.insert(at, block);
    return true;
}

bool ReadFileBytes(const std::string &path, std::string *out, size_t limit, std::string *error, bool *missing) {
    if (missing) *missing = false;
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) {
        const int e = errno;
        if (missing) *missing = e == ENOENT;
        if (error) *error = path + ": " + std::strerror(e);
        return false;
    }
    std::string data;
    char buf[65536];
    size_t n;
    bool ok = true;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        if (data.size() + n > limit) {
            if (error) *error = path + ": larger than " + std::to_string(limit >> 20) + " MiB";
            ok = false;
            break;
        }
        data.append(buf, n);
    }
    if (ok && std::ferror(f)) {
        if (error) *error = path + ": " + std::strerror(errno);
        ok = false;
    }
    std::fclose(f);
    if (ok) *out = std::move(data);
    return ok;
}

bool WriteFileAtomic(const std::string &path, std::string_view data, std::string *error, int *errnoOut) {
    auto fail = [&](const std::string &what, int e) {
        if (error) *error = what + ": " + std::strerror(e);
        if (errnoOut) *errnoOut = e;
        return false;
    };
    // Replace the file a symbolic link points to, not the link.
    std::string target = path;
    if (char *real = ::realpath(path.c_str(), nullptr)) {
        target = real;
        std::free(real);
    }
    const size_t slash = target.find_last_of('/');
    const std::string dir = slash == std::string::npos ? std::string(".") : target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);

    mode_t mode;
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0644 & ~mask;
    }

    std::string temp = (slash == std::string::npos ? std::string() : dir) + "." + base + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return fail("cannot create a file in " + dir, errno);
    auto abandon = [&](const std::string &what, int e) {
        ::close(fd);
        ::unlink(temp.c_str());
        return fail(what, e);
    };
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return abandon("cannot write " + temp, errno);
        }
        done += size_t(n);
    }
    if (::fchmod(fd, mode) != 0) return abandon("cannot set the permissions of " + temp, errno);
    if (::fsync(fd) != 0) return abandon("cannot write " + temp, errno);
    if (::close(fd) != 0) {
        const int e = errno;
        ::unlink(temp.c_str());
        return fail("cannot write " + temp, e);
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        const int e = errno;
        ::unlink(temp.c_str());
        return fail("cannot replace " + target, e);
    }
    // The new name reaches the disk with the folder.
    const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

SaveResult SaveWithFallback(const std::string &path, std::string_view data, const std::string &userDir,
                            const FileWriter &writer) {
    const FileWriter write = writer ? writer : FileWriter(&WriteFileAtomic);
    SaveResult r;
    std::string error;
    int e = 0;
    if (write(path, data, &error, &e)) {
        r.ok = true;
        r.path = path;
        return r;
    }
    const bool folderClosed = e == EACCES || e == EPERM || e == EROFS;
    const std::string base = path.substr(path.find_last_of('/') + 1);
    const std::string own = userDir.empty() ? std::string() : userDir + base;
    if (!folderClosed || own.empty() || own == path) {
        r.error = error;
        return r;
    }
    // Create the user's folder (and its parents) as needed, private to the user.
    for (size_t at = userDir.find('/', 1); at != std::string::npos; at = userDir.find('/', at + 1)) {
        const std::string part = userDir.substr(0, at);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            r.error = error + "; and cannot create " + part + ": " + std::strerror(errno);
            return r;
        }
    }
    std::string ownError;
    if (!write(own, data, &ownError, &e)) {
        r.error = error + "; and " + ownError;
        return r;
    }
    r.ok = true;
    r.path = own;
    r.fallback = true;
    return r;
}
