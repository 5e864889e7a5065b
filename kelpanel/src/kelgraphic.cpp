// Placeholder until the renderer lands.
#include "kelgraphic.h"

struct TKelGraphic::Impl {};
TKelGraphic::TKelGraphic(const KelHostWindow *window, int32_t originX, int32_t originY, RepaintHook hook,
                         void *hookContext)
    : impl_(new Impl), window_(window), hook_(hook), hookContext_(hookContext),
      pixels_(new uint32_t[kSurfaceWidth * kSurfaceHeight]()), originX_(originX), originY_(originY) {
    surface_ = {pixels_.get(), kSurfaceWidth, kSurfaceHeight, kSurfaceWidth * 4};
}
TKelGraphic::~TKelGraphic() = default;
void TKelGraphic::SetColors(uint32_t, uint32_t) {}
void TKelGraphic::SetZoom(int32_t, int32_t) {}
void TKelGraphic::SetDisplayOn(bool on) { displayOn_ = on; }
void TKelGraphic::Paint(const KelImage *, const int32_t *) {}
void TKelGraphic::CopyToClipboard() {}
void TKelGraphic::FillArea(int32_t, int32_t, int32_t, int32_t) {}
void TKelGraphic::DrawText(int32_t, int32_t, int32_t, int, const uint8_t *) {}
int32_t TKelGraphic::TextWidth(int, const uint8_t *) { return 0; }
void TKelGraphic::DrawGlyph(int32_t, int32_t, int32_t) {}
void TKelGraphic::DrawSymbolTab(int32_t, int32_t, int32_t) {}
void TKelGraphic::DrawBigChar(int32_t, int32_t, uint8_t) {}
void TKelGraphic::DrawDottedLine(int32_t) {}
int32_t TKelGraphic::DrawPicture(int32_t, int32_t, int32_t) { return 0; }
int32_t TKelGraphic::Scale(int32_t v) const { return v; }
void TKelGraphic::RequestRepaint(int32_t, int32_t, int32_t, int32_t) {}
