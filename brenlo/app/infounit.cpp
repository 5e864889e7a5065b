/*
 * Builds and lays out the information dialog: four selectable labels at fixed design positions,
 * then an optional Link block with a Copy button. Refresh fills the four lines and RefreshLink
 * pulls the Link lines from the owner's callback; both end in FitToText, which sizes the window to
 * its text. showEvent and moveEvent place the window near the desktop's lower-right corner through
 * Place and PlaceOnDesktop. placedOuter_ holds the outer size of the last placement, so a frame
 * the window manager adds later leads to exactly one more placement.
 */
#include "infounit.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <algorithm>

#include "windowhelpers.h"

namespace {

// The right margin, 237 - 8 - 219 = 10 pixels, is kept when a line grows.
constexpr int kDesignWidth = 237, kDesignHeight = 85;
constexpr int kLineLeft = 8, kLineWidth = 219, kLineHeight = 13;
constexpr int kLinkTop = 88;  // the "Link" block, below the four lines

}  // namespace

TInfoForm::TInfoForm(QWidget *parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("InfoForm"));
    setWindowTitle(QStringLiteral("InfoForm"));
    setFont(DesignFont(11));
    // The lines sit 19 pixels apart; the placeholder texts only give the first layout before
    // Refresh.
    const int tops[4] = {8, 27, 46, 65};
    const char *names[4] = {"LabelLine1", "LabelLine2", "LabelLine3", "LabelLine4"};
    const char *texts[4] = {"111111111111111111", "222222222222222222", "333333333333333333", "444444444444444444"};
    for (size_t i = 0; i < 4; ++i) {
        QLabel *l = new QLabel(QString::fromLatin1(texts[i]), this);
        l->setObjectName(QString::fromLatin1(names[i]));
        l->setGeometry(kLineLeft, tops[i], kLineWidth, kLineHeight);
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        lines_[i] = l;
    }
    LabelLine1 = lines_[0];
    LabelLine2 = lines_[1];
    LabelLine3 = lines_[2];
    LabelLine4 = lines_[3];

    LabelLink = new QLabel(this);
    LabelLink->setObjectName(QStringLiteral("LabelLink"));
    // Plain text, so a status with angle brackets is shown as written rather than as rich text.
    LabelLink->setTextFormat(Qt::PlainText);
    LabelLink->setTextInteractionFlags(Qt::TextSelectableByMouse);
    LabelLink->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    LabelLink->hide();
    ButtonCopy = new QPushButton(QStringLiteral("Copy"), this);
    ButtonCopy->setObjectName(QStringLiteral("ButtonCopy"));
    ButtonCopy->setAutoDefault(false);
    ButtonCopy->hide();
    // Copies Text(), which holds the title and the four lines as well as the link block.
    connect(ButtonCopy, &QPushButton::clicked, this, [this] {
        if (QClipboard *cb = QGuiApplication::clipboard()) cb->setText(Text());
    });
    FitToText();
}

void TInfoForm::Refresh(const QString &version, const QString &iniFileName, const QString &linkStatus,
                        const QString &controlStatus) {
    setWindowTitle(QStringLiteral("Orvanta Brenlo Information"));
    const QString texts[4] = {version, iniFileName, linkStatus, controlStatus};
    for (size_t i = 0; i < 4; ++i) {
        lines_[i]->setText(texts[i]);
        lines_[i]->setToolTip(texts[i]);
    }
    RefreshLink();
}

void TInfoForm::RefreshLink() {
    // An unset callback gives empty text, which hides both the block and the button.
    const QString text = LinkLines ? LinkLines().join(QLatin1Char('\n')) : QString();
    LabelLink->setText(text);
    LabelLink->setVisible(!text.isEmpty());
    ButtonCopy->setVisible(!text.isEmpty());
    FitToText();
}

QString TInfoForm::LinkText() const { return LabelLink->text(); }

QString TInfoForm::Text() const {
    QStringList all{windowTitle()};
    for (const QLabel *l : lines_) all << l->text();
    // The empty entry puts a blank line between the four lines and the link block.
    if (!LabelLink->text().isEmpty()) all << QString() << LabelLink->text();
    return all.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

void TInfoForm::FitToText() {
    // The four lines keep their places and height; each is as wide as its
    // text (at least the design width), and the window grows to hold the
    // widest and the link block below.
    const QFontMetrics fm(font());
    int width = kDesignWidth;
    for (QLabel *l : lines_) {
        // Two extra pixels keep the last glyph from being cut. For text 300 pixels wide the label
        // becomes 302, and the window 8 + 302 + 10 = 320.
        const int need = std::max(kLineWidth, fm.horizontalAdvance(l->text()) + 2);
        l->setGeometry(kLineLeft, l->y(), need, kLineHeight);
        width = std::max(width, kLineLeft + need + (kDesignWidth - kLineLeft - kLineWidth));
    }
    int height = kDesignHeight;
    // Uses isHidden, not isVisible: RefreshLink also runs from Refresh while the dialog itself is
    // hidden, and isVisible would then be false for every child.
    if (!LabelLink->isHidden()) {
        const QSize link = LabelLink->sizeHint();
        LabelLink->setGeometry(kLineLeft, kLinkTop, link.width(), link.height());
        width = std::max(width, kLineLeft + link.width() + 10);
        const QSize button = ButtonCopy->sizeHint();
        const int buttonTop = kLinkTop + link.height() + 8;
        // The button is right-aligned 10 pixels inside the final width, which already counts the
        // link. With a link 40 high, buttonTop is 88 + 40 + 8 = 136.
        ButtonCopy->setGeometry(width - 10 - button.width(), buttonTop, button.width(), button.height());
        height = buttonTop + button.height() + 8;
    }
    // Resizes only on a real change, so the once-a-second refresh does not move an unchanged
    // window.
    if (size() != QSize(width, height)) {
        setFixedSize(width, height);
        if (isVisible()) Place();  // keeps its place relative to the desktop's lower right corner
    }
}

QPoint TInfoForm::PlaceOnDesktop(const QRect &desktop, const QSize &window) {
    // On a 1920x1080 desktop at 0,0, a 250x120 window goes to (1920 - 250 - 10, 1080 - 120 - 40) =
    // (1660, 920).
    return {desktop.x() + desktop.width() - window.width() - 10, desktop.y() + desktop.height() - window.height() - 40};
}

void TInfoForm::Place() {
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    // The outer size, title bar and border included, where the window system
    // has told it; the client size otherwise.
    const QSize frame = frameGeometry().size() - geometry().size();
    // When the frame difference is not a valid size, only the client size is used.
    placedOuter_ = size() + (frame.isValid() ? frame : QSize(0, 0));
    // The virtual geometry is the rectangle around all screens, so with several screens the window
    // goes to that rectangle's corner.
    move(PlaceOnDesktop(screen->virtualGeometry(), placedOuter_));
}

void TInfoForm::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    // The link lines are read again first, so the window is sized to current text before it is
    // placed.
    RefreshLink();
    Place();
}

void TInfoForm::moveEvent(QMoveEvent *event) {
    QDialog::moveEvent(event);
    // The window manager adds its frame after the first show: place the
    // window again once for the size it really has.
    if (!isVisible()) return;
    const QSize frame = frameGeometry().size() - geometry().size();
    // The move made by Place itself reports the size it placed for and ends here, so placing does
    // not repeat.
    if (size() + (frame.isValid() ? frame : QSize(0, 0)) != placedOuter_) Place();
}
