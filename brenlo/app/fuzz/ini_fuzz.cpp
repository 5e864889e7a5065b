// Feeds arbitrary bytes to the INI reader and reads every key of the
// configuration from the result.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "config.h"
#include "inifile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const IniFile ini = IniFile::Parse(std::string_view(reinterpret_cast<const char *>(data), size));
    const AppConfig c = ReadConfig(ini);
    volatile uint32_t sink = c.background ^ c.pixelOff ^ uint32_t(c.zoom) ^ uint32_t(c.rooms[32].port);
    (void)sink;
    std::string_view text(reinterpret_cast<const char *>(data), size);
    (void)ParseIniInteger(text.substr(0, 40));
    (void)ParseColor(text.substr(0, 12));
    return 0;
}
