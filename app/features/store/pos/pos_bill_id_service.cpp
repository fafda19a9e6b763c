#include "features/store/pos/pos_bill_id_service.h"

#include "data/local/app_database.h"
#include "platform/platform_services.h"

#include <algorithm>
#include <charconv>
#include <memory>
#include <unordered_map>
#include <vector>

namespace {
constexpr int64_t kRunningNumbersPerStore = 1000000;

int64_t parsePiece(const std::string &s) {
    int64_t v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size() || s.empty()) return 0;
    return v;
}
} // namespace

uint64_t PosBillIdService::stableHash(const std::string &text) {
    // FNV-1a, 64 bit.
    uint64_t h = 14695981039346656037ull;
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

int64_t PosBillIdService::localStorageId(const std::string &billId) {
    std::vector<std::string> pieces;
    size_t start = 0;
    for (;;) {
        const size_t dash = billId.find('-', start);
        pieces.push_back(billId.substr(start, dash == std::string::npos ? std::string::npos : dash - start));
        if (dash == std::string::npos) break;
        start = dash + 1;
    }
    if (pieces.size() >= 2) {
        const int64_t a = parsePiece(pieces[0]);
        const int64_t b = parsePiece(pieces[1]);
        // A running number of a million or more would reach into the next store's ids
        // (7-1000001 and 8-1 would share one): such bills take the hash below.
        if (a > 0 && b > 0 && a < 9000000000000ll && b < kRunningNumbersPerStore)
            return -(b + a * kRunningNumbersPerStore);
    }
    const int64_t rem = static_cast<int64_t>(stableHash(billId) % 2000000000ull);
    return rem == 0 ? -1 : -rem;
}

namespace {

// The store's counter, and the highest running number seen among its order records.
int64_t storedCounter(int64_t storeId) {
    try {
        return platform::Registry::preferences().getInt(PosBillIdService::prefsKey(storeId)).value_or(0);
    } catch (...) {
        return 0;
    }
}

struct RecordedHighest {
    std::weak_ptr<sqldb::Database> db;
    int64_t highest = 0;
};

// One entry per store, valid for the database it was read from.
std::unordered_map<int64_t, RecordedHighest> &recordedHighestByStore() {
    static std::unordered_map<int64_t, RecordedHighest> m;
    return m;
}

// Running numbers of "<store>-<n>" bill ids (pos_bill_id, else client_uuid) among the
// store's order records, moved ones included. Longer numbers are not ours and would
// overflow the counter.
constexpr const char *kHighestBillSql =
    "SELECT MAX(CAST(substr(bill, ?3 + 1) AS INTEGER)) AS n FROM ("
    " SELECT CASE WHEN json_valid(payload) THEN CAST(COALESCE(NULLIF(json_extract(payload, '$.pos_bill_id'), ''),"
    " json_extract(payload, '$.client_uuid')) AS TEXT) END AS bill"
    " FROM synced_records WHERE entity = 'orders' AND store_id = ?1)"
    " WHERE substr(bill, 1, ?3) = ?2 AND length(bill) > ?3 AND length(bill) <= ?3 + 12"
    " AND substr(bill, ?3 + 1) NOT GLOB '*[^0-9]*'";

// Read once per store and database in a run; afterwards every number handed out raises it.
QCoro::Task<int64_t> recordedHighest(int64_t storeId) {
    std::shared_ptr<sqldb::Database> db;
    try {
        db = AppDatabase::shared();
    } catch (...) {
        co_return 0;
    }
    auto &cache = recordedHighestByStore();
    if (auto it = cache.find(storeId); it != cache.end() && it->second.db.lock() == db) co_return it->second.highest;
    int64_t highest = 0;
    try {
        const std::string prefix = std::to_string(storeId) + "-";
        const Json row = co_await db->queryFirst(kHighestBillSql,
                                                 sqldb::args(storeId, prefix, static_cast<int64_t>(prefix.size())));
        highest = json_util::asInt(json_util::get(row, "n")).value_or(0);
    } catch (...) {
        // Without the records the counter alone decides, as it did before they existed.
        co_return 0;
    }
    // A number handed out while the query ran is not among the records yet.
    RecordedHighest &entry = cache[storeId];
    if (entry.db.lock() == db) highest = std::max(highest, entry.highest);
    entry = RecordedHighest{db, highest};
    co_return highest;
}

void noteHandedOut(int64_t storeId, int64_t n) {
    auto &cache = recordedHighestByStore();
    if (auto it = cache.find(storeId); it != cache.end()) it->second.highest = std::max(it->second.highest, n);
}

std::string billIdOf(int64_t storeId, int64_t n) { return std::to_string(storeId) + "-" + std::to_string(n); }

// A number's integer part, or a text parsed as an integer; nothing else is an integer.
std::optional<int64_t> integerOf(const Json &v) {
    if (v.is_number()) return json_util::asInt(v);
    if (v.is_string()) return json_util::asIntLoose(v);
    return std::nullopt;
}

} // namespace

std::string PosBillIdService::prefsKey(int64_t storeId) { return "pos_bill_seq_" + std::to_string(storeId); }

QCoro::Task<std::string> PosBillIdService::nextBillId(int64_t storeId) {
    const int64_t floor = co_await recordedHighest(storeId);
    // No await from the read of the counter to its write: two sales never get one number.
    const int64_t n = std::max(storedCounter(storeId), floor) + 1;
    platform::Registry::preferences().setInt(prefsKey(storeId), n);
    noteHandedOut(storeId, n);
    co_return billIdOf(storeId, n);
}

QCoro::Task<std::string> PosBillIdService::peekNextBillId(int64_t storeId) {
    const int64_t floor = co_await recordedHighest(storeId);
    co_return billIdOf(storeId, std::max(storedCounter(storeId), floor) + 1);
}

bool PosBillIdService::isSyntheticLocalId(const Json &value, const std::string &billId) {
    const std::optional<int64_t> id = integerOf(value);
    if (!id) return false;
    if (*id < 0) return true;
    const std::string bill = json_util::trim(billId);
    if (bill.empty()) return false;
    const int64_t local = localStorageId(bill);
    // local is never INT64_MIN, so its negation is defined.
    return *id == -local;
}

std::optional<std::string> PosBillIdService::realWebsiteOrderId(const Json &order) {
    std::string billId;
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
        if (!id) return text;
        if (*id > 0) return std::to_string(*id);
        return std::nullopt;
    };
    if (auto id = candidate(json_util::get(order, "website_order_id"))) return id;
    return candidate(json_util::get(order, "id"));
}
