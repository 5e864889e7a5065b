/*
 * Turns the program's arguments into a CommandLine and then picks the configuration file from it.
 * ParseCommandLine does no file access. ChooseConfigFile either resolves cmd.config as a path or
 * hands the plain-name search to ChooseIniFile. In both cases, whether a file exists is asked
 * through the caller's isFile, so both functions run without touching the disk themselves.
 */
#include "cmdline.h"

#include "config.h"

CommandLine ParseCommandLine(const std::vector<std::string> &args) {
    CommandLine cmd;
    // fail sets the error action and returns a copy of cmd, so parsing stops at the first bad
    // argument.
    auto fail = [&cmd](std::string message) {
        cmd.action = CommandLine::Action::Error;
        cmd.error = std::move(message);
        return cmd;
    };
    bool optionsEnded = false;
    bool haveConfig = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        // A lone "-" has size 1, so it is taken as a configuration name rather than an option;
        // after "--", even "-x" is a name.
        if (!optionsEnded && a.size() > 1 && a[0] == '-') {
            if (a == "--") {
                optionsEnded = true;
            } else if (a == "-h" || a == "--help") {
                cmd.action = CommandLine::Action::Help;
                return cmd;
            } else if (a == "-V" || a == "--version") {
                cmd.action = CommandLine::Action::Version;
                return cmd;
            } else if (a == "--settings") {
                cmd.settings = true;
            } else if (a == "--show") {
                cmd.show = true;
            } else if (a == "--verbose") {
                cmd.verbose = true;
            } else if (a == "--trace" || a.rfind("--trace=", 0) == 0) {
                std::string file;
                if (a == "--trace") {
                    if (i + 1 >= args.size()) return fail("option --trace needs a file name");
                    file = args[++i];
                } else {
                    file = a.substr(8);
                }
                // "--trace=" with nothing after it fails like a missing file name; a later --trace
                // replaces an earlier one.
                if (file.empty()) return fail("option --trace needs a file name");
                cmd.tracePath = file;
            } else {
                return fail("unknown option " + a);
            }
            continue;
        }
        if (a.empty()) return fail("empty configuration file name");
        if (haveConfig) return fail("more than one configuration file given: " + cmd.config + ", " + a);
        cmd.config = a;
        haveConfig = true;
    }
    return cmd;
}

std::string HelpText() {
    return "Usage: brenlo [OPTION]... [CONFIG]\n"
           "The wall display keypad of a multi-room audio installation, on the desktop.\n"
           "\n"
           "  CONFIG           the configuration file. A plain name is looked for in the\n"
           "                   program's folder, then in ~/.config/brenlo/; a name with a\n"
           "                   '/' is a path (relative to the current folder). Default:\n"
           "                   brenlo.ini beside the program, else ~/.config/brenlo/brenlo.ini.\n"
           "  --show           start with the panel shown (else it starts in the\n"
           "                   notification area)\n"
           "  --settings       open the settings window at start\n"
           "  --verbose        write debug messages to standard error\n"
           "  --trace FILE     record every packet to and from the central unit in FILE\n"
           "  -h, --help       show this text\n"
           "  -V, --version    show the version\n"
           "\n"
           "Without a configuration file the settings window opens. See brenlo(1).\n";
}

ConfigChoice ChooseConfigFile(const CommandLine &cmd, const std::string &programDir,
                              const std::string &programPath, const std::string &userDir,
                              const std::string &currentDir,
                              const std::function<bool(const std::string &)> &isFile) {
    ConfigChoice choice;
    // Any '/' makes the name a path, with no search: "conf/b.ini" with current folder "/home/u"
    // becomes "/home/u/conf/b.ini".
    if (cmd.config.find('/') != std::string::npos) {
        std::string path = cmd.config;
        if (path.front() != '/') {
            std::string dir = currentDir;
            if (!dir.empty() && dir.back() != '/') dir += '/';
            path = dir + path;
        }
        choice.path = path;
        choice.exists = isFile(path);
        if (!choice.exists) {
            choice.namedMissing = true;
            choice.lookedIn.push_back(path);
        }
        return choice;
    }
    // An empty name passes null, which asks ChooseIniFile for the default file only.
    const std::string *arg = cmd.config.empty() ? nullptr : &cmd.config;
    choice.path = ChooseIniFile(programDir, programPath, arg, isFile, userDir);
    choice.exists = isFile(choice.path);
    // A named file that was found is the choice; otherwise the default was taken.
    const bool namedFound = choice.exists && (choice.path == programDir + cmd.config ||
                                              (!userDir.empty() && choice.path == userDir + cmd.config));
    // ChooseIniFile falls back to the default silently. A named file therefore counts as missing
    // when the chosen path is neither programDir plus the name nor userDir plus the name. lookedIn
    // then lists both places.
    if (arg && !namedFound) {
        choice.namedMissing = true;
        choice.lookedIn.push_back(programDir + cmd.config);
        if (!userDir.empty()) choice.lookedIn.push_back(userDir + cmd.config);
    }
    return choice;
}
