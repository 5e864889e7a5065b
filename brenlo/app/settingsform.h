// The settings window: every key of the configuration file in four groups
// (connection, display, control port, windows). Save writes the keys that
// changed into the file in place and the panel applies them at once.
#pragma once
#include <QImage>
#include <QString>
#include <QWidget>
#include <array>
#include <memory>
#include <string>

#include "config.h"
#include "settingsdata.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProcess;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QTabWidget;
class QTcpSocket;
class QTimer;
class TMainForm;

// The display of a small sample page in the scheme's colours, drawn by a
// window-less instance of the panel library, inside the panel's frame colours.
QImage DrawSchemePreview(const ColorScheme &scheme);

// Where the central-unit simulator is, when it is installed beside the
// program: its executable and its demo installation (empty when not found).
struct SimulatorFiles {
    QString program, scenario;
};
SimulatorFiles FindSimulator(const QString &programDir);

class TSettingsForm : public QWidget {
    Q_OBJECT
public:
    explicit TSettingsForm(TMainForm &panel, QWidget *parent = nullptr);
    ~TSettingsForm() override;

    // Reads the file in use and shows the window. firstStart: on the connection
    // group, saying that no central unit is set up yet.
    void Open(bool firstStart = false);
    // Checks the fields, writes the changed keys and applies them. Returns
    // whether the file was written (or nothing needed writing).
    bool Save();
    // The values the fields hold now (valid or not).
    AppConfig FieldValues() const;
    QString StatusMessage() const;
    // Starts the simulator on 127.0.0.1 with its demo installation and points
    // the panel at it.
    void TrySimulator();
    void SetColor(int index, uint32_t bgr);  // index into ColorButtons

    QTabWidget *Tabs = nullptr;
    QLabel *FirstStartNote = nullptr, *TestResult = nullptr, *Status = nullptr, *ControlStatus = nullptr;
    QLineEdit *MainAddress = nullptr, *ControlAddress = nullptr, *ControlAllow = nullptr;
    QPushButton *TestButton = nullptr, *SimulatorButton = nullptr, *SaveButton = nullptr, *CloseButton = nullptr,
                *UsePositions = nullptr;
    QTableWidget *Rooms = nullptr;
    QComboBox *StartRoom = nullptr, *ControlProtocol = nullptr;
    QSpinBox *ZoomBox = nullptr, *ControlPort = nullptr, *X = nullptr, *Y = nullptr, *RCX = nullptr, *RCY = nullptr;
    QCheckBox *StayOnTop = nullptr;
    std::array<QPushButton *, 5> ColorButtons{};  // background, button, border, pixel on, pixel off
    std::vector<QPushButton *> SchemeButtons;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QWidget *BuildConnection();
    QWidget *BuildDisplay();
    QWidget *BuildControl();
    QWidget *BuildWindows();
    void Fill(const AppConfig &c);
    void RefreshRoomNames();
    void TestConnection();
    void Refuse(QWidget *field, const QString &reason);
    void ClearRefusals();
    void SetStatus(const QString &text, bool error);

    TMainForm &panel_;
    std::string fileBytes_;  // the file as read when the window was filled, or as last saved
    AppConfig shown_;        // what the fields showed then
    std::array<uint32_t, 5> colors_{};
    QTcpSocket *probe_ = nullptr;
    QTimer *probeTimer_ = nullptr;
    QProcess *simulator_ = nullptr;
};
