/*
 * Shows a floating panel of self-painted rows while the keyboard focus stays in the field. The
 * setters store state and then either repaint or, when the height may change, go through relayout;
 * showUnder works out position and room, lays out, shows the panel and starts an application-wide
 * event filter. That filter turns a press outside the panel into onOutsideClick and swallows it
 * together with its release, so it can stay installed for a moment after the panel is hidden. The
 * inner Rows widget reads the list's state directly and reports presses through onRowPressed.
 */
#include "core/widgets/pickers/popup_list.h"

#include "core/theme/app_theme.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>
#include <limits>
#include <utility>

namespace {
constexpr int kShadow = 10;    // room for the shadow around the panel
constexpr int kPad = 4;        // inside the panel, above the first and below the last row
constexpr int kEmptyHeight = 40;
constexpr int kRadius = AppTheme::Radius::sm;
} // namespace

// The scrolled content. It keeps only the hovered and pressed row itself; everything else is read
// from list_ at each paint or event, so a change in the list needs just an update() here.
class PopupList::Rows : public QWidget {
public:
    explicit Rows(PopupList *list) : QWidget(list), list_(list) {
        setMouseTracking(true);
        setAttribute(Qt::WA_TranslucentBackground);
        setFocusPolicy(Qt::NoFocus);
    }

    int rowAt(int y) const {
        if (list_->rows_.empty()) return -1;
        const int r = (y - kPad) / list_->rowHeight();
        // The y test is needed because integer division rounds towards zero: y = 1 gives -3 /
        // rowHeight(), which is 0 for rows taller than 3 and would hit the first row from the
        // padding above it. The padding below gives an index equal to the row count and so -1.
        return y >= kPad && r >= 0 && r < static_cast<int>(list_->rows_.size()) ? r : -1;
    }
    QRect rowRect(int i) const { return QRect(kPad, kPad + i * list_->rowHeight(), width() - 2 * kPad, list_->rowHeight()); }

protected:
    void paintEvent(QPaintEvent *) override {
        const AppTheme theme = AppTheme::light();
        const auto &c = theme.colors();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QFont base = theme.font(AppTheme::TextRole::body);
        if (list_->monospace_) {
            base.setFamilies({QStringLiteral("Consolas"), QStringLiteral("Courier New"), QStringLiteral("DejaVu Sans Mono")});
            base.setStyleHint(QFont::Monospace);
        }
        if (list_->rows_.empty()) {
            QFont f = theme.font(AppTheme::TextRole::caption);
            p.setFont(f);
            p.setPen(c.onSurfaceMuted);
            p.drawText(QRect(AppTheme::Spacing::md, 0, width() - 2 * AppTheme::Spacing::md, kEmptyHeight),
                       Qt::AlignVCenter | Qt::AlignLeft, list_->emptyText_);
            return;
        }
        // The empty list has returned above, so the upper bound is at least 0, as std::clamp
        // requires.
        const int highlighted = std::clamp(list_->highlighted_, 0, static_cast<int>(list_->rows_.size()) - 1);
        for (int i = 0; i < static_cast<int>(list_->rows_.size()); ++i) {
            const PopupListRow &row = list_->rows_[i];
            const QRect r = rowRect(i);
            // With marked_ 2 and highlighted 5, row 2 is filled and bold and row 5 gets the hover
            // colour and an outline. When both are the same row, it is filled and outlined.
            const bool lit = (list_->marked_ ? i == *list_->marked_ : i == highlighted) && row.selectable;
            const bool keyboard = list_->marked_ && i == highlighted && row.selectable;
            if (lit) {
                p.setPen(Qt::NoPen);
                p.setBrush(c.highlightRow);
                p.drawRoundedRect(r, 4, 4);
            } else if ((i == hover_ || keyboard) && row.selectable) {
                p.setPen(Qt::NoPen);
                p.setBrush(c.surfaceVariant);
                p.drawRoundedRect(r, 4, 4);
            }
            if (keyboard) {
                p.setPen(QPen(c.primary, 1));
                p.setBrush(Qt::NoBrush);
                // Inset by half a pixel so that the 1-pixel antialiased pen covers whole pixels
                // instead of blurring over two.
                p.drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
            }
            QFont f = base;
            f.setWeight(lit ? QFont::Bold : QFont::Medium);
            p.setFont(f);
            int x = r.left() + AppTheme::Spacing::sm;
            if (!row.icon.isNull()) {
                const int s = 16;
                row.icon.paint(&p, QRect(x, r.center().y() - s / 2 + 1, s, s));
                x += s + AppTheme::Spacing::sm;
            }
            p.setPen(row.muted ? c.onSurfaceMuted : c.onSurface);
            const QString text = row.text.isEmpty() ? QStringLiteral(" ") : row.text;
            const QFontMetrics fm(f);
            // Reserved before the text is elided, so that a long text cannot push the tag out of
            // the row. Of the 24 pixels, 12 are the padding inside the tag.
            const int tagRoom = row.tag.isEmpty() ? 0 : QFontMetrics(theme.font(AppTheme::TextRole::caption)).horizontalAdvance(row.tag) + 24;
            const QString shown = fm.elidedText(text, Qt::ElideRight, r.right() - x - AppTheme::Spacing::sm - tagRoom);
            p.drawText(QRect(x, r.top(), r.right() - x, r.height()), Qt::AlignVCenter | Qt::AlignLeft, shown);
            if (!row.tag.isEmpty()) {
                const QFont tf = theme.font(AppTheme::TextRole::caption);
                const QFontMetrics tfm(tf);
                const int tx = x + fm.horizontalAdvance(shown) + AppTheme::Spacing::sm;
                const QRect tagRect(tx, r.center().y() - tfm.height() / 2 - 1, tfm.horizontalAdvance(row.tag) + 12,
                                    tfm.height() + 2);
                p.setPen(Qt::NoPen);
                p.setBrush(c.surfaceVariant);
                p.drawRoundedRect(tagRect, tagRect.height() / 2.0, tagRect.height() / 2.0);
                p.setFont(tf);
                p.setPen(c.onSurfaceMuted);
                p.drawText(tagRect, Qt::AlignCenter, row.tag);
            }
        }
    }

    void mousePressEvent(QMouseEvent *e) override {
        const int r = rowAt(e->position().toPoint().y());
        pressed_ = r;
        // One click calls onRowPressed twice, here and again on release over the same row, so the
        // receiver must accept both calls.
        if (r >= 0 && list_->rows_[r].selectable && list_->onRowPressed) list_->onRowPressed(r);
    }
    void mouseReleaseEvent(QMouseEvent *e) override {
        const int r = rowAt(e->position().toPoint().y());
        const bool tap = r >= 0 && r == pressed_;
        // Cleared before the callback, so no old press is left for a later release. The row was
        // looked up anew above, against the rows as they are now.
        pressed_ = -1;
        if (tap && list_->rows_[r].selectable && list_->onRowPressed) list_->onRowPressed(r);
    }
    void mouseMoveEvent(QMouseEvent *e) override {
        const int r = rowAt(e->position().toPoint().y());
        if (r != hover_) {
            hover_ = r;
            update();
        }
    }
    void leaveEvent(QEvent *) override {
        hover_ = -1;
        update();
    }

private:
    PopupList *list_;
    int pressed_ = -1;
    int hover_ = -1;
};

// The parent is the field's window, not the field, so the panel is destroyed with that window. The
// field may go earlier; owner_ is a QPointer and then reads as null.
PopupList::PopupList(QWidget *owner)
    : QWidget(owner ? owner->window() : nullptr,
              Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint),
      owner_(owner) {
    setObjectName(QStringLiteral("popupList"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setWidgetResizable(true);
    scroll_->viewport()->setAutoFillBackground(false);
    scroll_->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    rowsWidget_ = new Rows(this);
    // setWidget gives rowsWidget_ a new parent inside the scroll area, so Rows reaches the list
    // through list_ and not through its parent.
    scroll_->setWidget(rowsWidget_);
}

PopupList::~PopupList() { watchOutside(false); }

int PopupList::rowHeight() const { return AppTheme::Size::listRow; }

void PopupList::setRows(std::vector<PopupListRow> rows) {
    rows_ = std::move(rows);
    relayout();
}

void PopupList::setHighlighted(int index) {
    highlighted_ = rows_.empty() ? 0 : std::clamp(index, 0, static_cast<int>(rows_.size()) - 1);
    rowsWidget_->update();
    if (!rows_.empty()) {
        const QRect r = rowsWidget_->rowRect(highlighted_);
        // The margin is counted from the row's centre: half a row plus kPad brings the whole row
        // and the padding beside it into view, not just its middle line.
        scroll_->ensureVisible(r.center().x(), r.center().y(), 0, r.height() / 2 + kPad);
    }
}

void PopupList::setMarked(std::optional<int> row) {
    marked_ = row;
    rowsWidget_->update();
}

void PopupList::setMaxHeight(int height) {
    maxHeight_ = height;
    relayout();
}

void PopupList::setEmptyText(const QString &text) {
    emptyText_ = text;
    rowsWidget_->update();
}

void PopupList::setMonospace(bool on) {
    monospace_ = on;
    rowsWidget_->update();
}

int PopupList::contentHeight() const {
    return rows_.empty() ? kEmptyHeight : static_cast<int>(rows_.size()) * rowHeight() + 2 * kPad;
}

// Sizes the panel but does not move it. A list standing above its field is placed by its height,
// so after a change of height showUnder has to run again to put it back against the field.
void PopupList::relayout() {
    const int content = contentHeight();
    // The smallest limit wins: content 400, maximum 260 and room 150 give a panel of 150 that
    // scrolls.
    const int panelHeight = std::min({maxHeight_, content, roomLimit_});
    // The scroll area resizes its widget to the viewport; this minimum keeps the rows at full
    // height, and that is what makes a cut panel scroll.
    rowsWidget_->setMinimumHeight(content);
    resize(width_ + 2 * kShadow, panelHeight + 2 * kShadow);
    scroll_->setGeometry(kShadow, kShadow, width_, panelHeight);
    highlighted_ = rows_.empty() ? 0 : std::clamp(highlighted_, 0, static_cast<int>(rows_.size()) - 1);
    rowsWidget_->update();
    update();
}

void PopupList::showUnder(QWidget *field) {
    QPoint topLeft;
    // Dropped first, so that a limit from an earlier position does not cut the list at this one.
    roomLimit_ = std::numeric_limits<int>::max();
    if (field && field->isVisible() && field->width() > 0) {
        topLeft = field->mapToGlobal(QPoint(0, field->height() + kGap));
        width_ = field->width();
        // The list stays inside the app's window (a dialog's list may run over the window
        // behind it): it opens above the field when there is more room there, else it is
        // cut to the room below and scrolls.
        const QWidget *window = field->window();
        while (window->parentWidget()) window = window->parentWidget()->window();
        const int windowTop = window->mapToGlobal(QPoint(0, 0)).y();
        const int windowBottom = windowTop + window->height();
        const int below = windowBottom - topLeft.y() - kGap;
        // kGap counts twice: once between panel and field, once between panel and window edge.
        const int above = field->mapToGlobal(QPoint(0, 0)).y() - kGap - windowTop - kGap;
        const int wanted = std::min(maxHeight_, contentHeight());
        // Example with kGap 2: a window from y 0 to 600 and a field at 500, 30 high, leave 66
        // below and 496 above. A wanted height of 260 goes above, with its top at 500 - 2 - 260 =
        // 238.
        if (wanted > below && above > below) {
            roomLimit_ = std::max(rowHeight() + 2 * kPad, above);
            topLeft.setY(field->mapToGlobal(QPoint(0, 0)).y() - kGap - std::min(wanted, roomLimit_));
        } else if (wanted > below) {
            // The limit does not drop below one row with its padding, even where that reaches over
            // the window's edge.
            roomLimit_ = std::max(rowHeight() + 2 * kPad, below);
        }
    } else {
        QWidget *window = owner_ ? owner_->window() : nullptr;
        topLeft = window ? window->mapToGlobal(QPoint(0, 40)) : QPoint(0, 40);
        width_ = 240;
    }
    relayout();
    // topLeft is the corner of the visible panel; the widget itself is larger by the shadow margin
    // on each side.
    move(topLeft - QPoint(kShadow, kShadow));
    if (!isVisible()) show();
    raise();
    watchOutside(true);
}

void PopupList::letOpeningPressThrough() {
    // Must follow showUnder, since the flag is not set on a hidden list. It lasts for one press:
    // the filter clears it at the next outside press or at any release on a widget.
    if (isVisible()) openedByPress_ = true;
}

void PopupList::hideList() {
    hide();
    // After a swallowed press the filter stays until the release has come; without it the widget
    // under the pointer would get a release without a press.
    if (!swallowRelease_) watchOutside(false);
}

QRect PopupList::panelGlobalRect() const { return QRect(mapToGlobal(QPoint(kShadow, kShadow)), scroll_->size()); }

QPoint PopupList::rowCenterGlobal(int index) const {
    return rowsWidget_->mapToGlobal(rowsWidget_->rowRect(index).center());
}

void PopupList::paintEvent(QPaintEvent *) {
    const auto &c = AppTheme::light().colors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF panel(kShadow, kShadow, width_, scroll_->height());
    // A soft shadow, deeper below than above.
    for (int i = kShadow; i > 0; --i) {
        const qreal spread = i;
        // Drawn from the widest layer to the narrowest, with alpha rising from 0 at i = 10 to 18
        // at i = 1, so the overlaid layers darken towards the panel.
        QColor shade(0, 0, 0, static_cast<int>(22.0 * (1.0 - qreal(i) / (kShadow + 1)) * (1.0 - qreal(i) / (kShadow + 1))));
        p.setPen(Qt::NoPen);
        p.setBrush(shade);
        p.drawRoundedRect(panel.adjusted(-spread * 0.6, -spread * 0.3, spread * 0.6, spread), kRadius + spread * 0.6,
                          kRadius + spread * 0.6);
    }
    p.setBrush(c.surface);
    p.setPen(QPen(c.divider, 1));
    p.drawRoundedRect(panel.adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
}

void PopupList::watchOutside(bool on) {
    // Repeated calls do nothing, so showUnder can run on every move of the window. qApp is null
    // once the application object is gone.
    if (on == watching_ || !qApp) return;
    watching_ = on;
    if (on) {
        qApp->installEventFilter(this);
    } else {
        openedByPress_ = false;
        qApp->removeEventFilter(this);
        swallowRelease_ = false;
    }
}

bool PopupList::eventFilter(QObject *watched, QEvent *event) {
    // An application-wide filter sees the events of all kinds of objects; only widgets may be cast
    // below.
    if (!watched->isWidgetType()) return false;
    auto *target = static_cast<QWidget *>(watched);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        // Presses on the panel's own rows and scroll bar go through as usual.
        if (!isVisible() || target->window() == this) return false;
        if (std::exchange(openedByPress_, false)) return false;
        // The transparent layer: nothing under it is pressed.
        swallowRelease_ = true;
        // swallowRelease_ has to be set before this call: the handler may call hideList, which
        // reads it to decide whether the filter stays for the release.
        if (onOutsideClick) onOutsideClick();
        return true;
    case QEvent::MouseButtonRelease:
        openedByPress_ = false;
        if (!swallowRelease_ || target->window() == this) return false;
        swallowRelease_ = false;
        // The list was closed between press and release, so the watch that hideList left running
        // ends here.
        if (!isVisible()) watchOutside(false);
        return true;
    case QEvent::Move:
    case QEvent::Resize:
        // The field's window moved: the panel follows.
        if (isVisible() && owner_ && target == owner_->window()) showUnder(owner_);
        return false;
    default: return false;
    }
}
