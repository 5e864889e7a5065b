// The program's command line, read before any window or display exists.
// Qt-free so that it is tested as a table.
#pragma once
#include <functional>
#include <string>
#include <vector>

struct CommandLine {
    enum class Action { Run, Help, Version, Error };
    Action action = Action::Run;
    bool settings = false;  // --settings: open the settings window at start
    bool show = false;      // --show: start with the panel shown
    bool verbose = false;   // --verbose: debug logging
    std::string tracePath;  // --trace FILE: record a packet trace there
    // The configuration file as given: a plain name is looked up in the usual
    // places; a text with a '/' is a path (relative to the current folder).
    std::string config;
    std::string error;  // Action::Error: what was wrong, for standard error
};

// args: the arguments after the program name. "--" ends the options.
CommandLine ParseCommandLine(const std::vector<std::string> &args);

// The text of --help.
std::string HelpText();

// Where the configuration file is, for a parsed command line.
struct ConfigChoice {
    std::string path;                  // the file to read (and to save to); may not exist
    bool exists = false;               // whether path names an existing file
    bool namedMissing = false;         // a file named on the command line was not found
    std::vector<std::string> lookedIn;  // the places tried for a named file
};

// programDir and userDir end with '/' (userDir may be empty); currentDir is
// the working folder, for a relative path.
ConfigChoice ChooseConfigFile(const CommandLine &cmd, const std::string &programDir,
                              const std::string &programPath, const std::string &userDir,
                              const std::string &currentDir,
                              const std::function<bool(const std::string &)> &isFile);
