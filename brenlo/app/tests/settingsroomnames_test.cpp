// The settings window shows the room names the central unit reports as the
// panel does: 8-bit text in Windows-1252.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QTableWidget>

#include "infounit.h"
#include "kelcomform.h"
#include "mainunit.h"
#include "remoteunit.h"
#include "settingsform.h"
#include "testsupport.h"

namespace {

// The library's host callback, kept so that the test can raise its events.
HostCallback g_callback = nullptr;
intptr_t g_userData = 0;

std::unique_ptr<KelLibrary> CapturingOpen(const KelHostWindow *window, HostCallback callback, intptr_t userData,
                                          int32_t x, int32_t y) {
    g_callback = callback;
    g_userData = userData;
    return OpenForwardingLibrary(window, callback, userData, x, y);
}

TEST(SettingsRoomNames, ShownInWindows1252) {
    ManualClock clock;
    RecordingLibrary lib(&clock);
    ForwardCallsTo(&lib);
    TRemoteForm remote(clock);
    TKelComForm kelCom(clock);
    TInfoForm info;
    auto form = std::make_unique<TMainForm>(clock, &CapturingOpen);  // goes before its peers, as in the program
    form->SetPeers(&remote, &kelCom, &info);
    ASSERT_NE(g_callback, nullptr);

    g_callback(g_userData, EV_ROOM_NAME, "Caf\xE9 \x80", 3);  // 0x80: the euro sign
    form->OpenSettings();
    TSettingsForm *s = form->Settings();
    ASSERT_NE(s, nullptr);
    const QString expected = QString::fromUtf8("Caf\u00E9 \u20AC");
    EXPECT_EQ(s->Rooms->item(2, 1)->text(), expected);
    EXPECT_TRUE(s->StartRoom->itemText(3).endsWith(expected)) << s->StartRoom->itemText(3).toStdString();
}

}  // namespace
