// The rules of label printing that need no screen: the preselected printer, the paper a
// template starts on, scale steps, the quantity text, the template filter and subtitle,
// the saved preferences, and the parts of a print too long for one document.
#include "label_print_fixture.h"

#include <gtest/gtest.h>

namespace label_print_rules_test {

using namespace label_print;
using Helper = ProductLabelPrintHelper;

namespace {

// Calls the fixture's static helper, so these tests get printer lists without building its window
// or fake print service.
std::vector<platform::PrinterInfo> named(std::initializer_list<const char *> names) {
    return label_print_fixture::LabelPrintFixture::printers(names);
}

// Reduces the pick to its name so one EXPECT_EQ covers both outcomes; nullopt means no printer was
// picked at all.
std::optional<QString> pickedName(const std::vector<platform::PrinterInfo> &printers, std::optional<QString> saved) {
    const auto p = Helper::pickPreferredPrinter(printers, saved);
    if (!p) return std::nullopt;
    return p->name;
}

// Preferences that fail on every read and write.
class BrokenPreferences : public platform::PreferenceStore {
public:
    // Marked noreturn so the overrides below that owe a value can end in this call without a
    // return statement.
    [[noreturn]] static void fail() { throw std::runtime_error("preference file locked"); }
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

} // namespace

TEST(LabelPrintRules, PreferredPrinterSavedExactlyElseKeywordRankElseFirst) {
    const auto three = named({"Office", "Barcode 2", "Shelf Label"});
    EXPECT_EQ(pickedName(three, std::nullopt), "Shelf Label");  // "label" outranks "barcode"
    EXPECT_EQ(pickedName(three, QStringLiteral("Office")), "Office");
    EXPECT_EQ(pickedName(three, QStringLiteral("office")), "Shelf Label");  // case matters
    EXPECT_EQ(pickedName(three, QStringLiteral("   ")), "Shelf Label");
    EXPECT_EQ(pickedName(three, QStringLiteral("Gone Printer")), "Shelf Label");
    // The list order loses to the keyword: "Front Label" comes second and still wins. With no
    // keyword in any name, as in "Office" and "HP Laser" below, the first printer is taken.
    EXPECT_EQ(pickedName(named({"Zebra ZD220", "Front Label"}), std::nullopt), "Front Label");
    // The winner here has no "label" in its name, so something else in it ranks at least as high
    // as that word.
    EXPECT_EQ(pickedName(named({"TVS POS-L-58", "Front Label"}), std::nullopt), "TVS POS-L-58");
    EXPECT_EQ(pickedName(named({"Office", "HP Laser"}), std::nullopt), "Office");
    // An empty list gives nothing, even with a saved name.
    EXPECT_EQ(pickedName({}, QStringLiteral("Office")), std::nullopt);
}

TEST(LabelPrintRules, PaperFollowsTheSavedKeyThenTheTemplateSizeThen50x25) {
    const auto sized = [](double w, double h) { return Json{{"width", w}, {"height", h}}; };
    // The match has a tolerance: 50.5 is 0.5 mm off 50 and 25.4 is 0.4 mm off 25, and both pass. A
    // width of 50.6, at 0.6 mm off, no longer matches.
    EXPECT_EQ(initialPaperKey(std::nullopt, sized(50.5, 25.4)), "50x25");
    EXPECT_EQ(initialPaperKey(std::nullopt, sized(38, 25)), "38x25");
    EXPECT_EQ(initialPaperKey(std::nullopt, sized(58, 40)), "58x40");
    // Asks the matcher directly, because the fallback paper is also 50x25: the next line alone
    // could not tell a match from the default.
    EXPECT_EQ(paperKeyMatchingTemplate(sized(50.6, 25)), std::nullopt);
    EXPECT_EQ(initialPaperKey(std::nullopt, sized(50.6, 25)), "50x25");
    EXPECT_EQ(paperKeyMatchingTemplate(sized(210, 297)), std::nullopt);  // never A4 by size
    // A saved paper key wins over a template size that matches another paper. The saved word
    // "template" does not count as a paper, so the size decides again.
    EXPECT_EQ(initialPaperKey(QStringLiteral("a4"), sized(38, 25)), "a4");
    EXPECT_EQ(initialPaperKey(QStringLiteral("template"), sized(38, 25)), "38x25");
    EXPECT_EQ(initialPaperKey(std::nullopt, Json::object()), "50x25");
    EXPECT_EQ(paperTable().size(), 7u);
    EXPECT_EQ(paperFor("58x40")->label, QStringLiteral("58 × 40 mm (thermal)"));
    EXPECT_EQ(printedText(*paperFor("58x40"), "LBL"), QStringLiteral("Printed 58×40 mm → LBL"));
}

TEST(LabelPrintRules, ScaleStepsStopAtTheBoundsAndRoundToTwoDecimals) {
    // At a bound the step yields nullopt rather than the unchanged scale, so a caller must check
    // before dereferencing.
    EXPECT_EQ(bumpedScale(1.4, +0.05), std::nullopt);
    EXPECT_EQ(bumpedScale(0.7, -0.05), std::nullopt);
    ASSERT_TRUE(bumpedScale(0.95, +0.05));
    EXPECT_EQ(*bumpedScale(0.95, +0.05), 1.0);  // exactly, not 1.0000000000000002
    EXPECT_EQ(scalePercent(*bumpedScale(0.95, +0.05)), "100%");
    // A step that overshoots is cut to the bound instead of refused: 1.38 + 0.05 = 1.43 becomes
    // 1.4.
    EXPECT_EQ(*bumpedScale(1.38, +0.05), 1.4);
    EXPECT_EQ(*bumpedScale(0.7, +0.05), 0.75);
    EXPECT_EQ(scalePercent(0.85), "85%");
}

TEST(LabelPrintRules, QuantityTextReadsAsAWholeNumberWithin1To500) {
    // Text that is no whole number reads as 1, so "2.5" is not cut to 2. Whole numbers are
    // clamped: "-5" goes up to 1, "501" down to 500. The twenty-digit text overflows an integer
    // and therefore counts as unreadable, giving 1 and not 500.
    const std::vector<std::pair<QString, int>> cases = {{"", 1},      {"abc", 1},  {"2.5", 1}, {"0", 1},
                                                        {"-5", 1},    {"501", 500}, {" 12 ", 12}, {"500", 500},
                                                        {"99999999999999999999", 1}};
    for (const auto &[text, want] : cases) EXPECT_EQ(readQuantity(text), want) << text.toStdString();
}

TEST(LabelPrintRules, TemplateFilterSubtitleAndSameIdSelection) {
    // The third row has only an id, so the filter, title and subtitle must cope with missing
    // fields.
    const std::vector<Json> rows = {Json{{"id", 1}, {"name", "Shelf 50x25"}, {"width", 50}, {"height", 25},
                                         {"labels_per_row", 2}},
                                    Json{{"id", 2}, {"name", "QR 38x25"}, {"width", 38.4}, {"height", 25}},
                                    Json{{"id", 3}}};
    EXPECT_EQ(filterTemplates(rows, "   ").size(), 3u);
    EXPECT_EQ(filterTemplates(rows, "zzz").size(), 0u);
    ASSERT_EQ(filterTemplates(rows, " sHELF ").size(), 1u);
    EXPECT_EQ(filterTemplates(rows, "x25").size(), 2u);
    EXPECT_EQ(templateSubtitle(rows[0]), QStringLiteral("50×25 mm · 2 / row"));
    // The subtitle shows 38.4 as 38, and a row without labels_per_row counts as one per row.
    EXPECT_EQ(templateSubtitle(rows[1]), QStringLiteral("38×25 mm · 1 / row"));
    EXPECT_EQ(templateSubtitle(rows[2]), QStringLiteral("?×? mm · 1 / row"));
    EXPECT_EQ(templateTitle(rows[2]), "Template");
    // Equal ids are enough, whatever the names say. Rows without an id match when their contents
    // are equal, as the two "unsaved" rows show.
    EXPECT_TRUE(sameTemplate(Json{{"id", 1}, {"name", "copy"}}, rows[0]));
    EXPECT_FALSE(sameTemplate(rows[1], rows[0]));
    EXPECT_TRUE(sameTemplate(Json{{"name", "unsaved"}}, Json{{"name", "unsaved"}}));
    EXPECT_FALSE(sameTemplate(Json{{"name", "a"}}, Json{{"name", "b"}}));
    LocalProduct bare;
    EXPECT_EQ(productLine(bare), QStringLiteral("SKU: — · ₹0.00"));
    EXPECT_EQ(productLine(ProductLabelPrintHelper::sampleProduct()), QStringLiteral("SKU: 511-1979 · ₹49.00"));
}

TEST(LabelPrintRules, PreferencesAreGlobalBoundedAndWrittenOneByOne) {
    testing_support::TestEnv env;
    // The defaults have to be read before the first save below changes the store.
    EXPECT_EQ(Helper::savedLabelPrinterName(), std::nullopt);
    EXPECT_EQ(Helper::savedLabelPaper(), std::nullopt);
    EXPECT_EQ(Helper::savedLabelScale(), 1.0);
    EXPECT_TRUE(Helper::savedLabelDirect());

    Helper::saveLabelPrintSettings({QStringLiteral(" LBL "), QStringLiteral("   "), std::nullopt, std::nullopt});
    EXPECT_EQ(Helper::savedLabelPrinterName(), QStringLiteral(" LBL "));  // stored untrimmed
    EXPECT_EQ(Helper::savedLabelPaper(), std::nullopt);                  // a blank key is not written
    Helper::saveLabelPrintSettings({std::nullopt, std::nullopt, 3.0, false});
    // Read straight from the store, past the helper's own clamp on reading, to show that 3.0 was
    // already bounded when written.
    EXPECT_EQ(platform::Registry::preferences().getDouble("label_print_scale"), 1.4);
    EXPECT_FALSE(Helper::savedLabelDirect());
    // Written past the helper, so an out-of-range value really is stored and the clamp on reading
    // is what gets tested.
    platform::Registry::preferences().setDouble("label_print_scale", 0.2);
    EXPECT_EQ(Helper::savedLabelScale(), 0.7);
    platform::Registry::preferences().setDouble("label_print_scale", 3.0);
    EXPECT_EQ(Helper::savedLabelScale(), 1.4);

    // Comes last because it replaces the store the checks above rely on. From here reads fall back
    // to the defaults and a failed save must not throw.
    platform::Registry::setPreferences(std::make_shared<BrokenPreferences>());
    EXPECT_EQ(Helper::savedLabelPrinterName(), std::nullopt);
    EXPECT_EQ(Helper::savedLabelScale(), 1.0);
    EXPECT_TRUE(Helper::savedLabelDirect());
    EXPECT_NO_THROW(Helper::saveLabelPrintSettings({QStringLiteral("LBL"), QStringLiteral("a4"), 1.0, true}));
}

TEST(LabelPrintRules, PrintPartsKeepEveryLabelWithin200PagesEach) {
    using label_print_fixture::LabelPrintFixture;
    // Returns the label count of each part, in print order.
    const auto parts = [](int perRow, int quantity, bool fill) {
        LabelPrintInputs in = label_fixtures::inputs(LabelPrintFixture::row(1, "T", perRow), quantity, fill);
        std::vector<int> out;
        for (const LabelPrintInputs &p : LabelPdfRenderer::printParts(in)) {
            // Filling is done once, before the split; a part that filled again could print extra
            // labels.
            EXPECT_FALSE(p.fillEachRow);
            out.push_back(p.quantity);
        }
        return out;
    };
    EXPECT_EQ(parts(1, 1, true), std::vector<int>({1}));
    EXPECT_EQ(parts(1, 200, false), std::vector<int>({200}));
    EXPECT_EQ(parts(1, 500, false), std::vector<int>({200, 200, 100}));
    // Two per row makes 200 pages hold 400 labels. 401 filled up to whole rows is 402, which
    // leaves 2 for the second part; unfilled, as in the next line, 1 is left.
    EXPECT_EQ(parts(2, 401, true), std::vector<int>({400, 2}));  // filled to 402 first
    EXPECT_EQ(parts(2, 401, false), std::vector<int>({400, 1}));
    EXPECT_EQ(parts(3, 7, true), std::vector<int>({9}));
    EXPECT_EQ(parts(4, 1, false), std::vector<int>({1}));
}

} // namespace label_print_rules_test
