// The link object and the "Connection Setup" dialog in one window class. The
// window is created hidden and owns the TCP link to the central unit; its
// link role runs whether or not the dialog is ever shown. The dialog lets a
// connection mode be chosen and enables the fields of that mode; nothing in
// the program opens it or reads what is entered there (the link always uses
// TCP to the room's address, port 5524).
#pragma once
#include <QDialog>

#include "kellink.h"
#include "panelcontroller.h"

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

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

    // Click handler of all five mode buttons: each input field is enabled
    // exactly when its mode is selected.
    void RadioBtnCOMModeClick();

    // Controls, by their design names (each also carries it as objectName).
    QFrame *Panel1 = nullptr;
    QRadioButton *RadioBtnCOMMode = nullptr, *RadioBtnUSBModeDunmar = nullptr, *RadioBtnUSBModeSorel = nullptr,
                 *RadioBtnTCPMode = nullptr, *RadioBtnUDPMode = nullptr;
    QComboBox *ComboBoxCOMPort = nullptr, *ComboBoxUDPPort = nullptr;
    QLineEdit *EditTCPAddress = nullptr, *EditUDPAddress = nullptr;
    QFrame *Bevel1 = nullptr, *Bevel2 = nullptr, *Bevel3 = nullptr;
    QLabel *Label1 = nullptr, *Label2 = nullptr, *Label3 = nullptr, *Label4 = nullptr;
    QPushButton *ButtonOk = nullptr, *ButtonCancel = nullptr;

private:
    void BuildControls();

    TKelLink link_;
};
