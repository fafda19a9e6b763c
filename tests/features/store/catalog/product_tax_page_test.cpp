// The tax packs page: its texts and the apply selection without a screen, then the page
// driven through its real widgets over the local database and the fake marketplace.
#include "features/store/catalog/product_tax_page.h"
#include "catalog_page_fixture.h"
#include "core/utils/crash_log.h"
#include "core/widgets/pickers/pos_dropdown.h"
#include "support/crash_log_entries.h"

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace product_tax_page_test {

using namespace catalog_page_test;
using namespace product_tax_detail;

namespace {

// Builds a product in memory for the pure text and selection tests. A missing SKU (nullopt) and an
// empty one ("") stay different values here, so the tests can pass both forms.
LocalProduct product(int64_t id, const std::string &name, std::optional<std::string> sku = std::nullopt,
                     std::optional<double> price = std::nullopt) {
    LocalProduct p;
    p.id = id;
    p.storeId = kStore;
    p.name = name;
    p.sku = std::move(sku);
    p.price = price;
    return p;
}

} // namespace

// ---- Texts of a card ----------------------------------------------------------------

TEST(TaxPackTexts, RateText) {
    // Whole rates lose their decimals whether stored as 18 or 18.0, and others get exactly two, so
    // 12.5 reads 12.50%. Null and text count as zero, and negative zero must not print a minus
    // sign.
    const std::pair<Json, const char *> cases[] = {
        {18, "18%"},     {18.0, "18%"},        {0.25, "0.25%"}, {12.5, "12.50%"}, {5, "5%"},
        {2.5, "2.50%"},  {Json(nullptr), "0%"}, {-0.0, "0%"},    {"abc", "0%"},
    };
    for (const auto &[rate, want] : cases) EXPECT_EQ(rateText(rate), want) << rate.dump();
}

// The components column holds JSON as text, so each case passes a string that still has to be
// parsed. The line is built from that list, and the pack's full name stands in when the text can't
// be used.
TEST(TaxPackTexts, ComponentsLineAndItsFallbacks) {
    // The default full name differs from every line built from components, so a case that expects
    // it proves that the fallback ran.
    const auto pack = [](Json components, Json fullName = "GST 18% (CGST 9% + SGST 9%)") {
        return Json{{"id", 1}, {"full_name", std::move(fullName)}, {"components", std::move(components)}};
    };
    // An empty list is valid and gives an empty line without falling back. Broken JSON, an object
    // in place of an array, an array with one element that is no object, an empty string and null
    // all fall back to the full name. With that null as well, the line is empty.
    const std::pair<Json, const char *> cases[] = {
        {pack(R"([{"name":"CGST","rate":9,"trade_case":"intra_state"},)"
              R"({"name":"SGST","rate":9,"trade_case":"intra_state"}])"),
         "CGST 9% (intra_state), SGST 9% (intra_state)"},
        // The rate as the token it was stored as; an empty trade case adds nothing.
        {pack(R"([{"name":"A","rate":9.0},{"name":"B","rate":"9"},{"name":"C","rate":9.5,"trade_case":""}])"),
         "A 9.0%, B 9%, C 9.5%"},
        {pack(R"([{"name":"CGST"}])"), "CGST 0%"},
        {pack(R"([{"rate":5}])"), " 5%"},
        {pack("[]"), ""},
        {pack("x{"), "GST 18% (CGST 9% + SGST 9%)"},
        {pack(R"({"name":"CGST"})"), "GST 18% (CGST 9% + SGST 9%)"},
        {pack(R"([{"name":"CGST","rate":9},"SGST"])"), "GST 18% (CGST 9% + SGST 9%)"},
        {pack(""), "GST 18% (CGST 9% + SGST 9%)"},
        {pack(Json(nullptr)), "GST 18% (CGST 9% + SGST 9%)"},
        {pack("x{", Json(nullptr)), ""},
    };
    for (const auto &[row, want] : cases) EXPECT_EQ(componentsLine(row), want) << row.dump();
}

TEST(TaxPackTexts, DefaultsUsageAndSubtitles) {
    const Json bare = Json{{"id", 3}};
    EXPECT_EQ(packName(bare), "Tax Pack");
    EXPECT_EQ(countryCode(bare), "IN");
    EXPECT_EQ(productCount(bare), 0);
    EXPECT_EQ(rateText(json_util::get(bare, "rate")), "0%");
    EXPECT_EQ(usageText(3), "Used on 3 product(s)");
    EXPECT_EQ(usageText(0), "Used on 0 product(s)");
    EXPECT_EQ(usageText(-2), "Used on 0 product(s)");
    EXPECT_EQ(productSubtitle(product(1, "Tea", "T-1", 12.5)), "SKU: T-1 \u00b7 \u20b912.50");
    // An empty SKU reads N/A just like a missing one, and no price reads as 0.00. The second
    // argument is put before the price; the assigned products dialog uses it, the apply dialog
    // does not.
    EXPECT_EQ(productSubtitle(product(1, "Tea", "", std::nullopt), "Price: "), "SKU: N/A \u00b7 Price: \u20b90.00");
}

// ---- The apply selection and the request ------------------------------------------

TEST(TaxApplySelection, FilterTicksAndTheIdsSent) {
    // The selection starts on "all products", where the list to send is empty by rule. Ticks are
    // kept in the order they were made, apart from the search, which changes only what is listed.
    ApplySelection s({product(1, "Abc Tea", "T-1"), product(2, "Bread", "ABC-2"), product(3, "Milk", std::nullopt)});
    EXPECT_TRUE(s.applyAll());
    EXPECT_TRUE(s.productIdsToSend().empty());
    s.setApplyAll(false);
    s.setTicked(2, true);
    s.setTicked(1, true);
    s.setTicked(2, true);  // ticking again keeps the first place
    s.setSearch("  aBc ");
    std::vector<int64_t> listed;
    // The search is trimmed and ignores case. For "  aBc " product 1 matches by its name and
    // product 2 by its SKU "ABC-2", and the result keeps the order of the products, not that of
    // the ticks.
    for (const LocalProduct *p : s.filtered()) listed.push_back(p->id);
    EXPECT_EQ(listed, (std::vector<int64_t>{1, 2}));
    s.setTicked(3, true);  // hidden rows keep their ticks too
    s.setTicked(3, false);
    s.setSearch("");
    EXPECT_EQ(s.filtered().size(), 3u);
    // The ticks were 2, 1, 2 again, then 3 on and off. The repeat adds nothing and moves nothing,
    // and unticking 3 takes it out, which leaves 2, 1.
    EXPECT_EQ(s.productIdsToSend(), (std::vector<int64_t>{2, 1}));
    s.setSearch("zzz");
    EXPECT_TRUE(s.filtered().empty());
    // Back to all: nothing listed goes, whatever was ticked.
    s.setApplyAll(true);
    // Going back to "all" empties only what is sent. The two ticks are still stored, so switching
    // "all" off again would find them.
    EXPECT_TRUE(s.productIdsToSend().empty());
    EXPECT_EQ(s.ticked().size(), 2u);
}

TEST(TaxCustomRequest, TrimmedUpperCasedAndARateThatIsNoNumberIsZero) {
    // A name of blanks gives no request at all. It is the one input in this test that is refused;
    // a bad rate or an empty country still gives a request.
    EXPECT_FALSE(buildRequest("   ", "5", "IN", "", "intra_state"));
    const auto r = buildRequest(" Special Cess ", "abc", " in ", "  to sell abroad ", "export");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->name, "Special Cess");
    EXPECT_EQ(r->countryCode, "IN");
    EXPECT_EQ(r->reason, "to sell abroad");
    EXPECT_EQ(r->tradeCase, "export");
    EXPECT_EQ(r->rate, 0.0);
    // The rate text is trimmed before it is read as a number, so " 12.5 " gives 12.5 and not the
    // zero that "abc" gives.
    EXPECT_EQ(buildRequest("X", " 12.5 ", "", "", "import")->rate, 12.5);
    // An emptied country stays empty here. The IN that countryCode gives for a pack row without a
    // country is not applied to a request.
    EXPECT_EQ(buildRequest("X", "", "", "", "import")->countryCode, "");
    std::vector<QString> values;
    // Each trade case pairs the value that goes into the request with the label the user sees. The
    // order counts too, as the whole list is compared.
    for (const auto &tc : tradeCases()) values.push_back(tc.first + "=" + tc.second);
    EXPECT_EQ(values, (std::vector<QString>{"intra_state=Intra-state (Within State)",
                                            "inter_state=Inter-state (Between States)",
                                            "export=Export (International)", "import=Import"}));
}

// ---- The page through its widgets --------------------------------------------------

namespace {

// Drives the real page: rows go straight into the local tables, openPage shows the page over them,
// and the helpers find controls by object name and by the id property on a card or tick. Results
// are then read from the widgets, the product rows and the queued payloads.
class ProductTaxPageTest : public CatalogPageFixture {
protected:
    // Writes neither components nor a full name, so a card made from such a row has no components
    // line. The count is only the stored number; what the card shows comes from the product rows.
    static void putPack(int64_t id, const std::string &name, double rate, int64_t count = 0) {
        put("catalog_taxes", Json{{"id", id}, {"name", name}, {"rate", rate}, {"country_code", "IN"},
                                  {"product_count", count}});
    }
    static void putProduct(int64_t id, const std::string &name, std::optional<int64_t> pack,
                           std::string sku = "", double price = 0) {
        // The row below is inserted straight through the database, so the repository has to be
        // told separately that this store's products changed.
        CatalogRepository::markProductsChanged(kStore);
        Json row{{"id", id}, {"store_id", kStore}, {"name", name}, {"synced_at", "2026-01-01T00:00:00.000"}};
        // The pack, SKU and price columns are left out of the row when not given, so the page has
        // to cope with products that lack them.
        if (pack) row["tax_pack_id"] = *pack;
        if (!sku.empty()) row["sku"] = sku;
        if (price != 0) row["price"] = price;
        awaitOrFail(AppDatabase::instance().insert("catalog_products", row));
    }
    // Gives nullopt both for a product without a pack and for a product that is not there. A test
    // that expects nullopt should therefore have put the product in first.
    static std::optional<int64_t> packOf(int64_t productId) {
        const auto row = rowOf("catalog_products", productId);
        return row ? json_util::asInt((*row)["tax_pack_id"]) : std::nullopt;
    }

    // The load ends some time after the page is shown, so this waits for it. The page has to be
    // shown as well, because Qt reports a child as visible only when its parents are, and onCard
    // and many checks rely on that.
    ProductTaxPage *openPage() {
        page_ = new ProductTaxPage(kStore, page);
        page_->resize(1100, 700);
        page_->show();
        EXPECT_TRUE(pollUntil([&] { return !page_->loading(); }));
        return page_;
    }
    // The control of that name on the card of the pack.
    template <typename W = QWidget> W *onCard(int64_t packId, const char *name) const {
        // findChildren also returns hidden cards, so those are skipped. The result is null when
        // the pack has no visible card or when its card lacks a control of that name and type;
        // tests use the second case to prove that a button or line was not built.
        for (auto *card : page_->findChildren<QWidget *>("taxPackCard"))
            if (card->isVisible() && card->property("packId").toLongLong() == packId)
                return card->findChild<W *>(name);
        return nullptr;
    }
    // The usage control has one object name but two possible types: a button when it can be
    // clicked, a plain label when it can't. The "link:" prefix lets one string comparison check
    // both the type and the text.
    QString usage(int64_t packId) const {
        if (auto *b = onCard<QPushButton>(packId, "taxPackUsage")) return "link:" + b->text();
        if (auto *l = onCard<QLabel>(packId, "taxPackUsage")) return l->text();
        return "<none>";
    }
    static void click(QWidget *w) {
        // A failed ASSERT leaves only this helper, not the test that called it. Tests therefore
        // assert on a dialog before they click anything inside it.
        ASSERT_TRUE(w);
        // A check box takes clicks on its box and text only, which a wide row leaves at its left.
        const QPoint at = qobject_cast<QCheckBox *>(w) ? QPoint(8, w->height() / 2) : w->rect().center();
        QTest::mouseClick(w, Qt::LeftButton, {}, at);
    }
    // Waits for the dialog to appear instead of expecting it right after the click. It returns
    // null when the wait runs out, so callers assert on the result before using it.
    QDialog *dialog(const char *name) {
        QDialog *d = nullptr;
        pollUntil([&] { return (d = shownDialogNamed(name)) != nullptr; });
        return d;
    }
    // Finds the tick by product id, hidden rows included, so a test can check that the search hid
    // a row and that the row kept its tick.
    static QCheckBox *tickOf(QDialog *d, int64_t productId) {
        for (auto *t : d->findChildren<QCheckBox *>("taxApplyTick"))
            if (t->property("productId").toLongLong() == productId) return t;
        return nullptr;
    }
    // Both conditions are needed. Before the reload begins the page is not loading either, so that
    // check alone could pass on the old cards; the caller's condition has to be one that only the
    // new data meets.
    void waitReloaded(const std::function<bool()> &shows) {
        ASSERT_TRUE(pollUntil([&] { return !page_->loading() && shows(); }));
    }

    // Set by openPage, which has to run before onCard, usage or waitReloaded, as they use it
    // without a null check.
    ProductTaxPage *page_ = nullptr;
};

} // namespace

TEST_F(ProductTaxPageTest, NoPacksShowsTheBannerTheRequestButtonAndTheNotice) {
    openPage();
    EXPECT_EQ(page_->findChild<QLabel *>("taxPageTitle")->text(), "Manage Product Taxes");
    auto *sync = page_->findChild<QToolButton *>("taxPageSync");
    ASSERT_TRUE(sync);
    EXPECT_EQ(sync->toolTip(), "Sync Taxes from Server");
    EXPECT_TRUE(sync->isEnabled());
    EXPECT_EQ(page_->findChild<QLabel *>("taxPageBannerText")->text(),
              "Apply a tax pack from the catalog. You cannot create tax rates here \u2014 request a custom pack if you "
              "need one.");
    EXPECT_EQ(page_->findChild<QPushButton *>("taxPageRequest")->text(), "Request custom tax");
    auto *notice = page_->findChild<QLabel *>("taxPageEmptyText");
    ASSERT_TRUE(notice);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->text(),
              "No tax packs synced for this country yet. Click the sync icon above to fetch official tax packs.");
    EXPECT_TRUE(page_->findChildren<QWidget *>("taxPackCard").isEmpty());
}

TEST_F(ProductTaxPageTest, OneCardPerPackOfTheStoreWithItsLinesAndButtons) {
    // The usage follows the products this device holds, not the count the last pull stored.
    putPack(5, "GST 18", 18, 9);
    // Three products against a stored count of 9: the card must say 3, which shows that the number
    // comes from the product rows.
    for (int64_t id : {21, 22, 23}) putProduct(id, "P" + std::to_string(id), 5);
    put("catalog_taxes", Json{{"id", 6}, {"rate", 2.5}, {"full_name", "Odd pack"}, {"components", "x{"}});
    // An empty components list means there is nothing to show, so "Hidden" must not appear and no
    // label is built. The row has no rate either, which reads as 0%.
    put("catalog_taxes", Json{{"id", 7}, {"name", "Cess"}, {"country_code", "US"}, {"components", "[]"},
                              {"full_name", "Hidden"}, {"product_count", 0}});
    // Belongs to store 8, so it is missing from the first list and becomes the only pack once the
    // page is switched to that store.
    put("catalog_taxes", Json{{"id", 9}, {"store_id", 8}, {"name", "Other store"}});
    openPage();
    ASSERT_EQ(page_->packs().size(), 3u);
    // By name without regard to case: Cess, GST 18, then the nameless one.
    QStringList names;
    for (auto *card : page_->findChildren<QWidget *>("taxPackCard"))
        names << card->findChild<QLabel *>("taxPackName")->text();
    EXPECT_EQ(names.join('|'), "Tax Pack|Cess|GST 18");

    EXPECT_EQ(onCard<QLabel>(5, "taxPackRate")->text(), "18%");
    EXPECT_EQ(onCard<QLabel>(5, "taxPackCountry")->text(), "IN");
    EXPECT_EQ(onCard<QLabel>(5, "taxPackComponents"), nullptr);
    EXPECT_EQ(usage(5), "link:Used on 3 product(s)");
    EXPECT_EQ(onCard<QPushButton>(5, "taxPackApply")->text(), "Apply");
    EXPECT_EQ(onCard<QPushButton>(5, "taxPackRemove")->text(), "Remove");

    EXPECT_EQ(onCard<QLabel>(6, "taxPackRate")->text(), "2.50%");
    EXPECT_EQ(onCard<QLabel>(6, "taxPackCountry")->text(), "IN");
    EXPECT_EQ(onCard<QLabel>(6, "taxPackComponents")->text(), "Odd pack");
    EXPECT_EQ(usage(6), "Used on 0 product(s)");
    // A pack that no product uses has nothing to remove, so the button is not built at all, and
    // its usage is a label instead of a link.
    EXPECT_EQ(onCard<QPushButton>(6, "taxPackRemove"), nullptr);

    EXPECT_EQ(onCard<QLabel>(7, "taxPackCountry")->text(), "US");
    EXPECT_EQ(onCard<QLabel>(7, "taxPackComponents"), nullptr);
    EXPECT_EQ(onCard<QLabel>(7, "taxPackRate")->text(), "0%");

    // Another store id reads that store's packs.
    page_->setStoreId(8);
    // Waiting for one pack as well as for the end of loading makes sure the new store's list is
    // in, since the old list had three.
    ASSERT_TRUE(pollUntil([&] { return !page_->loading() && page_->packs().size() == 1; }));
    EXPECT_EQ(page_->packs()[0]["name"], "Other store");
}

TEST_F(ProductTaxPageTest, ApplyToTheTickedProductsInTickOrder) {
    putPack(5, "GST 18", 18, 0);
    putProduct(11, "Abc Tea", std::nullopt, "T-1", 12.5);
    putProduct(12, "Bread", std::nullopt, "ABC-2");
    putProduct(13, "Milk", std::nullopt);
    openPage();
    click(onCard(5, "taxPackApply"));
    QDialog *d = dialog("taxApplyDialog");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->windowTitle(), "Apply GST 18");
    EXPECT_EQ(d->width(), 520);
    auto *all = d->findChild<QCheckBox *>("taxApplyAll");
    EXPECT_EQ(all->text(), "All products in this store");
    EXPECT_TRUE(all->isChecked());
    auto *search = d->findChild<QLineEdit *>("taxApplySearch");
    // The search field and the list belong to picking single products, so they stay hidden until
    // "all" is unticked.
    EXPECT_FALSE(search->isVisible());
    click(all);
    ASSERT_TRUE(search->isVisible());
    EXPECT_EQ(search->placeholderText(), "Search product name or SKU...");
    EXPECT_EQ(d->findChild<QWidget *>("taxApplyList")->height(), 240);

    // Bread is ticked before Abc Tea, against the order of their ids, so that the payload below
    // can prove it follows the ticks: 12, then 11.
    click(tickOf(d, 12));
    click(tickOf(d, 11));
    QTest::keyClicks(search, "abc");
    EXPECT_TRUE(tickOf(d, 11)->isVisible());
    EXPECT_TRUE(tickOf(d, 12)->isVisible()) << "found by its SKU";
    EXPECT_FALSE(tickOf(d, 13)->isVisible());
    auto *empty = d->findChild<QLabel *>("taxApplyEmpty");
    EXPECT_FALSE(empty->isVisible());
    // These keys are added to the text already there, so the search is now "abczz" and matches
    // nothing.
    QTest::keyClicks(search, "zz");
    EXPECT_TRUE(empty->isVisible());
    EXPECT_EQ(empty->text(), "No products found");
    search->clear();
    // Hiding the rows through the search must not drop their ticks; clearing it brings them back
    // still ticked.
    EXPECT_TRUE(tickOf(d, 12)->isChecked());
    EXPECT_TRUE(tickOf(d, 11)->isChecked());
    EXPECT_FALSE(tickOf(d, 13)->isChecked());
    QStringList subtitles;
    for (auto *l : d->findChildren<QLabel *>("taxApplySubtitle")) subtitles << l->text();
    EXPECT_TRUE(subtitles.contains("SKU: T-1 \u00b7 \u20b912.50"));
    EXPECT_TRUE(subtitles.contains("SKU: N/A \u00b7 \u20b90.00"));

    auto *apply = d->findChild<QPushButton *>("dialogSave");
    EXPECT_EQ(apply->text(), "Apply Pack");
    EXPECT_EQ(d->findChild<QPushButton *>("dialogCancel")->text(), "Cancel");
    click(apply);
    waitReloaded([&] { return usage(5) == "link:Used on 2 product(s)"; });
    EXPECT_FALSE(shownDialogNamed("taxApplyDialog"));
    const auto rows = queued("tax_pack.apply");
    ASSERT_EQ(rows.size(), 1u);
    // Comparing the dumped text fixes the order of the keys and the form of the flag, which is the
    // number 0 and not false, as well as the values.
    EXPECT_EQ(rows[0].dump(), R"({"pack_id":5,"apply_all":0,"product_ids":[12,11]})");
    EXPECT_EQ(packOf(11), 5);
    EXPECT_EQ(packOf(12), 5);
    EXPECT_EQ(packOf(13), std::nullopt);
    EXPECT_EQ(snacks.texts(), std::vector<std::string>{"Applied GST 18 successfully."});
    EXPECT_TRUE(onCard(5, "taxPackRemove"));
}

TEST_F(ProductTaxPageTest, AllProductsSendsNoListEvenAfterTicksAndCancelSendsNothing) {
    putPack(5, "GST 18", 18, 0);
    putProduct(11, "Abc Tea", std::nullopt);
    // Bread starts on another pack. Applying pack 5 to all products has to move it over, so the
    // usage goes from 0 to 2 and not to 1.
    putProduct(12, "Bread", 6);
    openPage();

    // Cancel, then Esc: nothing queued.
    click(onCard(5, "taxPackApply"));
    QDialog *d = dialog("taxApplyDialog");
    ASSERT_TRUE(d);
    click(d->findChild<QPushButton *>("dialogCancel"));
    ASSERT_TRUE(pollUntil([&] { return !shownDialogNamed("taxApplyDialog"); }));
    click(onCard(5, "taxPackApply"));
    d = dialog("taxApplyDialog");
    ASSERT_TRUE(d);
    // The key goes to a check box inside the dialog, which has no use for Esc, so it passes up to
    // the dialog and closes it.
    QTest::keyClick(d->findChild<QCheckBox *>("taxApplyAll"), Qt::Key_Escape);
    ASSERT_TRUE(pollUntil([&] { return !shownDialogNamed("taxApplyDialog"); }));
    // Nothing should happen here, and that can't be polled for. The short wait gives an unwanted
    // write time to reach the queue before the check.
    testing_support::spinFor(std::chrono::milliseconds(30));
    EXPECT_TRUE(queued("tax_pack.apply").empty());

    click(onCard(5, "taxPackApply"));
    d = dialog("taxApplyDialog");
    ASSERT_TRUE(d);
    auto *all = d->findChild<QCheckBox *>("taxApplyAll");
    // Unticks "all", ticks one product, then ticks "all" again. The payload must have apply_all 1
    // and an empty list, without the leftover tick on 11.
    click(all);
    click(tickOf(d, 11));
    click(all);
    click(d->findChild<QPushButton *>("dialogSave"));
    waitReloaded([&] { return usage(5) == "link:Used on 2 product(s)"; });
    const auto rows = queued("tax_pack.apply");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].dump(), R"({"pack_id":5,"apply_all":1,"product_ids":[]})");
    EXPECT_EQ(packOf(12), 5);
}

TEST_F(ProductTaxPageTest, TheAssignedProductsAndRemovingOneOfThem) {
    putPack(5, "GST 18", 18, 3);
    putProduct(11, "tea", 5, "T-1", 40);
    putProduct(12, "Bread", 5);
    putProduct(13, "Milk", 5);
    // Salt uses another pack, so it must be missing from the dialog, and the title must count 3.
    putProduct(14, "Salt", 6);
    openPage();
    click(onCard(5, "taxPackUsage"));
    QDialog *d = dialog("taxAssignedDialog");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->windowTitle(), "Products using GST 18 (3)");
    QStringList names;
    for (auto *l : d->findChildren<QLabel *>("taxAssignedName")) names << l->text();
    EXPECT_EQ(names.join('|'), "Bread|Milk|tea");
    QStringList subtitles;
    for (auto *l : d->findChildren<QLabel *>("taxAssignedSubtitle")) subtitles << l->text();
    EXPECT_EQ(subtitles.join('|'), "SKU: N/A \u00b7 Price: \u20b90.00|SKU: N/A \u00b7 Price: \u20b90.00|"
                                   "SKU: T-1 \u00b7 Price: \u20b940.00");
    EXPECT_EQ(d->findChild<QPushButton *>("taxAssignedClose")->text(), "Close");
    const auto removes = d->findChildren<QToolButton *>("taxAssignedRemove");
    ASSERT_EQ(removes.size(), 3);
    EXPECT_EQ(removes[1]->toolTip(), "Remove from this product");
    // The remove buttons are in the order of the names checked above (Bread, Milk, tea), so index
    // 1 is Milk, product 13.
    click(removes[1]);  // Milk
    EXPECT_FALSE(d->isVisible()) << "the dialog closes before the removal";
    waitReloaded([&] { return usage(5) == "link:Used on 2 product(s)"; });
    const auto rows = queued("tax_pack.unassign");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].dump(), R"({"pack_id":5,"remove_all":0,"product_ids":[13]})");
    EXPECT_EQ(packOf(13), std::nullopt);
    EXPECT_EQ(packOf(12), 5);
    // Removing a single product is silent, while removing a pack from all products shows a
    // message.
    EXPECT_TRUE(snacks.texts().empty());

    // "Close" removes nothing; a pack with none says so.
    click(onCard(5, "taxPackUsage"));
    d = dialog("taxAssignedDialog");
    ASSERT_TRUE(d);
    click(d->findChild<QPushButton *>("taxAssignedClose"));
    ASSERT_TRUE(pollUntil([&] { return !shownDialogNamed("taxAssignedDialog"); }));
    testing_support::spinFor(std::chrono::milliseconds(30));
    // The one entry is the earlier removal of Milk; closing the dialog added no second one.
    EXPECT_EQ(queued("tax_pack.unassign").size(), 1u);
}

TEST_F(ProductTaxPageTest, RemoveFromAllAsksThenClearsEveryProduct) {
    putPack(5, "GST 18", 18, 2);
    putProduct(11, "Tea", 5);
    putProduct(12, "Bread", 5);
    openPage();
    click(onCard(5, "taxPackRemove"));
    QDialog *d = dialog("taxRemoveDialog");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->windowTitle(), "Remove Tax Pack");
    EXPECT_EQ(d->findChild<QLabel *>("taxRemoveText")->text(),
              "Remove \"GST 18\" from all products currently using it?");
    click(d->findChild<QPushButton *>("dialogCancel"));
    ASSERT_TRUE(pollUntil([&] { return !shownDialogNamed("taxRemoveDialog"); }));
    testing_support::spinFor(std::chrono::milliseconds(30));
    EXPECT_TRUE(queued("tax_pack.unassign").empty());

    click(onCard(5, "taxPackRemove"));
    d = dialog("taxRemoveDialog");
    ASSERT_TRUE(d);
    auto *remove = d->findChild<QPushButton *>("dialogSave");
    EXPECT_EQ(remove->text(), "Remove");
    click(remove);
    // With no product left on the pack the usage turns from a link into a plain label, and the
    // remove button goes with it.
    waitReloaded([&] { return usage(5) == "Used on 0 product(s)"; });
    EXPECT_FALSE(onCard(5, "taxPackRemove"));
    const auto rows = queued("tax_pack.unassign");
    ASSERT_EQ(rows.size(), 1u);
    // Removing from all sends the flag and an empty list, in the same shape as apply_all; the ids
    // of the two products are not listed.
    EXPECT_EQ(rows[0].dump(), R"({"pack_id":5,"remove_all":1,"product_ids":[]})");
    EXPECT_EQ(packOf(11), std::nullopt);
    EXPECT_EQ(snacks.texts(), std::vector<std::string>{"Removed GST 18 from products."});
}

TEST_F(ProductTaxPageTest, ACustomRequestIsQueuedTrimmedAndABlankNameSendsNothing) {
    openPage();
    const auto open = [&] {
        click(page_->findChild<QPushButton *>("taxPageRequest"));
        return dialog("taxRequestDialog");
    };
    QDialog *d = open();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->windowTitle(), "Request Custom Tax Pack");
    EXPECT_EQ(d->width(), 480);
    EXPECT_EQ(d->findChild<QLabel *>("taxRequestIntro")->text(),
              "If the official catalog does not contain your required tax slab, request a custom tax pack from "
              "administrator.");
    EXPECT_EQ(d->findChild<QLineEdit *>("taxRequestCountry")->text(), "IN");
    auto *trade = d->findChild<PosDropdownButtonFormField<QString> *>("taxRequestTradeCase");
    ASSERT_TRUE(trade);
    EXPECT_EQ(trade->value(), "intra_state");
    EXPECT_EQ(trade->button()->currentText(), "Intra-state (Within State)");
    EXPECT_EQ(d->findChild<QPushButton *>("dialogSave")->text(), "Submit Request");
    auto *name = d->findChild<QLineEdit *>("taxRequestName");
    // The name field gets the focus by itself once the dialog is up, so the user can type at once.
    ASSERT_TRUE(pollUntil([&] { return name->hasFocus(); }));
    QTest::keyClicks(name, "   ");
    click(d->findChild<QPushButton *>("dialogSave"));
    ASSERT_TRUE(pollUntil([&] { return !shownDialogNamed("taxRequestDialog"); }));
    testing_support::spinFor(std::chrono::milliseconds(30));
    // A blank name closes the dialog like a cancel: no request is queued and no message is shown.
    EXPECT_TRUE(queued("tax_pack.request").empty());
    EXPECT_TRUE(snacks.texts().empty());

    d = open();
    ASSERT_TRUE(d);
    QTest::keyClicks(d->findChild<QLineEdit *>("taxRequestName"), " Special Cess 1% ");
    QTest::keyClicks(d->findChild<QLineEdit *>("taxRequestRate"), "abc");
    auto *country = d->findChild<QLineEdit *>("taxRequestCountry");
    country->clear();
    QTest::keyClicks(country, " in ");
    // Sets the field's value directly instead of going through its popup, so this covers what is
    // sent, not how the list is opened.
    d->findChild<PosDropdownButtonFormField<QString> *>("taxRequestTradeCase")->setValue(QStringLiteral("export"));
    QTest::keyClicks(d->findChild<QPlainTextEdit *>("taxRequestReason"), "  For exports  ");
    click(d->findChild<QPushButton *>("dialogSave"));
    ASSERT_TRUE(pollUntil([&] { return queued("tax_pack.request").size() == 1; }));
    // Name and reason arrive trimmed, " in " becomes IN, and the rate "abc" becomes 0.0, the same
    // rules as in the buildRequest test.
    EXPECT_EQ(queued("tax_pack.request")[0].dump(),
              R"({"name":"Special Cess 1%","rate":0.0,"country_code":"IN","trade_case":"export","reason":"For exports"})");
    // The queue entry can be there before the message is shown, so the message gets a wait of its
    // own.
    ASSERT_TRUE(pollUntil([&] { return !snacks.texts().empty(); }));
    EXPECT_EQ(snacks.last()->text, "Tax pack request submitted to admin.");
    EXPECT_EQ(snacks.last()->duration, std::chrono::milliseconds(4000));
}

TEST_F(ProductTaxPageTest, TheSyncButtonReloadsAfterItsRunAndASyncElsewhereDoesNot) {
    openPage();
    Json pack{{"id", 501}, {"name", "GST 18%"}, {"rate", 18.0}, {"country_code", "IN"}, {"product_count", 0},
              {"components", Json::parse(R"([{"name":"CGST","rate":9,"trade_case":"intra_state"}])")}};
    server.putItem(kStore, "taxes", pack);
    awaitOrFail(sync->syncAll(), std::chrono::seconds(30));
    // Proves that the pack did reach the local table. Without this, the empty page below could
    // just mean that the sync brought nothing.
    ASSERT_EQ(awaitOrFail(CatalogRepository::tableRows("catalog_taxes", kStore)).size(), 1u);
    testing_support::spinFor(std::chrono::milliseconds(50));
    EXPECT_TRUE(page_->packs().empty()) << "a sync started elsewhere does not reload the page";

    // The reload follows the run's end: while the run goes on, the page shows the old list.
    bool reloadedDuringRun = false;
    // Looks at the page each time the sync state changes and notes if packs show up while the run
    // is still going. The lambda writes to a local variable, so it is disconnected once the wait
    // is over.
    const QMetaObject::Connection watch = QObject::connect(sync, &SyncController::changed, page_, [&] {
        if (sync->state().status == SyncStatus::syncing && !page_->packs().empty()) reloadedDuringRun = true;
    });
    click(page_->findChild<QToolButton *>("taxPageSync"));
    ASSERT_TRUE(pollUntil([&] { return !page_->loading() && page_->packs().size() == 1; }, std::chrono::seconds(30)));
    QObject::disconnect(watch);
    EXPECT_FALSE(reloadedDuringRun);
    EXPECT_NE(sync->state().status, SyncStatus::syncing);
    EXPECT_EQ(onCard<QLabel>(501, "taxPackComponents")->text(), "CGST 9% (intra_state)");
}

TEST_F(ProductTaxPageTest, FailedCallsEndTheirFlowAndReachTheCrashLog) {
    // The log goes to a file in the test's own data folder, so that only entries from this test
    // are read; the old path is kept and put back at the end.
    const QString before = crash_log::path();
    const QString log = QDir(env.dataDir()).filePath("crash.log");
    crash_log::setPath(log);
    putPack(5, "GST 18", 18, 0);
    putProduct(11, "Tea", std::nullopt);
    openPage();
    // The queue is gone: the apply's transaction fails as a whole.
    awaitOrFail(AppDatabase::instance().execute("DROP TABLE sync_queue"));
    click(onCard(5, "taxPackApply"));
    QDialog *d = dialog("taxApplyDialog");
    ASSERT_TRUE(d);
    click(d->findChild<QPushButton *>("dialogSave"));
    ASSERT_TRUE(pollUntil([&] { return !testing_support::crashLogEntries(log).isEmpty(); }));
    EXPECT_TRUE(testing_support::crashLogEntries(log).last().contains("sync_queue"));
    testing_support::spinFor(std::chrono::milliseconds(30));
    EXPECT_TRUE(snacks.texts().empty());
    // The product must not keep the pack when the queue entry can't be written, or this device
    // would show a change that was never queued for the server. The usage stays at 0 for the same
    // reason.
    EXPECT_EQ(packOf(11), std::nullopt);
    EXPECT_EQ(usage(5), "Used on 0 product(s)");

    // A failed read shows its text in place of the cards; the sync button still works.
    awaitOrFail(AppDatabase::instance().execute("DROP TABLE catalog_taxes"));
    page_->setStoreId(8);
    // Changing the store id forces a new read, which now fails because the table is gone. Loading
    // must end all the same, with the error set.
    ASSERT_TRUE(pollUntil([&] { return !page_->loading() && page_->loadError(); }));
    auto *error = page_->findChild<QLabel *>("taxPageError");
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->isVisible());
    EXPECT_TRUE(error->text().contains("catalog_taxes")) << error->text().toStdString();
    EXPECT_TRUE(page_->findChildren<QWidget *>("taxPackCard").isEmpty());
    EXPECT_TRUE(page_->findChild<QToolButton *>("taxPageSync")->isEnabled());
    EXPECT_TRUE(testing_support::crashLogEntries(log).last().contains("catalog_taxes"));
    crash_log::setPath(before);
}

TEST_F(ProductTaxPageTest, KeyboardTabSpaceEscAndNoModifiedEnter) {
    putPack(5, "GST 18", 18, 1);
    putProduct(11, "Tea", 5);
    openPage();
    // All three card controls, the usage link included, have to be reachable with Tab. The link is
    // a button here because one product uses the pack.
    for (const char *name : {"taxPackApply", "taxPackRemove", "taxPackUsage"})
        EXPECT_TRUE(onCard(5, name)->focusPolicy() & Qt::TabFocus) << name;
    EXPECT_TRUE(page_->findChild<QWidget *>("taxPageRequest")->focusPolicy() & Qt::TabFocus);
    EXPECT_TRUE(page_->findChild<QWidget *>("taxPageSync")->focusPolicy() & Qt::TabFocus);

    // Space on the focused card button opens its dialog and ticks a box; Esc closes it.
    auto *apply = onCard<QPushButton>(5, "taxPackApply");
    apply->setFocus();
    QTest::keyClick(apply, Qt::Key_Space);
    QDialog *d = dialog("taxApplyDialog");
    ASSERT_TRUE(d);
    auto *all = d->findChild<QCheckBox *>("taxApplyAll");
    all->setFocus();
    QTest::keyClick(all, Qt::Key_Space);
    EXPECT_FALSE(all->isChecked());
    auto *tick = tickOf(d, 11);
    tick->setFocus();
    QTest::keyClick(tick, Qt::Key_Space);
    EXPECT_TRUE(tick->isChecked());
    // A modified Enter presses nothing; a plain one presses the focused button.
    auto *yes = d->findChild<QPushButton *>("dialogSave");
    yes->setFocus();
    for (Qt::KeyboardModifier m : {Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier})
        QTest::keyClick(yes, Qt::Key_Return, m);
    testing_support::spinFor(std::chrono::milliseconds(30));
    EXPECT_TRUE(d->isVisible());
    QTest::keyClick(tick, Qt::Key_Escape);
    ASSERT_TRUE(pollUntil([&] { return !shownDialogNamed("taxApplyDialog"); }));
    testing_support::spinFor(std::chrono::milliseconds(30));
    // Neither the three modified Enter presses nor the Esc may have applied the pack, although
    // "all" was unticked and a product ticked by then.
    EXPECT_TRUE(queued("tax_pack.apply").empty());

    click(page_->findChild<QPushButton *>("taxPageRequest"));
    d = dialog("taxRequestDialog");
    ASSERT_TRUE(d);
    QStringList order;
    QWidget *w = d->findChild<QLineEdit *>("taxRequestName");
    ASSERT_TRUE(pollUntil([&] { return w->hasFocus(); }));
    // Notes the focused widget before each Tab, so seven rounds record the seven stops from the
    // name field to the save button. The trade case shows up as PosDropdownForm, the name of the
    // widget that really takes the focus.
    for (int i = 0; i < 7; ++i) {
        order << QApplication::focusWidget()->objectName();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    EXPECT_EQ(order.join(','), "taxRequestName,taxRequestRate,taxRequestCountry,PosDropdownForm,taxRequestReason,dialogCancel,dialogSave")
        << order.join(',').toStdString();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(pollUntil([&] { return !shownDialogNamed("taxRequestDialog"); }));
    EXPECT_TRUE(queued("tax_pack.request").empty());
}

} // namespace product_tax_page_test
