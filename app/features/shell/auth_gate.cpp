/*
 * Swaps a spinner, a signed-in host and a signed-out host as the auth controller's state changes.
 * AuthGate::rebuild reads that state on each change signal and replaces the host, while startUp,
 * queued by the first show, bootstraps the controller and then starts the update checker. Each
 * host queues its own preparation in its constructor and emits prepared at the end. The coroutines
 * keep a QPointer to their own widget, because it can be deleted while they are suspended.
 */
#include "features/shell/auth_gate.h"

#include "core/utils/async.h"
#include "core/widgets/busy_indicator.h"
#include "features/notifications/notification_badge_controller.h"
#include "features/session/auth_controller.h"
#include "features/session/store_session_controller.h"
#include "features/shell/login_screen.h"
#include "features/shell/store_shell.h"
#include "features/store/pos/shift/cashier_shift_controller.h"
#include "features/sync/app_controllers.h"
#include "features/sync/sync_controller.h"
#include "features/update/app_update_controller.h"

#include <QTimer>
#include <QVBoxLayout>

namespace auth_gate::detail {

LoggedOutHost::LoggedOutHost(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("loggedOutHost"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new LoginScreen(this));
    QTimer::singleShot(0, this, [this] { async::detached(afterFirstFrame()); });
}

// The store session is reset before the wait on the badges, so that step is done even if the host
// is deleted meanwhile; prepared is then not emitted.
QCoro::Task<void> LoggedOutHost::afterFirstFrame() {
    QPointer<LoggedOutHost> self = this;
    auto *session = app_controllers::find<StoreSessionController>(this);
    if (session && session->bootstrapped()) session->reset();
    if (auto *badges = app_controllers::find<NotificationBadgeController>(this)) co_await badges->stop();
    if (self) emit self->prepared();
}

LoggedInHost::LoggedInHost(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("loggedInHost"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new StoreShell(this));
    QTimer::singleShot(0, this, [this] { async::detached(prepare()); });
}

QCoro::Task<void> LoggedInHost::prepare() {
    QPointer<LoggedInHost> self = this;
    QPointer<AuthController> auth = app_controllers::find<AuthController>(this);
    QPointer<StoreSessionController> session = app_controllers::find<StoreSessionController>(this);
    QPointer<SyncController> sync = app_controllers::find<SyncController>(this);
    QPointer<NotificationBadgeController> badges = app_controllers::find<NotificationBadgeController>(this);
    QPointer<CashierShiftController> shift = app_controllers::find<CashierShiftController>(this);
    // The session comes before any sync work, because the full sync below depends on a selected
    // store id.
    if (session && auth && !session->bootstrapped()) session->bootstrap(auth->stores());
    if (!self) co_return;
    if (sync) {
        co_await sync->bootstrap();
        if (!self) co_return;
        // Everything is checked again, since the controllers may have gone or a sync may have
        // begun during the wait. Without a selected store the full sync is skipped, but the badges
        // and the shift still start.
        if (sync && session && session->selectedStoreId() && sync->state().status != SyncStatus::syncing) {
            co_await sync->syncAll();
            if (!self) co_return;
        }
    }
    if (badges) async::detached(badges->start());
    if (shift) async::detached(shift->refresh());
    emit self->prepared();
}

} // namespace auth_gate::detail

AuthGate::AuthGate(QWidget *parent, std::chrono::milliseconds bootstrapWait)
    : QWidget(parent), bootstrapWait_(bootstrapWait) {
    setObjectName(QStringLiteral("authGate"));
    auth_ = app_controllers::find<AuthController>(this);
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    spinnerPage_ = new QWidget(this);
    auto *spinnerLayout = new QVBoxLayout(spinnerPage_);
    spinner_ = new BusySpinner(36, spinnerPage_);
    spinnerLayout->addWidget(spinner_, 0, Qt::AlignCenter);
    layout_->addWidget(spinnerPage_);
    if (auth_) connect(auth_, &AuthController::changed, this, &AuthGate::rebuild);
    rebuild();
}

void AuthGate::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (startUpRequested_) return;
    startUpRequested_ = true;
    // After the first frame.
    QTimer::singleShot(0, this, [this] { async::detached(startUp()); });
}

QCoro::Task<void> AuthGate::startUp() {
    QPointer<AuthGate> self = this;
    if (auth_) {
        // A failed or slow bootstrap does not hold back the update checker. With the default wait
        // of 25000 ms, a bootstrap that takes 40 seconds keeps the spinner up for all 40, because
        // rebuild looks at bootstrapped() and not at this limit.
        try {
            // The bootstrap is not cancelled by the limit: it ends on its own.
            co_await async::withTimeout(auth_->bootstrap(), bootstrapWait_);
        } catch (...) {
        }
    }
    if (!self) co_return;
    if (auto *updater = app_controllers::find<AppUpdateController>(this)) async::detached(updater->start());
    updaterStarted_ = true;
    emit updaterStartedChanged();
}

void AuthGate::rebuild() {
    Showing want = Showing::spinner;
    if (auth_ && auth_->bootstrapped()) want = auth_->isLoggedIn() ? Showing::loggedIn : Showing::loggedOut;
    // Signals that leave the page unchanged stop here, so half-typed sign-in text survives the
    // controller's busy and error changes.
    if (want == showing_ && (host_ || want == Showing::spinner)) return;
    showing_ = want;
    // Deleting at once takes the old host out of the layout before the new one is added. It also
    // clears host_ and drops the host's queued timer.
    if (host_) delete host_.data();
    spinner_->setRunning(want == Showing::spinner);
    spinnerPage_->setVisible(want == Showing::spinner);
    if (want == Showing::spinner) return;
    // A new host each time, so its start-up runs again after every switch.
    if (want == Showing::loggedIn) host_ = new auth_gate::detail::LoggedInHost(this);
    else host_ = new auth_gate::detail::LoggedOutHost(this);
    layout_->addWidget(host_);
    host_->show();
}
