/*
 * Checks how POS settings are read from and written to a map, and how the service keeps them per
 * store in a database row with a backup in the preferences. A save builds one map for both places;
 * a load takes the row, or the backup if there is no row or the backup has the later updated_at.
 * The time stamps decide which copy wins, so tests move the clock between writes or set the stamps
 * themselves. Refused writes come from triggers in the test database, a lost database from
 * resetting it. The plain tests at the start need no database.
 */
#include "core/utils/time_text.h"
#include "data/local/app_database.h"
#include "features/store/pos/settings/pos_settings.h"
#include "features/store/pos/settings/pos_settings_service.h"
#include "support/await.h"
#include "support/test_env.h"

#include <functional>
#include <gtest/gtest.h>

namespace pos_settings_test {

using testing_support::awaitOrFail;

namespace {

// The order matters: the tests compare it with the keys of toMap and of the stored backup one by
// one. A new column has to be added here at the place where toMap writes it.
const std::vector<std::string> kRowKeys = {
    "store_id", "attached_offer_id", "attached_offer_name", "default_discount", "default_sale_type",
    "default_delivery_type", "round_off_type", "default_country", "default_country_code", "default_dialing_code",
    "default_state", "default_state_code", "custom_payment_methods", "default_tax_id", "tax_inclusive",
    "default_payment", "auto_print", "round_off_mode", "default_packaging_cost", "receipt_header", "receipt_footer",
    "sound_on_scan", "default_printer", "receipt_paper_size", "direct_print", "pos_ui_mode", "hold_workspace",
    "updated_at"};

// Returns the keys in the order the object iterates them, so comparing with kRowKeys checks the
// order as well as the names.
std::vector<std::string> keysOf(const Json &obj) {
    std::vector<std::string> out;
    for (auto it = obj.begin(); it != obj.end(); ++it) out.push_back(it.key());
    return out;
}

// Every field away from its default.
PosSettings edited() {
    // The mode "down" agrees with type 2, and the empty footer shows that an emptied text is not
    // taken for a missing one. A field added to PosSettings should get a value here too, or the
    // round trips below would not notice that it is lost.
    return PosSettings{.attachedOfferId = 9,
                       .attachedOfferName = "Festive",
                       .defaultDiscount = 7.5,
                       .defaultSaleType = 2,
                       .defaultDeliveryType = 2,
                       .roundOffType = 2,
                       .defaultCountry = "United States",
                       .defaultCountryCode = "US",
                       .defaultDialingCode = "+1",
                       .defaultState = "California",
                       .defaultStateCode = "CA",
                       .customPaymentMethods = {"My QR", "Card2"},
                       .defaultTaxId = 14,
                       .taxInclusive = false,
                       .defaultPayment = "My QR",
                       .autoPrint = true,
                       .roundOffMode = "down",
                       .defaultPackagingCost = 12.0,
                       .receiptHeader = "Shop 4",
                       .receiptFooter = "",
                       .soundOnScan = false,
                       .defaultPrinter = "Counter",
                       .receiptPaperSize = "58mm",
                       .directPrint = true,
                       .posUiMode = "legacy",
                       .holdWorkspace = "floor"};
}

// Wraps the asynchronous service and database calls so that tests read as plain steps. Rows and
// backups can be read and written here without the service, which lets a test set up states that a
// save would not produce.
class PosSettingsServiceTest : public ::testing::Test {
protected:
    void SetUp() override { env.openDatabase(); }
    PosSettingsService &service() { return PosSettingsService::instance(); }
    PosSettings load(int64_t store) { return awaitOrFail(service().load(store)); }
    bool save(int64_t store, const PosSettings &s) { return awaitOrFail(service().save(store, s)); }
    void exec(const std::string &sql, sqldb::Params params = {}) {
        awaitOrFail(AppDatabase::instance().execute(sql, std::move(params)));
    }
    // Reads the columns as they are stored, without the rules of fromMap, so NULLs and 0/1 values
    // stay visible.
    Json row(int64_t store) {
        return awaitOrFail(
            AppDatabase::instance().queryFirst("SELECT * FROM pos_settings WHERE store_id = ?", sqldb::args(store)));
    }
    int64_t rowCount() {
        return awaitOrFail(AppDatabase::instance().queryFirst("SELECT COUNT(*) AS n FROM pos_settings"))["n"]
            .get<int64_t>();
    }
    platform::PreferenceStore &prefs() { return platform::Registry::preferences(); }
    // Nothing stored gives nullopt. A text that is not JSON makes the parse throw, so the tests
    // with broken backups go through load() instead.
    std::optional<Json> backup(int64_t store) {
        auto text = prefs().getString("pos_settings_backup_" + std::to_string(store));
        if (!text) return std::nullopt;
        return Json::parse(*text);
    }
    // Writes the backup alone, under the key the service uses, and leaves the row as it is.
    void putBackup(int64_t store, const Json &map) {
        prefs().setString("pos_settings_backup_" + std::to_string(store), map.dump());
    }
    // Refuses the next `inserts` inserts into pos_settings, and every update while `updates` is 1.
    // (RAISE(FAIL) keeps the trigger's own count change.)
    void refuseWrites(int inserts, bool updates) {
        exec("CREATE TABLE IF NOT EXISTS refuse_writes (inserts INTEGER, updates INTEGER)");
        // Keeps the table at one row, which the subqueries in the triggers rely on. The triggers
        // stay in place between calls; only the numbers change, and 0 with false switches them
        // off.
        exec("DELETE FROM refuse_writes");
        exec("INSERT INTO refuse_writes VALUES (?, ?)", sqldb::args(inserts, updates ? 1 : 0));
        // With inserts at 2, the first two inserts lower it to 1 and then 0 and are refused, and
        // the third goes through. An ABORT would also undo the lowering, so that every insert
        // would be refused.
        exec("CREATE TRIGGER IF NOT EXISTS refuse_insert BEFORE INSERT ON pos_settings "
             "WHEN (SELECT inserts FROM refuse_writes) > 0 BEGIN "
             "UPDATE refuse_writes SET inserts = inserts - 1; SELECT RAISE(FAIL, 'insert refused'); END");
        // Unlike the inserts this is not counted down; updates are refused until the next call of
        // refuseWrites.
        exec("CREATE TRIGGER IF NOT EXISTS refuse_update BEFORE UPDATE ON pos_settings "
             "WHEN (SELECT updates FROM refuse_writes) > 0 BEGIN SELECT RAISE(FAIL, 'update refused'); END");
    }

    testing_support::TestEnv env;
};

} // namespace

// These values are what a store sees before anyone saves, and what fromMap falls back to, so
// changing one also changes how stored rows with NULL in that column are read.
TEST(PosSettings, DefaultsOfANewStore) {
    const PosSettings s;
    EXPECT_EQ(s.defaultDiscount, 0);
    EXPECT_EQ(s.defaultSaleType, 1);
    EXPECT_EQ(s.defaultDeliveryType, 1);
    EXPECT_EQ(s.roundOffType, 4);
    EXPECT_EQ(s.roundOffMode, "auto");
    EXPECT_EQ(s.defaultCountry, "India");
    EXPECT_EQ(s.defaultCountryCode, "IN");
    EXPECT_EQ(s.defaultDialingCode, "+91");
    EXPECT_EQ(s.defaultState, "Madhya Pradesh");
    EXPECT_EQ(s.defaultStateCode, "MP");
    EXPECT_TRUE(s.customPaymentMethods.empty());
    EXPECT_FALSE(s.defaultTaxId);
    EXPECT_FALSE(s.attachedOfferId);
    EXPECT_TRUE(s.taxInclusive);
    EXPECT_EQ(s.defaultPayment, "CASH");
    EXPECT_FALSE(s.autoPrint);
    EXPECT_EQ(s.defaultPackagingCost, 0);
    EXPECT_EQ(s.receiptHeader, "");
    EXPECT_EQ(s.receiptFooter, "Thank you for your visit! Visit again.");
    EXPECT_TRUE(s.soundOnScan);
    EXPECT_FALSE(s.defaultPrinter);
    EXPECT_EQ(s.receiptPaperSize, "80mm");
    EXPECT_FALSE(s.directPrint);
    EXPECT_EQ(s.posUiMode, "standard");
    EXPECT_EQ(s.holdWorkspace, "list");
    // An empty map, and one of NULLs, read as the defaults.
    EXPECT_EQ(PosSettings::fromMap(Json::object()), s);
    Json nulls = Json::object();
    // A row made by updatePrinterFields has NULL in many columns, so a NULL must read like a
    // missing key.
    for (const std::string &k : kRowKeys) nulls[k] = nullptr;
    EXPECT_EQ(PosSettings::fromMap(nulls), s);
}

TEST(PosSettings, FromMapReadRules) {
    struct Case {
        // Printed when the case fails, since the check itself only says true or false.
        const char *name;
        Json map;
        std::function<bool(const PosSettings &)> holds;
    };
    // Flags do not all read alike: tax_inclusive stays true for a text that is no number, while
    // auto_print is on for 1 but not for 2. Numbers may come as text with blanks around them; a
    // text such as "7.5%" counts as no number and gives the default. Reals lose their fraction
    // toward zero in whole-number fields, 3.9 to 3 and -3.7 to -3. A missing round_off_mode is
    // derived from the type: 1 is up, 2 down, 3 none, others auto. Mode words must match exactly,
    // including case.
    const std::vector<Case> cases = {
        {"tax_inclusive text zero", {{"tax_inclusive", "0"}}, [](auto &s) { return !s.taxInclusive; }},
        {"tax_inclusive text not a number", {{"tax_inclusive", "x"}}, [](auto &s) { return s.taxInclusive; }},
        {"tax_inclusive 0", {{"tax_inclusive", 0}}, [](auto &s) { return !s.taxInclusive; }},
        {"auto_print 2", {{"auto_print", 2}}, [](auto &s) { return !s.autoPrint; }},
        {"auto_print 1", {{"auto_print", 1}}, [](auto &s) { return s.autoPrint; }},
        {"direct_print text 1", {{"direct_print", " 1 "}}, [](auto &s) { return s.directPrint; }},
        {"sound_on_scan 0.0", {{"sound_on_scan", 0.0}}, [](auto &s) { return !s.soundOnScan; }},
        {"round off 2 without mode", {{"round_off_type", 2}, {"round_off_mode", nullptr}},
         [](auto &s) { return s.roundOffType == 2 && s.roundOffMode == "down"; }},
        {"round off 1 without mode", {{"round_off_type", "1"}}, [](auto &s) { return s.roundOffMode == "up"; }},
        {"round off 3 without mode", {{"round_off_type", 3.9}},
         [](auto &s) { return s.roundOffType == 3 && s.roundOffMode == "none"; }},
        {"round off 9 without mode", {{"round_off_type", 9}}, [](auto &s) { return s.roundOffMode == "auto"; }},
        {"stored mode wins", {{"round_off_type", 1}, {"round_off_mode", "down"}},
         [](auto &s) { return s.roundOffMode == "down"; }},
        {"pos_ui_mode Legacy", {{"pos_ui_mode", "Legacy"}}, [](auto &s) { return s.posUiMode == "standard"; }},
        {"pos_ui_mode legacy", {{"pos_ui_mode", "legacy"}}, [](auto &s) { return s.posUiMode == "legacy"; }},
        {"hold_workspace FLOOR", {{"hold_workspace", "FLOOR"}}, [](auto &s) { return s.holdWorkspace == "list"; }},
        {"hold_workspace floor", {{"hold_workspace", "floor"}}, [](auto &s) { return s.holdWorkspace == "floor"; }},
        {"custom methods mixed list",
         {{"custom_payment_methods", R"([{"value":"  My QR "},"Card2",{"value":""},5])"}},
         [](auto &s) { return s.customPaymentMethods == std::vector<std::string>{"My QR", "Card2"}; }},
        {"custom methods keep duplicates", {{"custom_payment_methods", R"(["A",{"value":"A"},{"name":"B"}])"}},
         [](auto &s) { return s.customPaymentMethods == std::vector<std::string>{"A", "A"}; }},
        {"custom methods not JSON", {{"custom_payment_methods", "My QR, Card"}},
         [](auto &s) { return s.customPaymentMethods.empty(); }},
        {"custom methods not a list", {{"custom_payment_methods", R"({"value":"A"})"}},
         [](auto &s) { return s.customPaymentMethods.empty(); }},
        {"discount text with blanks", {{"default_discount", " 7.5 "}},
         [](auto &s) { return s.defaultDiscount == 7.5; }},
        {"discount text not a number", {{"default_discount", "7.5%"}},
         [](auto &s) { return s.defaultDiscount == 0; }},
        {"packaging integer", {{"default_packaging_cost", 20}},
         [](auto &s) { return s.defaultPackagingCost == 20.0; }},
        {"tax id text not a number", {{"default_tax_id", "x"}}, [](auto &s) { return !s.defaultTaxId; }},
        {"tax id text", {{"default_tax_id", " 14 "}}, [](auto &s) { return s.defaultTaxId == 14; }},
        {"offer id real", {{"attached_offer_id", -3.7}}, [](auto &s) { return s.attachedOfferId == -3; }},
        {"sale type text not a number", {{"default_sale_type", "two"}},
         [](auto &s) { return s.defaultSaleType == 1; }},
        {"empty footer stays empty", {{"receipt_footer", ""}}, [](auto &s) { return s.receiptFooter.empty(); }},
        {"texts are not trimmed", {{"default_state", " Goa "}, {"default_payment", "UPI "}},
         [](auto &s) { return s.defaultState == " Goa " && s.defaultPayment == "UPI "; }},
        {"a number as text", {{"default_country_code", 91}}, [](auto &s) { return s.defaultCountryCode == "91"; }},
        {"printer", {{"default_printer", "Counter"}}, [](auto &s) { return s.defaultPrinter == "Counter"; }},
    };
    for (const Case &c : cases) EXPECT_TRUE(c.holds(PosSettings::fromMap(c.map))) << c.name;
}

TEST(PosSettings, ToMapHoldsTheRowInColumnOrderAndReadsBack) {
    testing_support::TestEnv env;
    // Fixes the time that toMap writes into updated_at, so that it can be compared below.
    env.clock()->setSeconds(1700000000);
    PosSettings s = edited();
    // An unset id has to be written as null and read back as unset, not as 0.
    s.defaultTaxId.reset();
    const Json row = s.toMap(12);
    EXPECT_EQ(keysOf(row), kRowKeys);
    EXPECT_EQ(row["store_id"], 12);
    // The list is stored as a text holding JSON, one object per method, and not as a nested array.
    EXPECT_EQ(row["custom_payment_methods"], R"([{"value":"My QR"},{"value":"Card2"}])");
    // A whole amount must keep its decimal point in the text, so that it is read back as a real
    // and not as an integer.
    EXPECT_NE(row.dump().find("\"default_packaging_cost\":12.0"), std::string::npos);
    EXPECT_EQ(row["tax_inclusive"], 0);
    EXPECT_EQ(row["auto_print"], 1);
    EXPECT_TRUE(row["default_tax_id"].is_null());
    // localIso takes microseconds, hence the seconds times 1000000.
    EXPECT_EQ(row["updated_at"], time_text::localIso(1700000000ll * 1000000));
    EXPECT_EQ(PosSettings::fromMap(row), s);
    // The same round trip through text, which is the way a backup takes.
    EXPECT_EQ(PosSettings::fromMap(Json::parse(row.dump())), s);

    EXPECT_EQ(PosSettings{}.toMap(3)["custom_payment_methods"], "[]");
    // Modes other than the two known words are written as the fallback word.
    const Json odd = PosSettings{.posUiMode = "Legacy", .holdWorkspace = "tables"}.toMap(3);
    // Differs from the default only in case and is still not accepted, the same rule as when
    // reading.
    EXPECT_EQ(odd["pos_ui_mode"], "standard");
    EXPECT_EQ(odd["hold_workspace"], "list");
}


TEST_F(PosSettingsServiceTest, AStoreWithoutRowOrBackupLoadsTheDefaultsAndWritesNothing) {
    EXPECT_EQ(load(12), PosSettings{});
    // Loading must not create a row, or defaults would be kept as if somebody had saved them.
    EXPECT_EQ(rowCount(), 0);
    EXPECT_FALSE(backup(12));
    // A broken backup counts as none.
    prefs().setString("pos_settings_backup_12", "{not json");
    // A text that cannot be parsed must not make the load fail.
    EXPECT_EQ(load(12), PosSettings{});
    prefs().setString("pos_settings_backup_12", "[1,2]");
    // Valid JSON, but a list and not a map, so there are no fields to read.
    EXPECT_EQ(load(12), PosSettings{});
}

TEST_F(PosSettingsServiceTest, SaveStoresRowAndBackupFromOneMap) {
    const PosSettings s = edited();
    ASSERT_TRUE(save(12, s));
    EXPECT_EQ(load(12), s);
    // Settings belong to one store; saving for 12 leaves 13 at the defaults.
    EXPECT_EQ(load(13), PosSettings{});

    const Json stored = row(12);
    const std::optional<Json> copy = backup(12);
    ASSERT_TRUE(copy);
    EXPECT_EQ(keysOf(*copy), kRowKeys);
    // Equal stamps matter for loading: if the backup were stamped even slightly later, it would
    // win over the row it was saved with.
    EXPECT_EQ((*copy)["updated_at"], stored["updated_at"]);
    EXPECT_EQ((*copy)["custom_payment_methods"], R"([{"value":"My QR"},{"value":"Card2"}])");
    EXPECT_EQ(stored["custom_payment_methods"], (*copy)["custom_payment_methods"]);
    EXPECT_EQ(stored["direct_print"], 1);
    EXPECT_EQ(PosSettings::fromMap(*copy), s);

    // A second save replaces the row.
    PosSettings again = s;
    again.receiptFooter = "Come again";
    // Gives the second save a later stamp than the first.
    env.clock()->advanceMillis(1000);
    ASSERT_TRUE(save(12, again));
    EXPECT_EQ(load(12), again);
    // Still one row, so the second save took the place of the first and did not add to it.
    EXPECT_EQ(rowCount(), 1);
}

// The backup lives in the preferences and not in the database, so it is still there when the
// database is gone.
TEST_F(PosSettingsServiceTest, WithoutTheDatabaseSaveKeepsTheBackupAndLoadReturnsIt) {
    AppDatabase::resetForTests();
    const PosSettings s = edited();
    // False tells the caller that no row was written, not that the settings are lost.
    EXPECT_FALSE(save(12, s));
    ASSERT_TRUE(backup(12));
    EXPECT_EQ(keysOf(*backup(12)), kRowKeys);
    EXPECT_EQ(load(12), s);
    EXPECT_EQ(load(13), PosSettings{});
}

// A row value that is not above 0 gives way to the backup's value: 0 and -1 both load as 7.5,
// while 3 stays 3 whatever the backup says. With 0 on both sides the result is 0.
TEST_F(PosSettingsServiceTest, RowDiscountAndPackagingOfZeroTakeTheBackupsValues) {
    struct Case {
        double rowValue;
        double backupValue;
        double loaded;
    } cases[] = {{0, 7.5, 7.5}, {3, 7.5, 3}, {-1, 7.5, 7.5}, {0, 0, 0}, {3, 0, 3}};
    // Row and backup get the same stamp, so neither is newer and only the rule for the two amounts
    // can bring in a backup value.
    const std::string stamp = time_text::nowLocalIso();
    for (const auto &c : cases) {
        exec("DELETE FROM pos_settings");
        exec("INSERT INTO pos_settings (store_id, default_discount, default_packaging_cost, receipt_footer, "
             "updated_at) VALUES (12, ?, ?, 'Row footer', ?)",
             sqldb::args(c.rowValue, c.rowValue, stamp));
        Json b = PosSettings{.defaultDiscount = c.backupValue,
                             .defaultPackagingCost = c.backupValue,
                             .receiptFooter = "Backup footer"}
                     .toMap(12);
        // toMap has put in its own time, which is replaced so that the stamps are equal for
        // certain.
        b["updated_at"] = stamp;
        putBackup(12, b);
        const PosSettings s = load(12);
        EXPECT_EQ(s.defaultDiscount, c.loaded) << c.rowValue << " / " << c.backupValue;
        EXPECT_EQ(s.defaultPackagingCost, c.loaded) << c.rowValue << " / " << c.backupValue;
        // Nothing else comes from a backup that is not newer than the row.
        EXPECT_EQ(s.receiptFooter, "Row footer");
    }
}

// When the backup is newer the whole record comes from it, not just the two amounts. One
// millisecond is enough, so the stamps must be at least that fine.
TEST_F(PosSettingsServiceTest, ABackupWrittenAfterTheRowWins) {
    ASSERT_TRUE(save(12, PosSettings{.receiptFooter = "Older"}));
    env.clock()->advanceMillis(1);
    putBackup(12, edited().toMap(12));
    EXPECT_EQ(load(12), edited());
    // And the row wins over an older backup.
    env.clock()->advanceMillis(1);
    // Written straight to the row, so the backup keeps its older stamp and its empty footer.
    exec("UPDATE pos_settings SET receipt_footer = 'Row', updated_at = ? WHERE store_id = 12",
         sqldb::args(time_text::nowLocalIso()));
    EXPECT_EQ(load(12).receiptFooter, "Row");
}

TEST_F(PosSettingsServiceTest, EachFallbackKeepsWhatWasSaved) {
    struct Case {
        const char *name;
        bool rowBefore;
        // One refusal stops the first insert only. With a row present the update then succeeds;
        // without one the update finds nothing to change, and a second insert, no longer refused,
        // writes the row. Two refusals together with refused updates leave no way to the row.
        int refusedInserts;
        bool refuseUpdates;
        bool savedToRow;
    } cases[] = {
        {"insert refused, the row is updated", true, 1, false, true},
        {"insert refused, no row: the full row is inserted", false, 1, false, true},
        {"every write refused, an older row stays", true, 2, true, false},
        {"every write refused, no row", false, 2, true, false},
    };
    // Each case gets a store of its own, so no row or backup from an earlier case can be loaded by
    // mistake.
    int64_t store = 20;
    for (const Case &c : cases) {
        ++store;
        // Lifts the refusals of the case before, so that the row to start from can be saved.
        refuseWrites(0, false);
        if (c.rowBefore) {
            ASSERT_TRUE(save(store, PosSettings{.defaultDiscount = 2, .receiptFooter = "Before"}));
        }
        // Makes the new save a second later than the row from before. When every write is refused,
        // this is what lets the backup win over that older row.
        env.clock()->advanceMillis(1000);
        refuseWrites(c.refusedInserts, c.refuseUpdates);
        const PosSettings s = edited();
        EXPECT_EQ(save(store, s), c.savedToRow) << c.name;
        // Holds in all four cases: the settings come from the row where it was written and
        // otherwise from the backup.
        EXPECT_EQ(load(store), s) << c.name;
        if (c.savedToRow) {
            EXPECT_EQ(PosSettings::fromMap(row(store)), s) << c.name;
            EXPECT_EQ(row(store)["updated_at"], (*backup(store))["updated_at"]) << c.name;
        } else if (c.rowBefore) {
            // The failed save has neither changed nor removed the old row, though load() no longer
            // returns it.
            EXPECT_EQ(row(store)["receipt_footer"], "Before") << c.name;
        }
        EXPECT_EQ(PosSettings::fromMap(*backup(store)), s) << c.name;
    }
}

TEST_F(PosSettingsServiceTest, UpdatePrinterFieldsTouchesOnlyThePrinterColumns) {
    // Store 0 is not a store that can have settings, so the call writes nothing.
    awaitOrFail(service().updatePrinterFields(0, "Counter", "58mm", true));
    EXPECT_EQ(rowCount(), 0);

    // A store without a row gets one of store_id, updated_at and the given values.
    awaitOrFail(service().updatePrinterFields(12, "Counter", std::nullopt, true));
    Json r = row(12);
    EXPECT_EQ(r["default_printer"], "Counter");
    EXPECT_EQ(r["direct_print"], 1);
    EXPECT_EQ(r["updated_at"], time_text::nowLocalIso());
    EXPECT_EQ(r["receipt_paper_size"], "80mm");  // the table's default
    EXPECT_TRUE(r["receipt_footer"].is_null());
    EXPECT_TRUE(r["custom_payment_methods"].is_null());
    // Only a full save writes a backup; this method does not start one for a store that has none.
    EXPECT_FALSE(backup(12));

    // On a saved row only the given columns change, and the backup keeps its values.
    ASSERT_TRUE(save(13, edited()));
    const Json before = *backup(13);
    env.clock()->advanceMillis(1000);
    // The printer is not given, so "Counter" must survive next to the two new values.
    awaitOrFail(service().updatePrinterFields(13, std::nullopt, "a4", false));
    PosSettings expected = edited();
    expected.receiptPaperSize = "a4";
    expected.directPrint = false;
    // The backup still holds the old paper size. It is not newer than the row, so the row's values
    // are the ones loaded.
    EXPECT_EQ(load(13), expected);
    EXPECT_EQ(*backup(13), before);

    // Without the database it fails silently.
    AppDatabase::resetForTests();
    awaitOrFail(service().updatePrinterFields(13, "Other"));
}

} // namespace pos_settings_test
