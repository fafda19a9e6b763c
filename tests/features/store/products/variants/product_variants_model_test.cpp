// The variants step without its screen, against a real database and the fake
// marketplace: the cell keys and texts, the axes as typed, the rebuild, the row save and
// the save that queues "product.variants.sync".
#include "data/local/product_variant_service.h"
#include "features/store/products/variants/product_variants_model.h"
#include "../editor/product_edit_fixture.h"

namespace product_variants_model_test {

using namespace product_edit_test;
namespace pv = product_variants;
using Field = product_variants::Field;

namespace {

// A server-side id. The local ids in these tests are negative, such as the -77 of the moved
// product.
constexpr int64_t kProduct = 501;

// Each test builds its own model on top of this fixture and then compares two views: what the
// model shows, through cell() and names(), and what the database holds, through storedOptions()
// and productRow(). Snacks and outbox rows come from the base fixture.
class VariantsModelTest : public ProductEditFixture {
protected:
    // The stock of 5 is chosen to differ from the option sums below (0, 6 and 7), so a test can
    // tell whether the product's stock was replaced by a sum or left alone.
    void SetUp() override {
        ProductEditFixture::SetUp();
        storedProduct({{"id", kProduct}, {"name", "Tee"}, {"stock", 5.0}});
    }

    // An empty id stands for a product that is not saved yet. The default price of 250 and weight
    // of 0.4 are what the cells of a new option show until something else is typed.
    static ProductVariantsInputs inputs(std::optional<int64_t> id = kProduct, bool hasVariants = true) {
        ProductVariantsInputs in;
        in.storeId = kStore;
        in.productId = id;
        in.productName = "Tee";
        in.defaults.price = 250.0;
        in.defaults.weight = 0.4;
        in.hasVariants = hasVariants;
        return in;
    }
    // A model as the step opens it: loaded.
    std::unique_ptr<ProductVariantsModel> opened(ProductVariantsInputs in = inputs()) {
        auto m = std::make_unique<ProductVariantsModel>(in, page.data());
        // Set before the first read so that no report is missed. The callback captures the
        // fixture, so a model must not outlive it; the tests keep theirs as locals.
        m->onProductStock = [this](double stock) { reportedStocks.push_back(stock); };
        // Waiting here matters: axes typed while the read still runs could be replaced by its
        // result.
        awaitOrFail(m->reload());
        return m;
    }
    // Types the axes into the rows, adding rows as needed.
    static void typeAxes(ProductVariantsModel &m, const std::vector<std::pair<std::string, std::string>> &axes) {
        while (m.axes().size() < axes.size()) m.addAxis();
        // Row i gets axes[i]. Rows beyond the given list keep their content, because this helper
        // only adds rows and does not remove them.
        for (size_t i = 0; i < axes.size(); ++i) {
            m.setAxisNameText(int(i), axes[i].first);
            m.setAxisValuesText(int(i), axes[i].second);
        }
    }
    // The order is kept, so comparing the names also checks the order of the combinations.
    static std::vector<std::string> names(const std::vector<LocalProductOption> &options) {
        std::vector<std::string> out;
        for (const auto &o : options) out.push_back(o.name);
        return out;
    }
    // The reference points into the model's own list. Read the id from it at once and do not hold
    // it across a reload or rebuild, which replaces the options.
    static const LocalProductOption &named(const ProductVariantsModel &m, const std::string &name) {
        for (const auto &o : m.options())
            if (o.name == name) return o;
        // Throwing ends the test with the missing name in the message, where an index into the
        // list would have picked a wrong option quietly.
        throw std::runtime_error("no option " + name);
    }
    // Goes the way of typing in the grid, which marks the row as edited when the field is numeric.
    // Tests that imitate a dialog call setCellText instead, which leaves the row unmarked.
    static void type(ProductVariantsModel &m, const std::string &option, Field f, const std::string &text) {
        m.typeInCell(pv::fieldKey(named(m, option).id, f), text);
    }
    static std::string cell(const ProductVariantsModel &m, const std::string &option, Field f) {
        const std::string *t = m.fieldText(pv::fieldKey(named(m, option).id, f));
        return t ? *t : "<none>";
    }
    // Reads through the service and past the model, so unsaved typing does not show up here.
    std::vector<LocalProductOption> storedOptions(int64_t id = kProduct) {
        return awaitOrFail(ProductVariantService().loadOptions(id, kStore));
    }
    Json productRow(int64_t id = kProduct) {
        return awaitOrFail(
            db().queryFirst("SELECT stock, has_variants FROM catalog_products WHERE id = ?", sqldb::args(id)));
    }
    // Makes every write to the options table fail from now on.
    void failOptionWrites() {
        // SQLite puts the message given to RAISE into the error, which lets a test look for "disk
        // is full" in the snack. A TEMP trigger belongs to the connection that made it, so it only
        // catches writes that go through db(). Deletes have no trigger and still work.
        for (const char *when : {"INSERT", "UPDATE"})
            awaitOrFail(db().execute(std::string("CREATE TEMP TRIGGER fail_options_") + when + " BEFORE " + when +
                                     " ON catalog_product_options BEGIN SELECT RAISE(ABORT, 'disk is full'); END"));
    }

    // Stocks in the order the model reported them; back() is the latest one.
    std::vector<double> reportedStocks;
};

} // namespace

TEST(VariantCells, KeysNumbersAndValueTexts) {
    // Local options have negative ids, so the minus sign is part of the id and must survive the
    // way back through idFromKey.
    EXPECT_EQ(pv::fieldKey(-17, Field::price), "-17:price");
    EXPECT_EQ(pv::fieldKey(42, Field::spec), "42:spec");
    // The id is the part before the colon, or the whole text when there is none. It has to be a
    // number from end to end: "3x:desc" gives 0, not 3, and so does an empty id.
    const std::pair<const char *, int64_t> keys[] = {{"-17:price", -17}, {"42:spec", 42}, {"abc:price", 0},
                                                     {":stock", 0},      {"12", 12},      {"3x:desc", 0}};
    for (const auto &[key, id] : keys) EXPECT_EQ(pv::idFromKey(key), id) << key;

    // Whole numbers lose their decimals and large ones get no exponent, so 1e6 reads "1000000". An
    // absent value gives an empty text while a real 0 gives "0", which keeps the two apart in a
    // cell.
    const std::pair<std::optional<double>, const char *> numbers[] = {
        {std::nullopt, ""}, {12.0, "12"}, {12.5, "12.5"}, {0.0, "0"}, {-3.0, "-3"}, {0.1, "0.1"}, {1e6, "1000000"}};
    for (const auto &[v, text] : numbers) EXPECT_EQ(pv::num(v), text);

    using V = std::vector<std::string>;
    // Split at commas, trim the parts, drop the blank ones. A list of nothing but commas and
    // spaces therefore gives no values at all, and its axis cannot be used.
    EXPECT_EQ(pv::splitValues(" S ,, M,,, L "), (V{"S", "M", "L"}));
    EXPECT_EQ(pv::splitValues("Red"), (V{"Red"}));
    EXPECT_EQ(pv::splitValues(" , ,,"), V{});
    EXPECT_EQ(pv::splitValues(""), V{});
    EXPECT_EQ(pv::joinValues({"S", "M", "L"}), "S, M, L");
    // Options are stored with "_" between their values; the slash is for display only.
    EXPECT_EQ(pv::displayName("S_Red"), "S / Red");
    // The text is trimmed as well as tested for blankness, so "  x " comes back as "x".
    EXPECT_EQ(pv::emptyToNull("  x "), std::optional<std::string>("x"));
    EXPECT_EQ(pv::emptyToNull(" \t "), std::nullopt);
}

TEST(VariantCells, SeedAndReadBackFollowTheCellRules) {
    LocalProductOption o;
    o.id = -9;
    o.weight = 0.0;  // no weight of its own: the default shows and becomes its own
    // Has a default of 30 against it further down, to show that an option's own value wins.
    o.length = 12.0;
    o.sku = "7-900";
    // A blank custom SKU counts as none, so the cell falls back to the system SKU "7-900".
    o.skuCustom = "  ";
    o.batchNo = "B-1";
    o.stock = 3;
    o.stockAlert = 1.5;
    VariantProductDefaults d;
    d.price = 99.0;
    d.weight = 0.25;
    d.length = 30.0;
    // The option has no price, so the default of 99 is shown. The compare price below is set
    // neither on the option nor in the defaults and stays empty.
    EXPECT_EQ(pv::seedText(o, Field::price, d), "99");
    EXPECT_EQ(pv::seedText(o, Field::compare, d), "");
    EXPECT_EQ(pv::seedText(o, Field::weight, d), "0.25");
    EXPECT_EQ(pv::seedText(o, Field::length, d), "12");
    EXPECT_EQ(pv::seedText(o, Field::sku, d), "7-900");
    EXPECT_EQ(pv::seedText(o, Field::batch, d), "B-1");
    EXPECT_EQ(pv::seedText(o, Field::stock, d), "3");
    EXPECT_EQ(pv::seedText(o, Field::alert, d), "1.5");
    EXPECT_EQ(pv::seedText(o, Field::mfg, d), "");

    struct Case {
        Field field;
        const char *text;  // null: the cell has no text
    } cases[] = {{Field::weight, "0.25"}, {Field::price, ""}, {Field::compare, "abc"}, {Field::stock, ""},
                 {Field::alert, "x"},     {Field::sku, "  "}, {Field::batch, " B-2 "}, {Field::desc, "  "},
                 {Field::mfg, nullptr}};
    // The texts are all applied to the same option, so the checks below see the sum of them, and a
    // field without a case must keep its old value.
    for (const auto &c : cases) {
        std::string text = c.text ? c.text : "";
        pv::applyText(o, c.field, c.text ? &text : nullptr);
    }
    // The cell was seeded with the default 0.25, and reading it back makes that the option's own
    // weight in place of 0.
    EXPECT_EQ(o.weight, 0.25);
    // Blank or unreadable text clears a nullable number such as the price ("") or the compare
    // price ("abc"). Stock and alert have no empty state and become 0 instead.
    EXPECT_EQ(o.price, std::nullopt);
    EXPECT_EQ(o.compareAtPrice, std::nullopt);
    EXPECT_EQ(o.stock, 0.0);
    EXPECT_EQ(o.stockAlert, 0.0);
    EXPECT_EQ(o.skuCustom, std::nullopt);
    EXPECT_EQ(o.sku, std::optional<std::string>("7-900"));  // the system SKU stays
    // Typing goes to the custom field, trimmed from " B-2 " to "B-2", and the system batch number
    // beside it is not overwritten.
    EXPECT_EQ(o.batchNoCustom, std::optional<std::string>("B-2"));
    EXPECT_EQ(o.batchNo, std::optional<std::string>("B-1"));
    EXPECT_EQ(o.description, std::nullopt);
    EXPECT_EQ(o.mfgDate, std::nullopt);
    EXPECT_EQ(o.length, 12.0);  // untouched
}

TEST_F(VariantsModelTest, TwoAxesGiveTheirCombinationsAndAnUnnamedAxisIsIgnored) {
    auto m = opened();
    // Variants on with nothing stored: one "Size" axis without values.
    ASSERT_EQ(m->axes().size(), 1u);
    EXPECT_EQ(m->axes()[0].name, "Size");
    EXPECT_TRUE(m->axes()[0].values.empty());
    // The third axis has two values but a blank name. If it counted there would be 2 x 1 x 2 = 4
    // options; the test expects the 2 x 1 = 2 of the named axes.
    typeAxes(*m, {{"Size", " S ,, M,,, "}, {"Color", "Red"}, {"  ", "Cotton, Silk"}});
    const auto typed = m->readAxes();
    ASSERT_EQ(typed.size(), 3u);  // kept as typed, unusable or not
    EXPECT_EQ(typed[0].values, (std::vector<std::string>{"S", "M"}));
    EXPECT_EQ(typed[2].name, "");

    awaitOrFail(m->rebuildOptions());
    EXPECT_FALSE(m->saving());
    EXPECT_EQ(names(m->options()), (std::vector<std::string>{"S_Red", "M_Red"}));
    EXPECT_EQ(names(storedOptions()), (std::vector<std::string>{"S_Red", "M_Red"}));
    EXPECT_EQ(m->axes().size(), 2u);  // the reload shows the axes stored
    // The text was typed as " S ,, M,,, ". After the reload it is built from the stored values, so
    // the stray commas are gone.
    EXPECT_EQ(*m->axisValuesText(0), "S, M");
    EXPECT_EQ(cell(*m, "S_Red", Field::price), "250");
    EXPECT_EQ(cell(*m, "S_Red", Field::weight), "0.4");
    EXPECT_EQ(productRow()["has_variants"], 1);
    // Once a product has options its stock is their sum, here 0 + 0, and the 5 it was stored with
    // is replaced.
    EXPECT_EQ(productRow()["stock"], 0.0);
    EXPECT_EQ(reportedStocks, std::vector<double>{0.0});
    // A rebuild is local. Only saveAndSync queues something for the server.
    EXPECT_TRUE(outboxRows().empty());
}

TEST_F(VariantsModelTest, AReadStartedBeforeALaterOneNeverShowsWhatItRead) {
    ProductVariantsModel m(inputs(), page.data());
    std::vector<std::vector<VariantAxis>> shown;
    // Records the axes at every change signal, not just at the end, because a stale state shown
    // for a moment would be gone by the time the reads have finished.
    QObject::connect(&m, &ProductVariantsModel::changed, [&] { shown.push_back(m.readAxes()); });
    // The step's opening read, the rebuild's write and the rebuild's own read, in that
    // order on the worker: the first read sees the axes from before the write.
    holdDatabase();
    // These three calls must stay in this order while the database is held. It makes the first
    // read run before the write and the second one after it, which is the race under test.
    auto opening = m.reload();
    auto write = ProductVariantService().saveAxesAndRebuild({VariantAxis{std::nullopt, "Size", {"S", "M"}}}, {}, {},
                                                            kProduct, "Tee", kStore);
    auto later = m.reload();
    releaseDatabase();
    awaitOrFail(std::move(write));
    awaitOrFail(std::move(opening));
    awaitOrFail(std::move(later));

    // Without this the loop below would pass when no change was signalled at all.
    ASSERT_FALSE(shown.empty());
    for (const auto &axes : shown) {
        // The first read found no stored axes. Had its result been shown, the axis here would be
        // without values instead of holding S and M.
        ASSERT_EQ(axes.size(), 1u);
        EXPECT_EQ(axes[0].values, (std::vector<std::string>{"S", "M"})) << "a state from before the write was shown";
    }
    EXPECT_EQ(names(m.options()), (std::vector<std::string>{"S", "M"}));
}

TEST_F(VariantsModelTest, TheAxesWaitOnlyWhileTheProductsReadRuns) {
    EXPECT_TRUE(ProductVariantsModel(inputs(std::nullopt), page.data()).loaded());  // nothing to read
    ProductVariantsModel m(inputs(), page.data());
    EXPECT_FALSE(m.loaded());
    awaitOrFail(m.reload());
    EXPECT_TRUE(m.loaded());

    // Another product waits for its own read; one that fails ends the wait too.
    storedProduct({{"id", 502}, {"name", "Shirt"}});
    // With its table renamed the read of product 502 fails, which is how the end of the wait after
    // an error is reached.
    awaitOrFail(db().execute("ALTER TABLE catalog_product_variations RENAME TO variations_away"));
    // Held so that the unloaded state can be seen before the read gets its turn to fail.
    holdDatabase();
    m.setInputs(inputs(502));
    EXPECT_FALSE(m.loaded());
    releaseDatabase();
    // setInputs gives nothing to await, so the end of its read has to be polled for.
    EXPECT_TRUE(pollUntil([&] { return m.loaded(); }));
    awaitOrFail(db().execute("ALTER TABLE variations_away RENAME TO catalog_product_variations"));
}

TEST_F(VariantsModelTest, GenerateWithoutValuesMakesNoOptionsAndClearsTheFlag) {
    // The flag is set to 1 by hand first; otherwise the 0 expected below could simply be the value
    // it started with.
    awaitOrFail(db().execute("UPDATE catalog_products SET has_variants = 1 WHERE id = ?", sqldb::args(kProduct)));
    auto m = opened();
    awaitOrFail(m->rebuildOptions());
    EXPECT_TRUE(m->options().empty());
    EXPECT_EQ(productRow()["has_variants"], 0);
    EXPECT_EQ(productRow()["stock"], 5.0);  // without options the stock stays the product's
    EXPECT_TRUE(m->inputs().hasVariants);  // the switch stays on
    ASSERT_EQ(m->axes().size(), 1u);
    // No axis was stored, so the reload puts the starting "Size" row back, as it does on opening.
    EXPECT_EQ(m->axes()[0].name, "Size");
}

TEST_F(VariantsModelTest, ARebuildKeepsWhatWasTypedAndRemovingAnAxisSeedsFromTheStoredOptions) {
    auto m = opened();
    typeAxes(*m, {{"Size", "S, M"}, {"Color", "Red"}});
    awaitOrFail(m->rebuildOptions());
    type(*m, "S_Red", Field::price, "199.5");
    type(*m, "S_Red", Field::stock, "3");
    type(*m, "M_Red", Field::stock, "4");
    // Two rows, although three cells were typed in: the ids form a set.
    EXPECT_EQ(m->editedOptionIds().size(), 2u);

    // Nothing typed above has been saved yet. The rebuild must carry it over to the options that
    // keep their names, S_Red and M_Red, while the new L_Red starts from the defaults.
    m->setAxisValuesText(0, "S, M, L");
    awaitOrFail(m->rebuildOptions());
    EXPECT_EQ(names(m->options()), (std::vector<std::string>{"S_Red", "M_Red", "L_Red"}));
    EXPECT_EQ(cell(*m, "S_Red", Field::price), "199.5");
    EXPECT_EQ(cell(*m, "S_Red", Field::stock), "3");
    EXPECT_EQ(cell(*m, "M_Red", Field::stock), "4");
    EXPECT_EQ(cell(*m, "L_Red", Field::price), "250");
    EXPECT_EQ(cell(*m, "L_Red", Field::stock), "0");
    // 3 + 4 + 0, so the rebuild has stored the typed stocks too and not just shown them again.
    EXPECT_EQ(productRow()["stock"], 7.0);
    EXPECT_EQ(reportedStocks.back(), 7.0);

    // Unsaved typing goes when an axis is removed: the grid shows the stored options.
    type(*m, "M_Red", Field::stock, "40");
    // Index 1 is Color. Size moves nowhere and keeps its three values.
    m->removeAxis(1);
    ASSERT_EQ(m->axes().size(), 1u);
    EXPECT_EQ(*m->axisNameText(0), "Size");
    EXPECT_EQ(*m->axisValuesText(0), "S, M, L");
    EXPECT_EQ(cell(*m, "M_Red", Field::stock), "4");
    EXPECT_EQ(m->options().size(), 3u);  // nothing stored changes until the next rebuild
}

TEST_F(VariantsModelTest, TheRowSaveStoresTheRowAloneAndQueuesNothing) {
    auto m = opened();
    typeAxes(*m, {{"Size", "S, M"}});
    awaitOrFail(m->rebuildOptions());
    const int64_t s = named(*m, "S").id;
    // Written behind the model's back, with both SKUs set, so the reload can show that the custom
    // one takes precedence and the save can show which of the two gets cleared.
    awaitOrFail(db().execute("UPDATE catalog_product_options SET weight = 0, sku = '7-S', sku_custom = 'TEE-S' "
                             "WHERE id = ?",
                             sqldb::args(s)));
    awaitOrFail(m->reload());
    EXPECT_EQ(cell(*m, "S", Field::weight), "0.4");  // the default shows for a weight of 0
    EXPECT_EQ(cell(*m, "S", Field::sku), "TEE-S");
    type(*m, "S", Field::price, "");
    type(*m, "S", Field::stock, "");
    type(*m, "S", Field::alert, "two");
    type(*m, "M", Field::stock, "9");  // another row, not saved
    m->typeInCell(pv::fieldKey(s, Field::sku), " ");
    m->typeInCell(pv::fieldKey(s, Field::mfg), " 2026-01-31 ");
    // Earlier messages are dropped so that the exact comparison below sees only what the row save
    // says.
    snacks.clear();
    awaitOrFail(m->saveOption(s));
    EXPECT_EQ(snacks.texts(), std::vector<std::string>{"Option saved locally"});
    EXPECT_TRUE(outboxRows().empty());

    const auto rows = storedOptions();
    const auto &saved = rows[0];
    ASSERT_EQ(saved.id, s);
    EXPECT_EQ(saved.price, std::nullopt);
    EXPECT_EQ(saved.stock, 0.0);
    EXPECT_EQ(saved.stockAlert, 0.0);
    // Nobody typed a weight. The cell showed the default of 0.4 for the stored 0, and the save
    // stores what the cell shows.
    EXPECT_EQ(saved.weight, 0.4);
    // The blank text removes the custom SKU, and "7-S" underneath stays as it was.
    EXPECT_EQ(saved.skuCustom, std::nullopt);
    EXPECT_EQ(saved.sku, std::optional<std::string>("7-S"));
    EXPECT_EQ(saved.mfgDate, std::optional<std::string>("2026-01-31"));
    // The 9 typed in row M is still only in the model, so the product's stock below stays at 0 as
    // well.
    EXPECT_EQ(rows[1].stock, 0.0);
    EXPECT_EQ(productRow()["stock"], 0.0);
    // Only numeric typing marks a row; the other cells of the row keep their texts.
    EXPECT_EQ(cell(*m, "S", Field::mfg), " 2026-01-31 ");
    // Saving a row does not take its mark away: S is still in the set next to the unsaved M.
    EXPECT_EQ(m->editedOptionIds(), (std::set<int64_t>{s, named(*m, "M").id}));
}

TEST_F(VariantsModelTest, TheTextDialogOpensWithTheStoredTextUntilTheRowWasTypedIn) {
    auto m = opened();
    typeAxes(*m, {{"Size", "S, M"}});
    awaitOrFail(m->rebuildOptions());
    const int64_t s = named(*m, "S").id;
    const int64_t mid = named(*m, "M").id;
    // Gives both options the same stored text, so any difference between the two dialogs further
    // down comes from the model.
    awaitOrFail(db().execute("UPDATE catalog_product_options SET description = 'Stored text' WHERE store_id = ?",
                             sqldb::args(kStore)));
    awaitOrFail(m->reload());
    EXPECT_TRUE(m->hasText(s, Field::desc));
    EXPECT_FALSE(m->hasText(s, Field::high));

    // Each row's dialog saves a text of its own; only S is then typed in.
    m->setCellText(pv::fieldKey(s, Field::desc), "Dialog text S");
    m->setCellText(pv::fieldKey(mid, Field::desc), "Dialog text M");
    // A number typed anywhere in the row marks it as edited, and that mark decides which text the
    // dialog opens with.
    type(*m, "S", Field::price, "120");
    EXPECT_EQ(m->dialogText(s, Field::desc), "Dialog text S");
    // M holds "Dialog text M" in its cell, yet its row is unmarked, so the dialog starts from the
    // stored text again.
    EXPECT_EQ(m->dialogText(mid, Field::desc), "Stored text");
    EXPECT_TRUE(m->editedOptionIds().count(s));
    EXPECT_FALSE(m->editedOptionIds().count(mid));

    // A text of an option without a stored one shows through its icon.
    m->setCellText(pv::fieldKey(mid, Field::spec), "Cotton");
    EXPECT_TRUE(m->hasText(mid, Field::spec));
}

TEST_F(VariantsModelTest, SaveAndSyncRefusesWithoutAProductOrAUsableAxis) {
    auto none = opened(inputs(std::nullopt));
    // The rebuild and the save refuse an unsaved product with different messages, so both are
    // checked.
    awaitOrFail(none->rebuildOptions());
    EXPECT_EQ(snacks.last()->text, "Save product details first");
    EXPECT_FALSE(awaitOrFail(none->saveAndSync()));
    EXPECT_EQ(snacks.last()->text, "Save product details first, then add variants");

    auto m = opened();
    // One axis has a name but no values, the other a value but no name. Neither is usable alone,
    // and they are not combined into one.
    typeAxes(*m, {{"Size", " , "}, {"", "Red"}});
    EXPECT_FALSE(awaitOrFail(m->saveAndSync()));
    EXPECT_EQ(snacks.last()->text, "Add at least one variant axis with options");
    EXPECT_FALSE(m->saving());
    // The refusal comes before any write, so not even the axes have been stored.
    EXPECT_TRUE(storedOptions().empty());
    EXPECT_TRUE(awaitOrFail(ProductVariantService().loadAxes(kProduct, kStore)).empty());
    EXPECT_TRUE(outboxRows().empty());
}

TEST_F(VariantsModelTest, SaveAndSyncStoresTheTypedRowsAndQueuesOneSync) {
    auto m = opened();
    typeAxes(*m, {{"Size", "S, M"}, {"Color", "Red"}});
    awaitOrFail(m->rebuildOptions());
    type(*m, "S_Red", Field::stock, "3");
    type(*m, "M_Red", Field::stock, "4");
    type(*m, "M_Red", Field::price, "275");
    m->setCellText(pv::fieldKey(named(*m, "M_Red").id, Field::high), "Soft cotton");
    // Typed but not rebuilt: the save rebuilds first; the new option keeps the defaults.
    m->setAxisValuesText(1, "Red, Blue");
    // Offline keeps the push from taking the row out of the outbox before the test has looked at
    // it.
    goOffline();  // the row stays queued to be read
    EXPECT_TRUE(awaitOrFail(m->saveAndSync()));
    EXPECT_FALSE(m->saving());

    const auto synced = queued("product.variants.sync");
    ASSERT_EQ(synced.size(), 1u);
    const Json &p = synced[0];
    EXPECT_EQ(p["product_id"], kProduct);
    EXPECT_EQ(p["has_variants"], true);
    ASSERT_EQ(p["axes"].size(), 2u);
    EXPECT_EQ(p["axes"][1]["values"], Json::array({"Red", "Blue"}));
    // Two sizes times two colors. The old names ending in _Red keep what was typed for them and
    // the two with _Blue are new.
    ASSERT_EQ(p["options"].size(), 4u);
    // Looked up by name so that the checks do not depend on the order of the options in the
    // payload.
    std::map<std::string, Json> byName;
    for (const Json &o : p["options"]) byName[o["name"].get<std::string>()] = o;
    EXPECT_EQ(byName["S_Red"]["stock"], 3.0);
    EXPECT_EQ(byName["M_Red"]["stock"], 4.0);
    EXPECT_EQ(byName["M_Red"]["price"], 275.0);
    EXPECT_EQ(byName["M_Red"]["highlights"], "Soft cotton");
    EXPECT_EQ(byName["S_Blue"]["stock"], 0.0);
    EXPECT_EQ(byName["S_Blue"]["price"], 250.0);
    // 3 + 4 + 0 + 0 = 7: the new options add nothing.
    EXPECT_EQ(productRow()["stock"], 7.0);
    EXPECT_EQ(reportedStocks.back(), 7.0);
    EXPECT_EQ(m->options().size(), 4u);
    EXPECT_EQ(cell(*m, "M_Red", Field::high), "Soft cotton");
}

TEST_F(VariantsModelTest, VariantsOffClearsTheProductsVariantsAndQueuesAnEmptySync) {
    auto m = opened();
    typeAxes(*m, {{"Size", "S, M"}});
    awaitOrFail(m->rebuildOptions());
    ASSERT_EQ(storedOptions().size(), 2u);
    // The axis row still says S, M at this point. The switch alone decides, so those values must
    // not reach the payload.
    m->setHasVariants(false);
    goOffline();
    EXPECT_TRUE(awaitOrFail(m->saveAndSync()));
    EXPECT_TRUE(storedOptions().empty());
    EXPECT_TRUE(awaitOrFail(ProductVariantService().loadAxes(kProduct, kStore)).empty());
    EXPECT_EQ(productRow()["has_variants"], 0);
    const auto synced = queued("product.variants.sync");
    ASSERT_EQ(synced.size(), 1u);
    // Compared as a whole, so an additional key would fail the test. The server gets empty arrays,
    // not missing ones.
    EXPECT_EQ(synced[0], (Json{{"product_id", kProduct}, {"has_variants", false}, {"axes", Json::array()},
                               {"options", Json::array()}}));
}

TEST_F(VariantsModelTest, ASecondSaveWhileOneRunsIsRefusedAtOnce) {
    auto m = opened();
    typeAxes(*m, {{"Size", "S, M"}});
    goOffline();
    // Keeps the first save from finishing before the second call is made.
    holdDatabase();
    auto first = m->saveAndSync();
    // Has to be true as soon as the call returns, before any database work, or a second click
    // could slip in between.
    EXPECT_TRUE(m->saving());
    // This await can only end because the refusal needs no database, which is still held here.
    EXPECT_FALSE(awaitOrFail(m->saveAndSync()));
    awaitOrFail(m->rebuildOptions());  // the rebuild waits for no one either: it does nothing
    releaseDatabase();
    EXPECT_TRUE(awaitOrFail(std::move(first)));
    EXPECT_EQ(queued("product.variants.sync").size(), 1u);
    EXPECT_EQ(storedOptions().size(), 2u);
}

TEST_F(VariantsModelTest, AFailingWriteIsShownAndEndsTheSaving) {
    auto m = opened();
    typeAxes(*m, {{"Size", "S, M"}});
    failOptionWrites();
    // The failure does not come out of the awaited call; it ends up in the snack, and saving()
    // must be false again so that the buttons work.
    awaitOrFail(m->rebuildOptions());
    EXPECT_FALSE(m->saving());
    ASSERT_TRUE(snacks.last());
    // rfind with position 0 returns 0 only when the text starts with the prefix.
    EXPECT_EQ(snacks.last()->text.rfind("Variants save failed: ", 0), 0u) << snacks.last()->text;
    EXPECT_NE(snacks.last()->text.find("disk is full"), std::string::npos) << snacks.last()->text;
    EXPECT_TRUE(storedOptions().empty());  // the rebuild is one transaction

    snacks.clear();
    EXPECT_FALSE(awaitOrFail(m->saveAndSync()));
    EXPECT_FALSE(m->saving());
    ASSERT_TRUE(snacks.last());
    EXPECT_EQ(snacks.last()->text.rfind("Variants save failed: ", 0), 0u);
    // The sync belongs to a successful write. A failed one must not tell the server about options
    // that were not stored.
    EXPECT_TRUE(queued("product.variants.sync").empty());
}

TEST_F(VariantsModelTest, AProductMovedToItsServerIdKeepsItsVariants) {
    // The editor took the local id; the push moved the product meanwhile.
    storedProduct({{"id", -77}, {"name", "Kurta"}, {"stock", 2.0}});
    auto m = opened(inputs(-77));
    typeAxes(*m, {{"Size", "S, M"}});
    awaitOrFail(m->rebuildOptions());
    // From here on the product lives under 880, while the model was opened with -77 and has not
    // been told.
    ASSERT_TRUE(awaitOrFail(CatalogRepository::remapProductAfterSync(-77, 880, std::nullopt, std::nullopt, kStore)));
    type(*m, "S", Field::stock, "6");
    goOffline();
    EXPECT_TRUE(awaitOrFail(m->saveAndSync()));
    EXPECT_EQ(names(storedOptions(880)), (std::vector<std::string>{"S", "M"}));
    // 6 + 0. The stock typed after the move was stored under the new id.
    EXPECT_EQ(productRow(880)["stock"], 6.0);
    const Json left = awaitOrFail(
        db().queryFirst("SELECT COUNT(*) AS c FROM catalog_product_options WHERE product_id = -77"));
    // Writing with the id the model was opened with would have left option rows here that belong
    // to no product.
    EXPECT_EQ(left["c"], 0);
    const auto synced = queued("product.variants.sync");
    ASSERT_EQ(synced.size(), 1u);
    EXPECT_EQ(synced[0]["product_id"], 880);
    EXPECT_EQ(m->options().size(), 2u);
}

TEST_F(VariantsModelTest, ANewProductIdReloadsUnlessASaveFollowsAtOnce) {
    storedProduct({{"id", 502}, {"name", "Shirt"}});
    auto m = opened();
    typeAxes(*m, {{"Size", "S, M"}});
    awaitOrFail(m->rebuildOptions());
    type(*m, "S", Field::stock, "3");
    // The generation changes when the texts are seeded anew, so an unchanged number proves that no
    // reload took place.
    const uint64_t before = m->textsGeneration();
    m->setInputs(inputs(kProduct), true);  // the same id: nothing to load
    m->setInputs(inputs(502), false);
    // A reload would arrive later through the event loop; this gives it time to show up before the
    // check.
    testing_support::spinFor(std::chrono::milliseconds(50));
    EXPECT_EQ(m->textsGeneration(), before);
    EXPECT_EQ(m->inputs().productId, std::optional<int64_t>(502));
    // The model is at 502 now, so 501 is a new id again, and this time the reload is asked for.
    m->setInputs(inputs(kProduct), true);
    ASSERT_TRUE(pollUntil([&] { return m->textsGeneration() != before; }));
    EXPECT_EQ(cell(*m, "S", Field::stock), "0");  // a reload shows what is stored
}

} // namespace product_variants_model_test
