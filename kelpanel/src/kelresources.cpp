// Picture reader for the embedded display pictures.
//
// A picture is a device-independent bitmap without file header:
//
//   offset size  field
//   0      4     header size, at least 40
//   4      4     width in pixels, > 0
//   8      4     height in pixels, > 0 (rows stored bottom-up)
//   12     2     planes, 1
//   14     2     bits per pixel, 1
//   16     4     compression, 0 (none)
//   20     4     image size (ignored)
//   24     8     resolution (ignored)
//   32     4     palette entries used, 0 (= 2) or 1..2
//   36     4     important colours (ignored)
//   hdr    4*n   palette (entry 0 black, entry 1 white)
//   ...          rows of ((width + 31) / 32) * 4 bytes, bottom row first
//
// Every field is checked against the data's size before it is used, so a
// malformed resource yields "no picture" instead of a read past its end.
#include "kelresources.h"

namespace kel {
namespace {

constexpr int32_t kMaxPictureSide = 4096;

uint32_t Read32(const uint8_t *p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t Read16(const uint8_t *p) { return uint16_t(p[0] | p[1] << 8); }

}  // namespace

bool ParsePicture(const uint8_t *data, size_t size, Picture &out) {
    out = {};
    if (data == nullptr || size < 40) return false;
    const uint32_t headerSize = Read32(data);
    const int32_t width = static_cast<int32_t>(Read32(data + 4));
    const int32_t height = static_cast<int32_t>(Read32(data + 8));
    const uint16_t planes = Read16(data + 12);
    const uint16_t bitCount = Read16(data + 14);
    const uint32_t compression = Read32(data + 16);
    uint32_t colours = Read32(data + 32);
    if (headerSize < 40 || headerSize > size) return false;
    if (width <= 0 || height <= 0 || width > kMaxPictureSide || height > kMaxPictureSide) return false;
    if (planes != 1 || bitCount != 1 || compression != 0) return false;
    if (colours == 0) colours = 2;
    if (colours > 2) return false;
    const size_t stride = ((static_cast<size_t>(width) + 31) / 32) * 4;
    const size_t bitsOffset = headerSize + static_cast<size_t>(colours) * 4;
    const size_t bitsSize = stride * static_cast<size_t>(height);
    if (bitsOffset > size || bitsSize > size - bitsOffset) return false;
    out.width = width;
    out.height = height;
    out.bits = data + bitsOffset;
    out.stride = static_cast<int32_t>(stride);
    return true;
}

bool LoadPicture(int32_t id, Picture &out) {
    out = {};
    if (id < kFirstPictureId || id > kLastPictureId) return false;
    const Resource r = FindResource(id);
    return ParsePicture(r.data, r.size, out);
}

}  // namespace kel
