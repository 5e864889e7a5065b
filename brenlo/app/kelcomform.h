// The link object: a hidden dialog window that owns the TCP link to the
// central unit. The connection setup dialog's controls belong here; for now
// it is only the carrier of the link and of the PanelLink calls the panel uses.
#pragma once
#include <QDialog>

#include "kellink.h"
#include "panelcontroller.h"

class TKelComForm : public QDialog, public PanelLink {
    Q_OBJECT
public:
    explicit TKelComForm(KelClock &clock, QWidget *parent = nullptr);

    TKelLink &Link() { return link_; }

    // PanelLink: texts are 8-bit (addresses are plain ASCII).
    void Disconnect() override;
    void ConnectTcp(const std::string &address) override;
    std::string TcpAddress() const override;
    void SendPacket(const uint8_t *bytes, int count) override;

private:
    TKelLink link_;
};
