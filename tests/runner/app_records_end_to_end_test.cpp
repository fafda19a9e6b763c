// The store's mirrored records and a new offer, through the real widgets on the demo: the
// demo login, the first store synced, Packages searched by a courier's name, then Offers:
// "New offer", "Diwali", "Save"; the sync that follows lists it. Offline, a new offer is
// queued and shows only after a later sync.
#include "app_fixture.h"
#include "../core/widgets/render_util.h"
#include "features/store/marketing/offer_pages.h"
#include "features/store/records/record_list_page.h"
#include "features/sync/mutation_helper.h"
#include "support/snack_sink.h"
#include "support/shown_dialogs.h"

#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace app_records_end_to_end_test {

using namespace app_test;

namespace {

using testing_support::shownDialog;

struct Row {
    QString title;
    QString subtitle;
};
std::vector<Row> rows(RecordListPage *list) {
    std::vector<Row> out;
    auto *m = list->list()->model();
    for (int i = 0; i < m->rowCount(); ++i)
        out.push_back({m->index(i, 0).data().toString(), m->index(i, 0).data(Qt::UserRole + 1).toString()});
    return out;
}
bool lists(RecordListPage *list, const QString &title) {
    for (const Row &r : rows(list))
        if (r.title == title) return true;
    return false;
}

class AppRecordsEndToEnd : public AppFixture {
protected:
    testing_support::SnackSink snacks;
};

} // namespace

TEST_F(AppRecordsEndToEnd, PackagesAreSearchedAndANewOfferComesBackWithTheSync) {
    StoreShell *shell = signInWithTheDemoLogin();
    ASSERT_NE(shell, nullptr);
    const int64_t storeId = openFirstListedStore(shell);
    ASSERT_NE(storeId, 0);
    const size_t demoPackages = server.store(storeId).entities.at("packages").size();
    ASSERT_GE(demoPackages, 3u);

    // Packages, as a sidebar entry would open them.
    root->storeSession()->openSection(StoreNavSection::packages);
    RecordListPage *packages = nullptr;
    ASSERT_TRUE(pollUntil([&] {
        packages = qobject_cast<RecordListPage *>(shell->storeBody()->router()->page());
        return packages && !packages->loading() && packages->rows().size() == demoPackages;
    }));
    // The router's cross-fade has ended before the picture.
    ASSERT_TRUE(pollUntil([&] { return packages->graphicsEffect() == nullptr; }));
    const std::vector<Row> all = rows(packages);
    EXPECT_TRUE(all.front().title.startsWith('#'));
    EXPECT_TRUE(all.front().subtitle.contains(QStringLiteral(" \u00b7 "))) << all.front().subtitle.toStdString();
    render_util::saveComposite(view, {}, QStringLiteral("i69-packages-walk-1280"));

    // A courier's name and Enter narrow them to that courier's.
    size_t swift = 0;
    for (const Json &p : server.store(storeId).entities.at("packages"))
        if (json_util::asText(json_util::get(p, "courier_name")).value_or("") == "Swift Couriers") ++swift;
    ASSERT_GT(swift, 0u);
    ASSERT_LT(swift, demoPackages);
    QLineEdit *search = packages->searchField();
    search->setFocus();
    QTest::keyClicks(search, "swift");
    QTest::keyClick(search, Qt::Key_Return);
    ASSERT_TRUE(pollUntil([&] { return !packages->loading() && packages->rows().size() == swift; }));
    for (const Row &r : rows(packages)) EXPECT_TRUE(r.subtitle.contains("Swift Couriers")) << r.subtitle.toStdString();

    // Offers: "New offer", a name, "Save".
    root->storeSession()->openSection(StoreNavSection::offers);
    OffersPage *offers = nullptr;
    ASSERT_TRUE(pollUntil([&] {
        offers = qobject_cast<OffersPage *>(shell->storeBody()->router()->page());
        return offers && !offers->list()->loading() && !offers->list()->rows().empty();
    }));
    ASSERT_TRUE(pollUntil([&] { return offers->graphicsEffect() == nullptr; }));
    QTest::mouseClick(offers->newButton(), Qt::LeftButton);
    offer_pages::OfferDialog *dialog = nullptr;
    ASSERT_TRUE(pollUntil([&] { return (dialog = shownDialog<offer_pages::OfferDialog>()) != nullptr; }));
    dialog->nameField()->setFocus();
    QTest::keyClicks(dialog->nameField(), "Diwali");
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(pollUntil([&] { return snacks.last() && snacks.last()->text == MutationHelper::kSyncedText; },
                          std::chrono::seconds(20)));
    ASSERT_TRUE(pollUntil([&] { return lists(offers->list(), "Diwali"); }, std::chrono::seconds(30)));
    render_util::saveComposite(view, {}, QStringLiteral("i69-offers-walk-1280"));

    // Offline: queued, and not listed until a later sync has pulled it.
    monitor->setSilently({platform::ConnectionKind::none});
    QTest::mouseClick(offers->newButton(), Qt::LeftButton);
    ASSERT_TRUE(pollUntil([&] { return (dialog = shownDialog<offer_pages::OfferDialog>()) != nullptr; }));
    dialog->nameField()->setFocus();
    QTest::keyClicks(dialog->nameField(), "Holi");
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(pollUntil([&] { return snacks.last() && snacks.last()->text == MutationHelper::kOfflineText; }));
    QTest::mouseClick(offers->list()->refreshButton(), Qt::LeftButton);
    ASSERT_TRUE(pollUntil([&] { return !offers->list()->loading(); }));
    EXPECT_FALSE(lists(offers->list(), "Holi"));

    monitor->setSilently({platform::ConnectionKind::wifi});
    awaitOrFail(root->sync()->syncAll(), std::chrono::seconds(60));
    ASSERT_TRUE(pollUntil([&] { return lists(offers->list(), "Holi"); }, std::chrono::seconds(20)));
    int sent = 0;
    for (const auto &p : server.store(storeId).pushes)
        if (p.op == "offer.upsert") ++sent;
    EXPECT_EQ(sent, 2);
}

} // namespace app_records_end_to_end_test
