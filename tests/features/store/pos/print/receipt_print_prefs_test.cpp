// The saved print choices: their defaults, clamps and type rules, and the writes of
// savePrinterSettings into the preferences and the store's POS settings row.
#include "data/local/app_database.h"
#include "features/store/pos/print/pos_receipt_helper.h"
#include "features/store/pos/print/pos_receipt_print.h"
#include "support/await.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <stdexcept>

namespace receipt_print_prefs_test {

using testing_support::awaitOrFail;
using namespace receipt_print;

namespace {

// Checks the PosReceiptHelper getters and savers from both sides: raw values are put under the
// preference keys and read through the getters, or saved through the helper and inspected in the
// store. readAll() gathers the getters' answers into one Saved, which expectDefaults() compares
// with the unset state. One test also opens the database to follow the writes into pos_settings,
// and another swaps in a preference store that throws. The last two tests call free functions on
// plain values and need no environment.
platform::PreferenceStore &prefs() { return platform::Registry::preferences(); }

// Only the printer is optional: with nothing saved there is no name to fall back on, while the
// other four choices have a default.
struct Saved {
    std::optional<QString> printer;
    QString paper;
    bool direct;
    ReceiptSections sections;
    double scale;
};

Saved readAll() {
    // The values are matched to the fields of Saved by position, so the order here must follow the
    // order there.
    return {awaitOrFail(PosReceiptHelper::getSavedDefaultPrinter()), awaitOrFail(PosReceiptHelper::getSavedPaperSize()),
            awaitOrFail(PosReceiptHelper::getSavedDirectPrint()), awaitOrFail(PosReceiptHelper::getSavedSections()),
            awaitOrFail(PosReceiptHelper::getSavedInvoiceScale())};
}

// Unset: no printer, the 80 mm roll, direct print, scale 1.0 and every section on.
void expectDefaults(const Saved &s) {
    EXPECT_FALSE(s.printer);
    EXPECT_EQ(s.paper, "80mm");
    EXPECT_TRUE(s.direct);
    EXPECT_DOUBLE_EQ(s.scale, 1.0);
    EXPECT_EQ(s.sections, PosReceiptHelper::defaultSections(false));
    // The line above compares with the helper's own defaults and would follow a change in them;
    // the fixed count notices a section added or dropped.
    EXPECT_EQ(s.sections.entries().size(), 16u);
}

ReceiptSections allOnExcept(std::initializer_list<const char *> off) {
    ReceiptSections s = PosReceiptHelper::defaultSections(false);
    for (const char *k : off) s.set(k, false);
    return s;
}

// A preference store whose every call fails.
class FailingPreferences : public platform::PreferenceStore {
public:
    // Being noreturn, it lets the overrides that return a value end without a return statement.
    [[noreturn]] static void fail() { throw std::runtime_error("preferences unavailable"); }
    std::optional<std::string> getString(const std::string &) override { fail(); }
    std::optional<int64_t> getInt(const std::string &) override { fail(); }
    std::optional<bool> getBool(const std::string &) override { fail(); }
    std::optional<double> getDouble(const std::string &) override { fail(); }
    void setString(const std::string &, const std::string &) override { fail(); }
    void setInt(const std::string &, int64_t) override { fail(); }
    void setBool(const std::string &, bool) override { fail(); }
    void setDouble(const std::string &, double) override { fail(); }
    void remove(const std::string &) override { fail(); }
    bool contains(const std::string &) override { fail(); }
};

class ReceiptPrintPrefsTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so every test gets its own
    // environment.
    testing_support::TestEnv env;
};

} // namespace

TEST_F(ReceiptPrintPrefsTest, UnsetPreferencesReadAsTheDefaults) {
    expectDefaults(readAll());
}

TEST_F(ReceiptPrintPrefsTest, ValuesOfTheWrongTypeReadAsTheDefaults) {
    prefs().setInt(kPrinterNameKey, 5);
    prefs().setBool(kPaperSizeKey, true);
    // Text is not parsed into the wanted type: "false" still reads as direct print on, and "1.2"
    // below as scale 1.0.
    prefs().setString(kDirectPrintKey, "false");
    prefs().setString(kScaleKey, "1.2");
    prefs().setBool(kSectionsKey, false);
    expectDefaults(readAll());
}

TEST_F(ReceiptPrintPrefsTest, ScaleIsHeldWithinBoundsOnReadAndWrite) {
    // The bounds are 0.7 and 1.4, both allowed themselves: 2.0 reads as 1.4, 0.5 as 0.7, and 0.85
    // passes unchanged.
    const struct {
        double stored;
        double read;
    } reads[] = {{2.0, 1.4}, {0.5, 0.7}, {0.85, 0.85}, {1.4, 1.4}, {0.7, 0.7}};
    for (const auto &c : reads) {
        prefs().setDouble(kScaleKey, c.stored);
        EXPECT_DOUBLE_EQ(awaitOrFail(PosReceiptHelper::getSavedInvoiceScale()), c.read) << c.stored;
    }
    // A whole number written by hand is still a number.
    prefs().setInt(kScaleKey, 2);
    // Two steps show here: the integer 2 is accepted as a number and then clamped. Had it been
    // rejected for its type, the result would be the default 1.0.
    EXPECT_DOUBLE_EQ(awaitOrFail(PosReceiptHelper::getSavedInvoiceScale()), 1.4);

    const struct {
        double saved;
        double stored;
    } writes[] = {{1.5, 1.4}, {0.2, 0.7}, {0.95, 0.95}};
    for (const auto &c : writes) {
        awaitOrFail(PosReceiptHelper::saveInvoiceScale(c.saved));
        // Looks at the stored value directly, because the getter clamps too and would hide an
        // unclamped write. The -1 stands for a missing key and matches no row.
        EXPECT_DOUBLE_EQ(prefs().getDouble(kScaleKey).value_or(-1), c.stored) << c.saved;
    }
}

TEST_F(ReceiptPrintPrefsTest, SavedSectionsOverlayOnlyTheirBooleans) {
    // null and 0 are not booleans, so they leave their sections on. Valid JSON that is not an
    // object, such as the array or the bare string, changes nothing either.
    const struct {
        const char *text;
        ReceiptSections expected;
    } cases[] = {
        {R"({"store_qr":false,"price_drop":"x"})", allOnExcept({receipt_section::kStoreQr})},
        {R"({"thank_you":false,"store_header":null,"tax_details":0})", allOnExcept({receipt_section::kThankYou})},
        {"", PosReceiptHelper::defaultSections(false)},
        {"not json", PosReceiptHelper::defaultSections(false)},
        {"[false, false]", PosReceiptHelper::defaultSections(false)},
        {R"("store_qr")", PosReceiptHelper::defaultSections(false)},
    };
    for (const auto &c : cases) {
        prefs().setString(kSectionsKey, c.text);
        const ReceiptSections read = awaitOrFail(PosReceiptHelper::getSavedSections());
        EXPECT_EQ(read, c.expected) << c.text;
        // The second row names thank_you before store_header, yet the header still comes first:
        // saved text changes values in place and does not reorder the keys.
        EXPECT_EQ(read.entries().front().first, receipt_section::kStoreHeader) << "keys keep their fixed order";
    }
}

TEST_F(ReceiptPrintPrefsTest, SavePrinterSettingsWritesOnlyWhatIsGiven) {
    ReceiptSections compact = PosReceiptHelper::defaultSections(true);
    // Store 0 keeps this to the preferences, so the test can run without opening a database.
    awaitOrFail(PosReceiptHelper::savePrinterSettings(
        0, {.printerName = "Counter", .paperSize = "58mm", .directPrint = false, .sections = compact}));
    Saved s = readAll();
    EXPECT_EQ(s.printer, "Counter");
    EXPECT_EQ(s.paper, "58mm");
    EXPECT_FALSE(s.direct);
    EXPECT_EQ(s.sections, compact);
    EXPECT_EQ(prefs().getString(kSectionsKey), compact.toJson().dump());

    // A choice not given leaves its key alone: a saved printer is replaced, never cleared.
    awaitOrFail(PosReceiptHelper::savePrinterSettings(0, {.paperSize = "a4"}));
    s = readAll();
    EXPECT_EQ(s.printer, "Counter");
    EXPECT_EQ(s.paper, "a4");
    EXPECT_FALSE(s.direct);
    awaitOrFail(PosReceiptHelper::savePrinterSettings(0, {}));
    EXPECT_EQ(readAll().printer, "Counter");
}

TEST_F(ReceiptPrintPrefsTest, StoreRowGetsPrinterPaperAndDirectPrintOnlyForAPositiveStore) {
    env.openDatabase();
    const auto row = [](int64_t store) {
        return awaitOrFail(AppDatabase::instance().queryFirst("SELECT * FROM pos_settings WHERE store_id = ?",
                                                              sqldb::args(store)));
    };
    const auto rowCount = [] {
        // COUNT(*) gives a row even for an empty table, so "n" can be read before anything has
        // been written.
        return awaitOrFail(AppDatabase::instance().queryFirst("SELECT COUNT(*) AS n FROM pos_settings"))["n"]
            .get<int64_t>();
    };

    awaitOrFail(PosReceiptHelper::savePrinterSettings(0, {.printerName = "Counter", .paperSize = "58mm"}));
    EXPECT_EQ(prefs().getString(kPrinterNameKey), "Counter");
    EXPECT_EQ(rowCount(), 0) << "store 0 writes the preferences only";

    awaitOrFail(PosReceiptHelper::savePrinterSettings(
        12, {.printerName = "Kitchen", .paperSize = "a4", .directPrint = true,
             .sections = PosReceiptHelper::defaultSections(true)}));
    Json r = row(12);
    EXPECT_EQ(r["default_printer"], "Kitchen");
    EXPECT_EQ(r["receipt_paper_size"], "a4");
    EXPECT_EQ(r["direct_print"], 1);
    const std::string firstUpdate = r["updated_at"].get<std::string>();

    // No named choice: no preference is written, yet the row's update time moves.
    const auto prefsFile = [&] {
        QFile f(QDir(env.dataDir()).filePath("preferences.json"));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    };
    const QByteArray before = prefsFile();
    // The clock has to move between the two saves, or an equal updated_at could not be told from a
    // row left untouched.
    env.clock()->advanceMillis(60000);
    awaitOrFail(PosReceiptHelper::savePrinterSettings(12, {}));
    EXPECT_EQ(prefsFile(), before);
    r = row(12);
    EXPECT_NE(r["updated_at"].get<std::string>(), firstUpdate);
    // Choices that are not given must not blank the columns written by the earlier save.
    EXPECT_EQ(r["default_printer"], "Kitchen");
    EXPECT_EQ(r["receipt_paper_size"], "a4");
}

TEST_F(ReceiptPrintPrefsTest, AFailingPreferenceStoreReadsDefaultsAndWritesNothing) {
    // Replaces the store for the getters and savers alike; both must absorb the exception, the
    // getters by answering with the defaults.
    platform::Registry::setPreferences(std::make_shared<FailingPreferences>());
    expectDefaults(readAll());
    EXPECT_NO_THROW(awaitOrFail(PosReceiptHelper::saveInvoiceScale(1.2)));
    EXPECT_NO_THROW(awaitOrFail(PosReceiptHelper::savePrinterSettings(
        0, {.printerName = "Counter", .paperSize = "58mm", .directPrint = false,
            .sections = PosReceiptHelper::defaultSections(true)})));
}

TEST(ReceiptPrintPieces, PrinterMatchingAndPreselection) {
    const std::vector<platform::PrinterInfo> printers = {
        {"Counter Thermal", "counter_thermal", false},
        {"", "ipp://10.0.0.7/kitchen", false},  // no name: the URL is its name
        {"Office Laser", "office_laser", true},
    };
    EXPECT_EQ(findPrinter(printers, "counter_thermal")->displayName(), "Counter Thermal");
    EXPECT_EQ(findPrinter(printers, "Counter Thermal")->url, "counter_thermal");
    EXPECT_EQ(findPrinter(printers, "ipp://10.0.0.7/kitchen")->displayName(), "ipp://10.0.0.7/kitchen");
    EXPECT_FALSE(findPrinter(printers, "Counter"));       // a prefix is no match
    EXPECT_FALSE(findPrinter(printers, "counter thermal"));  // nor another case

    // The choice falls through three steps: the saved printer, then the one flagged as default,
    // then the first in the list. So "Gone" gives office_laser here, but counter_thermal once no
    // printer is flagged, and an empty list gives nothing.
    EXPECT_EQ(preselectPrinter(printers, QString("counter_thermal"))->url, "counter_thermal");
    EXPECT_EQ(preselectPrinter(printers, QString("Gone"))->url, "office_laser");
    EXPECT_EQ(preselectPrinter(printers, std::nullopt)->url, "office_laser");
    const std::vector<platform::PrinterInfo> noDefault = {printers[0], printers[1]};
    EXPECT_EQ(preselectPrinter(noDefault, QString("Gone"))->url, "counter_thermal");
    EXPECT_FALSE(preselectPrinter({}, QString("Counter Thermal")));
}

TEST(ReceiptPrintPieces, PageFormatsHandedToThePrintService) {
    const auto roll = printFormatForPaper("80mm");
    EXPECT_TRUE(roll.isRoll());
    // Sizes are in points, millimetres * 72 / 25.4: 80 mm gives 226.7717, and the 14.1732 margin
    // is 5 mm.
    EXPECT_NEAR(roll.width, 226.7717, 1e-3);
    EXPECT_NEAR(roll.marginLeft, 14.1732, 1e-3);
    const auto narrow = printFormatForPaper("58mm");
    EXPECT_TRUE(narrow.isRoll());
    // The roll called 58mm is laid out 57 mm wide: 57 * 72 / 25.4 = 161.5748.
    EXPECT_NEAR(narrow.width, 161.5748, 1e-3);
    // Spaces and letter case in the paper name do not matter. The sheet is 210 by 297 mm with a 20
    // mm top margin, and unlike a roll it has a fixed height.
    const auto a4 = printFormatForPaper(" A4 ");
    EXPECT_FALSE(a4.isRoll());
    EXPECT_NEAR(a4.width, 595.2756, 1e-3);
    EXPECT_NEAR(a4.height, 841.8898, 1e-3);
    EXPECT_NEAR(a4.marginTop, 56.6929, 1e-3);
}

} // namespace receipt_print_prefs_test
