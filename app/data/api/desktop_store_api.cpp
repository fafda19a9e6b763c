/*
 * Turns each store call into a path plus a query or a JSON body and hands it to the shared
 * ApiClient, which adds the headers, sends it and parses the reply. Reads go out as GET and
 * changes as POST, and each call asks for the bearer token by passing true as the last argument.
 * The methods are not coroutines: they build the request at once and return the client's own task.
 * No reply is inspected here, so callers check `ok` themselves.
 */
#include "data/api/desktop_store_api.h"

#include "data/api/form_encoding.h"

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// The path and the query joined with '?'; a query without pairs leaves the '?'.
std::string withQuery(const std::string &path, const Pairs &pairs) {
    // Pairs arrive as plain text and are encoded here only, so a caller must not encode a value
    // beforehand.
    return path + "?" + form_encoding::encode(pairs);
}

// Decides whether an optional text is sent; it trims just as the senders do, so a value that
// passes is never empty once trimmed.
bool blank(const std::string &s) { return json_util::trim(s).empty(); }

// The caller's object unchanged; nothing at all is sent as {}.
Json objectOr(Json body) { return body.is_null() ? Json::object() : std::move(body); }

} // namespace

DesktopStoreApi::DesktopStoreApi(ApiClient &api) : api_(api) {}

ApiClient &DesktopStoreApi::client() { return api_; }

// Store 7 with "/dashboard" gives "/api/desktop/stores/7/dashboard". The tail must bring its own
// leading '/', and the id is written as it stands, also when it is 0 or negative.
std::string DesktopStoreApi::storePath(int64_t storeId, const std::string &tail) {
    return "/api/desktop/stores/" + std::to_string(storeId) + tail;
}

// Store 7, entity "orders", page 2 and a blank cursor ask for
// "/api/desktop/stores/7/sync/pull?entity=orders&page=2&take=50".
QCoro::Task<ApiResponse> DesktopStoreApi::syncPull(int64_t storeId, std::string entity, int page, std::string cursor) {
    Pairs q{{"entity", entity}, {"page", std::to_string(page)}, {"take", std::to_string(kPullPageSize)}};
    const std::string since = json_util::trim(cursor);
    // Without a cursor the key is left out altogether, not sent as an empty `since`.
    if (!since.empty()) q.emplace_back("since", since);
    return api_.get(withQuery(storePath(storeId, "/sync/pull"), q), true);
}

// The operation name and its data travel under separate keys, so a key called "op" inside the
// payload cannot clash with the outer one.
QCoro::Task<ApiResponse> DesktopStoreApi::syncPush(int64_t storeId, std::string op, Json payload) {
    Json body = Json::object();
    body["op"] = op;
    // A null payload becomes {}, which keeps the "payload" key an object in that case; any other
    // value, even an array, passes unchanged.
    body["payload"] = objectOr(std::move(payload));
    return api_.post(storePath(storeId, "/sync/push"), std::move(body), true);
}

QCoro::Task<ApiResponse> DesktopStoreApi::dashboard(int64_t storeId) {
    return api_.get(storePath(storeId, "/dashboard"), true);
}

QCoro::Task<ApiResponse> DesktopStoreApi::orderStats(int64_t storeId) {
    return api_.get(storePath(storeId, "/order-stats"), true);
}

// The three keys are independent and may go out together. With order id 0 and client uuid " a1 "
// the query is just "client_uuid=a1". When none qualifies the request is still made, with a bare
// '?' at the end of the path.
QCoro::Task<ApiResponse> DesktopStoreApi::orderInvoiceDetail(int64_t storeId, std::optional<int64_t> orderId,
                                                             std::optional<std::string> clientUuid,
                                                             std::optional<std::string> posBillId) {
    Pairs q;
    // Zero and negative ids are treated like a missing one.
    if (orderId && *orderId > 0) q.emplace_back("order_id", std::to_string(*orderId));
    if (clientUuid && !blank(*clientUuid)) q.emplace_back("client_uuid", json_util::trim(*clientUuid));
    if (posBillId && !blank(*posBillId)) q.emplace_back("pos_bill_id", json_util::trim(*posBillId));
    return api_.get(withQuery(storePath(storeId, "/orders/invoice-detail"), q), true);
}

// Unlike in orderInvoiceDetail, both keys are sent even when their text is blank; the value is
// then empty.
QCoro::Task<ApiResponse> DesktopStoreApi::posCustomerLookup(int64_t storeId, std::string phone,
                                                            std::string dialingCode) {
    const Pairs q{{"phone", json_util::trim(phone)}, {"dialing_code", json_util::trim(dialingCode)}};
    return api_.get(withQuery(storePath(storeId, "/pos/customer-lookup"), q), true);
}

// Eight strings in a row: two swapped arguments still compile, so check the order at each call.
// Every field is trimmed and always present, a blank one as "". Nothing here checks the form of
// the birth date or the phone.
QCoro::Task<ApiResponse> DesktopStoreApi::posCustomerCreate(int64_t storeId, std::string firstName,
                                                            std::string lastName, std::string gender,
                                                            std::string birthDate, std::string phone,
                                                            std::string dialingCode, std::string country,
                                                            std::string countryCode) {
    Json body = Json::object();
    body["first_name"] = json_util::trim(firstName);
    body["last_name"] = json_util::trim(lastName);
    body["gender"] = json_util::trim(gender);
    body["birth_date"] = json_util::trim(birthDate);
    body["phone"] = json_util::trim(phone);
    body["dialing_code"] = json_util::trim(dialingCode);
    body["country"] = json_util::trim(country);
    body["country_code"] = json_util::trim(countryCode);
    return api_.post(storePath(storeId, "/pos/customer-create"), std::move(body), true);
}

// The dialing code comes before the phone here, the reverse of posCustomerLookup; both are
// strings, so a mix-up compiles.
QCoro::Task<ApiResponse> DesktopStoreApi::posCustomerAddressById(int64_t storeId, int64_t addressId,
                                                                 std::string dialingCode, std::string phone) {
    const Pairs q{{"phone", json_util::trim(phone)},
                  {"address_id", std::to_string(addressId)},
                  {"dialing_code", json_util::trim(dialingCode)}};
    return api_.get(withQuery(storePath(storeId, "/pos/customer-address"), q), true);
}

QCoro::Task<ApiResponse> DesktopStoreApi::posHeldList(int64_t storeId) {
    return api_.get(storePath(storeId, "/pos/held-orders"), true);
}

QCoro::Task<ApiResponse> DesktopStoreApi::posHeldCreate(int64_t storeId, Json body) {
    return api_.post(storePath(storeId, "/pos/held-orders"), objectOr(std::move(body)), true);
}

// Deletion is a POST to a "/delete" path, since the client offers only GET and POST. The explicit
// empty object sends {} as the body; leaving the argument out would send no bytes at all under a
// JSON content type.
QCoro::Task<ApiResponse> DesktopStoreApi::posHeldDelete(int64_t storeId, int64_t heldServerId) {
    return api_.post(storePath(storeId, "/pos/held-orders/" + std::to_string(heldServerId) + "/delete"),
                     Json::object(), true);
}

QCoro::Task<ApiResponse> DesktopStoreApi::posEstimatesList(int64_t storeId) {
    return api_.get(storePath(storeId, "/pos/estimates"), true);
}

QCoro::Task<ApiResponse> DesktopStoreApi::posEstimateCreate(int64_t storeId, Json body) {
    return api_.post(storePath(storeId, "/pos/estimates"), objectOr(std::move(body)), true);
}

// Same pattern as posHeldDelete: the id stands in the path and the body is {}.
QCoro::Task<ApiResponse> DesktopStoreApi::posEstimateCancel(int64_t storeId, int64_t estimateServerId) {
    return api_.post(storePath(storeId, "/pos/estimates/" + std::to_string(estimateServerId) + "/cancel"),
                     Json::object(), true);
}

QCoro::Task<ApiResponse> DesktopStoreApi::posFloorSnapshot(int64_t storeId) {
    return api_.get(storePath(storeId, "/pos/floor"), true);
}

QCoro::Task<ApiResponse> DesktopStoreApi::posFloorCreateTable(int64_t storeId, Json body) {
    return api_.post(storePath(storeId, "/pos/floor/tables"), objectOr(std::move(body)), true);
}

// The table is named by the path alone; its id is not added to the body.
QCoro::Task<ApiResponse> DesktopStoreApi::posFloorUpdateTable(int64_t storeId, int64_t tableId, Json body) {
    return api_.post(storePath(storeId, "/pos/floor/tables/" + std::to_string(tableId) + "/update"),
                     objectOr(std::move(body)), true);
}

QCoro::Task<ApiResponse> DesktopStoreApi::posFloorDeactivateTable(int64_t storeId, int64_t tableId) {
    return api_.post(storePath(storeId, "/pos/floor/tables/" + std::to_string(tableId) + "/deactivate"),
                     Json::object(), true);
}

QCoro::Task<ApiResponse> DesktopStoreApi::posFloorSeedSeats(int64_t storeId, Json body) {
    return api_.post(storePath(storeId, "/pos/floor/seats/seed"), objectOr(std::move(body)), true);
}

QCoro::Task<ApiResponse> DesktopStoreApi::posFloorDeactivateSeat(int64_t storeId, int64_t seatId) {
    return api_.post(storePath(storeId, "/pos/floor/seats/" + std::to_string(seatId) + "/deactivate"),
                     Json::object(), true);
}

namespace {
// The body shared by merge, transfer and split, so a renamed key changes all three. The ids are
// not compared: equal seats are sent like any others.
Json seatPair(int64_t from, int64_t to) {
    Json body = Json::object();
    body["from_seat_id"] = from;
    body["to_seat_id"] = to;
    return body;
}
} // namespace

// Sends the same body as posFloorTransfer; only the path tells the two operations apart.
QCoro::Task<ApiResponse> DesktopStoreApi::posFloorMerge(int64_t storeId, int64_t fromSeatId, int64_t toSeatId) {
    return api_.post(storePath(storeId, "/pos/floor/merge"), seatPair(fromSeatId, toSeatId), true);
}

QCoro::Task<ApiResponse> DesktopStoreApi::posFloorTransfer(int64_t storeId, int64_t fromSeatId, int64_t toSeatId) {
    return api_.post(storePath(storeId, "/pos/floor/transfer"), seatPair(fromSeatId, toSeatId), true);
}

QCoro::Task<ApiResponse> DesktopStoreApi::posFloorSplit(int64_t storeId, int64_t fromSeatId,
                                                        std::vector<int64_t> lineIndexes, int64_t toSeatId) {
    Json body = seatPair(fromSeatId, toSeatId);
    // Set before the loop so that an empty list goes out as [] instead of a missing key.
    body["line_indexes"] = Json::array();
    for (int64_t i : lineIndexes) body["line_indexes"].push_back(i);
    return api_.post(storePath(storeId, "/pos/floor/split"), std::move(body), true);
}

QCoro::Task<ApiResponse> DesktopStoreApi::posFloorUpdateSettings(int64_t storeId, Json body) {
    return api_.post(storePath(storeId, "/pos/floor/settings"), objectOr(std::move(body)), true);
}

// The uuid is sent exactly as given, without the trimming that orderInvoiceDetail applies. Both
// amounts go out as JSON numbers, with no rounding, sign check or comparison between them.
QCoro::Task<ApiResponse> DesktopStoreApi::posCcHandshakeCreate(int64_t storeId, int64_t buyerUserId,
                                                               std::string clientUuid, double ccAmount,
                                                               double walletAmount) {
    Json body = Json::object();
    body["buyer_user_id"] = buyerUserId;
    body["client_uuid"] = clientUuid;
    body["cc_amount"] = ccAmount;
    body["wallet_amount"] = walletAmount;
    return api_.post(storePath(storeId, "/pos/cc-handshake"), std::move(body), true);
}

// One call is one read of the state; a caller that waits for a change has to repeat it.
QCoro::Task<ApiResponse> DesktopStoreApi::posCcHandshakeStatus(int64_t storeId, int64_t handshakeId) {
    return api_.get(storePath(storeId, "/pos/cc-handshake/" + std::to_string(handshakeId)), true);
}

QCoro::Task<ApiResponse> DesktopStoreApi::posCcHandshakeSmsQuote(int64_t storeId, int64_t handshakeId) {
    return api_.get(storePath(storeId, "/pos/cc-handshake/" + std::to_string(handshakeId) + "/sms-quote"), true);
}

QCoro::Task<ApiResponse> DesktopStoreApi::posCcHandshakeSmsSend(int64_t storeId, int64_t handshakeId) {
    Json body = Json::object();
    // The number 1, not the boolean true.
    body["confirm"] = 1;
    return api_.post(storePath(storeId, "/pos/cc-handshake/" + std::to_string(handshakeId) + "/sms-send"),
                     std::move(body), true);
}

// The opening cash is passed on unrounded and unchecked, so zero and negative amounts are sent
// too.
QCoro::Task<ApiResponse> DesktopStoreApi::posShiftOpen(int64_t storeId, double openingCash) {
    Json body = Json::object();
    body["opening_cash"] = openingCash;
    body["source"] = "windows";
    return api_.post(storePath(storeId, "/pos/shifts/open"), std::move(body), true);
}

QCoro::Task<ApiResponse> DesktopStoreApi::posShiftCurrent(int64_t storeId) {
    return api_.get(storePath(storeId, "/pos/shifts/current"), true);
}

// The shift is named in the path, so the caller needs its id first. The reported cash is always in
// the body, also when it is 0.
QCoro::Task<ApiResponse> DesktopStoreApi::posShiftClose(int64_t storeId, int64_t shiftId,
                                                        double closingCashReported, std::string notes) {
    Json body = Json::object();
    body["closing_cash_reported"] = closingCashReported;
    // Trimmed once into a local, so the text tested is the very text sent.
    const std::string trimmed = json_util::trim(notes);
    if (!trimmed.empty()) body["notes"] = trimmed;
    return api_.post(storePath(storeId, "/pos/shifts/" + std::to_string(shiftId) + "/close"), std::move(body),
                     true);
}

// The list belongs to the account and not to one store, so the path is written out without
// storePath. A search of " tea " on page 1 gives
// "/api/desktop/stores?page=1&take=100&col=Store_Name&search=tea".
QCoro::Task<ApiResponse> DesktopStoreApi::myStores(std::string search, int page) {
    Pairs q{{"page", std::to_string(page)}, {"take", std::to_string(kStoresPageSize)}, {"col", "Store_Name"}};
    const std::string s = json_util::trim(search);
    if (!s.empty()) q.emplace_back("search", s);
    return api_.get(withQuery("/api/desktop/stores", q), true);
}
