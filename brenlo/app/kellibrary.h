// The program's view of the panel library: the two calls it makes on an open
// instance. The real binding wraps a handle from KELLIB_Open; tests record.
#pragma once
#include <cstdint>
#include <memory>

#include "kelpanel.h"

class KelLibrary {
public:
    virtual ~KelLibrary() = default;
    virtual intptr_t Exec(int op, intptr_t p1, intptr_t p2) = 0;
    // Hands one packet to the library. The library reads a 256-byte block
    // whatever the length: callers pass a padded copy (see PanelController).
    virtual void Packet(const uint8_t *bytes, int32_t length) = 0;
};

// Wraps a handle from KELLIB_Open. A null handle (the library could not be
// opened) makes every call a no-op returning 0. The program keeps the library
// open as long as its panel window lives; the handle is closed with it.
class KelLibraryHandle : public KelLibrary {
public:
    explicit KelLibraryHandle(void *handle) : handle_(handle) {}
    ~KelLibraryHandle() override { KELLIB_Close(handle_); }
    KelLibraryHandle(const KelLibraryHandle &) = delete;
    KelLibraryHandle &operator=(const KelLibraryHandle &) = delete;
    intptr_t Exec(int op, intptr_t p1, intptr_t p2) override;
    void Packet(const uint8_t *bytes, int32_t length) override;
    void *Handle() const { return handle_; }

private:
    void *handle_;
};

// Opens the library on a host window. Events reach callback(userData, ...)
// already during the call. Result never null; its handle may be.
using LibraryOpener = std::unique_ptr<KelLibrary> (*)(const KelHostWindow *window, HostCallback callback,
                                                      intptr_t userData, int32_t x, int32_t y);
std::unique_ptr<KelLibrary> OpenKelLibrary(const KelHostWindow *window, HostCallback callback, intptr_t userData,
                                           int32_t x, int32_t y);
