/*
 * Draws a labelled switch by hand on top of QAbstractButton, which supplies the checked state,
 * clicks and keyboard handling. sizeHint() and paintEvent() share the constants below, so a change
 * to the geometry has to suit both.
 */
#include "features/store/settings/settings_switch.h"

#include "core/theme/app_theme.h"

#include <QPainter>

namespace {
constexpr int kTrackWidth = 36;
constexpr int kTrackHeight = 20;
constexpr int kThumb = 14;
constexpr int kInset = 6;  // room for the focus ring around the track
constexpr int kGap = 12;
} // namespace

SettingsSwitch::SettingsSwitch(const QString &text, QWidget *parent) : QAbstractButton(parent) {
    setText(text);
    setAccessibleName(text);
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // In a layout the switch grows no wider than its hint, so the clickable area ends with the
    // text.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

QSize SettingsSwitch::sizeHint() const {
    const int textWidth = fontMetrics().horizontalAdvance(text());
    return {kInset + kTrackWidth + kGap + textWidth + kInset, AppTheme::Size::control};
}

void SettingsSwitch::paintEvent(QPaintEvent *) {
    const auto c = AppTheme::light().colors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool on = isChecked();
    const QRectF track(kInset, (height() - kTrackHeight) / 2.0, kTrackWidth, kTrackHeight);
    p.setPen(Qt::NoPen);
    // Disabled wins over checked: the thumb's side alone then shows the state.
    p.setBrush(!isEnabled() ? c.disabledFill : on ? c.primary : c.outline);
    p.drawRoundedRect(track, kTrackHeight / 2.0, kTrackHeight / 2.0);
    const double margin = (kTrackHeight - kThumb) / 2.0;
    // The margin is (20 - 14) / 2 = 3, so the thumb starts at 6 + 3 = 9 when off and 42 - 3 - 14 =
    // 25 when on.
    const double x = on ? track.right() - margin - kThumb : track.left() + margin;
    p.setBrush(c.surface);
    p.drawEllipse(QRectF(x, track.top() + margin, kThumb, kThumb));
    if (hasFocus()) {
        p.setPen(QPen(c.primary, 2));
        p.setBrush(Qt::NoBrush);
        // Three pixels out plus half the 2-pixel pen reaches 4, within the inset of 6, so the ring
        // is not clipped at the left edge.
        p.drawRoundedRect(track.adjusted(-3, -3, 3, 3), kTrackHeight / 2.0 + 3, kTrackHeight / 2.0 + 3);
    }
    p.setPen(isEnabled() ? c.onSurface : c.disabled);
    p.setFont(font());
    const QRect textRect(kInset + kTrackWidth + kGap, 0, width() - (kInset + kTrackWidth + kGap), height());
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, text());
}
