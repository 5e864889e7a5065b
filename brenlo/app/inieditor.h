// Edits the text of an INI configuration file in place, as the reader
// (inifile.h) understands it: only the edited lines change. Comments, blank
// lines, the order of sections and keys, unknown entries, the case of names,
// the byte-order mark, the line ends and anything after a NUL byte stay as
// they were. Qt-free.
#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "inifile.h"

class IniEditor {
public:
    explicit IniEditor(std::string text) : text_(std::move(text)) {}

    // Gives section/key the value. The key the reader uses (the first one in
    // the section, across repeated sections of that name) is edited; a missing
    // key is added after the last entry of the section's first occurrence; a
    // missing section is added at the end of the text the reader sees. A value
    // that the reader would change (blanks at either end, enclosing quotes) is
    // written in quotes. Returns false, changing nothing, for a value, key or
    // section name that cannot be written on one line.
    bool Set(std::string_view section, std::string_view key, std::string_view value);

    const std::string &Text() const { return text_; }

private:
    std::string text_;
};

// Writes data to path atomically: a temporary file in the same folder is
// written, flushed to disk and renamed over path (over the file a symbolic
// link points to). An existing file keeps its permissions; a new one gets
// 0644 less the umask. On failure path is untouched, the temporary file is
// removed, and error (when given) says what failed; errnoOut gets the cause.
bool WriteFileAtomic(const std::string &path, std::string_view data, std::string *error = nullptr,
                     int *errnoOut = nullptr);

// Reads a whole file of at most limit bytes, as ReadIniFile does (a named
// pipe or a device is refused at once, never waited on). Returns false with
// error set when it cannot be read, is not a regular file or is larger; a
// missing file sets missing (when given) and returns false.
bool ReadFileBytes(const std::string &path, std::string *out, size_t limit, std::string *error = nullptr,
                   bool *missing = nullptr);

// Where a save went.
struct SaveResult {
    bool ok = false;
    std::string path;   // the file written
    bool fallback = false;  // path is the user's folder, not the file in use
    std::string error;  // why nothing could be saved
};

using FileWriter = std::function<bool(const std::string &path, std::string_view data, std::string *error,
                                      int *errnoOut)>;

// Saves data to path; when path's folder cannot be written (no permission, a
// read-only file system), to userDir (created when missing) under the same
// file name. writer defaults to WriteFileAtomic.
SaveResult SaveWithFallback(const std::string &path, std::string_view data, const std::string &userDir,
                            const FileWriter &writer = FileWriter());
