#pragma once
// Scripted stand-ins for every port of the sale screen's controller, a gate that holds
// a fake's answer until the test opens it, and a steady clock the test moves by hand.
#include "data/api/api_client.h"
#include "features/store/pos/sale/pos_sale_ports.h"
#include "platform/platform_services.h"

#include <QCoroSignal>
#include <QObject>
#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace testing_support {

// Holds whoever waits on it until open(); once open, waits pass at once.
class HeldGate : public QObject {
    Q_OBJECT
public:
    bool isOpen() const { return open_; }
    int waiting() const { return waiting_; }
    void open() {
        open_ = true;
        emit opened();
    }
    QCoro::Task<void> pass() {
        if (open_) co_return;
        ++waiting_;
        co_await qCoro(this, &HeldGate::opened);
        --waiting_;
    }

signals:
    void opened();

private:
    bool open_ = false;
    int waiting_ = 0;
};

class FakeSteadyClock : public platform::SteadyClock {
public:
    int64_t nowMicros() override { return now_.load(); }
    void advanceMillis(int64_t ms) { now_ += ms * 1000; }

private:
    std::atomic<int64_t> now_{5'000'000'000};
};

// A failure a fake raises when its `fail...` text is set.
inline void failIf(const std::optional<std::string> &failure) {
    if (failure) throw std::runtime_error(*failure);
}

struct FakeCatalogReads : PosCatalogReads {
    std::vector<LocalProduct> productList;
    std::map<std::string, std::vector<Json>> tables;
    std::optional<std::string> failProducts;
    HeldGate *holdProducts = nullptr;  // when set, products() waits on it
    std::vector<std::string> reads;    // "products", then the table names, in order

    QCoro::Task<std::vector<LocalProduct>> products(int64_t) override {
        reads.push_back("products");
        if (holdProducts) co_await holdProducts->pass();
        failIf(failProducts);
        // A copy: QCoro moves from a co_returned lvalue, which would empty the list.
        std::vector<LocalProduct> copy = productList;
        co_return copy;
    }
    QCoro::Task<std::vector<Json>> tableRows(std::string table, int64_t) override {
        reads.push_back(table);
        std::vector<Json> copy = tables[table];  // see products(): kept for the next load
        co_return copy;
    }
    // Options by product id; failOptions makes productOptions() throw.
    std::map<int64_t, std::vector<LocalProductOption>> options;
    std::optional<std::string> failOptions;
    QCoro::Task<std::vector<LocalProductOption>> productOptions(int64_t, int64_t productId) override {
        failIf(failOptions);
        std::vector<LocalProductOption> copy = options[productId];  // see products()
        co_return copy;
    }

    // The record of product writes: write() stores a product as a pull or another screen
    // would (in the list too, newest first) and moves the mark.
    uint64_t writeMark = 0;
    std::vector<std::pair<uint64_t, LocalProduct>> written;
    HeldGate *holdWrites = nullptr;  // when set, productsWrittenSince() waits on it
    int writeReads = 0;
    void write(LocalProduct p) {
        ++writeMark;
        written.emplace_back(writeMark, p);
        std::erase_if(productList, [&](const LocalProduct &q) { return q.id == p.id; });
        if (!p.archived) productList.insert(productList.begin(), p);
    }
    uint64_t productWritesMark(int64_t) override { return writeMark; }
    QCoro::Task<PosProductWrites> productsWrittenSince(int64_t, uint64_t mark) override {
        ++writeReads;
        if (holdWrites) co_await holdWrites->pass();
        PosProductWrites out;
        out.mark = writeMark;
        for (const auto &[at, p] : written) {
            if (at <= mark) continue;
            std::erase_if(out.products, [&](const LocalProduct &q) { return q.id == p.id; });
            out.products.push_back(p);
        }
        co_return out;
    }
};

struct FakeStoreRecords : PosStoreRecords {
    std::optional<int64_t> heldCount = 0;
    int estimateCount = 0;
    std::map<std::string, std::string> meta;
    std::optional<std::string> failHeld, failEstimates, failMeta;
    int heldCounts = 0;  // calls of each count
    int estimateCounts = 0;
    std::vector<std::pair<std::string, std::string>> metaWrites;

    QCoro::Task<std::optional<int64_t>> heldOrderCount(int64_t) override {
        ++heldCounts;
        failIf(failHeld);
        co_return heldCount;
    }
    QCoro::Task<int> openEstimateCount(int64_t) override {
        ++estimateCounts;
        failIf(failEstimates);
        co_return estimateCount;
    }
    QCoro::Task<std::optional<std::string>> getMeta(std::string key) override {
        failIf(failMeta);
        auto it = meta.find(key);
        co_return it == meta.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    QCoro::Task<void> setMeta(std::string key, std::string value) override {
        metaWrites.emplace_back(key, value);
        meta[key] = value;
        co_return;
    }
};

struct FakeSession : PosSession {
    explicit FakeSession(ApiClient &client) : client(client) {}
    ApiClient &client;
    std::vector<SellerStore> storeList;
    std::optional<AuthUser> signedIn;
    std::vector<SellerStore> updates;
    bool failStores = false;

    std::vector<SellerStore> stores() const override {
        if (failStores) throw std::runtime_error("stores unreadable");
        return storeList;
    }
    std::optional<AuthUser> user() const override { return signedIn; }
    void updateStore(const SellerStore &store) override { updates.push_back(store); }
    DesktopStoreApi storeApi() override { return DesktopStoreApi(client); }
};

struct FakeSettingsStore : PosSettingsStore {
    PosSettings stored;
    std::optional<std::string> failLoad;
    std::optional<std::string> layoutMode;
    bool failPreferences = false;  // the layout preference and bill ids
    int64_t billCounter = 0;       // the last number handed out
    std::vector<PosSettings> saves;

    QCoro::Task<PosSettings> load(int64_t) override {
        failIf(failLoad);
        PosSettings copy = stored;  // not moved from, as products() above
        co_return copy;
    }
    QCoro::Task<bool> save(int64_t, PosSettings settings) override {
        saves.push_back(settings);
        failIf(failSave);
        stored = settings;
        co_return true;
    }
    std::optional<std::string> layoutModePreference(int64_t) override {
        if (failPreferences) throw std::runtime_error("preferences unreadable");
        return layoutMode;
    }
    QCoro::Task<std::string> peekNextBillId(int64_t storeId) override {
        if (failPreferences) throw std::runtime_error("preferences unreadable");
        co_return std::to_string(storeId) + "-" + std::to_string(billCounter + 1);
    }
    QCoro::Task<std::string> nextBillId(int64_t storeId) override {
        if (failPreferences) throw std::runtime_error("preferences unreadable");
        co_return std::to_string(storeId) + "-" + std::to_string(++billCounter);
    }
    std::optional<std::string> failSave;  // save() throws
    std::vector<std::string> layoutWrites;
    void setLayoutModePreference(int64_t, std::string mode) override {
        layoutWrites.push_back(mode);
        if (failPreferences) throw std::runtime_error("preferences unwritable");
        layoutMode = mode;
    }
};

// Offline unless told otherwise: every sync fails, so a refresh ends at its first step.
struct FakeRemoteSync : PosRemoteSync {
    bool offline = true;
    std::optional<std::string> failEstimates, failHeld, failFloor;
    HeldGate *holdEstimates = nullptr;
    std::vector<std::string> calls;

    QCoro::Task<void> syncEstimates(DesktopStoreApi, int64_t) override {
        calls.push_back("estimates");
        if (holdEstimates) co_await holdEstimates->pass();
        if (offline) throw std::runtime_error("offline");
        failIf(failEstimates);
    }
    QCoro::Task<void> syncHeldOrders(DesktopStoreApi, int64_t) override {
        calls.push_back("held");
        failIf(failHeld);
        co_return;
    }
    QCoro::Task<void> pullFloor(DesktopStoreApi, int64_t) override {
        calls.push_back("floor");
        failIf(failFloor);
        co_return;
    }
};

struct FakeMutations : PosMutations {
    struct Call {
        std::string op;
        Json payload;
        bool resync = true;
        bool showSnackBar = true;
    };
    std::vector<Call> calls;
    bool result = true;
    std::optional<std::string> failure;
    HeldGate *holdApply = nullptr;  // when set, apply() waits on it after recording the call

    QCoro::Task<bool> apply(QWidget *, std::string op, std::shared_ptr<Json> payload, bool resync,
                            bool showSnackBar) override {
        calls.push_back({op, payload ? *payload : Json(), resync, showSnackBar});
        if (holdApply) co_await holdApply->pass();
        failIf(failure);
        co_return result;
    }
};

struct FakeShift : PosShift {
    bool open = true;
    std::optional<int64_t> id = 11;
    std::vector<double> cashNoted;
    int ensureCalls = 0;
    HeldGate *holdEnsure = nullptr;  // when set, ensureOpenShift() waits on it

    QCoro::Task<bool> ensureOpenShift(QWidget *) override {
        ++ensureCalls;
        if (holdEnsure) co_await holdEnsure->pass();
        co_return open;
    }
    std::optional<int64_t> shiftId() const override { return id; }
    void noteLocalCashSale(double amount) override { cashNoted.push_back(amount); }
};

struct FakeBeeps : PosBeeps {
    int inits = 0, successes = 0, errors = 0;
    void init() override { ++inits; }
    void success() override { ++successes; }
    void error() override { ++errors; }
};

// What the form does when opened: optionally saves (awaiting onSaved), then closes
// with `result` (or without one).
struct FakeQuickAddForm : PosQuickAddForm {
    std::vector<PosQuickAddRequest> requests;
    std::optional<ProductQuickAddResult> result;
    bool callsOnSaved = true;
    std::optional<std::string> failure;
    // Runs while the form is "open", before it saves (e.g. to close the screen meanwhile).
    std::function<void()> whileOpen;

    QCoro::Task<std::optional<ProductQuickAddResult>> open(QWidget *, PosQuickAddRequest request,
                                                           OnSaved onSaved) override {
        requests.push_back(request);
        if (whileOpen) whileOpen();
        failIf(failure);
        if (result && callsOnSaved && onSaved) co_await onSaved(*result);
        std::optional<ProductQuickAddResult> copy = result;  // not moved from, as products() above
        co_return copy;
    }
};

struct FakeMessages : PosMessages {
    std::vector<PosSnackBar> bars;
    std::deque<std::optional<int>> dialogResults;  // none queued: closed without a result
    int dialogs = 0;
    // When set, runs each dialog instead of the queued results (e.g. shows and awaits it).
    std::function<QCoro::Task<std::optional<int>>(QDialog *, RouteOptions)> onDialog;
    // When set, plays the user on each dialog and gives its result (before the queue).
    std::function<std::optional<int>(QDialog *)> answer;
    std::vector<RouteOptions> dialogOptions;

    void showSnackBar(QWidget *, PosSnackBar bar) override { bars.push_back(std::move(bar)); }
    QCoro::Task<std::optional<int>> showDialog(QDialog *dialog, RouteOptions options) override {
        ++dialogs;
        dialogOptions.push_back(options);
        if (answer) co_return answer(dialog);
        if (onDialog) co_return co_await onDialog(dialog, std::move(options));
        std::optional<int> out;
        if (!dialogResults.empty()) {
            out = dialogResults.front();
            dialogResults.pop_front();
        }
        co_return out;
    }
};

// Records each invoice print it is asked for.
struct FakeInvoicePrinter : PosInvoicePrinter {
    struct Call {
        ReceiptDocumentArgs args;
        int64_t storeId = 0;
        bool forceDialog = false;
    };
    std::vector<Call> calls;

    QCoro::Task<void> printReceipt(QPointer<QWidget>, ReceiptDocumentArgs args, int64_t storeId,
                                   bool forceDialog) override {
        calls.push_back({std::move(args), storeId, forceDialog});
        co_return;
    }
};

// One set of fakes, and the ports over them.
struct PosSaleFakes {
    explicit PosSaleFakes(ApiClient &client) : session(std::make_shared<FakeSession>(client)) {}

    std::shared_ptr<FakeCatalogReads> catalog = std::make_shared<FakeCatalogReads>();
    std::shared_ptr<FakeStoreRecords> records = std::make_shared<FakeStoreRecords>();
    std::shared_ptr<FakeSession> session;
    std::shared_ptr<FakeSettingsStore> settings = std::make_shared<FakeSettingsStore>();
    std::shared_ptr<FakeRemoteSync> remote = std::make_shared<FakeRemoteSync>();
    std::shared_ptr<FakeMutations> mutations = std::make_shared<FakeMutations>();
    std::shared_ptr<FakeShift> shift = std::make_shared<FakeShift>();
    std::shared_ptr<FakeBeeps> beeps = std::make_shared<FakeBeeps>();
    std::shared_ptr<FakeQuickAddForm> quickAdd = std::make_shared<FakeQuickAddForm>();
    std::shared_ptr<FakeMessages> messages = std::make_shared<FakeMessages>();
    std::shared_ptr<FakeInvoicePrinter> printer = std::make_shared<FakeInvoicePrinter>();

    PosSalePorts ports(bool withQuickAdd = true) const {
        PosSalePorts p;
        p.catalog = catalog;
        p.records = records;
        p.session = session;
        p.settings = settings;
        p.remote = remote;
        p.mutations = mutations;
        p.shift = shift;
        p.beeps = beeps;
        if (withQuickAdd) p.quickAdd = quickAdd;
        p.messages = messages;
        p.printer = printer;
        return p;
    }
};

} // namespace testing_support
