/*
 * Keeps the signed-in frame in step with the session. Changes of the account, the session or the
 * connectivity queue one rebuild, which picks the spinner, the store list or the store's body; the
 * body hands the section to its router, which builds the new page and fades out a picture of the
 * old one. Clicks and back keys do not swap pages themselves: they change the session, and the
 * next rebuild follows it. Ways out of a sale screen whose bill has lines ask first, and since the
 * answer comes later, the code that leaves runs from the reply.
 */
#include "features/shell/store_shell.h"

#include "core/network/connectivity_service.h"
#include "core/network/offline_banner.h"
#include "core/theme/app_theme.h"
#include "core/utils/async.h"
#include "core/widgets/busy_indicator.h"
#include "core/widgets/esc_close_dialogs.h"
#include "core/widgets/unsaved_changes.h"
#include "features/session/auth_controller.h"
#include "features/shell/app_status_bar.h"
#include "features/shell/my_stores_page.h"
#include "features/shell/store_sidebar.h"
#include "features/shell/sync_app_bar.h"
#include "features/store/catalog/product_tax_page.h"
#include "features/store/catalog/store_brands_page.h"
#include "features/store/catalog/store_categories_page.h"
#include "features/store/catalog/store_units_page.h"
#include "features/store/dashboard/store_dashboard_page.h"
#include "features/store/labels/product_label_page.h"
#include "features/store/marketing/offer_pages.h"
#include "features/store/orders/store_orders_page.h"
#include "features/store/pos/floor/pos_floor_dialog.h"
#include "features/store/pos/sale/pos_sale_controller.h"
#include "features/store/pos/screen/pos_page.h"
#include "features/store/pos/shift/cashier_shift_controller.h"
#include "features/store/products/editor/product_edit_page.h"
#include "features/store/products/quick_add/product_quick_add_dialog.h"
#include "features/store/products/quick_add/product_quick_add_page.h"
#include "features/store/products/list/store_products_page.h"
#include "features/store/records/record_list_page.h"
#include "features/store/settings/hours_page.h"
#include "features/store/settings/settings_pages.h"
#include "features/store/settings/store_qr_page.h"
#include "features/sync/app_controllers.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

// ---- router -------------------------------------------------------------------------

// The outgoing page as a picture, fading out under the incoming page.
class StoreContentRouter::FadingSnapshot : public QWidget {
public:
    FadingSnapshot(QPixmap picture, QWidget *parent) : QWidget(parent), picture_(std::move(picture)) {
        // Takes neither clicks nor focus, as it lives only as long as the fade and is deleted at
        // its end.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }
    void setOpacity(double o) {
        opacity_ = o;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setOpacity(opacity_);
        p.drawPixmap(0, 0, picture_);
    }

private:
    QPixmap picture_;
    double opacity_ = 1.0;
};

StoreContentRouter::StoreContentRouter(int64_t storeId, StoreNavSection section, QWidget *parent)
    : QWidget(parent), storeId_(storeId), section_(section) {
    // The sale screen it builds offers the quick-add form.
    product_quick_add::installPosForm();
    setObjectName(QStringLiteral("storeContentRouter"));
    fade_.setDuration(kFadeMs);
    fade_.setStartValue(0.0);
    fade_.setEndValue(1.0);
    connect(&fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        // Halfway, at t = 0.5, the incoming page is at 1 - 0.125 = 0.875 and the picture is also
        // at 0.875, so the two overlap strongly instead of both turning faint in the middle.
        const double t = v.toDouble();
        // Incoming eased out, outgoing eased in.
        if (page_)
            if (auto *effect = qobject_cast<QGraphicsOpacityEffect *>(page_->graphicsEffect()))
                effect->setOpacity(QEasingCurve(QEasingCurve::OutCubic).valueForProgress(t));
        if (outgoing_) outgoing_->setOpacity(1.0 - QEasingCurve(QEasingCurve::InCubic).valueForProgress(t));
    });
    connect(&fade_, &QVariantAnimation::finished, this, [this] {
        // Removing the effect deletes it and lets the opaque page paint directly again, not by way
        // of an off-screen picture.
        if (page_) page_->setGraphicsEffect(nullptr);
        delete outgoing_;
        outgoing_ = nullptr;
    });
    // The first page appears at once, as there is no old page to fade from.
    show(section, false);
}

QWidget *StoreContentRouter::buildPage(int64_t storeId, StoreNavSection section, QWidget *parent) {
    using S = StoreNavSection;
    QWidget *page = nullptr;
    // There is no default case, so a compiler can warn about a section that is left out. Each case
    // has to set the page, because the lines after the switch use it unchecked.
    switch (section) {
    case S::home: page = new StoreDashboardPage(storeId, parent); break;
    case S::products: page = new StoreProductsPage(storeId, parent); break;
    case S::productAdd: page = new ProductEditPage(storeId, std::nullopt, parent); break;
    case S::productQuickAdd: page = new ProductQuickAddPage(storeId, ProductQuickAddPage::Options{}, parent); break;
    case S::productLabel: page = new ProductLabelPage(storeId, parent); break;
    case S::categories: page = new StoreCategoriesPage(storeId, parent); break;
    case S::brands: page = new StoreBrandsPage(storeId, parent); break;
    case S::units: page = new StoreUnitsPage(storeId, parent); break;
    case S::taxes: page = new ProductTaxPage(storeId, parent); break;
    case S::pos: page = new PosPage(storeId, parent); break;
    case S::orders: page = new StoreOrdersPage(storeId, parent); break;
    case S::storeQr: page = new StoreQrPage(storeId, parent); break;
    case S::packages:
        page = new RecordListPage(storeId, {"packages", "Packages", "id", {"status", "awb", "courier_name"}}, parent);
        break;
    case S::returns:
        page = new RecordListPage(storeId, {"returns", "Returns", "id", {"status", "request_type"}}, parent);
        break;
    case S::bargains:
        page = new RecordListPage(
            storeId, {"bargains", "Bargains", "product_name", {"status", "discount_price", "customer_name"}}, parent);
        break;
    case S::customers:
        page = new RecordListPage(storeId, {"customers", "Customers", "name", {"phone", "email"}}, parent);
        break;
    case S::offers: page = new OffersPage(storeId, parent); break;
    case S::posts: page = new PostsPage(storeId, parent); break;
    case S::storeInfo: page = new StoreInfoPage(storeId, parent); break;
    case S::shipping: page = new ShippingSettingsPage(storeId, parent); break;
    case S::checkouts: page = new CheckoutSettingsPage(storeId, parent); break;
    case S::wallet: page = new WalletPage(storeId, parent); break;
    case S::hours: page = new HoursPage(storeId, parent); break;
    case S::myStores: page = new MyStoresPage(parent); break;
    }
    // The key of every page is its section's name, so a new section always replaces it.
    page->setObjectName(QString::fromStdString(store_nav::name(section)));
    return page;
}

void StoreContentRouter::setSection(StoreNavSection section) {
    // The guarded pointer is part of the test: if the page was deleted in the meantime, the same
    // section is built again.
    if (section == section_ && page_) return;
    section_ = section;
    // A hidden router swaps its page without a fade.
    show(section, isVisible());
}

void StoreContentRouter::show(StoreNavSection section, bool animate) {
    // Stopping in mid-fade emits no finished signal, so the picture left by a quick earlier switch
    // is removed here rather than by the handler in the constructor.
    fade_.stop();
    delete outgoing_;
    outgoing_ = nullptr;
    // The old page lives until the new one is built and shown; the guarded pointer turns null
    // should that work already delete it.
    QPointer<QWidget> old = page_;
    if (old && animate && old->isVisible()) {
        // The picture stands in for the old page, which can then be deleted below at once instead
        // of being kept until the fade ends.
        outgoing_ = new FadingSnapshot(old->grab(), this);
        outgoing_->setGeometry(old->geometry());
        outgoing_->show();
    }
    page_ = buildPage(storeId_, section, this);
    page_->setGeometry(rect());
    if (outgoing_) {
        auto *effect = new QGraphicsOpacityEffect(page_);
        // Set to zero before the page is shown, so it cannot flash at full strength ahead of the
        // first step of the fade.
        effect->setOpacity(0.0);
        page_->setGraphicsEffect(effect);
    }
    page_->show();
    page_->raise();
    if (old) {
        // Whatever the old page had focused goes with it: the focus stays in the window.
        if (old->isAncestorOf(QApplication::focusWidget())) window()->setFocus(Qt::OtherFocusReason);
        delete old.data();
    }
    if (outgoing_) fade_.start();
}

void StoreContentRouter::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // Page and picture overlap during a fade and so are in no layout; the router has to size both
    // by hand.
    if (page_) page_->setGeometry(rect());
    if (outgoing_) outgoing_->setGeometry(rect());
}

// ---- back keys ----------------------------------------------------------------------

namespace store_shell {

bool typingInField() {
    QWidget *focus = QApplication::focusWidget();
    if (!focus || !focus->hasFocus()) return false;
    // Climbs from the focused widget to its window, since the focus may sit on a child inside an
    // editor. It stops at the window, so a dialog is not judged by the widgets that own it.
    for (QWidget *w = focus; w; w = w->isWindow() ? nullptr : w->parentWidget())
        if (qobject_cast<QLineEdit *>(w) || qobject_cast<QTextEdit *>(w) || qobject_cast<QPlainTextEdit *>(w) ||
            qobject_cast<QAbstractSpinBox *>(w))
            return true;
    return false;
}

namespace {
bool tryGoBack(StoreSessionController *session, bool shortcut, const std::function<bool()> &mayLeave) {
    // Esc pressed in a text field leaves the section alone; Alt+Left and Browser Back go on even
    // from there.
    if (!shortcut && typingInField()) return false;
    // A dialog on top owns the key: the section behind it never moves, and a dialog that a
    // click outside closes is closed by its own route.
    if (EscCloseDialogs::topPopup()) return false;
    if (session && session->canGoBack()) {
        // A refusal still returns true: the key was spent on asking, and the callback has its own
        // way to go back after the answer.
        if (mayLeave && !mayLeave()) return true;
        session->goBack();
        return true;
    }
    return false;
}
} // namespace

// Works from the top layer down. An open floor dialog, or a top popup that Esc may not hide, ends
// the routine for the shortcut keys as well as for Esc; otherwise a popup that can be closed takes
// the key, and only then may the section go back. One press does at most one of these, and false
// leaves the key to others.
bool onBackShortcut(StoreSessionController *session, bool shortcut, const std::function<bool()> &mayLeave) {
    if (PosFloorDialog::isOpen) return false;
    if (EscCloseDialogs::topIsEscNoHide()) return false;
    if (EscCloseDialogs::popTopPopup()) return true;
    return tryGoBack(session, shortcut, mayLeave);
}

std::optional<bool> backKeyOf(const QKeyEvent *event) {
    // Arrows on the number pad carry the keypad modifier, so without this mask Alt+Left would not
    // match there. Other modifiers count: Shift+Esc is no back key.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (event->key() == Qt::Key_Escape && mods == Qt::NoModifier) return false;
    if (event->key() == Qt::Key_Left && mods == Qt::AltModifier) return true;
    if (event->key() == Qt::Key_Back) return true;
    return std::nullopt;
}

// ---- store body ---------------------------------------------------------------------

namespace detail {

StoreBody::StoreBody(const QString &storeName, int64_t storeId, StoreNavSection section,
                     std::function<void(StoreNavSection)> openSection, std::function<void()> switchStore,
                     QWidget *parent)
    : QWidget(parent), storeId_(storeId) {
    setObjectName(QStringLiteral("storeBody"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    StoreSidebar::Options o;
    o.storeName = storeName;
    o.storeId = storeId;
    o.currentSection = section;
    o.openSection = std::move(openSection);
    o.switchStore = std::move(switchStore);
    sidebar_ = new StoreSidebar(o, this);
    row->addWidget(sidebar_);
    auto *divider = new QFrame(this);
    divider->setObjectName(QStringLiteral("storeBodyDivider"));
    divider->setFixedWidth(1);
    divider->setStyleSheet(
        QStringLiteral("background: %1;").arg(AppTheme::hex(AppTheme::light().colors().divider)));
    row->addWidget(divider);
    // The padding sits on this wrapper and not on the row, so it can change with the section
    // without moving the sidebar or the divider.
    content_ = new QWidget(this);
    content_->setObjectName(QStringLiteral("storeBodyContent"));
    auto *contentLayout = new QVBoxLayout(content_);
    contentLayout->setSpacing(0);
    router_ = new StoreContentRouter(storeId, section, content_);
    contentLayout->addWidget(router_);
    row->addWidget(content_, 1);
    applyPadding(section);
}

// Runs on rebuilds that keep the same store. The router ignores an unchanged section, so a new
// store name or a lost connection leaves the page and its state alone. The store id is fixed at
// construction, hence another store needs a new body.
void StoreBody::update(const QString &storeName, StoreNavSection section) {
    sidebar_->setStoreName(storeName);
    sidebar_->setCurrentSection(section);
    applyPadding(section);
    router_->setSection(section);
}

void StoreBody::applyPadding(StoreNavSection section) {
    if (section == StoreNavSection::pos) content_->layout()->setContentsMargins(0, 0, 0, 0);
    else content_->layout()->setContentsMargins(kPadH, kPadV, kPadH, kPadV);
}

} // namespace detail
} // namespace store_shell

// ---- shell --------------------------------------------------------------------------

StoreShell::StoreShell(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("storeShell"));
    // Each of the three may be null, and later code checks for it: without a session the spinner
    // stays, without an account there are no stores to choose from, and without a connectivity
    // service the shell counts as online.
    auth_ = app_controllers::find<AuthController>(this);
    session_ = app_controllers::find<StoreSessionController>(this);
    connectivity_ = app_controllers::find<ConnectivityService>(this);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    appBar_ = new SyncAppBar(this);
    appBar_->setGoBackAction([this] { goBack(); });
    column->addWidget(appBar_);
    banner_ = new OfflineBanner(this);
    column->addWidget(banner_);
    stack_ = new QStackedWidget(this);
    column->addWidget(stack_, 1);
    spinnerPage_ = new QWidget(stack_);
    auto *spinnerLayout = new QVBoxLayout(spinnerPage_);
    spinner_ = new BusySpinner(36, spinnerPage_);
    spinnerLayout->addWidget(spinner_, 0, Qt::AlignCenter);
    stack_->addWidget(spinnerPage_);
    statusBar_ = new AppStatusBar(this);
    column->addWidget(statusBar_);

    // Several signals in one turn of the event loop end in a single rebuild. The delay also lets
    // the sender finish: a click inside a page may change the session, and an immediate rebuild
    // would delete that page while its handler is still running.
    const auto queue = [this] {
        if (rebuildQueued_) return;
        rebuildQueued_ = true;
        QTimer::singleShot(0, this, [this] {
            rebuildQueued_ = false;
            rebuild();
        });
    };
    if (auth_) connect(auth_, &AuthController::changed, this, queue);
    if (session_) connect(session_, &StoreSessionController::changed, this, queue);
    if (connectivity_) connect(connectivity_, &ConnectivityService::changed, this, queue);
    // One filter for the whole process, for the back keys wherever the focus is.
    qApp->installEventFilter(this);
    // The first state is set directly, so the shell does not wait for a signal to have something
    // to show.
    rebuild();
}

// Taken off before the members and child widgets go, because their teardown can still send events
// through the application.
StoreShell::~StoreShell() { qApp->removeEventFilter(this); }

// Installed on the application, it sees events before the objects they are meant for. True ends
// the delivery, false lets the event go on.
bool StoreShell::eventFilter(QObject *watched, QEvent *event) {
    // Closing the window (title bar, Alt+F4) ends the run and the bill with it.
    if (event->type() == QEvent::Close && watched == window()) {
        if (mayCloseWindow()) return false;
        // Taking the event is not enough: a close event starts out accepted, and the window closes
        // unless it is marked as ignored.
        event->ignore();
        return true;
    }
    // The native window object receives a key before the widgets do. Passing over whatever is no
    // widget leaves the decision to the step where the target widget is known.
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
    auto *target = static_cast<QWidget *>(watched);
    const auto key = store_shell::backKeyOf(static_cast<QKeyEvent *>(event));
    // Asks whether this is a back key at all, not which one: Esc arrives as a set optional that
    // holds false.
    if (!key) return false;
    // A key that reached an open drop-down or menu is its own: Esc closes that one layer.
    // Its route may already be gone, as a combo box's opening animation hides and shows it.
    if (target->window()->windowType() == Qt::Popup) return false;
    // Esc is the shell's only once it reached the window with no control on the way
    // taking it (a list closes on its own Esc). Alt+Left and Browser Back are never a
    // control's: they are taken before the focused control sees them. Either way the
    // routine acts at most once: what it acts on, it takes.
    const bool shortcut = *key;
    if (!shortcut && !target->isWindow()) return false;
    if (!store_shell::onBackShortcut(session_, shortcut, [this] { return mayLeavePage(); })) return false;
    event->accept();
    return true;
}

void StoreShell::switchStore(bool fromTopBar) {
    // Captures by value, because it may run long after this call has returned, from the reply to
    // the question below.
    const auto now = [this, fromTopBar] {
        if (session_) session_->clearSelection();
        if (!fromTopBar) return;
        if (auto *shift = app_controllers::find<CashierShiftController>(this)) async::detached(shift->refresh());
    };
    // A bill on the sale screen goes with the screen: the cashier says so first.
    auto *pos = body_ ? qobject_cast<PosPage *>(body_->router()->page()) : nullptr;
    if (!pos || !pos->controller() || pos->controller()->bill().cart.empty()) {
        now();
        return;
    }
    // The reply is tied to the shell, so it is not run once the shell is gone. On a "no" nothing
    // changes and the selection stays.
    QCoro::connect(pos->confirmDropBill(), this, [now](bool drop) {
        if (drop) now();
    });
}

// True means that nothing was asked and the caller leaves by itself; `leave` is then not run.
// False means "not now": the question is open, `leave` runs from its reply if the cashier agrees,
// and the caller must not go on.
bool StoreShell::mayLeaveSaleScreen(std::function<void()> leave) {
    auto *pos = body_ ? qobject_cast<PosPage *>(body_->router()->page()) : nullptr;
    if (!pos || !pos->billHasLines()) return true;
    // The question is modal and takes the back keys itself, so no second one opens while
    // it is shown; a way out taken just after it closed asks again.
    QPointer<PosPage> asked(pos);
    QCoro::connect(pos->confirmDropBill(PosPage::DropBillFor::leave), this,
                   [this, asked, leave = std::move(leave)](bool drop) {
                       // While the question was open a rebuild may have replaced the page. An
                       // answer given for one sale screen must not leave another, so the shown
                       // page is compared with the one that asked.
                       if (drop && asked && body_ && body_->router()->page() == asked.data()) leave();
                   });
    return false;
}

bool StoreShell::mayCloseWindow() {
    // Set only around the confirmed close further down. That close passes through the event filter
    // again and has to get by without a second question.
    if (closeConfirmed_) return true;
    auto *pos = body_ ? qobject_cast<PosPage *>(body_->router()->page()) : nullptr;
    if (!pos || !pos->billHasLines()) return true;
    // Under a dialog (the question itself among them) the window stays, as the window
    // system keeps it: one question however often the window is closed.
    if (QApplication::activeModalWidget()) return false;
    QPointer<PosPage> asked(pos);
    QPointer<QWidget> top(window());
    QCoro::connect(pos->confirmDropBill(PosPage::DropBillFor::leave), this, [this, asked, top](bool drop) {
        // The window closes only if the screen that asked is still the one shown; in any other
        // case the answer is dropped and a new attempt asks again.
        if (!drop || !asked || !top || !body_ || body_->router()->page() != asked.data()) return;
        // From the event loop: closing ends the engine, and this shell with it.
        QPointer<StoreShell> self(this);
        QTimer::singleShot(0, top, [self, top] {
            if (!self || !top) return;
            self->closeConfirmed_ = true;
            top->close();
            // Still being here means the close did not destroy the shell, so the confirmation is
            // withdrawn and a later close asks anew.
            if (self) self->closeConfirmed_ = false;
        });
    });
    return false;
}

void StoreShell::goBack() {
    if (!session_ || !session_->canGoBack()) return;
    const auto back = [this] {
        // Checked once more, because this may run from the cashier's answer, when the session
        // could have moved on or gone.
        if (session_ && session_->canGoBack()) session_->goBack();
    };
    if (mayLeaveSaleScreen(back)) back();
}

void StoreShell::openSection(StoreNavSection section) {
    if (!session_) return;
    const auto open = [this, section] {
        if (session_) session_->openSection(section);
    };
    // Choosing the section that is already current replaces no page, so the bill stays and there
    // is nothing to ask.
    if (section == session_->section() || mayLeaveSaleScreen(open)) open();
}

// Two hurdles in turn: the bill of the sale screen, then unsaved typing. Whichever holds the page
// back also arranges the step back after a "Leave", so the key routine itself goes back only on
// true.
bool StoreShell::mayLeavePage() {
    const auto back = [this] {
        if (session_ && session_->canGoBack()) session_->goBack();
    };
    if (!mayLeaveSaleScreen(back)) return false;
    QWidget *page = body_ ? body_->router()->page() : nullptr;
    // A page takes part by implementing the interface. For other pages, and when there is no page,
    // the cast gives null and nothing holds the user back.
    const auto *holder = dynamic_cast<const HoldsUnsavedChanges *>(page);
    if (!holder || !holder->hasUnsavedChanges()) return true;
    // Further back keys while the question is open start no second one, but they still get false
    // and so are used up.
    if (!askingToLeave_) {
        askingToLeave_ = true;
        async::detached(askThenGoBack(QPointer<QWidget>(page)));
    }
    return false;
}

QCoro::Task<void> StoreShell::askThenGoBack(QPointer<QWidget> page) {
    // The shell may be destroyed while the question is open, so after the wait no member is
    // touched before this pointer is checked. The page comes as a guarded pointer by value for the
    // same reason.
    QPointer<StoreShell> self(this);
    bool leave = false;
    try {
        leave = co_await unsaved_changes::confirmLeave(this);
    } catch (...) {
        // A question that fails counts as "stay", which keeps the typing. Catching the error also
        // makes sure the flag below is reset; otherwise later back keys would be swallowed without
        // a question.
        leave = false;
    }
    if (!self) co_return;
    askingToLeave_ = false;
    // Only the page that asked is left, and only when it is still the one shown.
    if (!leave || !page || !body_ || body_->router()->page() != page.data()) co_return;
    if (session_ && session_->canGoBack()) session_->goBack();
}

// Derives the whole frame from the present state, so it needs no knowledge of what changed and can
// run repeatedly. It ends in one of three views: the spinner until the session is bootstrapped,
// the store list, or the body of the selected store.
void StoreShell::rebuild() {
    const std::vector<SellerStore> noStores;
    const auto &stores = auth_ ? auth_->stores() : noStores;
    const std::optional<SellerStore> store = session_ ? session_->storeOf(stores) : std::nullopt;
    const bool online = !connectivity_ || connectivity_->isOnline();

    if (!session_ || !session_->bootstrapped()) {
        showing_ = Showing::spinner;
        appBar_->setStoreName(std::nullopt);
        appBar_->setSwitchStoreAction({});
        banner_->hide();
        statusBar_->hide();
        spinner_->setRunning(true);
        // A list or body from before is only covered, not deleted; the next rebuild after the
        // bootstrap reuses or replaces it.
        stack_->setCurrentWidget(spinnerPage_);
        return;
    }
    spinner_->setRunning(false);
    banner_->setVisible(!online);
    statusBar_->show();
    std::optional<QString> barName;
    if (store && store->name) barName = QString::fromStdString(*store->name);
    appBar_->setStoreName(barName);
    appBar_->setSwitchStoreAction([this] { switchStore(true); });

    // Without a selected store the list is shown whatever the section says; with one, only its own
    // section brings it up.
    const bool list = !store || session_->section() == StoreNavSection::myStores;
    if (list) {
        showing_ = Showing::storeList;
        // The body takes its sidebar and page along, so a store opened again starts with fresh
        // pages. Deleting the widget also removes it from the stack and turns the guarded pointer
        // null.
        if (body_) delete body_.data();
        // An existing list is kept across rebuilds, so its search text and loaded stores survive a
        // change of connectivity.
        if (!storeList_) {
            storeList_ = new MyStoresPage(stack_);
            stack_->addWidget(storeList_);
        }
        stack_->setCurrentWidget(storeList_);
        return;
    }
    showing_ = Showing::storeBody;
    if (storeList_) delete storeList_.data();
    // The body needs a name in any case: a store with id 42 whose name is missing or empty appears
    // as "Store #42". The top bar above gets no name when it is missing, without this substitute.
    const QString name = store->name && !store->name->empty() ? QString::fromStdString(*store->name)
                                                              : QStringLiteral("Store #%1").arg(store->id);
    // The sidebar, the router and the page are all tied to one store id, so a different store
    // cannot reuse them. The deletion turns the pointer null, which makes the next test build a
    // new body.
    if (body_ && body_->storeId() != store->id) delete body_.data();
    if (!body_) {
        body_ = new store_shell::detail::StoreBody(
            name, store->id, session_->section(), [this](StoreNavSection s) { openSection(s); },
            [this] { switchStore(false); }, stack_);
        stack_->addWidget(body_);
    } else {
        body_->update(name, session_->section());
    }
    stack_->setCurrentWidget(body_);
}
