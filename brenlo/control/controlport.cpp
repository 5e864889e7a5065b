#include "controlport.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>

TControlPort::TControlPort(CommandHandler onCommand, QObject *parent)
    : QObject(parent), onCommand_(std::move(onCommand)), buffer_(kChunkSize + 1) {}

TControlPort::~TControlPort() = default;

void TControlPort::SetOnCommand(CommandHandler onCommand) { onCommand_ = std::move(onCommand); }

void TControlPort::Open(int32_t, const std::string &) {}
void TControlPort::Close() {}
uint16_t TControlPort::LocalPort() const { return 0; }
bool TControlPort::IsListening() const { return false; }
void TControlPort::AcceptPending() {}
void TControlPort::ReadClient(QTcpSocket *) {}
void TControlPort::DropClient(QTcpSocket *) {}
void TControlPort::EvictQuietest() {}
void TControlPort::ReadDatagrams() {}
void TControlPort::Deliver(const char *, std::size_t) {}
void TControlPort::Touch(QTcpSocket *) {}
