/*
 * Tests of the INI reader, lenient integer and colour parsing, reading the configuration with its
 * defaults, choosing the configuration file, and reading it only when it is a regular file. The
 * parser tests feed strings straight to IniFile::Parse and query through Value, whose result is
 * false when the key is absent, and ReadString with a fallback. ReadConfig is checked on an empty
 * file for every default and on a full file for every key. ChooseIniFile gets an existence test
 * over a set of paths. The last test builds a pipe, a folder and a link in a temporary folder to
 * run ReadIniFile against the real file system.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QFile>

#include <set>

#include <sys/stat.h>
#include <unistd.h>

#include "config.h"
#include "inifile.h"

TEST(IniFile, MatchesNamesWithoutCaseAndKeepsTheFirstOccurrence) {
    // The text mixes spaces around names and values, CRLF ends, lines starting with ; or #, a line
    // without an equals sign, quotes and an empty value; ZOOM comes back as 150, not 75 or 200,
    // because the first occurrence of a key wins, even across a repeated section written in other
    // case.
    const IniFile ini = IniFile::Parse(
        "\xEF\xBB\xBF"
        "orphan=1\r\n"
        "[Startup]\r\n"
        "  Zoom  =  150  \r\n"
        "ZOOM=75\r\n"
        "; Zoom=1\r\n"
        "# X=1\r\n"
        "no equals sign\r\n"
        "Name=\"quoted value\"\r\n"
        "Empty=\r\n"
        "[STARTUP]\r\n"
        "zoom=200\r\n"
        "X=12\r\n"
        "[broken\r\n"
        "Y=5\r\n");
    EXPECT_EQ(ini.Value("STARTUP", "ZOOM"), "150");
    EXPECT_EQ(ini.Value("startup", "x"), "12");  // a repeated section adds keys it did not have
    EXPECT_EQ(ini.Value("STARTUP", "NAME"), "quoted value");
    EXPECT_EQ(ini.Value("STARTUP", "EMPTY"), "");
    EXPECT_EQ(ini.Value("STARTUP", "Y"), "5");  // a broken section line opens no section
    // The orphan key comes before any section, so no section holds it and a lookup with an empty
    // section name finds nothing.
    EXPECT_FALSE(ini.Value("", "orphan"));
    EXPECT_EQ(ini.ReadString("NONE", "KEY", "def"), "def");
}

TEST(IniFile, AcceptsEveryLineEndAndStopsAtAZeroByte) {
    // The explicit length keeps the embedded zero byte and the text after it in the string; the
    // lines end in CR alone, LF alone and CRLF.
    const std::string text("[A]\rK1=1\nK2=2\r\nK3=3\0[A]\nK4=4\n", 30);
    const IniFile ini = IniFile::Parse(text);
    EXPECT_EQ(ini.Value("A", "K1"), "1");
    EXPECT_EQ(ini.Value("A", "K2"), "2");
    EXPECT_EQ(ini.Value("A", "K3"), "3");
    // K4 lies after the zero byte, so parsing stopped before it.
    EXPECT_FALSE(ini.Value("A", "K4"));
}

TEST(IniFile, ReadsIntegersLeniently) {
    // Cases cover decimal with a sign, hex with a 0x, 0X or $ prefix, and hex above INT32_MAX
    // wrapping to a negative value (0xFFFFFFFF gives -1). They also show leading zeros accepted in
    // hex, and rejection of values beyond 32 bits, empty or prefix-only text, trailing text,
    // spaces and fractions.
    struct Case {
        const char *text;
        std::optional<int32_t> value;
    } cases[] = {
        {"0", 0},
        {"150", 150},
        {"-20", -20},
        {"+7", 7},
        {"0x10", 16},
        {"0X1f", 31},
        {"$FF", 255},
        {"0xFFFFFFFF", -1},
        {"0x000000010", 16},
        {"2147483647", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"2147483648", std::nullopt},
        {"100000000000", std::nullopt},
        {"0x100000000", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"0x", std::nullopt},
        {"12abc", std::nullopt},
        {"1 2", std::nullopt},
        {"1.5", std::nullopt},
        {"abc", std::nullopt},
    };
    for (const Case &c : cases) EXPECT_EQ(ParseIniInteger(c.text), c.value) << c.text;
}

TEST(Config, ParseColorSwapsRedAndBlueAndRejectsWhatIsNoHexNumber) {
    // The first pair of hex digits ends up in the low byte, so C0C0FF gives 0x00FFC0C0. Shorter
    // text is read as a number and then swapped, so 12 gives 0x00120000. Eight digits keep only
    // the low three bytes, and any prefix, sign, space, non-hex digit or more than eight digits
    // gives 0.
    struct Case {
        const char *text;
        uint32_t color;
    } cases[] = {
        {"C0C0FF", 0x00FFC0C0}, {"808080", 0x00808080}, {"FF0000", 0x000000FF}, {"c0c0ff", 0x00FFC0C0},
        {"0000FF", 0x00FF0000}, {"12", 0x00120000},     {"AB123456", 0x00563412},  // top byte dropped
        {"", 0},                {"0xC0C0FF", 0},        {"C0C0FG", 0},             {"C0 C0FF", 0},
        {"123456789", 0},       {"000000C0C0C0", 0},    {"-1", 0},                 {"$C0C0C0", 0},
    };
    for (const Case &c : cases) EXPECT_EQ(ParseColor(c.text), c.color) << c.text;
}

TEST(Config, AnEmptyFileGivesTheDefaults) {
    const AppConfig c = ReadConfig(IniFile::Parse(""));
    EXPECT_EQ(c.zoom, 100);
    EXPECT_EQ(c.x, 0);
    EXPECT_EQ(c.y, 0);
    EXPECT_EQ(c.rcx, 0);
    EXPECT_EQ(c.rcy, 0);
    EXPECT_EQ(c.room, 0);
    EXPECT_EQ(c.stayOnTop, 1);
    EXPECT_EQ(c.controlPort, 0);
    EXPECT_EQ(c.controlProtocol, "UDP");
    EXPECT_EQ(c.background, 0x00C0C0C0u);
    EXPECT_EQ(c.button, 0x00808080u);
    EXPECT_EQ(c.border, 0u);
    EXPECT_EQ(c.pixelOn, 0u);
    EXPECT_EQ(c.pixelOff, 0x00FFC0C0u);
    // Every room, not only the first, must carry the default port and protocol.
    for (const RoomConfig &r : c.rooms) {
        EXPECT_EQ(r.address, "");
        EXPECT_EQ(r.port, 5524);
        EXPECT_EQ(r.protocol, "TCP");
    }
}

TEST(Config, ReadsEveryKey) {
    // [NETWORK] fills room 0 and [SLAVEn] fills room n, so room 1 stays empty. Room 3 keeps the
    // address from SLAVE3 despite the later SLAVE03. Y=0x20 reads as 32 through the lenient
    // integer reader, and the colours pass through ParseColor.
    const AppConfig c = ReadConfig(IniFile::Parse(
        "[STARTUP]\nZOOM=150\nX=-10\nY=0x20\nRCX=500\nRCY=40\nROOM=5\nSTAY_ON_TOP=0\n"
        "[CONTROL]\nPORT=4000\nPROTOCOL=TCP\n"
        "[COLORS]\nBACKGROUND=102030\nBUTTON=405060\nBORDER=708090\nPIXEL_ON=A0B0C0\nPIXEL_OFF=0xC0C0FF\n"
        "[NETWORK]\nADDRESS=127.0.0.2\n"
        "[SLAVE3]\nADDRESS=127.0.0.3\nPORT=6000\nPROTOCOL=UDP\n"
        "[SLAVE32]\nADDRESS=127.0.0.32\n"
        "[SLAVE33]\nADDRESS=127.0.0.33\n"
        "[SLAVE03]\nADDRESS=wrong\n"));
    EXPECT_EQ(c.zoom, 150);
    EXPECT_EQ(c.x, -10);
    EXPECT_EQ(c.y, 32);
    EXPECT_EQ(c.rcx, 500);
    EXPECT_EQ(c.rcy, 40);
    EXPECT_EQ(c.room, 5);
    EXPECT_EQ(c.stayOnTop, 0);
    EXPECT_EQ(c.controlPort, 4000);
    EXPECT_EQ(c.controlProtocol, "TCP");
    EXPECT_EQ(c.background, 0x00302010u);
    EXPECT_EQ(c.button, 0x00605040u);
    EXPECT_EQ(c.border, 0x00908070u);
    EXPECT_EQ(c.pixelOn, 0x00C0B0A0u);
    EXPECT_EQ(c.pixelOff, 0u);  // the value already carries a prefix
    EXPECT_EQ(c.rooms[0].address, "127.0.0.2");
    EXPECT_EQ(c.rooms[3].address, "127.0.0.3");
    EXPECT_EQ(c.rooms[3].port, 6000);
    EXPECT_EQ(c.rooms[3].protocol, "UDP");
    EXPECT_EQ(c.rooms[32].address, "127.0.0.32");
    EXPECT_EQ(c.rooms[1].address, "");
}

TEST(Config, NumbersThatAreNoNumbersGiveTheirDefaults) {
    // Each unreadable value falls back to its own default rather than a partial parse: 1e3 is not
    // taken as 1, an empty ROOM gives 0, yes gives 1, a port beyond 32 bits gives 0, and the bad
    // [NETWORK] port leaves room 0 at its default.
    const AppConfig c = ReadConfig(IniFile::Parse(
        "[STARTUP]\nZOOM=big\nX=1e3\nROOM=\nSTAY_ON_TOP=yes\n[CONTROL]\nPORT=99999999999\n[NETWORK]\nPORT=x\n"));
    EXPECT_EQ(c.zoom, 100);
    EXPECT_EQ(c.x, 0);
    EXPECT_EQ(c.room, 0);
    EXPECT_EQ(c.stayOnTop, 1);
    EXPECT_EQ(c.controlPort, 0);
    EXPECT_EQ(c.rooms[0].port, 5524);
}

TEST(Config, ChoosesTheFileFromTheProgramFolderAndTheFirstArgument) {
    const std::set<std::string> files = {"/opt/b/room2.ini", "/opt/b/brenlo.ini"};
    auto exists = [&](const std::string &p) { return files.count(p) > 0; };
    const std::string room2 = "room2.ini", missing = "room9.ini", full = "/opt/b/room2.ini", empty;
    // Without a user folder, no argument gives the default beside the program, and a bare name
    // present there is used. A missing name, a full path or an empty name each fall back to the
    // default. The last two calls show the default comes from the program name with any extension
    // replaced, so brenlo.bin gives brenlo.ini, while a dot in the folder name is left alone.
    EXPECT_EQ(ChooseIniFile("/opt/b/", "/opt/b/brenlo", nullptr, exists), "/opt/b/brenlo.ini");
    EXPECT_EQ(ChooseIniFile("/opt/b/", "/opt/b/brenlo", &room2, exists), "/opt/b/room2.ini");
    EXPECT_EQ(ChooseIniFile("/opt/b/", "/opt/b/brenlo", &missing, exists), "/opt/b/brenlo.ini");
    EXPECT_EQ(ChooseIniFile("/opt/b/", "/opt/b/brenlo", &full, exists), "/opt/b/brenlo.ini");
    EXPECT_EQ(ChooseIniFile("/opt/b/", "/opt/b/brenlo", &empty, exists), "/opt/b/brenlo.ini");
    EXPECT_EQ(ChooseIniFile("/o.d/", "/o.d/brenlo.bin", nullptr, exists), "/o.d/brenlo.ini");
    EXPECT_EQ(ChooseIniFile("/o.d/", "/o.d/brenlo", nullptr, exists), "/o.d/brenlo.ini");
    EXPECT_EQ(BaseName("/opt/b/brenlo.ini"), "brenlo.ini");
}

TEST(Config, FallsBackToTheUsersFolderOnlyWhenNothingIsBesideTheProgram) {
    const std::string user = "/home/u/.config/brenlo/";
    // room2.ini lies both beside the program and in the user folder, so the first check decides
    // which place is searched first.
    std::set<std::string> files = {"/usr/bin/room2.ini", user + "room2.ini", user + "office.ini", user + "brenlo.ini"};
    auto exists = [&](const std::string &p) { return files.count(p) > 0; };
    const std::string room2 = "room2.ini", office = "office.ini", missing = "room9.ini";
    // The file beside the program wins.
    EXPECT_EQ(ChooseIniFile("/usr/bin/", "/usr/bin/brenlo", &room2, exists, user), "/usr/bin/room2.ini");
    // A name that is not beside the program is found in the user's folder.
    EXPECT_EQ(ChooseIniFile("/usr/bin/", "/usr/bin/brenlo", &office, exists, user), user + "office.ini");
    // No argument, or a name found nowhere: the user's default file.
    EXPECT_EQ(ChooseIniFile("/usr/bin/", "/usr/bin/brenlo", nullptr, exists, user), user + "brenlo.ini");
    EXPECT_EQ(ChooseIniFile("/usr/bin/", "/usr/bin/brenlo", &missing, exists, user), user + "brenlo.ini");
    // A default beside the program wins over the user's.
    files.insert("/usr/bin/brenlo.ini");
    EXPECT_EQ(ChooseIniFile("/usr/bin/", "/usr/bin/brenlo", nullptr, exists, user), "/usr/bin/brenlo.ini");
    // Nothing in the user's folder: the file beside the program, as without one.
    files = {};
    EXPECT_EQ(ChooseIniFile("/usr/bin/", "/usr/bin/brenlo", &office, exists, user), "/usr/bin/brenlo.ini");
}

TEST(IniFile, OnlyARegularFileIsRead) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Names are encoded as the file system expects and returned as std::string for the POSIX calls
    // and ReadIniFile.
    const auto path = [&](const char *name) { return QFile::encodeName(dir.filePath(name)).toStdString(); };
    {
        // The inner braces close the file, so its bytes are written before it is read back.
        QFile f(dir.filePath("plain.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[STARTUP]\nZOOM=150\n");
    }
    ASSERT_EQ(::mkfifo(path("pipe.ini").c_str(), 0600), 0);
    ASSERT_EQ(::mkdir(path("folder.ini").c_str(), 0700), 0);
    // The link points at the pipe, so following it must still be refused.
    ASSERT_EQ(::symlink(path("pipe.ini").c_str(), path("link.ini").c_str()), 0);

    // Text starts as old to show that a read overwrites it: the limit of 9 returns only the first
    // nine bytes, and every refused case leaves it empty.
    std::string text = "old";
    EXPECT_EQ(ReadIniFile(path("plain.ini"), 1 << 20, text), IniFileRead::kRead);
    EXPECT_EQ(text, "[STARTUP]\nZOOM=150\n");
    EXPECT_EQ(ReadIniFile(path("plain.ini"), 9, text), IniFileRead::kRead);
    EXPECT_EQ(text, "[STARTUP]");
    struct Case {
        const char *name;
        IniFileRead result;
    };
    // A named pipe would block the reader until someone writes to it.
    for (const Case &c : {Case{"pipe.ini", IniFileRead::kNotRegular}, Case{"link.ini", IniFileRead::kNotRegular},
                          Case{"folder.ini", IniFileRead::kNotRegular}, Case{"absent.ini", IniFileRead::kMissing},
                          Case{"absent/x.ini", IniFileRead::kMissing}}) {
        text = "old";
        EXPECT_EQ(ReadIniFile(path(c.name), 1 << 20, text), c.result) << c.name;
        EXPECT_EQ(text, "") << c.name;
    }
    // A device is refused as not regular as well, even with a small size limit.
    EXPECT_EQ(ReadIniFile("/dev/zero", 16, text), IniFileRead::kNotRegular);
}
