/*
 * Shows a popup list under an anchor widget and reports the index of the picked entry through a
 * callback. The constructor fixes the entries and the size; popup() then places and shows the
 * menu. Mouse and keyboard both move one shared highlight, and a click or a confirming key ends in
 * choose(). Painting and hit testing both go through entryRect(), so what is drawn and what is
 * clickable agree. Closing also deletes the menu, so it must be created with new and not used
 * afterwards.
 */
#include "core/widgets/table/table_maker_menu.h"

#include "core/theme/app_theme.h"
#include "core/widgets/table/table_maker_icons.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

namespace {
constexpr int kPadding = 6;      // above the caption and below the last entry
constexpr int kSide = 12;        // left and right of the content
// Reserved in every row, though only the current entry draws a check, so that the labels line up.
constexpr int kCheckColumn = 22;
constexpr int kIconColumn = 26;
constexpr int kMinWidth = 200;
} // namespace

// The highlight starts on the current entry, or on the first when current is out of range.
// current_ keeps the value as given, so -1 simply means no row is checked. The highlight's
// initializer reads entries_, which must therefore stay declared before highlighted_.
TableMakerChoiceMenu::TableMakerChoiceMenu(QWidget *anchor, const QString &caption, std::vector<Entry> entries,
                                           int current, std::function<void(int)> chosen)
    : QFrame(anchor, Qt::Popup | Qt::FramelessWindowHint),
      anchor_(anchor),
      caption_(caption),
      entries_(std::move(entries)),
      current_(current),
      highlighted_(current >= 0 && current < int(entries_.size()) ? current : 0),
      chosen_(std::move(chosen)) {
    setAttribute(Qt::WA_DeleteOnClose);
    // Without tracking, move events arrive only while a button is held, and the highlight would
    // not follow a hovering pointer.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // One entry with an icon is enough to reserve the icon column for all rows. This must be
    // settled before the resize below, because sizeHint() reads it.
    for (const Entry &e : entries_)
        if (!e.icon.isNull()) withIcons_ = true;
    resize(sizeHint());
}

QSize TableMakerChoiceMenu::sizeHint() const {
    QFont f = font();
    f.setPixelSize(AppTheme::pixelSize(AppTheme::TextRole::body));
    const QFontMetrics fm(f);
    int widest = fm.horizontalAdvance(caption_);
    for (const Entry &e : entries_) widest = std::max(widest, fm.horizontalAdvance(e.label));
    // With icons and a widest text of 150 this gives 12 + 22 + 26 + 150 + 12 + 8 = 230. Without
    // icons and with 100 it gives 154, which the minimum raises to 200.
    const int w = kSide + kCheckColumn + (withIcons_ ? kIconColumn : 0) + widest + kSide + 8;
    const int h = kPadding + kCaptionHeight + int(entries_.size()) * kRowHeight + kPadding;
    return {std::max(kMinWidth, w), h};
}

QRect TableMakerChoiceMenu::entryRect(int index) const {
    if (index < 0 || index >= int(entries_.size())) return {};
    // Inset by one pixel on both sides so the highlight does not cover the border. Index 2 starts
    // at 6 + 30 + 2 * 32 = 100.
    return {1, kPadding + kCaptionHeight + index * kRowHeight, width() - 2, kRowHeight};
}

// Returns -1 over the caption, the padding and the side borders.
int TableMakerChoiceMenu::entryAt(const QPoint &pos) const {
    for (int i = 0; i < int(entries_.size()); ++i)
        if (entryRect(i).contains(pos)) return i;
    return -1;
}

void TableMakerChoiceMenu::popup() {
    if (!anchor_) return;
    QPoint at = anchor_->mapToGlobal(QPoint(0, anchor_->height() + kGap));
    if (const QScreen *screen = anchor_->screen()) {
        // Kept on the screen, or at least within the window it belongs to.
        const QRect area = screen->availableGeometry().united(anchor_->window()->frameGeometry());
        // The inner max keeps the upper bound from falling below the lower one when the menu is
        // wider than the area; std::clamp is undefined for reversed bounds.
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - width())));
        // Flips above the anchor when the bottom would be passed. With an anchor top of 700 and
        // height 30, a menu 138 high and an area bottom of 800, 732 + 138 is too low, so the top
        // becomes 700 - 2 - 138 = 560.
        if (at.y() + height() > area.bottom()) at.setY(anchor_->mapToGlobal(QPoint(0, 0)).y() - kGap - height());
    }
    move(at);
    show();
    setFocus(Qt::PopupFocusReason);
}

void TableMakerChoiceMenu::choose(int index) {
    if (index < 0 || index >= int(entries_.size())) return;
    // Copied to locals because close() schedules the menu for deletion; nothing after it may rely
    // on members.
    auto chosen = chosen_;
    QPointer<QWidget> anchor = anchor_;
    close();
    // Focus returns before the callback runs, so a callback that moves the focus or opens a dialog
    // has the last word.
    if (anchor) anchor->setFocus(Qt::PopupFocusReason);
    if (chosen) chosen(index);
}

void TableMakerChoiceMenu::paintEvent(QPaintEvent *) {
    const auto &c = AppTheme::light().colors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(c.divider);
    p.setBrush(c.surface);
    // The half-pixel inset centres the one-pixel pen on the pixel grid, which keeps the
    // antialiased border crisp.
    p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));

    QFont captionFont = font();
    captionFont.setPixelSize(AppTheme::pixelSize(AppTheme::TextRole::caption));
    captionFont.setWeight(QFont::DemiBold);
    p.setFont(captionFont);
    p.setPen(c.disabled);
    p.drawText(QRect(kSide, kPadding, width() - 2 * kSide, kCaptionHeight), Qt::AlignVCenter | Qt::AlignLeft,
               caption_);
    p.setPen(c.divider);
    p.drawLine(QPointF(8, kPadding + kCaptionHeight - 0.5), QPointF(width() - 8, kPadding + kCaptionHeight - 0.5));

    QFont entryFont = font();
    entryFont.setPixelSize(AppTheme::pixelSize(AppTheme::TextRole::body));
    for (int i = 0; i < int(entries_.size()); ++i) {
        const QRect r = entryRect(i);
        if (i == highlighted_) p.fillRect(r, c.highlightRow);
        int x = kSide;
        if (i == current_)
            p.drawPixmap(x, r.center().y() - 9, table_maker_icons::pixmap(QStringLiteral("check"), c.success, 18,
                                                                          devicePixelRatioF()));
        x += kCheckColumn;
        if (withIcons_) {
            if (!entries_[size_t(i)].icon.isNull())
                entries_[size_t(i)].icon.paint(&p, QRect(x, r.center().y() - 9, 18, 18));
            x += kIconColumn;
        }
        // The font object is shared by the rows, so the weight is set anew for each one.
        entryFont.setWeight(i == current_ ? QFont::DemiBold : QFont::Normal);
        p.setFont(entryFont);
        p.setPen(c.onSurface);
        p.drawText(QRect(x, r.top(), r.right() - x - kSide, r.height()), Qt::AlignVCenter | Qt::AlignLeft,
                   entries_[size_t(i)].label);
    }
}

void TableMakerChoiceMenu::mouseMoveEvent(QMouseEvent *event) {
    const int i = entryAt(event->position().toPoint());
    // Leaving the rows keeps the last highlight, so the keyboard continues from there.
    if (i >= 0 && i != highlighted_) {
        highlighted_ = i;
        update();
    }
}

void TableMakerChoiceMenu::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) return;
    const int i = entryAt(event->position().toPoint());
    if (i >= 0) choose(i);
}

void TableMakerChoiceMenu::keyPressEvent(QKeyEvent *event) {
    const int n = int(entries_.size());
    switch (event->key()) {
    // Down and Up wrap around. With three entries, Up from 0 gives (0 + 3 - 1) % 3 = 2. The test
    // of n avoids a modulo by zero in an empty menu.
    case Qt::Key_Down: highlighted_ = n ? (highlighted_ + 1) % n : 0; update(); return;
    case Qt::Key_Up: highlighted_ = n ? (highlighted_ + n - 1) % n : 0; update(); return;
    case Qt::Key_Home: highlighted_ = 0; update(); return;
    case Qt::Key_End: highlighted_ = std::max(0, n - 1); update(); return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    // In an empty menu the highlight is 0, which choose() rejects, so the menu stays open.
    case Qt::Key_Space: choose(highlighted_); return;
    case Qt::Key_Escape:
    case Qt::Key_Tab:
    case Qt::Key_Backtab: {
        // Dismissal does not call the callback; the anchor is copied first for the same reason as
        // in choose().
        QPointer<QWidget> anchor = anchor_;
        close();
        if (anchor) anchor->setFocus(Qt::PopupFocusReason);
        return;
    }
    default: QFrame::keyPressEvent(event);
    }
}
