/*
 * Adapts the application's services to the small interfaces the sale screen's controller works
 * with. appPosSalePorts builds one adapter for each interface and returns them together; after
 * that a call on a port goes straight to a repository, service, helper or controller. Most
 * adapters hold no state, while the session and shift ones keep references to controllers owned
 * elsewhere. The quick-add form comes from a factory in a process-wide slot, which has to be
 * filled before the ports are built. The base-class bodies at the end answer for catalogs that
 * keep no record of writes and no options.
 */
#include "features/store/pos/sale/pos_sale_ports.h"
#include "features/store/pos/sale/pos_quick_add_install.h"

#include "core/theme/app_theme.h"
#include "core/utils/errors.h"
#include "core/widgets/app_snack_bar.h"
#include "data/local/app_database.h"
#include "data/local/catalog_repository.h"
#include "data/local/product_variant_service.h"
#include "features/session/auth_controller.h"
#include "features/store/pos/estimates/pos_estimate_service.h"
#include "features/store/pos/floor/pos_floor_sync.h"
#include "features/store/pos/held/pos_held_sync.h"
#include "features/store/pos/sale/pos_sound_helper.h"
#include "features/store/pos/settings/pos_bill_id_service.h"
#include "features/store/pos/settings/pos_settings_service.h"
#include "features/store/pos/shift/cashier_shift_controller.h"
#include "features/sync/mutation_helper.h"
#include "platform/platform_services.h"

namespace pos_sale_ports {

// Reading and writing the layout preference both build their key here, so the two cannot drift
// apart. Store 7 gives "pos_ui_mode_7". Changing the prefix would orphan the preferences already
// stored.
std::string layoutModeKey(int64_t storeId) { return "pos_ui_mode_" + std::to_string(storeId); }
std::string storeInfoKey(int64_t storeId) { return "store_info_" + std::to_string(storeId); }

namespace {
// The one slot shared by the setter and the maker below. A function-local static is built on first
// use, so a factory can be registered even during static initialisation of another source file.
QuickAddFormFactory &quickAddFactory() {
    static QuickAddFormFactory factory;
    return factory;
}
} // namespace

// The last factory set wins, and setting an empty one leaves no form available. Forms already made
// are not affected.
void setQuickAddFormFactory(QuickAddFormFactory factory) { quickAddFactory() = std::move(factory); }

std::shared_ptr<PosQuickAddForm> makeQuickAddForm() {
    const QuickAddFormFactory &factory = quickAddFactory();
    // Calling an empty std::function throws std::bad_function_call, so an unregistered factory is
    // turned into a null form instead.
    return factory ? factory() : nullptr;
}

} // namespace pos_sale_ports

namespace {

class CatalogRepositoryReads final : public PosCatalogReads {
public:
    QCoro::Task<std::vector<LocalProduct>> products(int64_t storeId) override {
        return CatalogRepository::products(storeId);
    }
    QCoro::Task<std::vector<Json>> tableRows(std::string table, int64_t storeId) override {
        return CatalogRepository::tableRows(std::move(table), storeId);
    }
    uint64_t productWritesMark(int64_t storeId) override { return CatalogRepository::productWritesMark(storeId); }
    // Turns the repository's answer into the port's own type. When the writes are too many to
    // name, it costs a second read for the whole list.
    QCoro::Task<PosProductWrites> productsWrittenSince(int64_t storeId, uint64_t mark) override {
        CatalogRepository::WrittenProducts written = co_await CatalogRepository::productsWrittenSince(storeId, mark);
        PosProductWrites out;
        // This mark was taken before the full read below. A write landing between the two lies
        // past the mark, so the next call reports it again rather than losing it.
        out.mark = written.mark;
        out.all = written.all;
        // The full list comes from products(), which leaves archived products out, whereas a list
        // of named writes includes them. A caller must therefore replace its list when `all` is
        // set, and merge otherwise.
        if (written.all) out.products = co_await CatalogRepository::products(storeId);
        else out.products = std::move(written.products);
        out.gone = std::move(written.gone);
        co_return out;
    }
    QCoro::Task<std::vector<LocalProductOption>> productOptions(int64_t storeId, int64_t productId) override {
        // The service takes the product id first and the store id second, the reverse of this
        // port. Both are int64_t, so the compiler would not notice a swap.
        return ProductVariantService().loadOptions(productId, storeId);
    }
    std::optional<uint64_t> markPastSaleStock(int64_t storeId, uint64_t mark, const std::string &billNumber) override {
        return CatalogRepository::markPastTagged(storeId, mark, billNumber);
    }
};

class DatabaseStoreRecords final : public PosStoreRecords {
public:
    QCoro::Task<std::optional<int64_t>> heldOrderCount(int64_t storeId) override {
        // COUNT(*) yields a row even when no order matches, so a store without held bills gives 0,
        // not none. The alias "c" must match the key read from the row below.
        const Json row = co_await AppDatabase::instance().queryFirst(
            "SELECT COUNT(*) as c FROM held_orders WHERE store_id = ?", sqldb::args(storeId));
        co_return json_util::asInt(json_util::get(row, "c"));
    }
    QCoro::Task<int> openEstimateCount(int64_t storeId) override { return PosEstimateService::countOpen(storeId); }
    QCoro::Task<std::optional<std::string>> getMeta(std::string key) override {
        return AppDatabase::getMeta(std::move(key));
    }
    QCoro::Task<void> setMeta(std::string key, std::string value) override {
        return AppDatabase::setMeta(std::move(key), std::move(value));
    }
};

// Keeps only a reference, so stores and user are asked of the controller at each call and no copy
// here can go stale. The controller must outlive this object.
class AuthSession final : public PosSession {
public:
    explicit AuthSession(AuthController &auth) : auth_(auth) {}
    std::vector<SellerStore> stores() const override { return auth_.stores(); }
    std::optional<AuthUser> user() const override { return auth_.user(); }
    void updateStore(const SellerStore &store) override { auth_.updateStore(store); }
    DesktopStoreApi storeApi() override { return DesktopStoreApi(auth_.api()); }

private:
    AuthController &auth_;
};

class ServiceSettings final : public PosSettingsStore {
public:
    QCoro::Task<PosSettings> load(int64_t storeId) override { return PosSettingsService::instance().load(storeId); }
    QCoro::Task<bool> save(int64_t storeId, PosSettings settings) override {
        return PosSettingsService::instance().save(storeId, std::move(settings));
    }
    std::optional<std::string> layoutModePreference(int64_t storeId) override {
        return platform::Registry::preferences().getString(pos_sale_ports::layoutModeKey(storeId));
    }
    QCoro::Task<std::string> peekNextBillId(int64_t storeId) override {
        return PosBillIdService::peekNextBillId(storeId);
    }
    QCoro::Task<std::string> nextBillId(int64_t storeId) override { return PosBillIdService::nextBillId(storeId); }
    void setLayoutModePreference(int64_t storeId, std::string mode) override {
        platform::Registry::preferences().setString(pos_sale_ports::layoutModeKey(storeId), mode);
    }
};

class MirrorRemoteSync final : public PosRemoteSync {
public:
    QCoro::Task<void> syncEstimates(DesktopStoreApi api, int64_t storeId) override {
        return PosEstimateService::syncWithServer(api, storeId);
    }
    QCoro::Task<void> syncHeldOrders(DesktopStoreApi api, int64_t storeId) override {
        return PosHeldSync::syncWithServer(api, storeId);
    }
    QCoro::Task<void> pullFloor(DesktopStoreApi api, int64_t storeId) override {
        return PosFloorSync::pullFromServer(api, storeId);
    }
};

// Every screen change goes through the one save path: written locally, then sent or queued.
class HelperMutations final : public PosMutations {
public:
    QCoro::Task<bool> apply(QWidget *screen, std::string op, std::shared_ptr<Json> payload, bool resync,
                            bool showSnackBar) override {
        // The QPointer turns null if the screen is destroyed while the save is suspended. The
        // payload is shared, so ids written back into it are visible to a caller that kept its own
        // pointer. The two options are matched by position and both are bool, so reordering the
        // fields of MutationOptions would swap them silently.
        return MutationHelper::apply(QPointer<QWidget>(screen), std::move(op), std::move(payload),
                                     MutationOptions{resync, showSnackBar});
    }
};

class ControllerShift final : public PosShift {
public:
    explicit ControllerShift(CashierShiftController &shift) : shift_(shift) {}
    QCoro::Task<bool> ensureOpenShift(QWidget *screen) override { return shift_.ensureOpenShift(screen); }
    std::optional<int64_t> shiftId() const override { return shift_.shiftId(); }
    void noteLocalCashSale(double amount) override { shift_.noteLocalCashSale(amount); }

private:
    CashierShiftController &shift_;
};

class SoundHelperBeeps final : public PosBeeps {
public:
    void init() override { PosSoundHelper::init(); }
    void success() override { PosSoundHelper::playSuccessBeep(); }
    void error() override { PosSoundHelper::playErrorBeep(); }
};

class AppMessages final : public PosMessages {
public:
    void showSnackBar(QWidget *screen, PosSnackBar bar) override {
        const AppTheme::Colors colors = AppTheme::light().colors();
        // Stays empty for the standard tone, which passes no colour on to showAppSnackBar.
        std::optional<QColor> colour;
        switch (bar.tone) {
        case PosSnackTone::red: colour = colors.error; break;
        case PosSnackTone::green: colour = colors.success; break;
        case PosSnackTone::orange: colour = colors.warning; break;
        case PosSnackTone::darkBlue: colour = colors.appBar; break;
        case PosSnackTone::standard: break;
        }
        showAppSnackBar(screen, bar.text.toStdString(), colour, bar.duration);
    }
    QCoro::Task<std::optional<int>> showDialog(QDialog *dialog, RouteOptions options) override {
        return showAppDialog(dialog, std::move(options));
    }
};

class ReceiptHelperPrinter final : public PosInvoicePrinter {
public:
    QCoro::Task<void> printReceipt(QPointer<QWidget> context, ReceiptDocumentArgs args, int64_t storeId,
                                   bool forceDialog) override {
        return PosReceiptHelper::printReceipt(std::move(context), std::move(args), storeId, forceDialog);
    }
};

} // namespace

// Each call builds a fresh set of adapters, but all sets work on the same two controllers and the
// same underlying services.
PosSalePorts appPosSalePorts(AuthController &auth, CashierShiftController &shift) {
    PosSalePorts ports;
    ports.catalog = std::make_shared<CatalogRepositoryReads>();
    ports.records = std::make_shared<DatabaseStoreRecords>();
    ports.session = std::make_shared<AuthSession>(auth);
    ports.settings = std::make_shared<ServiceSettings>();
    ports.remote = std::make_shared<MirrorRemoteSync>();
    ports.mutations = std::make_shared<HelperMutations>();
    ports.shift = std::make_shared<ControllerShift>(shift);
    ports.beeps = std::make_shared<SoundHelperBeeps>();
    ports.messages = std::make_shared<AppMessages>();
    ports.printer = std::make_shared<ReceiptHelperPrinter>();
    // The factory runs here, once per set of ports. One registered later does not reach ports
    // already built, and `quickAdd` stays null in them, so callers must test it before opening the
    // form.
    ports.quickAdd = pos_sale_ports::makeQuickAddForm();
    return ports;
}

uint64_t PosCatalogReads::productWritesMark(int64_t) { return 0; }

// None tells the caller that the mark cannot be moved past the sale's own stock writes.
std::optional<uint64_t> PosCatalogReads::markPastSaleStock(int64_t, uint64_t, const std::string &) {
    return std::nullopt;
}

// Hands the caller's mark back with both lists empty: asked with mark 0, it answers mark 0 and no
// changes. `all` has to stay false, since true with an empty list would mean that the store has no
// products.
QCoro::Task<PosProductWrites> PosCatalogReads::productsWrittenSince(int64_t, uint64_t mark) {
    PosProductWrites none;
    none.mark = mark;
    co_return none;
}

QCoro::Task<std::vector<LocalProductOption>> PosCatalogReads::productOptions(int64_t, int64_t) { co_return {}; }
