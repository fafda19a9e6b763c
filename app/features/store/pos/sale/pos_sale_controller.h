#pragma once
// The sale screen without its widgets: the bill, the customer and address texts, the
// counters of the toolbar and the floor context, the load of the store's data with the
// background refresh that follows it, and item entry (scan, search, quick add). The page
// owns one per store and its widgets read it and call its operations; every change ends
// with changed().
//
// Text fields hold the text of the input of that name, exactly as typed; focus belongs
// to the widgets, which act on the scan-focus request counter.
//
// Coroutines hold a QPointer to the controller and end after any wait once it is gone,
// so destroying it (the page closing) stops every load, refresh and quick add in flight
// without touching anything.
#include "core/utils/json.h"
#include "data/api/desktop_store_api.h"
#include "data/local/local_product.h"
#include "features/store/pos/bill/pos_sale_model.h"
#include "features/store/pos/sale/pos_companion_hooks.h"
#include "features/store/pos/sale/pos_product_index.h"
#include "features/store/pos/sale/pos_sale_ports.h"

#include <QCoroTask>
#include <QKeyEvent>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace pos_sale_invoice {
struct CompletedSale;
}

class PosSaleController : public QObject {
    Q_OBJECT
public:
    // A second submit of the same text within this window is ignored (scanner bursts).
    static constexpr std::chrono::milliseconds kRepeatScanWindow{350};
    static constexpr int kMaxSuggestions = 8;
    // A quick-add prefill up to this length may be a barcode.
    static constexpr int kQuickAddBarcodeMaxLength = 15;
    // The highest discount percent a line starts with.
    static constexpr double kMaxEntryDiscount = 99;
    static constexpr std::chrono::milliseconds kScanMessageDuration{2000};
    static constexpr const char *kWalkInParcelName = "Walk-in Customer - Parcel";

    // Every port but the quick-add form is required (ArgumentError otherwise).
    PosSaleController(int64_t storeId, PosSalePorts ports, QObject *parent = nullptr);
    ~PosSaleController() override;

    int64_t storeId() const { return storeId_; }

    // The widget that messages and dialogs belong to (the page); may stay unset.
    void setView(QWidget *view);
    QWidget *view() const { return view_; }

    const PosCompanionHooks &companionHooks() const { return hooks_; }
    void setCompanionHooks(PosCompanionHooks hooks);
    // The "+ Add new item" entry and F2 need a registered form.
    bool hasQuickAddForm() const { return static_cast<bool>(ports_.quickAdd); }
    void setQuickAddForm(std::shared_ptr<PosQuickAddForm> form);

    // --- Lifecycle -------------------------------------------------------------------

    // Starts the beep worker and the first load (not awaited). The page calls it once,
    // after it is first shown.
    void start();
    // Reads the store's catalog, counters, settings, layout mode, next bill id, wholesale
    // flag and geography, applies them in one change, requests the scan focus and starts
    // the background refresh. A failed catalog read applies nothing: with nothing on the
    // screen yet it leaves loadError() for the view's "Retry", else it says so in a
    // message. Never throws.
    QCoro::Task<void> loadData();
    // Syncs estimates and held bills, pulls the floor (taking the hold workspace it
    // brings) and the dashboard (storing the store's information object), then re-counts
    // held bills and open estimates. Any failure ends it silently. Never throws.
    QCoro::Task<void> refreshPosRemote();
    // The "Retry" of a failed first load.
    void retryLoad();
    // After a placed sale: the held bills and open estimates counted again, then the
    // background refresh. The catalog is not read again.
    QCoro::Task<void> refreshAfterSale();

    bool loading() const { return loading_; }
    // Set when the first load failed and the screen has nothing to show; the view shows
    // it with "Retry".
    const std::optional<QString> &loadError() const { return loadError_; }

    // --- The store's data ---------------------------------------------------------------

    // The store's products in list order, held once, with their lookups.
    const PosProductIndex &products() const { return products_; }
    // Products written since the load (pulled, saved elsewhere in the app, a sale's
    // stock) go into the lookups without a reload: only those are read, and the unit and
    // tax rows again when one names a row the screen lacks. A submit made
    // while the lookups are behind waits for them. Started by the page on every sync
    // notice and by the scan field; a call while one runs is part of it.
    void refreshChangedProducts();
    bool productsBehind() const;
    // Raised each time the products, units or taxes are replaced (each load).
    int catalogRevision() const { return catalogRevision_; }
    const std::vector<Json> &units() const { return units_; }
    const std::vector<Json> &taxes() const { return taxes_; }
    const PosSettings &settings() const { return bill_.settings; }
    int heldCount() const { return heldCount_; }
    int openEstimateCount() const { return openEstimateCount_; }
    bool supportsWholesale() const { return supportsWholesale_; }
    const QString &nextBillIdPreview() const { return nextBillIdPreview_; }
    void setHeldCount(int count);
    void setOpenEstimateCount(int count);

    // --- The bill ---------------------------------------------------------------------

    // Lines, charges, payment choices, customer, sales and delivery type, addresses and
    // the store's geography, with every figure.
    const PosSaleModel &bill() const { return bill_; }
    // Runs `edit` on the bill, then notifies. Nothing while a sale is being placed: the
    // bill placed is the bill that was checked. An edit that gives false was a refused
    // line edit (PosSaleModel's line edits), which the cashier is told.
    template <typename Edit> void editBill(Edit &&edit) {
        if (placing_) return;
        if constexpr (std::is_same_v<std::invoke_result_t<Edit &, PosSaleModel &>, bool>) {
            if (!edit(bill_)) refuseLine(bill_.refusedLineText());
        } else {
            edit(bill_);
        }
        emit changed();
    }
    // Keeps a lone payment split equal to the amount payable now, then notifies.
    void syncPaymentAmount();

    // The four charge and advance texts of the bill; each ends with syncPaymentAmount.
    // Like every change of the bill, refused while a sale is being placed.
    void setPackagingController(const QString &text);
    void setDeliveryChargesController(const QString &text);
    void setRoundOffController(const QString &text);
    void setAdvanceController(const QString &text);

    // --- Texts of the screen's inputs -----------------------------------------------------

    const QString &scanController() const { return scanController_; }
    void setScanController(const QString &text) { setText(scanController_, text); }
    const QString &buyerStoreSearchController() const { return buyerStoreSearchController_; }
    void setBuyerStoreSearchController(const QString &t) { setText(buyerStoreSearchController_, t); }
    const QString &buyerGstinController() const { return buyerGstinController_; }
    void setBuyerGstinController(const QString &t) { setText(buyerGstinController_, t); }
    const QString &phoneController() const { return phoneController_; }
    void setPhoneController(const QString &t) { setText(phoneController_, t); }
    const QString &customerNameController() const { return customerNameController_; }
    void setCustomerNameController(const QString &t) { setText(customerNameController_, t); }
    const QString &addressIdController() const { return addressIdController_; }
    void setAddressIdController(const QString &t) { setText(addressIdController_, t); }
    const QString &billingNameController() const { return billingNameController_; }
    void setBillingNameController(const QString &t) { setText(billingNameController_, t); }
    const QString &billingPhoneController() const { return billingPhoneController_; }
    void setBillingPhoneController(const QString &t) { setText(billingPhoneController_, t); }
    const QString &billingLine1Controller() const { return billingLine1Controller_; }
    void setBillingLine1Controller(const QString &t) { setText(billingLine1Controller_, t); }
    const QString &billingLine2Controller() const { return billingLine2Controller_; }
    void setBillingLine2Controller(const QString &t) { setText(billingLine2Controller_, t); }
    const QString &billingCityController() const { return billingCityController_; }
    void setBillingCityController(const QString &t) { setText(billingCityController_, t); }
    const QString &billingPincodeController() const { return billingPincodeController_; }
    void setBillingPincodeController(const QString &t) { setText(billingPincodeController_, t); }
    const QString &deliveryNameController() const { return deliveryNameController_; }
    void setDeliveryNameController(const QString &t) { setText(deliveryNameController_, t); }
    const QString &deliveryPhoneController() const { return deliveryPhoneController_; }
    void setDeliveryPhoneController(const QString &t) { setText(deliveryPhoneController_, t); }
    const QString &deliveryLine1Controller() const { return deliveryLine1Controller_; }
    void setDeliveryLine1Controller(const QString &t) { setText(deliveryLine1Controller_, t); }
    const QString &deliveryLine2Controller() const { return deliveryLine2Controller_; }
    void setDeliveryLine2Controller(const QString &t) { setText(deliveryLine2Controller_, t); }
    const QString &deliveryCityController() const { return deliveryCityController_; }
    void setDeliveryCityController(const QString &t) { setText(deliveryCityController_, t); }
    const QString &deliveryPincodeController() const { return deliveryPincodeController_; }
    void setDeliveryPincodeController(const QString &t) { setText(deliveryPincodeController_, t); }
    const QString &orderNoteController() const { return orderNoteController_; }
    void setOrderNoteController(const QString &t) { setText(orderNoteController_, t); }

    // --- Customer, channel and the rest of the screen's state ------------------------------

    // Each setter notifies.
    const QString &saleChannel() const { return saleChannel_; }  // "retail" or "wholesale"
    void setSaleChannel(const QString &channel);
    bool buyerStoreSearching() const { return buyerStoreSearching_; }
    void setBuyerStoreSearching(bool on) { setFlag(buyerStoreSearching_, on); }
    const std::optional<Json> &buyerStore() const { return buyerStore_; }  // id, name, username, city
    void setBuyerStore(std::optional<Json> store);
    bool autoImport() const { return autoImport_; }
    void setAutoImport(bool on) { setFlag(autoImport_, on); }
    const QString &dialingCodeLabel() const { return dialingCodeLabel_; }
    void setDialingCodeLabel(const QString &t) { setText(dialingCodeLabel_, t); }
    const QString &dialingCode() const { return dialingCode_; }
    void setDialingCode(const QString &t) { setText(dialingCode_, t); }
    bool customerLookupBusy() const { return customerLookupBusy_; }
    void setCustomerLookupBusy(bool on) { setFlag(customerLookupBusy_, on); }
    bool addressEditorOpen() const { return addressEditorOpen_; }
    void setAddressEditorOpen(bool on) { setFlag(addressEditorOpen_, on); }
    bool sameAsBilling() const { return sameAsBilling_; }
    void setSameAsBilling(bool on) { setFlag(sameAsBilling_, on); }
    bool addressIdLoading() const { return addressIdLoading_; }
    void setAddressIdLoading(bool on) { setFlag(addressIdLoading_, on); }
    bool customerSectionExpanded() const { return customerSectionExpanded_; }
    void setCustomerSectionExpanded(bool on) { setFlag(customerSectionExpanded_, on); }
    bool markAsDelivered() const { return markAsDelivered_; }
    void setMarkAsDelivered(bool on) { setFlag(markAsDelivered_, on); }
    // From the first wait of placing a sale until it stops or the screen is reset after
    // it: the bill refuses every change (editBill, item entry, F9, the charges) and the
    // views refuse input.
    bool placing() const { return placing_; }
    void setPlacing(bool on) { setFlag(placing_, on); }
    // Places the sale: the place-order button, F8 and the keyboard-first save. A call
    // while another is still running returns at once. Never throws.
    QCoro::Task<void> placeOrder();

    // --- Floor context --------------------------------------------------------------------

    const PosFloorChip &floorChip() const { return floorChip_; }
    void setFloorChip(PosFloorChip chip);
    // Seat id, seat label, table-bill flag, table id, table name and both held ids.
    void clearFloorChipState();
    bool floorOverlayOpen() const { return floorOverlayOpen_; }
    // Finished (called once) when the floor overlay closes.
    const std::function<void()> &floorOverlayCompleter() const { return floorOverlayCompleter_; }
    const std::optional<DesktopStoreApi> &floorOverlayApi() const { return floorOverlayApi_; }
    void setFloorOverlay(bool open, std::function<void()> completer, std::optional<DesktopStoreApi> api);

    // --- Item entry -----------------------------------------------------------------------

    const std::vector<LocalProduct> &suggestions() const { return suggestions_; }
    bool suggestionsVisible() const { return suggestionsVisible_; }
    // Steady-clock microseconds and the trimmed, lower-cased text of the last accepted submit.
    const std::optional<int64_t> &lastScanAt() const { return lastScanAt_; }
    const std::optional<QString> &lastScanText() const { return lastScanText_; }

    // Each edit of the scan field: its text, and up to eight products whose name or
    // codes contain it. It changes nothing else, so it notifies scanEntryChanged() only.
    void onSearchChanged(const QString &text);
    // Enter in the scan field, or its add button: an exact code, else the first product
    // containing the text, goes onto the bill; nothing found beeps and says so.
    void handleBarcodeOrQuickSubmit(const QString &text);
    // A submitted text that matched nothing: the error beep (when the scan sound is on)
    // and "Item not found" with the text as typed, trimmed. Either layout.
    void reportItemNotFound(const QString &typed);
    // One more unit of the product: on the line already holding it (same id, or a code
    // shared across the two code fields), else on a new line. A product with options
    // asks which option first (in its own dialog, so the line comes after this returns);
    // a cancelled choice puts nothing on the bill. Either way the scan field gets the focus.
    void addProductToCart(LocalProduct product);
    // While a sale is being placed, a submit, an addition and the quick-add form do
    // nothing; the scan field keeps its text for the next bill.
    // Opens the quick-add form (when one is registered) and puts what it saves on the bill.
    QCoro::Task<void> showQuickAddDialog(std::optional<QString> prefillSkuOrName = std::nullopt);
    // Puts a quick-added product on the bill once: a product already on the bill is dropped.
    QCoro::Task<void> ingestQuickAddToBill(ProductQuickAddResult result);

    // Asks the view to put the focus into the item field of the layout in use: raises
    // the request counter and emits scanFocusRequested. A newer request ends older ones.
    void focusBarcodeScan();
    int scanFocusGeneration() const { return scanFocusGeneration_; }
    // The keyboard-first layout's item field is the target (layout mode "legacy").
    bool scanFocusTargetsLegacy() const;

    // --- Buyer approval (pos_sale_handshake.cpp) -------------------------------------------

    // Creates the buyer-approval handshake of a credit or gift-wallet bill under the bill
    // number and waits in its dialog: the handshake id once the server reports it
    // accepted, none otherwise (its own messages are shown).
    QCoro::Task<std::optional<int64_t>> createAndWaitWalletHandshake(QString billNumber);
    // The same for the buyer and amounts given (the bill placing has checked).
    QCoro::Task<std::optional<int64_t>> createAndWaitWalletHandshake(QString billNumber,
                                                                     std::optional<PosCustomerData> buyer,
                                                                     double ccAmount, double walletAmount);
    // --- Addresses (pos_sale_address.cpp) -----------------------------------------------
    // The records are what everything outside the editor reads; the text fields and the
    // four pickers of the bill are the editor's working copy.

    void syncBillingModelFromControllers();
    void syncDeliveryModelFromControllers();
    void syncBillingControllersFromModel();
    void syncDeliveryControllersFromModel();
    // Empties the twelve address fields, then applies the default billing geography.
    void clearAddressControllers();
    // Applies a saved address map as the billing address (and delivery when same as billing).
    void selectSavedAddress(const Json &saved);
    // The Address ID field's load, for the customer's mobile. Never throws.
    QCoro::Task<void> loadAddressById();
    // Enter or numpad Enter (down or repeat) in the Address ID field: starts the load, true.
    bool onAddressIdKey(const QKeyEvent &event);
    QString billingAddrOneLine() const;
    // The controls of the address section and its editor.
    void toggleAddressEditor();
    void newAddress();                 // "+ New"
    void editAddress();                // "Edit"
    void clearAddress();               // the summary's close
    void addAddress();                 // "Add"
    void applyFirstSavedAddress();     // the saved-address chip
    void chooseBillingCountry(const CountryDataInfo &country);
    void chooseBillingState(std::optional<StateDataInfo> state);
    void chooseSameAsBilling(std::optional<bool> on);  // no value counts as ticked
    void chooseDeliveryCountry(const CountryDataInfo &country);
    void chooseDeliveryState(std::optional<StateDataInfo> state);
    void autoFixSalesType();           // "Auto-Fix"
    void cancelAddressEditor();        // "Cancel"
    void saveAndApplyAddress();        // "Save & Apply Address"

    // --- Customer (pos_sale_customer.cpp) ------------------------------------------------

    const std::optional<PosCustomerData> &customer() const { return bill_.customer; }
    // Finds the customer of the mobile field on the server, else among the customers
    // seen on this computer, else attaches a placeholder. Never throws.
    QCoro::Task<void> lookupCustomerLive();
    // The "Create New Customer" dialog, then the creation on the server. Never throws.
    QCoro::Task<void> createCustomerLive(QString phoneDigits);
    // The keyboard-first layout's "Add Customer" dialog. Never throws.
    QCoro::Task<void> showAddCustomerQuickDialog();
    QString defaultWalkInName() const;
    bool isDefaultWalkInName(const QString &name) const;
    void applyDefaultWalkInName();
    // The customer card's close.
    void clearCustomer();

    // --- Sale channel (pos_sale_channel.cpp) ---------------------------------------------

    // Looks the buyer store search text up on the server. Never throws.
    QCoro::Task<void> searchBuyerStore();
    void clearBuyerStore();
    // The customer-country picker of the retail panel, by country label.
    void chooseCustomerCountry(const QString &label);

    // --- After a sale (pos_sale_place_order.cpp) -------------------------------------------

    // Reads the next bill number for the preview (keeping the shown one when that fails),
    // then empties the bill for the next customer in one change. Never throws.
    QCoro::Task<void> clearPosForNewSale();

    // --- Page frame (pos_sale_frame.cpp; the delivery type in pos_sale_address.cpp) ---------

    // The delivery radios and every other change of the delivery type; a lone split follows.
    void setDeliveryType(int type);
    // The sales-type radios: never refused; a billing address in the wrong state is noted.
    void chooseSaleType(int type);
    // The wholesale flag of the account's record of this store, else supportsWholesale().
    bool wholesaleOffered() const;
    // F9: the cart empties at once; customer, addresses, charges and payments stay.
    void clearCart();
    // "legacy" for exactly that text, else "standard"; saves the settings and the
    // per-store preference (failures of either are not reported).
    QCoro::Task<void> setPosUiMode(QString mode);
    // The bytes of a customer's photo (an http or https URL) on the signed-in client; throws
    // on a failed fetch or a status other than 2xx.
    QCoro::Task<QByteArray> fetchCustomerImage(QString url);

signals:
    void changed();
    // The scan field's text or the suggestions changed, and nothing else: typing a code
    // leaves the bill's views alone. Every changed() may change them too.
    void scanEntryChanged();
    void scanFocusRequested(int generation);

private:
    // The quantities of a stored sale taken off the held products' stock, as the local
    // store took them. `markAtStore` is the screen's mark when the sale went to the store:
    // one read since may already hold the sale's stock, so the record is read instead.
    void deductSoldStock(const Json &payload, uint64_t markAtStore);
    // The catalog's record of that same stock write is passed over, so it is not read
    // back; any other write noted meanwhile is still read.
    void passOverSoldStock(const Json &payload);
    // The held-bill and open-estimate counts read again; a failed read reaches the caller.
    QCoro::Task<void> readCounters();
    QCoro::Task<void> catchUpProducts();
    void runHeldSubmits();
    static bool knowsRow(const std::vector<Json> &rows, int64_t id);
    // The submit itself, with the lookups as they are.
    void submitScan(const QString &text);
    // addProductToCart once the option, if any, is known; the same option of the same
    // product adds to its line (pos_sale_options.cpp for the choice).
    void putOnBill(LocalProduct product, const LocalProductOption *option);
    // Reads the product's options and asks which; none read puts the product on as it is.
    // One chooser at a time: a product that needs one meanwhile waits its turn, in order.
    // Never throws.
    QCoro::Task<void> chooseOptionAndAdd(LocalProduct product);
    QCoro::Task<void> chooseOneOption(LocalProduct product);
    void setText(QString &field, const QString &text);
    void setFlag(bool &field, bool on);
    void onLoadFailed(const QString &reason);
    void showMessage(PosSnackBar bar);
    void clearScanEntry();
    // The tax slab and rate of a new line: the product's, else the settings' default slab
    // with its row's rate.
    void applyEntryTax(const LocalProduct &product, CartLine &line) const;
    QString unitRowName(const LocalProduct &product) const;
    // Tells the cashier why a line was refused (pos_page::lineRefusal).
    void refuseLine(const QString &reason);
    // Placing a sale (pos_sale_place_order.cpp).
    // The bill as placing checks, approves, stores, prints and counts it: taken once,
    // after the shift check.
    struct PlacingSnapshot {
        PosSaleModel bill;
        QString phone, customerName, buyerGstin, orderNote, saleChannel;
        std::optional<Json> buyerStore;
        bool autoImport = false, sameAsBilling = true, markAsDelivered = true;
        // Name, phone, line one, line two, city and pincode as typed in the address editor.
        std::array<QString, 6> billingFields, deliveryFields;
        std::optional<int64_t> floorSeatId;
        PosFloorChip floorChip;  // as it was before the reset, held ids included
    };
    PlacingSnapshot takePlacingSnapshot() const;
    // The snapshot's address texts into its address records (pos_sale_address.cpp).
    static void syncSnapshotAddresses(PlacingSnapshot &snapshot);
    QCoro::Task<void> placeCheckedOrder();
    QCoro::Task<void> showReceiptDialog(pos_sale_invoice::CompletedSale sale);
    void resetForNewSale(const QString &nextBillIdPreview);
    void startInvoicePrint(const pos_sale_invoice::CompletedSale &sale, bool forceDialog);

    int64_t storeId_;
    PosSalePorts ports_;
    PosCompanionHooks hooks_;
    QPointer<QWidget> view_;

    PosProductIndex products_;
    int catalogRevision_ = 0;
    uint64_t productMark_ = 0;     // the record of product writes, as far as products_ holds them
    int productLoads_ = 0;         // loads that replaced products_
    size_t productsUpdated_ = 0;   // products updated in products_ since it was built
    static constexpr size_t kMaxUpdatedProducts = 2048;
    bool productsRefreshing_ = false;
    std::vector<QString> heldSubmits_;  // submits waiting for the lookups, in order
    std::vector<LocalProduct> optionTurns_;  // products for the chooser, the one asked first
    std::vector<Json> units_;
    std::vector<Json> taxes_;
    PosSaleModel bill_;

    QString scanController_;
    int scanFocusGeneration_ = 0;
    std::vector<LocalProduct> suggestions_;
    bool suggestionsVisible_ = false;
    QString saleChannel_ = QStringLiteral("retail");
    QString buyerStoreSearchController_;
    QString buyerGstinController_;
    bool buyerStoreSearching_ = false;
    std::optional<Json> buyerStore_;
    bool autoImport_ = false;
    QString dialingCodeLabel_ = QStringLiteral("India (+91)");
    QString phoneController_;
    QString customerNameController_ = QString::fromLatin1(kWalkInParcelName);
    QString dialingCode_ = QStringLiteral("91");
    bool customerLookupBusy_ = false;
    bool addressEditorOpen_ = false;
    bool sameAsBilling_ = true;
    QString addressIdController_;
    bool addressIdLoading_ = false;
    QString billingNameController_;
    QString billingPhoneController_;
    QString billingLine1Controller_;
    QString billingLine2Controller_;
    QString billingCityController_;
    QString billingPincodeController_;
    QString deliveryNameController_;
    QString deliveryPhoneController_;
    QString deliveryLine1Controller_;
    QString deliveryLine2Controller_;
    QString deliveryCityController_;
    QString deliveryPincodeController_;
    QString orderNoteController_;
    bool customerSectionExpanded_ = false;
    bool markAsDelivered_ = true;
    bool placing_ = false;
    bool loading_ = true;
    std::optional<QString> loadError_;
    int heldCount_ = 0;
    int openEstimateCount_ = 0;
    bool supportsWholesale_ = true;
    QString nextBillIdPreview_;
    PosFloorChip floorChip_;
    bool floorOverlayOpen_ = false;
    std::function<void()> floorOverlayCompleter_;
    std::optional<DesktopStoreApi> floorOverlayApi_;
    std::optional<int64_t> lastScanAt_;
    std::optional<QString> lastScanText_;
    bool placeOrderRunning_ = false;  // from the first line of placeOrder to its end
};
