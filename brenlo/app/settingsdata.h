// What the settings window needs without widgets: checks of the input, the
// keys that differ between two configurations, the ready colour schemes.
// Qt-free.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "config.h"

// 0x00BBGGRR as the file writes it: RRGGBB, upper case.
std::string FormatColor(uint32_t bgr);

struct ConfigEdit {
    std::string section, key, value;
    bool operator==(const ConfigEdit &o) const { return section == o.section && key == o.key && value == o.value; }
};

// The keys whose values differ between before and after, as the file writes
// them, in the order of the file's usual layout.
std::vector<ConfigEdit> ChangedKeys(const AppConfig &before, const AppConfig &after);

struct ColorScheme {
    const char *name;
    uint32_t background, button, border, pixelOn, pixelOff;  // 0x00BBGGRR
};
const std::vector<ColorScheme> &ColorSchemes();
