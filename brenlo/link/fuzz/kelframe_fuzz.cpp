// Feeds arbitrary bytes, split into chunks at positions taken from the input,
// through the frame decoder and checks every delivery against a plain model
// of the character rules. Also checks that encoding any payload and decoding
// the frame gives the payload followed by its checksum.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kelframe.h"

namespace {

struct Model {
    bool phase = false, ignore = false;
    int count = 0;
    uint8_t buf[257] = {};
    std::vector<std::vector<uint8_t>> out;
    std::vector<bool> ignores;
    int marks = 0;
    void Feed(uint8_t c) {
        int v = -1;
        if (c >= '0' && c <= '9') v = c - '0';
        if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
        if (v >= 0) {
            if (count < 256) {
                buf[count] = uint8_t(buf[count] + v);
                if (phase) buf[++count] = 0;
                else buf[count] = uint8_t(buf[count] << 4);
            }
            phase = !phase;
        } else if (c == 2) {
            phase = ignore = false;
            count = 0;
            buf[0] = 0;
        } else if (c == 3) {
            out.emplace_back(buf, buf + 256);
            ignores.push_back(ignore);
        } else if (c == '%') {
            ignore = true;
        } else if (c == '!') {
            ++marks;
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    const size_t step = data[0] % 64 + 1;
    data += 1;
    size -= 1;

    TKelFrame frame;
    std::vector<std::vector<uint8_t>> got;
    std::vector<bool> ignores;
    int marks = 0;
    frame.OnPacket = [&](const uint8_t *d, int n, bool ignore) {
        if (n < 0 || n > 256) abort();
        got.emplace_back(d, d + 256);  // consumers read a full block of 256
        ignores.push_back(ignore);
    };
    frame.OnKeepAlive = [&] { ++marks; };
    for (size_t at = 0; at < size; at += step)
        frame.DecodeReceived(reinterpret_cast<const char *>(data) + at, size - at < step ? size - at : step);

    Model model;
    for (size_t i = 0; i < size; ++i) model.Feed(data[i]);
    if (got != model.out || ignores != model.ignores || marks != model.marks) abort();
    if (frame.Count() != model.count || frame.Phase() != model.phase) abort();

    // Round trip of the input taken as a payload (up to 255 bytes + checksum).
    const int n = int(size < 255 ? size : 255);
    const std::string text = kel::FrameText(data, n);
    if (text.size() != kel::FrameTextLength(n)) abort();
    TKelFrame again;
    bool delivered = false;
    again.OnPacket = [&](const uint8_t *d, int count, bool ignore) {
        uint8_t sum = 0;
        for (int i = 0; i < n; ++i) sum ^= data[i];
        if (ignore || count != n + 1 || std::memcmp(d, data, size_t(n)) != 0 || d[n] != sum) abort();
        delivered = true;
    };
    again.DecodeReceived(text.data(), text.size());
    if (!delivered) abort();
    return 0;
}
