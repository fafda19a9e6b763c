// The owner gives two products another tax pack on the demo, through the real widgets: the
// demo login, the first store, "Product Tax" in the sidebar, "Apply" on a pack, "All products
// in this store" unticked, two products ticked, "Apply Pack", then the page's sync button.
// The marketplace saw one apply; after the pull both products keep the pack and the card
// its count.
#include "app_fixture.h"
#include "app_pos_walk.h"
#include "support/shown_dialogs.h"
#include "support/snack_sink.h"
#include "../core/widgets/render_util.h"
#include "data/local/catalog_repository.h"
#include "features/store/catalog/product_tax_page.h"
#include "features/store/dashboard/store_dashboard_page.h"
#include "features/shell/store_sidebar.h"
#include "features/store/pos/screen/pos_product_search_bar.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace app_tax_packs_walk_test {

using namespace app_test;
using testing_support::shownDialogNamed;

namespace {

// Both tests run on the base fixture's own seed and start from its five tax packs. The snack sink
// lives as long as the fixture, so messages shown at any point of a test can be read from it.
class AppTaxPacksWalk : public AppFixture {
protected:
    // The window at 1280x800 and at 1920x1080, for a person to look at.
    void renderBothSizes(const QList<QWidget *> &overlays, const QString &name) {
        render_util::saveComposite(view, overlays, name + QStringLiteral("-1280"));
        view->resize(1920, 1080);
        // The resize must reach the layouts before the picture is taken, or the widgets would be
        // drawn at their old places.
        QApplication::processEvents();
        render_util::saveComposite(view, overlays, name + QStringLiteral("-1920"));
        // The window goes back to 1280x800, so the steps that follow run at the size they started
        // with.
        view->resize(1280, 800);
        QApplication::processEvents();
    }

    testing_support::SnackSink snacks;
};

// Finds the visible card by its packId property. Hidden cards are passed over because findChildren
// returns them too, and a click or a text read from one would not be what the user sees. Gives
// null when no visible card carries the pack.
QWidget *cardOf(ProductTaxPage *page, int64_t packId) {
    for (auto *card : page->findChildren<QWidget *>(QStringLiteral("taxPackCard")))
        if (card->isVisible() && card->property("packId").toLongLong() == packId) return card;
    return nullptr;
}

// The usage text sits under one object name on either a button or a plain label, so both types are
// tried. A missing card gives an empty string, which matches no expected text, so a poll on it
// simply goes on waiting while the cards are rebuilt.
QString usageOf(ProductTaxPage *page, int64_t packId) {
    QWidget *card = cardOf(page, packId);
    if (!card) return {};
    if (auto *link = card->findChild<QPushButton *>(QStringLiteral("taxPackUsage"))) return link->text();
    if (auto *plain = card->findChild<QLabel *>(QStringLiteral("taxPackUsage"))) return plain->text();
    return {};
}

// Clicks 8 pixels from the left edge at half height, which is y 12 for a box 24 high. A check box
// stretched across a row reacts only on its indicator and label, so a click at its centre could
// miss both.
void clickBox(QCheckBox *box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2)); }

// The tax page the sidebar's "Product Tax" opened, once its packs are shown.
ProductTaxPage *loadedTaxPage(StoreShell *shell, size_t packs) {
    ProductTaxPage *page = nullptr;
    const bool loaded = pollUntil([&] {
        page = qobject_cast<ProductTaxPage *>(shell->storeBody()->router()->page());
        // The page must be the right type, done loading, hold the expected number of packs and
        // have no graphics effect left. If that never happens within the poll, the caller gets
        // null.
        return page && !page->loading() && page->packs().size() == packs && page->graphicsEffect() == nullptr;
    });
    return loaded ? page : nullptr;
}

// Returns a copy, so the pack stays usable after the page reloads its own list. The name must
// match exactly, and the first match is taken.
std::optional<Json> packNamed(ProductTaxPage *page, const std::string &name) {
    for (const Json &p : page->packs())
        if (p["name"] == name) return p;
    return std::nullopt;
}

// Reads the local database and not the page, with a new query on each call, so it can be used
// inside a poll to wait for a write.
Json productRow(int64_t id) {
    return awaitOrFail(AppDatabase::instance().queryFirst(
        "SELECT tax_pack_id, tax_rate, tax_mode FROM catalog_products WHERE id = ?", sqldb::args(id)));
}

// "Apply" on the pack's card with only `productId` ticked, then "Apply Pack".
bool applyToOne(ProductTaxPage *page, int64_t packId, int64_t productId) {
    // Walks the dialog for a single product and returns false at the first step that does not
    // take. True means that the dialog has closed and the page has finished loading; the caller
    // then confirms the pack by reading the product's row.
    QWidget *card = cardOf(page, packId);
    if (!card) return false;
    QTest::mouseClick(card->findChild<QPushButton *>(QStringLiteral("taxPackApply")), Qt::LeftButton);
    QDialog *dialog = nullptr;
    // The assignment inside the condition keeps the dialog that ended the wait.
    if (!pollUntil([&] { return (dialog = shownDialogNamed("taxApplyDialog")) != nullptr; })) return false;
    auto *all = dialog->findChild<QCheckBox *>(QStringLiteral("taxApplyAll"));
    clickBox(all);
    // Stops here if the box is still ticked, because saving would then be a request for all
    // products and not for the one asked for.
    if (all->isChecked()) return false;
    QCheckBox *tick = nullptr;
    for (auto *t : dialog->findChildren<QCheckBox *>(QStringLiteral("taxApplyTick")))
        if (t->property("productId").toLongLong() == productId) tick = t;
    if (!tick) return false;
    // Focus brings the row into view in the scrolling list, and the space key then reaches this
    // tick box wherever it lies.
    tick->setFocus();
    if (!pollUntil([&] { return tick->isVisible(); })) return false;
    QTest::keyClick(tick, Qt::Key_Space);
    if (!tick->isChecked()) return false;
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("dialogSave")), Qt::LeftButton);
    return pollUntil([&] { return !shownDialogNamed("taxApplyDialog") && !page->loading(); });
}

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
    // Copied out of the page's list, because applying the pack makes the page load its packs
    // again.
    for (const Json &p : page->packs())
        if (p["name"] == "GST 28%") pack = p;
    ASSERT_TRUE(pack);
    const int64_t packId = (*pack)["id"].get<int64_t>();
    // The starting point for the later counts; a pack without a count is taken as 0.
    const int64_t before = json_util::asInt((*pack)["product_count"]).value_or(0);
    std::vector<int64_t> chosen;
    // Only products that do not carry the pack yet are chosen, since one that already has it would
    // not raise the count. With 3 products before, the card must say 5 afterwards.
    for (const LocalProduct &p : awaitOrFail(CatalogRepository::products(storeId)))
        if (p.taxPackId != packId && chosen.size() < 2) chosen.push_back(p.id);
    ASSERT_EQ(chosen.size(), 2u);

    QWidget *card = cardOf(page, packId);
    ASSERT_NE(card, nullptr);
    // The two components of 14% add up to the pack's 28%.
    EXPECT_EQ(card->findChild<QLabel *>(QStringLiteral("taxPackComponents"))->text(),
              "CGST 14% (intra_state), SGST 14% (intra_state)");
    QTest::mouseClick(card->findChild<QPushButton *>(QStringLiteral("taxPackApply")), Qt::LeftButton);
    QDialog *dialog = nullptr;
    ASSERT_TRUE(pollUntil([&] { return (dialog = shownDialogNamed("taxApplyDialog")) != nullptr; }));
    EXPECT_EQ(dialog->windowTitle(), "Apply GST 28%");
    auto *all = dialog->findChild<QCheckBox *>(QStringLiteral("taxApplyAll"));
    ASSERT_NE(all, nullptr);
    // The box for all products is cleared first, so that the apply covers just the rows ticked
    // below.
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
    // Waits for the card itself to show the new count, as the closing of the dialog alone would
    // not show that the page has read its packs again.
    ASSERT_TRUE(pollUntil([&] {
        return !page->loading() && usageOf(page, packId) == QStringLiteral("Used on %1 product(s)").arg(before + 2);
    }));
    EXPECT_EQ(snacks.texts().back(), "Applied GST 28% successfully.");
    render_util::saveComposite(view, {}, QStringLiteral("tax-walk-applied-1280"));

    // The page's own sync: the push goes out, the pull brings the products back.
    const auto pushes = [&] {
        // Counted anew from what the marketplace has received, so each poll sees the current
        // number.
        int n = 0;
        for (const auto &p : server.store(storeId).pushes)
            if (p.op == "tax_pack.apply") ++n;
        return n;
    };
    QTest::mouseClick(page->findChild<QToolButton *>(QStringLiteral("taxPageSync")), Qt::LeftButton);
    // Waits for the sync to begin, as an idle status read too early looks the same as a finished
    // one. A sync quick enough to slip between two polls is caught by its push.
    ASSERT_TRUE(pollUntil([&] { return root->sync()->state().status == SyncStatus::syncing || pushes() == 1; }));
    ASSERT_TRUE(pollUntil(
        [&] { return root->sync()->state().status != SyncStatus::syncing && !page->loading() && pushes() == 1; },
        std::chrono::seconds(60)));
    EXPECT_EQ(pushes(), 1);
    // The lambda returns a reference to the payload as the marketplace holds it. The fallback is
    // static so that the reference stays valid after the lambda returns.
    const Json &sent = [&]() -> const Json & {
        for (const auto &p : server.store(storeId).pushes)
            if (p.op == "tax_pack.apply") return p.payload;
        static const Json none;
        return none;
    }();
    EXPECT_EQ(sent["pack_id"], packId);
    // JSON arrays compare in order, so the ids must be sent in the order in which they were chosen
    // and ticked.
    EXPECT_EQ(sent["product_ids"], Json(chosen));

    // Read after the pull, so a pull that brought back the old pack would show here.
    for (int64_t id : chosen) {
        const Json row = awaitOrFail(AppDatabase::instance().queryFirst(
            "SELECT tax_pack_id FROM catalog_products WHERE id = ?", sqldb::args(id)));
        EXPECT_EQ(json_util::asInt(row["tax_pack_id"]), packId) << id;
    }
    // Starts at -1, so a pack missing at the marketplace is told apart from one with a count of 0.
    int64_t onServer = -1;
    for (const Json &t : server.store(storeId).entities.at("taxes"))
        if (t["id"] == packId) onServer = json_util::asInt(t["product_count"]).value_or(-1);
    EXPECT_EQ(onServer, before + 2);
    EXPECT_EQ(usageOf(page, packId), QStringLiteral("Used on %1 product(s)").arg(before + 2));
}

// "GST 0%" given to a product at 28%: the product charges 0% from then on, so the bill's
// line, its tax and the sale sent agree with the slab the line names. While the change
// waits for a sync, the top bar and the dashboard count it. "Remove" leaves the product
// without tax, here and at the marketplace after the sync.
TEST_F(AppTaxPacksWalk, APackGivenOrTakenIsWhatTheBillChargesAndTheCountersShowItWaiting) {
    StoreShell *shell = signInWithTheDemoLogin();
    ASSERT_NE(shell, nullptr);
    const int64_t storeId = openFirstListedStore(shell);
    ASSERT_NE(storeId, 0);
    ASSERT_TRUE(clickSidebarEntry(shell, QStringLiteral("Products"), QStringLiteral("Product Tax")));
    ProductTaxPage *page = loadedTaxPage(shell, 5);
    ASSERT_NE(page, nullptr);
    const std::optional<Json> gst28 = packNamed(page, "GST 28%");
    const std::optional<Json> gst0 = packNamed(page, "GST 0%");
    ASSERT_TRUE(gst28 && gst0);
    const int64_t pack28 = (*gst28)["id"].get<int64_t>(), pack0 = (*gst0)["id"].get<int64_t>();
    std::optional<LocalProduct> product;
    // The product must be charged 28% and have a price above zero. At a price of 0 the tax would
    // be 0 under any pack, and the checks on the bill would prove nothing.
    for (const LocalProduct &p : awaitOrFail(CatalogRepository::products(storeId)))
        if (!product && p.taxPackId == pack28 && p.taxRate == 28.0 && p.price.value_or(0) > 0) product = p;
    ASSERT_TRUE(product);

    // Offline, so the change waits for the sync.
    monitor->setSilently({platform::ConnectionKind::none});
    ASSERT_TRUE(applyToOne(page, pack0, product->id));
    ASSERT_TRUE(pollUntil([&] { return json_util::asInt(productRow(product->id)["tax_pack_id"]) == pack0; }));
    Json row = productRow(product->id);
    EXPECT_EQ(json_util::asDouble(row["tax_rate"]), 0.0);
    // A rate of 0 alone does not tell a 0% pack from no pack: tax_mode is 1 here and 0 after
    // "Remove".
    EXPECT_EQ(json_util::asInt(row["tax_mode"]), 1);
    auto *chip = shell->findChild<QLabel *>(QStringLiteral("syncAppBarSyncState"));
    ASSERT_NE(chip, nullptr);
    // One product changed offline is one waiting change. The label's text is added to the failure
    // message.
    ASSERT_TRUE(pollUntil([&] { return chip->text() == "1 pending"; })) << chip->text().toStdString();
    renderBothSizes({}, QStringLiteral("office-tax-applied-pending"));

    // The dashboard counts it too.
    auto *home = shell->storeBody()->sidebar()->findChild<QAbstractButton *>(QStringLiteral("sidebar:Home"));
    ASSERT_NE(home, nullptr);
    QTest::mouseClick(home, Qt::LeftButton);
    QLabel *pendingCount = nullptr;
    // The counter is looked up on each try, because the dashboard may not be built yet right after
    // the click.
    ASSERT_TRUE(pollUntil([&] {
        pendingCount = shell->findChild<QLabel *>(QStringLiteral("dashboardCountPending"));
        return pendingCount && pendingCount->isVisible() && pendingCount->text() == "1";
    })) << (pendingCount ? pendingCount->text().toStdString() : "no counter");
    ASSERT_TRUE(pollUntil([&] { return shell->storeBody()->router()->page()->graphicsEffect() == nullptr; }));
    renderBothSizes({}, QStringLiteral("office-dashboard-pending"));

    // At the counter the product is billed at the pack's 0%.
    PosPage *pos = openPosScreen(shell);
    ASSERT_NE(pos, nullptr);
    PosSaleController *ctl = pos->controller();
    QLineEdit *scan = pos->searchBar()->scanField();
    scan->setFocus();
    // The custom SKU is typed when the product has one, otherwise the plain SKU.
    QTest::keyClicks(scan, QString::fromStdString(product->skuCustom.value_or(product->sku.value_or(""))));
    QTest::keyClick(scan, Qt::Key_Return);
    ASSERT_TRUE(pollUntil([&] { return ctl->bill().cart.size() == 1; }));
    // A copy of the line, so the checks do not depend on the cart, which the sale below may
    // change.
    const CartLine line = ctl->bill().cart.front();
    EXPECT_EQ(line.taxId, pack0);
    EXPECT_EQ(line.rate(), 0.0);
    EXPECT_EQ(line.taxAmount(), 0.0);
    EXPECT_EQ(ctl->bill().totalTaxes(), 0.0);
    // The keys go to the widget that has the focus, or to the scan field if none has it.
    ASSERT_TRUE(sellThroughTheShiftPrompt(QApplication::focusWidget() ? QApplication::focusWidget() : scan));
    std::optional<Json> sale;
    // The rows come in id order and the loop does not stop at a match, so the newest queued sale
    // is the one kept.
    for (const Json &r : awaitOrFail(AppDatabase::instance().query("SELECT * FROM sync_queue ORDER BY id")))
        if (r["direction"] == "pos.create") sale = Json::parse(r["payload"].get<std::string>());
    ASSERT_TRUE(sale);
    // The cart held one line, so the first item is this product. The queued sale must name the
    // same pack, rate and tax as the bill did.
    EXPECT_EQ((*sale)["items"][0]["tax_id"], pack0);
    EXPECT_EQ((*sale)["items"][0]["tax_rate"], 0.0);
    EXPECT_EQ((*sale)["items"][0]["tax_amount"], 0.0);
    EXPECT_EQ((*sale)["summary"]["tax"], 0.0);

    // "Remove" on the pack: no tax at all.
    ASSERT_TRUE(clickSidebarEntry(shell, QStringLiteral("Products"), QStringLiteral("Product Tax")));
    // Fetched again, because the dashboard and the counter were shown since the first pointer was
    // taken and the earlier page may be gone.
    page = loadedTaxPage(shell, 5);
    ASSERT_NE(page, nullptr);
    QWidget *card = cardOf(page, pack0);
    ASSERT_NE(card, nullptr);
    QTest::mouseClick(card->findChild<QPushButton *>(QStringLiteral("taxPackRemove")), Qt::LeftButton);
    QDialog *ask = nullptr;
    ASSERT_TRUE(pollUntil([&] { return (ask = shownDialogNamed("taxRemoveDialog")) != nullptr; }));
    QTest::mouseClick(ask->findChild<QPushButton *>(QStringLiteral("dialogSave")), Qt::LeftButton);
    // The row is polled because the dialog's button only starts the removal; a null pack id shows
    // that it has been written.
    ASSERT_TRUE(pollUntil([&] { return productRow(product->id)["tax_pack_id"].is_null(); }));
    row = productRow(product->id);
    EXPECT_TRUE(row["tax_pack_id"].is_null());
    EXPECT_EQ(json_util::asDouble(row["tax_rate"]), 0.0);
    EXPECT_EQ(json_util::asInt(row["tax_mode"]), 0);

    // Online again, the sync sends both and the pull agrees.
    monitor->setSilently({platform::ConnectionKind::wifi});
    // The sync is awaited to its end, so the marketplace and the local row can be read below
    // without polling.
    awaitOrFail(root->sync()->syncAll(), std::chrono::seconds(60));
    for (const Json &p : server.store(storeId).entities.at("products")) {
        if (p["id"] != product->id) continue;
        EXPECT_TRUE(p["tax_pack_id"].is_null());
        EXPECT_EQ(json_util::asDouble(p["tax_rate"]), 0.0);
        EXPECT_EQ(json_util::asInt(p["tax_mode"]), 0);
    }
    // Read once more after the pull, which must not bring either of the earlier packs back.
    row = productRow(product->id);
    EXPECT_TRUE(row["tax_pack_id"].is_null());
    EXPECT_EQ(json_util::asDouble(row["tax_rate"]), 0.0);
    EXPECT_EQ(json_util::asInt(row["tax_mode"]), 0);
    // The chip that said "1 pending" must now show that nothing is waiting.
    ASSERT_TRUE(pollUntil([&] { return chip->text() == "Up to date"; })) << chip->text().toStdString();
}

} // namespace app_tax_packs_walk_test
