// A window-less panel instance for the state machine's tests: packets in,
// operations through KELLIB_Exec, every callback event recorded (repaints left out).
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "kelcontrol.h"
#include "keldisplay.h"
#include "kelgraphic.h"
#include "kelpanel.h"

namespace kelctl {

using Bytes = std::vector<uint8_t>;

struct Event {
    intptr_t event = -1;
    bool hasData = false;
    std::string text;  // zero-terminated text events
    Bytes bytes;       // EV_SEND
    intptr_t value = 0;

    bool operator==(const Event &o) const {
        return event == o.event && hasData == o.hasData && text == o.text && bytes == o.bytes &&
               value == o.value;
    }
};

inline std::ostream &operator<<(std::ostream &os, const Event &e) {
    os << "{ev " << e.event << ", value " << e.value;
    if (e.event == EV_SEND) {
        os << ", bytes";
        char hex[4];
        for (uint8_t b : e.bytes) {
            std::snprintf(hex, sizeof hex, " %02X", b);
            os << hex;
        }
    } else if (e.hasData) {
        os << ", \"" << e.text << "\"";
    } else {
        os << ", null";
    }
    return os << "}";
}

inline bool IsTextEvent(intptr_t ev) {
    switch (ev) {
    case EV_SOURCE_NAME: case EV_INFO_TEXT: case EV_ROOM_NAME: case EV_ROOMS_COMPLETE:
    case EV_ROOM_SELECTED: case EV_ROOM_ADDRESS: case EV_ROOM_TYPE: case EV_LONG_TEXT:
        return true;
    default:
        return false;
    }
}

// Shorthands for expected events.
inline Event Ev(intptr_t ev, intptr_t value) { return Event{ev, false, {}, {}, value}; }
inline Event EvText(intptr_t ev, const std::string &text, intptr_t value) { return Event{ev, true, text, {}, value}; }
inline Event EvSend(Bytes bytes) {
    intptr_t n = static_cast<intptr_t>(bytes.size());
    return Event{EV_SEND, true, {}, std::move(bytes), n};
}

class Panel {
public:
    Panel() {
        handle_ = KELLIB_Open(nullptr, &Panel::Callback, reinterpret_cast<intptr_t>(this), 0, 0);
        if (handle_ == nullptr) throw std::runtime_error("KELLIB_Open failed");
        opening.swap(events);
    }
    ~Panel() { KELLIB_Close(handle_); }
    Panel(const Panel &) = delete;
    Panel &operator=(const Panel &) = delete;

    // A packet: the given bytes at the start of a zeroed 256-byte block.
    void Packet(std::initializer_list<uint8_t> bytes) { Packet(Bytes(bytes)); }
    void Packet(const Bytes &bytes) {
        uint8_t block[256] = {};
        std::memcpy(block, bytes.data(), std::min<size_t>(bytes.size(), sizeof block));
        KELLIB_Packet(handle_, block, static_cast<int32_t>(bytes.size()));
    }
    // A packet made of a head and a text (without its terminator).
    void PacketText(Bytes head, const std::string &text) {
        head.insert(head.end(), text.begin(), text.end());
        Packet(head);
    }
    void Block(const uint8_t *block256) {
        KELLIB_Packet(handle_, block256, 256);
    }

    intptr_t Exec(intptr_t op, intptr_t p1 = 0, intptr_t p2 = 0) {
        return KELLIB_Exec(handle_, op, p1, p2);
    }
    void Ticks(int n) {
        for (int i = 0; i < n; ++i) Exec(OP_TICK);
    }

    // Events raised while opening; recorded events since then or the last Clear.
    std::vector<Event> opening;
    std::vector<Event> events;
    void Clear() { events.clear(); }
    std::vector<Bytes> Sent() const {
        std::vector<Bytes> out;
        for (const auto &e : events)
            if (e.event == EV_SEND) out.push_back(e.bytes);
        return out;
    }
    std::vector<Event> Of(intptr_t ev) const {
        std::vector<Event> out;
        for (const auto &e : events)
            if (e.event == ev) out.push_back(e);
        return out;
    }

    // Room 3-style shortcuts: select a room and forget the events.
    void Room(int index) {
        Exec(OP_SELECT_ROOM, index);
        Clear();
    }
    // Room status of the current room's address with the power and local flags.
    void Status(uint8_t address, uint8_t power, uint8_t local = 0, uint8_t volume = 10, uint8_t mute = 0) {
        Packet({0xFF, 0xFF, 0xA3, address, power, local, volume, 0, 0, 0, 0, mute});
    }

    void *handle() const { return handle_; }

    // The renderer's surface as last reported by EV_REPAINT.
    const KelImage *surface = nullptr;
    // Pixels of a surface rectangle (right and bottom exclusive), row by row.
    std::vector<uint32_t> Pixels(int left, int top, int right, int bottom) const {
        std::vector<uint32_t> out;
        if (surface == nullptr) return out;
        for (int y = top; y < bottom; ++y) {
            const auto *row = reinterpret_cast<const uint32_t *>(
                reinterpret_cast<const uint8_t *>(surface->pixels) + size_t(y) * size_t(surface->bytesPerLine));
            out.insert(out.end(), row + left, row + right);
        }
        return out;
    }

private:
    static void Callback(intptr_t user, intptr_t ev, const void *data, intptr_t value) {
        auto *self = reinterpret_cast<Panel *>(user);
        if (ev == EV_REPAINT) {
            self->surface = static_cast<const KelImage *>(data);
            return;
        }
        Event e;
        e.event = ev;
        e.value = value;
        e.hasData = data != nullptr;
        if (ev == EV_SEND && data) {
            EXPECT_TRUE(value == 3 || value == 4 || value == 8) << "packet length " << value;
            const uint8_t *b = static_cast<const uint8_t *>(data);
            e.bytes.assign(b, b + value);
        } else if (IsTextEvent(ev) && data) {
            const char *t = static_cast<const char *>(data);
            size_t n = strnlen(t, 2048);
            EXPECT_LT(n, 2048u) << "unterminated text";
            e.text.assign(t, n);
        }
        self->events.push_back(std::move(e));
    }

    void *handle_ = nullptr;
};

}  // namespace kelctl
