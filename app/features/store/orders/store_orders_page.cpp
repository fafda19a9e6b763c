/*
 * Runs the store's orders screen: it reads the orders kept on this machine, shows them through a
 * table frame with a strip of status cards above it, and refreshes both after a sync. A shared
 * state object holds the records, filter, search and error; handlers change that state and then
 * call the frame's rebuild, whose rebuilt signal updates the cards, the failure note, the date
 * button and the row buttons. Reads, syncs, web actions and invoice printing are detached
 * coroutines that check a QPointer to the page after waiting. Outside services come in as a bundle
 * of callbacks, with a constructor that builds the app's own.
 */
#include "features/store/orders/store_orders_page.h"

#include "core/network/connectivity_service.h"
#include "core/theme/app_theme.h"
#include "core/utils/async.h"
#include "core/utils/crash_log.h"
#include "core/widgets/app_navigator.h"
#include "core/widgets/app_snack_bar.h"
#include "core/widgets/table/table_maker_frame.h"
#include "core/widgets/table/table_maker_icons.h"
#include "data/api/desktop_store_api.h"
#include "data/local/synced_record_repository.h"
#include "features/session/auth_controller.h"
#include "features/session/website_address.h"
#include "features/store/orders/order_page_view_menu.h"
#include "features/store/orders/order_row_values.h"
#include "features/store/orders/order_table_cells.h"
#include "features/store/pos/sale/pos_sale_ports.h"
#include "features/store/pos/settings/pos_bill_id_service.h"
#include "features/store/orders/store_orders_state.h"
#include "features/sync/app_controllers.h"
#include "features/sync/sync_controller.h"
#include "platform/platform_services.h"
#include "platform/url_launcher.h"

#include <QCalendarWidget>
#include <QDateTime>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <stdexcept>

namespace q = orders_query;

namespace {

// In pixels. The strip's scroll area is fixed at this plus 12, so 68, which leaves room for a
// horizontal scroll bar under the cards.
constexpr int kCardHeight = 56;
constexpr int kCardGap = 8;

// Built on the first call and kept for the life of the process, so these colours are those of the
// light theme whatever happens later.
const AppTheme::Colors &colors() {
    static const AppTheme::Colors c = AppTheme::light().colors();
    return c;
}

// The app's sync controller as the page sees it.
class AppOrdersSync : public OrdersSyncSource {
public:
    // Passes the controller's change signal straight on as this source's own, so the page connects
    // to one signal and asks for the status itself.
    AppOrdersSync(SyncController *sync, QObject *parent) : OrdersSyncSource(parent), sync_(sync) {
        if (sync_) connect(sync_, &SyncController::changed, this, &OrdersSyncSource::changed);
    }
    // With no controller, or one already destroyed, the status reads as idle, which the page does
    // not take for a finished sync.
    SyncStatus status() const override { return sync_ ? sync_->state().status : SyncStatus::idle; }
    // Finishes at once, without an error, when the controller is gone; the caller then goes on to
    // read the local orders as after a real sync.
    QCoro::Task<void> syncOrdersLight(bool force) override {
        QPointer<SyncController> sync = sync_;
        if (!sync) co_return;
        co_await sync->syncOrdersLight(force);
    }

private:
    QPointer<SyncController> sync_;
};

// Both the first read and the read after a sync come through here, so every record the page holds
// from the app's services has passed withCounterSaleFigures.
QCoro::Task<std::vector<Json>> readStoreOrders(int64_t storeId) {
    SyncedRecordRepository records;
    std::vector<Json> orders = co_await records.list("orders", storeId);
    for (Json &order : orders) order = order_table::withCounterSaleFigures(std::move(order));
    co_return orders;
}

// Being a coroutine, it reports a missing account as an exception at the caller's co_await, not at
// the call. The reply is awaited here rather than the task handed back, because api is a local
// that must live until the call ends. The two requests below work the same way.
QCoro::Task<ApiResponse> requestOrderStats(QPointer<AuthController> auth, int64_t storeId) {
    if (!auth) throw std::runtime_error("Not signed in");
    DesktopStoreApi api(auth->api());
    co_return co_await api.orderStats(storeId);
}

// The local key fills two arguments of the call. The keys are taken by value so that they stay
// alive in the coroutine while the request is out.
QCoro::Task<ApiResponse> requestInvoiceDetail(QPointer<AuthController> auth, int64_t storeId,
                                              order_invoice::DetailKeys keys) {
    if (!auth) throw std::runtime_error("Not signed in");
    DesktopStoreApi api(auth->api());
    co_return co_await api.orderInvoiceDetail(storeId, keys.orderId, keys.localKey, keys.localKey);
}

QCoro::Task<ApiResponse> requestCustomerLookup(QPointer<AuthController> auth, int64_t storeId, std::string digits) {
    if (!auth) throw std::runtime_error("Not signed in");
    DesktopStoreApi api(auth->api());
    co_return co_await api.posCustomerLookup(storeId, std::move(digits));
}

// Saves one order through the list-based upsert, as a list of one.
QCoro::Task<void> writeStoreOrder(int64_t storeId, Json order) {
    SyncedRecordRepository records;
    std::vector<Json> one;
    one.push_back(std::move(order));
    co_await records.upsert("orders", storeId, std::move(one));
}

// Without a connectivity service the answer is yes, so a missing service does not block the web
// action.
QCoro::Task<bool> checkOnline(QPointer<ConnectivityService> connectivity) {
    if (!connectivity) co_return true;
    co_return co_await connectivity->ensureOnline();
}

// Lets the page print through an interface: the app passes this forwarder to the static receipt
// helper, and other callers can supply their own printer in Services.
class ReceiptHelperInvoicePrinter final : public PosInvoicePrinter {
public:
    QCoro::Task<void> printReceipt(QPointer<QWidget> context, ReceiptDocumentArgs args, int64_t storeId,
                                   bool forceDialog) override {
        return PosReceiptHelper::printReceipt(std::move(context), std::move(args), storeId, forceDialog);
    }
};

// A row button that takes the focus brings its row, and the next one, into view, so the
// lazily built rows below get their buttons before Tab moves on.
class RowFocusScroller : public QObject {
public:
    // One scroller serves all row buttons of the table; chainRowButtons installs it on them.
    RowFocusScroller(QTableView *table, QObject *parent) : QObject(parent), table_(table) {}

protected:
    // The button's parent is the cell widget, whose geometry is in viewport coordinates, which is
    // what indexAt expects. The event is passed on, so the button still takes the focus as usual.
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::FocusIn && table_) {
            if (auto *w = qobject_cast<QWidget *>(watched); w && w->parentWidget()) {
                const QModelIndex at = table_->indexAt(w->parentWidget()->geometry().center());
                if (at.isValid()) {
                    // Stops at the last row: with 10 rows, focus in row 9 gives min(10, 9) = 9.
                    const int next = std::min(at.row() + 1, table_->model()->rowCount() - 1);
                    // The next row is scrolled to first and the focused row last, so the focused
                    // one wins when both do not fit. Scrolling moves the scroll bar, and that
                    // makes placeRowWidgets build the buttons of the rows that came into view.
                    table_->scrollTo(table_->model()->index(next, at.column()));
                    table_->scrollTo(at);
                }
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QTableView> table_;
};

// Rethrows the exception being handled to find its text, so it must be called from inside a catch
// block; with no exception in flight the bare throw ends the program.
QString describeCurrent() {
    try {
        throw;
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

} // namespace

// ---- One status card.

OrderStatusCardButton::OrderStatusCardButton(q::OrderStatusCard card, QWidget *parent)
    : QAbstractButton(parent), card_(std::move(card)) {
    // Reads card_ and not the parameter, which was moved from in the initialiser list.
    setObjectName(QStringLiteral("OrderStatusCard_") + card_.key);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(q::cardWidth(card_.label), kCardHeight);
    setAccessibleName(card_.label);
}

// Takes the new count and selection. The size is not worked out again, so the card given must have
// a label of the same width class as the one the button was built with; rebuildCards meets this by
// matching cards by position.
void OrderStatusCardButton::setCard(const q::OrderStatusCard &card, bool selected) {
    card_ = card;
    selected_ = selected;
    // The button's own text, such as "12 Pending", is not what is drawn: paintEvent draws the
    // count and the label separately.
    setText(QString::number(card.count) + QLatin1Char(' ') + card.label);
    setToolTip(card.label + QStringLiteral(": ") + QString::number(card.count));
    update();
}

QSize OrderStatusCardButton::sizeHint() const { return {q::cardWidth(card_.label), kCardHeight}; }

// Makes Enter click the card as Space does. The key is not passed on after the click, so the base
// class does not handle it a second time.
void OrderStatusCardButton::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

// Draws the box, then the focus ring, the count in the accent colour and the label under it.
// Nothing of the base class's look is used, so selection and focus must both be shown here.
void OrderStatusCardButton::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor accent = QColor::fromRgba(card_.color);
    // Drawn one pixel inside the widget so that the border, up to 1.5 pixels wide, is not cut at
    // the edge.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    QColor fill = colors().surfaceVariant;
    QColor border = colors().outline;
    if (selected_) {
        fill = accent;
        fill.setAlphaF(0.12);
        border = accent;
    }
    p.setPen(QPen(border, selected_ ? 1.5 : 1));
    p.setBrush(fill);
    p.drawRoundedRect(box, 8, 8);
    if (hasFocus()) {
        p.setPen(QPen(colors().primary, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box.adjusted(1.5, 1.5, -1.5, -1.5), 7, 7);
    }
    QFont countFont = font();
    countFont.setPixelSize(17);
    countFont.setWeight(QFont::Bold);
    p.setFont(countFont);
    p.setPen(accent);
    // Leaves 56 - 10 = 46 pixels of height and, on an 88 pixel card, 76 of width. The count takes
    // one line of its font and the label gets the rest.
    const QRect inner = rect().adjusted(6, 5, -6, -5);
    const QFontMetrics cm(countFont);
    p.drawText(QRect(inner.left(), inner.top(), inner.width(), cm.height()), Qt::AlignHCenter | Qt::AlignVCenter,
               QString::number(card_.count));
    QFont labelFont = font();
    labelFont.setPixelSize(11);
    p.setFont(labelFont);
    p.setPen(colors().onSurfaceMuted);
    const QFontMetrics lm(labelFont);
    const QRect labelBox(inner.left(), inner.top() + cm.height(), inner.width(), inner.height() - cm.height());
    // At most two lines, the second cut with an ellipsis.
    QString first = card_.label;
    QString second;
    if (lm.horizontalAdvance(first) > labelBox.width()) {
        // Breaks at the last space, so "Ready For Pickup" becomes "Ready For" over "Pickup". A
        // label without a space, or with one only at the start, stays on one line and is cut with
        // an ellipsis.
        const int space = card_.label.lastIndexOf(QLatin1Char(' '));
        first = space > 0 ? card_.label.left(space) : card_.label;
        second = space > 0 ? card_.label.mid(space + 1) : QString();
        first = lm.elidedText(first, Qt::ElideRight, labelBox.width());
        second = lm.elidedText(second, Qt::ElideRight, labelBox.width());
    }
    if (second.isEmpty()) {
        p.drawText(labelBox, Qt::AlignHCenter | Qt::AlignTop, first);
    } else {
        p.drawText(QRect(labelBox.left(), labelBox.top(), labelBox.width(), lm.height()), Qt::AlignHCenter, first);
        p.drawText(QRect(labelBox.left(), labelBox.top() + lm.height(), labelBox.width(), lm.height()),
                   Qt::AlignHCenter, second);
    }
}

// ---- The page.

StoreOrdersPage::Services StoreOrdersPage::appServices(QWidget *context) {
    // The callbacks below hold QPointers to the controllers, not plain pointers. One called after
    // its controller is destroyed finds null and then throws or falls back, as each one chooses.
    const AppControllers controllers = AppControllers::of(context);
    Services s;
    s.readOrders = [](int64_t storeId) { return readStoreOrders(storeId); };
    QPointer<AuthController> auth = controllers.auth;
    s.orderStats = [auth](int64_t storeId) { return requestOrderStats(auth, storeId); };
    s.invoiceDetail = [auth](int64_t storeId, order_invoice::DetailKeys keys) {
        return requestInvoiceDetail(auth, storeId, std::move(keys));
    };
    s.customerLookup = [auth](int64_t storeId, std::string digits) {
        return requestCustomerLookup(auth, storeId, std::move(digits));
    };
    s.storeOrder = [](int64_t storeId, Json order) { return writeStoreOrder(storeId, std::move(order)); };
    // Run at print time, so the stores, the user and the clock are those of the moment of
    // printing, not of when the page was opened. It throws directly, without a task, and
    // printOrderInvoice catches that.
    s.printContext = [auth](int64_t storeId) {
        if (!auth) throw std::runtime_error("Not signed in");
        pos_sale_invoice::PrintContext c;
        c.storeId = storeId;
        c.stores = auth->stores();
        c.user = auth->user();
        c.baseOrigin = auth->api().baseUrl;
        c.now = QDateTime::currentDateTime();
        return c;
    };
    s.printer = std::make_shared<ReceiptHelperInvoicePrinter>();
    QPointer<ConnectivityService> connectivity = controllers.connectivity;
    s.ensureOnline = [connectivity] { return checkOnline(connectivity); };
    // An empty origin is a valid answer here: openOrderActionOnWeb then takes the one
    // website_address gives.
    s.baseOrigin = [auth] { return auth ? auth->api().baseUrl : std::string(); };
    // Unparented: whoever takes these services owns it.
    if (controllers.sync) s.sync = new AppOrdersSync(controllers.sync, nullptr);
    return s;
}

// The controllers are looked up from the parent, because the page itself does not exist yet when
// the arguments of the delegated constructor are evaluated.
StoreOrdersPage::StoreOrdersPage(int64_t storeId, QWidget *parent)
    : StoreOrdersPage(storeId, appServices(parent), parent) {
    // The adapter appServices made lives as long as this page.
    if (services_.sync) services_.sync->setParent(this);
}

// Works with whatever services it is given and does not take ownership of services.sync; the
// constructor above does that for the adapter made by appServices.
StoreOrdersPage::StoreOrdersPage(int64_t storeId, Services services, QWidget *parent)
    : QWidget(parent), storeId_(storeId), services_(std::move(services)),
      state_(std::make_shared<StoreOrdersState>()) {
    setObjectName(QString::fromLatin1(kPageKey));
    // Must come before build, which ends by rebuilding the frame from this state.
    state_->setStoreId(storeId_);
    build();

    // The state is shared, and a running load holds its own reference to it, so the callbacks
    // stored in it can outlive the page. They therefore hold a QPointer instead of this.
    QPointer<StoreOrdersPage> self(this);
    state_->onDateColumnChosen = [self] {
        // After the current frame: the menu closes first.
        QTimer::singleShot(0, self.data(), [self] {
            if (self) async::detached(self->pickSearchDate());
        });
    };
    state_->onPrintInvoice = [self](const Json &order) {
        if (self) async::detached(self->printOrderInvoice(order));
    };
    state_->onOrderAction = [self](const Json &order) {
        if (self) async::detached(self->openOrderActionOnWeb(order));
    };
    if (services_.sync) connect(services_.sync, &OrdersSyncSource::changed, this, [this] { observeSync(); });
    // Takes in the status the source has right now, since no signal will come for a sync that
    // ended before the page was opened.
    observeSync();
    // After the first frame: the saved columns, then the first read.
    QTimer::singleShot(0, this, [this] {
        // The saved columns are applied before the first read, so the table is laid out with them
        // when the rows arrive.
        state_->loadColumnChoice();
        frame_->rebuild();
        startLoad(false, true);
    });
}

StoreOrdersPage::~StoreOrdersPage() {
    // The dialog is a child of the window, not of the page, and the Page View menu is also created
    // on the window, so both have to be closed here when the page goes.
    if (datePicker_) datePicker_->reject();
    delete pageViewMenu_.data();
}

// Builds the widgets once. The order matters: widgets go into the frame before they join its tab
// order, and the signals are connected before the closing rebuild. Tab runs from Reload through
// the cards to Page View, and from the search field through the date button to Search.
void StoreOrdersPage::build() {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    frame_ = new TableMakerFrame(state_, this);
    column->addWidget(frame_);
    frame_->setEmptyText(kNoMatch);
    // Reload asks for a forced sync. The second flag has no effect then, since load tests
    // syncFirst first.
    frame_->setReloadAction(kRefreshTip, [this] { startLoad(true, true); });

    // Under the title: the card strip, scrolling sideways, and the failed read's note.
    auto *extra = new QWidget;
    extra->setObjectName(QStringLiteral("OrdersHeaderExtra"));
    // In the frame's header before anything is chained into its tab order.
    frame_->setHeaderExtra(extra);
    auto *ec = new QVBoxLayout(extra);
    ec->setContentsMargins(0, 0, 0, 0);
    ec->setSpacing(6);
    auto *scroll = new QScrollArea(extra);
    scroll->setObjectName(QStringLiteral("OrderStatusStrip"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The strip keeps its own width and scrolls; a resizable widget would be fitted to the
    // viewport instead.
    scroll->setWidgetResizable(false);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    cardStrip_ = new QWidget(scroll);
    cardStrip_->setObjectName(QStringLiteral("OrderStatusCards"));
    auto *row = new QHBoxLayout(cardStrip_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kCardGap);
    // The tab chain starts at the frame's Reload button. If the frame has none, the first card is
    // left where it is and the later cards still follow it.
    QWidget *previous = frame_->findChild<QToolButton *>(QStringLiteral("TableMakerReload"));
    for (const q::OrderStatusCard &def : q::cardDefinitions()) {
        auto *card = new OrderStatusCardButton(def, cardStrip_);
        // A click does not mark the card itself. It changes the state, and the rebuild comes back
        // through afterRebuild to rebuildCards, which redraws the strip with the new selection.
        connect(card, &QAbstractButton::clicked, this, [this, key = def.key] {
            state_->selectStatus(key);
            frame_->rebuild();
        });
        row->addWidget(card);
        // Kept in the order of cardDefinitions, which rebuildCards relies on to pair buttons with
        // counts by index.
        cards_.push_back(card);
        if (previous) setTabOrder(previous, card);
        previous = card;
    }
    // Needed because the scroll area does not resize its widget: the size set here is the width
    // that can be scrolled.
    cardStrip_->adjustSize();
    scroll->setWidget(cardStrip_);
    scroll->setFixedHeight(kCardHeight + 12);
    ec->addWidget(scroll);

    notice_ = new QFrame(extra);
    notice_->setObjectName(QStringLiteral("OrdersReadFailed"));
    notice_->setAttribute(Qt::WA_StyledBackground, true);
    // The selector by object name keeps the background and rounding on the frame; a bare rule
    // would also reach the label and the Retry button inside it.
    notice_->setStyleSheet(QStringLiteral("#OrdersReadFailed { background: %1; border-radius: 6px; }")
                               .arg(AppTheme::hex(colors().errorContainer)));
    auto *nl = new QHBoxLayout(notice_);
    nl->setContentsMargins(10, 4, 4, 4);
    noticeText_ = new QLabel(notice_);
    // The text ends with an exception's message, so it is shown literally and any markup in it is
    // not interpreted.
    noticeText_->setTextFormat(Qt::PlainText);
    noticeText_->setObjectName(QStringLiteral("OrdersReadFailedText"));
    noticeText_->setWordWrap(true);
    noticeText_->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::hex(colors().error)));
    nl->addWidget(noticeText_, 1);
    auto *retry = new QPushButton(QStringLiteral("Retry"), notice_);
    retry->setObjectName(QStringLiteral("OrdersReadFailedRetry"));
    retry->setCursor(Qt::PointingHandCursor);
    connect(retry, &QPushButton::clicked, this, [this] { startLoad(true, true); });
    nl->addWidget(retry);
    // Stays hidden until afterRebuild finds a failed read with orders still on screen.
    notice_->hide();
    ec->addWidget(notice_);
    if (QWidget *pageView = frame_->findChild<QWidget *>(QStringLiteral("TableMakerPageView")); pageView && previous)
        setTabOrder(previous, pageView);

    // The date picker's button, shown while Created_At is searched.
    dateTool_ = new QWidget;
    auto *dl = new QHBoxLayout(dateTool_);
    dl->setContentsMargins(0, 0, 0, 0);
    dl->setSpacing(2);
    auto *divider = new QFrame(dateTool_);
    divider->setFixedWidth(1);
    divider->setAutoFillBackground(true);
    QPalette pal = divider->palette();
    pal.setColor(QPalette::Window, colors().divider);
    divider->setPalette(pal);
    dl->addWidget(divider);
    dateButton_ = new QToolButton(dateTool_);
    dateButton_->setObjectName(QStringLiteral("OrdersPickDate"));
    dateButton_->setToolTip(kPickDateTip);
    dateButton_->setAccessibleName(kPickDateTip);
    dateButton_->setIcon(table_maker_icons::icon(QStringLiteral("calendar"), colors().primary));
    dateButton_->setIconSize(QSize(18, 18));
    dateButton_->setFixedSize(30, 30);
    dateButton_->setFocusPolicy(Qt::StrongFocus);
    dateButton_->setCursor(Qt::PointingHandCursor);
    connect(dateButton_, &QToolButton::clicked, this, [this] { async::detached(pickSearchDate()); });
    dl->addWidget(dateButton_);
    // Must come before the setTabOrder calls below, because Qt can chain two widgets only within
    // the same window.
    frame_->insertSearchBarWidget(dateTool_);
    if (auto *field = frame_->findChild<QLineEdit *>(QStringLiteral("TableMakerSearchField"))) {
        setTabOrder(field, dateButton_);
        if (auto *search = frame_->findChild<QToolButton *>(QStringLiteral("TableMakerSearch")))
            setTabOrder(dateButton_, search);
    }

    connect(frame_, &TableMakerFrame::rebuilt, this, [this] { afterRebuild(); });
    // The rows' own widgets follow the frame's action cells: after each rebuild and
    // scroll, and when the body grows.
    connect(frame_, &TableMakerFrame::rebuilt, this, [this] { placeRowWidgets(); });
    connect(frame_->table()->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { placeRowWidgets(); });
    // Resizes of the table body arrive in eventFilter, which fills the rows that a taller body
    // uncovers.
    frame_->table()->viewport()->installEventFilter(this);
    // Page View opens the orders table's own chooser.
    if (auto *pageView = frame_->findChild<QToolButton *>(QStringLiteral("TableMakerPageView"))) {
        // Removes the frame's own handlers from this button; otherwise one click would run both
        // the frame's chooser and this page's.
        disconnect(pageView, &QToolButton::clicked, frame_, nullptr);
        connect(pageView, &QToolButton::clicked, this, [this] { openPageViewMenu(); });
    }
    // The first rebuild, made after the signals are connected so that the cards, notice and date
    // button are set from the state at once.
    frame_->rebuild();
}

// A filter sees the resize before the table has handled it, so the row widgets are placed from a
// zero timer, when the new layout can be measured. The event itself goes on to the table.
bool StoreOrdersPage::eventFilter(QObject *watched, QEvent *event) {
    if (frame_ && watched == frame_->table()->viewport() && event->type() == QEvent::Resize)
        QTimer::singleShot(0, this, [this] { placeRowWidgets(); });
    return QWidget::eventFilter(watched, event);
}

// Builds the cell widgets for the rows in view and leaves those further down until they are
// scrolled to. It can be run again at any time, since cells that already have a widget are
// skipped.
void StoreOrdersPage::placeRowWidgets() {
    if (state_->shownBody() != StoreOrdersState::Body::table) return;
    QTableView *table = frame_->table();
    QAbstractItemModel *model = frame_->tableModel();
    const int rows = model->rowCount();
    if (rows == 0) return;
    // rowAt gives -1 where no row lies. With 3 rows in a body tall enough for 10, the bottom edge
    // gives -1 and last becomes 2.
    int first = table->rowAt(0);
    int last = table->rowAt(table->viewport()->height() - 1);
    if (first < 0) first = 0;
    if (last < 0) last = rows - 1;
    // The position in this list is used as the model's column number, so the two must be in the
    // same order.
    const std::vector<const table_maker::TableMakerColumn *> cols = state_->shownColumns();
    for (int r = first; r <= last && r < rows; ++r)
        for (int c = 0; c < int(cols.size()); ++c) {
            if (!StoreOrdersState::hasCellWidget(cols[size_t(c)]->key)) continue;
            const QModelIndex i = model->index(r, c);
            // Setting a widget again would delete the one in place, and with it the focus if its
            // button had it.
            if (table->indexWidget(i)) continue;
            // The state may return no widget for a row; that cell is then left without one.
            if (QWidget *cell = state_->makeCellWidget(r, cols[size_t(c)]->key, table->viewport()))
                table->setIndexWidget(i, cell);
        }
    // Run after each placing, because new rows may belong before or between those already in the
    // tab order.
    chainRowButtons();
}

// Works as a toggle. Whether the menu was open is read first, because closing it clears the
// pointer that tells.
void StoreOrdersPage::openPageViewMenu() {
    const bool wasOpen = pageViewMenuOpen();
    closePageViewMenu();
    if (wasOpen) return;
    auto *button = frame_->findChild<QToolButton *>(QStringLiteral("TableMakerPageView"));
    QWidget *w = window();
    if (!w || !button || !button->isVisible()) return;
    // The button's rectangle in window coordinates, since the menu is created on the window.
    const QRect anchor(button->mapTo(w, QPoint(0, 0)), button->size());
    // Lists hidden columns as well, with their present state, so that they can be switched on
    // again.
    std::vector<order_page_view::Menu::Entry> entries;
    for (const table_maker::TableMakerColumn &c : state_->config().columns)
        entries.push_back({c.key, c.label, state_->colVisible(c.key)});
    QPointer<StoreOrdersPage> self(this);
    pageViewMenu_ = new order_page_view::Menu(
        w, anchor, entries,
        [self](const QString &key) {
            if (self) self->togglePageViewCol(key);
        },
        [self] {
            if (self) self->closePageViewMenu();
        });
}

// Does nothing when no menu exists, and otherwise gives the focus back to the Page View button.
void StoreOrdersPage::closePageViewMenu() {
    if (!pageViewMenu_) return;
    QWidget *menu = pageViewMenu_;
    // Cleared before hiding, so that a call back into this method while the menu closes returns at
    // once. The deletion is deferred because the menu's own callback may be what called us.
    pageViewMenu_.clear();
    menu->hide();
    menu->deleteLater();
    if (auto *button = frame_->findChild<QToolButton *>(QStringLiteral("TableMakerPageView")); button && button->isVisible())
        button->setFocus(Qt::PopupFocusReason);
}

bool StoreOrdersPage::pageViewMenuOpen() const { return pageViewMenu_ && pageViewMenu_->isVisible(); }

// The menu stays open during the change. Its ticks are read back from the state afterwards, so
// they show what the state holds and not what was clicked.
void StoreOrdersPage::togglePageViewCol(const QString &key) {
    state_->toggleVisibleCol(key);
    frame_->rebuild();
    state_->saveColumnChoice();
    // The cast holds because openPageViewMenu is the one place that sets this pointer, and it
    // creates this type.
    if (auto *menu = static_cast<order_page_view::Menu *>(pageViewMenu_.data()))
        menu->sync([this](const QString &k) { return state_->colVisible(k); });
}

// Rebuilds the whole tab chain from the table through the buttons that exist now. It starts over
// on every call: if rows 5 to 9 were built first and rows 0 to 4 after scrolling up, the new ones
// must come before the old.
void StoreOrdersPage::chainRowButtons() {
    QTableView *table = frame_->table();
    QAbstractItemModel *model = frame_->tableModel();
    if (!table || !model) return;
    if (!rowScroller_) rowScroller_ = new RowFocusScroller(table, this);
    QObject *scroller = rowScroller_;
    // Row by row, left to right: each row's Print Invoice, then its Action.
    QWidget *previous = table;
    for (int r = 0; r < model->rowCount(); ++r) {
        for (int c = 0; c < model->columnCount(); ++c) {
            QWidget *cell = table->indexWidget(model->index(r, c));
            if (!cell) continue;
            for (auto *button : cell->findChildren<QPushButton *>()) {
                // The mark keeps repeated passes from installing the filter again on a button that
                // has it.
                if (!button->property("orderRowChained").toBool()) {
                    button->installEventFilter(scroller);
                    button->setProperty("orderRowChained", true);
                }
                setTabOrder(previous, button);
                previous = button;
            }
        }
    }
}

// Shows a snack bar for four seconds; without red, no colour is given and the snack bar uses its
// own.
void StoreOrdersPage::showMessage(const QString &text, bool red) {
    showAppSnackBar(this, text.toStdString(),
                    red ? std::optional<QColor>(QColor::fromRgba(app_snack_bar::kError)) : std::nullopt,
                    std::chrono::milliseconds(4000));
}

// Brings the parts outside the table in line with the state after each rebuild, so handlers need
// only change the state and rebuild.
void StoreOrdersPage::afterRebuild() {
    rebuildCards();
    dateTool_->setVisible(state_->searchColumn() == q::key::createdAt);
    // A failed read with orders still shown: its text and Retry above the table.
    const bool failedWithRows = state_->errorText() && state_->shownBody() == StoreOrdersState::Body::table;
    notice_->setVisible(failedWithRows);
    if (failedWithRows) noticeText_->setText(*state_->errorText());
}

// Pairs by index and stops at the shorter list. One card is marked selected when its key equals
// the state's status key.
void StoreOrdersPage::rebuildCards() {
    const std::vector<q::OrderStatusCard> cards = state_->statusCards();
    for (size_t i = 0; i < cards.size() && i < cards_.size(); ++i)
        cards_[i]->setCard(cards[i], cards[i].key == state_->statusKey());
}

// Reacts to a change of status and not to each signal: success reported twice causes one read,
// while success, syncing, success causes two.
void StoreOrdersPage::observeSync() {
    if (!services_.sync) return;
    const SyncStatus status = services_.sync->status();
    if (lastSeen_ == status) return;
    // Stored before the test for success, so that syncing is remembered too; otherwise the next
    // success would look unchanged and be ignored.
    lastSeen_ = status;
    if (status != SyncStatus::success) return;
    // After the current frame, and only while the page is there: no sync of its own.
    QTimer::singleShot(0, this, [this] { startLoad(false, false); });
}

void StoreOrdersPage::startLoad(bool syncFirst, bool backgroundSync) {
    async::detached(load(syncFirst, backgroundSync));
}

// Shows the local orders first and then starts the server work. Even with syncFirst the local read
// comes before the sync; the flag decides that the sync is forced.
QCoro::Task<void> StoreOrdersPage::load(bool syncFirst, bool backgroundSync) {
    QPointer<StoreOrdersPage> self(this);
    // Its own reference, so the state outlives the wait even if the page does not.
    std::shared_ptr<StoreOrdersState> state = state_;
    state->beginLoad();
    frame_->rebuild();
    // Tells a failed read (no value) from a store without orders (an empty list).
    std::optional<std::vector<Json>> rows;
    QString error;
    try {
        rows = co_await services_.readOrders(storeId_);
    } catch (...) {
        error = describeCurrent();
        crash_log::logUncaught(crash_log::describe(std::current_exception()));
    }
    // The page may have been destroyed during the read, so no member may be touched before this
    // check.
    if (!self) co_return;
    if (!rows) {
        // A failed read stops here: neither the counts nor a sync is asked for until the next
        // load.
        state->failRead(kReadFailed + error);
        frame_->rebuild();
        co_return;
    }
    state->setRecords(std::move(*rows));
    frame_->rebuild();
    // The counts and the sync run side by side without being waited for, and each rebuilds the
    // frame when it is done.
    async::detached(refreshStatsQuietly());
    if (syncFirst) async::detached(backgroundSyncOrders(true));
    else if (backgroundSync) async::detached(backgroundSyncOrders(false));
}

// Syncs, then reads the local orders and the server's counts again. The page is checked after each
// wait, because it can go during any of them.
QCoro::Task<void> StoreOrdersPage::backgroundSyncOrders(bool force) {
    QPointer<StoreOrdersPage> self(this);
    QPointer<OrdersSyncSource> sync = services_.sync;
    if (!sync) co_return;
    // A background request does not join a sync already running: its success reaches observeSync,
    // which reads the orders then. A forced request goes ahead regardless.
    if (sync->status() == SyncStatus::syncing && !force) co_return;
    try {
        co_await sync->syncOrdersLight(force);
    } catch (...) {
        // A failed or skipped sync is invisible here: the local orders are read all the same.
    }
    if (!self) co_return;
    std::vector<Json> rows = co_await services_.readOrders(storeId_);
    if (!self) co_return;
    // Awaited before anything is shown, so that the rows and the card counts change in one
    // rebuild.
    q::Counts counts = co_await fetchServerStats();
    if (!self) co_return;
    state_->replaceRecords(std::move(rows), std::move(counts));
    frame_->rebuild();
}

// Gives the counts now held when the request throws, so a lost connection leaves the cards as they
// are. That copy is taken before the wait; afterwards only locals are used, because the page may
// be gone.
QCoro::Task<q::Counts> StoreOrdersPage::fetchServerStats() {
    const q::Counts current = state_->serverCounts();
    try {
        const ApiResponse reply = co_await services_.orderStats(storeId_);
        co_return q::parseServerStats(reply, current);
    } catch (...) {
        co_return current;
    }
}

// Replaces the server's counts and leaves the records untouched.
QCoro::Task<void> StoreOrdersPage::refreshStatsQuietly() {
    QPointer<StoreOrdersPage> self(this);
    q::Counts counts = co_await fetchServerStats();
    if (!self) co_return;
    state_->setServerCounts(std::move(counts));
    frame_->rebuild();
}

// Opens a calendar over the window and, once a day is accepted, applies it as the search text.
// Cancelling or closing it leaves the search as it was.
QCoro::Task<void> StoreOrdersPage::pickSearchDate() {
    // One picker at a time: datePicker_ is set before the wait below and cleared after it.
    if (datePicker_) co_return;
    QPointer<StoreOrdersPage> self(this);
    const QDate first(2020, 1, 1);
    // The first of January next year, so in 2024 the range runs from 2020-01-01 to 2025-01-01.
    const QDate last(QDate::currentDate().year() + 1, 1, 1);
    auto *fieldEdit = frame_->findChild<QLineEdit *>(QStringLiteral("TableMakerSearchField"));
    // Prefers what stands in the field now, even if it has not been applied, and takes the state's
    // text when the frame has no such field.
    const QString typed = fieldEdit ? fieldEdit->text().trimmed() : state_->fieldText().trimmed();
    QDate initial = q::calendarDay(typed).value_or(QDate::currentDate());
    // Text that is no date has already become today. A typed 2019-05-03 is moved up to 2020-01-01
    // so that the calendar can select it.
    initial = std::clamp(initial, first, last);

    QPointer<QDialog> dialog = new QDialog(window());
    dialog->setObjectName(QStringLiteral("OrdersDatePicker"));
    dialog->setWindowTitle(kPickDateTip);
    auto *column = new QVBoxLayout(dialog.data());
    auto *calendar = new QCalendarWidget(dialog.data());
    calendar->setObjectName(QStringLiteral("OrdersDatePickerCalendar"));
    calendar->setMinimumDate(first);
    calendar->setMaximumDate(last);
    calendar->setSelectedDate(initial);
    calendar->setGridVisible(false);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    column->addWidget(calendar);
    auto *buttons = new QDialogButtonBox(dialog.data());
    QPushButton *ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("OrdersDatePickerOk"));
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("OrdersDatePickerCancel"));
    ok->setAutoDefault(false);
    connect(buttons, &QDialogButtonBox::accepted, dialog.data(), &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, dialog.data(), &QDialog::reject);
    // Enter (or a double click) on a day picks it.
    connect(calendar, &QCalendarWidget::activated, dialog.data(), &QDialog::accept);
    column->addWidget(buttons);
    calendar->setFocus();
    datePicker_ = dialog;

    const std::optional<int> code = co_await showAppDialog(dialog.data());
    // The window may have destroyed the dialog during the wait. The calendar is its child, so this
    // test must come before the calendar is read.
    if (!dialog) co_return;
    const QDate picked = calendar->selectedDate();
    // Done before the page is checked, since the dialog belongs to the window and would stay
    // behind if the page had gone.
    dialog->deleteLater();
    if (!self) co_return;
    // Cleared whatever the answer was, so the picker can be opened again after a cancel.
    datePicker_.clear();
    if (!code || *code != QDialog::Accepted || !picked.isValid()) co_return;
    const QString day = picked.toString(QStringLiteral("yyyy-MM-dd"));
    // The field and the state are both set: the field for what the user sees, the state for what
    // the table is filtered by.
    if (auto *field = frame_->findChild<QLineEdit *>(QStringLiteral("TableMakerSearchField"))) field->setText(day);
    state_->applyPickedDate(day);
    frame_->rebuild();
}

// ---- Row actions.

QCoro::Task<void> StoreOrdersPage::openOrderActionOnWeb(Json order) {
    // Opens the order's page in the browser once three conditions hold: the order is past
    // "created", it has a numeric website id, and the machine is online. Each one that fails has
    // its own message.
    QPointer<StoreOrdersPage> self(this);
    // The state is already lower-cased, so "Created" is caught as well.
    if (orders_query::state(order) == QLatin1String("created")) {
        showMessage(kActionFailedOrder);
        co_return;
    }
    const std::optional<std::string> web = PosBillIdService::realWebsiteOrderId(order);
    // An id that does not read as an integer counts as no id. The address is built from the parsed
    // number, so "1042" goes in as 1042 and other text cannot get into it.
    const std::optional<int64_t> webId = web ? json_util::asIntLoose(Json(*web)) : std::nullopt;
    if (!webId) {
        showMessage(kActionNotSynced);
        co_return;
    }
    std::string address;
    try {
        // Stays true when no connectivity check was supplied.
        bool online = true;
        if (services_.ensureOnline) online = co_await services_.ensureOnline();
        if (!self) co_return;
        if (!online) {
            showMessage(kActionOffline, true);
            co_return;
        }
        std::string base = services_.baseOrigin ? services_.baseOrigin() : std::string();
        if (base.empty()) base = website_address::baseOriginFor(this);
        address = order_table::orderActionUrl(base, storeId_, std::to_string(*webId));
        // When the launcher refuses, the message includes the address, so it can still be opened
        // by hand.
        if (!platform::Registry::urlLauncher()->openWebPage(address)) {
            showMessage(kBrowserRefused + QString::fromStdString(address));
            co_return;
        }
    } catch (...) {
        // Read and logged before the page is checked, so the failure is recorded even if there is
        // no page left to show it.
        const QString error = describeCurrent();
        crash_log::logUncaught(crash_log::describe(std::current_exception()));
        if (self) showMessage(kBrowserError + error, true);
    }
}

// Fills in what the local order lacks for an invoice, in two server steps, and saves the result
// when it is complete enough. Each step has its own catch, so an error in one does not stop the
// next or the printing.
QCoro::Task<Json> StoreOrdersPage::enrichOrderForInvoice(Json order) {
    QPointer<StoreOrdersPage> self(this);
    const int64_t storeId = storeId_;
    // Copies: the page may go while a call is out.
    const auto detail = services_.invoiceDetail;
    const auto lookup = services_.customerLookup;
    const auto store = services_.storeOrder;
    // Carries the order and what has been found so far from step to step.
    order_invoice::Enrichment e = order_invoice::Enrichment::start(order);
    try {
        if (detail) {
            const ApiResponse reply = co_await detail(storeId, order_invoice::detailKeys(e.order));
            order_invoice::enrichFromDetail(e, reply);
        }
    } catch (...) {
        // The local order is printed as it is.
    }
    try {
        // Comes after the detail step because the digits are taken from the enriched order. With
        // no digits there is nothing to look up and the request is skipped.
        if (const auto digits = order_invoice::lookupDigits(e); digits && lookup) {
            const ApiResponse reply = co_await lookup(storeId, *digits);
            order_invoice::enrichFromLookup(e, reply);
        }
    } catch (...) {
        // The billing address stays as it was.
    }
    Json completed = order_invoice::finish(std::move(e));
    // Only an order that storable accepts is written back; any other is still returned for this
    // print.
    if (order_invoice::storable(completed) && store) {
        try {
            co_await store(storeId, completed);
        } catch (...) {
            // The next reprint asks the server again.
        }
    }
    co_return completed;
}

// Enriches the order, builds the receipt's arguments and hands them to the printer.
QCoro::Task<void> StoreOrdersPage::printOrderInvoice(Json order) {
    QPointer<StoreOrdersPage> self(this);
    // Every failure is answered: the enrichment, the account's read, the arguments and
    // the print flow alike.
    try {
        Json completed = co_await enrichOrderForInvoice(std::move(order));
        // If the page was closed during the enrichment, nothing is printed, though the enriched
        // order may already be saved.
        if (!self) co_return;
        if (!services_.printContext) throw std::runtime_error("Not signed in");
        // Taken after the enrichment, so a sign-out during the wait shows up here as an exception
        // and becomes the print-failed message.
        const pos_sale_invoice::PrintContext context = services_.printContext(storeId_);
        ReceiptDocumentArgs args = order_invoice::buildReprintArgs(completed, context);
        // A reference of its own keeps the printer alive through the print flow, even if the page
        // and its services go meanwhile.
        const std::shared_ptr<PosInvoicePrinter> printer = services_.printer;
        if (!printer) throw std::runtime_error("No invoice printer");
        co_await printer->printReceipt(QPointer<QWidget>(self.data()), std::move(args), storeId_, true);
    } catch (...) {
        const QString error = describeCurrent();
        crash_log::logUncaught(crash_log::describe(std::current_exception()));
        if (self) self->showMessage(kPrintFailed + error, true);
    }
}
