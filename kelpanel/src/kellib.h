// The root object of one library instance: owns the renderer, the display
// model and the state machine, and dispatches the operations of KELLIB_Exec.
#pragma once
#include <cstdint>
#include <memory>

#include "kelpanel.h"

class TKelGraphic;
class TKelDisplay;
class TKelControl;

class TKelLib {
public:
    static constexpr int kOperations = 33;  // op codes 0..32

    // Creates the renderer, then the display model, then the state machine. With
    // a null window, every repaint request of the renderer becomes EV_REPAINT.
    TKelLib(const KelHostWindow *window, HostCallback callback, intptr_t userData, int32_t x, int32_t y);
    // Destroys the renderer, then the display model, then the state machine.
    ~TKelLib();
    TKelLib(const TKelLib &) = delete;
    TKelLib &operator=(const TKelLib &) = delete;

    void Packet(const uint8_t *bytes);
    // Low 8 bits of `op`; codes above 32 return 0.
    intptr_t Exec(intptr_t op, intptr_t p1, intptr_t p2);
    // The operations carried out by the state machine alone (all but paint,
    // zoom, copy and colours, which return 0 here without effect).
    static intptr_t ExecControl(TKelControl &control, intptr_t op, intptr_t p1, intptr_t p2);

    TKelGraphic &Graphic() { return *graphic_; }
    TKelDisplay &Display() { return *display_; }
    TKelControl &Control() { return *control_; }

private:
    static void RepaintHook(void *context, const KelImage *surface);
    // OP_GET_ITEM_TEXT and OP_GET_SOFTKEY: texts in readText_, valid until the next call.
    const char *ItemText(int32_t id, KelItemInfo *info);
    const char *SoftKeyLabel(int32_t index, int32_t *symbol);
    const char *ToReadText(const uint8_t *panelText);

    char readText_[256] = {};

    std::unique_ptr<TKelDisplay> display_;
    std::unique_ptr<TKelControl> control_;
    HostCallback hostCallback_ = nullptr;  // window-less mode only
    intptr_t hostUserData_ = 0;            // window-less mode only
    std::unique_ptr<TKelGraphic> graphic_;
};
