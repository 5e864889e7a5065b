// Placeholder until the state machine lands.
#include "kelcontrol.h"

struct TKelControl::State {};
TKelControl::TKelControl(TKelDisplay &, HostCallback, intptr_t) : s_(new State) {}
TKelControl::~TKelControl() = default;
void TKelControl::HandlePacket(const uint8_t *) {}
void TKelControl::HandleDisplayPacket(const uint8_t *, size_t) {}
void TKelControl::ResetRooms() {}
void TKelControl::DefineRoom(int32_t, int32_t, const uint8_t *, size_t) {}
int32_t TKelControl::SelectRoom(int32_t) { return 0; }
int32_t TKelControl::SelectRoomByName(const char *) { return 0; }
int32_t TKelControl::FindRoom(const char *) { return -1; }
void TKelControl::ApplyRoomType() {}
int32_t TKelControl::GetRoom() const { return 0; }
int32_t TKelControl::GetRoomType(int32_t) const { return 0; }
const char *TKelControl::GetRoomAddress(int32_t) const { return nullptr; }
int32_t TKelControl::GetPower() const { return 0; }
void TKelControl::PowerChanged() {}
void TKelControl::RestartPolls() {}
void TKelControl::StartPartnerPoll() {}
void TKelControl::PressKey(uint8_t, uint8_t) {}
void TKelControl::PressSourceKey(uint8_t, uint8_t) {}
void TKelControl::Step(intptr_t) {}
void TKelControl::PressSoftKey(intptr_t, intptr_t) {}
void TKelControl::SendCommand2D() {}
void TKelControl::RequestTimer() {}
void TKelControl::RequestSetup() {}
void TKelControl::Amplifier() {}
void TKelControl::RequestSource() {}
void TKelControl::RequestMenu() {}
void TKelControl::SetPower(intptr_t) {}
void TKelControl::Touch(intptr_t, intptr_t) {}
void TKelControl::EnterChar(uint8_t) {}
void TKelControl::SystemOff() {}
void TKelControl::Party(uint8_t) {}
void TKelControl::Tick() {}
void TKelControl::LocalButton() {}
uint8_t TKelControl::ToPanelChar(uint8_t c) { return c; }
const char *TKelControl::ToHostText(const uint8_t *, size_t) { return ""; }
