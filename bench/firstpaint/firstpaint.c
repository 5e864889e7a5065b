/* Preloaded into a Qt program on X11: the first time the process puts pixels
 * on a window (shared-memory put, plain put or a copy from a pixmap), writes
 * the wall-clock time in nanoseconds to the file named by
 * KEL_FIRST_PAINT_FILE, then forwards the call unchanged. Lets a script time
 * start to first paint of any program without changing it. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

typedef struct { unsigned int sequence; } kel_cookie; /* xcb_void_cookie_t */

static void note_first_paint(void) {
    static int done;
    if (done) return;
    done = 1;
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    const char *name = getenv("KEL_FIRST_PAINT_FILE");
    if (!name || !*name) return;
    FILE *f = fopen(name, "w");
    if (!f) return;
    fprintf(f, "%lld\n", (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec);
    fclose(f);
}

/* The real function: next in the global scope, or from its library, which
 * the X11 platform plugin brings in with its own local scope. */
static void *find_next(const char *name, const char *library) {
    void *f = dlsym(RTLD_NEXT, name);
    if (!f) {
        void *handle = dlopen(library, RTLD_NOW | RTLD_NOLOAD);
        if (!handle) handle = dlopen(library, RTLD_NOW);
        if (handle) f = dlsym(handle, name);
    }
    if (!f) {
        fprintf(stderr, "firstpaint: %s not found\n", name);
        abort();
    }
    return f;
}

/* The arguments are passed through as they are: every argument of these calls
 * is an integer or a pointer and travels in its own register or 8-byte stack
 * slot (x86-64, AArch64), so taking and forwarding 16 such words hands the
 * real ones on unchanged. The longest call has 16 arguments; the extra words
 * of the shorter ones are ignored by the callee. */
#define KEL_FORWARD(name, library)                                                                            \
    kel_cookie name(void *c, uintptr_t a1, uintptr_t a2, uintptr_t a3, uintptr_t a4, uintptr_t a5,            \
                    uintptr_t a6, uintptr_t a7, uintptr_t a8, uintptr_t a9, uintptr_t a10, uintptr_t a11,     \
                    uintptr_t a12, uintptr_t a13, uintptr_t a14, uintptr_t a15) {                             \
        typedef kel_cookie (*fn)(void *, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t,               \
                                 uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t,            \
                                 uintptr_t, uintptr_t, uintptr_t, uintptr_t);                                 \
        static fn next;                                                                                       \
        if (!next) next = (fn)find_next(#name, library);                                                      \
        note_first_paint();                                                                                   \
        return next(c, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15);                     \
    }

KEL_FORWARD(xcb_shm_put_image, "libxcb-shm.so.0")
KEL_FORWARD(xcb_put_image, "libxcb.so.1")
KEL_FORWARD(xcb_copy_area, "libxcb.so.1")
