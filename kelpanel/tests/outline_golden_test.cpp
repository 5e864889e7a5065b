// Smoothed screens pinned exactly: every render script at several zooms in
// outline mode, with the default colours and a second pair, hashed and compared
// with the kept values in tests/data/outline_hashes.txt. A change in blending,
// glyph placement or picture stretching changes a hash even where the screen
// still looks plausible.
//
// On a mismatch the screen is written as a PNG to the build folder. After a
// deliberate change, look at those PNGs, then rewrite the kept file with
//   KEL_UPDATE_GOLDEN=1 kelpanel/kelpanel_outline_golden_test
#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../tools/kelrender_script.h"

namespace {

const std::string kData = KEL_TEST_DATA;
const std::string kKeptFile = kData + "/outline_hashes.txt";

struct Colours {
    const char *name;
    bool useDefault;
    uint32_t foreground, background;  // 0x00BBGGRR
};

// The second pair differs from the first in every channel, and its lit and
// dark sides differ in every channel, so a fault in any one channel of a
// blend shows.
const Colours kColours[] = {
    {"default", true, 0, 0},
    {"amber", false, 0x0000B0FF, 0x00081020},  // RGB FFB000 on 201008
};
const int kZooms[] = {100, 150, 200, 500};

std::vector<std::string> Scripts() {
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(kData + "/scripts"))
        if (entry.path().extension() == ".txt") names.push_back(entry.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Kept values by case name; '#' lines are comments.
std::map<std::string, std::string> ReadKept(std::string &error) {
    std::map<std::string, std::string> kept;
    std::string text;
    if (!kelrender::ReadFile(kKeptFile, text)) {
        error = kKeptFile + " cannot be read";
        return kept;
    }
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string name, hash, rest;
        if (!(words >> name >> hash) || (words >> rest) || hash.size() != 16 ||
            hash.find_first_not_of("0123456789abcdef") != std::string::npos || !kept.emplace(name, hash).second) {
            error = kKeptFile + " line " + std::to_string(number) + " is not a new case name and 16 hex digits";
            return kept;
        }
    }
    return kept;
}

bool WriteKept(const std::vector<std::pair<std::string, std::string>> &cases, std::string &error) {
    std::ofstream out(kKeptFile, std::ios::trunc);
    out << "# Hashes of the outline-mode screens of the render scripts under scripts/, one line\n"
           "# per script, zoom and colour pair: case name and 64-bit FNV-1a of the display's\n"
           "# 0xAARRGGBB pixels, row by row. Checked by kelpanel_outline_golden_test.\n"
           "#\n"
           "# The values depend on the FreeType build of Debian 12 (libfreetype6 2.12.1+dfsg-5)\n"
           "# and on the artwork under resources/: a change to either changes them.\n"
           "#\n"
           "# To regenerate after a deliberate change: run the test, look at the PNGs it\n"
           "# writes to the build folder (build/kelpanel/outline_*.png), then run\n"
           "#   KEL_UPDATE_GOLDEN=1 build/kelpanel/kelpanel_outline_golden_test\n"
           "# and commit this file.\n";
    for (const auto &[name, hash] : cases) out << name << ' ' << hash << '\n';
    out.close();
    if (!out) error = kKeptFile + " cannot be written";
    return static_cast<bool>(out);
}

TEST(OutlineScreens, MatchTheirKeptHashes) {
    const char *update = getenv("KEL_UPDATE_GOLDEN");
    const bool updating = update != nullptr && std::string(update) == "1";

    std::string error;
    std::map<std::string, std::string> kept;
    if (!updating) {
        kept = ReadKept(error);
        ASSERT_TRUE(error.empty()) << error << "; KEL_UPDATE_GOLDEN=1 rewrites it";
    }

    const std::vector<std::string> scripts = Scripts();
    ASSERT_FALSE(scripts.empty());
    std::vector<std::pair<std::string, std::string>> computed;
    for (const std::string &script : scripts) {
        std::string text;
        ASSERT_TRUE(kelrender::ReadFile(kData + "/scripts/" + script + ".txt", text)) << script;
        for (int zoom : kZooms)
            for (const Colours &colours : kColours) {
                const std::string name = script + ".z" + std::to_string(zoom) + "." + colours.name;
                kelrender::Session session;
                ASSERT_TRUE(session.ok()) << name;
                session.SetZoom(zoom);
                if (!colours.useDefault) session.SetColors(colours.foreground, colours.background);
                ASSERT_TRUE(kelrender::RunScript(session, text, error)) << name << ": " << error;
                const kelrender::Capture capture = session.Grab();
                ASSERT_EQ(capture.width, kelrender::ScaleBy(zoom / 100.0f, 240)) << name;
                ASSERT_EQ(capture.height, kelrender::ScaleBy(zoom / 100.0f, 128)) << name;

                char hash[17];
                snprintf(hash, sizeof hash, "%016" PRIx64, kelrender::CaptureHash(capture));
                computed.emplace_back(name, hash);
                if (updating) continue;

                const auto it = kept.find(name);
                const std::string png = std::string(KEL_BINARY_DIR) + "/outline_" + name + ".png";
                if (it == kept.end() || it->second != hash) {
                    std::string pngError;
                    const bool written = kelrender::WritePng(capture, png, pngError);
                    ADD_FAILURE() << name << ": hash " << hash << ", kept "
                                  << (it == kept.end() ? std::string("none") : it->second) << "; "
                                  << (written ? "this run's screen is in " + png : pngError)
                                  << " (KEL_UPDATE_GOLDEN=1 rewrites the kept file once the screen is right)";
                }
                if (it != kept.end()) kept.erase(it);
            }
    }

    if (updating) {
        ASSERT_TRUE(WriteKept(computed, error)) << error;
        printf("wrote %zu hashes to %s\n", computed.size(), kKeptFile.c_str());
        return;
    }
    for (const auto &[name, hash] : kept)
        ADD_FAILURE() << kKeptFile << " keeps " << name << " for which there is no script any more";
}

}  // namespace
