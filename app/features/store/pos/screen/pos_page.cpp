#include "features/store/pos/screen/pos_page.h"

#include "core/theme/app_theme.h"
#include "core/utils/async.h"
#include "core/widgets/app_navigator.h"
#include "core/widgets/busy_indicator.h"
#include "core/widgets/focus_keys.h"
#include "features/session/auth_controller.h"
#include "features/store/pos/floor/hooks/pos_floor_actions.h"
#include "features/store/pos/floor/hooks/pos_floor_hooks.h"
#include "features/store/pos/estimates/hooks/pos_estimate_hooks.h"
#include "features/store/pos/held/hooks/pos_hold_hooks.h"
#include "features/session/store_session_controller.h"
#include "features/store/pos/bill/pos_legacy_line.h"
#include "features/store/pos/sale/pos_sale_controller.h"
#include "features/store/pos/screen/pos_address_section.h"
#include "features/store/pos/screen/pos_cart_table.h"
#include "features/store/pos/screen/pos_customer_payment_card.h"
#include "features/store/pos/screen/pos_customer_section.h"
#include "features/store/pos/screen/pos_legacy_strip.h"
#include "features/store/pos/screen/pos_legacy_view.h"
#include "features/store/pos/screen/pos_page_frame.h"
#include "features/store/pos/screen/pos_price_details_card.h"
#include "features/store/pos/screen/pos_product_search_bar.h"
#include "features/store/pos/screen/pos_sale_widgets.h"
#include "features/store/pos/screen/pos_settings_hook.h"
#include "features/store/pos/shift/cashier_shift_controller.h"
#include "features/sync/app_controllers.h"
#include "features/sync/sync_controller.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

namespace {

constexpr int kCartMinHeight = 240;

QWidget *centered(QWidget *parent, const QString &name) {
    auto *w = new QWidget(parent);
    w->setObjectName(name);
    return w;
}

} // namespace

// While a sale is being placed the bill is read-only: input to the layout's controls is
// dropped before any control sees it. The scan field still takes typing (a scanner keeps
// sending; the code waits there for the next bill), the function keys still reach the
// page, Tab still moves the focus and the scroll bars still scroll. Dialogs are windows
// of their own and are not touched. Either layout; the keyboard-first one's item field is
// its scan field.
class PosPage::BillInputLock : public QObject {
public:
    BillInputLock(PosPage *page) : QObject(page), page_(page) {}

    void setActive(bool on) {
        if (on == active_) return;
        active_ = on;
        if (on) qApp->installEventFilter(this);
        else qApp->removeEventFilter(this);
    }

    bool eventFilter(QObject *receiver, QEvent *event) override {
        if (!refusable(event->type())) return false;
        auto *widget = qobject_cast<QWidget *>(receiver);
        const auto inside = [widget](const QWidget *area) {
            return area && (widget == area || area->isAncestorOf(widget));
        };
        if (!widget || !page_ || !(inside(page_->standard_) || inside(page_->legacy_))) return false;
        if (qobject_cast<QScrollBar *>(widget)) return false;
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if ((key >= Qt::Key_F1 && key <= Qt::Key_F12) || key == Qt::Key_Tab || key == Qt::Key_Backtab) return false;
        }
        QLineEdit *scan = page_->searchBar_ ? page_->searchBar_->scanField() : nullptr;
        if (scan && (widget == scan || scan->isAncestorOf(widget))) return false;
        if (page_->legacy_ && inside(page_->legacy_->itemField())) return false;
        if (event->type() == QEvent::Wheel) return qobject_cast<QComboBox *>(widget) != nullptr;
        return true;
    }

private:
    static bool refusable(QEvent::Type t) {
        switch (t) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::InputMethod:
        case QEvent::ContextMenu:
        case QEvent::Wheel:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop: return true;
        default: return false;
        }
    }

    QPointer<PosPage> page_;
    bool active_ = false;
};

// The page's window as the sale screen sees it. Keys pressed outside the page (the top
// bar) that no control took go to the layout in use, so its function keys work wherever
// the focus is. When the window takes the keyboard back from a dialog over it, the item
// field gets the focus: whatever Qt restores (a button of the top bar, the first control
// of the window) would swallow the next scan's Enter.
class PosPage::WindowWatch : public QObject {
public:
    explicit WindowWatch(PosPage *page) : QObject(page), page_(page) {
        qApp->installEventFilter(this);
        connect(qApp, &QGuiApplication::focusWindowChanged, this, &WindowWatch::onFocusWindow);
    }
    ~WindowWatch() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject *receiver, QEvent *event) override {
        if (event->type() != QEvent::KeyPress || !receiver->isWidgetType() || !page_ || !page_->isVisible()) return false;
        auto *target = static_cast<QWidget *>(receiver);
        QWidget *window = page_->window();
        if (target->window() != window || page_->isAncestorOf(target)) return false;
        // The first delivery only: to the focused widget, or to the window without one.
        if (QWidget *focus = window->focusWidget(); focus ? target != focus : target != window) return false;
        auto *key = static_cast<QKeyEvent *>(event);
        if (!page_->handleScreenKey(key)) return false;
        key->accept();
        return true;
    }

private:
    void onFocusWindow(QWindow *now) {
        if (!page_) return;
        QWindow *ours = page_->window()->windowHandle();
        if (!ours || !now) return;  // no window of this application in front
        if (now != ours) {
            // A dialog, not a list that drops down from a control: that control keeps the focus.
            if (now->type() != Qt::Dialog) return;
            for (QWindow *w = now->transientParent(); w; w = w->transientParent())
                if (w == ours) dialogOver_ = true;
            return;
        }
        if (!dialogOver_) return;
        dialogOver_ = false;
        if (page_->isVisible() && page_->controller_ && !page_->controller_->loading()) page_->controller_->focusBarcodeScan();
    }

    QPointer<PosPage> page_;
    bool dialogOver_ = false;
};

PosPage::PosPage(int64_t storeId, QWidget *parent) : QWidget(parent), storeId_(storeId) {
    auto *auth = app_controllers::find<AuthController>(this);
    auto *shift = app_controllers::find<CashierShiftController>(this);
    init(auth && shift ? std::optional<PosSalePorts>(appPosSalePorts(*auth, *shift)) : std::nullopt);
    // The account's store list and a sync's results show in the sections: each notice
    // refreshes the screen from its fields (a sync does not reload them).
    const auto notice = [this] {
        if (controller_) emit controller_->changed();
    };
    if (auth) connect(auth, &AuthController::changed, this, notice);
    // The products a sync writes reach the lookups at once, without a reload.
    if (auto *sync = app_controllers::find<SyncController>(this)) {
        connect(sync, &SyncController::changed, this, notice);
        connect(sync, &SyncController::changed, this, [this] {
            if (controller_) controller_->refreshChangedProducts();
        });
    }
}

PosPage::PosPage(int64_t storeId, PosSalePorts ports, QWidget *parent) : QWidget(parent), storeId_(storeId) {
    init(std::move(ports));
}

// The widgets go first: they hold guarded pointers, but none may refresh from a
// controller half torn down.
PosPage::~PosPage() {
    if (inputLock_) inputLock_->setActive(false);
    delete stack_;
    stack_ = nullptr;
}

void PosPage::init(std::optional<PosSalePorts> ports) {
    setObjectName(QString::fromLatin1(kPageKey));
    const auto c = AppTheme::light().colors();
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    stack_ = new QStackedWidget(this);
    outer->addWidget(stack_);

    loadingView_ = centered(stack_, QStringLiteral("posLoading"));
    auto *lv = new QVBoxLayout(loadingView_);
    lv->addStretch(1);
    auto *spinner = new BusySpinner(36, loadingView_);
    spinner->setRunning(true);
    lv->addWidget(spinner, 0, Qt::AlignHCenter);
    auto *loadingText = pos_sale_widgets::label(QStringLiteral("Loading the sale screen…"), loadingView_, 13, 500,
                                                c.onSurfaceMuted);
    lv->addWidget(loadingText, 0, Qt::AlignHCenter);
    lv->addStretch(1);
    stack_->addWidget(loadingView_);

    failureView_ = centered(stack_, QStringLiteral("posLoadFailure"));
    auto *fv = new QVBoxLayout(failureView_);
    fv->addStretch(1);
    failureText_ = pos_sale_widgets::label(QString(), failureView_, 14, 500, c.error);
    failureText_->setObjectName(QStringLiteral("posLoadFailureText"));
    failureText_->setWordWrap(true);
    failureText_->setAlignment(Qt::AlignCenter);
    failureText_->setMaximumWidth(560);
    fv->addWidget(failureText_, 0, Qt::AlignHCenter);
    retry_ = new QPushButton(QStringLiteral("Retry"), failureView_);
    retry_->setObjectName(QStringLiteral("posRetry"));
    AppTheme::setButtonKind(retry_, AppTheme::ButtonKind::filled);
    connect(retry_, &QPushButton::clicked, this, [this] { if (controller_) controller_->retryLoad(); });
    fv->addWidget(retry_, 0, Qt::AlignHCenter);
    fv->addStretch(1);
    stack_->addWidget(failureView_);

    if (!ports) {
        failureText_->setText(QStringLiteral("Sign in to a store to use the point of sale."));
        retry_->hide();
        stack_->setCurrentWidget(failureView_);
        return;
    }
    pos_settings_hook::Ports settingsPorts = pos_settings_hook::appPorts(*ports);
    pos_hold_hooks::Ports holdPorts = pos_hold_hooks::appPorts(*ports);
    pos_floor_hooks::Ports floorPorts = pos_floor_hooks::appPorts(*ports);
    pos_floor_actions::Ports seatPorts = pos_floor_actions::appPorts(*ports);
    pos_estimate_hooks::Ports estimatePorts = pos_estimate_hooks::appPorts(*ports);
    controller_ = std::make_unique<PosSaleController>(storeId_, std::move(*ports));
    controller_->setView(this);
    PosCompanionHooks hooks = controller_->companionHooks();
    hooks.showSettingsDialog = pos_settings_hook::makeHook(std::move(settingsPorts));
    const auto holdCompanion = pos_hold_hooks::install(hooks, std::move(holdPorts));
    // The floor's seat actions resume a seat's bill as the held list does.
    seatPorts.resumeHeldOrder = [holdCompanion](PosSaleController *page, Json row) {
        return holdCompanion->resumeHeldOrder(page, std::move(row));
    };
    auto seatActions = std::make_shared<pos_floor_actions::PosFloorActions>(std::move(seatPorts));
    floorPorts.seatActions = pos_floor_actions::seatActions(seatActions);
    pos_floor_actions::install(hooks, seatActions);
    // After the hold companion: in the floor workspace the held button opens the floor.
    pos_floor_hooks::install(hooks, std::move(floorPorts));
    pos_estimate_hooks::install(hooks, std::move(estimatePorts));
    controller_->setCompanionHooks(std::move(hooks));
    connect(controller_.get(), &PosSaleController::changed, this, &PosPage::rebuild);
    new WindowWatch(this);
    // The keyboard-first layout serves the scan-focus requests with its own lock.
    connect(controller_.get(), &PosSaleController::scanFocusRequested, this, [this](int generation) {
        if (legacy_) legacy_->setScanFocusGeneration(generation);
    });
    rebuild();
}

void PosPage::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (started_ || !controller_) return;
    started_ = true;
    controller_->start();
}

QWidget *PosPage::currentView() const {
    QWidget *shown = stack_ ? stack_->currentWidget() : nullptr;
    // A layout is shown inside the host that stacks the floor over it.
    if (shown && shown == standardHost_) return standard_;
    if (shown && shown == legacyHost_) return legacy_;
    return shown;
}

void PosPage::rebuild() {
    if (!controller_ || !stack_) return;
    if (!inputLock_) inputLock_ = new BillInputLock(this);
    inputLock_->setActive(controller_->placing());
    if (controller_->loadError()) {
        failureText_->setText(*controller_->loadError());
        retry_->show();
        stack_->setCurrentWidget(failureView_);
        return;
    }
    if (controller_->loading() && !standard_ && !legacy_) {
        stack_->setCurrentWidget(loadingView_);
        return;
    }
    if (controller_->settings().posUiMode == "legacy") {
        if (legacy_) legacy_->setInputs(legacyInputs());
        else buildLegacyLayout();
        stack_->setCurrentWidget(legacyHost_);
        return;
    }
    if (legacy_) dropLegacyLayout();
    if (!standard_) buildStandardLayout();
    stack_->setCurrentWidget(standardHost_);
}

QString PosPage::legacyBillLabel(int64_t storeId, const QString &preview) {
    return preview.isEmpty() ? QString::number(storeId) + QStringLiteral("-…") : preview;
}

PosLegacySalesDeliveryStrip *PosPage::legacyStrip() const { return legacy_ ? legacyStrip_.data() : nullptr; }

void PosPage::buildLegacyLayout() {
    PosSaleController *ctl = controller_.get();
    // The panels are the view's from here on.
    legacyModeBar_ = new PosUiModeBar(ctl);
    legacyStrip_ = new PosLegacySalesDeliveryStrip(ctl);
    legacyAddress_ = new PosAddressSection(ctl);
    legacyPrice_ = new PosPriceDetailsCard(ctl, true);
    legacyPayment_ = new PosCustomerPaymentCard(ctl, true);
    legacy_ = new PosLegacyView(legacyInputs());
    const PosCompanionHooks &hooks = ctl->companionHooks();
    legacyHost_ = hooks.hasFloorOverlay() ? hooks.wrapWithFloorOverlay(ctl, legacy_) : legacy_;
    if (!legacyHost_) legacyHost_ = legacy_;
    stack_->addWidget(legacyHost_);
}

void PosPage::dropLegacyLayout() {
    // Later: the switch may have come from a chip inside it.
    stack_->removeWidget(legacyHost_);
    legacyHost_->hide();
    legacyHost_->deleteLater();
    legacy_ = nullptr;
    legacyHost_ = nullptr;
}

PosLegacyViewInputs PosPage::legacyInputs() {
    PosSaleController *ctl = controller_.get();
    const PosSaleModel &bill = ctl->bill();
    const PosCompanionHooks &hooks = ctl->companionHooks();
    PosLegacyViewInputs in;
    in.billLabel = legacyBillLabel(storeId_, ctl->nextBillIdPreview());
    in.customerNameController = {[ctl] { return ctl->customerNameController(); },
                                 [ctl](const QString &t) { ctl->setCustomerNameController(t); }};
    in.phoneController = {[ctl] { return ctl->phoneController(); }, [ctl](const QString &t) { ctl->setPhoneController(t); }};
    in.scanFocusGeneration = ctl->scanFocusGeneration();
    in.lines.reserve(bill.cart.size());
    for (const CartLine &line : bill.cart) {
        in.lines.push_back(pos_page::legacyLineVm(line, ctl->units(), ctl->taxes()));
        in.totalQty += line.qty;
    }
    in.taxes = ctl->taxes();
    in.products = &ctl->products();
    in.totalDiscounts = bill.totalDiscounts();
    in.totalTaxes = bill.totalTaxes();
    in.netPayable = bill.netPayable();
    in.placing = ctl->placing();
    in.customerLookupBusy = ctl->customerLookupBusy();
    in.modeBar = legacyModeBar_;
    in.saleDeliveryStrip = legacyStrip_;
    in.addressSection = legacyAddress_;
    in.priceDetailsCard = legacyPrice_;
    in.paymentCard = legacyPayment_;

    // A companion's entry point only while its hook is set; each checks the bill when used,
    // so its button stays put as the cart fills and empties.
    if (hooks.hasSettings()) in.onSettings = [ctl] { async::detached(ctl->companionHooks().showSettingsDialog(ctl)); };
    if (hooks.hasHold()) {
        in.onHold = [ctl] {
            const PosCompanionHooks &h = ctl->companionHooks();
            if (h.hasHold() && !ctl->bill().cart.empty() && !ctl->placing()) async::detached(h.holdOrder(ctl, true));
        };
    }
    if (hooks.hasSaveEstimate()) {
        in.onSaveEstimate = [ctl] {
            const PosCompanionHooks &h = ctl->companionHooks();
            if (h.hasSaveEstimate() && !ctl->bill().cart.empty() && !ctl->placing())
                async::detached(h.confirmSaveEstimate(ctl));
        };
    }
    if (hooks.hasEstimates()) in.onEstimates = [ctl] { async::detached(ctl->companionHooks().showEstimatesDialog(ctl)); };
    in.onSave = [this] {
        if (controller_ && !controller_->placing()) placeOrder();
    };
    in.onQuit = [this] {
        QCoro::connect(confirmDropBill(DropBillFor::leave), this, [this](bool leave) {
            auto *session = app_controllers::find<StoreSessionController>(this);
            if (leave && session) session->openSection(StoreNavSection::home);
        });
    };
    if (ctl->hasQuickAddForm()) in.onQuickAdd = [ctl] { async::detached(ctl->showQuickAddDialog()); };
    in.onAddProduct = [ctl](const LocalProduct &p) { ctl->addProductToCart(p); };
    in.onItemNotFound = [ctl](const QString &typed) { ctl->reportItemNotFound(typed); };
    // Indexes are those on screen; one outside the cart changes nothing.
    in.onRemoveLine = [ctl](int row) {
        if (row < 0 || row >= static_cast<int>(ctl->bill().cart.size())) return;
        ctl->editBill([row](PosSaleModel &m) { return m.removeLine(row); });
    };
    in.onPatchLine = [ctl](int row, const PosLegacyLinePatch &patch) {
        if (row < 0 || row >= static_cast<int>(ctl->bill().cart.size())) return;
        const std::vector<Json> units = ctl->units();
        ctl->editBill([&](PosSaleModel &m) { return m.patchLine(row, patch, units); });
    };
    in.onCustomerEdited = [ctl] { ctl->syncPaymentAmount(); };
    in.onLookupCustomer = [ctl] { async::detached(ctl->lookupCustomerLive()); };
    in.onAddCustomer = [ctl] { async::detached(ctl->showAddCustomerQuickDialog()); };
    return in;
}

void PosPage::buildStandardLayout() {
    PosSaleController *ctl = controller_.get();
    standard_ = new QWidget;
    standard_->setObjectName(QStringLiteral("posStandardLayout"));
    // The key listener of the layout: it takes no focus itself and sees the keys of every
    // field inside it that did not take them.
    standard_->setFocusPolicy(Qt::NoFocus);
    focus_keys::setKeyHandler(standard_, [this](QKeyEvent *e) { return handleKeyEvent(e); });
    auto *v = new QVBoxLayout(standard_);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    modeBar_ = new PosUiModeBar(ctl, standard_);
    v->addWidget(modeBar_);

    scroll_ = new QScrollArea(standard_);
    scroll_->setObjectName(QStringLiteral("posScroll"));
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *column = new QWidget;
    column->setObjectName(QStringLiteral("posColumn"));
    // Filled with the page's own background, so scrolling moves what is drawn instead of
    // drawing the whole page again.
    column->setAutoFillBackground(true);
    // Growing with the bill draws only the strip it grows by.
    column->setAttribute(Qt::WA_StaticContents);
    auto *col = new QVBoxLayout(column);
    col->setContentsMargins(AppTheme::Spacing::lg, AppTheme::Spacing::md, AppTheme::Spacing::lg, AppTheme::Spacing::lg);
    col->setSpacing(AppTheme::Spacing::md);
    row_ = new PosSalesDeliveryRow(ctl, column);
    col->addWidget(row_);
    channel_ = new PosSaleChannelSection(ctl, column);
    col->addWidget(channel_);
    searchBar_ = new PosProductSearchBar(ctl, column);
    col->addWidget(searchBar_);
    cart_ = new PosCartTable(ctl, column);
    cart_->setMinimumHeight(kCartMinHeight);
    cart_->setControlsAbove(searchBar_->addNewItemButton(), searchBar_->scanField());
    col->addWidget(cart_);
    // Down in the scan field enters the bill at its first line instead of scrolling.
    focus_keys::setKeyHandler(searchBar_->scanField(), [this](QKeyEvent *e) {
        if (e->key() != Qt::Key_Down || !focus_keys::noModifiers(e)) return false;
        if (cart_) cart_->focusFirstLine();
        return true;
    });
    // The line just added is in view, however long the bill: once the column has grown
    // by its row.
    connect(cart_, &PosCartTable::rowAdded, this, [this](QWidget *row) {
        QPointer<QWidget> target(row);
        QTimer::singleShot(0, this, [this, target] {
            if (!target || !scroll_) return;
            QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            // What the new row changed is drawn before the page scrolls: the scroll then
            // moves the drawn page and draws only the strip it uncovers.
            const QRect row(target->mapTo(scroll_->widget(), QPoint()), target->size());
            const QRect shown(-scroll_->widget()->pos(), scroll_->viewport()->size());
            if (!shown.contains(row.adjusted(0, 0, 0, AppTheme::Spacing::md)))
                QCoreApplication::sendPostedEvents(window(), QEvent::UpdateRequest);
            scroll_->ensureWidgetVisible(target, 0, AppTheme::Spacing::md);
        });
    });
    auto *cards = new QHBoxLayout;
    cards->setSpacing(AppTheme::Spacing::md);
    price_ = new PosPriceDetailsCard(ctl, false, column);
    payment_ = new PosCustomerPaymentCard(ctl, false, column);
    paymentCustomerCard_ = new PosCustomerCard(ctl, payment_);
    payment_->setCustomerCard(paymentCustomerCard_);
    cards->addWidget(price_, 5, Qt::AlignTop);
    cards->addWidget(payment_, 6, Qt::AlignTop);
    col->addLayout(cards);
    col->addStretch(1);
    scroll_->setWidget(column);
    v->addWidget(scroll_, 1);

    const PosCompanionHooks &hooks = ctl->companionHooks();
    standardHost_ = hooks.hasFloorOverlay() ? hooks.wrapWithFloorOverlay(ctl, standard_) : standard_;
    if (!standardHost_) standardHost_ = standard_;
    stack_->addWidget(standardHost_);
}

void PosPage::placeOrder() {
    if (placeOrderAction_) {
        placeOrderAction_();
        return;
    }
    if (controller_) async::detached(controller_->placeOrder());
}

bool PosPage::handleScreenKey(QKeyEvent *event) {
    if (legacy_ && legacy_->isVisible()) return legacy_->handleViewKey(event);
    if (standard_ && standard_->isVisible()) return handleKeyEvent(event);
    return false;
}

bool PosPage::billHasLines() const { return controller_ && !controller_->bill().cart.empty(); }

QCoro::Task<bool> PosPage::confirmDropBill(DropBillFor reason) {
    if (!billHasLines()) co_return true;
    const int lines = static_cast<int>(controller_->bill().cart.size());
    const bool leaving = reason == DropBillFor::leave;
    const QString title = leaving ? QStringLiteral("Leave the sale screen?") : QStringLiteral("Switch store?");
    QPointer<PosPage> self(this);
    auto *dialog = new QDialog(window());
    dialog->setObjectName(QStringLiteral("posDropBillDialog"));
    dialog->setWindowTitle(title);
    dialog->setMinimumWidth(380);
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(AppTheme::Spacing::xl, AppTheme::Spacing::xl, AppTheme::Spacing::xl, AppTheme::Spacing::lg);
    layout->setSpacing(AppTheme::Spacing::lg);
    auto *heading = new QLabel(title, dialog);
    AppTheme::setTextRole(heading, AppTheme::TextRole::title);
    layout->addWidget(heading);
    auto *body = new QLabel(QStringLiteral("The bill on screen has %1 %2. %3 clears it; hold it first "
                                           "(F4) to keep it.")
                                .arg(lines)
                                .arg(lines == 1 ? QStringLiteral("line") : QStringLiteral("lines"))
                                .arg(leaving ? QStringLiteral("Leaving the sale screen")
                                             : QStringLiteral("Switching store")),
                            dialog);
    body->setObjectName(QStringLiteral("posDropBillText"));
    body->setWordWrap(true);
    layout->addWidget(body);
    auto *keep = new QPushButton(QStringLiteral("Keep Billing"), dialog);
    keep->setObjectName(QStringLiteral("posDropBillKeep"));
    AppTheme::setButtonKind(keep, AppTheme::ButtonKind::filled);
    auto *drop = new QPushButton(leaving ? QStringLiteral("Leave") : QStringLiteral("Switch Store"), dialog);
    drop->setObjectName(QStringLiteral("posDropBillSwitch"));
    AppTheme::setButtonKind(drop, AppTheme::ButtonKind::danger);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(drop);
    row->addWidget(keep);
    layout->addLayout(row);
    connect(keep, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(drop, &QPushButton::clicked, dialog, &QDialog::accept);
    // A scanner's Enter lands on keeping the bill.
    keep->setDefault(true);
    keep->setFocus(Qt::OtherFocusReason);
    const std::optional<int> answer = co_await showAppDialog(dialog);
    dialog->deleteLater();
    co_return self && answer == QDialog::Accepted;
}

bool PosPage::handleKeyEvent(QKeyEvent *event) {
    if (!controller_ || event->type() != QEvent::KeyPress || event->isAutoRepeat()) return false;
    if (QApplication::activeModalWidget()) return false;
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    PosSaleController &ctl = *controller_;
    const bool hasLines = !ctl.bill().cart.empty();
    switch (event->key()) {
    case Qt::Key_F1:
        if (!searchBar_) return false;
        searchBar_->scanField()->setFocus(Qt::ShortcutFocusReason);
        return true;
    // The bill is read-only while a sale is being placed.
    case Qt::Key_F2:
        if (!ctl.hasQuickAddForm() || ctl.placing()) return false;
        async::detached(ctl.showQuickAddDialog());
        return true;
    case Qt::Key_F4:
        if (!hasLines || !ctl.companionHooks().hasHold() || ctl.placing()) return false;
        async::detached(ctl.companionHooks().holdOrder(&ctl, true));
        return true;
    case Qt::Key_F8:
        if (!hasLines || ctl.placing()) return false;
        placeOrder();
        return true;
    case Qt::Key_F9:
        if (ctl.placing()) return false;
        ctl.clearCart();
        return true;
    default: return false;
    }
}
