/*
 * Keeps a stack of routes above a permanent home route and lets callers await a dialog's end.
 * Pushing a popup creates a route that watches its widget; a dialog's finished signal, the hiding
 * of a popup that is no dialog, the widget's destruction or a pop leads to the route's finish,
 * which records the result and takes it off the stack. The popped signal follows from the event
 * loop and resumes the coroutine in showDialog, and the route then deletes itself. Menus are
 * tracked through their show and hide signals instead of being awaited.
 */
#include "core/widgets/app_navigator.h"

#include "core/widgets/esc_close_dialogs.h"

#include <QCoroSignal>
#include <QDialog>
#include <QEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QWidget>
#include <algorithm>
#include <memory>

NavigatorKey AppNavigator::key;

// ---- EscNoHide --------------------------------------------------------------------

QVariant EscNoHide::arguments() { return QVariant::fromValue(EscNoHide{}); }

bool EscNoHide::isMarked(const QVariant &arguments) {
    if (arguments.metaType() == QMetaType::fromType<EscNoHide>()) return true;
    // The type is compared first because QVariant would turn the text "true" into true.
    const auto isTrue = [](const QVariant &v) { return v.metaType() == QMetaType::fromType<bool>() && v.toBool(); };
    if (arguments.metaType() == QMetaType::fromType<QVariantMap>()) {
        const QVariantMap m = arguments.toMap();
        return isTrue(m.value(QStringLiteral("esc_no_hide"))) || isTrue(m.value(QStringLiteral("escNoHide")));
    }
    if (arguments.metaType() == QMetaType::fromType<QVariantHash>()) {
        const QVariantHash m = arguments.toHash();
        return isTrue(m.value(QStringLiteral("esc_no_hide"))) || isTrue(m.value(QStringLiteral("escNoHide")));
    }
    return false;
}

bool EscNoHide::isMarked(const NavigatorRoute *route) { return route && isMarked(route->arguments()); }

// ---- NavigatorRoute -----------------------------------------------------------------

NavigatorRoute::NavigatorRoute(NavigatorState *navigator, Kind kind, QWidget *widget, RouteOptions options)
    : QObject(navigator), navigator_(navigator), kind_(kind), widget_(widget), options_(std::move(options)) {
    if (!widget) return;
    widget->installEventFilter(this);
    connect(widget, &QObject::destroyed, this, [this] { finish(std::nullopt); });
    if (auto *dialog = qobject_cast<QDialog *>(widget)) {
        connect(dialog, &QDialog::finished, this, [this](int code) { finish(code); });
    }
}

// A route deleted before its queued emission still emits popped here, so a waiting showDialog
// resumes.
NavigatorRoute::~NavigatorRoute() {
    if (!poppedSent_) {
        poppedSent_ = true;
        emit popped();
    }
}

bool NavigatorRoute::eventFilter(QObject *watched, QEvent *event) {
    if (watched != widget_ || !active_ || kind_ != Kind::popup) return false;
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() != Qt::Key_Escape) return false;
        // An Esc that nothing inside the popup took. Held Esc closes one popup only.
        key->accept();
        if (key->isAutoRepeat()) return true;
        if (!mayDismiss()) return true;
        // The Esc layer goes first, but only for routes of the application navigator; those of the
        // fallback go straight to the dismiss below.
        if (EscCloseDialogs::isMounted() && navigator_ == AppNavigator::key.currentState() &&
            EscCloseDialogs::popTopPopup()) {
            return true;
        }
        // The toolkit's own dismiss: only a popup that a click outside closes.
        if (options_.barrierDismissible && navigator_) navigator_->pop(this);
        return true;
    }
    case QEvent::Close:
        // The window's close button counts as a click outside.
        if (!event->spontaneous()) return false;
        // Ignoring the event keeps the window open unless pop closes it. The close() or done() in
        // pop is not held up here, because finish has removed this filter by then.
        event->ignore();
        if (options_.barrierDismissible && navigator_ && mayDismiss()) navigator_->pop(this);
        return true;
    case QEvent::Hide:
        // A dialog is left out because QDialog::done hides it before emitting finished; ending the
        // route here would lose the code.
        if (!qobject_cast<QDialog *>(widget_)) finish(std::nullopt);
        return false;
    default: return false;
    }
}

// The first call wins: a later one, such as from destroyed after finished, returns without
// touching the result.
void NavigatorRoute::finish(std::optional<int> result) {
    if (!active_) return;
    active_ = false;
    result_ = result;
    if (widget_) widget_->removeEventFilter(this);
    if (navigator_) navigator_->detach(this);
    QMetaObject::invokeMethod(this, &NavigatorRoute::emitPopped, Qt::QueuedConnection);
}

void NavigatorRoute::emitPopped() {
    if (!poppedSent_) {
        poppedSent_ = true;
        emit popped();
    }
    deleteLater();
}

// ---- NavigatorState -----------------------------------------------------------------

NavigatorState::NavigatorState(NavigatorKey *key, QObject *parent) : QObject(parent), key_(key) {
    routes_.push_back(new NavigatorRoute(this, NavigatorRoute::Kind::home, nullptr, {}));
    if (key_) key_->state_ = this;
}

NavigatorState::~NavigatorState() {
    // Another navigator may have taken the key since; its entry must stay.
    if (key_ && key_->state_ == this) key_->state_ = nullptr;
    // Every awaiting caller resumes (without a result) before the routes go.
    const auto routes = routes_;
    // Walks a copy, from the top down, because finish erases the route from routes_. Deleting the
    // route drops its queued emission, so its destructor emits popped.
    for (auto it = routes.rbegin(); it != routes.rend(); ++it) {
        (*it)->finish(std::nullopt);
        delete *it;
    }
}

NavigatorRoute *NavigatorState::pushPopup(QWidget *popup, RouteOptions options) {
    // A widget that already has an active route gets that one back, and the new options are
    // dropped.
    if (NavigatorRoute *existing = routeOf(popup)) return existing;
    auto *route = new NavigatorRoute(this, NavigatorRoute::Kind::popup, popup, options);
    routes_.push_back(route);
    if (auto *dialog = qobject_cast<QDialog *>(popup); dialog && !dialog->isVisible()) {
        if (dialog->windowModality() == Qt::NonModal) dialog->setWindowModality(Qt::ApplicationModal);
        // Done before show(), since changing window flags hides a visible widget.
        if (!options.barrierDismissible) dialog->setWindowFlag(Qt::WindowCloseButtonHint, false);
        dialog->show();
        dialog->raise();
        dialog->activateWindow();
    }
    emit changed();
    return route;
}

NavigatorRoute *NavigatorState::pushPage(QWidget *page, QVariant arguments) {
    auto *route = new NavigatorRoute(this, NavigatorRoute::Kind::page, page, RouteOptions{std::move(arguments), false});
    routes_.push_back(route);
    emit changed();
    return route;
}

bool NavigatorState::pop(NavigatorRoute *route) {
    if (!route) {
        if (!canPop()) return false;
        route = topRoute();
    }
    if (!route->isActive() || route->kind() == NavigatorRoute::Kind::home) return false;
    // Listeners of changed run during finish and could delete the widget.
    QPointer<QWidget> widget = route->widget();
    // Finishing first makes the result none: the Rejected code from done() below then finds the
    // route inactive.
    route->finish(std::nullopt);
    if (widget) {
        if (auto *dialog = qobject_cast<QDialog *>(widget.data())) {
            dialog->done(QDialog::Rejected);
        } else {
            widget->close();
        }
    }
    return true;
}

void NavigatorState::remove(QWidget *widget) {
    if (NavigatorRoute *route = routeOf(widget)) route->finish(std::nullopt);
}

NavigatorRoute *NavigatorState::routeOf(const QWidget *widget) const {
    if (!widget) return nullptr;
    for (NavigatorRoute *r : routes_) {
        if (r->widget() == widget && r->isActive()) return r;
    }
    return nullptr;
}

// Home stays, so topRoute() has an element to return.
void NavigatorState::detach(NavigatorRoute *route) {
    auto it = std::find(routes_.begin(), routes_.end(), route);
    if (it == routes_.end() || route->kind() == NavigatorRoute::Kind::home) return;
    routes_.erase(it);
    emit changed();
}

namespace {
class RouteWait : public QObject {
    Q_OBJECT
public:
    bool done = false;
    std::optional<int> result;
signals:
    void finished();
};
} // namespace

QCoro::Task<std::optional<int>> NavigatorState::showDialog(QDialog *dialog, RouteOptions options) {
    auto wait = std::make_shared<RouteWait>();
    NavigatorRoute *route = pushPopup(dialog, std::move(options));
    RouteWait *raw = wait.get();
    // With raw as context, the connection ends with the wait object. The result is copied out
    // because the route deletes itself after popped.
    connect(route, &NavigatorRoute::popped, raw, [raw, route] {
        raw->result = route->result();
        raw->done = true;
        emit raw->finished();
    });
    if (!wait->done) co_await qCoro(raw, &RouteWait::finished);
    co_return wait->result;
}

NavigatorState *NavigatorState::fallback() {
    static QPointer<NavigatorState> state;
    // Has no key, so currentState() of the application key stays empty; made again if it was
    // deleted.
    if (!state) state = new NavigatorState(nullptr, nullptr);
    return state;
}

NavigatorState *AppNavigator::stateOrFallback() {
    if (NavigatorState *s = key.currentState()) return s;
    return NavigatorState::fallback();
}

QCoro::Task<std::optional<int>> showAppDialog(QDialog *dialog, RouteOptions options) {
    return AppNavigator::stateOrFallback()->showDialog(dialog, std::move(options));
}

void trackAppMenu(QMenu *menu) {
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu] {
        if (NavigatorState *nav = AppNavigator::key.currentState()) nav->pushPopup(menu, RouteOptions{{}, true});
    });
    // If the menu's hide event has already ended the route, remove finds none and does nothing.
    QObject::connect(menu, &QMenu::aboutToHide, menu, [menu] {
        if (NavigatorState *nav = AppNavigator::key.currentState()) nav->remove(menu);
    });
}

#include "app_navigator.moc"
