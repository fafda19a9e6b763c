/*
 * Builds the root widget: theme, locale, navigator, the long-lived controllers and the screen
 * stack. Controllers are created on first request by accessor methods that fetch their own
 * dependencies through the other accessors. Change signals from sign-in, store session and
 * connectivity lead to queueRebind(), which merges them into one later rebind() that hands the
 * current sources to the dependent controllers. The first paint starts the sound helper.
 */
#include "corvana_windows_app.h"

#include "build_settings.h"
#include "core/network/connectivity_service.h"
#include "core/theme/app_theme.h"
#include "core/widgets/app_navigator.h"
#include "core/widgets/esc_close_dialogs.h"
#include "features/notifications/notification_badge_controller.h"
#include "features/session/auth_controller.h"
#include "features/session/store_session_controller.h"
#include "features/shell/auth_gate.h"
#include "features/store/pos/sale/pos_sound_helper.h"
#include "features/store/pos/shift/cashier_shift_controller.h"
#include "features/sync/sync_controller.h"
#include "features/update/app_update_controller.h"

#include <QApplication>
#include <QLocale>
#include <QTimer>
#include <QVBoxLayout>

CorvanaWindowsApp::CorvanaWindowsApp(QWidget *parent) : CorvanaWindowsApp(Options{}, parent) {}

CorvanaWindowsApp::CorvanaWindowsApp(Options options, QWidget *parent) : QWidget(parent), options_(std::move(options)) {
    setObjectName(QStringLiteral("rootView"));
    AppTheme::light().apply(qApp);
    // Affects QLocale objects default-constructed from here on, so it comes before the controllers
    // and screens are built.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    setWindowTitle(QString::fromLatin1(kTitle));
    // When embedded, the visible title bar is that of the enclosing top-level window, so it gets
    // the title too.
    if (parent) parent->window()->setWindowTitle(QString::fromLatin1(kTitle));
    navigator_ = new NavigatorState(&AppNavigator::key, this);

    // The registration order: each controller depends only on those before it.
    connectivity();
    auth();
    storeSession();
    sync();
    badges();
    updater();
    shift();
    // Called directly rather than queued, so the controllers are bound before the gate and its
    // screens are created.
    rebind();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Every route and dialog lies under the Esc layer.
    auto *gate = new AuthGate(this);
    auto *layer = new EscCloseDialogs(gate, this);
    layout->addWidget(layer);
}

CorvanaWindowsApp::~CorvanaWindowsApp() = default;

// Like the accessors below, creates its controller on the first call and returns the same one
// afterwards; the constructed count rises once per controller.
ConnectivityService *CorvanaWindowsApp::connectivity() {
    if (!connectivity_) {
        connectivity_ = new ConnectivityService(this);
        ++counts_.constructed;
    }
    return connectivity_;
}

AuthController *CorvanaWindowsApp::auth() {
    if (!auth_) {
        // An empty origin in the options means the one from the build settings.
        const std::string origin =
            options_.baseOrigin.empty() ? std::string(build_settings::kBaseOrigin) : options_.baseOrigin;
        auth_ = new AuthController(origin, this);
        ++counts_.constructed;
        connect(auth_, &AuthController::changed, this, &CorvanaWindowsApp::queueRebind);
    }
    return auth_;
}

StoreSessionController *CorvanaWindowsApp::storeSession() {
    if (!session_) {
        session_ = new StoreSessionController(this);
        ++counts_.constructed;
        connect(session_, &StoreSessionController::changed, this, &CorvanaWindowsApp::queueRebind);
    }
    return session_;
}

SyncController *CorvanaWindowsApp::sync() {
    if (!sync_) {
        // Going through the accessors makes a call to sync() valid at any time, as missing
        // dependencies are created first.
        auto *a = auth();
        auto *c = connectivity();
        auto *s = storeSession();
        sync_ = new SyncController(a, c, s, this);
        ++counts_.constructed;
        // Connected here and not in connectivity(), so a connectivity change causes a rebind only
        // once the sync controller exists. Being inside the creation branch, the connection is
        // made once.
        connect(c, &ConnectivityService::changed, this, &CorvanaWindowsApp::queueRebind);
    }
    return sync_;
}

NotificationBadgeController *CorvanaWindowsApp::badges() {
    if (!badges_) {
        badges_ = new NotificationBadgeController(*auth(), this);
        ++counts_.constructed;
    }
    return badges_;
}

AppUpdateController *CorvanaWindowsApp::updater() {
    if (!updater_) {
        updater_ = new AppUpdateController(*auth(), this);
        ++counts_.constructed;
    }
    return updater_;
}

CashierShiftController *CorvanaWindowsApp::shift() {
    if (!shift_) {
        auto *a = auth();
        auto *s = storeSession();
        shift_ = new CashierShiftController(signInOf(*a), storeSelectionOf(*s), nullptr, nullptr, this);
        ++counts_.constructed;
    }
    return shift_;
}

void CorvanaWindowsApp::queueRebind() {
    // Several changes in one turn of the event loop lead to a single rebind.
    if (rebindQueued_) return;
    rebindQueued_ = true;
    // On the next turn of the event loop, before any screen reads the controllers again
    // after their own reaction to the notification.
    QTimer::singleShot(0, this, [this] {
        // Cleared before rebinding, so a change signalled during rebind() queues another pass
        // instead of being dropped.
        rebindQueued_ = false;
        rebind();
    });
}

void CorvanaWindowsApp::rebind() {
    // The three sources are required because they are dereferenced or passed on below; the
    // dependent controllers are optional and skipped while they do not exist.
    if (!auth_ || !session_ || !connectivity_) return;
    if (sync_) sync_->bind(auth_, connectivity_, session_);
    if (badges_) badges_->setAuthController(*auth_);
    if (updater_) updater_->setAuthController(*auth_);
    if (shift_) shift_->bind(signInOf(*auth_), storeSelectionOf(*session_));
    // Counts completed passes only; an early return above leaves it unchanged.
    ++counts_.rebinds;
}

void CorvanaWindowsApp::paintEvent(QPaintEvent *event) {
    QWidget::paintEvent(event);
    if (firstFrameSeen) return;
    // Set before the timer is started, so later repaints do not schedule the start again.
    firstFrameSeen = true;
    // After the first frame: the beep worker starts once, whatever else happened.
    QTimer::singleShot(0, [] { PosSoundHelper::init(); });
}
