// Local pages: the display packets each page sends, the mode rules and what a
// showing page lets through.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kellocal.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Collects every packet the pages send, through a context that points at the sink itself. Each
// packet must be non-empty and end in a zero byte, and its bytes are copied for comparison.
struct RecordingSink {
    std::vector<Bytes> packets;
    static void Take(void *context, const uint8_t *packet, size_t length) {
        EXPECT_GT(length, 0u);
        EXPECT_EQ(packet[length - 1], 0) << "a packet ends in a zero byte";
        static_cast<RecordingSink *>(context)->packets.emplace_back(packet, packet + length);
    }
};

// Builders for the expected packets. 0x89 clears the page area, and 0x82 puts zero-terminated text
// into an item.
Bytes PageClear() { return {0x89, 0}; }
Bytes Text(uint8_t item, const std::string &text) {
    Bytes b{0x82, item};
    b.insert(b.end(), text.begin(), text.end());
    b.push_back(0);
    return b;
}
// A bar is an 0x82 item text whose first byte is 0x03, followed by the position and the half
// range.
Bytes Bar(uint8_t item, uint8_t position, uint8_t halfRange) { return {0x82, item, 0x03, position, halfRange, 0}; }
// A soft key is 0x80 followed by the key number, press, repeat, target, argument and symbol bytes,
// then the zero-terminated label.
Bytes Key(uint8_t n, uint8_t press, uint8_t repeat, uint8_t target, uint8_t arg, uint8_t symbol,
          const std::string &label) {
    Bytes b{0x80, n, press, repeat, target, arg, symbol};
    b.insert(b.end(), label.begin(), label.end());
    b.push_back(0);
    return b;
}

// The packets a source page sends, in order. With local sources there are three labelled keys and
// five blank ones (press 0, symbol 0x5A). Otherwise eight source keys are sent. Items 72 and 73
// come last and show what is playing.
std::vector<Bytes> SourcePage(bool localSources, const std::string &listening) {
    std::vector<Bytes> p{PageClear(), Text(22, "Source")};
    if (localSources) {
        p.push_back(Key(1, 0xFE, 0, 12, 0x1A, 0x3B, "Local 1"));
        p.push_back(Key(2, 0xFE, 0, 12, 0x1B, 0x3B, "Local 2"));
        p.push_back(Key(3, 0xFE, 0, 12, 0x1C, 0x3B, "Local 3"));
        for (uint8_t n = 4; n <= 8; ++n) p.push_back(Key(n, 0, 0, 12, 0, 0x5A, ""));
    } else {
        const struct { uint8_t arg; const char *label; } keys[8] = {
            {0x11, "Tuner"}, {0x14, "DVD"},   {0x07, "Server"}, {0x15, "Aux2"},
            {0x16, "Aux3"},  {0x13, "Local"}, {0x00, "TV"},     {0x03, "Video"}};
        // Key numbers start at 1, hence keys[n - 1].
        for (uint8_t n = 1; n <= 8; ++n) p.push_back(Key(n, 0xFE, 0, 12, keys[n - 1].arg, 0x3B, keys[n - 1].label));
    }
    p.push_back(Text(72, "Listening:"));
    p.push_back(Text(73, listening));
    return p;
}

// local is declared after sink, so the sink exists when TKelLocal gets its address.
class LocalTest : public ::testing::Test {
protected:
    RecordingSink sink;
    TKelLocal local{&RecordingSink::Take, &sink};

    // Builds the 8-byte room status in the order of the parameters, with byte 2 fixed at 30 and
    // byte 7 at 0.
    void Status(uint8_t power, uint8_t localMode, uint8_t balance, uint8_t bass, uint8_t treble, uint8_t source) {
        const uint8_t bytes[8] = {power, localMode, 30, balance, bass, treble, source, 0};
        local.SetRoomStatus(bytes);
    }
};

TEST_F(LocalTest, AmplifierPageSendsItsPacketsInOrder) {
    Status(1, 0, 0xFD, 4, 0, 0);  // balance -3, bass +4, treble 0
    // The room address set here becomes the target byte of every key.
    local.SetRoomAddress(0x12);
    sink.packets.clear();
    local.SetMode(TKelLocal::kAmplifierPage);
    const std::vector<Bytes> expected{
        PageClear(),
        Text(22, "Amplifier"),
        Key(1, 0x21, 0x21, 0x12, 0x01, 0x40, "Balance"),
        Key(2, 0x22, 0x22, 0x12, 0x01, 0x41, "Balance"),
        Key(3, 0x21, 0x21, 0x12, 0x02, 0x40, "Bass"),
        Key(4, 0x22, 0x22, 0x12, 0x02, 0x41, "Bass"),
        Key(5, 0x21, 0x21, 0x12, 0x03, 0x40, "Treble"),
        Key(6, 0x22, 0x22, 0x12, 0x03, 0x41, "Treble"),
        Key(7, 0, 0, 0x12, 0, 0x5A, ""),
        Key(8, 0, 0, 0x12, 0, 0x5A, ""),
        Text(31, "Balance"),
        Bar(32, 0xFD, 9),
        Text(14, "Bass"),
        Bar(15, 4, 7),
        Text(36, "Treble"),
        Bar(37, 0, 7),
    };
    EXPECT_EQ(sink.packets, expected);

    // A room change redraws the page with the new target.
    sink.packets.clear();
    // While a page shows, a room change resends all sixteen packets. Index 2 is the first key, now
    // aimed at 0x20.
    local.SetRoomAddress(0x20);
    ASSERT_EQ(sink.packets.size(), expected.size());
    EXPECT_EQ(sink.packets[2], Key(1, 0x21, 0x21, 0x20, 0x01, 0x40, "Balance"));
}

TEST_F(LocalTest, SourcePagesShowWhatIsPlaying) {
    local.SetSourceName("Radio One");
    EXPECT_TRUE(sink.packets.empty()) << "no page, nothing drawn";
    local.SetMode(TKelLocal::kSourcePage);
    EXPECT_EQ(sink.packets, SourcePage(false, "Radio One"));

    sink.packets.clear();
    // Switching straight from one page to another draws the whole new page.
    local.SetMode(TKelLocal::kLocalSourcePage);
    EXPECT_EQ(sink.packets, SourcePage(true, "Radio One"));

    // In local mode the local source's name is shown; an unknown number shows nothing.
    const struct { uint8_t number; const char *name; } cases[] = {
        {0, "Local 1"}, {1, "Local 2"}, {2, "Local 3"}, {3, ""}, {255, ""}};
    for (const auto &c : cases) {
        sink.packets.clear();
        // Local mode with a page showing refreshes the page, and the last packet is item 73.
        // Numbers 3 and 255 lie beyond the three local sources, so they show an empty name.
        Status(1, 1, 0, 0, 0, c.number);
        ASSERT_FALSE(sink.packets.empty());
        EXPECT_EQ(sink.packets.back(), Text(73, c.name)) << int(c.number);
    }
}

TEST_F(LocalTest, SourceNameIsCutAndShownInThePanelCharacterSet) {
    local.SetMode(TKelLocal::kSourcePage);
    sink.packets.clear();
    local.SetSourceName("A source name of more than sixteen characters");
    // The name is cut to its first 16 characters.
    EXPECT_EQ(sink.packets.back(), Text(73, "A source name of"));
    local.SetSourceName("Caf\xE9 M\xFCsica");  // host code page
    // Bytes above 0x7F are converted into the panel's character set.
    EXPECT_EQ(sink.packets.back(), Text(73, "Caf\x82 M\x99sica"));
}

TEST_F(LocalTest, LocalModeOpensTheLocalSourcePageOnlyWhenNoPageShows) {
    Status(1, 0, 0, 0, 0, 0);
    // With local mode 0 no page opens and nothing is sent.
    EXPECT_TRUE(sink.packets.empty());
    EXPECT_EQ(local.Mode(), TKelLocal::kNoPage);

    Status(1, 1, 0, 0, 0, 1);
    // Local mode opens the local source page when no page shows. Source 1 is "Local 2".
    EXPECT_EQ(local.Mode(), TKelLocal::kLocalSourcePage);
    // Opened and then refreshed: the page is drawn twice.
    std::vector<Bytes> twice = SourcePage(true, "Local 2");
    const std::vector<Bytes> once = twice;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(sink.packets, twice);

    local.SetMode(TKelLocal::kAmplifierPage);
    Status(1, 1, 0, 0, 0, 1);
    // A page that already shows is not replaced by local mode.
    EXPECT_EQ(local.Mode(), TKelLocal::kAmplifierPage);
}

TEST_F(LocalTest, LeavingAPageDrawsNothingAndUnknownModesAreIgnored) {
    local.SetMode(TKelLocal::kSourcePage);
    sink.packets.clear();
    local.SetMode(TKelLocal::kNoPage);
    // With no page showing, neither Refresh nor a room change sends anything.
    local.Refresh();
    local.SetRoomAddress(0x10);
    EXPECT_TRUE(sink.packets.empty());

    // 4 and -1 lie outside the known modes, and the mode stays kNoPage.
    local.SetMode(4);
    local.SetMode(-1);
    EXPECT_EQ(local.Mode(), TKelLocal::kNoPage);
    EXPECT_TRUE(sink.packets.empty());
}

TEST_F(LocalTest, ShowingPageLetsOnlyTheFooterThrough) {
    // One probe for each packet type, including three texts into the footer items.
    const Bytes probes[] = {Text(111, "\x19"), Text(121, "Kitchen"), Text(123, "x"), Text(22, "Menu"),
                            Text(73, "x"),     Key(1, 1, 1, 1, 1, 1, "k"), {0x81, 0, 0x30, 0},
                            {0x85, 0, 1, 11, 19, 0}, {0x86, 0, 1, 0}, {0x87, 73, 2, 0, 0},
                            {0x88, 73, 'a', 0}, PageClear()};
    for (const auto &p : probes) EXPECT_FALSE(local.Blocks(p.data())) << "no page shows";
    local.SetMode(TKelLocal::kAmplifierPage);
    for (const auto &p : probes) {
        // While a page shows, only 0x82 texts into items 111, 121 and 123 get through. Everything
        // else is blocked, including a page clear.
        const bool passes = p[0] == 0x82 && (p[1] == 111 || p[1] == 121 || p[1] == 123);
        EXPECT_EQ(local.Blocks(p.data()), !passes) << int(p[0]) << " " << int(p[1]);
    }
}

}  // namespace
