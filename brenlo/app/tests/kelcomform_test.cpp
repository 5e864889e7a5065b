/*
 * Checks the connection setup dialog against its design. The dialog's controls are found by object
 * name and compared by geometry and text. Picking a mode radio button enables only that mode's
 * fields. OK accepts and Escape or Cancel reject. The link's target comes from ConnectTcp,
 * whatever was typed into the fields. The fixture's FieldsEnabled lists the enabled state of the
 * four entry fields in a fixed order.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include "kelcomform.h"

namespace {

class ConnectionSetup : public ::testing::Test {
protected:
    // The dialog is built on the fixture's manual clock.
    ConnectionSetup() : form(clock) {}
    std::vector<bool> FieldsEnabled() const {
        return {form.ComboBoxCOMPort->isEnabled(), form.EditTCPAddress->isEnabled(), form.EditUDPAddress->isEnabled(),
                form.ComboBoxUDPPort->isEnabled()};
    }
    ManualClock clock;
    TKelComForm form;
};

}  // namespace

TEST_F(ConnectionSetup, IsCreatedHiddenWithItsDesign) {
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.windowTitle(), "Connection Setup");
    EXPECT_EQ(form.size(), QSize(197, 314));
    // Equal minimum and maximum sizes keep the window at 197 by 314.
    EXPECT_EQ(form.minimumSize(), form.maximumSize());  // not resizable
    EXPECT_FALSE(form.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(form.windowFlags() & Qt::WindowCloseButtonHint);

    // The rectangles of the mode controls are relative to Panel1; a null text means the text is
    // not checked.
    const struct {
        const char *name;
        QRect rect;  // inside Panel1 for the mode controls
        const char *text;
    } controls[] = {
        {"Panel1", {8, 8, 177, 269}, nullptr},
        {"RadioBtnCOMMode", {8, 8, 165, 17}, "Serial Port (Sorel/Hollin/Narbo)"},
        {"ComboBoxCOMPort", {71, 31, 91, 21}, nullptr},
        {"Bevel1", {8, 61, 161, 2}, nullptr},
        {"RadioBtnUSBModeDunmar", {8, 72, 121, 17}, "USB Link (Dunmar MK2)"},
        {"RadioBtnUSBModeSorel", {8, 92, 121, 17}, "USB Link (Sorel)"},
        {"Label4", {168, 104, 3, 13}, ""},
        {"Bevel2", {8, 118, 161, 2}, nullptr},
        {"RadioBtnTCPMode", {8, 126, 154, 17}, "TCP/IP (Sorel/Pellam)"},
        {"EditTCPAddress", {71, 149, 91, 21}, ""},
        {"Bevel3", {8, 179, 161, 2}, nullptr},
        {"RadioBtnUDPMode", {8, 189, 165, 17}, "UDP/IP (Sorel/Pellam + UDP)"},
        {"EditUDPAddress", {71, 212, 91, 21}, ""},
        {"ComboBoxUDPPort", {71, 239, 91, 21}, nullptr},
        {"ButtonOk", {102, 283, 73, 25}, "OK"},
        {"ButtonCancel", {23, 283, 73, 25}, "Cancel"},
    };
    for (const auto &c : controls) {
        QWidget *w = form.findChild<QWidget *>(QString::fromLatin1(c.name));
        ASSERT_NE(w, nullptr) << c.name;
        EXPECT_EQ(w->geometry(), c.rect) << c.name;
        if (!c.text) continue;
        // Text is compared by whichever widget type the control turns out to be, so the empty
        // Label4 and the empty edits are covered too.
        if (auto *b = qobject_cast<QAbstractButton *>(w)) {
            EXPECT_EQ(b->text(), c.text) << c.name;
        }
        if (auto *l = qobject_cast<QLabel *>(w)) {
            EXPECT_EQ(l->text(), c.text) << c.name;
        }
        if (auto *e = qobject_cast<QLineEdit *>(w)) {
            EXPECT_EQ(e->text(), c.text) << c.name;
        }
    }
    const struct {
        QLabel *label;
        QPoint at;
        const char *text;
    } labels[] = {{form.Label3, {24, 152}, "Address:"}, {form.Label1, {24, 215}, "Address:"}, {form.Label2, {24, 242}, "Port:"}};
    for (const auto &l : labels) {
        EXPECT_EQ(l.label->pos(), l.at);
        EXPECT_EQ(l.label->text(), l.text);
    }

    // No mode chosen, every field open, the port lists as designed.
    for (QRadioButton *r : form.findChildren<QRadioButton *>()) EXPECT_FALSE(r->isChecked()) << r->objectName().toStdString();
    // Until a mode is chosen, no radio button is set and all four fields stay enabled.
    EXPECT_EQ(FieldsEnabled(), (std::vector<bool>{true, true, true, true}));
    EXPECT_EQ(form.ComboBoxCOMPort->count(), 0);
    QStringList ports;
    for (int i = 0; i < form.ComboBoxUDPPort->count(); ++i) ports << form.ComboBoxUDPPort->itemText(i);
    // The UDP port list is fixed at ten entries with none selected, and neither combo box takes
    // typed text.
    EXPECT_EQ(ports, QStringList({"4032", "5524", "6536", "7728", "8728", "10308", "18042", "24022", "27944", "31286"}));
    EXPECT_EQ(form.ComboBoxUDPPort->currentIndex(), -1);
    EXPECT_FALSE(form.ComboBoxUDPPort->isEditable());
    EXPECT_FALSE(form.ComboBoxCOMPort->isEditable());
    EXPECT_TRUE(form.ButtonOk->isDefault());
}

TEST_F(ConnectionSetup, ChosenModeEnablesOnlyItsFields) {
    // The dialog is shown so the clicks below land on real widgets; (6, 8) is inside each
    // 17-pixel-high radio button, near its left edge.
    form.show();
    QApplication::processEvents();
    const struct {
        QRadioButton *mode;
        std::vector<bool> enabled;  // COM port, TCP address, UDP address, UDP port
    } cases[] = {
        {form.RadioBtnTCPMode, {false, true, false, false}},
        {form.RadioBtnUDPMode, {false, false, true, true}},
        {form.RadioBtnUSBModeDunmar, {false, false, false, false}},
        {form.RadioBtnCOMMode, {true, false, false, false}},
        {form.RadioBtnUSBModeSorel, {false, false, false, false}},
        {form.RadioBtnTCPMode, {false, true, false, false}},
    };
    for (const auto &c : cases) {
        QTest::mouseClick(c.mode, Qt::LeftButton, {}, QPoint(6, 8));
        EXPECT_TRUE(c.mode->isChecked()) << c.mode->objectName().toStdString();
        EXPECT_EQ(FieldsEnabled(), c.enabled) << c.mode->objectName().toStdString();
        int checked = 0;
        for (QRadioButton *r : form.findChildren<QRadioButton *>()) checked += r->isChecked() ? 1 : 0;
        // Although the modes are split by bevels, checking one clears all the others.
        EXPECT_EQ(checked, 1);
    }
}

TEST_F(ConnectionSetup, OkAndCancelOnlyCloseAndTheLinkIgnoresWhatWasEntered) {
    form.RadioBtnUDPMode->click();
    form.EditUDPAddress->setText("10.9.8.7");
    form.ComboBoxUDPPort->setCurrentIndex(0);
    // exec blocks, so the click is queued to run inside the dialog's own event loop.
    QTimer::singleShot(0, &form, [this] { QTest::mouseClick(form.ButtonOk, Qt::LeftButton); });
    EXPECT_EQ(form.exec(), QDialog::Accepted);
    EXPECT_FALSE(form.isVisible());
    QTimer::singleShot(0, &form, [this] { QTest::keyClick(&form, Qt::Key_Escape); });
    EXPECT_EQ(form.exec(), QDialog::Rejected);
    QTimer::singleShot(0, &form, [this] { QTest::mouseClick(form.ButtonCancel, Qt::LeftButton); });
    EXPECT_EQ(form.exec(), QDialog::Rejected);

    // The link goes where the program says, on port 5524, over TCP.
    form.ConnectTcp("127.0.0.1");
    EXPECT_EQ(form.Link().TargetAddress(), "127.0.0.1");
    EXPECT_EQ(form.Link().TargetPort(), 5524);
    EXPECT_EQ(form.TcpAddress(), "127.0.0.1");
    form.Disconnect();
    // Disconnect clears the stored TCP address.
    EXPECT_EQ(form.TcpAddress(), "");
}
