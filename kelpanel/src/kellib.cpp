// The exported functions and the root object. No exception leaves an export:
// a failure while opening yields a null handle, later ones are swallowed.
#include "kellib.h"

#include <algorithm>
#include <cstdio>

#include "kelcontrol.h"
#include "keldisplay.h"
#include "kelgraphic.h"
#include "kelresources.h"

// Exec and ItemText hand the display's content kinds to the host unchanged, so each kind must
// equal its public code; the build fails if one of them drifts.
static_assert(int(TKelDisplay::kEmpty) == KEL_ITEM_EMPTY && int(TKelDisplay::kText) == KEL_ITEM_TEXT &&
              int(TKelDisplay::kSoftKey) == KEL_ITEM_SOFTKEY && int(TKelDisplay::kNumber) == KEL_ITEM_NUMBER &&
              int(TKelDisplay::kDial) == KEL_ITEM_DIAL && int(TKelDisplay::kLayout) == KEL_ITEM_LAYOUT &&
              int(TKelDisplay::kMeter) == KEL_ITEM_METER && int(TKelDisplay::kBar) == KEL_ITEM_BAR &&
              int(TKelDisplay::kTicker) == KEL_ITEM_TICKER,
              "content kinds are the public KEL_ITEM_ codes");

namespace {

// Keeps only the low eight bits of a word argument, so 0x141 becomes 0x41; used for key codes and
// characters.
uint8_t Byte(intptr_t v) { return static_cast<uint8_t>(v & 0xFF); }

// Word arguments that name an index or a zoom term: out-of-range words stay out
// of range instead of wrapping into it.
int32_t Int(intptr_t v) {
    // On a 64-bit build a word such as 0x100000005 clamps to INT32_MAX instead of truncating to 5,
    // so the callee sees it as out of range.
    return static_cast<int32_t>(std::clamp<intptr_t>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

TKelLib::TKelLib(const KelHostWindow *window, HostCallback callback, intptr_t userData, int32_t x, int32_t y) {
    // The hook must be ready before the renderer's first repaint request, which
    // happens inside its constructor.
    if (window == nullptr) {
        hostCallback_ = callback;
        hostUserData_ = userData;
    }
    // The hook is passed only when there is no window, so window mode never raises EV_REPAINT; in
    // both modes this object is the hook context.
    graphic_ = std::make_unique<TKelGraphic>(window, x, y, window ? nullptr : &TKelLib::RepaintHook, this);
    display_ = std::make_unique<TKelDisplay>(*graphic_);
    // The state machine gets the callback in both modes; only the repaint events depend on the
    // window.
    control_ = std::make_unique<TKelControl>(*display_, callback, userData);
}

TKelLib::~TKelLib() {
    graphic_.reset();
    display_.reset();
    control_.reset();
}

void TKelLib::RepaintHook(void *context, const KelImage *surface) {
    auto *self = static_cast<TKelLib *>(context);
    // Forwards the renderer's repaint request with the surface as event data, and does nothing if
    // the host gave no callback.
    if (self->hostCallback_) self->hostCallback_(self->hostUserData_, EV_REPAINT, surface, 0);
}

void TKelLib::Packet(const uint8_t *bytes) {
    // A null block is dropped here, so the state machine never sees it.
    if (bytes) control_->HandlePacket(bytes);
}

intptr_t TKelLib::ExecControl(TKelControl &c, intptr_t op, intptr_t p1, intptr_t p2) {
    // Only the low byte selects the operation, so higher bits are ignored; unknown codes fall to
    // the default and yield 0.
    switch (op & 0xFF) {
    case OP_KEY: c.PressKey(Byte(p1), Byte(p2)); break;
    case OP_SOURCE_KEY: c.PressSourceKey(Byte(p1), Byte(p2)); break;
    case OP_STEP: c.Step(p1); break;
    case OP_SOFTKEY: c.PressSoftKey(p1, p2); break;
    case OP_COMMAND_2D: c.SendCommand2D(); break;
    case OP_TIMER: c.RequestTimer(); break;
    case OP_SETUP: c.RequestSetup(); break;
    case OP_AMPLIFIER: c.Amplifier(); break;
    case OP_SOURCE: c.RequestSource(); break;
    case OP_MENU: c.RequestMenu(); break;
    case OP_RESTART_POLLS: c.RestartPolls(); break;
    case OP_START_PARTNER_POLL: c.StartPartnerPoll(); break;
    case OP_POWER: c.SetPower(p1); break;
    case OP_SELECT_ROOM: return c.SelectRoom(Int(p1));
    case OP_TOUCH: c.Touch(p1, p2); break;
    case OP_CHAR: c.EnterChar(Byte(p1)); break;
    case OP_GET_POWER: return c.GetPower();
    case OP_SYSTEM_OFF: c.SystemOff(); break;
    case OP_PARTY: c.Party(Byte(p1)); break;
    // The word p1 is reinterpreted as a pointer to the host's text.
    case OP_SELECT_ROOM_BY_NAME: return c.SelectRoomByName(reinterpret_cast<const char *>(p1));
    case OP_TICK: c.Tick(); break;
    case OP_APPLY_ROOM_TYPE: c.ApplyRoomType(); break;
    case OP_FIND_ROOM: return c.FindRoom(reinterpret_cast<const char *>(p1));
    case OP_GET_ROOM: return c.GetRoom();
    case OP_GET_ROOM_TYPE: return c.GetRoomType(Int(p1));
    case OP_GET_ROOM_ADDRESS: return reinterpret_cast<intptr_t>(c.GetRoomAddress(Int(p1)));
    case OP_LOCAL: c.LocalButton(); break;
    default: break;
    }
    // Operations without a result return 0.
    return 0;
}

const char *TKelLib::ToReadText(const uint8_t *panelText) {
    size_t n = 0;
    // Copies at most 255 bytes and stops at the first zero byte; the split marker becomes a tab
    // and every other byte goes through the host character mapping, and the result is always
    // zero-terminated.
    for (; n < sizeof readText_ - 1 && panelText[n] != 0; ++n)
        readText_[n] = panelText[n] == TKelDisplay::kSplit ? '\t' : static_cast<char>(TKelControl::ToHostChar(panelText[n]));
    readText_[n] = 0;
    return readText_;
}

const char *TKelLib::ItemText(int32_t id, KelItemInfo *info) {
    const TKelDisplay::Content *c = display_->ContentOf(id);
    if (!c) return nullptr;
    // The box and kind are filled in before the text, so a caller gets them even for kinds that
    // have no text.
    if (info) *info = {c->box[0], c->box[1], c->box[2], c->box[3], c->kind};
    // Starting empty makes kinds without a readable form, and number values not listed below,
    // return an empty string.
    readText_[0] = 0;
    switch (c->kind) {
    case TKelDisplay::kText:
    case TKelDisplay::kSoftKey:
    case TKelDisplay::kTicker: return ToReadText(c->text);
    case TKelDisplay::kNumber: {
        // As ShowBigNumber draws it.
        const int v = c->value;
        // Values 1..99 read as two digits, so 7 reads "07"; 100..127 read as two dashes; 128 and
        // up read as the last digit of v minus 128 plus a dash, so 130 reads "2-"; 0 and negatives
        // stay empty.
        if (v >= 1 && v <= 99) std::snprintf(readText_, sizeof readText_, "%02d", v);
        else if (v >= 100 && v <= 127) std::snprintf(readText_, sizeof readText_, "--");
        else if (v >= 128) std::snprintf(readText_, sizeof readText_, "%d-", (v - 128) % 10);
        return readText_;
    }
    case TKelDisplay::kDial:
    case TKelDisplay::kMeter: std::snprintf(readText_, sizeof readText_, "%d", c->value); return readText_;
    case TKelDisplay::kBar: std::snprintf(readText_, sizeof readText_, "%d", c->barPosition); return readText_;
    default: return readText_;
    }
}

const char *TKelLib::SoftKeyLabel(int32_t index, int32_t *symbol) {
    // Soft keys 0..7 are display items 1..8.
    if (index < 0 || index > 7) return nullptr;
    const TKelDisplay::Content *c = display_->ContentOf(index + 1);
    const bool shown = c && c->kind == TKelDisplay::kSoftKey;
    // A symbol outside 1..90, or a slot that does not show a soft key, reports 0.
    if (symbol) *symbol = shown && c->symbol >= 1 && c->symbol <= 90 ? c->symbol : 0;
    readText_[0] = 0;
    // An absent item or another kind yields an empty string, not null as an out-of-range index
    // does.
    return shown ? ToReadText(c->text) : readText_;
}

intptr_t TKelLib::Exec(intptr_t op, intptr_t p1, intptr_t p2) {
    switch (op & 0xFF) {
    case OP_GET_ITEM_TEXT: {
        const int32_t id = Int(p1);
        return reinterpret_cast<intptr_t>(ItemText(id, reinterpret_cast<KelItemInfo *>(p2)));
    }
    case OP_GET_SOFTKEY:
        return reinterpret_cast<intptr_t>(SoftKeyLabel(Int(p1), reinterpret_cast<int32_t *>(p2)));
    case OP_PAINT:
        graphic_->Paint(reinterpret_cast<const KelImage *>(p1), reinterpret_cast<const int32_t *>(p2));
        return 0;
    case OP_ZOOM:
        // SetZoom wipes the surface, so the frame is redrawn from the display model right after;
        // new colours need the same redraw.
        graphic_->SetZoom(Int(p1), Int(p2));
        display_->RedrawFrame();
        return 0;
    case OP_COPY: graphic_->CopyToClipboard(); return 0;
    case OP_SET_COLORS:
        graphic_->SetColors(static_cast<uint32_t>(p1), static_cast<uint32_t>(p2));
        display_->RedrawFrame();
        return 0;
    // Every other code goes to the state machine.
    default: return ExecControl(*control_, op, p1, p2);
    }
}

extern "C" {

KELLIB_API void *KELLIB_Open(const KelHostWindow *window, HostCallback callback, intptr_t userData, int32_t x,
                             int32_t y) {
    // Any exception while building the three parts becomes a null handle.
    try {
        return new TKelLib(window, callback, userData, x, y);
    } catch (...) {
        return nullptr;
    }
}

KELLIB_API void KELLIB_Close(void *handle) { delete static_cast<TKelLib *>(handle); }

// Only the pointer is passed on; the length is not used.
KELLIB_API void KELLIB_Packet(void *handle, const uint8_t *bytes, int32_t /*length: the block is always 256 bytes*/) {
    if (!handle) return;
    try {
        static_cast<TKelLib *>(handle)->Packet(bytes);
    } catch (...) {
    }
}

KELLIB_API intptr_t KELLIB_Exec(void *handle, intptr_t op, intptr_t p1, intptr_t p2) {
    // A null handle returns 0, the same as an unknown operation or a swallowed exception.
    if (!handle) return 0;
    try {
        return static_cast<TKelLib *>(handle)->Exec(op, p1, p2);
    } catch (...) {
        return 0;
    }
}

KELLIB_API const uint8_t *KELLIB_Resource(int32_t id, int32_t *size) {
    const kel::Resource r = kel::FindResource(id);
    // An unknown id reports size 0 together with a null pointer.
    if (size) *size = r.data ? static_cast<int32_t>(r.size) : 0;
    return r.data;
}

}  // extern "C"
