/*
 * Turns what the panel library shows into text a screen reader can read, and speaks the changes at
 * a limited rate. DisplayReader asks the library for each item's text and each soft key's label
 * and symbol, then builds sorted phrases and display lines from them. TDisplayView reads these
 * after a settle delay, or when an accessible interface asks, and compares the result with its
 * last reading. It then raises text remove and insert events, renames the soft-key buttons and
 * hands what is new to the Announcer, which joins and rate-limits it before the announcement
 * element carries it. A factory installed once maps the three widget classes to their accessible
 * interfaces.
 */
#include "accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>
#include <algorithm>
#include <set>
#include <utility>

#include "ansitext.h"
#include "kelbutton.h"

// ---------------------------------------------------------------------------
// Soft-key symbols

namespace {

// What each symbol of the display's artwork stands for, by symbol number.
const struct {
    int symbol;
    const char *meaning;
} kSymbolMeanings[] = {
    {1, "Play"},         {2, "Pause"},        {3, "Stop"},         {4, "Record"},       {5, "Next"},
    {6, "Previous"},     {7, "Forward"},      {8, "Rewind"},       {9, "Eject"},        {10, "Play or pause"},
    {11, "Repeat"},      {12, "Shuffle"},     {13, "Up"},          {14, "Down"},        {15, "Left"},
    {16, "Right"},       {17, "Up"},          {18, "Down"},        {19, "Page up"},     {20, "Page down"},
    {21, "Enter"},       {22, "Back"},        {23, "Home"},        {24, "Menu"},        {25, "Check"},
    {26, "Cancel"},      {27, "Information"}, {28, "Help"},        {29, "Speaker"},     {30, "Volume"},
    {31, "Mute"},        {32, "Power"},       {33, "Folder"},      {34, "Music"},       {35, "Music"},
    {36, "Radio"},       {37, "Disc"},        {38, "TV"},          {39, "Headphones"},  {40, "Microphone"},
    {41, "Person"},      {42, "Favourite"},   {43, "Like"},        {44, "Clock"},       {45, "Alarm"},
    {46, "Night"},       {47, "Day"},         {48, "Light"},       {49, "Lock"},        {50, "Settings"},
    {51, "Search"},      {52, "List"},        {53, "Grid"},        {54, "Signal"},      {55, "Internet"},
    {56, "Phone"},       {57, "Camera"},      {58, "Film"},        {59, "Source"},      {60, "Sleep"},
    {61, "Message"},     {62, "OK"},          {63, "Link"},        {64, "Minus"},       {65, "Plus"},
    {66, "Equalizer"},   {67, "Battery"},     {68, "Wireless"},    {69, "Temperature"}, {70, "Shade"},
    {81, "More"},
};

}  // namespace

// Linear search of the table; a number with no entry, such as 75, gives null, and callers then
// fall back to the key's number alone.
const char *SoftKeySymbolMeaning(int symbol) {
    for (const auto &m : kSymbolMeanings)
        if (m.symbol == symbol) return m.meaning;
    return nullptr;
}

// ---------------------------------------------------------------------------
// DisplayReader

namespace {

// Display item ids lie below this (the table's largest is 124).
constexpr int kItemIdLimit = 128;
// Phrases whose tops are closer than this share a line.
constexpr int kLineSlack = 5;

}  // namespace

QString DisplayReader::ItemWords(int id, int kind, const QString &text, int symbol) {
    switch (kind) {
    // Text and ticker items are trimmed and their runs of whitespace collapsed: "  Track\t 1 "
    // becomes "Track 1".
    case KEL_ITEM_TEXT:
    case KEL_ITEM_TICKER: {
        QString t = text;
        t.replace(QLatin1Char('\t'), QLatin1Char(' '));
        return t.simplified();
    }
    case KEL_ITEM_SOFTKEY: {
        const QString label = text.simplified();
        // A label wins over the symbol; with neither, the empty result makes Phrases drop the item
        // and SoftKeyName say the number alone.
        if (!label.isEmpty()) return label;
        const char *meaning = SoftKeySymbolMeaning(symbol);
        return meaning ? QString::fromLatin1(meaning) : QString();
    }
    case KEL_ITEM_NUMBER: return text;
    case KEL_ITEM_DIAL: return QStringLiteral("Dial %1").arg(text);
    // Meter item 111 is spoken as "Volume", every other meter as "Level".
    case KEL_ITEM_METER: return id == 111 ? QStringLiteral("Volume %1").arg(text) : QStringLiteral("Level %1").arg(text);
    case KEL_ITEM_BAR: return QStringLiteral("Position %1").arg(text);
    default: return QString();  // empty items and pictures
    }
}

std::vector<DisplayReader::Phrase> DisplayReader::Phrases() const {
    std::vector<Phrase> out;
    if (!lib_) return out;
    // Every id from 1 to 127 is queried; a null text pointer or an empty kind skips the id.
    for (int id = 1; id < kItemIdLimit; ++id) {
        KelItemInfo info{};
        const intptr_t r = lib_->Exec(OP_GET_ITEM_TEXT, id, reinterpret_cast<intptr_t>(&info));
        if (r == 0 || info.kind == KEL_ITEM_EMPTY) continue;
        const QString text = FromAnsi(reinterpret_cast<const char *>(r));
        int32_t symbol = 0;
        // The soft-key call takes the item id minus one, the same mapping SoftKeyName reverses
        // with tag + 1.
        if (info.kind == KEL_ITEM_SOFTKEY) lib_->Exec(OP_GET_SOFTKEY, id - 1, reinterpret_cast<intptr_t>(&symbol));
        const QString words = ItemWords(id, info.kind, text, symbol);
        if (!words.isEmpty()) out.push_back({id, info.left, info.top, info.right, info.bottom, words, info.kind});
    }
    // Stable, so phrases with equal top and left keep id order.
    std::stable_sort(out.begin(), out.end(), [](const Phrase &a, const Phrase &b) {
        return a.top != b.top ? a.top < b.top : a.left < b.left;
    });
    return out;
}

// Rows are grouped greedily from each row's first top. With tops 10, 13 and 16, the first two
// share a line (13 - 10 < 5), and 16 starts a new one (16 - 10 = 6). Each row is then re-sorted by
// left, because a phrase lower by a few pixels may stand further left.
QStringList DisplayReader::Lines(const std::vector<Phrase> &phrases) {
    QStringList lines;
    size_t i = 0;
    while (i < phrases.size()) {
        const int top = phrases[i].top;
        std::vector<const Phrase *> row;
        while (i < phrases.size() && phrases[i].top - top < kLineSlack) row.push_back(&phrases[i++]);
        std::stable_sort(row.begin(), row.end(), [](const Phrase *a, const Phrase *b) { return a->left < b->left; });
        QStringList parts;
        for (const Phrase *p : row) parts << p->text;
        lines << parts.join(QStringLiteral("   "));
    }
    return lines;
}

// The tag is numbered by SoftKeyNumber: tag 3 gives 3 / 2 + 5 = 6, so the result might be "Soft
// key 6: Play". Without a library, or when the library returns no text, the number alone is used.
QString DisplayReader::SoftKeyName(int tag) const {
    const QString number = QStringLiteral("Soft key %1").arg(SoftKeyNumber(tag));
    if (!lib_) return number;
    int32_t symbol = 0;
    const intptr_t r = lib_->Exec(OP_GET_SOFTKEY, tag, reinterpret_cast<intptr_t>(&symbol));
    if (r == 0) return number;
    const QString words = ItemWords(tag + 1, KEL_ITEM_SOFTKEY, FromAnsi(reinterpret_cast<const char *>(r)), symbol);
    return words.isEmpty() ? number : number + QStringLiteral(": ") + words;
}

// ---------------------------------------------------------------------------
// Announcer

Announcer::Announcer(KelClock &clock, std::function<void(const QString &)> speak, int gapMs)
    : clock_(clock), speak_(std::move(speak)), gapMs_(gapMs), timer_(clock.CreateTimer()) {
    // The timer fires once per pending gap; Due disables it again.
    timer_->OnTimer = [this] { Due(); };
}

void Announcer::DisplayChanged(const QString &text) {
    display_ = text;
    SpeakNow();
}

void Announcer::Message(const QString &text) {
    if (text.isEmpty()) return;
    messages_ << text;
    SpeakNow();
}

void Announcer::SpeakNow() {
    // While a wait is pending, new text only accumulates and goes out with the pending batch.
    if (timer_->Enabled()) return;  // waiting for the gap to end
    // With a 500 ms gap, last speech at 1000 and now 1200, the wait is 300 ms. lastSpoken_ starts
    // far in the past, so the first text is spoken at once.
    const int64_t wait = lastSpoken_ + gapMs_ - clock_.NowMs();
    if (wait > 0) {
        timer_->SetInterval(int(wait));
        timer_->SetEnabled(true);
        return;
    }
    Due();
}

// Messages come first in arrival order, then the newest display text, joined by ". ", as in
// "Kitchen. Track 2". When there is nothing to say, lastSpoken_ is left alone, so the gap does not
// restart.
void Announcer::Due() {
    timer_->SetEnabled(false);
    QStringList parts = messages_;
    if (!display_.isEmpty()) parts << display_;
    messages_.clear();
    display_.clear();
    if (parts.isEmpty()) return;
    lastSpoken_ = clock_.NowMs();
    speak_(parts.join(QStringLiteral(". ")));
}

// ---------------------------------------------------------------------------
// Elements

TAnnouncementElement::TAnnouncementElement(QWidget *parent) : QWidget(parent) {
    // A zero-size widget that takes no mouse or focus; it exists only to carry accessibility
    // events.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    resize(0, 0);
}

void TAnnouncementElement::Show(const QString &message) {
    message_ = message;
    QAccessibleEvent name(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&name);
    QAccessibleEvent show(this, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&show);
}

TDisplayView::TDisplayView(KelClock &clock, QWidget *parent)
    : QWidget(parent),
      announcer_(clock, [this](const QString &text) { Speak(text); }),
      settle_(clock.CreateTimer()) {
    InstallAccessibleFactory();
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(QStringLiteral("Display"));
    settle_->SetInterval(kSettleMs);
    // The settle timer acts as a one-shot. While the library is busy, Invalidated restarts it, so
    // the read is retried kSettleMs later with dirty_ still set.
    settle_->OnTimer = [this] {
        settle_->SetEnabled(false);
        if (busy_ && busy_()) {
            Invalidated();  // try again later
            return;
        }
        Refresh();
    };
    announcement_ = new TAnnouncementElement(this);
}

TDisplayView::~TDisplayView() = default;

bool TDisplayView::Listening() const { return alwaysRead_ || QAccessible::isActive(); }

// With no listener only dirty_ is set; the reading then happens on the next RefreshIfChanged,
// which the accessible interfaces call before answering.
void TDisplayView::Invalidated() {
    dirty_ = true;
    if (Listening()) settle_->SetEnabled(true);
}

void TDisplayView::Refresh() {
    settle_->SetEnabled(false);
    dirty_ = false;
    const QStringList cover = cover_ ? cover_() : QStringList();
    const bool covered = !cover.isEmpty();
    // While covered, the library is not read at all.
    std::vector<DisplayReader::Phrase> phrases = covered ? std::vector<DisplayReader::Phrase>{} : reader_.Phrases();

    for (int tag = 0; tag < 8; ++tag) {
        TKelButton *k = softKeys_[size_t(tag)];
        if (!k) continue;
        const QString name = covered ? QStringLiteral("Soft key %1").arg(DisplayReader::SoftKeyNumber(tag))
                                     : reader_.SoftKeyName(tag);
        // The name is compared first so that an unchanged key raises no event.
        if (k->accessibleName() != name) k->setAccessibleName(name);  // raises the name change
    }

    const QString text = covered ? cover.join(QLatin1Char('\n')) : DisplayReader::Lines(phrases).join(QLatin1Char('\n'));
    // What is new since the last reading, top to bottom; a change of cover says it all.
    QStringList fresh;
    // When the cover comes or goes, the whole new content is announced; cover lines are joined
    // with commas there.
    if (covered != covered_) {
        fresh << (covered ? cover.join(QStringLiteral(", ")) : text);
    } else if (!covered) {
        // A phrase is new when its (id, text) pair was not in the last reading: a changed text or
        // a new item counts, a phrase that only moved does not, and vanished phrases announce
        // nothing.
        std::set<std::pair<int, QString>> before;
        for (const auto &p : phrases_) before.insert({p.id, p.text});
        // A ticker grows by a character at a time: it is read with the
        // display, not announced at every step.
        for (const auto &p : phrases)
            if (p.kind != KEL_ITEM_TICKER && !before.count({p.id, p.text})) fresh << p.text;
    }
    covered_ = covered;
    phrases_ = std::move(phrases);
    // A change is reported as removal of the whole old text and insertion of the whole new text,
    // both at offset 0.
    if (text != text_) {
        const QString old = text_;
        text_ = text;
        if (!old.isEmpty()) {
            QAccessibleTextRemoveEvent removed(this, 0, old);
            QAccessible::updateAccessibility(&removed);
        }
        if (!text.isEmpty()) {
            QAccessibleTextInsertEvent inserted(this, 0, text);
            QAccessible::updateAccessibility(&inserted);
        }
    }
    // Removes an empty entry, as when the cover lifts from an empty display, so that nothing blank
    // is announced.
    fresh.removeAll(QString());
    // A display change replaces any display text still waiting in the announcer.
    if (!fresh.isEmpty()) announcer_.DisplayChanged(fresh.join(QStringLiteral(", ")));
}

void TDisplayView::Speak(const QString &text) {
    // The text is kept for LastAnnouncement, becomes the element's name and is emitted to
    // listeners, in that order.
    lastAnnouncement_ = text;
    announcement_->Show(text);
    emit announced(text);
}

void TDisplayView::paintEvent(QPaintEvent *) {
    // Nothing of its own but the keyboard focus, drawn as a dotted frame.
    if (!hasFocus()) return;
    QPainter p(this);
    QPen pen(Qt::white);
    pen.setStyle(Qt::DotLine);
    p.setPen(pen);
    // The -1 adjustment keeps the right and bottom edges inside the widget.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

// ---------------------------------------------------------------------------
// Accessible interfaces

namespace {

// A TKelButton: named by its accessible name or caption; "Press" is a whole
// press and release, so that buttons that act on mouse down and up (soft keys,
// volume, Power) work as their click does.
class KelButtonAccessible : public QAccessibleWidget {
public:
    explicit KelButtonAccessible(TKelButton *b) : QAccessibleWidget(b, QAccessible::Button) {}
    TKelButton *button() const { return static_cast<TKelButton *>(widget()); }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) {
            // Soft keys are named from the display: read it if it changed unseen.
            if (QWidget *w = button()->window())
                if (auto *display = w->findChild<TDisplayView *>()) display->RefreshIfChanged();
            if (!button()->accessibleName().isEmpty()) return button()->accessibleName();
            if (!button()->text().isEmpty()) return button()->text();
            // With neither a name nor a caption, the button supplies its own name.
            return button()->EmptyCaptionName();
        }
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.pressed = button()->isDown();
        return s;
    }
    QStringList actionNames() const override { return QStringList{pressAction()} + QAccessibleWidget::actionNames(); }
    void doAction(const QString &action) override {
        // A disabled button ignores the action; otherwise it gets a key press, then a key release,
        // with no gap between them.
        if (action == pressAction()) {
            if (!button()->isEnabled()) return;
            button()->KeyPress();
            button()->KeyRelease();
            return;
        }
        QAccessibleWidget::doAction(action);
    }
};

// The display: static text whose content the text interface gives.
class DisplayAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit DisplayAccessible(TDisplayView *v) : QAccessibleWidget(v, QAccessible::StaticText) {}
    TDisplayView *view() const { return static_cast<TDisplayView *>(widget()); }

    QString text(QAccessible::Text t) const override {
        view()->RefreshIfChanged();
        if (t == QAccessible::Name) return view()->accessibleName();
        // Value and Description both give the display's text, lines separated by newlines.
        if (t == QAccessible::Value || t == QAccessible::Description) return view()->Text();
        return QAccessibleWidget::text(t);
    }
    void *interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface *>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    // Read-only text without selections; the cursor stays at its start.
    void selection(int, int *start, int *end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    // The range is clamped to the text, and a negative end means the end of the text. For a
    // 10-character text, (4, -1) gives mid(4, 6), and a start of 12 is clamped to 10, which gives
    // an empty string.
    QString text(int start, int end) const override {
        view()->RefreshIfChanged();
        const QString t = view()->Text();
        start = std::clamp(start, 0, int(t.size()));
        end = end < 0 ? int(t.size()) : std::clamp(end, start, int(t.size()));
        return t.mid(start, end - start);
    }
    int characterCount() const override {
        view()->RefreshIfChanged();
        return int(view()->Text().size());
    }
    QRect characterRect(int) const override { return QRect(); }
    int offsetAtPoint(const QPoint &) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    // Every offset reports an empty attribute run at itself.
    QString attributes(int offset, int *start, int *end) const override {
        *start = *end = offset;
        return QString();
    }
};

class AnnouncementAccessible : public QAccessibleWidget {
public:
    explicit AnnouncementAccessible(TAnnouncementElement *e) : QAccessibleWidget(e, QAccessible::Notification) {}
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) return static_cast<TAnnouncementElement *>(widget())->Message();
        return QAccessibleWidget::text(t);
    }
};

// Interfaces are chosen by class name; null leaves the object to the other installed factories and
// Qt's default interfaces.
QAccessibleInterface *Factory(const QString &className, QObject *object) {
    if (className == QLatin1String("TKelButton")) return new KelButtonAccessible(static_cast<TKelButton *>(object));
    if (className == QLatin1String("TDisplayView")) return new DisplayAccessible(static_cast<TDisplayView *>(object));
    if (className == QLatin1String("TAnnouncementElement"))
        return new AnnouncementAccessible(static_cast<TAnnouncementElement *>(object));
    return nullptr;
}

}  // namespace

void InstallAccessibleFactory() {
    // A function-local static is initialised once, so the factory is installed only once however
    // often this is called.
    static const bool installed = [] {
        QAccessible::installFactory(&Factory);
        return true;
    }();
    (void)installed;
}
