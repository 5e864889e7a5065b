// Render scripts: packets and operations fed to the panel library through its
// public interface, and the display captured as an image, a PNG or a text dump.
//
// Script format, one statement a line; '#' starts a comment, blank lines are skipped:
//   81 FF 82 16 48 69 00     a packet as hexadecimal bytes (at most 255), address first;
//   FF FF 82 16 "Hi" 00       quoted strings stand for their bytes (\xHH any byte,
//                             \\ a backslash, \" a quote; '#' inside quotes is text)
//   text ID "Hi" 01 "3:45"    text item ID for every panel: FF FF 82 ID, the bytes, 00
//   tick N                    N ticks (OP_TICK), N from 0 to 100000
//   zoom P                    zoom in percent (1 to 500); 0 selects bitmap mode
//   colors RRGGBB RRGGBB      pixel-on and pixel-off colours, red first
//   power on | power off      a room status for the current room with that power byte
//   room N                    select room N (0 to 32)
//   exec OP [P1 [P2]]         any operation of KELLIB_Exec with integer arguments
//
// Header-only so that the render command and the tests share it.
#pragma once

#include <png.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kelpanel.h"

namespace kelrender {

// The display as the host sees it: Scale(240) x Scale(128) pixels, 0xAARRGGBB.
struct Capture {
    int32_t width = 0;
    int32_t height = 0;
    float zoom = 1.0f;
    bool bitmapMode = false;
    uint32_t foreground = 0;  // 0x00BBGGRR
    uint32_t background = 0;
    std::vector<uint32_t> pixels;
};

// 64-bit FNV-1a over the pixels, each as its four bytes from the lowest up, so
// that equal screens give equal hashes whatever the host's byte order.
inline uint64_t CaptureHash(const Capture &c) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (uint32_t p : c.pixels)
        for (int shift = 0; shift < 32; shift += 8) {
            h ^= (p >> shift) & 0xFF;
            h *= 0x100000001b3ull;
        }
    return h;
}

inline int32_t ScaleBy(float zoom, int32_t v) {
    return static_cast<int32_t>(std::floor(static_cast<float>(v) * zoom + 0.5f));
}

inline uint32_t ToArgb(uint32_t bgr) {
    return 0xFF000000u | ((bgr & 0xFF) << 16) | (bgr & 0xFF00) | ((bgr >> 16) & 0xFF);
}

// One library instance in window-less mode with the display at (0, 0).
class Session {
public:
    Session() {
        handle_ = KELLIB_Open(nullptr, &Session::OnEvent, reinterpret_cast<intptr_t>(this), 0, 0);
    }
    ~Session() { KELLIB_Close(handle_); }
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    bool ok() const { return handle_ != nullptr; }
    void *handle() const { return handle_; }

    // As the program hands a frame to the library: at most 256 bytes in a
    // zero-padded 257-byte block, since the library reads a whole block.
    void Packet(const std::vector<uint8_t> &bytes) {
        uint8_t block[257] = {};
        const size_t n = std::min<size_t>(bytes.size(), 256);
        if (n > 0) memcpy(block, bytes.data(), n);
        KELLIB_Packet(handle_, block, static_cast<int32_t>(n));
    }
    intptr_t Exec(intptr_t op, intptr_t p1 = 0, intptr_t p2 = 0) { return KELLIB_Exec(handle_, op, p1, p2); }

    void SetZoom(int32_t percent) {
        zoomPercent_ = percent;
        Exec(OP_ZOOM, percent, 100);
    }
    void SetColors(uint32_t foreground, uint32_t background) {
        foreground_ = foreground;
        background_ = background;
        Exec(OP_SET_COLORS, foreground, background);
    }
    void Power(bool on) {
        const int32_t room = static_cast<int32_t>(Exec(OP_GET_ROOM));
        uint8_t address = 0, group = 1;
        if (room >= 1 && room <= 32) {
            const int g = (room - 1) / 8 + 1;
            address = static_cast<uint8_t>(16 * g + (room - 1) % 8);
            group = static_cast<uint8_t>(1 << g);
        }
        Packet({static_cast<uint8_t>(0x80 | group), 0xFF, 0xA3, address, static_cast<uint8_t>(on ? 1 : 0), 0, 0,
                0, 0, 0, 0, 0});
    }

    int32_t zoomPercent() const { return zoomPercent_; }
    const KelImage *lastRepaint() const { return lastRepaint_; }
    int repaints() const { return repaints_; }

    // The display as painted into a host image (black while the display is off).
    Capture Grab() {
        Capture c;
        c.bitmapMode = zoomPercent_ <= 0;
        c.zoom = c.bitmapMode ? 1.0f : static_cast<float>(zoomPercent_) / 100.0f;
        c.width = ScaleBy(c.zoom, 240);
        c.height = ScaleBy(c.zoom, 128);
        c.foreground = foreground_;
        c.background = background_;
        c.pixels.assign(static_cast<size_t>(c.width) * c.height, 0xFF000000u);
        KelImage target{c.pixels.data(), c.width, c.height, c.width * 4};
        const int32_t rect[4] = {0, 0, c.width, c.height};
        Exec(OP_PAINT, reinterpret_cast<intptr_t>(&target), reinterpret_cast<intptr_t>(rect));
        return c;
    }

private:
    static void OnEvent(intptr_t user, intptr_t event, const void *data, intptr_t) {
        auto *self = reinterpret_cast<Session *>(user);
        if (event == EV_REPAINT) {
            self->lastRepaint_ = static_cast<const KelImage *>(data);
            ++self->repaints_;
        }
    }

    void *handle_ = nullptr;
    const KelImage *lastRepaint_ = nullptr;
    int repaints_ = 0;
    int32_t zoomPercent_ = 100;
    uint32_t foreground_ = 0x000000;
    uint32_t background_ = 0xFFC0C0;
};

inline bool ParseInt(const std::string &s, long lo, long hi, long &out) {
    if (s.empty()) return false;
    char *end = nullptr;
    errno = 0;
    const long v = strtol(s.c_str(), &end, 0);
    if (errno != 0 || *end != 0 || v < lo || v > hi) return false;
    out = v;
    return true;
}

inline bool ParseRgb(const std::string &s, uint32_t &bgr) {
    if (s.size() != 6) return false;
    for (char ch : s)
        if (!isxdigit(static_cast<unsigned char>(ch))) return false;
    const uint32_t rgb = static_cast<uint32_t>(strtoul(s.c_str(), nullptr, 16));
    bgr = ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
    return true;
}

inline bool IsHexByte(const std::string &t) {
    return t.size() == 2 && isxdigit(static_cast<unsigned char>(t[0])) && isxdigit(static_cast<unsigned char>(t[1]));
}

// Splits a line into words, stopping at a '#' outside quotes. A quoted string
// becomes one word that starts with '"' followed by its decoded bytes (\xHH any
// byte, \\ a backslash, \" a quote). Returns false on an unterminated string.
inline bool SplitLine(const std::string &line, std::vector<std::string> &words) {
    words.clear();
    size_t i = 0;
    while (i < line.size()) {
        const char ch = line[i];
        if (ch == ' ' || ch == '\t' || ch == '\r') {
            ++i;
        } else if (ch == '#') {
            break;
        } else if (ch == '"') {
            std::string t = "\"";
            ++i;
            for (;; ++i) {
                if (i >= line.size()) return false;
                if (line[i] == '"') break;
                if (line[i] == '\\' && i + 1 < line.size() && (line[i + 1] == '\\' || line[i + 1] == '"')) {
                    t.push_back(line[++i]);
                } else if (line[i] == '\\' && i + 3 < line.size() && line[i + 1] == 'x' &&
                           IsHexByte(line.substr(i + 2, 2))) {
                    t.push_back(static_cast<char>(strtoul(line.substr(i + 2, 2).c_str(), nullptr, 16)));
                    i += 3;
                } else {
                    t.push_back(line[i]);
                }
            }
            ++i;
            words.push_back(t);
        } else {
            size_t j = i;
            while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r' && line[j] != '#' &&
                   line[j] != '"')
                ++j;
            words.push_back(line.substr(i, j - i));
            i = j;
        }
    }
    return true;
}

// Appends hexadecimal bytes and quoted strings to a packet.
inline bool AppendBytes(const std::vector<std::string> &words, size_t from, std::vector<uint8_t> &p,
                        std::string &bad) {
    for (size_t k = from; k < words.size(); ++k) {
        const std::string &t = words[k];
        if (!t.empty() && t[0] == '"') {
            p.insert(p.end(), t.begin() + 1, t.end());
        } else if (IsHexByte(t)) {
            p.push_back(static_cast<uint8_t>(strtoul(t.c_str(), nullptr, 16)));
        } else {
            bad = t;
            return false;
        }
    }
    return true;
}

// Runs a script on a session. Returns false with `error` naming the line on the
// first statement that cannot be read; statements before it have been run.
inline bool RunScript(Session &session, const std::string &script, std::string &error) {
    std::istringstream in(script);
    std::string line;
    int number = 0;
    auto fail = [&](const std::string &what) {
        error = "line " + std::to_string(number) + ": " + what;
        return false;
    };
    while (std::getline(in, line)) {
        ++number;
        std::vector<std::string> w;
        if (!SplitLine(line, w)) return fail("string without its closing quote");
        if (w.empty()) continue;
        const std::string &cmd = w[0];
        long a = 0, b = 0, c = 0;
        if (cmd == "tick") {
            if (w.size() != 2 || !ParseInt(w[1], 0, 100000, a)) return fail("tick wants a count from 0 to 100000");
            for (long i = 0; i < a; ++i) session.Exec(OP_TICK);
        } else if (cmd == "zoom") {
            if (w.size() != 2 || !ParseInt(w[1], 0, 500, a)) return fail("zoom wants a percentage from 0 to 500");
            session.SetZoom(static_cast<int32_t>(a));
        } else if (cmd == "colors" || cmd == "colours") {
            uint32_t fg = 0, bg = 0;
            if (w.size() != 3 || !ParseRgb(w[1], fg) || !ParseRgb(w[2], bg))
                return fail("colors wants two colours as RRGGBB");
            session.SetColors(fg, bg);
        } else if (cmd == "power") {
            if (w.size() != 2 || (w[1] != "on" && w[1] != "off")) return fail("power wants on or off");
            session.Power(w[1] == "on");
        } else if (cmd == "room") {
            if (w.size() != 2 || !ParseInt(w[1], 0, 32, a)) return fail("room wants an index from 0 to 32");
            session.Exec(OP_SELECT_ROOM, a);
        } else if (cmd == "exec") {
            if (w.size() < 2 || w.size() > 4 || !ParseInt(w[1], 0, 30, a) ||
                (w.size() > 2 && !ParseInt(w[2], -2147483647L, 2147483647L, b)) ||
                (w.size() > 3 && !ParseInt(w[3], -2147483647L, 2147483647L, c)))
                return fail("exec wants an operation from 0 to 30 and up to two integers");
            if (a == OP_PAINT || a == OP_SELECT_ROOM_BY_NAME || a == OP_FIND_ROOM)
                return fail("exec cannot pass pointers");
            if (a == OP_ZOOM) {
                const long percent = b != 0 && c != 0 ? b * 100 / c : 0;
                if (percent < 0 || percent > 500) return fail("zoom wants a factor from 0 to 5");
                session.SetZoom(static_cast<int32_t>(percent));
            } else {
                session.Exec(a, b, c);
            }
        } else if (cmd == "text") {
            if (w.size() < 2 || !ParseInt(w[1], 0, 255, a)) return fail("text wants an item id from 0 to 255");
            std::vector<uint8_t> p = {0xFF, 0xFF, 0x82, static_cast<uint8_t>(a)};
            std::string bad;
            if (!AppendBytes(w, 2, p, bad)) return fail("not a string or hexadecimal byte: " + bad);
            if (p.size() > 254) return fail("text longer than a packet");
            p.push_back(0);
            session.Packet(p);
        } else if (IsHexByte(cmd)) {
            std::vector<uint8_t> p;
            std::string bad;
            if (!AppendBytes(w, 0, p, bad)) return fail("not a string or hexadecimal byte: " + bad);
            if (p.size() > 255) return fail("packet longer than 255 bytes");
            session.Packet(p);
        } else {
            return fail("unknown statement: " + cmd);
        }
    }
    return true;
}

// One character a display pixel, 128 lines of 240: '#' lit, '.' dark, '+' in
// between (smoothed edges). At a zoom other than 1 each display pixel is the
// mean of the surface pixels it covers.
inline std::string Dump(const Capture &c) {
    const uint32_t fg = ToArgb(c.foreground), bg = ToArgb(c.background);
    auto channel = [](uint32_t p, int shift) { return static_cast<double>((p >> shift) & 0xFF); };
    double span = 0;
    for (int s = 0; s < 24; s += 8) span += std::fabs(channel(fg, s) - channel(bg, s));
    std::string out;
    out.reserve(241 * 128);
    for (int y = 0; y < 128; ++y) {
        for (int x = 0; x < 240; ++x) {
            const int x0 = ScaleBy(c.zoom, x), x1 = std::max(x0 + 1, ScaleBy(c.zoom, x + 1));
            const int y0 = ScaleBy(c.zoom, y), y1 = std::max(y0 + 1, ScaleBy(c.zoom, y + 1));
            double sum[3] = {0, 0, 0};
            int count = 0;
            for (int yy = y0; yy < y1 && yy < c.height; ++yy)
                for (int xx = x0; xx < x1 && xx < c.width; ++xx) {
                    const uint32_t p = c.pixels[static_cast<size_t>(yy) * c.width + xx];
                    for (int k = 0; k < 3; ++k) sum[k] += channel(p, 8 * k);
                    ++count;
                }
            double toBg = 0;
            for (int k = 0; k < 3; ++k) toBg += std::fabs(sum[k] / (count ? count : 1) - channel(bg, 8 * k));
            const double t = span > 0 ? toBg / span : 0;
            out.push_back(t >= 2.0 / 3.0 ? '#' : t <= 1.0 / 3.0 ? '.' : '+');
        }
        out.push_back('\n');
    }
    return out;
}

inline bool WritePng(const Capture &c, const std::string &path, std::string &error) {
    png_image image;
    memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(c.width);
    image.height = static_cast<png_uint_32>(c.height);
    image.format = PNG_FORMAT_BGRA;  // 0xAARRGGBB little-endian: B, G, R, A in memory
    if (!png_image_write_to_file(&image, path.c_str(), 0, c.pixels.data(), c.width * 4, nullptr)) {
        error = path + ": " + image.message;
        return false;
    }
    return true;
}

inline bool ReadFile(const std::string &path, std::string &out) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    std::ostringstream s;
    s << f.rdbuf();
    out = s.str();
    return true;
}

}  // namespace kelrender
