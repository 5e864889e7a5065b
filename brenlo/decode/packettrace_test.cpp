/*
 * Tests the packet describer and the trace file. DescribePacket and PanelTextToUtf8 are checked
 * against exact texts. A TraceWriter writes events, received frames and sent packets to a
 * temporary file, which is read back line by line through ParseTraceLine. Further cases cover
 * moving the file to a .1 copy at a size limit, an open that fails with the system's reason, and a
 * table of cut or garbled lines that the parser must reject with a non-empty reason.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "packetdecode.h"
#include "packettrace.h"

namespace {

// The process id in the name keeps parallel runs of the test binary apart; an empty TMPDIR counts
// as unset and falls back to /tmp.
std::string TempPath(const char *name) {
    const char *dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/" + name + "." + std::to_string(getpid());
}

// The whole file as raw bytes; a file that cannot be opened yields an empty string.
std::string ReadAll(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// Every line must parse. Lines that parse to kind None (comments such as the header line, and
// blank lines) are dropped, so the result holds only real records.
std::vector<kel::TraceRecord> ReadBack(const std::string &text) {
    std::vector<kel::TraceRecord> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        kel::TraceRecord r;
        std::string why;
        EXPECT_TRUE(kel::ParseTraceLine(line, r, &why)) << line << ": " << why;
        if (r.kind != kel::TraceKind::None) out.push_back(r);
    }
    return out;
}

}  // namespace

TEST(PacketDecode, DescribesBothDirections) {
    const uint8_t text[] = {0x81, 0xFF, 0x82, 22, 'H', 'i', 0};
    // With false for the last argument the first byte is shown in brackets and the text stops at
    // its zero byte.
    EXPECT_EQ(kel::DescribePacket(text, 7, false), "[81] text item 22 \"Hi\"");
    const uint8_t poll[] = {0x7F, 0xFF, 0x07};
    EXPECT_EQ(kel::DescribePacket(poll, 3, true), "system poll 07");
    // Two of the three poll bytes are rejected as a short packet.
    EXPECT_EQ(kel::DescribePacket(poll, 2, true), "short packet");
    // 0x82 comes out as the two UTF-8 bytes C3 A9, and the control byte 0x01 as the four
    // characters \x01.
    EXPECT_EQ(kel::PanelTextToUtf8("Caf\x82\x01"), "Caf\xC3\xA9\\x01");
}

TEST(PacketTrace, WrittenAndReadBack) {
    const std::string path = TempPath("trace_rw");
    kel::TraceWriter w;
    // A fixed wall clock makes the line text predictable for the exact search below.
    w.WallClock = [] { return std::string("14:50:01.123"); };
    std::string error;
    ASSERT_TRUE(w.Open(path, &error)) << error;
    w.Event(0, "connecting to 127.0.0.1:5524");
    const uint8_t frame[] = {0x81, 0xFF, 0x82, 22, 'H', 'i', 0, 0xCB};
    w.Frame(12345, kel::TraceKind::Received, frame, 8);
    w.Frame(12346, kel::TraceKind::ReceivedIgnored, frame, 8);
    const uint8_t poll[] = {0x7F, 0xFF, 0x07};
    w.SentPacket(1234567, poll, 3);
    w.Close();

    const std::string text = ReadAll(path);
    // 12345 ms appears as seconds with three decimals, right-aligned to ten characters. It is
    // followed by the wall clock, the arrow, every frame byte in hex (0xCB included) and the
    // description after a bar.
    EXPECT_NE(text.find("    12.345 14:50:01.123 <- 81 FF 82 16 48 69 00 CB | [81] text item 22 \"Hi\"\n"),
              std::string::npos)
        << text;
    const auto records = ReadBack(text);
    // Four records: the header line parses to None and is not counted.
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].kind, kel::TraceKind::Event);
    EXPECT_EQ(records[0].text, "connecting to 127.0.0.1:5524");
    EXPECT_EQ(records[1].kind, kel::TraceKind::Received);
    EXPECT_EQ(records[1].ms, 12345);
    EXPECT_EQ(records[1].bytes, std::vector<uint8_t>(frame, frame + 8));
    EXPECT_EQ(records[2].kind, kel::TraceKind::ReceivedIgnored);
    EXPECT_EQ(records[3].kind, kel::TraceKind::Sent);
    EXPECT_EQ(records[3].ms, 1234567);
    // SentPacket records the payload with its XOR checksum appended, as the frame carries it,
    // while the description is made from the payload alone.
    EXPECT_EQ(records[3].bytes, (std::vector<uint8_t>{0x7F, 0xFF, 0x07, 0x7F ^ 0xFF ^ 0x07}));
    EXPECT_EQ(records[3].text, "system poll 07");
    std::remove(path.c_str());
}

TEST(PacketTrace, MovesToDotOneAtTheLimitAndStartsAgain) {
    const std::string path = TempPath("trace_rot");
    kel::TraceWriter w;
    // A limit of 1000 bytes with 40 event lines makes the writer move the file to .1 along the
    // way.
    w.SetLimit(1000);
    ASSERT_TRUE(w.Open(path, nullptr));
    for (int i = 0; i < 40; ++i) w.Event(i, "event number " + std::to_string(i));
    w.Close();
    const std::string current = ReadAll(path), older = ReadAll(path + ".1");
    EXPECT_LE(current.size(), 1000u);
    EXPECT_LE(older.size(), 1000u);
    // Both files start with the header, so the moved file is readable on its own.
    EXPECT_EQ(current.rfind("# brenlo packet trace 1\n", 0), 0u);
    EXPECT_EQ(older.rfind("# brenlo packet trace 1\n", 0), 0u);
    EXPECT_NE(current.find("event number 39\n"), std::string::npos);
    // Nothing is lost across the move: the newest lines of .1 precede the first of the file.
    const auto a = ReadBack(older), b = ReadBack(current);
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    // Event i is written with ms i, so a gap of exactly one between the last record of .1 and the
    // first of the current file shows no line was lost or repeated at the move.
    EXPECT_EQ(a.back().ms + 1, b.front().ms);
    std::remove(path.c_str());
    std::remove((path + ".1").c_str());
}

TEST(PacketTrace, UnwritablePathIsAnErrorWithTheSystemsReason) {
    kel::TraceWriter w;
    std::string error;
    EXPECT_FALSE(w.Open("/nonexistent-folder/trace.txt", &error));
    // The error text is the system's message for the missing directory.
    EXPECT_EQ(error, "No such file or directory");
    EXPECT_FALSE(w.IsOpen());
    w.Event(1, "dropped");  // no file: nothing happens
}

TEST(PacketTrace, CutAndGarbledLinesAreRejectedWithAReason) {
    const struct {
        const char *line;
        bool ok;
        kel::TraceKind kind;
    } cases[] = {
        {"# comment", true, kel::TraceKind::None},
        {"   ", true, kel::TraceKind::None},
        {"1.000 10:00:00.000 -- connected to 1.2.3.4:5524", true, kel::TraceKind::Event},
        {"1.000 10:00:00.000 <- 81 FF 89 F7 | page clear", true, kel::TraceKind::Received},
        {"1.000 10:00:00.000 <- 81 FF 89 F7 |", false, kel::TraceKind::None},  // cut inside the separator
        {"1.000 10:00:00.000 <- 81 FF 8", false, kel::TraceKind::None},         // cut inside the bytes
        {"1.000 10:00:00.000 <- 81 FG 89 | x", false, kel::TraceKind::None},    // not hex
        {"1.000 10:00:00.000 <- 81 FFF 89 | x", false, kel::TraceKind::None},
        {"1.000 10:00:00.000 <-  | nothing", false, kel::TraceKind::None},
        {"1.000 10:00:00.000 >> 81 | x", false, kel::TraceKind::None},
        {"1.0 10:00:00.000 <- 81 | x", false, kel::TraceKind::None},
        {"abc 10:00:00.000 <- 81 | x", false, kel::TraceKind::None},
        {"1.000 garbage <- 81 | x", false, kel::TraceKind::None},
        {"1.000 10:00:00.000 --", false, kel::TraceKind::None},
        {"1.000", false, kel::TraceKind::None},
    };
    // Each case checks the result, the kind left in the record (None after a rejection), and that
    // a reason is given exactly when the line is rejected.
    for (const auto &c : cases) {
        kel::TraceRecord r;
        std::string why;
        EXPECT_EQ(kel::ParseTraceLine(c.line, r, &why), c.ok) << c.line;
        EXPECT_EQ(r.kind, c.kind) << c.line;
        EXPECT_EQ(why.empty(), c.ok) << c.line;
    }
}
