#include "infounit.h"

#include <QGuiApplication>
#include <QScreen>

#include "windowhelpers.h"

TInfoForm::TInfoForm(QWidget *parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("InfoForm"));
    setWindowTitle(QStringLiteral("InfoForm"));
    setFixedSize(237, 85);
    setFont(DesignFont(11));
    const int tops[4] = {8, 27, 46, 65};
    const char *names[4] = {"LabelLine1", "LabelLine2", "LabelLine3", "LabelLine4"};
    const char *texts[4] = {"111111111111111111", "222222222222222222", "333333333333333333", "444444444444444444"};
    for (size_t i = 0; i < 4; ++i) {
        QLabel *l = new QLabel(QString::fromLatin1(texts[i]), this);
        l->setObjectName(QString::fromLatin1(names[i]));
        l->setGeometry(8, tops[i], 219, 13);
        // A long path or status text does not fit in the line: it can be
        // selected and copied, and its tooltip shows it whole.
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        lines_[i] = l;
    }
    LabelLine1 = lines_[0];
    LabelLine2 = lines_[1];
    LabelLine3 = lines_[2];
    LabelLine4 = lines_[3];
}

void TInfoForm::Refresh(const QString &version, const QString &iniFileName, const QString &linkStatus,
                        const QString &controlStatus) {
    setWindowTitle(QStringLiteral("Orvanta Brenlo Information"));
    const QString texts[4] = {version, iniFileName, linkStatus, controlStatus};
    for (size_t i = 0; i < 4; ++i) {
        lines_[i]->setText(texts[i]);
        lines_[i]->setToolTip(texts[i]);
    }
}

QPoint TInfoForm::PlaceOnDesktop(const QRect &desktop, const QSize &window) {
    return {desktop.x() + desktop.width() - window.width() - 10, desktop.y() + desktop.height() - window.height() - 40};
}

void TInfoForm::Place() {
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    // The outer size, title bar and border included, where the window system
    // has told it; the client size otherwise.
    placedOuter_ = frameGeometry().size().expandedTo(size());
    move(PlaceOnDesktop(screen->virtualGeometry(), placedOuter_));
}

void TInfoForm::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    Place();
}

void TInfoForm::moveEvent(QMoveEvent *event) {
    QDialog::moveEvent(event);
    // The window manager adds its frame after the first show: place the
    // window again once for the size it really has.
    if (isVisible() && frameGeometry().size().expandedTo(size()) != placedOuter_) Place();
}
