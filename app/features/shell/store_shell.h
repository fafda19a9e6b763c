#pragma once
// The signed-in frame: the top bar, the offline banner while offline, the store list or
// the selected store's body (sidebar and the page of the current section), and the status
// bar. The shell also owns the back keys (Esc, Alt+Left, Browser Back).
#include "features/session/store_session_controller.h"
#include "features/shell/my_stores_page.h"

#include <QCoroTask>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>

class AppStatusBar;
class AuthController;
class BusySpinner;
class ConnectivityService;
class OfflineBanner;
class QKeyEvent;
class QStackedWidget;
class QVBoxLayout;
class StoreSidebar;
class SyncAppBar;

// Builds the page of a section and cross-fades from the previous one; the page of an
// unchanged section stays, so its state survives.
class StoreContentRouter : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFadeMs = 200;

    StoreContentRouter(int64_t storeId, StoreNavSection section, QWidget *parent = nullptr);

    // The page of the router table for a section, its object name the section's key.
    static QWidget *buildPage(int64_t storeId, StoreNavSection section, QWidget *parent = nullptr);

    void setSection(StoreNavSection section);
    StoreNavSection section() const { return section_; }
    int64_t storeId() const { return storeId_; }
    QWidget *page() const { return page_; }
    bool fading() const { return fade_.state() == QAbstractAnimation::Running; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    class FadingSnapshot;
    void show(StoreNavSection section, bool animate);

    int64_t storeId_;
    StoreNavSection section_;
    QPointer<QWidget> page_;
    FadingSnapshot *outgoing_ = nullptr;
    QVariantAnimation fade_;
};

namespace store_shell {
// Whether the focused widget is a text field the user types in (Esc then stays).
bool typingInField();

// The back routine of one key: `shortcut` for Alt+Left and Browser Back, false for Esc.
// True when it closed a popup, went back, or `mayLeave` kept the page (false) to ask.
bool onBackShortcut(StoreSessionController *session, bool shortcut, const std::function<bool()> &mayLeave = {});

// Which back key an event is: none, Esc (false) or a shortcut key (true).
std::optional<bool> backKeyOf(const QKeyEvent *event);

namespace detail {
// The selected store's body: the sidebar, a 1 px divider and the router's page, padded
// 12/10 except on the point-of-sale page.
class StoreBody : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPadH = 12;
    static constexpr int kPadV = 10;

    StoreBody(const QString &storeName, int64_t storeId, StoreNavSection section,
              std::function<void(StoreNavSection)> openSection, std::function<void()> switchStore,
              QWidget *parent = nullptr);

    void update(const QString &storeName, StoreNavSection section);
    int64_t storeId() const { return storeId_; }
    StoreContentRouter *router() const { return router_; }
    StoreSidebar *sidebar() const { return sidebar_; }

private:
    void applyPadding(StoreNavSection section);

    int64_t storeId_;
    StoreSidebar *sidebar_ = nullptr;
    QWidget *content_ = nullptr;
    StoreContentRouter *router_ = nullptr;
};
} // namespace detail
} // namespace store_shell

class StoreShell : public QWidget {
    Q_OBJECT
public:
    enum class Showing { spinner, storeList, storeBody };

    explicit StoreShell(QWidget *parent = nullptr);
    ~StoreShell() override;

    Showing showing() const { return showing_; }
    SyncAppBar *appBar() const { return appBar_; }
    AppStatusBar *statusBar() const { return statusBar_; }
    OfflineBanner *offlineBanner() const { return banner_; }
    MyStoresPage *storeList() const { return storeList_; }
    store_shell::detail::StoreBody *storeBody() const { return body_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuild();
    // Back to the store list; the top bar's switch also refreshes the cashier shift.
    // With lines on the sale screen's bill the cashier confirms first.
    void switchStore(bool fromTopBar);
    // Whether a back key may leave the shown page now; a page with unsaved typing asks
    // first and goes back on "Leave".
    bool mayLeavePage();
    QCoro::Task<void> askThenGoBack(QPointer<QWidget> page);
    // Whether the sale screen may be left now: with lines on its bill the cashier is asked
    // first, and `leave` runs on "Leave" while that screen is still the one shown.
    bool mayLeaveSaleScreen(std::function<void()> leave);
    // Whether the window may close now: with lines on the sale screen's bill the cashier is
    // asked as for leaving the screen, and the window closes on "Leave".
    bool mayCloseWindow();
    // The sidebar's and the top bar's ways to another section.
    void openSection(StoreNavSection section);
    void goBack();

    QPointer<AuthController> auth_;
    QPointer<StoreSessionController> session_;
    QPointer<ConnectivityService> connectivity_;
    Showing showing_ = Showing::spinner;
    SyncAppBar *appBar_ = nullptr;
    OfflineBanner *banner_ = nullptr;
    QStackedWidget *stack_ = nullptr;
    QWidget *spinnerPage_ = nullptr;
    BusySpinner *spinner_ = nullptr;
    QPointer<MyStoresPage> storeList_;
    QPointer<store_shell::detail::StoreBody> body_;
    AppStatusBar *statusBar_ = nullptr;
    bool rebuildQueued_ = false;
    bool askingToLeave_ = false;
    bool closeConfirmed_ = false;
};
