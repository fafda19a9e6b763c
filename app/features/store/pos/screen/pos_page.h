#pragma once
// The point-of-sale screen of one store, built by the store shell for the "pos" section.
// It owns the store's PosSaleController and shows the progress indicator while the
// first load runs (or its failure with "Retry"), then the layout of the mode in use. The
// standard layout: the layout-mode bar fixed on top over one scrolling column of the sales
// and delivery row, the customer and sale-channel section, the search bar, the cart table
// and the price and payment cards; its function keys are handled here (handleKeyEvent).
// The keyboard-first layout ("legacy"): the billing grid fed with the page's data and
// callbacks, made anew on every switch to it; it has its own keys.
// Either layout's keys also work from the rest of the window (the top bar), and the item
// field takes the focus back whenever a dialog over the window closes.
#include "features/store/pos/sale/pos_sale_ports.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>

class PosCartTable;
class PosCustomerPaymentCard;
class PosCustomerCard;
class PosLegacySalesDeliveryStrip;
class PosLegacyView;
struct PosLegacyViewInputs;
class PosPriceDetailsCard;
class PosProductSearchBar;
class PosSaleChannelSection;
class PosSaleController;
class PosSalesDeliveryRow;
class PosUiModeBar;
class QKeyEvent;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;

class PosPage : public QWidget {
    Q_OBJECT
public:
    static constexpr const char *kPageKey = "pos";

    // The application's ports, from the signed-in account and the cashier shift found
    // above `parent`; without them the page only says so.
    explicit PosPage(int64_t storeId, QWidget *parent = nullptr);
    PosPage(int64_t storeId, PosSalePorts ports, QWidget *parent = nullptr);
    ~PosPage() override;

    int64_t storeId() const { return storeId_; }
    PosSaleController *controller() const { return controller_.get(); }

    QWidget *loadingView() const { return loadingView_; }
    QWidget *failureView() const { return failureView_; }
    QLabel *failureText() const { return failureText_; }
    QPushButton *retryButton() const { return retry_; }
    // The progress or failure view, or the layout in use (also while the floor covers it).
    QWidget *currentView() const;
    // Null until the first load has finished.
    QWidget *standardLayout() const { return standard_; }
    PosUiModeBar *modeBar() const { return modeBar_; }
    QScrollArea *scrollArea() const { return scroll_; }
    PosSalesDeliveryRow *salesDeliveryRow() const { return row_; }
    PosSaleChannelSection *saleChannelSection() const { return channel_; }
    PosProductSearchBar *searchBar() const { return searchBar_; }
    PosCartTable *cartTable() const { return cart_; }
    PosPriceDetailsCard *priceCard() const { return price_; }
    PosCustomerPaymentCard *paymentCard() const { return payment_; }
    // The keyboard-first layout while it is shown, else null.
    PosLegacyView *legacyView() const { return legacy_; }
    PosLegacySalesDeliveryStrip *legacyStrip() const;
    // The bill number its customer header shows: the next bill's, or the store id and
    // "-…" while there is none yet.
    static QString legacyBillLabel(int64_t storeId, const QString &nextBillIdPreview);

    // The function keys of the standard layout, for a key-down event of a field inside
    // it: true when the key was acted on; other keys, and keys under a modal dialog, are
    // passed on.
    bool handleKeyEvent(QKeyEvent *event);
    // The keys of the layout in use (the function keys; the keyboard-first layout's own
    // map), for a key pressed in the page's window outside the layouts (the top bar).
    bool handleScreenKey(QKeyEvent *event);
    // Why the screen would go: the question names it.
    enum class DropBillFor { switchStore, leave };
    // Before the store is switched or the screen is left: true without lines on the bill,
    // else when the cashier confirms that the bill on screen is dropped.
    QCoro::Task<bool> confirmDropBill(DropBillFor reason = DropBillFor::switchStore);
    bool billHasLines() const;
    // What F8 starts; the controller's placeOrder() unless set.
    void setPlaceOrderAction(std::function<void()> action) { placeOrderAction_ = std::move(action); }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void init(std::optional<PosSalePorts> ports);
    void rebuild();
    void buildStandardLayout();
    void buildLegacyLayout();
    void dropLegacyLayout();
    PosLegacyViewInputs legacyInputs();
    void placeOrder();

    int64_t storeId_;
    std::unique_ptr<PosSaleController> controller_;
    bool started_ = false;
    std::function<void()> placeOrderAction_;
    QStackedWidget *stack_ = nullptr;
    QWidget *loadingView_ = nullptr;
    QWidget *failureView_ = nullptr;
    QLabel *failureText_ = nullptr;
    QPushButton *retry_ = nullptr;
    QWidget *standard_ = nullptr;
    QWidget *standardHost_ = nullptr;  // the layout, or the floor overlay around it
    PosUiModeBar *modeBar_ = nullptr;
    QScrollArea *scroll_ = nullptr;
    PosSalesDeliveryRow *row_ = nullptr;
    PosSaleChannelSection *channel_ = nullptr;
    PosProductSearchBar *searchBar_ = nullptr;
    PosCartTable *cart_ = nullptr;
    PosPriceDetailsCard *price_ = nullptr;
    PosCustomerPaymentCard *payment_ = nullptr;
    PosCustomerCard *paymentCustomerCard_ = nullptr;
    PosLegacyView *legacy_ = nullptr;
    QWidget *legacyHost_ = nullptr;  // the view, or the floor overlay around it
    QPointer<PosLegacySalesDeliveryStrip> legacyStrip_;
    QPointer<QWidget> legacyModeBar_, legacyAddress_, legacyPrice_, legacyPayment_;
    class BillInputLock;
    BillInputLock *inputLock_ = nullptr;
    class WindowWatch;
};
