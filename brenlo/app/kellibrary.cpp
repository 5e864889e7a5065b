/*
 * Binds the program's library interface to the panel library's C calls: Exec and Packet forward to
 * the handle, a null handle makes them no-ops, and OpenKelLibrary wraps whatever KELLIB_Open
 * returns.
 */
#include "kellibrary.h"

intptr_t KelLibraryHandle::Exec(int op, intptr_t p1, intptr_t p2) {
    return handle_ ? KELLIB_Exec(handle_, op, p1, p2) : 0;
}

void KelLibraryHandle::Packet(const uint8_t *bytes, int32_t length) {
    if (handle_) KELLIB_Packet(handle_, bytes, length);
}

std::unique_ptr<KelLibrary> OpenKelLibrary(const KelHostWindow *window, HostCallback callback, intptr_t userData,
                                           int32_t x, int32_t y) {
    return std::make_unique<KelLibraryHandle>(KELLIB_Open(window, callback, userData, x, y));
}
