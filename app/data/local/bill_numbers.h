#pragma once
// The running numbers of a store's bill ids ("<store>-<n>") as this database knows them:
// the highest number handed out from it and the highest among its order records, both
// kept in sync_meta and raised inside the transactions that change them, so every run of
// the app on the file, and every write of order records (a pull, a sale, a move to a
// server id), is seen by the next number taken.
#include "core/utils/json.h"
#include "data/local/sql_database.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace bill_numbers {

// n of a bill id "<store>-<n>" of that store (n of 1 to 12 digits); none for any other text.
std::optional<int64_t> runningNumber(const std::string &billId, int64_t storeId);
std::string billId(int64_t storeId, int64_t n);

// The negative local id of a stored sale, from its bill number: -(store x 1,000,000
// + n) for "<store>-<n>" with n below 1,000,000; the negative stable hash (modulo
// 2,000,000,000) of the text for any other bill number.
int64_t localStorageId(const std::string &billId);
// The stable hash used for bill ids of another form; it must never change, since
// the ids it gives are stored.
uint64_t stableHash(const std::string &text);

// Each on the database worker, inside the caller's transaction where it changes something.

// The highest running number among the store's order records (client_uuid, else
// pos_bill_id), moved and pulled ones included.
int64_t highestRecordedIn(sqldb::SqlExec &ex, int64_t storeId);
// Raises the recorded highest with the keys of order records just written for the store;
// `now` is the time of that write.
void noteRecordsIn(sqldb::SqlExec &ex, int64_t storeId, const std::vector<Json> &records, const std::string &now);
// Whether an order record of the store has the bill id as its client_uuid or pos_bill_id.
bool isHeldIn(sqldb::SqlExec &ex, int64_t storeId, const std::string &billId);
// The next running number: above `counter` (the preference counter of this run), above
// every number taken from this database and every stored order's; taking it records it.
int64_t peekNextIn(sqldb::SqlExec &ex, int64_t storeId, int64_t counter);
int64_t takeNextIn(sqldb::SqlExec &ex, int64_t storeId, int64_t counter);

// sync_meta keys.
std::string takenKey(int64_t storeId);
std::string recordedKey(int64_t storeId);
// The preference key of the store's bill counter: the last running number handed out.
std::string counterPrefsKey(int64_t storeId);

} // namespace bill_numbers
