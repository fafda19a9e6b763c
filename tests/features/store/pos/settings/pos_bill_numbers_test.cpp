/*
 * Pins how running bill numbers of the form store-number are handed out, and how bill numbers and
 * order ids are told apart. Tests seed orders through storeOrders, set or remove a store's counter
 * in the preferences, then read a number with peek, which takes nothing, or next, which uses it
 * up. The expected number is one above the highest known from the counter, the stored orders and
 * the numbers already handed out, so tests move one source and hold the others. Where orders are
 * stored, openDatabase has to run first.
 */
#include "data/local/app_database.h"
#include "data/local/synced_record_repository.h"
#include "features/store/pos/settings/pos_bill_id_service.h"
#include "support/await.h"
#include "support/test_env.h"

#include "data/sync/catalog_sync_service.h"
#include "data/api/api_client.h"
#include "data/api/desktop_store_api.h"
#include "support/fake_marketplace/fake_marketplace.h"

#include <QDir>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <set>

namespace pos_bill_numbers_test {

using testing_support::awaitOrFail;

namespace {

// Waits for the result, so two calls in a row run one after the other. Tests of overlapping
// requests call the service directly instead.
std::string next(int64_t store) { return awaitOrFail(PosBillIdService::nextBillId(store)); }
std::string peek(int64_t store) { return awaitOrFail(PosBillIdService::peekNextBillId(store)); }

// The bill goes into both fields that can carry it. With a null bill both stay absent, which
// differs from the blank text some records hold.
Json order(int64_t id, const char *bill) {
    Json o = Json::object();
    o["id"] = id;
    if (bill) {
        o["client_uuid"] = bill;
        o["pos_bill_id"] = bill;
    }
    return o;
}

// Goes through the repository and not plain SQL, because this write also raises the kept highest
// number that TheKeptHighestRecordFollowsEachWriteOfRecords checks.
void storeOrders(int64_t store, std::vector<Json> orders) {
    SyncedRecordRepository repo;
    awaitOrFail(repo.upsert("orders", store, std::move(orders)));
}

} // namespace

TEST(PosBillNumbers, AStoreWithoutCounterCountsFromOne) {
    // Without a database there are no orders to look at, and the counter alone has to give the
    // same sequence.
    for (bool withDatabase : {true, false}) {
        testing_support::TestEnv env;
        if (withDatabase) env.openDatabase();
        EXPECT_EQ(peek(12), "12-1");
        EXPECT_EQ(peek(12), "12-1");
        EXPECT_EQ(next(12), "12-1");
        EXPECT_EQ(next(12), "12-2");
        EXPECT_EQ(peek(12), "12-3");
        // The counter holds the last number taken, not the next one: after 12-1 and 12-2 it is 2,
        // while peek shows 12-3. The two peeks at the start left no trace in it.
        EXPECT_EQ(platform::Registry::preferences().getInt(PosBillIdService::prefsKey(12)), 2);
        EXPECT_EQ(PosBillIdService::prefsKey(12), "pos_bill_seq_12");
        // Each store counts for itself, so the two numbers of store 12 do not move store 13.
        EXPECT_EQ(next(13), "13-1");
    }
}

TEST(PosBillNumbers, ALostCounterStartsAboveTheStoresOrders) {
    testing_support::TestEnv env;
    env.openDatabase();
    // An order that carries a website id: its id 555 says nothing about the bill, so the 7 has to
    // come from the bill text. It is the highest number that counts for store 12.
    Json moved = order(555, "12-7");
    moved["website_order_id"] = 555;
    // The id is -12000005 and the bill stands in client_uuid alone, beside a blank pos_bill_id.
    Json byUuidOnly = order(PosBillIdService::localStorageId("12-5"), nullptr);
    byUuidOnly["client_uuid"] = "12-5";
    byUuidOnly["pos_bill_id"] = "";
    // Ids 900 to 906 must not count: a third part, a letter, no number, no dash, another store
    // (112-50 contains the text 12-50), a 19-digit number and no bill at all. If 12-99-1 counted,
    // the next number would be 12-100 instead of 12-8.
    storeOrders(12, {moved, order(PosBillIdService::localStorageId("12-3"), "12-3"), byUuidOnly,
                     order(900, "12-99-1"), order(901, "12-x9"), order(902, "12-"), order(903, "1299"),
                     order(904, "112-50"), order(905, "12-1234567890123456789"), order(906, nullptr)});
    // The 50 belongs to store 13 and must not lift store 12.
    storeOrders(13, {order(PosBillIdService::localStorageId("13-50"), "13-50")});
    // Written with SQL because the repository takes Json values, and this payload cannot be
    // parsed. The search for the highest number has to get past such a row.
    awaitOrFail(AppDatabase::instance().execute(
        "INSERT INTO synced_records (entity, id, store_id, payload, synced_at) VALUES ('orders', 907, 12, "
        "'not json', 'x')"));

    EXPECT_EQ(peek(12), "12-8");
    EXPECT_EQ(next(12), "12-8");
    // Taking 12-8 writes the rebuilt counter back.
    EXPECT_EQ(platform::Registry::preferences().getInt(PosBillIdService::prefsKey(12)), 8);
    EXPECT_EQ(next(12), "12-9");
    EXPECT_EQ(next(14), "14-1");

    // A counter below the orders is lifted; one above them is kept.
    platform::Registry::preferences().setInt(PosBillIdService::prefsKey(13), 60);
    // 60 is above store 13's highest order, 50, so the result is 61 and not 51.
    EXPECT_EQ(next(13), "13-61");
    platform::Registry::preferences().setInt(PosBillIdService::prefsKey(12), 2);
    // Neither the counter (2) nor the highest order (7) leads to 10. 12-9 was handed out above
    // without an order being stored for it, so the numbers given out must be remembered apart from
    // the counter in the preferences.
    EXPECT_EQ(next(12), "12-10");
    // The counter lost during the run: numbers handed out meanwhile still count.
    platform::Registry::preferences().remove(PosBillIdService::prefsKey(12));
    EXPECT_EQ(peek(12), "12-11");
}

TEST(PosBillNumbers, SalesStartedTogetherGetDifferentNumbers) {
    testing_support::TestEnv env;
    env.openDatabase();
    storeOrders(12, {order(PosBillIdService::localStorageId("12-4"), "12-4")});
    // All three requests start before the first is awaited. If each read the highest number, 4,
    // before another had taken its own, they would all return 12-5.
    auto a = PosBillIdService::nextBillId(12);
    auto b = PosBillIdService::nextBillId(12);
    auto c = PosBillIdService::nextBillId(12);
    const std::set<std::string> got = {awaitOrFail(std::move(a)), awaitOrFail(std::move(b)),
                                       awaitOrFail(std::move(c))};
    // Compared as a set, since which request gets which number is left open; the three must still
    // follow 4 without a gap.
    EXPECT_EQ(got, (std::set<std::string>{"12-5", "12-6", "12-7"}));
}

namespace {

// What a second run of the app on the same data folder has of its own: its connection
// to the database and its counter in its own preference store.
class OtherRun {
public:
    // Gives the other run an empty preference file in a folder of its own and notes the path of
    // this run's file, from which leave reads the counter again.
    explicit OtherRun(const testing_support::TestEnv &env)
        : prefs_(platform::makeJsonFilePreferences(QDir(dir_.path()).filePath("preferences.json"))),
          minePath_(QDir(env.dataDir()).filePath("preferences.json")) {}
    // Switches the process over to the other run (a new connection, its own counter).
    void enter() { swap(prefs_); }
    // Back to this run: its counter as it left it in its file.
    void leave() { swap(platform::makeJsonFilePreferences(minePath_)); }

private:
    // The old connection is closed before init opens a new one. The data folder stays the same, so
    // both runs share the orders and whatever else the database holds, and differ in their
    // counters.
    static void swap(std::shared_ptr<platform::PreferenceStore> prefs) {
        AppDatabase::close();
        platform::Registry::setPreferences(std::move(prefs));
        awaitOrFail(AppDatabase::init());
    }
    // Declared before prefs_, because members are built in this order and prefs_ needs the
    // folder's path. On destruction the store goes first and the folder after it.
    QTemporaryDir dir_;
    std::shared_ptr<platform::PreferenceStore> prefs_;
    QString minePath_;
};

} // namespace

TEST(PosBillNumbers, NumbersTakenTogetherOrByAnotherRunAreAllDistinct) {
    struct Case {
        const char *name;
        // Returns all numbers that have to differ, which may include numbers of orders that were
        // not taken through the service.
        std::function<std::vector<std::string>(OtherRun &)> take;
    };
    const std::vector<Case> cases = {
        {"three started together",
         [](OtherRun &) {
             auto a = PosBillIdService::nextBillId(7);
             auto b = PosBillIdService::nextBillId(7);
             auto c = PosBillIdService::nextBillId(7);
             return std::vector<std::string>{awaitOrFail(std::move(a)), awaitOrFail(std::move(b)),
                                             awaitOrFail(std::move(c))};
         }},
        {"another run with its own counter",
         [](OtherRun &other) {
             // This run's counter stands at 2 when the other run starts with none. Going by its
             // own counter, the other run would hand out 7-1 and 7-2 again.
             std::vector<std::string> got = {next(7), next(7)};
             other.enter();
             got.push_back(next(7));
             got.push_back(next(7));
             other.leave();
             // Back here the counter file still says 2, although 7-3 and 7-4 are gone by now.
             got.push_back(next(7));
             return got;
         }},
        {"peeked here, taken there, then taken here",
         [](OtherRun &other) {
             // A preview reserves nothing, so the other run may take the very number shown here;
             // the later request in this run then has to move past it.
             const std::string shown = peek(7);
             other.enter();
             std::vector<std::string> got = {next(7)};
             other.leave();
             got.push_back(next(7));
             EXPECT_EQ(shown, got.front());
             return got;
         }},
        {"taken while a pull of orders is being stored",
         [](OtherRun &) {
             std::vector<Json> pulled;
             // Builds bills 7-1 to 7-3 with ids 901 to 903, as orders that come from the server.
             for (int n = 1; n <= 3; ++n) pulled.push_back(order(900 + n, ("7-" + std::to_string(n)).c_str()));
             SyncedRecordRepository repo;
             auto merge = repo.upsertOrdersMerging(7, pulled);
             // Started before the merge is awaited. A number worked out from the records as they
             // were before the merge would be 7-1, which a pulled order already has.
             auto a = PosBillIdService::nextBillId(7);
             awaitOrFail(std::move(merge));
             std::vector<std::string> got = {awaitOrFail(std::move(a)), next(7)};
             // Adding the pulled bills to the list makes a clash with a taken number show up as a
             // duplicate.
             for (int n = 1; n <= 3; ++n) got.push_back("7-" + std::to_string(n));
             return got;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::TestEnv env;
        env.openDatabase();
        OtherRun other(env);
        const std::vector<std::string> got = c.take(other);
        const std::set<std::string> distinct(got.begin(), got.end());
        // The set drops repeats, so it is smaller than the list as soon as one number occurs
        // twice.
        EXPECT_EQ(distinct.size(), got.size()) << testing::PrintToString(got);
    }
}

// The highest number among the records is kept beside them and raised by each write of
// records; a kept text that is not a plain number is read again from the records.
TEST(PosBillNumbers, TheKeptHighestRecordFollowsEachWriteOfRecords) {
    struct Case {
        const char *kept;
        const char *after;  // kept after a record of 12-15 is written
    };
    // The write brings 15: a kept 12 rises, 40 stays. The texts "abc", "" and the twenty nines
    // give no usable number, so the records 3 and 15 decide. " 30" stays exactly as it was, space
    // included.
    const std::vector<Case> cases = {
        {"12", "15"}, {"40", "40"}, {"15", "15"}, {"abc", "15"}, {"", "15"}, {" 30", " 30"}, {"-5", "15"},
        {"99999999999999999999", "15"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("kept \"") + c.kept + "\"");
        testing_support::TestEnv env;
        env.openDatabase();
        storeOrders(12, {order(PosBillIdService::localStorageId("12-3"), "12-3")});
        // Replaces what the first write left behind, so that the second write meets the text under
        // test.
        awaitOrFail(AppDatabase::setMeta("pos_bill_recorded_12", c.kept));
        storeOrders(12, {order(PosBillIdService::localStorageId("12-15"), "12-15")});
        EXPECT_EQ(awaitOrFail(AppDatabase::getMeta("pos_bill_recorded_12")), std::optional<std::string>(c.after));
    }
}

// An orders pull after the number was first shown: the next number is above the pulled ones.
TEST(PosBillNumbers, OrdersPulledAfterThePreviewRaiseTheNextNumber) {
    testing_support::TestEnv env;
    env.openDatabase();
    FakeMarketplace server;
    ApiClient client{server.origin()};
    client.token = server.issueToken();
    // Puts bills 7-1 to 7-5 on the server, where the local database knows nothing of them yet.
    for (int n = 1; n <= 5; ++n) {
        Json o = order(910 + n, ("7-" + std::to_string(n)).c_str());
        server.putItem(7, "orders", o);
    }
    EXPECT_EQ(peek(7), "7-1");
    awaitOrFail(CatalogSyncService(DesktopStoreApi(client)).pullEntities({"orders"}, nullptr, 7));
    // The earlier preview of 7-1 must not be remembered: after the pull the highest record is 5,
    // which gives 7-6.
    EXPECT_EQ(peek(7), "7-6");
    EXPECT_EQ(next(7), "7-6");
}

TEST(PosBillNumbers, RealWebsiteOrderId) {
    struct Case {
        const char *name;
        Json order;
        std::optional<std::string> id;
    };
    // website_order_id is tried first and id second; 0, null and the text "null" count as missing.
    // An id is local when it is negative or equals the bill's number form, 12 * 1000000 + 34 =
    // 12000034. Without a bill the same 12000034 passes as a real id. Results are trimmed text,
    // and 12.0 becomes "12".
    const std::vector<Case> cases = {
        {"local id", {{"id", -12000034}, {"pos_bill_id", "12-34"}}, std::nullopt},
        {"local id's absolute value", {{"id", 12000034}, {"pos_bill_id", "12-34"}}, std::nullopt},
        {"local id's absolute value as text", {{"id", " 12000034 "}, {"client_uuid", "12-34"}}, std::nullopt},
        {"order id", {{"id", 987}, {"pos_bill_id", "12-34"}}, "987"},
        {"website id 0 falls back", {{"website_order_id", "0"}, {"id", 987}, {"pos_bill_id", "12-34"}}, "987"},
        {"website id null text falls back", {{"website_order_id", "null"}, {"id", 987}}, "987"},
        {"website id JSON null falls back", {{"website_order_id", nullptr}, {"id", 987}}, "987"},
        {"website id real", {{"website_order_id", 12.0}, {"id", -5}}, "12"},
        {"website id text", {{"website_order_id", " 4410 "}}, "4410"},
        {"website id not numeric", {{"website_order_id", "  ZX-12 "}, {"id", 987}}, "ZX-12"},
        {"website id local", {{"website_order_id", -12000034}, {"id", -12000034}, {"pos_bill_id", "12-34"}},
         std::nullopt},
        {"no bill id, any positive id", {{"id", 12000034}}, "12000034"},
        {"no bill id, zero", {{"id", 0}}, std::nullopt},
        {"blank id", {{"id", "  "}}, std::nullopt},
        {"nothing", Json::object(), std::nullopt},
    };
    for (const Case &c : cases) EXPECT_EQ(PosBillIdService::realWebsiteOrderId(c.order), c.id) << c.name;
}

TEST(PosBillNumbers, IsSyntheticLocalId) {
    EXPECT_TRUE(PosBillIdService::isSyntheticLocalId(-1, ""));
    EXPECT_TRUE(PosBillIdService::isSyntheticLocalId("-7", ""));
    // The fraction is cut off and the bill trimmed before comparing, so 12000034.9 matches 12-34.
    EXPECT_TRUE(PosBillIdService::isSyntheticLocalId(12000034.9, " 12-34 "));
    // A positive id can be recognised as local just by its bill; with no bill there is nothing to
    // compare it with.
    EXPECT_FALSE(PosBillIdService::isSyntheticLocalId(12000034, ""));
    EXPECT_FALSE(PosBillIdService::isSyntheticLocalId(12000035, "12-34"));
    EXPECT_FALSE(PosBillIdService::isSyntheticLocalId("abc", "12-34"));
    // A JSON true is not read as the number 1.
    EXPECT_FALSE(PosBillIdService::isSyntheticLocalId(true, "12-34"));
    EXPECT_FALSE(PosBillIdService::isSyntheticLocalId(Json(), "12-34"));
    // localStorageId returns a negative value, so the minus makes it positive. This covers the
    // absolute value of a hashed id, where the bill has no store number to calculate with.
    const int64_t hashed = -PosBillIdService::localStorageId("web-7");
    EXPECT_TRUE(PosBillIdService::isSyntheticLocalId(hashed, "web-7"));
}

} // namespace pos_bill_numbers_test
