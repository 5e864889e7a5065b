// What a screen reader gets from the windows: thin adapters over what the
// windows and the panel library already know.
//  - DisplayReader turns the library's item texts (OP_GET_ITEM_TEXT,
//    OP_GET_SOFTKEY) into phrases, lines and soft-key names;
//  - Announcer speaks at most once per interval, keeping what came meanwhile;
//  - TDisplayView is an invisible element over the display: its accessible
//    text is the display's content line by line, and it announces changes;
//  - the accessible interfaces of the buttons (name, the press action that
//    acts as a full press and release), of the display and of the
//    announcement element, installed once as a factory.
#pragma once
#include <QString>
#include <QStringList>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "kellibrary.h"
#include "keltimer.h"

class TKelButton;

// The meaning of a soft-key symbol (1..90) in words, or null when it has none.
const char *SoftKeySymbolMeaning(int symbol);

class DisplayReader {
public:
    // One item's content as words, with its box in display pixels.
    struct Phrase {
        int id;
        int left, top, right, bottom;
        QString text;
        int kind;  // KEL_ITEM_
    };

    void SetLibrary(KelLibrary *library) { lib_ = library; }

    // Every item that shows something, top to bottom, then left to right.
    std::vector<Phrase> Phrases() const;
    // Phrases on one row of the display share a line.
    static QStringList Lines(const std::vector<Phrase> &phrases);
    // "Soft key n: label": n counts the left column 1..4 and the right column
    // 5..8 from the top (the keys F1..F8); without a label the symbol's meaning,
    // without either the number alone. `tag` is the key's library index 0..7.
    QString SoftKeyName(int tag) const;
    static int SoftKeyNumber(int tag) { return tag % 2 == 0 ? tag / 2 + 1 : tag / 2 + 5; }

    // The words for one item's content (kind and text from OP_GET_ITEM_TEXT).
    static QString ItemWords(int id, int kind, const QString &text, int symbol);

private:
    KelLibrary *lib_ = nullptr;
};

// Speaks through `speak` at most once per `gapMs`: a message that comes within
// the gap waits for its end and is spoken together with whatever else came
// meanwhile. Display changes replace each other (only the newest is spoken);
// messages are all kept, in order.
class Announcer {
public:
    Announcer(KelClock &clock, std::function<void(const QString &)> speak, int gapMs = 500);
    void DisplayChanged(const QString &text);
    void Message(const QString &text);

private:
    void Due();
    void SpeakNow();

    KelClock &clock_;
    std::function<void(const QString &)> speak_;
    int gapMs_;
    std::unique_ptr<KelTimer> timer_;
    int64_t lastSpoken_ = INT64_MIN / 2;
    QStringList messages_;
    QString display_;
};

// The element that carries announcements: its accessible role is a
// notification and its name the last announcement.
class TAnnouncementElement : public QWidget {
    Q_OBJECT
public:
    explicit TAnnouncementElement(QWidget *parent);
    QString Message() const { return message_; }
    // New name, then the name change and a "showing" event, as notifications do.
    void Show(const QString &message);

private:
    QString message_;
};

// An invisible element over the display area: mouse presses pass through to the
// window (touches), the keyboard can focus it, and assistive technology reads
// the display's text from it.
class TDisplayView : public QWidget {
    Q_OBJECT
public:
    // Reading waits this long after the display changed, so that a page drawn
    // by many packets is read once.
    static constexpr int kSettleMs = 100;

    TDisplayView(KelClock &clock, QWidget *parent);
    ~TDisplayView() override;

    void SetLibrary(KelLibrary *library) { reader_.SetLibrary(library); }
    // The soft-key buttons by tag, named from the display.
    void SetSoftKeys(const std::array<TKelButton *, 8> &keys) { softKeys_ = keys; }
    // Lines shown while the display is covered (the "OFF" panel), else empty.
    void SetCover(std::function<QStringList()> cover) { cover_ = std::move(cover); }

    // The display changed: read it again soon while assistive technology
    // listens, else when it next asks. Safe inside a library call.
    void Invalidated();
    // Reads the display now: soft-key names, text, announcement of what is new.
    void Refresh();
    void RefreshIfChanged() {
        if (dirty_ && !(busy_ && busy_())) Refresh();
    }
    // True while the library may not be called (inside one of its calls); a
    // question asked then is answered from the last reading.
    void SetBusy(std::function<bool()> busy) { busy_ = std::move(busy); }
    // Reads after every change even without a listener (tests, a log).
    void SetAlwaysRead(bool on) { alwaysRead_ = on; }
    bool Listening() const;
    // Announces a message (room name, link state) within the same rate limit.
    void Announce(const QString &text) { announcer_.Message(text); }

    QString Text() const { return text_; }
    // The element whose name carries the announcements.
    QWidget *AnnouncementElement() const { return announcement_; }
    QString LastAnnouncement() const { return lastAnnouncement_; }

signals:
    // Each announcement as it is spoken.
    void announced(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void Speak(const QString &text);

    DisplayReader reader_;
    Announcer announcer_;
    std::unique_ptr<KelTimer> settle_;
    std::array<TKelButton *, 8> softKeys_{};
    std::function<QStringList()> cover_;
    std::function<bool()> busy_;
    std::vector<DisplayReader::Phrase> phrases_;
    bool covered_ = false;
    bool dirty_ = true;
    bool alwaysRead_ = false;
    QString text_;
    QString lastAnnouncement_;
    TAnnouncementElement *announcement_ = nullptr;
};

// Installs the accessible interfaces of TKelButton, TDisplayView and the
// announcement element (once per process; later calls do nothing).
void InstallAccessibleFactory();
