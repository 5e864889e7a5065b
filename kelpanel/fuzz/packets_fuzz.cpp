// Fuzz target: a sequence of received packets and operations applied to one
// window-less panel, with the interface's promises checked on the way.
//
// Each input gets a fresh state machine with a fixed poll seed, so that every
// finding replays exactly. The renderer and the display model are created once
// and reset for each input: opening a whole instance per input spends most of
// the time clearing a new surface.
//
// Input: records, one after the other, until the input ends.
//   tag 0x00..0x7F  packet:    len, fill, len bytes. The 256-byte block is
//                              filled with `fill` and starts with the bytes,
//                              so a non-zero fill leaves every text open.
//   tag 0x80..0xFF  operation: op = tag & 0x1F, then p1 and p2 as signed 16-bit
//                              little-endian words. For OP_SELECT_ROOM_BY_NAME
//                              and OP_FIND_ROOM, p1 is a text instead: len, bytes.
//                              The renderer's own operations (paint, zoom, copy,
//                              colours) are left to its tests: each one wipes or
//                              copies the whole surface and would starve the rest.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kelcontrol.h"
#include "kellib.h"
#include "keldisplay.h"
#include "kelgraphic.h"
#include "kelpanel.h"

namespace {

constexpr int kMaxRecords = 400;

[[noreturn]] void Broken() { __builtin_trap(); }

void Expect(bool ok) {
    if (!ok) Broken();
}

class Reader {
public:
    Reader(const uint8_t *data, size_t size) : p_(data), end_(data + size) {}
    bool Empty() const { return p_ >= end_; }
    uint8_t Byte() { return p_ < end_ ? *p_++ : 0; }
    int16_t Word() {
        uint16_t lo = Byte();
        uint16_t hi = Byte();
        return static_cast<int16_t>(lo | (hi << 8));
    }
    size_t Take(uint8_t *out, size_t n) {
        size_t k = std::min<size_t>(n, static_cast<size_t>(end_ - p_));
        if (k) std::memcpy(out, p_, k);
        p_ += k;
        return k;
    }

private:
    const uint8_t *p_;
    const uint8_t *end_;
};

// Checks every event against what the interface promises.
void Check(intptr_t, intptr_t event, const void *data, intptr_t value) {
    auto text = [data](size_t limit) {
        Expect(data != nullptr);
        Expect(strnlen(static_cast<const char *>(data), limit + 1) <= limit);
    };
    switch (event) {
    case EV_SEND: {
        Expect(data != nullptr && (value == 3 || value == 4 || value == 8));
        const auto *b = static_cast<const uint8_t *>(data);
        Expect(b[1] == 0xFF);
        if (value == 8) Expect(b[2] == 0x50 && b[0] == b[7]);
        break;
    }
    case EV_SOURCE_NAME: text(255); break;
    case EV_INFO_TEXT:
        if (data) text(255);
        break;
    case EV_ROOM_NAME:
    case EV_ROOM_SELECTED:
    case EV_ROOM_TYPE:
    case EV_ROOMS_COMPLETE:
        text(16);
        if (event != EV_ROOM_TYPE) Expect(value >= 0 && value <= 32);
        break;
    case EV_ROOM_ADDRESS:
        text(15);
        Expect(value >= 1 && value <= 32);
        break;
    case EV_LONG_TEXT: text(1024); break;
    case EV_JOG_MODE:
    case EV_POWER: Expect(value == 0 || value == 1); break;
    case EV_VOLUME: Expect(value >= 0 && value <= 255); break;
    case EV_SOFTKEY: Expect(value >= -1 && value <= 254); break;
    case EV_ROOMS_CLEARED:
    case EV_REPAINT: break;
    default: Broken();
    }
}

struct Panel {
    TKelGraphic graphic{nullptr, 41, 24, nullptr, nullptr};
    TKelDisplay display{graphic};

    // Back to the state of a new instance: display off, frame drawn, no ticker
    // text (zoom and colours never change here).
    void Reset() {
        graphic.SetDisplayOn(false);
        display.RedrawFrame();
        uint8_t clearTicker[TKelDisplay::kTextBufferSize] = {0x02, 0x00};
        display.ShowItem(21, clearTicker);
    }
};


}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static Panel &panel = *new Panel;
    panel.Reset();
    TKelControl control(panel.display, &Check, 0);
    control.SetPollSeed(1);
    auto packet = [&control](const uint8_t *block) { control.HandlePacket(block); };
    auto exec = [&control](intptr_t op, intptr_t p1, intptr_t p2) { return TKelLib::ExecControl(control, op, p1, p2); };
    Reader in(data, size);
    for (int record = 0; record < kMaxRecords && !in.Empty(); ++record) {
        const uint8_t tag = in.Byte();
        if (tag < 0x80) {
            uint8_t block[256];
            const uint8_t len = in.Byte();
            std::memset(block, in.Byte(), sizeof block);
            in.Take(block, len);
            packet(block);
            continue;
        }
        const intptr_t op = tag & 0x1F;
        if (op == OP_SELECT_ROOM_BY_NAME || op == OP_FIND_ROOM) {
            uint8_t buf[256] = {};
            in.Take(buf, in.Byte());
            const std::string name(reinterpret_cast<const char *>(buf));
            const intptr_t r = exec(op, reinterpret_cast<intptr_t>(name.c_str()), 0);
            Expect(r >= (op == OP_FIND_ROOM ? -1 : 0) && r <= 32);
            continue;
        }
        const intptr_t p1 = in.Word();
        const intptr_t p2 = in.Word();
        const intptr_t r = exec(op, p1, p2);
        switch (op) {
        case OP_SELECT_ROOM:
        case OP_GET_ROOM: Expect(r >= 0 && r <= 32); break;
        case OP_GET_POWER: Expect(r == 0 || r == 1); break;
        case OP_GET_ROOM_ADDRESS:
            if (p1 >= 0 && p1 <= 32)
                Expect(r != 0 && strnlen(reinterpret_cast<const char *>(r), 16) <= 15);
            else
                Expect(r == 0);
            break;
        case OP_GET_ROOM_TYPE:
            if (p1 < 0 || p1 > 32) Expect(r == 0);
            break;
        default:
            if (op > 30) Expect(r == 0);
            break;
        }
    }
    // What the display model keeps for reading back: known kinds, terminated
    // texts, boxes on the screen.
    int count = 0;
    const TDisplayItem *items = TKelDisplay::Items(&count);
    for (int i = 0; i < count; ++i) {
        const TKelDisplay::Content *c = panel.display.ContentOf(items[i].Id);
        Expect(c != nullptr && c->kind <= TKelDisplay::kTicker);
        Expect(std::memchr(c->text, 0, sizeof c->text) != nullptr);
        Expect(c->box[0] >= 0 && c->box[2] <= 240 && c->box[1] >= 0 && c->box[3] <= 128 && c->box[0] < c->box[2]);
    }
    return 0;
}
