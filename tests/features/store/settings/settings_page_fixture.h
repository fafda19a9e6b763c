#pragma once
// A settings page of store 7 under the signed-in fixture's root, shown and active, over
// records put straight into the local record store.
#include "data/local/synced_record_repository.h"
#include "features/store/settings/settings_record_page.h"
#include "features/sync/sync_app_fixture.h"

#include <QTest>

namespace settings_page_test {

using namespace sync_app_test;

class SettingsPageFixture : public SyncAppFixture {
protected:
    void SetUp() override {
        SyncAppFixture::SetUp();
        root->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(root));
        root->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(root));
    }

    // The store's record of that entity, stored under the store's id.
    void seedLocal(const std::string &entity, Json record) {
        record["id"] = kStore;
        awaitOrFail(SyncedRecordRepository().upsert(entity, kStore, {std::move(record)}));
    }

    // A new page, shown, once its first read has ended.
    template <typename P> P *open(QSize size = {1000, 800}) {
        auto *p = new P(kStore, page);
        p->resize(size);
        p->show();
        EXPECT_TRUE(pollUntil([&] { return !p->reading() && (p->readOk() || !p->readFailure().isEmpty()); }));
        return p;
    }
};

} // namespace settings_page_test
