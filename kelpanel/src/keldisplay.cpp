// The display model: item table, item kinds and hit testing.
#include "keldisplay.h"

#include <cstring>

#include "kelgraphic.h"

namespace {

// Row alignment flags: 0 is left, the other two are the renderer's right and centre flags, so a
// row's Align can be ORed straight into the draw flags.
constexpr uint8_t L = 0;  // left
constexpr uint8_t R = TKelGraphic::kRight;
constexpr uint8_t C = TKelGraphic::kCentre;

// Searched in this order; where boxes share a border row the earlier row wins.
constexpr TDisplayItem kItems[] = {
    {1, 18, 17, 58, L, false},   {2, 164, 17, 58, R, false},  {3, 18, 45, 58, L, false},
    {4, 164, 45, 58, R, false},  {5, 18, 73, 58, L, false},   {6, 164, 73, 58, R, false},
    {7, 18, 101, 58, L, false},  {8, 164, 101, 58, R, false},
    // list, 9 rows
    {11, 77, 19, 86, C, false},  {12, 77, 29, 86, C, false},  {13, 77, 39, 86, C, false},
    {14, 77, 49, 86, C, false},  {15, 77, 59, 86, C, false},  {16, 77, 69, 86, C, false},
    {17, 77, 79, 86, C, false},  {18, 77, 89, 86, C, false},  {19, 77, 99, 86, C, false},
    // list, 8 rows
    {31, 77, 24, 86, C, false},  {32, 77, 34, 86, C, false},  {33, 77, 44, 86, C, false},
    {34, 77, 54, 86, C, false},  {35, 77, 64, 86, C, false},  {36, 77, 74, 86, C, false},
    {37, 77, 84, 86, C, false},  {38, 77, 94, 86, C, false},
    // list, 4 bold rows
    {51, 77, 19, 86, C, true},   {52, 77, 33, 86, C, true},   {53, 77, 82, 86, C, true},
    {54, 77, 96, 86, C, true},
    // list, 2 bold rows
    {61, 77, 26, 86, C, true},   {62, 77, 89, 86, C, true},
    // list, 7 bold rows
    {71, 77, 18, 86, C, true},   {72, 77, 31, 86, C, true},   {73, 77, 44, 86, C, true},
    {74, 77, 57, 86, C, true},   {75, 77, 70, 86, C, true},   {76, 77, 83, 86, C, true},
    {77, 77, 96, 86, C, true},
    // list, 6 bold rows
    {81, 77, 24, 86, C, true},   {82, 77, 37, 86, C, true},   {83, 77, 50, 86, C, true},
    {84, 77, 63, 86, C, true},   {85, 77, 76, 86, C, true},   {86, 77, 89, 86, C, true},
    // header
    {21, 2, 2, 64, L, false},    {22, 67, 2, 106, C, true},   {23, 174, 2, 64, R, false},
    // centre area
    {41, 98, 48, 86, C, false},  {42, 93, 48, 86, C, false},  {44, 81, 27, 86, C, false},
    {45, 89, 48, 61, C, false},
    // footer
    {121, 2, 116, 74, L, false}, {124, 164, 116, 8, R, false}, {123, 173, 116, 65, R, false},
    {111, 76, 116, 88, C, false},
};

// contents_ holds one Content per row, and FindItem's pointer minus kItems gives the matching
// index.
constexpr int kItemCount = sizeof(kItems) / sizeof(kItems[0]);

// Glyph numbers.
constexpr int32_t kUpperSeparator = 199;
constexpr int32_t kLowerSeparator = 200;
constexpr int32_t kBigDigit0 = 181;
constexpr int32_t kBigDash = 191;
constexpr int32_t kBigBlank = 192;
// ShowDialPicture draws kDial0 + n for n in 0..11, that is glyphs 241..252.
constexpr int32_t kDial0 = 241;
// The top picture is picked by the low nibble of the first byte and the bottom one by its high
// nibble, each counted from its base.
constexpr int32_t kLayoutTop0 = 205;
constexpr int32_t kLayoutMiddle0 = 237;
constexpr int32_t kLayoutBottom0 = 221;

// Sizes of the pictures that are cleared when a value has no picture.
constexpr int32_t kTabWidth = 15;
// The height of a plain text row. It serves as the box height of non-bold items and of soft keys,
// and as the hit-test height of every row.
constexpr int32_t kTextHeight = 10;
constexpr int32_t kDialWidth = 53;
constexpr int32_t kDialHeight = 31;

// Boxes that the remaining kinds cover, for the content model: a bold text
// row, the two big-number cells, the three stacked layout pictures.
constexpr int32_t kBoldTextHeight = 12;
// ShowBigNumber draws the second digit at X + 24, so a number covers 2 × 24 by 32 pixels.
constexpr int32_t kBigCellWidth = 24;
constexpr int32_t kBigCellHeight = 32;
constexpr int32_t kLayoutWidth = 78;
// The layout pieces are drawn at Y, Y + 16 and Y + 58, and this height covers all three.
constexpr int32_t kLayoutHeight = 74;

// Bar and meter pieces.
constexpr uint8_t kBarTick = 0xA3;
constexpr uint8_t kBarMarker = 0xA7;
constexpr uint8_t kBarCap = 0xA8;
constexpr uint8_t kMeterLeft = 0xA9;
// A partly filled cell is kMeterCell0 plus 0..3 (0xAA..0xAD), and a full cell is 0xAE.
constexpr uint8_t kMeterCell0 = 0xAA;
constexpr uint8_t kMeterCellFull = 0xAE;
constexpr uint8_t kMeterRight = 0xAF;

// strnlen stops at max, so an unterminated buffer is read for at most max bytes.
size_t Length(const uint8_t *text, size_t max) {
    return strnlen(reinterpret_cast<const char *>(text), max);
}

// The context handed to MeasureWithGraphic: the renderer and the bold flag to measure with.
struct GraphicMeasure {
    TKelGraphic *graphic;
    int flags;
};

// Adapts TKelGraphic::TextWidth to the MeasureFn shape that FitTextWith expects.
int32_t MeasureWithGraphic(void *context, const uint8_t *text) {
    auto *m = static_cast<GraphicMeasure *>(context);
    return m->graphic->TextWidth(m->flags, text);
}

}  // namespace

// The contents start zeroed. RedrawFrame then gives every item its empty table box and draws the
// frame.
TKelDisplay::TKelDisplay(TKelGraphic &graphic) : graphic_(graphic), contents_(new Content[kItemCount]()) {
    tickerText_[0] = 0;
    RedrawFrame();
}

// A linear search in table order. Ids are unique in kItems, so the first match is the only one.
const TDisplayItem *TKelDisplay::FindItem(int32_t id) {
    for (const auto &row : kItems)
        if (row.Id == id) return &row;
    return nullptr;
}

const TKelDisplay::Content *TKelDisplay::ContentOf(int32_t id) const {
    const TDisplayItem *row = FindItem(id);
    return row ? &contents_[row - kItems] : nullptr;
}

// An empty item reports its table box.
void TKelDisplay::Forget(int index) {
    // An item left empty reports its table box. For example, header 21 at (2,2), width 64, not
    // bold, gives box 2,2..66,12.
    const TDisplayItem &row = kItems[index];
    Content &c = contents_[index];
    c.kind = kEmpty;
    c.text[0] = 0;
    c.box[0] = row.X;
    c.box[1] = row.Y;
    c.box[2] = row.X + row.Width;
    c.box[3] = row.Y + (row.Bold ? kBoldTextHeight : kTextHeight);
}

// The right and bottom edges are exclusive, so boxes that only touch do not overlap. Empty items
// are skipped because they already hold their table boxes, and `keep` is skipped so the item being
// recorded is not wiped.
void TKelDisplay::ForgetWithin(int32_t x, int32_t y, int32_t w, int32_t h, const Content *keep) {
    for (int i = 0; i < kItemCount; ++i) {
        Content &c = contents_[i];
        if (&c == keep || c.kind == kEmpty) continue;
        if (c.box[0] < x + w && x < c.box[2] && c.box[1] < y + h && y < c.box[3]) Forget(i);
    }
}

TKelDisplay::Content &TKelDisplay::Record(const TDisplayItem &row, Kind kind, int32_t x, int32_t y, int32_t w,
                                          int32_t h) {
    // Other items under the new box are forgotten before this one is overwritten. The text is
    // cleared, so each caller fills it in after the call.
    Content &c = contents_[&row - kItems];
    ForgetWithin(x, y, w, h, &c);
    c.kind = kind;
    c.box[0] = x;
    c.box[1] = y;
    c.box[2] = x + w;
    c.box[3] = y + h;
    c.text[0] = 0;
    return c;
}

// Only an item currently recorded as text takes the whole text. The copy stops at the first 0, at
// maxLen or at 255 bytes, whichever comes first.
void TKelDisplay::NoteWholeText(int32_t id, const uint8_t *text, size_t maxLen) {
    const TDisplayItem *row = FindItem(id);
    if (!row || !text) return;
    Content &c = contents_[row - kItems];
    if (c.kind != kText) return;
    const size_t n = Length(text, maxLen < sizeof c.text - 1 ? maxLen : sizeof c.text - 1);
    memcpy(c.text, text, n);
    c.text[n] = 0;
}

const TDisplayItem *TKelDisplay::Items(int *count) {
    if (count) *count = kItemCount;
    return kItems;
}

// Resets every content to empty, clears the whole 240×128 screen and draws the two separators, at
// row 0 and row 112.
void TKelDisplay::RedrawFrame() {
    for (int i = 0; i < kItemCount; ++i) Forget(i);
    graphic_.FillArea(0, 0, 240, 128);
    graphic_.DrawGlyph(kUpperSeparator, 0, 0);
    graphic_.DrawGlyph(kLowerSeparator, 0, 112);
}

// The page area spans x 77..162 and y 16..111. It covers every list row and the centre items.
// Header 22 (bold, y 2..13) lies above it and keeps its content.
void TKelDisplay::ClearPageArea() {
    graphic_.FillArea(77, 16, 86, 96);
    ForgetWithin(77, 16, 86, 96, nullptr);
}

int TKelDisplay::Flags(const TDisplayItem &row) const {
    return row.Align | (row.Bold ? TKelGraphic::kBold : 0);
}

// Ids 1–8, 41, 42, 44 and 111 have fixed kinds. Any other id is chosen by its first byte: bar
// command, ticker command, or else plain text.
void TKelDisplay::ShowItem(int32_t id, uint8_t *text) {
    const TDisplayItem *row = FindItem(id);
    if (!row || !text) return;
    // A text that fills the whole buffer ends at its last byte.
    text[kTextBufferSize - 1] = 0;
    const int32_t textHeight = row->Bold ? kBoldTextHeight : kTextHeight;
    switch (id) {
    case 1: case 2: case 3: case 4: case 5: case 6: case 7: case 8: {
        // The key's row: its tab at the screen edge and its label beside it.
        const bool right = row->Align == TKelGraphic::kRight;
        // The box runs from the screen edge. Left item 1 (X 18, width 58) covers 0..76, and right
        // item 2 (X 164) covers 164..240.
        Content &c = Record(*row, kSoftKey, right ? row->X : 0, row->Y, right ? 240 - row->X : row->X + row->Width,
                            kTextHeight);
        c.symbol = text[0];
        // Copies the label after the symbol byte. Its terminator is within the 255 bytes because
        // the last byte was just zeroed.
        memcpy(c.text, text + 1, kTextBufferSize - 1);
        ShowSoftKey(*row, text);
        return;
    }
    case 41:
        Record(*row, kNumber, row->X, row->Y, 2 * kBigCellWidth, kBigCellHeight).value = text[0];
        ShowBigNumber(*row, text[0]);
        return;
    case 42:
        Record(*row, kDial, row->X, row->Y, kDialWidth, kDialHeight).value = text[0];
        ShowDialPicture(*row, text[0]);
        return;
    case 44:
        Record(*row, kLayout, row->X, row->Y, kLayoutWidth, kLayoutHeight);
        ShowLayoutPicture(*row, text[0], text[1]);
        return;
    case 111:
        Record(*row, kMeter, row->X, row->Y, row->Width, textHeight).value = text[0];
        ShowLevelMeter(*row, text[0]);
        return;
    default:
        break;
    }
    if (text[0] == kBarCommand) {
        Content &c = Record(*row, kBar, row->X, row->Y, row->Width, textHeight);
        c.barPosition = static_cast<int8_t>(text[1]);
        // The kind becomes empty but the box stays the bar's box. ForgetWithin skips empty items,
        // so later drawings no longer clear it.
        if (text[2] > kMaxHalfRange) c.kind = kEmpty;  // drawn as an empty box
        ShowCenteredBar(*row, static_cast<int8_t>(text[1]), text[2]);
    } else if (text[0] == kTickerCommand) {
        Content &c = Record(*row, kTicker, row->X, row->Y, row->Width, textHeight);
        // The byte text[1] is appended to the shared ticker text, or clears it when 0. The content
        // copies the trimmed result, so a cleared ticker leaves the item empty.
        ShowTicker(*row, text[1]);
        memcpy(c.text, tickerText_, kTextBufferSize);
        if (c.text[0] == 0) c.kind = kEmpty;
    } else {
        // Kept before ShowText shortens the text in place.
        Content &c = Record(*row, kText, row->X, row->Y, row->Width, textHeight);
        // The full text, with its 0x01 split byte, is kept for the host before ShowText truncates
        // it and overwrites the split.
        memcpy(c.text, text, kTextBufferSize);
        // The item counts as empty for an empty text, or for a split with nothing on either side.
        if (text[0] == 0 || (text[0] == kSplit && text[1] == 0)) c.kind = kEmpty;
        ShowText(*row, text);
    }
}

void TKelDisplay::FitTextWith(uint8_t *text, int32_t maxWidth, MeasureFn measure, void *context) {
    const size_t n = Length(text, kTextBufferSize - 1);
    text[n] = 0;
    // A text that is empty or fits whole is left as it is, apart from the terminator written at n.
    if (n == 0 || measure(context, text) <= maxWidth) return;

    // The longest start of m characters whose last one, replaced by the mark,
    // still fits; widths grow with m, so the search halves the range each time.
    auto fits = [&](size_t m) {
        // Tries m characters with the m-th replaced by the mark. Both changed bytes are restored.
        // Since m ≤ n ≤ 255, text[m] stays inside the buffer.
        const uint8_t last = text[m - 1];
        const uint8_t next = text[m];
        text[m - 1] = kTruncationMark;
        text[m] = 0;
        const bool ok = measure(context, text) <= maxWidth;
        text[m - 1] = last;
        text[m] = next;
        return ok;
    };
    size_t lo = 1, hi = n;
    while (lo < hi) {
        // Rounding up moves lo on each time fits(mid) holds, so the loop always ends. For n = 10,
        // the first try is mid = 6: five characters plus the mark.
        const size_t mid = (lo + hi + 1) / 2;
        if (fits(mid))
            lo = mid;
        else
            hi = mid - 1;
    }
    text[lo - 1] = kTruncationMark;
    // Zeroes from lo up to and including the old terminator at n, which is n − lo + 1 bytes.
    memset(text + lo, 0, n - lo + 1);
}

void TKelDisplay::FitText(uint8_t *text, int32_t maxWidth, bool bold) {
    GraphicMeasure m{&graphic_, bold ? TKelGraphic::kBold : 0};
    FitTextWith(text, maxWidth, MeasureWithGraphic, &m);
}

void TKelDisplay::ShowText(const TDisplayItem &row, uint8_t *text) {
    const int bold = row.Bold ? TKelGraphic::kBold : 0;
    size_t split = 0;
    while (text[split] != 0 && text[split] != kSplit) ++split;  // text[255] is 0
    if (text[split] == 0) {
        // Without a split the text is fitted to the row width and drawn with the row's own
        // alignment.
        FitText(text, row.Width, row.Bold);
        graphic_.DrawText(row.X, row.Y, row.Width, Flags(row), text);
        return;
    }
    // The right part keeps its full width; the left part gives way.
    text[split] = 0;
    uint8_t *right = text + split + 1;
    const int32_t rightWidth = graphic_.TextWidth(bold, right);
    // The right part is measured before any cut and the left part gets what remains. For example,
    // a width of 86 with a 30-pixel right part leaves 56 for the left. Split texts ignore the
    // row's alignment: the left part is drawn left-aligned at its own width, and the right part
    // right-aligned in the rest.
    FitText(text, row.Width - rightWidth, row.Bold);
    FitText(right, row.Width, row.Bold);
    const int32_t leftWidth = graphic_.TextWidth(bold, text);
    graphic_.DrawText(row.X, row.Y, leftWidth, bold, text);
    graphic_.DrawText(row.X + leftWidth, row.Y, row.Width - leftWidth, bold | TKelGraphic::kRight, right);
}

void TKelDisplay::ShowSoftKey(const TDisplayItem &row, uint8_t *text) {
    const int32_t symbol = text[0];
    const bool rightColumn = row.Align == TKelGraphic::kRight;
    // A tab is 15 pixels wide, so x 225 puts the right column's tab against the 240-pixel edge.
    const int32_t tabX = rightColumn ? 225 : 0;
    uint8_t *label = text + 1;
    FitText(label, row.Width, row.Bold);
    graphic_.DrawText(row.X, row.Y, row.Width, Flags(row), label);
    if (symbol >= 1 && symbol <= 90) {
        // Symbol s picks glyph 2s in the left column and 2s − 1 in the right. Symbol 3, for
        // example, gives glyph 6 on the left and 5 on the right.
        graphic_.DrawGlyph(rightColumn ? 2 * symbol - 1 : 2 * symbol, tabX, row.Y);
    } else {
        // No such symbol: the key shows its label without a tab. The cleared
        // cell covers the tab as drawn in either mode.
        graphic_.FillArea(tabX - 1, row.Y - 1, kTabWidth + 2, kTextHeight + 2);
    }
}

// 0 shows two blanks. 1..99 shows two digits with a leading zero (5 shows as 05). 100..127 shows
// two dashes. 128..255 shows digit (v − 128) % 10 and a dash, so 135 shows 7 and a dash.
void TKelDisplay::ShowBigNumber(const TDisplayItem &row, uint8_t v) {
    int32_t first, second;
    if (v == 0) {
        first = second = kBigBlank;
    } else if (v <= 99) {
        first = kBigDigit0 + v / 10;
        second = kBigDigit0 + v % 10;
    } else if (v <= 127) {
        first = second = kBigDash;
    } else {
        first = kBigDigit0 + (v - 128) % 10;
        second = kBigDash;
    }
    graphic_.DrawGlyph(first, row.X, row.Y);
    graphic_.DrawGlyph(second, row.X + 24, row.Y);
}

// Needle positions 0..11 have glyphs. Any other byte clears the dial box.
void TKelDisplay::ShowDialPicture(const TDisplayItem &row, uint8_t n) {
    if (n <= 11)
        graphic_.DrawGlyph(kDial0 + n, row.X, row.Y);
    else
        graphic_.FillArea(row.X, row.Y, kDialWidth, kDialHeight);  // no such needle position
}

void TKelDisplay::ShowLayoutPicture(const TDisplayItem &row, uint8_t b0, uint8_t b1) {
    const int32_t middle = b1 & 15;
    graphic_.DrawGlyph(kLayoutTop0 + (b0 & 15), row.X, row.Y);
    // Middle parts are the plain frame (0) and the frame with a screen (1);
    // any other value shows the plain frame.
    graphic_.DrawGlyph(kLayoutMiddle0 + (middle == 1 ? 1 : 0), row.X, row.Y + 16);
    graphic_.DrawGlyph(kLayoutBottom0 + (b0 >> 4), row.X, row.Y + 58);
}

// There are ten cells of 4 units each. Level 10 gives two full cells, one cell showing 2 and seven
// cells showing 0. Any level of 40 or more fills all ten. The string is 12 glyphs plus a
// terminator.
void TKelDisplay::ShowLevelMeter(const TDisplayItem &row, uint8_t level) {
    int rest = level;
    size_t k = 0;
    workText_[k++] = kMeterLeft;
    for (int cell = 0; cell < 10; ++cell) {
        if (rest >= 4) {
            workText_[k++] = kMeterCellFull;
            rest -= 4;
        } else {
            workText_[k++] = static_cast<uint8_t>(kMeterCell0 + rest);
            rest = 0;
        }
    }
    workText_[k++] = kMeterRight;
    workText_[k] = 0;
    graphic_.DrawText(row.X, row.Y, row.Width, Flags(row), workText_);
}

void TKelDisplay::ShowCenteredBar(const TDisplayItem &row, int8_t position, uint8_t halfRange) {
    const int h = halfRange;
    if (h > kMaxHalfRange) {
        // More positions than the work buffer holds: show an empty box.
        workText_[0] = 0;
        graphic_.DrawText(row.X, row.Y, row.Width, Flags(row), workText_);
        return;
    }
    // Masking maps a position outside −h..h to an index above 2h, so no marker is drawn. The
    // centre cell is drawn as a cap unless the marker sits on it.
    const int marker = (position + h) & 0xFF;
    size_t k = 0;
    workText_[k++] = kBarCap;
    // With h = 3 and position −1 the marker index is 2, giving: cap, tick, tick, marker, cap,
    // tick, tick, tick, cap.
    for (int i = 0; i <= 2 * h; ++i) {
        if (i == marker)
            workText_[k++] = kBarMarker;
        else if (i == h)
            workText_[k++] = kBarCap;
        else
            workText_[k++] = kBarTick;
    }
    workText_[k++] = kBarCap;
    workText_[k] = 0;  // k <= 2 * 126 + 3 < sizeof workText_
    graphic_.DrawText(row.X, row.Y, row.Width, Flags(row), workText_);
}

void TKelDisplay::ShowTicker(const TDisplayItem &row, uint8_t c) {
    const int bold = row.Bold ? TKelGraphic::kBold : 0;
    size_t n = Length(tickerText_, kTextBufferSize - 1);
    // A 0 byte empties the ticker. Otherwise the character is appended while fewer than 255 are
    // held.
    if (c == 0) {
        n = 0;
    } else if (n < kTextBufferSize - 1) {
        tickerText_[n++] = c;
    }
    tickerText_[n] = 0;
    // Drop the oldest characters until the text fits: at most 254 characters,
    // and no wider than the item.
    size_t drop = n >= kTextBufferSize - 1 ? n - (kTextBufferSize - 2) : 0;
    while (drop < n && graphic_.TextWidth(bold, tickerText_ + drop) > row.Width) ++drop;
    if (drop > 0) {
        memmove(tickerText_, tickerText_ + drop, n - drop + 1);
    }
    graphic_.DrawText(row.X, row.Y, row.Width, TKelGraphic::kRight | bold, tickerText_);
}

// Table boxes are converted to host pixels with inclusive edges. The first row in table order
// wins, and table order is not id order: header 21..23 comes after the lists.
int32_t TKelDisplay::HitTestItem(int32_t first, int32_t last, int32_t x, int32_t y) const {
    for (const auto &row : kItems) {
        if (row.Id < first || row.Id > last) continue;
        const int32_t left = graphic_.ToHostX(row.X);
        const int32_t top = graphic_.ToHostY(row.Y);
        const int32_t right = graphic_.ToHostX(row.X + row.Width);
        const int32_t bottom = graphic_.ToHostY(row.Y + kTextHeight);
        if (left <= x && x <= right && top <= y && y <= bottom) return row.Id;
    }
    return 0;
}
