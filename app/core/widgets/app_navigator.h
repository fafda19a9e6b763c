#pragma once
// The application navigator: a stack of routes over the home route. Every dialog,
// sheet and menu the application opens is pushed here as a popup route with its
// arguments and whether a click outside closes it, so the Esc layer and the shell's
// back keys can ask what is on top. Dialogs are awaited, never exec()'d.
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <functional>
#include <optional>
#include <vector>

class QDialog;
class QMenu;
class QWidget;
class NavigatorState;

// The marker that exempts a popup from the app-wide Esc handler.
struct EscNoHide {
    // Route arguments that mark a popup: an EscNoHide value.
    static QVariant arguments();
    // True for an EscNoHide value, or a string-keyed map whose "esc_no_hide" or
    // "escNoHide" entry is the boolean true (the text "true" does not count).
    static bool isMarked(const QVariant &arguments);
    static bool isMarked(const class NavigatorRoute *route);
    bool operator==(const EscNoHide &) const { return true; }
};
Q_DECLARE_METATYPE(EscNoHide)

struct RouteOptions {
    QVariant arguments;              // the route's arguments (EscNoHide::arguments() to mark it)
    bool barrierDismissible = true;  // a click outside closes it; Esc then closes it too
    // Asked before Esc or the window's close button closes it; false keeps it open.
    std::function<bool()> mayDismiss = {};
};

class NavigatorRoute : public QObject {
    Q_OBJECT
public:
    enum class Kind { home, page, popup };

    Kind kind() const { return kind_; }
    bool isPopup() const { return kind_ == Kind::popup; }
    QWidget *widget() const { return widget_; }
    const QVariant &arguments() const { return options_.arguments; }
    bool barrierDismissible() const { return options_.barrierDismissible; }
    bool mayDismiss() const { return !options_.mayDismiss || options_.mayDismiss(); }
    // True while the route is on its navigator's stack.
    bool isActive() const { return active_; }
    // The code a dialog finished with; none when it was closed without a result.
    std::optional<int> result() const { return result_; }

    ~NavigatorRoute() override;

signals:
    // Emitted once, on the next turn of the event loop after the route left the stack.
    void popped();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class NavigatorState;
    NavigatorRoute(NavigatorState *navigator, Kind kind, QWidget *widget, RouteOptions options);
    void finish(std::optional<int> result);
    void emitPopped();

    QPointer<NavigatorState> navigator_;
    Kind kind_;
    QPointer<QWidget> widget_;
    RouteOptions options_;
    bool active_ = true;
    bool poppedSent_ = false;
    std::optional<int> result_;
};

// Where the application navigator's state is found; empty until a navigator mounts.
class NavigatorKey {
public:
    NavigatorState *currentState() const { return state_; }

private:
    friend class NavigatorState;
    QPointer<NavigatorState> state_;
};

class NavigatorState : public QObject {
    Q_OBJECT
public:
    // Attaches to `key` (when given) for its lifetime.
    explicit NavigatorState(NavigatorKey *key = nullptr, QObject *parent = nullptr);
    ~NavigatorState() override;

    // The home route is always first; the navigator can pop when more lie above it.
    bool canPop() const { return routes_.size() > 1; }
    NavigatorRoute *topRoute() const { return routes_.back(); }
    const std::vector<NavigatorRoute *> &routes() const { return routes_; }

    // Registers a popup that is already shown or that the caller shows (menus).
    // A dialog that is not visible yet is shown application-modal.
    NavigatorRoute *pushPopup(QWidget *popup, RouteOptions options = {});
    NavigatorRoute *pushPage(QWidget *page, QVariant arguments = {});
    // Closes the route (the top one when null) without a result; false when there
    // was nothing to pop.
    bool pop(NavigatorRoute *route = nullptr);
    // Takes the route of `widget` off the stack without closing it (a menu that closed itself).
    void remove(QWidget *widget);
    NavigatorRoute *routeOf(const QWidget *widget) const;

    // Shows `dialog` as a popup route and resumes when it closed: with the code of
    // done()/accept()/reject(), or none when it closed without a result (Esc, popped,
    // destroyed). The dialog stays alive; the caller deletes it (deleteLater) afterwards.
    QCoro::Task<std::optional<int>> showDialog(QDialog *dialog, RouteOptions options = {});

    // Navigator for popups opened while no application navigator is mounted.
    static NavigatorState *fallback();

signals:
    void changed();

private:
    friend class NavigatorRoute;
    void detach(NavigatorRoute *route);

    NavigatorKey *key_ = nullptr;
    std::vector<NavigatorRoute *> routes_;
};

class AppNavigator {
public:
    // The global key of the application navigator.
    static NavigatorKey key;
    // The mounted application navigator, else the fallback one.
    static NavigatorState *stateOrFallback();
};

// Shows a dialog through the application navigator (see NavigatorState::showDialog).
QCoro::Task<std::optional<int>> showAppDialog(QDialog *dialog, RouteOptions options = {});

// Registers `menu` with the application navigator while it is open, so Esc and the
// shell's back keys see it on top of a dialog or page.
void trackAppMenu(QMenu *menu);
