// Placeholder until the local pages land.
#include "kellocal.h"

TKelLocal::TKelLocal(Sink sink, void *context) : sink_(sink), context_(context) {}
void TKelLocal::SetMode(int32_t mode) { mode_ = mode; }
void TKelLocal::SetRoomAddress(uint8_t address) { roomAddress_ = address; }
void TKelLocal::SetRoomStatus(const uint8_t *) {}
void TKelLocal::SetSourceName(const char *) {}
bool TKelLocal::Blocks(const uint8_t *) const { return false; }
void TKelLocal::Refresh() {}
