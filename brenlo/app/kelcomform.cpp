#include "kelcomform.h"

#include "ansitext.h"

TKelComForm::TKelComForm(KelClock &clock, QWidget *parent) : QDialog(parent), link_(clock) {
    setWindowTitle(QStringLiteral("KelComForm"));
}

void TKelComForm::Disconnect() { link_.Disconnect(); }

void TKelComForm::ConnectTcp(const std::string &address) { link_.ConnectTcp(FromAnsi(address), TKelLink::kDefaultPort); }

std::string TKelComForm::TcpAddress() const { return ToAnsi(link_.TcpAddress()); }

void TKelComForm::SendPacket(const uint8_t *bytes, int count) { link_.SendPacket(bytes, count); }
