// The info window: four read-only lines (version, configuration file, the
// link's last status text, the control port's status). Shown modally from the
// tray menu; refreshed on every status text of the link.
#pragma once
#include <QDialog>
#include <QLabel>
#include <array>

class TInfoForm : public QDialog {
    Q_OBJECT
public:
    explicit TInfoForm(QWidget *parent = nullptr);

    // Sets the caption and all four lines.
    void Refresh(const QString &version, const QString &iniFileName, const QString &linkStatus,
                 const QString &controlStatus);
    QString Line(int n) const { return lines_.at(size_t(n - 1))->text(); }  // n = 1..4

private:
    std::array<QLabel *, 4> lines_{};
};
