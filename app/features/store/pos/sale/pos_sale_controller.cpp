/*
 * Feeds one store's sale screen with data and turns scans, searches and quick adds into bill
 * lines. loadData() gathers everything into locals across its waits, then moves it into the
 * members in one stretch, so a view never sees a half-loaded store. From then on, productMark_
 * tells how far products_ follows the catalog, and catchUpProducts() closes the gap while submits
 * wait in heldSubmits_. Entry paths look a product up in products_, build or raise a line of
 * bill_, resync the payment and emit changed(). While placing_ is set, those paths and editBill()
 * leave the bill alone.
 */
#include "features/store/pos/sale/pos_sale_controller.h"

#include "core/utils/async.h"
#include "core/utils/crash_log.h"
#include "core/utils/errors.h"
#include "features/store/pos/bill/pos_line_rules.h"
#include "features/store/pos/bill/pos_money.h"
#include "features/store/pos/sale/dialogs/pos_option_chooser_dialog.h"
#include "features/store/pos/sale/pos_product_index_build.h"
#include "platform/platform_services.h"

#include <QWidget>
#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

namespace {

const QString kPcs = QStringLiteral("Pcs");

QString lowerCode(const std::optional<std::string> &code) {
    return code ? QString::fromStdString(*code).toLower() : QString();
}

QString trimmedLowerCode(const std::optional<std::string> &code) { return lowerCode(code).trimmed(); }

// An absent value and an empty one both come out as an empty string, so callers need only one
// emptiness test.
QString textOf(const std::optional<std::string> &s) { return s ? QString::fromStdString(*s) : QString(); }

// Accepts a rate stored as a JSON number or as text; null, booleans, arrays and objects give no
// value, not zero.
std::optional<double> realOf(const Json &v) {
    if (v.is_number()) return v.get<double>();
    if (v.is_string()) return pos_money::readReal(QString::fromStdString(v.get<std::string>()));
    return std::nullopt;
}

// NaN needs its own test: it compares false with both bounds, so std::clamp would hand it back
// unchanged. Otherwise 150 becomes 99 and -5 becomes 0.
double clampEntryDiscount(double percent) {
    if (std::isnan(percent)) return 0;
    return std::clamp(percent, 0.0, PosSaleController::kMaxEntryDiscount);
}

QString errorText(const std::exception_ptr &error) { return QString::fromStdString(crash_log::describe(error)); }

// The quick-add form's onSaved: notes that the result was taken, then puts it on the
// bill while the page still exists.
QCoro::Task<void> ingestSavedResult(QPointer<PosSaleController> page, std::shared_ptr<bool> taken,
                                    ProductQuickAddResult result) {
    *taken = true;
    // The pointer is null once the controller is destroyed. The flag set above is shared with the
    // dialog's coroutine, so writing it needs no live page.
    if (!page) co_return;
    co_await page->ingestQuickAddToBill(std::move(result));
}

} // namespace

PosSaleController::PosSaleController(int64_t storeId, PosSalePorts ports, QObject *parent)
    : QObject(parent), storeId_(storeId), ports_(std::move(ports)) {
    // Names are gathered before throwing, so one error lists every absent port, for example
    // "catalog, shift". The quick-add form is left out of the check because showQuickAddDialog()
    // does nothing without one.
    std::string missing;
    const auto need = [&missing](const void *port, const char *name) {
        if (!port) missing += missing.empty() ? name : std::string(", ") + name;
    };
    need(ports_.catalog.get(), "catalog");
    need(ports_.records.get(), "records");
    need(ports_.session.get(), "session");
    need(ports_.settings.get(), "settings");
    need(ports_.remote.get(), "remote");
    need(ports_.mutations.get(), "mutations");
    need(ports_.shift.get(), "shift");
    need(ports_.beeps.get(), "beeps");
    need(ports_.messages.get(), "messages");
    need(ports_.printer.get(), "printer");
    if (!missing.empty()) throw ArgumentError("PosSaleController without ports: " + missing);
}

// Loads, refreshes and quick adds still running are not cancelled: each holds its ports
// and ends at its next step, finding the controller gone.
PosSaleController::~PosSaleController() = default;

void PosSaleController::setView(QWidget *view) { view_ = view; }

void PosSaleController::setCompanionHooks(PosCompanionHooks hooks) {
    hooks_ = std::move(hooks);
    emit changed();
}

void PosSaleController::setQuickAddForm(std::shared_ptr<PosQuickAddForm> form) {
    ports_.quickAdd = std::move(form);
    emit changed();
}

// Takes the field by reference so that all the text setters share one rule: equal text emits
// nothing. A view that writes the same text back from its changed() handler therefore ends there
// instead of going round again.
void PosSaleController::setText(QString &field, const QString &text) {
    if (field == text) return;
    field = text;
    emit changed();
}

void PosSaleController::setFlag(bool &field, bool on) {
    if (field == on) return;
    field = on;
    emit changed();
}

void PosSaleController::showMessage(PosSnackBar bar) { ports_.messages->showSnackBar(view_, std::move(bar)); }

// Beeps whatever the scan-sound setting says, unlike reportItemNotFound(). An empty reason falls
// back to the general text, so the cashier is never shown a blank message.
void PosSaleController::refuseLine(const QString &reason) {
    ports_.beeps->error();
    showMessage({reason.isEmpty() ? QString::fromUtf8(pos_page::kLineTooLargeText) : reason, PosSnackTone::red});
}

// ---- Lifecycle ------------------------------------------------------------------------

void PosSaleController::start() {
    ports_.beeps->init();
    async::detached(loadData());
}

void PosSaleController::retryLoad() {
    loadError_.reset();
    async::detached(loadData());
}

// The copies of the ports and the store id live in the coroutine frame, so code after a wait can
// use them without reading a member. After each wait self is tested before the controller is
// touched again. Results stay in locals until the last wait is over; assigning a member earlier
// would let views mix old and new data.
QCoro::Task<void> PosSaleController::loadData() {
    QPointer<PosSaleController> self(this);
    // The ports stay alive with the frame, whatever happens to the controller.
    const PosSalePorts ports = ports_;
    const int64_t storeId = storeId_;
    try {
        // The progress state is raised only when there is nothing to show. A reload over an
        // existing list leaves loading_ false, so selling and catchUpProducts() go on meanwhile,
        // which is why the catch-up has to watch productLoads_.
        if (products_.empty()) {
            loading_ = true;
            loadError_.reset();
            emit changed();
        }

        // The catalog is what the screen cannot do without: a failure here applies nothing.
        std::vector<LocalProduct> products;
        std::vector<Json> units;
        std::vector<Json> taxes;
        std::exception_ptr catalogError;
        // Taken before the read: a write between the two is read again, never missed.
        const uint64_t productMark = ports.catalog->productWritesMark(storeId);
        try {
            products = co_await ports.catalog->products(storeId);
            if (!self) co_return;
            units = co_await ports.catalog->tableRows("catalog_units", storeId);
            if (!self) co_return;
            taxes = co_await ports.catalog->tableRows("catalog_taxes", storeId);
            if (!self) co_return;
            // Read as the other screens do, not kept.
            co_await ports.catalog->tableRows("catalog_categories", storeId);
            if (!self) co_return;
            // The rows are dropped, yet a failure of this read still lands in the catch below and
            // ends the load as a catalog failure.
            co_await ports.catalog->tableRows("catalog_brands", storeId);
            if (!self) co_return;
        } catch (...) {
            catalogError = std::current_exception();
        }
        if (catalogError) {
            if (self) self->onLoadFailed(errorText(catalogError));
            co_return;
        }

        // Each of these keeps its fallback when it fails.
        int heldCount = 0;
        // No count and a failed read both become 0 here, because a first load has no earlier
        // number to keep. readCounters() differs: there a missing held count leaves the shown one
        // in place.
        try {
            const std::optional<int64_t> counted = co_await ports.records->heldOrderCount(storeId);
            heldCount = static_cast<int>(counted.value_or(0));
        } catch (...) {
        }
        if (!self) co_return;

        int openEstimates = 0;
        try {
            openEstimates = co_await ports.records->openEstimateCount(storeId);
        } catch (...) {
        }
        if (!self) co_return;

        PosSettings settings;
        try {
            settings = co_await ports.settings->load(storeId);
        } catch (...) {
            settings = PosSettings{};
        }
        if (!self) co_return;

        try {
            // The separately stored preference wins over the mode in the settings, but only when
            // it is exactly "legacy" or "standard". Other text is ignored and the settings' own
            // mode stays.
            const std::optional<std::string> mode = ports.settings->layoutModePreference(storeId);
            if (mode && (*mode == "legacy" || *mode == "standard")) settings.posUiMode = *mode;
        } catch (...) {
        }

        // The fallback preview when the peek fails: store 7 shows "7-1".
        std::string nextBillId = std::to_string(storeId) + "-1";
        try {
            nextBillId = co_await ports.settings->peekNextBillId(storeId);
        } catch (...) {
        }
        if (!self) co_return;

        // The store's flags and geography: the account's record of the store, then the
        // information object the server last sent.
        bool wholesale = true;
        std::optional<SellerStore> account;
        try {
            for (const SellerStore &s : ports.session->stores()) {
                if (s.id == storeId) {
                    account = s;
                    break;
                }
            }
            // Three sources in rising order of strength: true by default, then the account's flag,
            // then the information object below. Each later one replaces the earlier answer
            // outright rather than being combined with it.
            if (account) wholesale = account->supportsWholesale;
        } catch (...) {
        }
        std::optional<Json> info;
        try {
            // Reads the value that refreshPosRemote() stored under the same key, so a store object
            // fetched in one run takes effect at the next load. Empty text, or text that is not a
            // JSON object, leaves info unset and the account's flag in force.
            const std::optional<std::string> text = co_await ports.records->getMeta(pos_sale_ports::storeInfoKey(storeId));
            if (text && !text->empty()) {
                Json parsed = json_util::parseLenient(*text);
                if (parsed.is_object()) info = std::move(parsed);
            }
        } catch (...) {
        }
        if (!self) co_return;
        if (info) {
            // A missing mode counts as "retail". With {"business_mode":"both"} the result is true
            // even without the flag; an object naming neither field gives false, even if the
            // account's record said true.
            const std::string mode = json_util::asText(json_util::get(*info, "business_mode")).value_or("retail");
            const Json &supports = json_util::get(*info, "supports_wholesale");
            wholesale = (supports.is_boolean() && supports.get<bool>()) || mode == "wholesale" || mode == "both";
        }

        // A large catalog's lookups are built off the screen's thread.
        std::shared_ptr<PosProductIndex> index = co_await pos_product_index_build::build(std::move(products));
        if (!self) co_return;

        // From here on nothing waits: all of it lands in one change.
        if (account) {
            // The geography goes in from the account, then the information object, then the
            // default billing settings. The delivery address is cloned after all three, so it
            // starts equal to the finished billing address; cloning sooner would miss the
            // defaults.
            bill_.applyStoreGeo(textOf(account->state), textOf(account->stateCode), textOf(account->countryCodeName),
                                textOf(account->countryCode));
        }
        if (info) bill_.applyStoreInfo(*info);
        bill_.applyDefaultBillingGeo(settings);
        bill_.deliveryAddress = bill_.billingAddress.clone();

        products_ = std::move(*index);
        // These counters must change together with products_. The raised productLoads_ tells a
        // catch-up in mid-read that its rows are older than the list now held, and
        // productsUpdated_ restarts because the new index has had no updates. The mark stored is
        // the one taken before the read, so writes made during it still count as unread.
        ++catalogRevision_;
        ++productLoads_;
        productsUpdated_ = 0;
        productMark_ = productMark;
        units_ = std::move(units);
        taxes_ = std::move(taxes);
        heldCount_ = heldCount;
        openEstimateCount_ = openEstimates;
        bill_.settings = settings;
        nextBillIdPreview_ = QString::fromStdString(nextBillId);
        supportsWholesale_ = wholesale;
        // Only ever forces the channel back to retail. When wholesale is supported, the channel
        // already chosen is kept.
        if (!wholesale) saleChannel_ = QStringLiteral("retail");
        bill_.saleType = static_cast<int>(settings.defaultSaleType);
        // With lines on the bill a lone split must follow the delivery charge.
        bill_.setDeliveryType(static_cast<int>(settings.defaultDeliveryType));
        // A reload can happen with a sale in progress, so the default packaging cost and the
        // single default payment are set only on an empty bill. Otherwise they would overwrite
        // charges and splits already entered.
        if (bill_.cart.empty()) {
            bill_.packagingController = settings.defaultPackagingCost > 0
                                            ? pos_money::fixed2(settings.defaultPackagingCost)
                                            : QStringLiteral("0");
            bill_.paymentSplits = {PaymentSplit{QString::fromStdString(settings.defaultPayment), 0, QString()}};
        }
        // Has to be cleared before refreshChangedProducts() is called below, which returns at once
        // while loading_ is set. That call picks up writes made during the load and releases
        // submits held until now.
        loading_ = false;
        loadError_.reset();
        emit changed();

        focusBarcodeScan();
        async::detached(refreshPosRemote());
        refreshChangedProducts();
    } catch (...) {
        const QString reason = errorText(std::current_exception());
        // Logged before self is tested, so a failure is recorded even when the controller is
        // already gone. A failure of the catalog read does not come this way; it was handled above
        // without a log entry.
        crash_log::logUncaught(crash_log::describe(std::current_exception()));
        if (self) self->onLoadFailed(reason);
    }
}

void PosSaleController::onLoadFailed(const QString &reason) {
    const QString text = QStringLiteral("Could not load the store's catalog: ") + reason;
    if (products_.empty()) {
        // Nothing to show: the view offers "Retry" instead of an endless progress indicator.
        loading_ = false;
        loadError_ = text;
        emit changed();
    } else {
        showMessage({text, PosSnackTone::red});
    }
    // Needed after a failure too: submits held during the load have no other release here, and
    // would wait for the next keystroke or sync notice.
    refreshChangedProducts();
}

// The steps run in order and share one try, so a failure skips all the later ones. The syncs come
// first because the counters read at the end are meant to include what they brought in.
QCoro::Task<void> PosSaleController::refreshPosRemote() {
    QPointer<PosSaleController> self(this);
    const PosSalePorts ports = ports_;
    const int64_t storeId = storeId_;
    try {
        DesktopStoreApi api = ports.session->storeApi();
        co_await ports.remote->syncEstimates(api, storeId);
        if (!self) co_return;
        co_await ports.remote->syncHeldOrders(api, storeId);
        if (!self) co_return;
        co_await ports.remote->pullFloor(api, storeId);
        if (!self) co_return;
        // The floor pull takes over the store's hold workspace: the held control follows it.
        std::optional<std::string> workspace;
        // A try of its own, so that unreadable settings skip only the workspace update and the
        // dashboard step still runs.
        try {
            workspace = (co_await ports.settings->load(storeId)).holdWorkspace;
        } catch (...) {
        }
        if (!self) co_return;
        if (workspace && *workspace != bill_.settings.holdWorkspace) {
            bill_.settings.holdWorkspace = *workspace;
            emit changed();
        }
        const ApiResponse reply = co_await api.dashboard(storeId);
        if (!self) co_return;

        if (reply.ok && reply.data) {
            // Unwraps the reply in two optional steps: an inner "data" object if there is one,
            // then "store", else "account". Both {"data":{"store":{...}}} and {"account":{...}}
            // therefore reach the same object; anything that is not an object is not stored.
            const Json *data = &*reply.data;
            if (const Json &inner = json_util::get(*data, "data"); inner.is_object()) data = &inner;
            const Json &store =
                json_util::get(*data, "store").is_null() ? json_util::get(*data, "account") : json_util::get(*data, "store");
            if (store.is_object()) {
                co_await ports.records->setMeta(pos_sale_ports::storeInfoKey(storeId), store.dump());
                if (!self) co_return;
                // The page's own store fields stay: the next load reads the new meta value.
                ports.session->updateStore(SellerStore::fromJson(store));
            }
        }
        co_await readCounters();
    } catch (...) {
        // Offline or refused: what the finished steps wrote stays, the counters keep theirs.
    }
}

// Both counts are read before either is assigned, so a failure of the second read leaves the pair
// as it was and passes the exception to the caller. changed() is emitted once for both.
QCoro::Task<void> PosSaleController::readCounters() {
    QPointer<PosSaleController> self(this);
    const PosSalePorts ports = ports_;
    const int64_t storeId = storeId_;
    const std::optional<int64_t> held = co_await ports.records->heldOrderCount(storeId);
    if (!self) co_return;
    const int openEstimates = co_await ports.records->openEstimateCount(storeId);
    if (!self) co_return;
    if (held) heldCount_ = static_cast<int>(*held);
    openEstimateCount_ = openEstimates;
    emit changed();
}

// ---- Products written since the load -------------------------------------------------

bool PosSaleController::productsBehind() const {
    try {
        return ports_.catalog->productWritesMark(storeId_) != productMark_;
    } catch (...) {
        return false;
    }
}

// The one gate for catching up: a call during a run returns, since the running loop tests the mark
// again before it ends. When nothing is behind, it is also what lets waiting submits through.
void PosSaleController::refreshChangedProducts() {
    if (productsRefreshing_ || loading_) return;
    if (productsBehind()) {
        async::detached(catchUpProducts());
        return;
    }
    runHeldSubmits();
}

bool PosSaleController::knowsRow(const std::vector<Json> &rows, int64_t id) {
    return std::any_of(rows.begin(), rows.end(),
                       [id](const Json &row) { return json_util::asIntLoose(json_util::get(row, "id")) == id; });
}

// The queue is emptied before the first submit runs, so a nested call finds nothing to run twice.
// submitScan() is called directly because handleBarcodeOrQuickSubmit() could put the text back in
// the queue.
void PosSaleController::runHeldSubmits() {
    const std::vector<QString> held = std::exchange(heldSubmits_, {});
    for (const QString &text : held) submitScan(text);
}

QCoro::Task<void> PosSaleController::catchUpProducts() {
    QPointer<PosSaleController> self(this);
    const PosSalePorts ports = ports_;
    const int64_t storeId = storeId_;
    productsRefreshing_ = true;
    try {
        // Tests the mark again after each round, so products written while a round was reading are
        // fetched by the next one.
        while (self && self->productsBehind()) {
            // Remembers which list the round started from. If a load replaces products_ during a
            // wait, the rows read here may be older than the new list, so the round is dropped and
            // begins again from the load's mark.
            const int loads = self->productLoads_;
            PosProductWrites written = co_await ports.catalog->productsWrittenSince(storeId, self->productMark_);
            if (!self) co_return;
            // A load meanwhile read newer rows than these.
            if (self->productLoads_ != loads) continue;
            // Many at once (a first sync): the list read whole is cheaper to look up in
            // than a long front of the list walked at every keystroke.
            if (!written.all && self->productsUpdated_ + written.products.size() > kMaxUpdatedProducts) {
                // With 2000 products updated so far, 60 more make 2060, above the limit of 2048,
                // so the whole list is read instead. written.mark keeps its earlier value, so a
                // write that falls between the two reads is fetched again rather than lost.
                written.products = co_await ports.catalog->products(storeId);
                if (!self) co_return;
                if (self->productLoads_ != loads) continue;
                written.all = true;
            }
            // A product naming a unit or tax slab the screen does not know came with the
            // sync that brought them: both tables (a few rows) are read again.
            bool newLookups = false;
            for (const LocalProduct &p : written.products) {
                if ((p.unitId && !self->knowsRow(self->units_, *p.unitId)) ||
                    (p.taxPackId && !self->knowsRow(self->taxes_, *p.taxPackId))) {
                    newLookups = true;
                    break;
                }
            }
            // Both tables are read before either is replaced, and before the products go in, so no
            // product appears ahead of its unit or tax row. The load test is repeated because
            // these reads wait as well.
            if (newLookups) {
                std::vector<Json> units = co_await ports.catalog->tableRows("catalog_units", storeId);
                if (!self) co_return;
                std::vector<Json> taxes = co_await ports.catalog->tableRows("catalog_taxes", storeId);
                if (!self) co_return;
                if (self->productLoads_ != loads) continue;
                self->units_ = std::move(units);
                self->taxes_ = std::move(taxes);
                ++self->catalogRevision_;
            }
            // A full list rebuilds the index and restarts the update count. Otherwise the rows are
            // applied one by one, and an archived product is removed just like one listed in gone,
            // so it can no longer be scanned or suggested.
            if (written.all) {
                self->products_ = PosProductIndex(std::move(written.products));
                self->productsUpdated_ = 0;
            } else {
                self->productsUpdated_ += written.products.size();
                for (LocalProduct &p : written.products) {
                    if (p.archived) self->products_.remove(p.id);
                    else self->products_.update(std::move(p));
                }
                for (int64_t id : written.gone) self->products_.remove(id);
            }
            // Compared before the mark is overwritten on the next line. Without the stop, a read
            // that returned the same mark while the catalog still reported another would keep the
            // loop turning forever.
            const bool moved = written.mark != self->productMark_;
            self->productMark_ = written.mark;
            if (!moved) break;  // the record moved on without naming anything new
        }
    } catch (...) {
        // The lookups stay as they were; the next scan or sync notice tries again.
    }
    if (!self) co_return;
    productsRefreshing_ = false;
    emit changed();
    if (!scanController_.trimmed().isEmpty()) onSearchChanged(scanController_);
    // Also after a failed read: the submits go on with the lookups as they are.
    runHeldSubmits();
}

// ---- State ----------------------------------------------------------------------------

void PosSaleController::setHeldCount(int count) {
    heldCount_ = count;
    emit changed();
}

void PosSaleController::setOpenEstimateCount(int count) {
    openEstimateCount_ = count;
    emit changed();
}

void PosSaleController::syncPaymentAmount() {
    if (placing_) return;
    bill_.syncPaymentAmount();
    emit changed();
}

// The split is resynced inside the edit, so the new text and the matching payment arrive in a
// single changed(). Calling the controller's own syncPaymentAmount() instead would notify twice.
// The three setters below work the same way.
void PosSaleController::setPackagingController(const QString &text) {
    editBill([&](PosSaleModel &b) {
        b.packagingController = text;
        b.syncPaymentAmount();
    });
}

void PosSaleController::setDeliveryChargesController(const QString &text) {
    editBill([&](PosSaleModel &b) {
        b.deliveryChargesController = text;
        b.syncPaymentAmount();
    });
}

void PosSaleController::setRoundOffController(const QString &text) {
    editBill([&](PosSaleModel &b) {
        b.roundOffController = text;
        b.syncPaymentAmount();
    });
}

void PosSaleController::setAdvanceController(const QString &text) {
    editBill([&](PosSaleModel &b) {
        b.advanceController = text;
        b.syncPaymentAmount();
    });
}

void PosSaleController::setSaleChannel(const QString &channel) { setText(saleChannel_, channel); }

void PosSaleController::setBuyerStore(std::optional<Json> store) {
    buyerStore_ = std::move(store);
    emit changed();
}

void PosSaleController::setFloorChip(PosFloorChip chip) {
    floorChip_ = std::move(chip);
    emit changed();
}

void PosSaleController::clearFloorChipState() {
    floorChip_ = PosFloorChip{};
    emit changed();
}

// A completer already stored is replaced without being called.
void PosSaleController::setFloorOverlay(bool open, std::function<void()> completer,
                                        std::optional<DesktopStoreApi> api) {
    floorOverlayOpen_ = open;
    floorOverlayCompleter_ = std::move(completer);
    floorOverlayApi_.reset();
    if (api) floorOverlayApi_.emplace(*api);
    emit changed();
}

// ---- Item entry -----------------------------------------------------------------------

void PosSaleController::onSearchChanged(const QString &text) {
    scanController_ = text;
    refreshChangedProducts();
    const QString q = text.trimmed().toLower();
    suggestions_.clear();
    if (!q.isEmpty()) {
        for (int at : products_.containing(q, kMaxSuggestions)) suggestions_.push_back(products_[size_t(at)]);
    }
    suggestionsVisible_ = !suggestions_.empty();
    emit scanEntryChanged();
}

// A non-empty queue holds back new submits as well. If A is waiting and B is scanned, B queues
// behind it, so lines reach the bill in the order they were scanned.
void PosSaleController::handleBarcodeOrQuickSubmit(const QString &text) {
    if (placing_ || text.trimmed().isEmpty()) return;
    // A product written since the load may be the one scanned: the lookups first.
    if (productsRefreshing_ || !heldSubmits_.empty() || productsBehind()) {
        heldSubmits_.push_back(text);
        refreshChangedProducts();
        return;
    }
    submitScan(text);
}

void PosSaleController::submitScan(const QString &text) {
    if (placing_) return;
    const QString typed = text.trimmed();
    const QString q = typed.toLower();
    if (q.isEmpty()) return;

    // Recorded before the lookup, so an unmatched burst is suppressed too.
    const int64_t now = platform::Registry::steadyClock().nowMicros();
    // An ignored submit does not renew the time, so the window runs from the last accepted one.
    // With the same code at 0, 200 and 400 ms, the second is dropped and the third accepted;
    // exactly 350 ms is accepted too. A different text passes at once.
    if (lastScanText_ && *lastScanText_ == q && lastScanAt_) {
        const int64_t elapsedMs = (now - *lastScanAt_) / 1000;
        if (elapsedMs < kRepeatScanWindow.count()) return;
    }
    lastScanAt_ = now;
    lastScanText_ = q;

    // The stored codes are compared as they are, untrimmed.
    int found = products_.exactCode(q);
    // An exact code wins over any partial match. Typing "12" picks the product whose code is 12,
    // even if an earlier one merely has 12 in its name.
    if (found < 0) {
        const std::vector<int> first = products_.containing(q, 1);
        if (!first.empty()) found = first.front();
    }
    if (found >= 0) {
        addProductToCart(products_[size_t(found)]);
        return;
    }
    reportItemNotFound(typed);
}

void PosSaleController::reportItemNotFound(const QString &typed) {
    if (bill_.settings.soundOnScan) ports_.beeps->error();
    showMessage({QStringLiteral("Item not found: \"") + typed.trimmed() + QStringLiteral("\""), PosSnackTone::red,
                 kScanMessageDuration});
}

// Empty means "no better name": the product has no unit, its row is not loaded, or the row has no
// name. Callers then keep the name they already set.
QString PosSaleController::unitRowName(const LocalProduct &product) const {
    if (!product.unitId || units_.empty()) return {};
    for (const Json &row : units_) {
        if (json_util::asIntLoose(json_util::get(row, "id")) != product.unitId) continue;
        return QString::fromStdString(json_util::asText(json_util::get(row, "name")).value_or(""));
    }
    return {};
}

// A product with its own slab keeps its own rate. Without one, a default slab 4 and a row
// {"id":4,"rate":18} give the line slab 4 at 18. If no row has that id, the line takes the default
// slab but keeps the product's rate.
void PosSaleController::applyEntryTax(const LocalProduct &product, CartLine &line) const {
    line.taxId = product.taxPackId;
    line.taxRate = product.taxRate;
    if (line.taxId || !bill_.settings.defaultTaxId) return;
    line.taxId = bill_.settings.defaultTaxId;
    for (const Json &row : taxes_) {
        if (json_util::asIntLoose(json_util::get(row, "id")) != line.taxId) continue;
        line.taxRate = realOf(json_util::get(row, "rate"));
        return;
    }
}

// Emits nothing itself; both callers emit changed() once the bill is complete as well.
void PosSaleController::clearScanEntry() {
    scanController_.clear();
    suggestions_.clear();
    suggestionsVisible_ = false;
}

// Takes the product by value because the option dialog waits, and the list it came from may be
// replaced in the meantime.
void PosSaleController::addProductToCart(LocalProduct product) {
    if (placing_) return;
    // Which of its options is sold is asked first; one without option rows sells as it is.
    if (product.hasVariants) {
        async::detached(chooseOptionAndAdd(std::move(product)));
        return;
    }
    putOnBill(std::move(product), nullptr);
}

void PosSaleController::putOnBill(LocalProduct product, const LocalProductOption *option) {
    if (placing_) return;

    const QString s = trimmedLowerCode(product.sku);
    const QString c = trimmedLowerCode(product.skuCustom);
    const std::optional<int64_t> optionId = option ? std::optional<int64_t>(option->id) : std::nullopt;
    // Codes are compared trimmed and in lower case, across both fields: sku "AB1" matches a line
    // whose skuCustom is " ab1 ". The emptiness tests matter, since without them two products
    // lacking codes would count as the same one.
    const auto holds = [&](const CartLine &line) {
        // Each option of a product is a line of its own.
        if (line.optionId != optionId) return false;
        if (line.product.id == product.id) return true;
        const QString ls = trimmedLowerCode(line.product.sku);
        const QString lc = trimmedLowerCode(line.product.skuCustom);
        return (!s.isEmpty() && (s == ls || s == lc)) || (!c.isEmpty() && (c == ls || c == lc));
    };
    auto existing = std::find_if(bill_.cart.begin(), bill_.cart.end(), holds);

    if (existing != bill_.cart.end()) {
        // A refusal returns before clearScanEntry(), so the text stays in the scan field, and no
        // success beep is heard.
        if (!bill_.incrementLineQuantity(static_cast<int>(existing - bill_.cart.begin()))) {
            refuseLine(bill_.refusedLineText());
            return;
        }
    } else {
        CartLine line;
        line.product = product;
        line.qty = 1;
        line.unitPrice = product.price.value_or(0);
        if (option) {
            // The option's price is written to the line's product copy too, so both places agree.
            // The product in products_ is untouched.
            line.unitPrice = PosOptionChooserDialog::priceOf(*option, product);
            line.product.price = line.unitPrice;
            line.setOption(option->id, option->name, product.name);
        }
        applyEntryTax(product, line);
        line.taxModeOverride.reset();
        // The name is settled from weakest to strongest: "Pcs", then the product's own unit name,
        // then the name in the unit table.
        line.unitName = product.unitName ? QString::fromStdString(*product.unitName) : kPcs;
        if (const QString rowName = unitRowName(product); !rowName.isEmpty()) line.unitName = rowName;
        // The larger discount wins; they are not added. A product at 10 with a store default of 15
        // starts at 15, and one at 120 is first cut to 99.
        const double percent = std::max(clampEntryDiscount(product.discountPercent.value_or(0)),
                                        clampEntryDiscount(bill_.settings.defaultDiscount));
        line.discountPercent = percent > 0 ? percent : 0;
        line.discountAmount = 0;
        // Checked on the finished line before it is pushed, so a refused line never enters the
        // cart or the totals.
        if (const std::optional<QString> refusal = pos_page::lineRefusal(line)) {
            refuseLine(*refusal);
            return;
        }
        bill_.cart.push_back(std::move(line));
    }
    if (bill_.settings.soundOnScan) ports_.beeps->success();
    clearScanEntry();
    bill_.syncPaymentAmount();
    emit changed();

    focusBarcodeScan();
}

QCoro::Task<void> PosSaleController::showQuickAddDialog(std::optional<QString> prefillSkuOrName) {
    QPointer<PosSaleController> self(this);
    // Holds its own share of the form, so setQuickAddForm() can replace the registered one while
    // this dialog is still open.
    const std::shared_ptr<PosQuickAddForm> form = ports_.quickAdd;
    if (!form || placing_) co_return;

    PosQuickAddRequest request;
    request.storeId = storeId_;
    request.fromPos = true;
    const QString t = prefillSkuOrName.value_or(QString()).trimmed();
    if (!t.isEmpty()) {
        // "8901234567890" (13 characters, no space) fills only the barcode. "Red Soap" (8
        // characters with a space) fills both name and barcode, as it could be either. Text over
        // 15 characters fills only the name, even without a space.
        const bool short_ = t.size() <= kQuickAddBarcodeMaxLength;
        if (short_ && !t.contains(QLatin1Char(' '))) {
            request.initialBarcode = t;
        } else {
            request.initialName = t;
            if (short_) request.initialBarcode = t;
        }
    }

    // The form hands its result over twice (onSaved, then as the dialog's result); the
    // bill takes it once.
    auto taken = std::make_shared<bool>(false);
    PosQuickAddForm::OnSaved onSaved = [self, taken](ProductQuickAddResult result) {
        return ingestSavedResult(self, taken, std::move(result));
    };
    std::optional<ProductQuickAddResult> result;
    std::exception_ptr failure;
    try {
        result = co_await form->open(view_, std::move(request), std::move(onSaved));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    if (failure) {
        showMessage({QStringLiteral("Could not add the product: ") + errorText(failure), PosSnackTone::red});
    } else if (!*taken && result) {
        co_await ingestQuickAddToBill(std::move(*result));
        if (!self) co_return;
    }
    focusBarcodeScan();
}

QCoro::Task<void> PosSaleController::ingestQuickAddToBill(ProductQuickAddResult result) {
    const LocalProduct &p = result.product;
    const bool onBill =
        std::any_of(bill_.cart.begin(), bill_.cart.end(), [&](const CartLine &l) { return l.product.id == p.id; });
    if (onBill || placing_) co_return;

    CartLine line;
    line.product = p;
    line.unitName = textOf(p.unitName).trimmed();
    if (line.unitName.isEmpty()) line.unitName = kPcs;
    if (const QString rowName = unitRowName(p); !rowName.isEmpty()) line.unitName = rowName;
    applyEntryTax(p, line);
    line.taxModeOverride.reset();
    // A quantity of zero or less becomes 1. The price comes from the form's result, not from the
    // product record.
    line.qty = result.quantity > 0 ? result.quantity : 1;
    line.unitPrice = result.price;
    line.discountPercent = 0;
    line.discountAmount = 0;

    // Done before the refusal check, so the new product can be scanned at once even if its line is
    // turned down. The id test avoids a second entry when a catch-up has already brought it in.
    if (!products_.containsId(p.id)) products_.addToFront(p);
    // The form's discount replaces the product's rather than competing with it; only then does the
    // store default count. Form 5, product 20 and default 8 give 8.
    const double own = clampEntryDiscount(result.discountPercent.value_or(p.discountPercent.value_or(0)));
    const double percent = std::max(own, clampEntryDiscount(bill_.settings.defaultDiscount));
    if (percent > 0) pos_page::applyDiscountPercent(line, percent);
    if (const std::optional<QString> refusal = pos_page::lineRefusal(line)) {
        // The product stays in the catalog the form saved it to.
        emit changed();
        refuseLine(*refusal);
        co_return;
    }
    if (bill_.settings.soundOnScan) ports_.beeps->success();
    bill_.cart.push_back(std::move(line));
    clearScanEntry();
    bill_.syncPaymentAmount();
    emit changed();

    focusBarcodeScan();
    showMessage({QStringLiteral("Added to bill: ") + QString::fromStdString(p.name), PosSnackTone::green,
                 kScanMessageDuration});
}

// The counter is raised before the signal, so a handler that reads scanFocusGeneration() sees the
// same number it was sent.
void PosSaleController::focusBarcodeScan() {
    ++scanFocusGeneration_;
    emit scanFocusRequested(scanFocusGeneration_);
}

bool PosSaleController::scanFocusTargetsLegacy() const { return bill_.settings.posUiMode == "legacy"; }
