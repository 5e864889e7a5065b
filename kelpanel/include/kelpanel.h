/*
 * kelpanel.h - the panel library's public interface.
 *
 * The library emulates the firmware of a wall display keypad: it interprets the
 * packets of the central unit, turns keys, soft keys and touches into packets
 * for it, and renders the 240 x 128 display into an off-screen image.
 *
 * Everything runs on the caller's thread; calls are not re-entrant (do not call
 * into an instance from inside its callback). Texts and bytes handed to the
 * callback are valid only until the callback returns.
 *
 * Compiles as C and as C++.
 */
#ifndef KELPANEL_H
#define KELPANEL_H

#include <stdint.h>

#if defined(__GNUC__)
#define KELLIB_API __attribute__((visibility("default")))
#else
#define KELLIB_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* A 32-bit image: each pixel 0xAARRGGBB as a native uint32_t (the top byte is
 * written as 0xFF), rows top to bottom, bytesPerLine bytes from row to row. */
typedef struct KelImage {
    uint32_t *pixels;
    int32_t width;
    int32_t height;
    int32_t bytesPerLine;
} KelImage;

/* The host window that shows the display. Every callback gets `context` back;
 * either function pointer may be null.
 *  invalidate:   a rectangle of the window (left, top, right, bottom exclusive,
 *                window pixels) changed and should be painted with OP_PAINT.
 *  setClipboard: place this image on the clipboard (OP_COPY); the image is
 *                valid only during the call. */
typedef struct KelHostWindow {
    void *context;
    void (*invalidate)(void *context, int32_t left, int32_t top, int32_t right, int32_t bottom);
    void (*setClipboard)(void *context, const KelImage *image);
} KelHostWindow;

/* Host callback: user data as given to KELLIB_Open, an EV_ code, the event's
 * data (bytes, a zero-terminated text, an image, or null) and a value. */
typedef void (*HostCallback)(intptr_t userData, intptr_t event, const void *data, intptr_t value);

/* Operation codes of KELLIB_Exec. */
enum {
    OP_KEY = 0,                  /* p1 key code, p2 first-press flag */
    OP_SOURCE_KEY = 1,           /* p1 source code, p2 first-press flag */
    OP_STEP = 2,                 /* p1 > 0 up, <= 0 down */
    OP_SOFTKEY = 3,              /* p1 soft key 0..7, p2 0 press / other repetition */
    OP_COMMAND_2D = 4,
    OP_TIMER = 5,
    OP_SETUP = 6,
    OP_AMPLIFIER = 7,
    OP_SOURCE = 8,
    OP_MENU = 9,
    OP_RESTART_POLLS = 10,
    OP_START_PARTNER_POLL = 11,
    OP_POWER = 12,               /* p1 1 on, 0 off */
    OP_SELECT_ROOM = 13,         /* p1 room 0..32; returns the current room */
    OP_TOUCH = 14,               /* p1 x, p2 y in window pixels */
    OP_CHAR = 15,                /* p1 character in the host code page */
    OP_GET_POWER = 16,           /* returns 1 on, 0 off */
    OP_SYSTEM_OFF = 17,
    OP_PARTY = 18,               /* p1 party number, 0 = own group's */
    OP_SELECT_ROOM_BY_NAME = 19, /* p1 const char *; returns the current room */
    OP_TICK = 20,
    OP_APPLY_ROOM_TYPE = 21,
    OP_FIND_ROOM = 22,           /* p1 const char *; returns room index or -1 */
    OP_GET_ROOM = 23,            /* returns the current room */
    OP_GET_ROOM_TYPE = 24,       /* p1 room index; returns its type (0 outside 0..32) */
    OP_GET_ROOM_ADDRESS = 25,    /* p1 room index; returns const char * (0 outside 0..32) */
    OP_PAINT = 26,               /* p1 KelImage * (window pixels), p2 const int32_t[4] rectangle */
    OP_ZOOM = 27,                /* p1 numerator, p2 denominator; 0 in either: bitmap mode */
    OP_LOCAL = 28,
    OP_COPY = 29,
    OP_SET_COLORS = 30,          /* p1 pixel-on colour, p2 pixel-off colour, 0x00BBGGRR */
    OP_GET_ITEM_TEXT = 31,       /* p1 display item id, p2 KelItemInfo * or null; returns const char * */
    OP_GET_SOFTKEY = 32          /* p1 soft key 0..7, p2 int32_t * symbol or null; returns const char * */
};

/* What the display shows, for hosts that present it in another form (a screen
 * reader, a log). Added after the operations above; they raise no event and
 * change nothing.
 *
 * OP_GET_ITEM_TEXT(id, info): the current content of display item `id` as a
 * zero-terminated text in the host code page. Returns null (0) for an id that
 * is not a display item; an item that shows nothing (never drawn, cleared by a
 * page clear or a redraw of the frame, or covered by another item drawn over
 * its box) gives "" and the kind KEL_ITEM_EMPTY. By kind, the text is:
 *   KEL_ITEM_TEXT     the text as the unit sent it, before it was shortened to
 *                     fit; the two parts of a split text are joined by a tab
 *                     (0x09); a scrolling text gives its whole text
 *   KEL_ITEM_SOFTKEY  the label (items 1..8; the symbol: OP_GET_SOFTKEY)
 *   KEL_ITEM_NUMBER   the big number as shown: two digits, "--", a digit and
 *                     "-", or "" while blank
 *   KEL_ITEM_DIAL     the needle position in decimal
 *   KEL_ITEM_LAYOUT   "" (pictures only)
 *   KEL_ITEM_METER    the level in decimal (item 111 shows the volume)
 *   KEL_ITEM_BAR      the marker's position from the centre, signed decimal
 *   KEL_ITEM_TICKER   the ticker text as shown
 * When `info` is not null it receives the item's box in display pixels (0..240
 * across, 0..128 down; right and bottom exclusive) and the kind: the area the
 * content covers (a soft key's row from the screen edge, a picture's size), or
 * for an empty item its text box.
 *
 * OP_GET_SOFTKEY(index, symbol): the label of soft key `index` (0..7, the key
 * beside display item index + 1) in the host code page, "" when it has none;
 * when `symbol` is not null it receives the key's symbol number (1..90, 0 when
 * no symbol is shown). Returns null (0) for an index outside 0..7.
 *
 * Lifetime: the text belongs to the instance and stays valid until the next
 * call on the same handle (any export with it), or until it is closed. Copy it
 * to keep it. Unlike the texts of the callback it is not shared between
 * instances. */
enum {
    KEL_ITEM_EMPTY = 0,
    KEL_ITEM_TEXT = 1,
    KEL_ITEM_SOFTKEY = 2,
    KEL_ITEM_NUMBER = 3,
    KEL_ITEM_DIAL = 4,
    KEL_ITEM_LAYOUT = 5,
    KEL_ITEM_METER = 6,
    KEL_ITEM_BAR = 7,
    KEL_ITEM_TICKER = 8
};

typedef struct KelItemInfo {
    int32_t left;   /* box in display pixels; right and bottom exclusive */
    int32_t top;
    int32_t right;
    int32_t bottom;
    int32_t kind;   /* KEL_ITEM_ */
} KelItemInfo;

/* Callback events (there is no event 9). */
enum {
    EV_SEND = 0,            /* data: packet bytes, value: count (3, 4 or 8) */
    EV_SOURCE_NAME = 1,     /* data: text */
    EV_INFO_TEXT = 2,       /* data: text or null */
    EV_JOG_MODE = 3,        /* value: 1 jog command defined, else 0 */
    EV_POWER = 4,           /* value: 1 on, 0 off */
    EV_VOLUME = 5,          /* value: volume */
    EV_ROOM_NAME = 6,       /* data: name, value: room index */
    EV_ROOMS_CLEARED = 7,
    EV_ROOMS_COMPLETE = 8,  /* data: current room's name, value: current room */
    EV_SOFTKEY = 10,        /* value: soft key 0..7 */
    EV_ROOM_SELECTED = 11,  /* data: name, value: room index */
    EV_ROOM_ADDRESS = 12,   /* data: dotted IPv4 text, value: room 1..32 */
    EV_ROOM_TYPE = 13,      /* data: name, value: room type */
    EV_LONG_TEXT = 14,      /* data: text in the panel character set */
    EV_REPAINT = 15         /* window-less mode: data is the renderer's const KelImage * (1200 x 640) */
};

/* Opens an instance. `window` null selects window-less mode (changes are
 * reported with EV_REPAINT). x, y: the display's top-left corner in the window
 * in unscaled pixels. Events are raised before this returns.
 * Returns the handle, or null when the instance cannot be created. */
KELLIB_API void *KELLIB_Open(const KelHostWindow *window, HostCallback callback, intptr_t userData,
                             int32_t x, int32_t y);

/* Closes an instance; null does nothing. Raises no callback. */
KELLIB_API void KELLIB_Close(void *handle);

/* Interprets one packet of the central unit. The library reads a block of 256
 * bytes from `bytes` whatever `length` says: pass a buffer of at least 256
 * bytes in which the packet is followed by a zero byte. */
KELLIB_API void KELLIB_Packet(void *handle, const uint8_t *bytes, int32_t length);

/* Carries out operation `op` (low 8 bits; codes above 32 do nothing and return 0). */
KELLIB_API intptr_t KELLIB_Exec(void *handle, intptr_t op, intptr_t p1, intptr_t p2);

/* Resource bytes embedded in the library: id 24000 is the display font
 * (TrueType), 11000..11767 the display pictures (device-independent bitmaps).
 * Returns null for an unknown id; *size receives the byte count. */
KELLIB_API const uint8_t *KELLIB_Resource(int32_t id, int32_t *size);

#ifdef __cplusplus
}
#endif

#endif /* KELPANEL_H */
