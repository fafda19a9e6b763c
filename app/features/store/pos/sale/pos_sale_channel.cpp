// The sale channel's buyer store of a wholesale sale and the retail panel's customer
// country.
#include "core/constants/geo_constants.h"
#include "core/utils/crash_log.h"
#include "features/store/pos/sale/pos_sale_controller.h"

#include <QPointer>

namespace {

QString mapText(const Json &m, const char *key) {
    return QString::fromStdString(json_util::asText(json_util::get(m, key)).value_or(""));
}

// The first text of the keys that is not missing or null.
QString firstText(const Json &m, std::initializer_list<const char *> keys) {
    // A key that is present with an empty text still wins over the later ones; only missing or
    // null moves on.
    for (const char *key : keys)
        if (!json_util::get(m, key).is_null()) return mapText(m, key);
    return {};
}

// The hits of a store search: the list under the data's "data", else the "items" of the
// data or of its inner "data" (the shape of the account's store list).
std::vector<Json> storeHits(const Json &data) {
    // The plain list is tried first. {"data": [..]} returns that list, {"items": [..]} and
    // {"data": {"items": [..]}} return the items, and any other shape counts as no hits.
    const Json &inner = json_util::get(data, "data");
    if (inner.is_array()) return std::vector<Json>(inner.begin(), inner.end());
    for (const Json *holder : {&data, &inner}) {
        const Json &items = json_util::get(*holder, "items");
        if (items.is_array()) return std::vector<Json>(items.begin(), items.end());
    }
    return {};
}

// Brings the two spellings of a store's keys to one small map. The id is kept as the JSON value it
// came as, and a store without a name is called by it: id 7 gives "Store #7".
Json buyerStoreOf(const Json &hit) {
    Json store = Json::object();
    store["id"] = json_util::get(hit, "id");
    QString name = firstText(hit, {"Store_Name", "name"});
    if (name.isEmpty()) name = QStringLiteral("Store #") + mapText(hit, "id");
    store["name"] = name.toStdString();
    store["username"] = firstText(hit, {"Store_Slug", "username"}).toStdString();
    store["city"] = firstText(hit, {"Store_City", "city"}).toStdString();
    return store;
}

} // namespace

QCoro::Task<void> PosSaleController::searchBuyerStore() {
    // Guards against the controller being destroyed during the request; both the normal path and
    // the catch check it before touching a member.
    QPointer<PosSaleController> self(this);
    const PosSalePorts ports = ports_;
    const QString q = buyerStoreSearchController_.trimmed();
    if (q.isEmpty()) {
        showMessage({QStringLiteral("Please enter Store ID or @username to search")});
        co_return;
    }
    setBuyerStoreSearching(true);
    try {
        const ApiResponse res = co_await ports.session->storeApi().myStores(q.toStdString(), 1);
        if (!self) co_return;
        if (!res.ok) {
            showMessage({QStringLiteral("Buyer store search failed: ") + QString::fromStdString(res.firstError()),
                         PosSnackTone::red});
        } else {
            const std::vector<Json> hits = res.data ? storeHits(*res.data) : std::vector<Json>{};
            // A successful response without data ends here too, as not found. Only the first hit
            // is used, and it must be an object for its keys to be read.
            if (hits.empty() || !hits.front().is_object()) {
                showMessage({QStringLiteral("Buyer store not found: ") + q, PosSnackTone::orange});
            } else {
                const Json store = buyerStoreOf(hits.front());
                setBuyerStore(store);
                showMessage({QStringLiteral("Buyer Store Selected: ") + mapText(store, "name")});
            }
        }
    } catch (...) {
        if (!self) co_return;
        showMessage({QStringLiteral("Buyer store search failed: ") +
                         QString::fromStdString(crash_log::describe(std::current_exception())),
                     PosSnackTone::red});
    }
    if (self) setBuyerStoreSearching(false);
}

// The search text, the GSTIN and the import choice go with the store, so nothing entered for one
// buyer carries over to the next.
void PosSaleController::clearBuyerStore() {
    buyerStore_.reset();
    buyerStoreSearchController_.clear();
    buyerGstinController_.clear();
    autoImport_ = false;
    emit changed();
}

void PosSaleController::chooseCustomerCountry(const QString &label) {
    dialingCodeLabel_ = label;
    // A label that matches no country falls back to the first one in the list, which therefore
    // must not be empty.
    CountryDataInfo row = geo_constants::countries().front();
    for (const CountryDataInfo &c : geo_constants::countries())
        if (c.label() == label) {
            row = c;
            break;
        }
    // Set before chooseBillingCountry, whose changed signal then finds the dialing code and the
    // billing country in step. loadAddressById sends this code with the mobile digits.
    dialingCode_ = row.dialCode;
    chooseBillingCountry(row);
}
