// Geometry of the zoomed panel window, from the design at 100 %.
#pragma once

constexpr int kDesignWidth = 320;
constexpr int kDesignHeight = 211;
constexpr int kMinZoom = 10;   // a window still large enough to be found and zoomed back
constexpr int kMaxZoom = 500;  // the library's display surface is 5 x 240 by 5 x 128

struct DesignRect {
    int x, y, w, h;
    bool operator==(const DesignRect &) const = default;
};

// The zoom actually applied for a request: 0 or below keeps the current zoom,
// anything else is held within kMinZoom..kMaxZoom.
int EffectiveZoom(int requested, int current);

// v * z / 100 rounded to the nearest integer (halves away from zero).
int ScaleValue(int v, int z);
DesignRect ScaleRect(const DesignRect &r, int z);

// The window's client size and outline: z * 320 / 100 by z * 211 / 100, with
// corner ellipses z * 10 / 100 wide and high, all truncated toward zero.
struct PanelShape {
    int width, height, corner;
    bool operator==(const PanelShape &) const = default;
};
PanelShape ShapeForZoom(int z);
