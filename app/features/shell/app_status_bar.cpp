/*
 * Builds a status strip with a progress line above it and keeps its cells in step with the
 * application's controllers. Plain functions turn state into texts and flags, and the rebuild
 * methods put these into the widgets. findControllers runs when the bar is shown or gets a new
 * parent, and connects each controller's changed signal to the rebuilds that depend on it. Clicks
 * run as detached coroutines, which hold the controllers through QPointer because these can go
 * away during an await.
 */
#include "features/shell/app_status_bar.h"
#include "core/utils/plain_text.h"

#include "core/network/connectivity_service.h"
#include "core/theme/app_theme.h"
#include "core/utils/async.h"
#include "core/utils/crash_log.h"
#include "core/widgets/app_snack_bar.h"
#include "features/session/auth_controller.h"
#include "features/session/store_session_controller.h"
#include "features/shell/shell_parts.h"
#include "features/shell/sync_app_bar.h"
#include "features/store/pos/shift/cashier_shift_controller.h"
#include "features/sync/app_controllers.h"
#include "features/sync/sync_controller.h"
#include "features/update/app_update_controller.h"
#include "platform/platform_services.h"

#include <QCursor>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <cmath>

using namespace std::chrono_literals;

namespace {

// Side of the square cell icons and of the sync spinner, in pixels.
constexpr int kIcon = 14;

// Tones that read on the bar's dark background.
QColor online() { return AppTheme::light().colors().success.lighter(175); }
QColor attention() { return AppTheme::light().colors().warning.lighter(150); }
QColor offline() { return AppTheme::light().colors().error.lighter(160); }
// White at alpha 190 of 255, about three quarters opaque.
QColor quiet() { return QColor(255, 255, 255, 190); }
QColor background() { return AppTheme::light().colors().appBar.darker(150); }

// The result becomes a label's own style sheet, which takes precedence over the QLabel colour set
// on the whole strip. The underline marks a chip that can be clicked.
QString colourStyle(const QColor &c, bool underline = false) {
    return QStringLiteral("color: %1;%2").arg(AppTheme::hex(c), underline ? QStringLiteral(" text-decoration: underline;") : QString());
}

QLabel *iconLabel(QWidget *parent) {
    auto *l = new QLabel(parent);
    l->setFixedSize(kIcon, kIcon);
    return l;
}

// Passes the label's pixel ratio along so that the icon can be drawn for a scaled screen.
void setIcon(QLabel *label, const QString &name, const QColor &colour) {
    label->setPixmap(shell_icons::pixmap(name, colour, kIcon, label->devicePixelRatioF()));
}

// The row layout belongs to the cell, so callers add their parts through layout() and can hide
// icon and text together by hiding the cell.
QWidget *cell(QWidget *parent, const QString &objectName) {
    auto *w = new QWidget(parent);
    w->setObjectName(objectName);
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(AppTheme::Spacing::xs + 1);
    return w;
}

} // namespace

// ---- texts and values ---------------------------------------------------------------

app_status_bar::ProgressLine app_status_bar::progressLine(const SyncState &state) {
    if (state.status != SyncStatus::syncing) return ProgressLine::separator;
    // A sync still at 0 percent has no share to draw and gets the moving segment; the first
    // positive percentage switches to the filled bar.
    return state.percentComplete() > 0 ? ProgressLine::determinate : ProgressLine::indeterminate;
}

// The first case that fits wins: a running sync hides all counts, refused rows come before waiting
// ones, and plain pending rows come after both. With 2 refused and 5 pending the text is "5
// pending sync · 2 refused", and waiting rows are not mentioned.
app_status_bar::SyncCell app_status_bar::syncCell(const SyncState &state) {
    // The percentage is rounded to a whole number, so 41.6 reads "42%" and 99.5 already reads
    // "100%".
    if (state.status == SyncStatus::syncing)
        return {SyncCell::Icon::spinner,
                QStringLiteral("Syncing… ") + QString::number(std::lround(state.percentComplete())) + QStringLiteral("%"),
                true, false, QString()};
    if (state.refusedCount > 0) {
        QString text = QString::number(state.refusedCount) + QStringLiteral(" refused");
        if (state.pendingCount > 0)
            text = QString::number(state.pendingCount) + QStringLiteral(" pending sync \u00b7 ") + text;
        return {SyncCell::Icon::refused, text, true, true, QString::fromStdString(state.refusedMessage.value_or(""))};
    }
    if (state.waitingCount > 0) {
        // A row the server keeps failing on waits aside; say which, and why.
        const QString why = QString::fromStdString(state.waitingMessage.value_or(""));
        QString tip = QString::fromStdString(state.waitingItem.value_or(""));
        // Item "Order 12" with reason "timeout" gives "Order 12: timeout"; when either is missing
        // the colon is left out.
        if (!why.isEmpty()) tip += (tip.isEmpty() ? QString() : QStringLiteral(": ")) + why;
        return {SyncCell::Icon::pending, QString::fromStdString(syncWaitingText(state)), true, false, tip};
    }
    if (state.pendingCount < 1) return {SyncCell::Icon::synced, QStringLiteral("Data Synced"), false, false, QString()};
    return {SyncCell::Icon::pending, QString::number(state.pendingCount) + QStringLiteral(" pending sync"), true, false,
            QString()};
}

std::optional<QString> app_status_bar::storeCell(const std::optional<SellerStore> &store,
                                                 const std::optional<int64_t> &selectedId) {
    // None hides the cell. A name is shown as it stands, without the trimming that displayName
    // does; only an absent name leads to the placeholder, which prefers the selected id over the
    // record's own.
    if (!store) return std::nullopt;
    if (store->name) return QString::fromStdString(*store->name);
    return QStringLiteral("Store #") + QString::number(selectedId.value_or(store->id));
}

QString app_status_bar::shiftStoreLabel(const std::optional<SellerStore> &store) {
    // A fixed text stands in when no store is selected, so the prompt for closing a shift gets a
    // label either way.
    return store ? QString::fromStdString(store->displayName()) : QStringLiteral("Zentora");
}

std::optional<QString> app_status_bar::lastSyncCell(const std::optional<QDateTime> &lastSyncAt, const QDateTime &now) {
    // Without a sync so far there is no text, and rebuildSync hides the whole cell.
    if (!lastSyncAt) return std::nullopt;
    return QStringLiteral("Last sync: ") + SyncAppBar::formatLastSync(*lastSyncAt, now);
}

// Version "1.4.2" with build "7" gives "v1.4.2+7 Windows"; an empty build or "0" drops the plus
// part. A fixed label is used when no program information could be read.
QString app_status_bar::versionLabel(const std::optional<platform::ProgramInfo> &info) {
    if (!info) return QStringLiteral("v1.0.0 Windows");
    const QString version = QString::fromStdString(info->version).trimmed();
    const QString build = QString::fromStdString(info->buildNumber).trimmed();
    if (!build.isEmpty() && build != QStringLiteral("0"))
        return QStringLiteral("v") + version + QStringLiteral("+") + build + QStringLiteral(" Windows");
    return QStringLiteral("v") + version + QStringLiteral(" Windows");
}

// The static is filled on the first call and reused by later bars. The fallback label chosen after
// an exception is kept in the same way, so the lookup is not tried again in this run.
QString AppStatusBar::loadVersionLabel() {
    static const QString label = [] {
        try {
            return app_status_bar::versionLabel(platform::Registry::programVersion()->current());
        } catch (...) {
            return app_status_bar::versionLabel(std::nullopt);
        }
    }();
    return label;
}

// ---- private parts ------------------------------------------------------------------

// A thin vertical line, 12 px high, with a margin on each side.
class AppStatusBar::StatusDivider : public QWidget {
public:
    explicit StatusDivider(QWidget *parent) : QWidget(parent) { setFixedSize(1 + 2 * AppTheme::Spacing::sm, 12); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(QRect(AppTheme::Spacing::sm, 0, 1, height()), QColor(255, 255, 255, 60));
    }
};

// A turning arc while it is shown.
class AppStatusBar::Spinner : public QWidget {
public:
    Spinner(QWidget *parent, int size, QColor colour) : QWidget(parent), colour_(colour) {
        setFixedSize(size, size);
        timer_.setInterval(50);
        connect(&timer_, &QTimer::timeout, this, [this] {
            // Steps of 30 degrees every 50 ms make a full turn in 12 steps, or 600 ms.
            angle_ = (angle_ + 30) % 360;
            update();
        });
    }
    void setColour(const QColor &c) {
        colour_ = c;
        update();
    }

protected:
    // Tying the timer to visibility means that a hidden spinner causes no wake-ups or repaints,
    // and callers need only show or hide it.
    void showEvent(QShowEvent *) override { timer_.start(); }
    void hideEvent(QHideEvent *) override { timer_.stop(); }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPen pen(colour_, 1.8);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        // The inset leaves room for the 1.8 px pen with its round caps: a 14 px spinner draws its
        // arc in a 10 px square.
        const QRectF r = QRectF(rect()).adjusted(2, 2, -2, -2);
        // drawArc counts in sixteenths of a degree and runs counter-clockwise for positive angles,
        // so the negated start makes the three-quarter arc turn clockwise.
        p.drawArc(r, -angle_ * 16, 270 * 16);
    }

private:
    QColor colour_;
    QTimer timer_;
    int angle_ = 0;
};

// Above the bar: the sync's progress while it runs, else a hairline.
class AppStatusBar::ProgressLineWidget : public QWidget {
public:
    explicit ProgressLineWidget(QWidget *parent) : QWidget(parent) {
        setObjectName(QStringLiteral("statusBarProgress"));
        timer_.setInterval(30);
        connect(&timer_, &QTimer::timeout, this, [this] {
            // Fifty steps of 30 ms carry the segment across once, in about 1.5 seconds; fmod then
            // starts it over.
            phase_ = std::fmod(phase_ + 0.02, 1.0);
            update();
        });
        // Sets the height and the properties before the first rebuild, so the widget has a defined
        // look from the start.
        show(app_status_bar::ProgressLine::separator, 0);
    }
    // This overload hides QWidget::show() for the type. It sets what the line draws and does not
    // change whether the widget is visible.
    void show(app_status_bar::ProgressLine kind, double value) {
        kind_ = kind;
        // A share above 1 would paint past the right edge, so 1.2 becomes 1.
        value_ = std::clamp(value, 0.0, 1.0);
        setProperty("lineKind", static_cast<int>(kind));
        setProperty("lineValue", value_);
        // 2.5 px drawn in a 3 px strip while syncing; 1 px otherwise.
        setFixedHeight(kind == app_status_bar::ProgressLine::separator ? 1 : 3);
        // Only the moving segment needs the timer; the filled bar is repainted when a new value
        // arrives. Starting a running timer again restarts its interval but leaves phase_ alone,
        // so the segment goes on from where it was.
        if (kind == app_status_bar::ProgressLine::indeterminate) timer_.start();
        else timer_.stop();
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        const QColor track = background().lighter(160);
        if (kind_ == app_status_bar::ProgressLine::separator) {
            p.fillRect(rect(), AppTheme::light().colors().divider);
            return;
        }
        p.setRenderHint(QPainter::Antialiasing);
        const qreal h = 2.5;
        // In the 3 px strip this gives 0.5, so the spare half pixel lies on top and the line
        // touches the strip below.
        const qreal y = height() - h;
        p.fillRect(QRectF(0, y, width(), h), track);
        const QColor bar = attention();
        if (kind_ == app_status_bar::ProgressLine::determinate) {
            p.fillRect(QRectF(0, y, width() * value_, h), bar);
            return;
        }
        // A segment of a third of the width runs across and wraps.
        const qreal seg = width() / 3.0;
        // At a width of 300 the segment is 100 wide: x is -100 at phase 0, 100 at phase 0.5 and
        // nears 300 at the end. It therefore enters and leaves outside the visible area, and the
        // wrap does not show as a jump.
        const qreal x = phase_ * (width() + seg) - seg;
        p.fillRect(QRectF(x, y, seg, h), bar);
    }

private:
    app_status_bar::ProgressLine kind_ = app_status_bar::ProgressLine::separator;
    double value_ = 0;
    double phase_ = 0;
    QTimer timer_;
};

// A 22 x 22 target: a refresh icon, or a spinner while a check runs.
class AppStatusBar::CheckUpdateStatusButton : public QWidget {
public:
    // The bar is kept as a plain pointer, which works because the button sits in the bar's widget
    // tree and is deleted with it.
    CheckUpdateStatusButton(AppStatusBar *bar, QWidget *parent) : QWidget(parent), bar_(bar) {
        setObjectName(QStringLiteral("statusBarCheckUpdate"));
        setFixedSize(22, 22);
        AppTheme::setFocusRing(this, /*onDark=*/true);
        setToolTip(QStringLiteral("Check for update"));
        setCursor(Qt::PointingHandCursor);
        // Tab can reach the button, but a click leaves the keyboard focus where it was.
        setFocusPolicy(Qt::TabFocus);
        auto *stack = new QHBoxLayout(this);
        stack->setContentsMargins(0, 0, 0, 0);
        icon_ = new QLabel(this);
        icon_->setAlignment(Qt::AlignCenter);
        icon_->setPixmap(shell_icons::pixmap(QStringLiteral("refresh"), quiet(), 16, devicePixelRatioF()));
        spinner_ = new Spinner(this, 16, quiet());
        stack->addWidget(icon_, 0, Qt::AlignCenter);
        stack->addWidget(spinner_, 0, Qt::AlignCenter);
        // Icon and spinner share the layout and take turns. A hidden widget takes up no room
        // there, so the visible one is centred in the button.
        spinner_->hide();
        // The tooltip shows after 400 ms of hovering.
        tipTimer_.setSingleShot(true);
        tipTimer_.setInterval(400);
        connect(&tipTimer_, &QTimer::timeout, this, [this] {
            if (underMouse()) QToolTip::showText(QCursor::pos(), toolTip(), this);
        });
    }
    bool busy() const { return busy_; }
    // The click's work; public so a key press can run it too.
    QCoro::Task<void> run();

protected:
    bool event(QEvent *e) override {
        switch (e->type()) {
        case QEvent::ToolTip: return true;  // ours, with its own delay
        case QEvent::Enter: tipTimer_.start(); break;
        case QEvent::Leave:
            tipTimer_.stop();
            QToolTip::hideText();
            break;
        default: break;
        }
        return QWidget::event(e);
    }
    void mouseReleaseEvent(QMouseEvent *e) override {
        // Acting on the release inside the button lets the user cancel a press by dragging off it.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) async::detached(run());
    }
    void keyPressEvent(QKeyEvent *e) override {
        if (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
            async::detached(run());
            return;
        }
        QWidget::keyPressEvent(e);
    }

private:
    void setBusy(bool busy) {
        busy_ = busy;
        setProperty("busy", busy);
        icon_->setVisible(!busy);
        spinner_->setVisible(busy);
        setCursor(busy ? Qt::ArrowCursor : Qt::PointingHandCursor);
    }

    AppStatusBar *bar_;
    QLabel *icon_;
    Spinner *spinner_;
    QTimer tipTimer_;
    bool busy_ = false;
};

// Runs one update check and reports its outcome in a snack bar. A ready update is passed on to
// onStatusTap, whose result decides the message; an available or downloading one is passed on too,
// but the message from the check stays. An exception becomes a fixed text, so the detached task
// does not end with an error from the check.
QCoro::Task<void> AppStatusBar::CheckUpdateStatusButton::run() {
    if (busy_) co_return;
    // Set before the first co_await, so a second click or a repeating key finds the button busy
    // and returns at once.
    setBusy(true);
    QPointer<CheckUpdateStatusButton> self(this);
    // Taken from the bar before the first co_await. Afterwards the button may be gone and bar_
    // with it, so the code relies on the two guarded pointers alone.
    QPointer<AppUpdateController> updater = bar_->updater_;
    std::string message;
    try {
        if (!updater) throw std::runtime_error("no updater");
        message = co_await updater->checkNowManual();
        // The controller can be destroyed during the await; throwing leads to the common failure
        // text instead of a call on a dead object.
        if (!updater) throw std::runtime_error("the updater went away");
        const AppUpdatePhase phase = updater->updatePhase();
        if (phase == AppUpdatePhase::ready) {
            // When this leads to a requested exit, the coroutine returns with the busy state still
            // set, so the button starts no further check while the application closes.
            co_await updater->onStatusTap();
            // The installer runs and the application is ending: nothing more to say.
            if (updater && updater->exitRequested()) co_return;
            message = "Installing update…";
            // A refused installer says why rather than that it installs.
            if (updater && updater->updatePhase() == AppUpdatePhase::failed && updater->lastUpdateError())
                message = *updater->lastUpdateError();
        } else if (phase == AppUpdatePhase::available || phase == AppUpdatePhase::downloading) {
            co_await updater->onStatusTap();
        }
    } catch (...) {
        message = "Could not check for updates.";
    }
    // The window may have been closed during the check; then there is neither a state to reset nor
    // a place for the snack bar.
    if (!self) co_return;
    setBusy(false);
    showAppSnackBar(this, message, std::nullopt, 3s);
}

// ---- the bar ------------------------------------------------------------------------

AppStatusBar::AppStatusBar(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("appStatusBar"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Keeps the layout from setting a minimum size on the bar, which would work against the zero
    // width in minimumSizeHint.
    column->setSizeConstraint(QLayout::SetNoConstraint);
    progress_ = new ProgressLineWidget(this);
    column->addWidget(progress_);

    bar_ = new QWidget(this);
    bar_->setObjectName(QStringLiteral("statusBarStrip"));
    bar_->setAttribute(Qt::WA_StyledBackground, true);
    // The object name in the selector keeps the background on the strip itself, while the QLabel
    // rule reaches the labels inside it until one gets a colour of its own.
    bar_->setStyleSheet(QStringLiteral("#statusBarStrip { background: %1; } #statusBarStrip QLabel { color: %2; }")
                            .arg(AppTheme::hex(background()), AppTheme::hex(quiet())));
    bar_->setFixedHeight(app_status_bar::kHeight);
    column->addWidget(bar_);
    QFont small = font();
    small.setPixelSize(AppTheme::pixelSize(AppTheme::TextRole::caption));
    bar_->setFont(small);

    auto *row = new QHBoxLayout(bar_);
    row->setContentsMargins(AppTheme::Spacing::md, 0, AppTheme::Spacing::sm, 0);
    row->setSpacing(0);
    auto divider = [this, row] { row->addWidget(new StatusDivider(bar_), 0, Qt::AlignVCenter); };

    QWidget *connectivity = cell(bar_, QStringLiteral("statusBarConnectivity"));
    onlineDot_ = new QLabel(connectivity);
    onlineDot_->setFixedSize(8, 8);
    onlineIcon_ = iconLabel(connectivity);
    onlineText_ = new QLabel(connectivity);
    onlineText_->setObjectName(QStringLiteral("statusBarConnectivityText"));
    connectivity->layout()->addWidget(onlineDot_);
    connectivity->layout()->addWidget(onlineIcon_);
    connectivity->layout()->addWidget(onlineText_);
    row->addWidget(connectivity);
    divider();

    QWidget *syncCell = cell(bar_, QStringLiteral("statusBarSync"));
    syncSpinner_ = new Spinner(syncCell, kIcon, attention());
    syncIcon_ = iconLabel(syncCell);
    syncText_ = new QLabel(syncCell);
    // Plain text keeps a "<" in the message from being read as markup.
    syncText_->setTextFormat(Qt::PlainText);
    syncText_->setObjectName(QStringLiteral("statusBarSyncText"));
    syncCell->layout()->addWidget(syncSpinner_);
    syncCell->layout()->addWidget(syncIcon_);
    syncCell->layout()->addWidget(syncText_);
    row->addWidget(syncCell);
    divider();

    storeCell_ = cell(bar_, QStringLiteral("statusBarStore"));
    QLabel *storeIcon = iconLabel(storeCell_);
    setIcon(storeIcon, QStringLiteral("store"), quiet());
    storeText_ = new ElidedLabel(storeCell_);
    storeText_->setObjectName(QStringLiteral("statusBarStoreText"));
    storeText_->setFont(small);
    storeText_->setMaximumWidth(260);

    storeCell_->layout()->addWidget(storeIcon);
    storeCell_->layout()->addWidget(storeText_);
    row->addWidget(storeCell_);
    // The store's divider goes with it.
    auto *storeDivider = new StatusDivider(bar_);
    // rebuildStore finds the divider by this name; changing it here alone would leave the line
    // visible when no store is shown.
    storeDivider->setObjectName(QStringLiteral("statusBarStoreDivider"));
    row->addWidget(storeDivider, 0, Qt::AlignVCenter);

    QWidget *engine = cell(bar_, QStringLiteral("statusBarEngine"));
    QLabel *engineIcon = iconLabel(engine);
    setIcon(engineIcon, QStringLiteral("storage"), quiet());
    engine->layout()->addWidget(engineIcon);
    // The engine note and the store name give way when the window is narrow.
    auto *engineText = new ElidedLabel(engine);
    engineText->setFont(small);
    engineText->setFullText(QStringLiteral("SQLite Offline Engine"));
    engineText->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    engine->layout()->addWidget(engineText);
    // The Ignored policy takes the size hint out of the layout's sums, and the stretch of 1 gives
    // this cell the spare width. It therefore shrinks to nothing when space is short and otherwise
    // pushes the following cells to the right edge.
    engine->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(engine, 1);

    shiftChip_ = new QLabel(bar_);
    shiftChip_->setObjectName(QStringLiteral("statusBarShift"));
    shiftChip_->setCursor(Qt::PointingHandCursor);
    // A QLabel has no signal for a plain click, so eventFilter watches for the mouse release.
    shiftChip_->installEventFilter(this);
    row->addWidget(shiftChip_);
    divider();

    lastSyncCell_ = cell(bar_, QStringLiteral("statusBarLastSync"));
    QLabel *clock = iconLabel(lastSyncCell_);
    setIcon(clock, QStringLiteral("schedule"), quiet());
    lastSyncText_ = new QLabel(lastSyncCell_);
    lastSyncText_->setTextFormat(Qt::PlainText);
    lastSyncText_->setObjectName(QStringLiteral("statusBarLastSyncText"));
    lastSyncCell_->layout()->addWidget(clock);
    lastSyncCell_->layout()->addWidget(lastSyncText_);
    row->addWidget(lastSyncCell_);
    divider();

    updateCell_ = cell(bar_, QStringLiteral("statusBarUpdate"));
    updateChip_ = new QLabel(updateCell_);
    updateChip_->setTextFormat(Qt::PlainText);
    updateChip_->setObjectName(QStringLiteral("statusBarUpdateText"));
    updateChip_->installEventFilter(this);
    updateCell_->layout()->addWidget(updateChip_);
    // This divider lies inside the cell, so it disappears together with the chip and rebuildUpdate
    // need not look for it.
    updateCell_->layout()->addWidget(new StatusDivider(updateCell_));
    row->addWidget(updateCell_);

    version_ = new QLabel(QStringLiteral("…"), bar_);
    version_->setObjectName(QStringLiteral("statusBarVersion"));
    row->addWidget(version_);
    divider();
    checkButton_ = new CheckUpdateStatusButton(this, bar_);
    row->addWidget(checkButton_);

    // The fixed policy holds these texts at their full length; when space runs short the elided
    // labels give way instead.
    for (QLabel *l : {onlineText_, syncText_, shiftChip_, lastSyncText_, updateChip_, version_})
        l->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    version_->setText(loadVersionLabel());
    rebuildConnectivity();
    rebuildSync();
    rebuildStore();
    rebuildShift();
    rebuildUpdate();
}

AppStatusBar::~AppStatusBar() = default;

// A width of 0 lets the window become narrower than the sum of the cells, while the height still
// comes from the layout.
QSize AppStatusBar::minimumSizeHint() const { return {0, QWidget::minimumSizeHint().height()}; }

bool AppStatusBar::event(QEvent *e) {
    // The lookup starts from this widget, so a new parent can lead to other controllers. A change
    // higher up the tree sends the bar no ParentChange; the lookup on Show catches that when the
    // bar next appears.
    if (e->type() == QEvent::ParentChange || e->type() == QEvent::Show) findControllers();
    return QWidget::event(e);
}

bool AppStatusBar::eventFilter(QObject *watched, QEvent *e) {
    // Returning true ends the handling of a chip's click here. Other buttons and other events go
    // on to the label as usual.
    if (e->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent *>(e)->button() == Qt::LeftButton) {
        if (watched == shiftChip_) {
            async::detached(onShiftClicked());
            return true;
        }
        if (watched == updateChip_) {
            async::detached(onUpdateClicked());
            return true;
        }
    }
    return QWidget::eventFilter(watched, e);
}

namespace {
// Moves a slot to the controller just found. Finding the same one returns early, so repeated Show
// events add no second connection. The old controller is disconnected from the bar first, or it
// would go on triggering rebuilds. A controller that was destroyed has already cleared its
// QPointer, and Qt has dropped its connections. A null result simply empties the slot.
template <typename T, typename F> void follow(QPointer<T> &slot, T *found, QObject *receiver, F rebuild) {
    if (slot == found) return;
    if (slot) QObject::disconnect(slot, nullptr, receiver, nullptr);
    slot = found;
    if (found) QObject::connect(found, &T::changed, receiver, rebuild);
}
} // namespace

void AppStatusBar::findControllers() {
    follow(connectivity_, app_controllers::find<ConnectivityService>(this), this, [this] { rebuildConnectivity(); });
    follow(sync_, app_controllers::find<SyncController>(this), this, [this] { rebuildSync(); });
    follow(session_, app_controllers::find<StoreSessionController>(this), this, [this] {
        rebuildStore();
        rebuildShift();
    });
    follow(auth_, app_controllers::find<AuthController>(this), this, [this] { rebuildStore(); });
    follow(shift_, app_controllers::find<CashierShiftController>(this), this, [this] { rebuildShift(); });
    follow(updater_, app_controllers::find<AppUpdateController>(this), this, [this] { rebuildUpdate(); });
    // The connections report later changes only, so the cells are filled here from the present
    // state. This also resets a cell whose controller is no longer found.
    rebuildConnectivity();
    rebuildSync();
    rebuildStore();
    rebuildShift();
    rebuildUpdate();
}

void AppStatusBar::rebuildConnectivity() {
    // Without a connectivity service the bar reads as online, so no offline notice appears before
    // one is found.
    const bool on = connectivity_ ? connectivity_->isOnline() : true;
    const QColor c = on ? online() : offline();
    // The radius is half the 8 px side set in the constructor, which makes the dot round.
    onlineDot_->setStyleSheet(QStringLiteral("background: %1; border-radius: 4px;").arg(AppTheme::hex(c)));
    setIcon(onlineIcon_, on ? QStringLiteral("wifi") : QStringLiteral("wifi_off"), c);
    onlineText_->setText(on ? QStringLiteral("Online") : QStringLiteral("Offline (Local Only)"));
    onlineText_->setStyleSheet(colourStyle(c));
}

SyncState AppStatusBar::syncState() const {
    // An override replaces the controller's state for the progress line, the sync cell and the
    // last sync time alike, since rebuildSync reads them all from here.
    if (stateOverride_) return *stateOverride_;
    return sync_ ? sync_->state() : SyncState{};
}

void AppStatusBar::rebuildSync() {
    const SyncState state = syncState();
    const auto line = app_status_bar::progressLine(state);
    // The percentage becomes a share for the line: 42 is passed as 0.42.
    progress_->show(line, state.percentComplete() / 100.0);

    const auto sync = app_status_bar::syncCell(state);
    // A refused cell has the attention flag set as well, so refused must be tested first to get
    // the error tone.
    const QColor c = sync.refused ? offline() : sync.attention ? attention() : online();
    syncSpinner_->setVisible(sync.icon == app_status_bar::SyncCell::Icon::spinner);
    syncIcon_->setVisible(sync.icon != app_status_bar::SyncCell::Icon::spinner);
    if (sync.icon != app_status_bar::SyncCell::Icon::spinner)
        setIcon(syncIcon_,
                sync.icon == app_status_bar::SyncCell::Icon::synced ? QStringLiteral("cloud_done")
                                                                    : QStringLiteral("cloud_upload"),
                c);
    syncText_->setText(sync.text);
    syncText_->setStyleSheet(colourStyle(c));
    // The tooltip goes on the cell rather than the label, so it covers the icon and the spinner
    // too.
    syncText_->parentWidget()->setToolTip(plain_text::toolTip(sync.tooltip));

    // An unset shownLastSync_ means that nothing was drawn yet, so the first call goes on even
    // without a sync. Later calls with an unchanged time, such as those for progress, leave the
    // label alone.
    if (shownLastSync_ && *shownLastSync_ == state.lastSyncAt) return;
    shownLastSync_ = state.lastSyncAt;
    const auto last = app_status_bar::lastSyncCell(state.lastSyncAt, SyncAppBar::now());
    lastSyncCell_->setVisible(last.has_value());
    lastSyncText_->setText(last.value_or(QString()));
}

std::optional<SellerStore> AppStatusBar::selectedStore() const {
    // Both controllers are needed: the session knows the selected id and the account holds the
    // list of stores.
    if (!session_ || !auth_) return std::nullopt;
    return session_->storeOf(auth_->stores());
}

void AppStatusBar::rebuildStore() {
    const auto text = app_status_bar::storeCell(selectedStore(), session_ ? session_->selectedStoreId() : std::nullopt);
    storeCell_->setVisible(text.has_value());
    if (auto *d = bar_->findChild<QWidget *>(QStringLiteral("statusBarStoreDivider"))) d->setVisible(text.has_value());
    storeText_->setFullText(text.value_or(QString()));
}

void AppStatusBar::rebuildShift() {
    const bool open = shift_ && shift_->hasOpenShift();
    // Without a shift controller the chip reads "Open shift" in the attention tone, as open is
    // then false.
    shiftChip_->setText(shift_ ? shift_->statusChipLabel() : QStringLiteral("Open shift"));
    shiftChip_->setStyleSheet(colourStyle(open ? online() : attention(), true));
    shiftChip_->setProperty("shiftOpen", open);
}

void AppStatusBar::rebuildUpdate() {
    // An empty label hides the cell as well, since otherwise its divider would stand there alone.
    const bool shown = updater_ && updater_->showUpdateChip() && !updater_->statusLabel().empty();
    updateCell_->setVisible(shown);
    if (!shown) return;
    // onUpdateClicked tests the same phase; the two must change together, or the chip would look
    // clickable and do nothing.
    const bool clickable = updater_->updatePhase() != AppUpdatePhase::downloading;
    updateChip_->setText(QString::fromStdString(updater_->statusLabel()));
    updateChip_->setStyleSheet(colourStyle(online(), clickable));
    updateChip_->setCursor(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    updateChip_->setProperty("clickable", clickable);
}

// The state of the shift at the moment of the click decides between the prompts for closing and
// opening. The store label for closing is worked out before the await, from the store selected
// then.
QCoro::Task<void> AppStatusBar::onShiftClicked() {
    QPointer<CashierShiftController> shift = shift_;
    if (!shift) co_return;
    try {
        if (shift->hasOpenShift()) co_await shift->promptCloseShift(this, app_status_bar::shiftStoreLabel(selectedStore()));
        else co_await shift->promptOpenShift(this);
    } catch (...) {
        // The bar shows no errors of its own; the shift's dialogs tell the user.
        crash_log::logUncaught(crash_log::describe(std::current_exception()));
    }
}

QCoro::Task<void> AppStatusBar::onUpdateClicked() {
    QPointer<AppUpdateController> updater = updater_;
    // The event filter stays installed during a download, so such a click still arrives here and
    // is dropped.
    if (!updater || updater->updatePhase() == AppUpdatePhase::downloading) co_return;
    co_await updater->onStatusTap();
}
