/*
 * Merges three views of the selected store's shift: the copy in the preferences, the server's
 * reply and the cash noted at this counter. refresh() is the centre: it shows the remembered
 * shift, asks the server, and applyReply() then overwrites the fields and updates the preference
 * entry. Opening and closing run their dialogs and requests around refresh(), and judge the result
 * by the fields it leaves behind. The coroutines copy the shared pointers they need and check
 * guards after waiting, because the controller or the calling widget may be destroyed meanwhile.
 */
#include "features/store/pos/shift/cashier_shift_controller.h"

#include "core/utils/async.h"
#include "data/api/api_response.h"
#include "data/api/desktop_store_api.h"
#include "data/local/outbox_repository.h"
#include "data/sync/catalog_sync_service.h"
#include "features/store/pos/bill/pos_money.h"
#include "features/store/pos/shift/cashier_shift_dialogs.h"
#include "platform/platform_services.h"

#include <QPointer>
#include <QWidget>
#include <algorithm>
#include <cctype>
#include <cmath>

namespace texts = cashier_shift_texts;
using cashier_shift_detail::money;

namespace {

// Null, arrays and plain values become none, so shift_ and summary_ hold a JSON object whenever
// they hold anything.
std::optional<Json> objectOrNone(const Json &v) {
    if (v.is_object()) return v;
    return std::nullopt;
}

// The reply that stands for the 20-second time-out: no answer came, like a dropped connection.
bool isTimeoutReply(const ApiResponse &r) { return !r.ok && r.statusCode == 0; }

} // namespace

CashierShiftController::CashierShiftController(std::shared_ptr<CashierShiftSignIn> auth,
                                               std::shared_ptr<CashierShiftStoreSelection> session,
                                               std::shared_ptr<CashierShiftPrompts> prompts,
                                               std::shared_ptr<ZReportPrinter> zReport, QObject *parent)
    : QObject(parent), auth_(std::move(auth)), session_(std::move(session)), prompts_(std::move(prompts)),
      zReport_(std::move(zReport)) {
    // After these two lines neither pointer is null, and nothing else assigns them, so the methods
    // use both without a check.
    if (!prompts_) prompts_ = std::make_shared<QtCashierShiftPrompts>();
    if (!zReport_) zReport_ = std::make_shared<PosZReportPrinter>();
}

CashierShiftController::~CashierShiftController() = default;

// The shift fields of the former store stay until adoptRememberedShift() meets another store id or
// refresh() finds no store or sign-in. No changed() is emitted here.
void CashierShiftController::bind(std::shared_ptr<CashierShiftSignIn> auth,
                                  std::shared_ptr<CashierShiftStoreSelection> session) {
    auth_ = std::move(auth);
    session_ = std::move(session);
}

// The store id is part of the key, so switching stores leaves the other store's entry alone; store
// 7 gives pos_shift_open_7.
std::string CashierShiftController::rememberedShiftKey(int64_t storeId) {
    return "pos_shift_open_" + std::to_string(storeId);
}

// ---- getters ------------------------------------------------------------------------

bool CashierShiftController::hasOpenShift() const {
    if (!shift_) return false;
    std::string status = json_util::asText(json_util::get(*shift_, "status")).value_or("");
    // toupper() is undefined for negative char values, hence the cast. "open" and "Open" count as
    // open too.
    for (char &c : status) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return status == "OPEN";
}

std::optional<int64_t> CashierShiftController::shiftId() const {
    if (!shift_) return std::nullopt;
    const Json &id = json_util::get(*shift_, "id");
    // An id that is not a JSON number counts as none: rememberShift() then removes its entry and
    // promptCloseShift() reports that no shift is open.
    if (!id.is_number()) return std::nullopt;
    return json_util::asInt(id);
}

double CashierShiftController::openingCash() const {
    return shift_ ? money(json_util::get(*shift_, "opening_cash")) : 0.0;
}

double CashierShiftController::cashSalesSoFar() const {
    const Json &server = summary_ ? json_util::get(*summary_, "total_cash_sales") : Json();
    if (server.is_null()) return localCashSales_;
    // The larger sum wins, because a sale noted here may not have reached the server yet. Adding
    // the two would count sales known to both twice: server 500 and local 650 give 650.
    return std::max(money(server), localCashSales_);
}

double CashierShiftController::expectedCashSoFar() const { return openingCash() + cashSalesSoFar(); }

QString CashierShiftController::statusChipLabel() const {
    if (!hasOpenShift()) return texts::kChipNoShift;
    return texts::kChipOpenPrefix + cashier_shift_detail::chipAmount(expectedCashSoFar());
}

// ---- state --------------------------------------------------------------------------

std::optional<int64_t> CashierShiftController::currentStoreId() const {
    if (!session_) return std::nullopt;
    const auto id = session_->selectedStoreId();
    // Zero and negative ids count as no selection, so callers need only test for none.
    if (!id || *id < 1) return std::nullopt;
    return id;
}

bool CashierShiftController::signedIn() const { return auth_ && auth_->isLoggedIn(); }

// Dropping fieldsStoreId_ as well makes the next adoptRememberedShift() read the preferences
// again, even for the same store. The stored entry itself is kept.
void CashierShiftController::clearAll() {
    shift_.reset();
    summary_.reset();
    openFloorHolds_ = 0;
    localCashSales_ = 0;
    fieldsStoreId_.reset();
}

void CashierShiftController::adoptRememberedShift(int64_t storeId) {
    // For the same store the fields can be newer than the entry, as noteLocalCashSale() does not
    // write it; reading it again would lose that cash.
    if (fieldsStoreId_ == storeId) return;
    shift_.reset();
    summary_.reset();
    openFloorHolds_ = 0;
    localCashSales_ = 0;
    // Set before the preferences are read, so a store without a usable entry is also marked as
    // done and later calls return at once.
    fieldsStoreId_ = storeId;
    if (!platform::Registry::hasPreferences()) return;
    const auto text = platform::Registry::preferences().getString(rememberedShiftKey(storeId));
    if (!text) return;
    const Json stored = json_util::parseLenient(*text);
    if (!stored.is_object() || !json_util::get(stored, "id").is_number()) return;
    Json shift = Json::object();
    shift["id"] = stored["id"];
    // The entry carries no status: rememberShift() writes one only for an open shift, so OPEN is
    // filled in for hasOpenShift().
    shift["status"] = "OPEN";
    shift["opening_cash"] = money(json_util::get(stored, "opening_cash"));
    shift_ = shift;
    const Json &cash = json_util::get(stored, "total_cash_sales");
    if (!cash.is_null()) {
        Json summary = Json::object();
        summary["total_cash_sales"] = money(cash);
        summary_ = summary;
        // The local sum starts from the stored one so that new sales add to it: stored 300 and a
        // sale of 50 give 350, which cashSalesSoFar() then prefers to 300.
        localCashSales_ = money(cash);
    }
}

void CashierShiftController::rememberShift(int64_t storeId) {
    if (!platform::Registry::hasPreferences()) return;
    auto &prefs = platform::Registry::preferences();
    const std::string key = rememberedShiftKey(storeId);
    // A closed shift, or one without a usable id, removes the entry, so a restart does not bring
    // it back.
    if (!hasOpenShift() || !shiftId()) {
        prefs.remove(key);
        return;
    }
    Json stored = Json::object();
    stored["id"] = *shiftId();
    stored["opening_cash"] = openingCash();
    const Json &cash = summary_ ? json_util::get(*summary_, "total_cash_sales") : Json();
    // Null keeps an unknown sum apart from a sum of zero; adoptRememberedShift() builds no summary
    // from null.
    stored["total_cash_sales"] = cash.is_null() ? Json() : Json(money(cash));
    prefs.setString(key, stored.dump());
}

void CashierShiftController::applyReply(int64_t storeId, const ApiResponse &reply) {
    fieldsStoreId_ = storeId;
    if (!reply.ok || !reply.data) {
        // The server answered: there is no shift to show. The floor holds stay.
        shift_.reset();
        summary_.reset();
        localCashSales_ = 0;
        return;
    }
    const Json &data = *reply.data;
    // Must be read before shift_ is replaced, as it decides below whether this is still the same
    // shift.
    const auto before = shiftId();
    shift_ = objectOrNone(json_util::get(data, "shift"));
    summary_ = objectOrNone(json_util::get(data, "summary"));
    openFloorHolds_ = static_cast<int>(json_util::asInt(json_util::get(data, "open_floor_holds")).value_or(0));
    const double serverCash = summary_ ? money(json_util::get(*summary_, "total_cash_sales")) : 0.0;
    // Within one shift the local sum only rises: local 650 stays against a server sum of 500 and
    // becomes 700 against 700. A different shift takes the server's sum as it is, so cash of the
    // previous one is not carried over.
    if (shiftId() == before) {
        if (serverCash > localCashSales_) localCashSales_ = serverCash;
    } else {
        localCashSales_ = serverCash;
    }
    if (!hasOpenShift()) localCashSales_ = 0;
    rememberShift(storeId);
}

// ---- operations ---------------------------------------------------------------------

QCoro::Task<void> CashierShiftController::refresh() {
    QPointer<CashierShiftController> self(this);
    // The ports are held for the whole request: a re-bind meanwhile must not free them.
    const auto auth = auth_;
    const auto storeId = currentStoreId();
    if (!storeId || !signedIn()) {
        clearAll();
        emit changed();
        co_return;
    }
    // Listeners get the remembered shift before the request starts, so they need not wait for the
    // network.
    adoptRememberedShift(*storeId);
    emit changed();

    std::optional<ApiResponse> reply;
    try {
        auto request = DesktopStoreApi(auth->api()).posShiftCurrent(*storeId);
        reply = co_await std::move(request);
    } catch (...) {
        // No reply at all: what is known stays known.
    }
    if (!self) co_return;
    // A time-out must not reach applyReply(), which would take its missing data for the answer
    // that there is no shift and clear the fields.
    if (reply && !isTimeoutReply(*reply)) applyReply(*storeId, *reply);
    emit changed();
}

QCoro::Task<bool> CashierShiftController::ensureOpenShift(QWidget *screen) {
    QPointer<QWidget> guard(screen);
    QPointer<CashierShiftController> self(this);
    if (const auto storeId = currentStoreId(); storeId && signedIn()) adoptRememberedShift(*storeId);
    // A remembered open shift is enough: the sale goes on without a request.
    if (hasOpenShift()) co_return true;
    try {
        co_await async::withTimeout(refresh(), ensureRefreshLimit_);
    } catch (...) {
        // Too slow or failed: the refresh runs on and may still change the fields.
    }
    if (!self) co_return false;
    // Time-out, error and success are not told apart; only what the fields now say counts.
    if (hasOpenShift()) co_return true;
    if (!guard) co_return false;
    co_return co_await promptOpenShift(guard);
}

QCoro::Task<bool> CashierShiftController::promptOpenShift(QWidget *screen) {
    QPointer<QWidget> guard(screen);
    QPointer<CashierShiftController> self(this);
    const auto auth = auth_;
    // The copy keeps the prompts object alive while its dialog is open, even if the controller is
    // destroyed meanwhile.
    const auto prompts = prompts_;
    const auto storeId = currentStoreId();
    if (!storeId) co_return false;

    const std::optional<QString> typed = co_await prompts->askOpeningCash(guard);
    if (!self || !guard || !typed) co_return false;
    const double amount = cashier_shift_detail::readAmount(*typed);
    // A negative amount ends like a cancel, without a request or a message.
    if (amount < 0) co_return false;
    if (!auth) co_return false;

    auto request = DesktopStoreApi(auth->api()).posShiftOpen(*storeId, amount);
    const ApiResponse reply = co_await std::move(request);
    if (!self || !guard) co_return false;
    if (!reply.ok) {
        showFailure(guard, reply.message, texts::kOpenFailed);
        co_return false;
    }
    // Reset before the refresh, because a refresh without a reply would leave the old sum
    // standing.
    localCashSales_ = 0;
    co_await refresh();
    if (!self) co_return false;
    co_return hasOpenShift();
}

QCoro::Task<void> CashierShiftController::promptCloseShift(QWidget *screen, QString storeLabel) {
    QPointer<QWidget> guard(screen);
    QPointer<CashierShiftController> self(this);
    const auto prompts = prompts_;
    const auto printer = zReport_;

    // Sales still queued here are not in the server's sums: they go first, so the close
    // counts them.
    if (const auto storeId = currentStoreId(); storeId && signedIn()) {
        const auto auth = auth_;
        co_await sendQueuedSales(auth, *storeId);
        if (!self) co_return;
    }
    co_await refresh();
    if (!self) co_return;
    // Store and shift are read after the refresh, which may have changed them. These copies go
    // into the close request, whatever happens to the fields while the dialog is open.
    const auto storeId = currentStoreId();
    // The local variable hides the method of the same name from here on, so the call needs this->.
    const auto shiftId = this->shiftId();
    if (!hasOpenShift() || !shiftId || !storeId) {
        if (guard) prompts->showMessage(guard, {texts::kNoOpenShift, std::nullopt, std::chrono::seconds(4)});
        co_return;
    }
    const auto auth = auth_;
    const int unsent = co_await unsentSalesOf(*storeId, *shiftId);
    if (!self) co_return;
    CashierShiftCloseModel model(summary_.value_or(Json::object()), openingCash(), openFloorHolds_, unsent);
    if (!guard || !auth) co_return;

    const std::optional<CloseShiftAnswer> answer = co_await prompts->askCloseShift(guard, model);
    if (!self || !guard || !answer) co_return;
    const double counted = cashier_shift_detail::readAmount(answer->countedText);

    auto request = DesktopStoreApi(auth->api()).posShiftClose(*storeId, *shiftId, counted, answer->notes.toStdString());
    const ApiResponse reply = co_await std::move(request);
    if (!self || !guard) co_return;
    if (!reply.ok) {
        showFailure(guard, reply.message, texts::kCloseFailed);
        co_return;
    }
    // The report uses the summary sent with the close, since the refresh below can replace or
    // clear summary_. Without one it gets an empty object.
    const Json reportSummary =
        reply.data ? objectOrNone(json_util::get(*reply.data, "summary")).value_or(Json::object()) : Json::object();
    co_await refresh();
    if (!self || !guard) co_return;

    const bool print = co_await prompts->askPrintZReport(guard);
    // Only the screen matters now: the printer was copied at the start, so the controller may be
    // gone.
    if (!print || !guard) co_return;
    co_await printer->printZReport(guard, storeLabel, reportSummary);
}

// Static, with auth passed by value, so it uses no member and can finish after the controller is
// destroyed. The caller has checked through signedIn() that auth is not null.
QCoro::Task<void> CashierShiftController::sendQueuedSales(std::shared_ptr<CashierShiftSignIn> auth, int64_t storeId) {
    try {
        // The application's one push: it joins a push already under way.
        CatalogSyncService sync{DesktopStoreApi(auth->api())};
        co_await sync.pushPending(storeId);
    } catch (...) {
        // Whatever could not go stays queued; the close names it.
    }
}

QCoro::Task<int> CashierShiftController::unsentSalesOf(int64_t storeId, int64_t shiftId) {
    try {
        OutboxRepository outbox;
        const std::vector<Json> rows = co_await outbox.pendingForStore(storeId);
        int n = 0;
        for (const Json &row : rows) {
            const std::string op = json_util::asText(json_util::get(row, "direction")).value_or("");
            if (op != "pos.create" && op != "order.create") continue;
            const Json payload = json_util::parseLenient(json_util::asText(json_util::get(row, "payload")).value_or(""));
            // The shift id sits in the payload, which is JSON text inside the row. For shift 12, a
            // pos.create and an order.create of shift 12 plus a pos.create of shift 11 give 2.
            if (json_util::asIntLoose(json_util::get(payload, "cashier_shift_id")) == shiftId) ++n;
        }
        co_return n;
    } catch (...) {
        co_return 0;
    }
}

void CashierShiftController::noteLocalCashSale(double amount) {
    // NaN and infinity would spoil the sum for good, so they are dropped along with zero and
    // negative amounts.
    if (!hasOpenShift() || !std::isfinite(amount) || !(amount > 0)) return;
    localCashSales_ = pos_money::round2(localCashSales_ + amount);
    emit changed();
}

void CashierShiftController::showFailure(QWidget *screen, const std::string &message, const QString &fallback) {
    const std::string trimmed = json_util::trim(message);
    // A message of nothing but white space gives way to the fallback; any other is shown
    // untrimmed.
    prompts_->showMessage(screen, {trimmed.empty() ? fallback : QString::fromStdString(message),
                                   cashier_shift_colors::red(), std::chrono::seconds(4)});
}
