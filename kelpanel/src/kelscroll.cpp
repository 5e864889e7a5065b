// Placeholder until the scrolling texts land.
#include "kelscroll.h"

TKelScroll::TKelScroll(TKelDisplay &display) : display_(display) {}
void TKelScroll::Define(uint8_t, uint8_t, uint8_t, const uint8_t *, size_t) {}
void TKelScroll::Append(uint8_t, const uint8_t *, size_t) {}
void TKelScroll::Stop(uint8_t) {}
void TKelScroll::Tick() {}
