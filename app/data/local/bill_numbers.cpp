/*
 * Issues and reads running bill numbers of the form "<store>-<n>". The next number is one above
 * the highest of three sources: the caller's counter, the last number taken and the highest in the
 * store's order records, the latter two kept in sync_meta. noteRecordsIn has to follow each write
 * of order records, since isHeldIn and peekNextIn trust the kept maximum without searching the
 * records again. The database functions work on the SqlExec they are given, so their statements
 * belong to whatever the caller runs on it.
 */
#include "data/local/bill_numbers.h"

#include "core/utils/time_text.h"

#include <algorithm>
#include <charconv>

namespace bill_numbers {
namespace {

// Longer numbers are not ours and would overflow the counter.
constexpr size_t kMaxDigits = 12;
// The width of one store's block of ids in localStorageId: store 7 has 7000001 to 7999999,
// negated.
constexpr int64_t kRunningNumbersPerStore = 1000000;

// Running numbers of "<store>-<n>" bill ids (pos_bill_id, else client_uuid) among the
// store's order records.
constexpr const char *kHighestSql =
    "SELECT MAX(CAST(substr(bill, ?3 + 1) AS INTEGER)) AS n FROM ("
    " SELECT CASE WHEN json_valid(payload) THEN CAST(COALESCE(NULLIF(json_extract(payload, '$.pos_bill_id'), ''),"
    " json_extract(payload, '$.client_uuid')) AS TEXT) END AS bill"
    " FROM synced_records WHERE entity = 'orders' AND store_id = ?1)"
    " WHERE substr(bill, 1, ?3) = ?2 AND length(bill) > ?3 AND length(bill) <= ?3 + 12"
    " AND substr(bill, ?3 + 1) NOT GLOB '*[^0-9]*'";

// Either field may carry the bill id. The casts let a number in the JSON compare with the bound
// text.
constexpr const char *kHeldSql =
    "SELECT 1 AS held FROM synced_records WHERE entity = 'orders' AND store_id = ?1 AND json_valid(payload)"
    " AND (CAST(json_extract(payload, '$.client_uuid') AS TEXT) = ?2"
    " OR CAST(json_extract(payload, '$.pos_bill_id') AS TEXT) = ?2) LIMIT 1";

// A missing value is kept apart from a stored 0: recordedIn searches the order records for the
// first and accepts the second.
std::optional<int64_t> metaNumber(sqldb::SqlExec &ex, const std::string &key) {
    const Json row = ex.queryFirst("SELECT value FROM sync_meta WHERE key = ? LIMIT 1", sqldb::args(key));
    const auto text = json_util::asText(json_util::get(row, "value"));
    if (!text) return std::nullopt;
    return json_util::asIntLoose(Json(*text));
}

void setMetaNumber(sqldb::SqlExec &ex, const std::string &key, int64_t value) {
    ex.execute("INSERT INTO sync_meta (key, value, updated_at) VALUES (?, ?, ?) ON CONFLICT(key) DO UPDATE SET "
               "value = excluded.value, updated_at = excluded.updated_at",
               sqldb::args(key, std::to_string(value), time_text::nowLocalIso()));
}

// Read from the records once per database, then kept up by every write of them.
int64_t recordedIn(sqldb::SqlExec &ex, int64_t storeId) {
    // A result of 0 is stored too, so a store without numbered bills is not searched again on each
    // call.
    if (const auto kept = metaNumber(ex, recordedKey(storeId))) return *kept;
    const int64_t highest = highestRecordedIn(ex, storeId);
    setMetaNumber(ex, recordedKey(storeId), highest);
    return highest;
}

// Takes the larger number of the two fields and skips texts of another form or store: for store 7,
// "7-12" and "7-9" give 12, and a UUID gives none.
std::optional<int64_t> numberOfRecord(const Json &record, int64_t storeId) {
    std::optional<int64_t> best;
    for (const char *key : {"pos_bill_id", "client_uuid"}) {
        const auto text = json_util::asText(json_util::get(record, key));
        if (!text) continue;
        if (const auto n = runningNumber(*text, storeId); n && (!best || *n > *best)) best = n;
    }
    return best;
}

// 0 stands for every failure, be it empty text, trailing letters or overflow; the caller accepts
// only values above 0.
int64_t parsePiece(const std::string &s) {
    int64_t v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size() || s.empty()) return 0;
    return v;
}

} // namespace

// The taken and recorded keys name stored rows, so changing their text would leave the numbers
// kept so far unread.
std::string takenKey(int64_t storeId) { return "pos_bill_taken_" + std::to_string(storeId); }
std::string recordedKey(int64_t storeId) { return "pos_bill_recorded_" + std::to_string(storeId); }
std::string counterPrefsKey(int64_t storeId) { return "pos_bill_seq_" + std::to_string(storeId); }

std::optional<int64_t> runningNumber(const std::string &billId, int64_t storeId) {
    const std::string prefix = std::to_string(storeId) + "-";
    if (billId.size() <= prefix.size() || billId.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    const std::string digits = billId.substr(prefix.size());
    if (digits.size() > kMaxDigits) return std::nullopt;
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
    // At most twelve digits remain, so stoll cannot overflow. Leading zeros vanish: "7-007" gives
    // 7.
    const int64_t n = std::stoll(digits);
    if (n < 1) return std::nullopt;
    return n;
}

std::string billId(int64_t storeId, int64_t n) { return std::to_string(storeId) + "-" + std::to_string(n); }

uint64_t stableHash(const std::string &text) {
    // FNV-1a, 64 bit.
    uint64_t h = 14695981039346656037ull;
    // Unsigned bytes matter: a sign-extended byte above 127 would change the hash and the ids made
    // from it.
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

int64_t localStorageId(const std::string &billId) {
    std::vector<std::string> pieces;
    size_t start = 0;
    for (;;) {
        const size_t dash = billId.find('-', start);
        pieces.push_back(billId.substr(start, dash == std::string::npos ? std::string::npos : dash - start));
        if (dash == std::string::npos) break;
        start = dash + 1;
    }
    if (pieces.size() >= 2) {
        // "7-42" gives -(42 + 7 * 1000000) = -7000042. The limit on a keeps the result within
        // int64_t.
        const int64_t a = parsePiece(pieces[0]);
        const int64_t b = parsePiece(pieces[1]);
        // A running number of a million or more would reach into the next store's ids
        // (7-1000001 and 8-1 would share one): such bills take the hash below.
        if (a > 0 && b > 0 && a < 9000000000000ll && b < kRunningNumbersPerStore)
            return -(b + a * kRunningNumbersPerStore);
    }
    // A remainder of 0 becomes -1, so the id is negative in every case.
    const int64_t rem = static_cast<int64_t>(stableHash(billId) % 2000000000ull);
    return rem == 0 ? -1 : -rem;
}

int64_t highestRecordedIn(sqldb::SqlExec &ex, int64_t storeId) {
    const std::string prefix = std::to_string(storeId) + "-";
    // The limit of 12 digits in the query matches kMaxDigits and must change with it. With no
    // match MAX yields null, read below as 0.
    const Json row = ex.queryFirst(kHighestSql, sqldb::args(storeId, prefix, static_cast<int64_t>(prefix.size())));
    return std::max<int64_t>(0, json_util::asInt(json_util::get(row, "n")).value_or(0));
}

void noteRecordsIn(sqldb::SqlExec &ex, int64_t storeId, const std::vector<Json> &records, const std::string &now) {
    std::optional<int64_t> highest;
    for (const Json &record : records)
        if (const auto n = numberOfRecord(record, storeId); n && (!highest || *n > *highest)) highest = n;
    if (!highest) return;
    // A new sale lies above the kept number: raising it is then the only statement. A kept
    // text of anything but digits is left to the reading below.
    if (ex.execute("UPDATE sync_meta SET value = ?1, updated_at = ?2 WHERE key = ?3 AND value != '' AND"
                   " length(value) <= 18 AND value NOT GLOB '*[^0-9]*' AND CAST(value AS INTEGER) < ?4",
                   sqldb::args(std::to_string(*highest), now, recordedKey(storeId), *highest)) > 0)
        return;
    // The first time, the records read include those just written.
    const auto kept = metaNumber(ex, recordedKey(storeId));
    if (!kept) {
        recordedIn(ex, storeId);
        return;
    }
    // With 41 kept, an older order numbered 30 changes nothing.
    if (*highest > *kept) setMetaNumber(ex, recordedKey(storeId), *highest);
}

bool isHeldIn(sqldb::SqlExec &ex, int64_t storeId, const std::string &bill) {
    // No record holds a number above the recorded highest.
    if (const auto n = runningNumber(bill, storeId); n && *n > recordedIn(ex, storeId)) return false;
    // Numbers up to the highest may have gaps, and other id forms have no number, so both need
    // this search.
    return ex.queryFirst(kHeldSql, sqldb::args(storeId, bill)).is_object();
}

// Counter 5, taken 8 and recorded 7 give 9. Nothing is reserved, but recordedIn may store its
// number on a first call, so ex must allow writes.
int64_t peekNextIn(sqldb::SqlExec &ex, int64_t storeId, int64_t counter) {
    const int64_t taken = metaNumber(ex, takenKey(storeId)).value_or(0);
    return std::max({counter, taken, recordedIn(ex, storeId)}) + 1;
}

int64_t takeNextIn(sqldb::SqlExec &ex, int64_t storeId, int64_t counter) {
    const int64_t n = peekNextIn(ex, storeId, counter);
    // Stored at once, so the next take gives n + 1 even if the caller's counter has not moved. The
    // read and this write need one transaction where others can take numbers at the same time.
    setMetaNumber(ex, takenKey(storeId), n);
    return n;
}

} // namespace bill_numbers
