// Embedded artwork: the display font and the 768 display pictures.
#pragma once
#include <cstddef>
#include <cstdint>

namespace kel {

constexpr int32_t kFontResourceId = 24000;
constexpr int32_t kFirstPictureId = 11000;
constexpr int32_t kLastPictureId = 11767;

struct Resource {
    const uint8_t *data = nullptr;
    size_t size = 0;
};

// Looks up an embedded resource by id. Returns {nullptr, 0} for an unknown id.
// Implemented by the file that the artwork generator writes into the build tree.
Resource FindResource(int32_t id);

// A decoded 1-bit picture: width x height display pixels, lit(x, y) true for
// pixels drawn in the foreground colour (0 bits of the bitmap).
struct Picture {
    int32_t width = 0;
    int32_t height = 0;
    const uint8_t *bits = nullptr;  // bottom-up rows of the bitmap
    int32_t stride = 0;             // bytes per row, a multiple of 4
    bool lit(int32_t x, int32_t y) const {
        const uint8_t *row = bits + static_cast<size_t>(height - 1 - y) * stride;
        return ((row[x >> 3] >> (7 - (x & 7))) & 1) == 0;
    }
};

// Reads picture `id` (a device-independent bitmap: 40-byte header, 1 bit per
// pixel, two-entry palette). Returns false (and leaves `out` empty) when the id
// has no picture or the data is malformed.
bool LoadPicture(int32_t id, Picture &out);

// Reads a picture from `size` bytes at `data` with the same checks; `out.bits`
// points into `data`.
bool ParsePicture(const uint8_t *data, size_t size, Picture &out);

}  // namespace kel
