#include "zoomgeometry.h"

#include <cstdint>

int EffectiveZoom(int requested, int current) {
    if (requested <= 0) return current;
    if (requested < kMinZoom) return kMinZoom;
    if (requested > kMaxZoom) return kMaxZoom;
    return requested;
}

int ScaleValue(int v, int z) {
    const int64_t p = int64_t(v) * z;
    return int(p >= 0 ? (p + 50) / 100 : -((-p + 50) / 100));
}

DesignRect ScaleRect(const DesignRect &r, int z) {
    return {ScaleValue(r.x, z), ScaleValue(r.y, z), ScaleValue(r.w, z), ScaleValue(r.h, z)};
}

PanelShape ShapeForZoom(int z) { return {z * kDesignWidth / 100, z * kDesignHeight / 100, z * 10 / 100}; }
