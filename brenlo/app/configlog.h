// The configuration file as the log tells it (category brenlo.config): which
// file was read and from where, every line that gave no value and why, and
// every value that is not a number or out of range with the value used instead.
#pragma once
#include <QString>
#include <string>
#include <string_view>

struct ConfigSource {
    QString path;          // the file chosen
    std::string programDir;  // the program's folder, ending in '/'
    std::string userDir;     // the user's configuration folder, ending in '/' (empty: none)
    bool found = false;      // the file exists and could be read
    QString readError;       // why it could not be read, when it exists
};

void LogConfiguration(const ConfigSource &source, std::string_view text);
