/*
 * Draws two waiting animations, each repainted by its own timer about every 16 ms. The spinner
 * advances a stored angle on each tick, whereas the line works out its position from elapsed time
 * when it paints, so late ticks do not slow it down.
 */
#include "core/widgets/busy_indicator.h"

#include "core/theme/app_theme.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {
constexpr int kFrameMs = 16;
}

BusySpinner::BusySpinner(int diameter, QWidget *parent)
    : QWidget(parent), diameter_(diameter), timer_(new QTimer(this)) {
    setFixedSize(diameter_, diameter_);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    timer_->setInterval(kFrameMs);
    connect(timer_, &QTimer::timeout, this, [this] {
        // 8 degrees a tick makes a full turn in 45 ticks, about 720 ms.
        angle_ = (angle_ + 8) % 360;
        update();
    });
    hide();
}

void BusySpinner::setRunning(bool running) {
    running_ = running;
    setVisible(running);
    if (running) {
        timer_->start();
    } else {
        timer_->stop();
    }
}

QSize BusySpinner::sizeHint() const { return {diameter_, diameter_}; }

void BusySpinner::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A diameter of 18 gives a pen of 2.25; below 16 the minimum of 2 applies. The circle is inset
    // by half the pen so that the stroke stays inside the widget.
    const double pen = std::max(2.0, diameter_ / 8.0);
    const QRectF r = QRectF(rect()).adjusted(pen / 2, pen / 2, -pen / 2, -pen / 2);
    const QColor accent = AppTheme::light().colors().secondary;
    QColor track = accent;
    track.setAlpha(50);
    p.setPen(QPen(track, pen));
    p.drawEllipse(r);
    p.setPen(QPen(accent, pen, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arcs in sixteenths of a degree, counter-clockwise, so the negated start turns the
    // 100-degree arc clockwise.
    p.drawArc(r, -angle_ * 16, 100 * 16);
}

ProgressLine::ProgressLine(QWidget *parent) : QWidget(parent) {
    setFocusPolicy(Qt::NoFocus);
    setFixedHeight(3);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    tick_.setInterval(kFrameMs);
    connect(&tick_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    clock_.start();
}

QSize ProgressLine::sizeHint() const { return {120, 3}; }

void ProgressLine::showEvent(QShowEvent *) { tick_.start(); }
void ProgressLine::hideEvent(QHideEvent *) { tick_.stop(); }

void ProgressLine::paintEvent(QPaintEvent *) {
    const AppTheme theme = AppTheme::light();
    QPainter p(this);
    p.fillRect(rect(), theme.colors().primaryContainer);
    // One segment of 40 % of the width crossing every 1.4 seconds.
    const qreal w = width();
    const qreal phase = std::fmod(clock_.elapsed() / 1400.0, 1.0);
    const qreal seg = w * 0.4;
    // The segment starts just outside the left edge and ends just past the right one. At width 200
    // it is 80 wide, and half-way through x is -80 + 0.5 * 280 = 60.
    const qreal x = -seg + phase * (w + seg);
    p.fillRect(QRectF(x, 0, seg, height()), theme.colors().secondary);
}
