/*
 * Turns a zoom percentage into window sizes, scaled design rectangles and the ratio between
 * logical window pixels and the library's drawing surface. Design values are rounded, the panel
 * outline is truncated, and surface conversions use exact integer fractions with floor or ceiling
 * division.
 */
#include "zoomgeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>

int EffectiveZoom(int requested, int current) {
    if (requested <= 0) return current;
    if (requested < kMinZoom) return kMinZoom;
    if (requested > kMaxZoom) return kMaxZoom;
    return requested;
}

int ScaleValue(int v, int z) {
    const int64_t p = int64_t(v) * z;
    // Halves round away from zero: v = 5, z = 150 gives 750, then 8; v = -5 gives -8.
    return int(p >= 0 ? (p + 50) / 100 : -((-p + 50) / 100));
}

DesignRect ScaleRect(const DesignRect &r, int z) {
    return {ScaleValue(r.x, z), ScaleValue(r.y, z), ScaleValue(r.w, z), ScaleValue(r.h, z)};
}

PanelShape ShapeForZoom(int z) { return {z * kDesignWidth / 100, z * kDesignHeight / 100, z * 10 / 100}; }

SurfaceScale SurfaceScaleFor(int z, double ratio) {
    int64_t r = 100;
    // A ratio that is not finite or lies outside (0, 100) counts as 1; 1.5 becomes 150.
    if (std::isfinite(ratio) && ratio > 0.0 && ratio < 100.0) r = std::max<int64_t>(1, std::llround(ratio * 100.0));
    SurfaceScale s;
    // For z = 400 and r = 150, 60000 exceeds 50000, so the library zoom stays at 500/100 and
    // num/den becomes 500/400, then 5/4. For z = 200 and r = 150, g = 50, giving zoomNum 600,
    // zoomDen 200 and num/den 3/2.
    if (int64_t(z) * r > int64_t(kMaxZoom) * 100) {
        s.zoomNum = kMaxZoom;
        s.zoomDen = 100;
        s.num = kMaxZoom;
        s.den = z;
    } else {
        const int64_t g = std::gcd(r, int64_t(100));
        s.zoomNum = int64_t(z) * (r / g);
        s.zoomDen = 100 * (100 / g);
        s.num = r;
        s.den = 100;
    }
    const int64_t g = std::gcd(s.num, s.den);
    s.num /= g;
    s.den /= g;
    return s;
}

namespace {
// Rounds toward minus infinity: -7 / 2 gives -4, where plain C++ division gives -3.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
int64_t CeilDiv(int64_t a, int64_t b) { return -FloorDiv(-a, b); }
}  // namespace

int64_t ToSurfaceFloor(int64_t v, const SurfaceScale &s) { return FloorDiv(v * s.num, s.den); }
int64_t ToSurfaceCeil(int64_t v, const SurfaceScale &s) { return CeilDiv(v * s.num, s.den); }
int64_t FromSurfaceFloor(int64_t v, const SurfaceScale &s) { return FloorDiv(v * s.den, s.num); }
int64_t FromSurfaceCeil(int64_t v, const SurfaceScale &s) { return CeilDiv(v * s.den, s.num); }
