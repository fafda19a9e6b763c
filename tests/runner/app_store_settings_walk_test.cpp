// The store's settings through the real widgets on the demo: the demo login, the first
// store synced, its information as the marketplace holds it; a new phone saved goes to
// the marketplace and a full sync follows; offline the change is queued. Then the hours:
// the demo's closed Sunday ticked and the whole week saved.
#include "app_fixture.h"
#include "../core/widgets/render_util.h"
#include "data/local/outbox_repository.h"
#include "data/local/synced_record_repository.h"
#include "features/store/settings/hours_page.h"
#include "features/store/settings/settings_pages.h"
#include "features/sync/mutation_helper.h"
#include "support/fake_marketplace/fake_marketplace_settings.h"
#include "support/snack_sink.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace app_store_settings_walk_test {

using namespace app_test;

namespace {

class AppStoreSettingsWalk : public AppFixture {
protected:
    void seed() override {
        server.seedDemoCatalog(40);
        fake_settings::seedDemo(server);
    }
    template <typename P> P *openSection(StoreShell *shell, StoreNavSection section) {
        // As a sidebar entry would open it.
        root->storeSession()->openSection(section);
        P *p = nullptr;
        const bool read = pollUntil([&] {
            p = qobject_cast<P *>(shell->storeBody()->router()->page());
            return p && p->readOk() && p->graphicsEffect() == nullptr;
        });
        return read ? p : nullptr;
    }
    Json fakeRecord(int64_t storeId, const std::string &entity) {
        for (const Json &r : server.store(storeId).entities[entity])
            if (json_util::asInt(json_util::get(r, "id")) == storeId) return r;
        return Json();
    }
    testing_support::SnackSink snacks;
};

} // namespace

TEST_F(AppStoreSettingsWalk, StoreInformationIsSavedOnlineAndQueuedOfflineAndTheWeekIsSaved) {
    StoreShell *shell = signInWithTheDemoLogin();
    ASSERT_NE(shell, nullptr);
    const int64_t storeId = openFirstListedStore(shell);
    ASSERT_NE(storeId, 0);
    const Json demo = fakeRecord(storeId, "store_info");
    ASSERT_TRUE(demo.is_object());

    auto *info = openSection<StoreInfoPage>(shell, StoreNavSection::storeInfo);
    ASSERT_NE(info, nullptr);
    const auto &f = info->fields();
    EXPECT_EQ(f[0]->text().toStdString(), demo["store_name"].get<std::string>());
    EXPECT_EQ(f[3]->text().toStdString(), demo["store_city"].get<std::string>());
    EXPECT_FALSE(f[5]->text().isEmpty());
    render_util::saveComposite(view, {}, QStringLiteral("settings-walk-info-1280"));

    // A new phone, "Save": on the marketplace, and a full sync brings it back.
    const std::string pull = "/api/desktop/stores/" + std::to_string(storeId) + "/sync/pull";
    const size_t pullsBefore = server.requestsTo("GET", pull).size();
    f[1]->setFocus();
    f[1]->selectAll();
    QTest::keyClicks(f[1], "9123456780");
    QTest::mouseClick(info->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(pollUntil([&] { return snacks.last() && snacks.last()->text == MutationHelper::kSyncedText; },
                          std::chrono::seconds(20)));
    EXPECT_EQ(fakeRecord(storeId, "store_info")["store_owner_phone"], "9123456780");
    EXPECT_EQ(fakeRecord(storeId, "store_info")["store_name"], demo["store_name"]);
    ASSERT_TRUE(pollUntil(
        [&] {
            return server.requestsTo("GET", pull).size() > pullsBefore &&
                   root->sync()->state().status == SyncStatus::success;
        },
        std::chrono::seconds(60)));
    const auto local = awaitOrFail(SyncedRecordRepository().get("store_info", storeId));
    ASSERT_TRUE(local);
    EXPECT_EQ((*local)["store_owner_phone"], "9123456780");

    // Offline: queued, and said so.
    monitor->setSilently({platform::ConnectionKind::none});
    f[3]->setFocus();
    f[3]->selectAll();
    QTest::keyClicks(f[3], "Bhopal");
    QTest::mouseClick(info->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(pollUntil([&] { return snacks.last() && snacks.last()->text == MutationHelper::kOfflineText; }));
    ASSERT_TRUE(pollUntil([&] { return !info->saving(); }));
    EXPECT_EQ(awaitOrFail(OutboxRepository().pendingCount()), 1);
    EXPECT_EQ(fakeRecord(storeId, "store_info")["store_city"], demo["store_city"]);
    EXPECT_EQ(f[3]->text(), "Bhopal");

    // Online again: the hours. The demo's Sunday is closed; ticked and saved, the
    // marketplace holds the whole week.
    monitor->setSilently({platform::ConnectionKind::wifi});
    auto *hours = openSection<HoursPage>(shell, StoreNavSection::hours);
    ASSERT_NE(hours, nullptr);
    EXPECT_TRUE(hours->dayBox(0)->isChecked());
    ASSERT_FALSE(hours->dayBox(6)->isChecked());
    // Sunday and the button lie below the fold: by keyboard, as Tab would reach them.
    hours->dayBox(6)->setFocus();
    QTest::keyClick(hours->dayBox(6), Qt::Key_Space);
    ASSERT_TRUE(hours->timesRow(6)->isVisible());
    EXPECT_EQ(hours->openField(6)->text(), "09:00");
    render_util::saveComposite(view, {}, QStringLiteral("settings-walk-hours-1280"));
    hours->saveButton()->setFocus();
    QTest::keyClick(hours->saveButton(), Qt::Key_Return);
    // The demo's record names Sunday too (closed): the week saved opens it.
    ASSERT_TRUE(pollUntil([&] { return fakeRecord(storeId, "hours")["days"][6]["open_at"].is_string(); },
                          std::chrono::seconds(20)));
    const Json week = fakeRecord(storeId, "hours");
    EXPECT_EQ(week["days"].size(), 7u);
    EXPECT_EQ(week["days"][6]["day"], 7);
    EXPECT_EQ(week["days"][6]["open_at"], "09:00");
    EXPECT_EQ(week["show_hours"], 1);
}

} // namespace app_store_settings_walk_test
