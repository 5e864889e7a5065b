// Placeholder until the display model lands.
#include "keldisplay.h"
#include "kelgraphic.h"

TKelDisplay::TKelDisplay(TKelGraphic &graphic) : graphic_(graphic) {}
void TKelDisplay::RedrawFrame() {}
void TKelDisplay::ClearPageArea() {}
void TKelDisplay::ShowItem(int32_t, uint8_t *) {}
int32_t TKelDisplay::HitTestItem(int32_t, int32_t, int32_t, int32_t) const { return 0; }
void TKelDisplay::FitText(uint8_t *, int32_t, bool) {}
const TDisplayItem *TKelDisplay::FindItem(int32_t) { return nullptr; }
