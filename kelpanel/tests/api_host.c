/* A host written in C against the public header alone: checks that the header
 * compiles as C, that the records have the layout hosts rely on, and that a
 * window-less instance can be opened, painted and closed from C. */
#include <stddef.h>
#include <stdint.h>

#include "kelpanel.h"

_Static_assert(offsetof(KelImage, pixels) == 0, "image: pixels first");
_Static_assert(offsetof(KelImage, width) == sizeof(void *), "image: width after the pointer");
_Static_assert(offsetof(KelImage, height) == sizeof(void *) + 4, "image: height");
_Static_assert(offsetof(KelImage, bytesPerLine) == sizeof(void *) + 8, "image: bytesPerLine");
_Static_assert(offsetof(KelHostWindow, context) == 0, "window: context first");
_Static_assert(offsetof(KelHostWindow, invalidate) == sizeof(void *), "window: invalidate");
_Static_assert(offsetof(KelHostWindow, setClipboard) == 2 * sizeof(void *), "window: setClipboard");
_Static_assert(OP_KEY == 0 && OP_SET_COLORS == 30 && EV_SEND == 0 && EV_REPAINT == 15, "codes");

struct CHost {
    int repaints;
    const KelImage *surface;
};

static void on_event(intptr_t user, intptr_t event, const void *data, intptr_t value) {
    struct CHost *h = (struct CHost *)user;
    (void)value;
    if (event == EV_REPAINT) {
        ++h->repaints;
        h->surface = (const KelImage *)data;
    }
}

/* Returns 0 when everything held, else the number of the first failed step. */
int kel_c_host_run(void) {
    struct CHost host = {0, NULL};
    static uint32_t pixels[100 * 60];
    KelImage image = {pixels, 100, 60, 100 * 4};
    int32_t rect[4] = {0, 0, 100, 60};
    void *lib;
    int i;

    lib = KELLIB_Open(NULL, on_event, (intptr_t)&host, 10, 5);
    if (lib == NULL) return 1;
    if (host.repaints == 0 || host.surface == NULL) return 2;
    if (host.surface->width != 1200 || host.surface->height != 640) return 3;
    for (i = 0; i < 100 * 60; ++i) pixels[i] = 0xFF123456u;
    KELLIB_Exec(lib, OP_PAINT, (intptr_t)&image, (intptr_t)rect);
    /* display off: black from (10, 5) on, the rest untouched */
    if (pixels[5 * 100 + 10] != 0xFF000000u || pixels[5 * 100 + 9] != 0xFF123456u ||
        pixels[4 * 100 + 10] != 0xFF123456u || pixels[59 * 100 + 99] != 0xFF000000u)
        return 4;
    if (KELLIB_Exec(lib, 31, 0, 0) != 0) return 5;
    KELLIB_Close(lib);
    KELLIB_Close(NULL);
    return 0;
}
