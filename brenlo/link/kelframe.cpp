/*
 * Encodes payloads into frame text and runs the receiving state machine of TKelFrame. EncodeFrame
 * writes STX, three characters per byte, the XOR checksum pair and ETX, and FrameText wraps it in
 * a string of exactly that length. DecodeReceived looks each byte up in a compile-time digit
 * table. It either folds a digit into the buffer or acts on one of the four control characters,
 * and returns early when a callback has called Abort.
 */
#include "kelframe.h"

#include <cstring>

namespace kel {

namespace {
constexpr char kHex[] = "0123456789ABCDEF";
}

// count is not checked: for count <= 0 the loop does not run and the checksum 00 gives the 4-byte
// empty frame.
size_t EncodeFrame(const uint8_t *data, int count, char *out) {
    char *p = out;
    *p++ = kStx;
    uint8_t sum = 0;
    for (int i = 0; i < count; ++i) {
        const uint8_t b = data[i];
        p[0] = kHex[b >> 4];
        p[1] = kHex[b & 15];
        p[2] = ' ';
        p += 3;
        sum ^= b;
    }
    p[0] = kHex[sum >> 4];
    p[1] = kHex[sum & 15];
    p[2] = kEtx;
    // 3 characters per byte plus STX, the two checksum digits and ETX: 3*count + 4.
    return size_t(p + 3 - out);
}

std::string FrameText(const uint8_t *data, int count) {
    std::string text(FrameTextLength(count), '\0');
    EncodeFrame(data, count, text.data());
    return text;
}

}  // namespace kel

namespace {

// Digit value of an upper-case hex digit, or -1 for every other byte.
struct DigitTable {
    int8_t value[256];
    // constexpr, so the table is built at compile time; lower-case letters stay -1 and count for
    // nothing.
    constexpr DigitTable() : value() {
        for (int i = 0; i < 256; ++i) value[i] = -1;
        for (int i = 0; i < 10; ++i) value['0' + i] = int8_t(i);
        for (int i = 0; i < 6; ++i) value['A' + i] = int8_t(10 + i);
    }
};
constexpr DigitTable kDigits;

}  // namespace

void TKelFrame::DecodeReceived(const char *text, size_t length) {
    // Cleared at each call so that an Abort during the previous chunk does not stop this one.
    abort_ = false;
    const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
    const unsigned char *end = p + length;
    for (; p != end; ++p) {
        const unsigned char c = *p;
        const int v = kDigits.value[c];
        if (v >= 0) {
            // At the limit, digits are dropped but the phase below still flips.
            if (count_ < kel::kFrameMaxBytes) {
                uint8_t &b = buffer_[count_];
                // The slot is zero after STX or after the previous low digit. Adding the high
                // digit and then shifting puts it in the top nibble: 'A' then '3' gives 0xA0, then
                // 0xA3.
                b = uint8_t(b + v);
                if (phase_) {
                    ++count_;
                    buffer_[count_] = 0;
                } else {
                    b = uint8_t(b << 4);
                }
            }
            phase_ = !phase_;
            continue;
        }
        switch (c) {
        case kel::kStx:
            phase_ = false;
            ignore_ = false;
            count_ = 0;
            buffer_[0] = 0;
            break;
        case kel::kEtx:
            // The state is not reset, so a further ETX delivers the same packet again.
            if (OnPacket) OnPacket(buffer_, count_, ignore_);
            if (abort_) return;
            break;
        case kel::kIgnoreMark:
            ignore_ = true;
            break;
        case kel::kKeepAlive:
            if (OnKeepAlive) OnKeepAlive();
            if (abort_) return;
            break;
        default:
            break;
        }
    }
}

void TKelFrame::DecodeReceived(const char *text) {
    if (text) DecodeReceived(text, std::strlen(text));
}

void TKelFrame::Reset() {
    phase_ = false;
    ignore_ = false;
    count_ = 0;
    std::memset(buffer_, 0, sizeof buffer_);
}
