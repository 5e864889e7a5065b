// Scrolling texts: each slot shows its prefix and the text from `position` on,
// and moves on by one character every `delay` ticks while the rest is cut.
#include "kelscroll.h"

#include <cstring>

#include "keldisplay.h"

namespace {

size_t Length(const uint8_t *text, size_t max) {
    size_t n = 0;
    while (n < max && text[n] != 0) ++n;
    return n;
}

void ShowOnDisplay(void *context, int32_t item, uint8_t *text) {
    static_cast<TKelDisplay *>(context)->ShowItem(item, text);
}

}  // namespace

TKelScroll::TKelScroll(TKelDisplay &display) : show_(ShowOnDisplay), context_(&display), display_(&display) {}

TKelScroll::TKelScroll(ShowFn show, void *context) : show_(show), context_(context) {}

void TKelScroll::Define(uint8_t item, uint8_t delay, uint8_t marker, const uint8_t *prefix, size_t maxLen) {
    if (item == 0) return;
    Slot *slot = nullptr;
    for (auto &s : slots_)
        if (s.itemId == item) { slot = &s; break; }
    if (!slot)
        for (auto &s : slots_)
            if (s.itemId == 0) { slot = &s; break; }
    if (!slot) return;  // four items already scroll
    slot->itemId = item;
    slot->delay = delay;
    slot->appendMarker = marker;
    slot->position = 0;
    slot->text[0] = 0;
    slot->countdown = 0;
    const size_t n = prefix ? Length(prefix, maxLen < kPrefixMax ? maxLen : kPrefixMax) : 0;
    if (n) memcpy(slot->prefix, prefix, n);
    slot->prefix[n] = 0;
}

void TKelScroll::Append(uint8_t item, const uint8_t *text, size_t maxLen) {
    if (item == 0 || !text) return;
    for (auto &s : slots_) {
        if (s.itemId != item) continue;
        const size_t have = Length(s.text, kTextMax);
        if (have == 0) s.countdown = 0;
        const size_t room = kTextMax - have;
        const size_t n = Length(text, maxLen < room ? maxLen : room);
        memcpy(s.text + have, text, n);
        s.text[have + n] = 0;
        return;
    }
}

void TKelScroll::Stop(uint8_t item) {
    for (auto &s : slots_)
        if (item == 0 || s.itemId == item) s.itemId = 0;
}

void TKelScroll::Tick() {
    for (auto &s : slots_) {
        if (s.countdown > 0) --s.countdown;
        const size_t len = Length(s.text, kTextMax);
        if (s.countdown > 0 || s.itemId == 0 || len == 0) continue;

        size_t start = s.position < 0 ? 0 : static_cast<size_t>(s.position);
        if (start > len) start = len;
        memset(composeBuffer_, 0, sizeof composeBuffer_);
        size_t k = Length(s.prefix, kPrefixMax);
        memcpy(composeBuffer_, s.prefix, k);
        memcpy(composeBuffer_ + k, s.text + start, len - start);
        k += len - start;
        if (s.appendMarker) composeBuffer_[k++] = TKelDisplay::kSplit;
        const size_t composed = k;  // at most 16 + 63 + 1 bytes

        show_(context_, s.itemId, composeBuffer_);
        if (display_) {
            // Readers of the display get the whole text, not the moving part.
            uint8_t whole[kPrefixMax + kTextMax + 1] = {};
            const size_t p = Length(s.prefix, kPrefixMax);
            memcpy(whole, s.prefix, p);
            memcpy(whole + p, s.text, len);
            display_->NoteWholeText(s.itemId, whole, p + len);
        }

        const bool cut = memchr(composeBuffer_, TKelDisplay::kTruncationMark, composed) != nullptr;
        // Past the end of the text there is nothing left to move on to: start
        // again, also when the prefix alone does not fit.
        s.position = cut && start < len ? static_cast<int8_t>(start + 1) : 0;
        int countdown = s.delay;
        if (s.position <= 1) countdown += kHoldTicks;
        s.countdown = static_cast<uint8_t>(countdown > 255 ? 255 : countdown);
    }
}
