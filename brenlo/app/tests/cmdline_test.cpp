/*
 * Table-driven tests of the command-line parser, its help text and the choice of configuration
 * file. Each Parse row gives arguments and the expected action, flags, trace path, file and error
 * message. The loop checks the action first and the other fields only for Run and Error rows. The
 * ChooseConfigFile rows answer file existence from a set of paths, so each case decides which
 * candidates are present. Each case is then compared on the chosen path, whether it exists,
 * whether a named file was missing and the paths looked in.
 */
#include "cmdline.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

// Table rows leave the fields after the last one that matters at their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

using A = CommandLine::Action;

// One expected parse: every field after action defaults to false or empty, so a row only lists
// values up to the last one it checks.
struct ParseCase {
    std::vector<std::string> args;
    A action;
    bool settings = false, show = false, verbose = false;
    std::string trace, config, error;
};

TEST(CommandLine, Parse) {
    const std::vector<ParseCase> cases = {
        {{}, A::Run},
        {{"office.ini"}, A::Run, false, false, false, "", "office.ini"},
        {{"--show", "--settings", "./my.ini"}, A::Run, true, true, false, "", "./my.ini"},
        {{"--verbose", "--trace", "out.txt"}, A::Run, false, false, true, "out.txt"},
        {{"--trace=t.log", "a.ini"}, A::Run, false, false, false, "t.log", "a.ini"},
        {{"--", "-odd.ini"}, A::Run, false, false, false, "", "-odd.ini"},
        {{"-h"}, A::Help},
        {{"x.ini", "--help", "--bogus"}, A::Help},  // help answers before anything else is judged
        {{"-V"}, A::Version},
        {{"--version"}, A::Version},
        {{"--bogus"}, A::Error, false, false, false, "", "", "unknown option --bogus"},
        {{"-x"}, A::Error, false, false, false, "", "", "unknown option -x"},
        {{"--trace"}, A::Error, false, false, false, "", "", "option --trace needs a file name"},
        {{"--trace="}, A::Error, false, false, false, "", "", "option --trace needs a file name"},
        {{"a.ini", "b.ini"}, A::Error, false, false, false, "", "a.ini",
         "more than one configuration file given: a.ini, b.ini"},
        {{""}, A::Error, false, false, false, "", "", "empty configuration file name"},
    };
    for (const ParseCase &c : cases) {
        std::string joined;
        // Each argument is quoted in the failure label, so an empty argument still shows as ''.
        for (const auto &a : c.args) joined += "'" + a + "' ";
        const CommandLine cmd = ParseCommandLine(c.args);
        EXPECT_EQ(cmd.action, c.action) << joined;
        // Help and Version rows carry no field values, so only their action is checked.
        if (c.action == A::Help || c.action == A::Version) continue;
        EXPECT_EQ(cmd.settings, c.settings) << joined;
        EXPECT_EQ(cmd.show, c.show) << joined;
        EXPECT_EQ(cmd.verbose, c.verbose) << joined;
        EXPECT_EQ(cmd.tracePath, c.trace) << joined;
        EXPECT_EQ(cmd.error, c.error) << joined;
        // The config of an Error row is not compared, so a value given there, as a.ini in the
        // two-file row, goes untested.
        if (c.action == A::Run) {
            EXPECT_EQ(cmd.config, c.config) << joined;
        }
    }
}

// find only proves each option appears somewhere, including the FILE placeholder after --trace and
// both short forms; order and wording are not checked.
TEST(CommandLine, HelpListsEveryOption) {
    const std::string help = HelpText();
    for (const char *o : {"--show", "--settings", "--verbose", "--trace FILE", "--help", "--version", "-h", "-V"})
        EXPECT_NE(help.find(o), std::string::npos) << o;
}

// arg is the name from the command line and files the paths that exist; lookedIn lists the
// candidates reported when a named file is missing.
struct ChoiceCase {
    const char *name;
    std::string arg;
    std::set<std::string> files;
    std::string path;
    bool exists, namedMissing;
    std::vector<std::string> lookedIn;
};

TEST(CommandLine, ChooseConfigFile) {
    // prog and user end in a slash and expected paths are plain concatenations; cwd has none, and
    // a relative argument joins as cwd plus slash, keeping /work/./cfg/a.ini without removing the
    // dot.
    const std::string prog = "/opt/b/bin/", user = "/home/u/.config/brenlo/", cwd = "/work";
    const std::vector<ChoiceCase> cases = {
        {"nothing anywhere", "", {}, prog + "brenlo.ini", false, false, {}},
        {"beside the program", "", {prog + "brenlo.ini"}, prog + "brenlo.ini", true, false, {}},
        {"in the user's folder", "", {user + "brenlo.ini"}, user + "brenlo.ini", true, false, {}},
        {"named, in the user's folder", "office.ini", {user + "office.ini"}, user + "office.ini", true, false, {}},
        {"named, missing: the default file, reported", "office.ini", {prog + "brenlo.ini"}, prog + "brenlo.ini",
         true, true, {prog + "office.ini", user + "office.ini"}},
        {"relative path", "./cfg/a.ini", {"/work/./cfg/a.ini"}, "/work/./cfg/a.ini", true, false, {}},
        {"absolute path, missing", "/etc/none.ini", {prog + "brenlo.ini"}, "/etc/none.ini", false, true,
         {"/etc/none.ini"}},
    };
    for (const ChoiceCase &c : cases) {
        CommandLine cmd;
        cmd.config = c.arg;
        // Existence is answered from the row's set alone, so no real file is touched.
        const ConfigChoice r = ChooseConfigFile(cmd, prog, "/opt/b/bin/brenlo", user, cwd,
                                                [&](const std::string &p) { return c.files.count(p) > 0; });
        EXPECT_EQ(r.path, c.path) << c.name;
        EXPECT_EQ(r.exists, c.exists) << c.name;
        EXPECT_EQ(r.namedMissing, c.namedMissing) << c.name;
        EXPECT_EQ(r.lookedIn, c.lookedIn) << c.name;
    }
}

}  // namespace
