// Geometry of the zoomed panel window, from the design at 100 %.
#pragma once
#include <cstdint>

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

// How the library's surface maps onto the window on a screen whose device
// pixel ratio may be above 1. The library draws in device pixels: it gets the
// window zoom times the ratio (the ratio taken to 1/100), so the display stays
// as sharp as at ratio 1. Where that passes the library's limit of 5, the
// surface stays at 5 and the window's painter enlarges the rest.
struct SurfaceScale {
    int64_t zoomNum = 100, zoomDen = 100;  // the library's zoom, for OP_ZOOM
    int64_t num = 1, den = 1;              // library pixels per logical window pixel
    bool operator==(const SurfaceScale &) const = default;
};
SurfaceScale SurfaceScaleFor(int z, double ratio);

// A logical length or position in library pixels, rounded down or up.
int64_t ToSurfaceFloor(int64_t v, const SurfaceScale &s);
int64_t ToSurfaceCeil(int64_t v, const SurfaceScale &s);
// A library position in logical pixels, rounded down or up.
int64_t FromSurfaceFloor(int64_t v, const SurfaceScale &s);
int64_t FromSurfaceCeil(int64_t v, const SurfaceScale &s);
