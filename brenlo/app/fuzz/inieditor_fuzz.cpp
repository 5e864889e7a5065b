// Edits arbitrary bytes as the settings window does and checks the result
// with the reader: the edited keys read as written, every other key of the
// configuration reads as before, and the bytes after the edit are kept.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "config.h"
#include "inieditor.h"
#include "inifile.h"
#include "settingsdata.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string in(reinterpret_cast<const char *>(data), size);
    IniEditor editor(in);
    if (!editor.Set("NETWORK", "ADDRESS", "10.1.2.3") || !editor.Set("STARTUP", "ZOOM", "175") ||
        !editor.Set("SLAVE7", "ADDRESS", " padded "))
        std::abort();
    AppConfig before = ReadConfig(IniFile::Parse(in));
    const AppConfig after = ReadConfig(IniFile::Parse(editor.Text()));
    if (after.rooms[0].address != "10.1.2.3" || after.zoom != 175 || after.rooms[7].address != " padded ")
        std::abort();
    before.rooms[0].address = after.rooms[0].address;
    before.zoom = after.zoom;
    before.rooms[7].address = after.rooms[7].address;
    if (!ChangedKeys(before, after).empty()) std::abort();
    for (int n = 0; n < kRoomCount; ++n)
        if (before.rooms[size_t(n)].port != after.rooms[size_t(n)].port ||
            before.rooms[size_t(n)].protocol != after.rooms[size_t(n)].protocol)
            std::abort();
    // Text only grows by the edits: the original's tail after a NUL stays.
    const size_t nul = in.find('\0');
    if (nul != std::string::npos && editor.Text().compare(editor.Text().size() - (in.size() - nul), std::string::npos,
                                                          in, nul) != 0)
        std::abort();
    return 0;
}
