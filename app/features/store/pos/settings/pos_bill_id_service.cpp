/*
 * Hands out bill numbers per store and tells ids made up locally from real website order ids. Two
 * sources back the numbers: a counter in the preferences, and the database, which is asked first
 * and given the counter's value. Once a number is taken the counter is raised to it, so numbering
 * can go on from there when the database cannot be used. The order helpers only read the JSON they
 * are given.
 */
#include "features/store/pos/settings/pos_bill_id_service.h"

#include "data/local/app_database.h"
#include "data/local/bill_numbers.h"
#include "platform/platform_services.h"

#include <algorithm>
#include <memory>

uint64_t PosBillIdService::stableHash(const std::string &text) { return bill_numbers::stableHash(text); }

int64_t PosBillIdService::localStorageId(const std::string &billId) { return bill_numbers::localStorageId(billId); }

namespace {

// This run's counter of the store.
int64_t storedCounter(int64_t storeId) {
    // A missing or unreadable preference counts as 0, so the first number without the database is
    // 1.
    try {
        return platform::Registry::preferences().getInt(PosBillIdService::prefsKey(storeId)).value_or(0);
    } catch (...) {
        return 0;
    }
}

void raiseCounter(int64_t storeId, int64_t n) {
    // The counter only rises. If two calls took 8 and 9 and the one with 8 finishes last, it must
    // not pull the counter back.
    if (storedCounter(storeId) < n) platform::Registry::preferences().setInt(PosBillIdService::prefsKey(storeId), n);
}

std::shared_ptr<sqldb::Database> openDatabase() {
    try {
        return AppDatabase::shared();
    } catch (...) {
        return nullptr;
    }
}

// A number's integer part, or a text parsed as an integer; nothing else is an integer.
std::optional<int64_t> integerOf(const Json &v) {
    if (v.is_number()) return json_util::asInt(v);
    if (v.is_string()) return json_util::asIntLoose(v);
    return std::nullopt;
}

} // namespace

std::string PosBillIdService::prefsKey(int64_t storeId) { return bill_numbers::counterPrefsKey(storeId); }

QCoro::Task<std::string> PosBillIdService::nextBillId(int64_t storeId) {
    // Only the database's input: the fallback below reads the counter again, since another call
    // may have raised it during the wait. If it went from 7 to 8 meanwhile, the fallback gives 9.
    const int64_t counter = storedCounter(storeId);
    std::optional<int64_t> taken;
    if (auto db = openDatabase()) {
        // Taken in the database, in one transaction: every run on the file (and every
        // call of this one) gets a number of its own, above every stored order's.
        try {
            auto job = db->transaction([storeId, counter](sqldb::SqlExec &ex) {
                return bill_numbers::takeNextIn(ex, storeId, counter);
            });
            taken = co_await job;
        } catch (...) {
        }
    }
    // Without the database the counter alone decides, read and written with no wait between.
    const int64_t n = taken ? *taken : storedCounter(storeId) + 1;
    raiseCounter(storeId, n);
    co_return bill_numbers::billId(storeId, n);
}

QCoro::Task<std::string> PosBillIdService::peekNextBillId(int64_t storeId) {
    const int64_t counter = storedCounter(storeId);
    if (auto db = openDatabase()) {
        try {
            auto job = db->transaction([storeId, counter](sqldb::SqlExec &ex) {
                return bill_numbers::peekNextIn(ex, storeId, counter);
            });
            const int64_t n = co_await job;
            // The counter is not raised here. If another call raised it to 8 during the wait and
            // `n` is 8, max(8, 8 + 1) gives 9.
            co_return bill_numbers::billId(storeId, std::max(n, storedCounter(storeId) + 1));
        } catch (...) {
        }
    }
    co_return bill_numbers::billId(storeId, storedCounter(storeId) + 1);
}

bool PosBillIdService::isSyntheticLocalId(const Json &value, const std::string &billId) {
    const std::optional<int64_t> id = integerOf(value);
    if (!id) return false;
    if (*id < 0) return true;
    const std::string bill = json_util::trim(billId);
    if (bill.empty()) return false;
    // Negative ids have returned already, so a match below needs a `local` of zero or less: with
    // -57, the id 57 counts as synthetic.
    const int64_t local = localStorageId(bill);
    // local is never INT64_MIN, so its negation is defined.
    return *id == -local;
}

std::optional<std::string> PosBillIdService::realWebsiteOrderId(const Json &order) {
    std::string billId;
    // The first key that yields a text wins; the bill id is needed to recognise this order's own
    // local id.
    for (const char *key : {"pos_bill_id", "client_uuid"}) {
        if (auto text = json_util::asText(json_util::get(order, key))) {
            billId = *text;
            break;
        }
    }
    const auto candidate = [&billId](const Json &v) -> std::optional<std::string> {
        if (v.is_null() || v.is_discarded()) return std::nullopt;
        if (isSyntheticLocalId(v, billId)) return std::nullopt;
        const std::string text = json_util::trim(json_util::asText(v).value_or(""));
        if (text.empty() || text == "null" || text == "0") return std::nullopt;
        const std::optional<int64_t> id = integerOf(v);
        // Text that is not an integer is returned trimmed; an integer must be above zero and is
        // written out afresh.
        if (!id) return text;
        if (*id > 0) return std::to_string(*id);
        return std::nullopt;
    };
    // `id` is tried only when this field yields nothing, and it passes the same checks.
    if (auto id = candidate(json_util::get(order, "website_order_id"))) return id;
    return candidate(json_util::get(order, "id"));
}
