/*
 * Implements the in-place INI edit and the file input and output behind saving it. Set splits the
 * text into the lines the reader sees (SplitLines) and takes the file's line end (LineEnd). It
 * then either rewrites only the value bytes of the key the reader would use, or inserts a new key
 * line, with a section header when needed; FormatValue quotes values the reader would change.
 * WriteFileAtomic writes a temporary file from CreateTempFile and renames it into place.
 * SaveWithFallback tries a writer on the file in use and, when its folder refuses writing, once
 * more in the user's folder.
 */
#include "inieditor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "config.h"

namespace {

// The view is three characters long so that it includes the NUL, where a plain literal would end.
bool OneLine(std::string_view s) { return s.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos; }

struct Line {
    size_t begin, end, next;  // content [begin, end); next: after the line end (== end for the last line without one)
};

// The lines the reader sees: up to the first NUL, after a byte-order mark.
std::vector<Line> SplitLines(const std::string &text, size_t *visibleBegin, size_t *visibleEnd) {
    // Bytes from the first NUL on belong to no line and are never edited.
    size_t stop = text.find('\0');
    if (stop == std::string::npos) stop = text.size();
    // The byte-order mark is skipped only when all of it lies before the NUL.
    size_t pos = text.compare(0, 3, "\xEF\xBB\xBF") == 0 && stop >= 3 ? 3 : 0;
    *visibleBegin = pos;
    *visibleEnd = stop;
    std::vector<Line> lines;
    while (pos < stop) {
        size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string::npos || end > stop) end = stop;
        size_t next = end;
        // CR LF counts as one line end, and a lone CR or LF ends a line too. For "a\r\nb" the
        // lines are {0, 1, 3} and {3, 4, 4}.
        if (end < stop) next = (text[end] == '\r' && end + 1 < stop && text[end + 1] == '\n') ? end + 2 : end + 1;
        lines.push_back({pos, end, next});
        pos = next;
    }
    return lines;
}

// The file's own line end: the first one in it, LF when it has none.
std::string LineEnd(const std::string &text, size_t stop) {
    size_t at = text.find_first_of("\r\n");
    // A line end found only after the NUL does not count, so LF is used.
    if (at == std::string::npos || at >= stop) return "\n";
    if (text[at] == '\n') return "\n";
    // CR followed by LF gives CRLF; a CR alone gives CR.
    return (at + 1 < stop && text[at + 1] == '\n') ? "\r\n" : "\r";
}

// The value as written: in quotes when the reader would otherwise change it.
std::string FormatValue(std::string_view value, char quote) {
    // " x" gets quotes, and so does "\"x\"", because unquoting would drop its quotes; x stays
    // bare, and an empty value is written bare. A quote passed in from the old value is kept even
    // when not needed.
    const bool needsQuotes = !value.empty() && (IniIsBlank(value.front()) || IniIsBlank(value.back()) ||
                                                IniUnquote(value).size() != value.size());
    if (!quote && needsQuotes) quote = '"';
    if (!quote) return std::string(value);
    std::string out(1, quote);
    out += value;
    out += quote;
    return out;
}

// Creates a new file named prefix and six random characters, open for writing,
// with mode less the umask. Unlike mkstemp (always 0600) the umask applies as
// to any new file, without changing the process's umask.
int CreateTempFile(const std::string &prefix, mode_t mode, std::string *path) {
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // Seeded once per thread from the system's random device.
    thread_local std::mt19937 random{std::random_device()()};
    // Minus two leaves out the closing NUL, so indices run 0..61.
    std::uniform_int_distribution<size_t> pick(0, sizeof kChars - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
        *path = prefix;
        for (int i = 0; i < 6; ++i) *path += kChars[pick(random)];
        const int fd = ::open(path->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        // O_EXCL makes the call fail rather than open an existing name; only that collision leads
        // to another name, and any other error is returned at once.
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    // After 100 names that were all taken.
    errno = EEXIST;
    return -1;
}

}  // namespace

bool IniEditor::Set(std::string_view section, std::string_view key, std::string_view value) {
    // The reader trims names, so blanks at either end would not match on reading back. A ']' would
    // end the header early, an '=' would split the key, and a key starting with ';', '#' or '['
    // would read as a comment or a header.
    if (section.empty() || IniTrim(section) != section || section.find(']') != std::string_view::npos ||
        !OneLine(section))
        return false;
    if (key.empty() || IniTrim(key) != key || key.find('=') != std::string_view::npos || !OneLine(key) ||
        key.front() == ';' || key.front() == '#' || key.front() == '[')
        return false;
    if (!OneLine(value)) return false;

    size_t visibleBegin = 0, visibleEnd = 0;
    const std::vector<Line> lines = SplitLines(text_, &visibleBegin, &visibleEnd);
    const std::string eol = LineEnd(text_, visibleEnd);

    bool inSection = false, inTarget = false;
    // lastEntry follows the last line that is neither blank nor a comment, so a new key goes
    // before trailing comments and blank lines.
    int firstHeader = -1, lastEntry = -1;  // of the section's first occurrence
    bool firstOccurrence = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        const Line &l = lines[i];
        const std::string_view raw(text_.data() + l.begin, l.end - l.begin);
        const std::string_view line = IniTrim(raw);
        if (line.empty() || line.front() == ';' || line.front() == '#') continue;
        if (line.front() == '[') {
            size_t close = line.find(']');
            // A line starting with '[' but lacking ']' is not a header; it counts as an entry of
            // the section it stands in.
            if (close == std::string_view::npos) {
                if (firstOccurrence) lastEntry = int(i);
                continue;
            }
            inSection = true;
            inTarget = IniEqualNoCase(IniTrim(line.substr(1, close - 1)), section);
            // Only the first occurrence collects lastEntry; keys of later sections with the same
            // name are still searched.
            firstOccurrence = inTarget && firstHeader < 0;
            if (firstOccurrence) {
                firstHeader = int(i);
                lastEntry = int(i);
            }
            continue;
        }
        if (firstOccurrence) lastEntry = int(i);
        size_t eq = raw.find('=');
        // Keys before any header belong to no section and are never matched.
        if (eq == std::string_view::npos || !inSection || !inTarget) continue;
        if (!IniEqualNoCase(IniTrim(raw.substr(0, eq)), key)) continue;

        // The key the reader uses: replace its value, keeping everything around it.
        const std::string_view old = IniTrim(raw.substr(eq + 1));
        // The offset of the trimmed value in the line: only those bytes are replaced, keeping the
        // blanks around '=' and after the value.
        const size_t vBegin = size_t(old.data() - raw.data());
        char quote = 0;
        // The old quote character is kept, so KEY = "old" set to new becomes KEY = "new".
        const std::string_view oldValue = IniUnquote(old, &quote);
        // An equal value leaves the text byte for byte as it was.
        if (oldValue == value) return true;
        text_.replace(l.begin + vBegin, old.size(), FormatValue(value, quote));
        return true;
    }

    std::vector<std::string> add;
    int after;
    if (firstHeader >= 0) {
        // For a section with no entries, lastEntry is its header line, so the key goes right below
        // it.
        after = lastEntry;
    } else {
        after = lines.empty() ? -1 : int(lines.size()) - 1;
        if (after >= 0) {
            const Line &l = lines[size_t(after)];
            // A blank line separates a new section from a last line that has text.
            if (!IniTrim(std::string_view(text_.data() + l.begin, l.end - l.begin)).empty()) add.emplace_back();
        }
        add.push_back("[" + std::string(section) + "]");
    }
    add.push_back(std::string(key) + "=" + FormatValue(value, 0));

    std::string block;
    size_t at;
    if (after < 0) {
        // With no lines the block goes after the byte-order mark and before any NUL.
        at = visibleBegin;
        for (const std::string &s : add) block += s + eol;
    } else {
        const Line &l = lines[size_t(after)];
        at = l.next;
        // Without a final line end the block starts with one. "[A]\nX=1" given Y=2 inserts "\nY=2"
        // at 7: "[A]\nX=1\nY=2".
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
    std::string data;
    bool larger = false;
    int e = 0;
    const IniFileRead read = ReadIniFile(path, limit, data, &larger, &e);
    if (missing) *missing = read == IniFileRead::kMissing;
    // A file over the limit is refused, even though its first bytes were read.
    if (read == IniFileRead::kRead && !larger) {
        *out = std::move(data);
        return true;
    }
    if (error) {
        // The limit is shown in whole MiB.
        if (larger) *error = path + ": larger than " + std::to_string(limit >> 20) + " MiB";
        else if (e != 0) *error = path + ": " + std::strerror(e);
        else *error = path + ": " + IniFileReadText(read);
    }
    return false;
}

bool WriteFileAtomic(const std::string &path, std::string_view data, std::string *error, int *errnoOut) {
    auto fail = [&](const std::string &what, int e) {
        if (error) *error = what + ": " + std::strerror(e);
        if (errnoOut) *errnoOut = e;
        return false;
    };
    // Replace the file a symbolic link points to, not the link.
    std::string target = path;
    // realpath fails for a missing file, and the path is then used as given.
    if (char *real = ::realpath(path.c_str(), nullptr)) {
        target = real;
        std::free(real);
    }
    const size_t slash = target.find_last_of('/');
    // dir keeps its trailing slash; "." stands for the current folder when the path has none.
    const std::string dir = slash == std::string::npos ? std::string(".") : target.substr(0, slash + 1);
    const std::string base = BaseName(target);

    // A new file gets 0644 less the umask, as open() applies it; an existing
    // one's permissions are copied onto the temporary file before the rename.
    struct stat st {};
    const bool existed = ::stat(target.c_str(), &st) == 0;
    std::string temp;
    // The temporary file is in the same folder, so the rename stays on one file system:
    // /etc/brenlo.ini gives /etc/.brenlo.ini.ab12Cd.
    const int fd = CreateTempFile((slash == std::string::npos ? std::string() : dir) + "." + base + ".",
                                  existed ? 0600 : 0644, &temp);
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
            // An interrupted write is retried, and short writes continue where they stopped.
            if (errno == EINTR) continue;
            return abandon("cannot write " + temp, errno);
        }
        done += size_t(n);
    }
    // The 07777 mask keeps the permission, setuid, setgid and sticky bits and drops the file type.
    if (existed && ::fchmod(fd, st.st_mode & 07777) != 0) return abandon("cannot set the permissions of " + temp, errno);
    // The data reaches the disk before the name points to it.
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
    // Only permission errors and a read-only file system lead to the user's folder; any other
    // error, such as ENOSPC, is reported at once.
    const bool folderClosed = e == EACCES || e == EPERM || e == EROFS;
    // Without a user folder, or when the file in use already lies there, there is no second place
    // to try.
    const std::string own = userDir.empty() ? std::string() : userDir + BaseName(path);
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
        // Both failures are reported, the first one first.
        r.error = error + "; and " + ownError;
        return r;
    }
    r.ok = true;
    r.path = own;
    r.fallback = true;
    return r;
}
