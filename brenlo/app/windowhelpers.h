// Small pieces shared by the program's windows.
#pragma once
#include <QFont>
#include <QPixmap>
#include <QPoint>
#include <QRegion>
#include <QString>
#include <cstdint>

class QWidget;

// The windows' font (Tahoma, or a close sans-serif where it is missing) at a
// pixel height.
QFont DesignFont(int pixelHeight);

// The family of the display font, registered once from the library's
// resource 24000; empty when the library has no font to give.
QString DisplayFontFamily();

// The logotype: character 255 of the display font (or the word "ORVANTA"
// when the font is missing), black on transparent, fitted into size.
QPixmap LogoPixmap(const QSize &size);

// Sets a font given in pixels smaller, in proportion, where text in it is
// wider than width (a logotype is shrunk to fit rather than cut).
void ShrinkToWidth(QFont &f, const QString &text, int width);

// A rounded rectangle from (0, 0) to (width, height), right and bottom
// exclusive, whose corners are ellipses `corner` pixels wide and high.
QRegion RoundedWindowRegion(int width, int height, int corner);

// Frameless top-level flags with or without stay-on-top. Changing the flags
// hides a visible window: it is shown again at the same place with its mask.
void SetWindowStayOnTop(QWidget *window, bool onTop);

// Shows the window and puts it in front of the others; its stay-on-top style
// stays as it was.
void BringWindowToFront(QWidget *window);

// Gives every TKelButton owned by window (in the order they were created) the
// background colour and then the border colour.
void ColorButtons(QWidget *window, uint32_t background, uint32_t border);

// Window coordinates are held within what the display server can place.
int ClampCoordinate(int32_t v);

// Where a window of the given size may go: the wanted place when any part of
// it (at least 32 x 32 pixels, or the whole window when smaller) lies on a
// screen; otherwise the top-left corner of the primary screen's free area.
QPoint ReachablePosition(const QPoint &wanted, const QSize &size);
