/*
 * Checks TKelFrame and the frame encoder against exact texts and the character rules. A Recorder
 * wraps one decoder, copies every delivery (only its count bytes) together with the ignore flag,
 * and counts keep-alive marks. Frame turns a byte vector into frame text through FrameText. The
 * tests feed input in one or several chunks and compare the deliveries; some also inspect Phase,
 * Count and Buffer to check the state left behind.
 */
#include "kelframe.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

struct Delivery {
    Bytes bytes;
    bool ignore;
    bool operator==(const Delivery &o) const { return bytes == o.bytes && ignore == o.ignore; }
};

// A decoder that records every delivery and keep-alive mark.
struct Recorder {
    TKelFrame frame;
    std::vector<Delivery> packets;
    int keepAlives = 0;
    Recorder() {
        // Copies the count bytes at once because data points into the decoder's buffer, which
        // later input overwrites.
        frame.OnPacket = [this](const uint8_t *d, int n, bool ignore) { packets.push_back({Bytes(d, d + n), ignore}); };
        frame.OnKeepAlive = [this] { ++keepAlives; };
    }
    void Feed(const std::string &s) { frame.DecodeReceived(s.data(), s.size()); }
};

std::string Frame(const Bytes &b) { return kel::FrameText(b.data(), int(b.size())); }

TEST(FrameEncode, ExactText) {
    const Bytes example = {0x01, 0xA2};
    // 01 xor A2 = A3 is the checksum pair, and every payload byte, the last included, is followed
    // by a space.
    EXPECT_EQ(Frame(example), std::string("\x02" "01 A2 A3\x03"));
    EXPECT_EQ(Frame({}), std::string("\x02" "00\x03"));
    // A negative count with null data also gives the empty frame.
    EXPECT_EQ(kel::FrameText(nullptr, -5), std::string("\x02" "00\x03"));
    // Key packet of a volume step: length 3n+4, checksum the XOR of all bytes.
    const Bytes key = {0x20, 0xFF, 0x50, 0x04, 0x01, 0x10, 0x11, 0x20};
    // Eight bytes give 3*8 + 4 = 28 characters.
    EXPECT_EQ(Frame(key), std::string("\x02" "20 FF 50 04 01 10 11 20 AB\x03"));
    EXPECT_EQ(kel::FrameTextLength(8), 28u);
}

TEST(FrameDecode, EveryByteValueRoundTrips) {
    Bytes all(256);
    uint8_t sum = 0;
    // Bytes run from 255 down to 0, and sum ends as the XOR of all 256. sum ^ all[255] below is
    // therefore the XOR of the first 255, the checksum the decoder delivers as byte 256.
    for (int i = 0; i < 256; ++i) sum ^= all[i] = uint8_t(255 - i);
    Recorder r;
    r.Feed(Frame(Bytes(all.begin(), all.begin() + 255)));  // 255 bytes + checksum = 256
    ASSERT_EQ(r.packets.size(), 1u);
    Bytes expect(all.begin(), all.begin() + 255);
    expect.push_back(uint8_t(sum ^ all[255]));
    EXPECT_EQ(r.packets[0].bytes, expect);
    EXPECT_FALSE(r.packets[0].ignore);
}

TEST(FrameDecode, EverySplitIntoThreeChunksDeliversOnce) {
    const std::string text = Frame({0x01, 0xA2});
    const Delivery expect{{0x01, 0xA2, 0xA3}, false};
    // i and j range over every cut, empty chunks at either end included, so each of the frame's 10
    // characters falls at a chunk boundary in some run.
    for (size_t i = 0; i <= text.size(); ++i) {
        for (size_t j = i; j <= text.size(); ++j) {
            Recorder r;
            r.Feed(text.substr(0, i));
            r.Feed(text.substr(i, j - i));
            r.Feed(text.substr(j));
            ASSERT_EQ(r.packets.size(), 1u) << i << "," << j;
            EXPECT_EQ(r.packets[0], expect) << i << "," << j;
        }
    }
}

TEST(FrameDecode, CharacterRules) {
    struct Case {
        const char *name;
        std::string input;
        std::vector<Delivery> expect;
    };
    // Each input is fed as one chunk. Expected deliveries hold only count bytes, so stale bytes
    // past count are not compared.
    const std::vector<Case> cases = {
        {"separators do not delimit bytes", "\x02" "0 1A 2\x03", {{{0x01, 0xA2}, false}}},
        {"lower case counts for nothing", "\x02" "0a2\x03", {{{0x02}, false}}},
        {"lower-case hex is not a digit", "\x02" "ab\r\n\x03", {{{}, false}}},
        {"percent inside marks the frame", "\x02" "01%02\x03", {{{0x01, 0x02}, true}}},
        {"percent before STX has no effect", "%\x02" "01\x03", {{{0x01}, false}}},
        {"ETX without reset delivers again", "\x02" "01\x03\x03", {{{0x01}, false}, {{0x01}, false}}},
        {"digits after ETX extend the packet", "\x02" "01\x03" "02\x03", {{{0x01}, false}, {{0x01, 0x02}, false}}},
        {"odd digit stays half-assembled", "\x02" "012\x03", {{{0x01}, false}}},
        {"STX restarts a frame", "\x02" "0102\x02" "03\x03", {{{0x03}, false}}},
        {"ETX before any STX delivers the empty start", "\x03", {{{}, false}}},
        {"zero bytes and high bytes are skipped", std::string("\x02\x00" "0\xFF" "1\x03", 6), {{{0x01}, false}}},
    };
    for (const Case &c : cases) {
        Recorder r;
        r.Feed(c.input);
        EXPECT_EQ(r.packets, c.expect) << c.name;
    }
}

TEST(FrameDecode, NoiseChangesNothing) {
    Recorder r;
    // After STX and the high digit 4, the decoder waits for the low digit; the noise in between
    // must leave phase and count as they were.
    r.Feed("\x02" "4");
    r.Feed("  \r\n lower case text, a-f: abcdef\t");
    EXPECT_TRUE(r.frame.Phase());
    EXPECT_EQ(r.frame.Count(), 0);
    r.Feed("2\x03");
    ASSERT_EQ(r.packets.size(), 1u);
    EXPECT_EQ(r.packets[0].bytes, Bytes{0x42});
}

TEST(FrameDecode, LongFrameKeepsFirst256AndPhase) {
    std::string text = "\x02";
    // 300 pairs, 00..FF and then 00..2B; no checksum pair is added. Only the first 256 bytes can
    // be kept.
    for (int i = 0; i < 300; ++i) {
        char pair[3];
        snprintf(pair, sizeof pair, "%02X", i & 0xFF);
        text += pair;
    }
    text += "\x03";
    Recorder r;
    r.Feed(text);
    ASSERT_EQ(r.packets.size(), 1u);
    ASSERT_EQ(r.packets[0].bytes.size(), 256u);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(r.packets[0].bytes[i], uint8_t(i));
    EXPECT_FALSE(r.frame.Phase());  // 600 digits: even
    // One more digit past the limit still toggles the phase while count stays at 256.
    r.Feed("7");
    EXPECT_TRUE(r.frame.Phase());  // still alternating at the limit
    EXPECT_EQ(r.frame.Count(), 256);
    EXPECT_EQ(r.frame.Buffer()[256], 0);  // the 257th byte is written only as the cleared slot
}

TEST(FrameDecode, EndlessDigitsStayInTheFixedBuffer) {
    Recorder r;
    r.Feed("\x02");
    // 8 MiB of 'F' digits: the first 256 bytes become 0xFF and every later digit is dropped.
    const std::string digits(1 << 20, 'F');
    for (int i = 0; i < 8; ++i) r.Feed(digits);
    EXPECT_EQ(r.frame.Count(), 256);
    r.Feed("\x03");
    ASSERT_EQ(r.packets.size(), 1u);
    EXPECT_EQ(r.packets[0].bytes, Bytes(256, 0xFF));
}

TEST(FrameDecode, StaleBytesStayAfterCount) {
    // Consumers read a fixed block: what a longer earlier frame left behind
    // the count stays there (only the slot at count is cleared).
    Recorder r;
    // Leaves 11 22 33 44 in the buffer. The next, shorter frame overwrites slot 0, clears slot 1
    // after its low digit and leaves slots 2 and 3 as they were.
    r.Feed("\x02" "11 22 33 44\x03");
    const uint8_t *seen = nullptr;
    r.frame.OnPacket = [&](const uint8_t *d, int n, bool) {
        seen = d;
        EXPECT_EQ(n, 1);
    };
    r.Feed("\x02" "AB\x03");
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(seen[0], 0xAB);
    EXPECT_EQ(seen[1], 0x00);
    EXPECT_EQ(seen[2], 0x33);
    EXPECT_EQ(seen[3], 0x44);
}

TEST(FrameDecode, KeepAliveMarkInsideAndOutsideFrames) {
    Recorder r;
    r.Feed("!!\x02" "0!1\x03!");
    // Marks are counted between frames and also between the two digits of a pair, which they do
    // not split: 0 and 1 still form 0x01.
    EXPECT_EQ(r.keepAlives, 4);
    ASSERT_EQ(r.packets.size(), 1u);
    EXPECT_EQ(r.packets[0].bytes, Bytes{0x01});
}

TEST(FrameDecode, AbortDropsTheRestOfTheChunk) {
    Recorder r;
    r.frame.OnPacket = [&](const uint8_t *d, int n, bool ignore) {
        r.packets.push_back({Bytes(d, d + n), ignore});
        // Abort inside the callback stops the chunk right after the first ETX, so the second frame
        // of the same chunk is never seen.
        r.frame.Abort();
    };
    r.Feed("\x02" "01\x03\x02" "02\x03");
    EXPECT_EQ(r.packets.size(), 1u);
    r.Feed("\x02" "03\x03");  // the next chunk is decoded again
    ASSERT_EQ(r.packets.size(), 2u);
    EXPECT_EQ(r.packets[1].bytes, Bytes{0x03});
}

TEST(FrameDecode, ZeroTerminatedFormStopsAtZero) {
    Recorder r;
    r.frame.DecodeReceived("\x02" "01\x03");
    r.frame.DecodeReceived(nullptr);
    // The array has an explicit zero before ETX. The zero-terminated overload stops there, so 05
    // is decoded into slot 0 but not delivered.
    const char chunk[] = "\x02" "05\x00" "\x03";
    r.frame.DecodeReceived(chunk);
    ASSERT_EQ(r.packets.size(), 1u);
    EXPECT_EQ(r.frame.Count(), 1);  // the 05 was read, the ETX after the zero was not
}

}  // namespace
