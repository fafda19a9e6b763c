#pragma once
// Bill numbers of counter sales ("<store>-<n>"), the negative local ids made from them,
// and telling a marketplace order id apart from such a local id.
#include "core/utils/json.h"

#include <QCoroTask>
#include <cstdint>
#include <optional>
#include <string>

class PosBillIdService {
public:
    // The preference key of the store's bill counter (bill_numbers::counterPrefsKey).
    static std::string prefsKey(int64_t storeId);
    // Takes the store's next bill number and stores the counter. The number is taken in
    // the database too: it lies above every number taken from the file (by any run of the
    // app on it) and above every stored order's, so a lost counter or a second run never
    // hands out a number that is already a sale's key.
    static QCoro::Task<std::string> nextBillId(int64_t storeId);
    // The bill number nextBillId would give now; stores nothing.
    static QCoro::Task<std::string> peekNextBillId(int64_t storeId);

    // The negative local id of a stored sale, from its bill number, and the stable hash
    // behind it for bill ids of another form: bill_numbers::localStorageId and stableHash.
    static int64_t localStorageId(const std::string &billId);
    static uint64_t stableHash(const std::string &text);

    // True when the id value (a number or a text) is a local id rather than a
    // marketplace order id: negative, or the absolute value of the bill's local id.
    static bool isSyntheticLocalId(const Json &value, const std::string &billId);
    // The marketplace order id of an order (website_order_id, else id) as text, or none.
    static std::optional<std::string> realWebsiteOrderId(const Json &order);
};
