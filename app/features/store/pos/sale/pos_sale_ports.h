#pragma once
// What the sale screen's controller needs from the rest of the application, as small
// interfaces it is handed: the local catalog, the held-order and estimate counts with the
// store meta, the signed-in session, the POS settings and bill numbers, the server syncs
// of the background refresh, the save path of a sale, the cashier shift, the scan beeps,
// the quick-add form and the screen's messages and dialogs. The application hands it the
// real ones (appPosSalePorts); tests hand it scripted ones.
#include "core/utils/json.h"
#include "core/widgets/app_navigator.h"  // RouteOptions
#include "data/api/desktop_store_api.h"
#include "data/local/local_product.h"
#include "data/local/product_variant_service.h"
#include "features/session/auth_user.h"
#include "features/session/seller_store.h"
#include "features/store/pos/print/pos_receipt_helper.h"
#include "features/store/pos/settings/pos_settings.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>  // complete for the QPointer members of the navigator
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class AuthController;
class CashierShiftController;
class QDialog;

// The store's products written since a mark of the catalog's record of writes.
struct PosProductWrites {
    uint64_t mark = 0;  // the record's mark this answer reaches
    // Too many to name: `products` is then the whole list, as products() reads it.
    bool all = false;
    std::vector<LocalProduct> products;  // as they are now, archived ones included, the latest last
    std::vector<int64_t> gone;           // no longer in the catalog
};

// The store's products and lookup tables as the local catalog holds them.
class PosCatalogReads {
public:
    virtual ~PosCatalogReads() = default;
    // Non-archived, newest change first.
    virtual QCoro::Task<std::vector<LocalProduct>> products(int64_t storeId) = 0;
    // catalog_units, catalog_taxes, catalog_categories or catalog_brands rows, by name.
    virtual QCoro::Task<std::vector<Json>> tableRows(std::string table, int64_t storeId) = 0;
    // Where the record of the store's product writes stands; it moves with every write
    // (a pull, a save elsewhere in the app, a sale's stock). 0 where no record is kept.
    virtual uint64_t productWritesMark(int64_t storeId);
    // The products written since `mark`; none where no record is kept.
    virtual QCoro::Task<PosProductWrites> productsWrittenSince(int64_t storeId, uint64_t mark);
    // The product's options in entry order; none where options are not kept.
    virtual QCoro::Task<std::vector<LocalProductOption>> productOptions(int64_t storeId, int64_t productId);
    // Where the record stands when all it noted after `mark` is the stock of the sale
    // stored under `billNumber`; none otherwise, and where no record is kept.
    virtual std::optional<uint64_t> markPastSaleStock(int64_t storeId, uint64_t mark, const std::string &billNumber);
};

// The counters of the toolbar and the store's stored information object.
class PosStoreRecords {
public:
    virtual ~PosStoreRecords() = default;
    // The store's held bills; none when the count came back without a value.
    virtual QCoro::Task<std::optional<int64_t>> heldOrderCount(int64_t storeId) = 0;
    virtual QCoro::Task<int> openEstimateCount(int64_t storeId) = 0;
    virtual QCoro::Task<std::optional<std::string>> getMeta(std::string key) = 0;
    virtual QCoro::Task<void> setMeta(std::string key, std::string value) = 0;
};

// The signed-in account.
class PosSession {
public:
    virtual ~PosSession() = default;
    virtual std::vector<SellerStore> stores() const = 0;
    virtual std::optional<AuthUser> user() const = 0;
    // Replaces the store of the same id in the account's list, or appends it.
    virtual void updateStore(const SellerStore &store) = 0;
    // The per-store endpoints on the signed-in client.
    virtual DesktopStoreApi storeApi() = 0;
};

// The store's POS settings, the layout preference and the bill numbers.
class PosSettingsStore {
public:
    virtual ~PosSettingsStore() = default;
    virtual QCoro::Task<PosSettings> load(int64_t storeId) = 0;
    virtual QCoro::Task<bool> save(int64_t storeId, PosSettings settings) = 0;
    // The preference "pos_ui_mode_<store>" as stored, or none.
    virtual std::optional<std::string> layoutModePreference(int64_t storeId) = 0;
    virtual QCoro::Task<std::string> peekNextBillId(int64_t storeId) = 0;
    virtual QCoro::Task<std::string> nextBillId(int64_t storeId) = 0;
    // Writes the preference "pos_ui_mode_<store>".
    virtual void setLayoutModePreference(int64_t storeId, std::string mode) = 0;
};

// The server syncs that the background refresh runs, in this order.
class PosRemoteSync {
public:
    virtual ~PosRemoteSync() = default;
    virtual QCoro::Task<void> syncEstimates(DesktopStoreApi api, int64_t storeId) = 0;
    virtual QCoro::Task<void> syncHeldOrders(DesktopStoreApi api, int64_t storeId) = 0;
    virtual QCoro::Task<void> pullFloor(DesktopStoreApi api, int64_t storeId) = 0;
};

// The one write path of the screens: stores and queues a change, or sends it at once.
class PosMutations {
public:
    virtual ~PosMutations() = default;
    // True when the change was accepted. `payload` may be written back (ids of new rows).
    virtual QCoro::Task<bool> apply(QWidget *screen, std::string op, std::shared_ptr<Json> payload,
                                    bool resync = true, bool showSnackBar = true) = 0;
};

// The open cashier shift of the selected store.
class PosShift {
public:
    virtual ~PosShift() = default;
    // True when a shift is open, after a short refresh and, failing that, the open prompt.
    virtual QCoro::Task<bool> ensureOpenShift(QWidget *screen) = 0;
    virtual std::optional<int64_t> shiftId() const = 0;
    virtual void noteLocalCashSale(double amount) = 0;
};

// The scan beeps; they return at once and never fail.
class PosBeeps {
public:
    virtual ~PosBeeps() = default;
    virtual void init() = 0;
    virtual void success() = 0;
    virtual void error() = 0;
};

// What the quick-add form gives back to the bill.
struct ProductQuickAddResult {
    LocalProduct product;  // as saved in the local catalog
    double quantity = 1;   // already 1 when the form's value was not above 0
    double price = 0;
    std::optional<double> discountPercent;  // only when the form's value was above 0
};

struct PosQuickAddRequest {
    int64_t storeId = 0;
    bool fromPos = true;
    std::optional<QString> initialName;
    std::optional<QString> initialBarcode;
};

// The one-page product form, shown in its own modal dialog.
class PosQuickAddForm {
public:
    using OnSaved = std::function<QCoro::Task<void>(ProductQuickAddResult)>;
    virtual ~PosQuickAddForm() = default;
    // Resumes when the dialog closed: with the form's result, or none when it was closed
    // without one. A successful save awaits `onSaved` before the dialog closes.
    virtual QCoro::Task<std::optional<ProductQuickAddResult>> open(QWidget *screen, PosQuickAddRequest request,
                                                                   OnSaved onSaved) = 0;
};

// darkBlue: the screen's own dark blue, for confirmations.
enum class PosSnackTone { standard, red, green, orange, darkBlue };

struct PosSnackBar {
    QString text;
    PosSnackTone tone = PosSnackTone::standard;
    std::chrono::milliseconds duration{4000};

    bool operator==(const PosSnackBar &) const = default;
};

// Floating messages and awaited dialogs of the screen.
class PosMessages {
public:
    virtual ~PosMessages() = default;
    virtual void showSnackBar(QWidget *screen, PosSnackBar bar) = 0;
    // Resumes when the dialog closed: with its result code, or none without one.
    virtual QCoro::Task<std::optional<int>> showDialog(QDialog *dialog, RouteOptions options = {}) = 0;
};

// The invoice print flow (PosReceiptHelper::printReceipt).
class PosInvoicePrinter {
public:
    virtual ~PosInvoicePrinter() = default;
    // Never reaches the caller with an error; nothing opens once `context` is gone.
    virtual QCoro::Task<void> printReceipt(QPointer<QWidget> context, ReceiptDocumentArgs args, int64_t storeId,
                                           bool forceDialog) = 0;
};

// Everything the controller is handed; `quickAdd` may be missing (no form registered).
struct PosSalePorts {
    std::shared_ptr<PosCatalogReads> catalog;
    std::shared_ptr<PosStoreRecords> records;
    std::shared_ptr<PosSession> session;
    std::shared_ptr<PosSettingsStore> settings;
    std::shared_ptr<PosRemoteSync> remote;
    std::shared_ptr<PosMutations> mutations;
    std::shared_ptr<PosShift> shift;
    std::shared_ptr<PosBeeps> beeps;
    std::shared_ptr<PosQuickAddForm> quickAdd;
    std::shared_ptr<PosMessages> messages;
    std::shared_ptr<PosInvoicePrinter> printer;
};

// The real ports over the application's services. Both controllers must outlive every
// controller the ports are handed to (they are app-wide). The quick-add form is the one
// installed through pos_quick_add_install.h, none before.
PosSalePorts appPosSalePorts(AuthController &auth, CashierShiftController &shift);

namespace pos_sale_ports {
// The preference key of the sale screen's layout: "pos_ui_mode_" and the store id.
std::string layoutModeKey(int64_t storeId);
// The sync_meta key of the store's information object: "store_info_" and the store id.
std::string storeInfoKey(int64_t storeId);
} // namespace pos_sale_ports
