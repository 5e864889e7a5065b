/*
 * Tests the configuration-file editor and the file helpers used with it. IniEditor changes single
 * keys in existing text while every other byte stays, and IniFile::Parse then reads the result
 * back to confirm each edit took. WriteFileAtomic, SaveWithFallback and ReadFileBytes are run
 * against a real temporary folder made fresh for each TempDir test by mkdtemp and removed
 * afterwards. Text cases compare whole outputs byte for byte, so line-end style, comments,
 * duplicates and bytes after a NUL must all come through. The fixture's Files() listing is how
 * tests check that no temporary file is left behind.
 */
#include "inieditor.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "inifile.h"

namespace {

using Edit = std::tuple<const char *, const char *, const char *>;

// A failed read is a non-fatal expectation, so the test goes on with whatever out holds.
std::string Slurp(const std::string &path) {
    std::string out;
    EXPECT_TRUE(ReadFileBytes(path, &out, kMaxConfigBytes)) << path;
    return out;
}

// Edits go in order into one editor; each Set must succeed, and the section and key are printed
// when one does not.
std::string Apply(std::string text, const std::vector<Edit> &edits) {
    IniEditor e(std::move(text));
    for (const auto &[s, k, v] : edits) EXPECT_TRUE(e.Set(s, k, v)) << s << "/" << k;
    return e.Text();
}

struct FixtureCase {
    const char *name;
    std::vector<Edit> edits;
};

// Hand-written files edited the way the settings window does; the result must
// equal the expected file byte for byte.
TEST(IniEditor, FixtureRoundTrips) {
    // Each name stands for two files in the test data folder, NAME.ini and NAME.expected.ini.
    const std::vector<FixtureCase> cases = {
        {"commented",
         {{"STARTUP", "ZOOM", "150"},
          {"NETWORK", "ADDRESS", "127.0.0.1"},
          {"STARTUP", "STAY_ON_TOP", "0"},
          {"CONTROL", "PORT", "45524"},
          {"STARTUP", "X", "20   ; not a comment: part of the value"}}},
        {"crlf", {{"STARTUP", "X", "5"}, {"NETWORK", "ADDRESS", "10.0.0.2"}}},
        {"duplicates", {{"NETWORK", "ADDRESS", "10.0.0.2"}, {"NETWORK", "PORT", "5524"}}},
        {"missing-section", {{"SLAVE3", "ADDRESS", "10.0.0.3"}}},
        {"mixedcase", {{"NETWORK", "ADDRESS", "10.0.0.5"}, {"COLORS", "PIXEL_ON", "FFFF00"}}},
    };
    // BRENLO_TEST_DATA is a string literal that joins with "/ini/" by literal concatenation.
    const std::string dir = BRENLO_TEST_DATA "/ini/";
    for (const FixtureCase &c : cases) {
        const std::string in = Slurp(dir + c.name + ".ini");
        const std::string out = Apply(in, c.edits);
        EXPECT_EQ(out, Slurp(dir + c.name + ".expected.ini")) << c.name;
        // The reader sees every edit.
        const IniFile ini = IniFile::Parse(out);
        // "?" as the default makes a missing key fail the comparison instead of matching an empty
        // value.
        for (const auto &[s, k, v] : c.edits) EXPECT_EQ(ini.ReadString(s, k, "?"), v) << c.name << " " << k;
    }
}

struct TextCase {
    const char *name;
    std::string in;
    std::vector<Edit> edits;
    std::string out;
};

TEST(IniEditor, OddFiles) {
    // A comment of 2^20 x characters after "; ", so a 1 MiB line must pass through unchanged.
    const std::string longLine = "; " + std::string(1 << 20, 'x');
    // Quotes and spaces around an unchanged value leave the line as written; with CR endings the
    // new key also ends in CR. The NUL input is 17 bytes; the reader stops at the NUL, so B gets a
    // new section before it and everything from the NUL on stays, giving 26 bytes.
    const std::vector<TextCase> cases = {
        {"empty file", "", {{"NETWORK", "ADDRESS", "1.2.3.4"}}, "[NETWORK]\nADDRESS=1.2.3.4\n"},
        {"byte-order mark only", "\xEF\xBB\xBF", {{"A", "K", "v"}}, "\xEF\xBB\xBF[A]\nK=v\n"},
        {"unchanged value leaves the text alone", "[A]\nK = \"v\" \n", {{"A", "K", "v"}}, "[A]\nK = \"v\" \n"},
        {"CR line ends", "[A]\rK=1\r", {{"A", "J", "2"}}, "[A]\rK=1\rJ=2\r"},
        {"NUL byte: the reader stops there, the rest is kept",
         std::string("[A]\nK=1\n\0[B]\nK=9\n", 17),
         {{"A", "K", "2"}, {"B", "K", "3"}},
         std::string("[A]\nK=2\n\n[B]\nK=3\n\0[B]\nK=9\n", 26)},
        {"NUL inside the last line", std::string("[A]\nK=1\0junk", 12), {{"A", "J", "2"}},
         std::string("[A]\nK=1\nJ=2\0junk", 16)},
        {"keys before any section are not the section's", "K=0\n[A]\nK=1\n", {{"A", "K", "2"}},
         "K=0\n[A]\nK=2\n"},
        {"a line outside sections stays", "stray line\n[A]\n", {{"A", "K", "1"}}, "stray line\n[A]\nK=1\n"},
        {"comment at the end of a section stays below the new key", "[A]\nK=1\n; about B\n[B]\n",
         {{"A", "J", "2"}}, "[A]\nK=1\nJ=2\n; about B\n[B]\n"},
        {"value that needs quotes", "[A]\nK=1\n", {{"A", "K", " padded "}, {"A", "Q", "'x'"}},
         "[A]\nK=\" padded \"\nQ=\"'x'\"\n"},
        {"empty value", "[A]\nK=1\n", {{"A", "K", ""}}, "[A]\nK=\n"},
        {"a 1 MiB line", longLine + "\n[A]\nK=1\n", {{"A", "K", "2"}}, longLine + "\n[A]\nK=2\n"},
    };
    // Besides the exact text, every edited value must read back through IniFile.
    for (const TextCase &c : cases) {
        const std::string out = Apply(c.in, c.edits);
        EXPECT_EQ(out, c.out) << c.name;
        const IniFile ini = IniFile::Parse(out);
        for (const auto &[s, k, v] : c.edits) EXPECT_EQ(ini.ReadString(s, k, "?"), v) << c.name << " " << k;
    }
}

// Each refused Set returns false and leaves the text unchanged: a newline or NUL in the value, ]
// in the section name, = or a leading ; in the key, or an empty section name.
TEST(IniEditor, RefusesWhatCannotBeOneLine) {
    IniEditor e("[A]\nK=1\n");
    EXPECT_FALSE(e.Set("A", "K", "1\n[B]"));
    EXPECT_FALSE(e.Set("A", "K", std::string("x\0y", 3)));
    EXPECT_FALSE(e.Set("A]", "K", "1"));
    EXPECT_FALSE(e.Set("A", "K=J", "1"));
    EXPECT_FALSE(e.Set("A", ";K", "1"));
    EXPECT_FALSE(e.Set("", "K", "1"));
    EXPECT_EQ(e.Text(), "[A]\nK=1\n");
}

class TempDir : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the XXXXXX in place, so tmpl then holds the created folder's path.
        char tmpl[] = "/tmp/brenlo_inieditor_XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    // Paths relative to the folder, including subfolders, sorted so the list can be compared.
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (const auto &e : std::filesystem::recursive_directory_iterator(dir_))
            names.push_back(e.path().string().substr(dir_.size() + 1));
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string dir_;
};

TEST_F(TempDir, AtomicWriteKeepsPermissionsAndFollowsLinks) {
    const std::string path = dir_ + "/brenlo.ini";
    // The 027 mask is in force only for the first write, which creates the file.
    const mode_t oldMask = ::umask(027);
    ASSERT_TRUE(WriteFileAtomic(path, "[A]\n"));
    ::umask(oldMask);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);  // a new file: 0644 less the umask
    // With the file at 0600, writing through the symlink must replace the target's contents, keep
    // the link a link and keep 0600.
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    ASSERT_EQ(::symlink("brenlo.ini", (dir_ + "/link.ini").c_str()), 0);
    std::string error;
    ASSERT_TRUE(WriteFileAtomic(dir_ + "/link.ini", "[B]\n", &error)) << error;
    EXPECT_EQ(Slurp(path), "[B]\n");
    EXPECT_TRUE(std::filesystem::is_symlink(dir_ + "/link.ini"));
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(Files(), (std::vector<std::string>{"brenlo.ini", "link.ini"}));  // no temporary file left
}

// A full disk: writes beyond a few bytes fail. The original stays as it was and
// no temporary file is left behind.
TEST_F(TempDir, FailedWriteLeavesTheOriginal) {
    const std::string path = dir_ + "/brenlo.ini";
    ASSERT_TRUE(WriteFileAtomic(path, "[A]\nK=1\n"));
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    // A 4-byte file size limit makes a write past byte 4 fail with EFBIG; SIGXFSZ is ignored first
    // because by default it ends the process.
    struct rlimit small = old;
    small.rlim_cur = 4;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string error;
    int e = 0;
    const bool ok = WriteFileAtomic(path, std::string(4096, 'x'), &error, &e);
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(ok);
    EXPECT_EQ(e, EFBIG);
    EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
    // The 8-byte original is intact and the 4096-byte temporary is gone.
    EXPECT_EQ(Slurp(path), "[A]\nK=1\n");
    EXPECT_EQ(Files(), std::vector<std::string>{"brenlo.ini"});
}

TEST_F(TempDir, WriteIntoAMissingFolderFails) {
    std::string error;
    // The parent folder does not exist, so the temporary file cannot be created, and the message
    // says so.
    EXPECT_FALSE(WriteFileAtomic(dir_ + "/none/brenlo.ini", "x", &error));
    EXPECT_NE(error.find("cannot create a file in"), std::string::npos) << error;
}

// The program's folder refuses the file: the settings go to the user's folder,
// created on the way; any other failure is reported, nothing written elsewhere.
TEST_F(TempDir, SaveFallsBackToTheUserFolder) {
    const std::string program = dir_ + "/bin/brenlo.ini";
    const std::string user = dir_ + "/home/.config/brenlo/";
    int refuse = EACCES;
    // Fails only for the program path, with the error number held in refuse; every other path goes
    // to the real WriteFileAtomic.
    FileWriter writer = [&](const std::string &path, std::string_view data, std::string *error, int *e) {
        if (path == program) {
            *error = "cannot create a file in " + dir_ + "/bin/";
            *e = refuse;
            return false;
        }
        return WriteFileAtomic(path, data, error, e);
    };
    // With EACCES the save goes to the user folder as brenlo.ini, creating the folders on the way,
    // and reports a fallback.
    SaveResult r = SaveWithFallback(program, "[A]\n", user, writer);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(r.fallback);
    EXPECT_EQ(r.path, user + "brenlo.ini");
    EXPECT_EQ(Slurp(r.path), "[A]\n");

    // With ENOSPC the same refusal is no reason to fall back: the save fails and the user file
    // still holds [A].
    refuse = ENOSPC;
    r = SaveWithFallback(program, "[B]\n", user, writer);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("cannot create"), std::string::npos);
    EXPECT_EQ(Slurp(user + "brenlo.ini"), "[A]\n");

    // A path the writer accepts is saved directly, with no fallback.
    r = SaveWithFallback(user + "brenlo.ini", "[C]\n", user, writer);
    ASSERT_TRUE(r.ok);
    EXPECT_FALSE(r.fallback);
}

TEST_F(TempDir, ReadLimits) {
    std::string out, error;
    bool missing = false;
    // Limit 100: a missing file sets missing, a 101-byte file fails with missing false, and a
    // limit of 101 reads all of it, so a file exactly at the limit is read.
    EXPECT_FALSE(ReadFileBytes(dir_ + "/none.ini", &out, 100, &error, &missing));
    EXPECT_TRUE(missing);
    ASSERT_TRUE(WriteFileAtomic(dir_ + "/big.ini", std::string(101, 'x')));
    EXPECT_FALSE(ReadFileBytes(dir_ + "/big.ini", &out, 100, &error, &missing));
    EXPECT_FALSE(missing);
    EXPECT_TRUE(ReadFileBytes(dir_ + "/big.ini", &out, 101));
    EXPECT_EQ(out.size(), 101u);
}

// A named pipe or a folder at the path is refused at once: no wait for a
// writer that never comes (the settings window reads the file on opening).
TEST_F(TempDir, ReadRefusesWhatIsNotARegularFile) {
    ASSERT_EQ(::mkfifo((dir_ + "/pipe.ini").c_str(), 0600), 0);
    ASSERT_EQ(::mkdir((dir_ + "/folder.ini").c_str(), 0700), 0);
    // Both paths exist, so missing must be false, and out must keep "old" because nothing was read
    // into it.
    for (const char *name : {"/pipe.ini", "/folder.ini"}) {
        std::string out = "old", error;
        bool missing = true;
        EXPECT_FALSE(ReadFileBytes(dir_ + name, &out, kMaxConfigBytes, &error, &missing)) << name;
        EXPECT_FALSE(missing) << name;
        EXPECT_EQ(out, "old") << name;
        EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
    }
}

}  // namespace
