#pragma once
// The store's order list ("Manage Orders"): the orders the record store holds, counted
// by status on fifteen cards (the server's counts first), filtered by a card, searched,
// sorted and paged on the table maker frame, and kept current by an orders-only
// background sync when the page opens and on its refresh button.
#include "core/utils/json.h"
#include "data/api/api_response.h"
#include "features/store/orders/order_invoice_reprint.h"
#include "features/store/orders/orders_query.h"
#include "features/store/orders/store_orders_state.h"
#include "features/sync/sync_state.h"

#include <QAbstractButton>
#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QDialog;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QToolButton;
class PosInvoicePrinter;
class SyncController;
class TableMakerFrame;

// What the page needs of the sync controller: its status, its notifications and the
// orders-only sync.
class OrdersSyncSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual SyncStatus status() const = 0;
    virtual QCoro::Task<void> syncOrdersLight(bool force) = 0;

signals:
    void changed();
};

// One status card: the count over the label, the selected one filled in its colour.
class OrderStatusCardButton : public QAbstractButton {
    Q_OBJECT
public:
    OrderStatusCardButton(orders_query::OrderStatusCard card, QWidget *parent = nullptr);
    void setCard(const orders_query::OrderStatusCard &card, bool selected);
    const orders_query::OrderStatusCard &card() const { return card_; }
    bool selected() const { return selected_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    orders_query::OrderStatusCard card_;
    bool selected_ = false;
};

class StoreOrdersPage : public QWidget {
    Q_OBJECT
public:
    static constexpr const char *kPageKey = "orders";
    static inline const QString kRefreshTip = QStringLiteral("Refresh orders (background sync)");
    static inline const QString kPickDateTip = QStringLiteral("Pick date");
    static inline const QString kNoMatch = QStringLiteral("No matching records found");
    static inline const QString kReadFailed = QStringLiteral("The orders could not be read: ");
    static inline const QString kActionFailedOrder = QStringLiteral("Action not available for failed orders.");
    static inline const QString kActionNotSynced =
        QStringLiteral("Order not synced to website yet. Sync first, then try Action.");
    static inline const QString kActionOffline =
        QStringLiteral("No internet. Connect to open order Action on website.");
    static inline const QString kBrowserRefused = QStringLiteral("Could not open browser: ");
    static inline const QString kBrowserError = QStringLiteral("No internet / browser error: ");
    static inline const QString kPrintFailed = QStringLiteral("Print failed: ");

    // Where the page reads, counts and syncs; the shell's page uses the app's own.
    struct Services {
        std::function<QCoro::Task<std::vector<Json>>(int64_t storeId)> readOrders;
        std::function<QCoro::Task<ApiResponse>(int64_t storeId)> orderStats;
        QPointer<OrdersSyncSource> sync;  // none: the page never syncs
        // The reprint: the invoice detail and customer lookup of the signed-in client,
        // the record store's write of one order, what the invoice reads of the account,
        // and the print flow. A missing call counts as a failed one.
        std::function<QCoro::Task<ApiResponse>(int64_t storeId, order_invoice::DetailKeys keys)> invoiceDetail;
        std::function<QCoro::Task<ApiResponse>(int64_t storeId, std::string phoneDigits)> customerLookup;
        std::function<QCoro::Task<void>(int64_t storeId, Json order)> storeOrder;
        std::function<pos_sale_invoice::PrintContext(int64_t storeId)> printContext;
        std::shared_ptr<PosInvoicePrinter> printer;
        // The website action: the connectivity check (none: online) and the base origin.
        std::function<QCoro::Task<bool>()> ensureOnline;
        std::function<std::string()> baseOrigin;
    };
    // The app's record store, endpoint table and sync controller, found from `context`;
    // the caller owns the unparented sync adapter.
    static Services appServices(QWidget *context);

    explicit StoreOrdersPage(int64_t storeId, QWidget *parent = nullptr);
    StoreOrdersPage(int64_t storeId, Services services, QWidget *parent = nullptr);
    ~StoreOrdersPage() override;

    int64_t storeId() const { return storeId_; }
    TableMakerFrame *frame() const { return frame_; }
    StoreOrdersState &state() const { return *state_; }

    // Reads the orders (page 1), then, unawaited, the counts and a background sync.
    QCoro::Task<void> load(bool syncFirst = false, bool backgroundSync = true);
    // The orders-only sync, then the orders and the counts read again (the page kept).
    QCoro::Task<void> backgroundSyncOrders(bool force);
    QCoro::Task<orders_query::Counts> fetchServerStats();
    QCoro::Task<void> refreshStatsQuietly();
    // The date picker; a picked day searches Created_At on that day.
    QCoro::Task<void> pickSearchDate();

    // The row's "Action": the order on the store dashboard in the system browser.
    QCoro::Task<void> openOrderActionOnWeb(Json order);
    // The order completed from the server and stored back; never fails.
    QCoro::Task<Json> enrichOrderForInvoice(Json order);
    // The row's "Print Invoice": the completed order through the invoice preview.
    QCoro::Task<void> printOrderInvoice(Json order);

    // The column chooser: opens under the Page View button, or closes an open one.
    void openPageViewMenu();
    void closePageViewMenu();
    bool pageViewMenuOpen() const;

    // The status seen at the last build; none before the first.
    std::optional<SyncStatus> lastSeenSync() const { return lastSeen_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();
    void observeSync();
    void rebuildCards();
    void afterRebuild();
    void startLoad(bool syncFirst, bool backgroundSync);
    void placeRowWidgets();
    void chainRowButtons();
    void togglePageViewCol(const QString &key);
    void showMessage(const QString &text, bool red = false);

    int64_t storeId_;
    Services services_;
    std::shared_ptr<StoreOrdersState> state_;
    TableMakerFrame *frame_ = nullptr;
    QWidget *cardStrip_ = nullptr;
    std::vector<OrderStatusCardButton *> cards_;
    QWidget *notice_ = nullptr;
    QLabel *noticeText_ = nullptr;
    QWidget *dateTool_ = nullptr;
    QToolButton *dateButton_ = nullptr;
    QPointer<QDialog> datePicker_;
    QObject *rowScroller_ = nullptr;
    QPointer<QWidget> pageViewMenu_;
    std::optional<SyncStatus> lastSeen_;
};
