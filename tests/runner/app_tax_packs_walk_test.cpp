// The owner gives two products another tax pack on the demo, through the real widgets: the
// demo login, the first store, "Product Tax" in the sidebar, "Apply" on a pack, "All products
// in this store" unticked, two products ticked, "Apply Pack", then the page's sync button.
// The marketplace saw one apply; after the pull both products keep the pack and the card
// its count.
#include "app_fixture.h"
#include "support/shown_dialogs.h"
#include "support/snack_sink.h"
#include "../core/widgets/render_util.h"
#include "data/local/catalog_repository.h"
#include "features/store/catalog/product_tax_page.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace app_tax_packs_walk_test {

using namespace app_test;
using testing_support::shownDialogNamed;

namespace {

class AppTaxPacksWalk : public AppFixture {
protected:
    testing_support::SnackSink snacks;
};

QWidget *cardOf(ProductTaxPage *page, int64_t packId) {
    for (auto *card : page->findChildren<QWidget *>(QStringLiteral("taxPackCard")))
        if (card->isVisible() && card->property("packId").toLongLong() == packId) return card;
    return nullptr;
}

QString usageOf(ProductTaxPage *page, int64_t packId) {
    QWidget *card = cardOf(page, packId);
    if (!card) return {};
    if (auto *link = card->findChild<QPushButton *>(QStringLiteral("taxPackUsage"))) return link->text();
    if (auto *plain = card->findChild<QLabel *>(QStringLiteral("taxPackUsage"))) return plain->text();
    return {};
}

void clickBox(QCheckBox *box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2)); }

} // namespace

TEST_F(AppTaxPacksWalk, TwoChosenProductsTakeThePackAndKeepItAfterTheSync) {
    StoreShell *shell = signInWithTheDemoLogin();
    ASSERT_NE(shell, nullptr);
    const int64_t storeId = openFirstListedStore(shell);
    ASSERT_NE(storeId, 0);

    ASSERT_TRUE(clickSidebarEntry(shell, QStringLiteral("Products"), QStringLiteral("Product Tax")));
    ProductTaxPage *page = nullptr;
    ASSERT_TRUE(pollUntil([&] {
        page = qobject_cast<ProductTaxPage *>(shell->storeBody()->router()->page());
        return page && !page->loading() && page->packs().size() == 5;
    }));
    ASSERT_TRUE(pollUntil([&] { return page->graphicsEffect() == nullptr; }));

    // "GST 28%" and two products that carry another pack.
    std::optional<Json> pack;
    for (const Json &p : page->packs())
        if (p["name"] == "GST 28%") pack = p;
    ASSERT_TRUE(pack);
    const int64_t packId = (*pack)["id"].get<int64_t>();
    const int64_t before = json_util::asInt((*pack)["product_count"]).value_or(0);
    std::vector<int64_t> chosen;
    for (const LocalProduct &p : awaitOrFail(CatalogRepository::products(storeId)))
        if (p.taxPackId != packId && chosen.size() < 2) chosen.push_back(p.id);
    ASSERT_EQ(chosen.size(), 2u);

    QWidget *card = cardOf(page, packId);
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->findChild<QLabel *>(QStringLiteral("taxPackComponents"))->text(),
              "CGST 14% (intra_state), SGST 14% (intra_state)");
    QTest::mouseClick(card->findChild<QPushButton *>(QStringLiteral("taxPackApply")), Qt::LeftButton);
    QDialog *dialog = nullptr;
    ASSERT_TRUE(pollUntil([&] { return (dialog = shownDialogNamed("taxApplyDialog")) != nullptr; }));
    EXPECT_EQ(dialog->windowTitle(), "Apply GST 28%");
    auto *all = dialog->findChild<QCheckBox *>(QStringLiteral("taxApplyAll"));
    ASSERT_NE(all, nullptr);
    clickBox(all);
    ASSERT_FALSE(all->isChecked());
    for (int64_t id : chosen) {
        QCheckBox *tick = nullptr;
        for (auto *t : dialog->findChildren<QCheckBox *>(QStringLiteral("taxApplyTick")))
            if (t->property("productId").toLongLong() == id) tick = t;
        ASSERT_NE(tick, nullptr);
        // The list scrolls; the row is brought into view as a person would scroll to it.
        tick->setFocus();
        ASSERT_TRUE(pollUntil([&] { return tick->isVisible(); }));
        QTest::keyClick(tick, Qt::Key_Space);
        ASSERT_TRUE(tick->isChecked());
    }
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("dialogSave")), Qt::LeftButton);
    ASSERT_TRUE(pollUntil([&] {
        return !page->loading() && usageOf(page, packId) == QStringLiteral("Used on %1 product(s)").arg(before + 2);
    }));
    EXPECT_EQ(snacks.texts().back(), "Applied GST 28% successfully.");
    render_util::saveComposite(view, {}, QStringLiteral("tax-walk-applied-1280"));

    // The page's own sync: the push goes out, the pull brings the products back.
    const auto pushes = [&] {
        int n = 0;
        for (const auto &p : server.store(storeId).pushes)
            if (p.op == "tax_pack.apply") ++n;
        return n;
    };
    QTest::mouseClick(page->findChild<QToolButton *>(QStringLiteral("taxPageSync")), Qt::LeftButton);
    ASSERT_TRUE(pollUntil([&] { return root->sync()->state().status == SyncStatus::syncing || pushes() == 1; }));
    ASSERT_TRUE(pollUntil(
        [&] { return root->sync()->state().status != SyncStatus::syncing && !page->loading() && pushes() == 1; },
        std::chrono::seconds(60)));
    EXPECT_EQ(pushes(), 1);
    const Json &sent = [&]() -> const Json & {
        for (const auto &p : server.store(storeId).pushes)
            if (p.op == "tax_pack.apply") return p.payload;
        static const Json none;
        return none;
    }();
    EXPECT_EQ(sent["pack_id"], packId);
    EXPECT_EQ(sent["product_ids"], Json(chosen));

    for (int64_t id : chosen) {
        const Json row = awaitOrFail(AppDatabase::instance().queryFirst(
            "SELECT tax_pack_id FROM catalog_products WHERE id = ?", sqldb::args(id)));
        EXPECT_EQ(json_util::asInt(row["tax_pack_id"]), packId) << id;
    }
    int64_t onServer = -1;
    for (const Json &t : server.store(storeId).entities.at("taxes"))
        if (t["id"] == packId) onServer = json_util::asInt(t["product_count"]).value_or(-1);
    EXPECT_EQ(onServer, before + 2);
    EXPECT_EQ(usageOf(page, packId), QStringLiteral("Used on %1 product(s)").arg(before + 2));
}

} // namespace app_tax_packs_walk_test
