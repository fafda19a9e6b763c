// Offscreen pictures of the settings and hours pages for a person to look at: empty,
// filled, saving and after a failed read, at 1280x800 and 1920x1080 (written under the
// temp folder's zentora_renders). Run with --gtest_also_run_disabled_tests.
#include "../../../core/widgets/render_util.h"
#include "data/local/synced_record_repository.h"
#include "features/store/settings/hours_page.h"
#include "features/store/settings/settings_pages.h"
#include "features/sync/sync_app_fixture.h"

#include <QLineEdit>
#include <QPushButton>
#include <QStackedLayout>
#include <QTest>
#include <QVBoxLayout>

namespace settings_pages_render_test {

using namespace sync_app_test;

namespace {

// Takes pictures of the settings pages in their different states, once for each window size given
// as the parameter. The pages are put in a stack that fills the root window, and a picture is
// taken of the whole root after the page's first read has ended. Records are seeded between the
// pictures, so the order of the steps decides what a page shows: empty pages come first, then
// filled and saving ones, and the broken record last.
class SettingsPagesRender : public SyncAppFixture, public ::testing::WithParamInterface<QSize> {
protected:
    void SetUp() override {
        SyncAppFixture::SetUp();
        root->resize(GetParam());
        auto *outer = new QVBoxLayout(root);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->addWidget(page);
        stack = new QStackedLayout(page);
        root->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(root));
    }
    // The width is part of the name, as in "settings-info-empty-1280", so the two sizes do not
    // overwrite each other's pictures.
    QString name(const char *what) const {
        return QStringLiteral("settings-%1-%2").arg(QLatin1String(what)).arg(GetParam().width());
    }
    // The new page goes on top of the earlier ones, which stay in the stack. A failed read ends
    // the wait as well, since that state is pictured too. The short spin afterwards gives the
    // event loop time for pending layout and painting.
    template <typename P> P *show() {
        auto *p = new P(kStore, page);
        stack->addWidget(p);
        stack->setCurrentWidget(p);
        pollUntil([&] { return !p->reading() && (p->readOk() || !p->readFailure().isEmpty()); });
        testing_support::spinFor(std::chrono::milliseconds(40));
        return p;
    }
    // The store's id replaces whatever id the record had, so seeding the same entity again writes
    // to the same record.
    void seed(const std::string &entity, Json record) {
        record["id"] = kStore;
        awaitOrFail(SyncedRecordRepository().upsert(entity, kStore, {std::move(record)}));
    }
    // Holds the server's reply so that the page stays in its saving state while the picture is
    // taken. The hold callback writes to a local variable by reference, so the push has to arrive
    // before this function returns, and the wait for `release` sees to that.
    template <typename P> void saving(P *p, const char *what) {
        FakeMarketplace::Script held = FakeMarketplace::passThrough();
        std::function<void()> release;
        held.hold = [&](std::function<void()> r) { release = std::move(r); };
        server.scriptOnce("POST", kPush, held);
        QTest::mouseClick(p->saveButton(), Qt::LeftButton);
        pollUntil([&] { return bool(release); });
        render_util::saveComposite(root, {}, name(what));
        // The reply is let go and the save awaited, so that the next picture does not show a save
        // half done.
        release();
        pollUntil([&] { return !p->saving(); });
    }

    QStackedLayout *stack = nullptr;
};

} // namespace

TEST_P(SettingsPagesRender, DISABLED_EmptyFilledSavingAndFailed) {
    // These pages open before anything is seeded, so they show what a page looks like with no
    // record.
    show<StoreInfoPage>();
    render_util::saveComposite(root, {}, name("info-empty"));
    show<ShippingSettingsPage>();
    render_util::saveComposite(root, {}, name("shipping-empty"));
    show<WalletPage>();
    render_util::saveComposite(root, {}, name("wallet-empty"));
    show<HoursPage>();
    render_util::saveComposite(root, {}, name("hours-empty"));

    seed("store_info", Json::parse(R"({"store_name":"Demo Kirana Store","store_owner_phone":"9876543210",
        "store_address":"12 MG Road, Camp","store_city":"Indore","store_state":"Madhya Pradesh","store_zip_code":452001})"));
    seed("shipping", Json::parse(R"({"min_cart_home_delivery_retail":"yes","min_cart_home_delivery_retail_value":499,
        "min_cart_home_delivery_wholesale":"yes","min_cart_home_delivery_wholesale_value":"5000"})"));
    seed("checkouts", Json::parse(R"({"cod_enabled":true})"));
    seed("wallet", Json::parse(R"({"currency_symbol":"\u20B9","balance_available":1250.5})"));
    seed("hours", Json::parse(R"({"show_hours":1,"days":[{"day":1,"open_at":"10:00","closed_at":"20:00"},
        {"day":7,"open_at":null,"closed_at":null}]})"));
    saving(show<StoreInfoPage>(), "info-saving");
    // The page is still the current one after its save, so it now gives the filled picture.
    render_util::saveComposite(root, {}, name("info-filled"));
    show<ShippingSettingsPage>();
    render_util::saveComposite(root, {}, name("shipping-filled"));
    saving(show<CheckoutSettingsPage>(), "checkout-saving");
    show<WalletPage>();
    render_util::saveComposite(root, {}, name("wallet-filled"));
    auto *hours = show<HoursPage>();
    render_util::saveComposite(root, {}, name("hours-filled"));
    saving(hours, "hours-saving");

    // A lone brace is not complete JSON. The row is still found but its payload cannot be decoded,
    // which gives the failed state and not the empty one.
    awaitOrFail(AppDatabase::instance().execute("UPDATE synced_records SET payload = '{' WHERE entity = 'shipping'"));
    show<ShippingSettingsPage>();
    render_util::saveComposite(root, {}, name("shipping-failed"));
}

// The width becomes the suffix of the test's name. Test names within a suite must be unique, so a
// further size needs a width of its own.
INSTANTIATE_TEST_SUITE_P(Sizes, SettingsPagesRender, ::testing::Values(QSize(1280, 800), QSize(1920, 1080)),
                         [](const auto &info) { return std::to_string(info.param.width()); });

} // namespace settings_pages_render_test
