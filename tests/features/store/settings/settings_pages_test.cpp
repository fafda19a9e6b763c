// The store information, shipping, checkout and wallet pages: how each reads its record,
// the payload each sends, the Save button while a save is under way, the keyboard, and
// that after a read that failed nothing of the defaults can be sent over the server's record.
#include "core/utils/crash_log.h"
#include "features/store/settings/hours_page.h"
#include "features/store/settings/settings_pages.h"
#include "features/store/settings/settings_switch.h"
#include "features/sync/mutation_helper.h"
#include "settings_page_fixture.h"
#include "support/crash_log_entries.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <functional>

namespace settings_pages_test {

using namespace settings_page_test;
using namespace settings_pages;

// The forms are checked first without widgets, as conversions from a record to fields and from
// fields to a payload, and then the pages are driven with mouse and keyboard. The page tests seed
// or break the local record, open the page, which reads it once, act on it, and compare the
// payload that reached the fake server or the offline queue. Holding a push's reply keeps a page
// in the middle of its save for as long as a test needs. A missing record and an unreadable one
// are kept apart throughout: the first leaves the defaults and lets them be saved, the second
// blocks saving.
TEST(SettingsForms, StoreInformationIsReadAsTextAndSentTrimmedInItsOrder) {
    // The phone number does not fit in 32 bits, whose largest value is 4294967295, and must still
    // come out digit for digit. The zip code stands before the state here, but the form has a
    // fixed order: name, phone, address, city, state, zip.
    const Json record = Json::parse(R"({"store_name":"Kirana","store_owner_phone":9876543210,"store_address":null,
        "store_city":"Indore","store_zip_code":411001,"store_state":true})");
    const StoreInfoForm form = StoreInfoForm::fromRecord(record);
    EXPECT_EQ(form.fields, (std::array<QString, 6>{"Kirana", "9876543210", "", "Indore", "true", "411001"}));
    // A record without any of the keys gives six empty texts.
    EXPECT_EQ(StoreInfoForm::fromRecord(Json::object()).fields, (std::array<QString, 6>{}));

    StoreInfoForm typed;
    // Spaces and tabs are cut at both ends. A field left empty is sent as an empty text, so the
    // payload has all six keys whatever was filled in.
    typed.fields = {" Shop ", "\t98 ", "", " 12 MG Road", "MP  ", " 452001 "};
    EXPECT_EQ(typed.toPayload().dump(),
              R"({"store_name":"Shop","store_owner_phone":"98","store_address":"","store_city":"12 MG Road",)"
              R"("store_state":"MP","store_zip_code":"452001"})");
}

TEST(SettingsForms, AShippingSwitchIsOnOnlyForTheTextYesAndAnOffValueIsNull) {
    // The comparison is exact: capitals, a leading blank, the boolean true and the number 1 all
    // leave the switch off.
    const std::pair<Json, bool> flags[] = {{"yes", true},  {"Yes", false}, {"YES", false}, {" yes", false},
                                           {true, false},  {1, false},     {"1", false},   {nullptr, false}};
    for (const auto &[flag, on] : flags) {
        Json r = Json::object();
        r["min_cart_home_delivery_wholesale"] = flag;
        EXPECT_EQ(ShippingForm::fromRecord(r).wholesale, on) << flag.dump();
        // Retail is not in the record, so the flag of one switch must not turn on the other.
        EXPECT_FALSE(ShippingForm::fromRecord(r).retail);
    }

    // The stored value is a number, but the form holds text and sends text: 499 becomes "499". The
    // half the record does not mention is still sent, as "no" with a null value.
    const ShippingForm read = ShippingForm::fromRecord(
        Json::parse(R"({"min_cart_home_delivery_retail":"yes","min_cart_home_delivery_retail_value":499})"));
    EXPECT_TRUE(read.retail);
    EXPECT_EQ(read.retailValue, "499");
    EXPECT_EQ(read.wholesaleValue, "");
    EXPECT_EQ(read.toPayload().dump(),
              R"({"min_cart_home_delivery_retail":"yes","min_cart_home_delivery_retail_value":"499",)"
              R"("min_cart_home_delivery_wholesale":"no","min_cart_home_delivery_wholesale_value":null})");

    // Sent as typed while on; a hidden value is null whatever it holds.
    ShippingForm typed;
    // Unlike the store information, this value is not trimmed, so " 499 " goes out with its
    // blanks.
    typed.retail = true;
    typed.retailValue = " 499 ";
    typed.wholesaleValue = "900";
    const Json p = typed.toPayload();
    EXPECT_EQ(p["min_cart_home_delivery_retail_value"], " 499 ");
    EXPECT_TRUE(p["min_cart_home_delivery_wholesale_value"].is_null());
    // An empty value under a switch that is on is sent as an empty text. Null is kept for a switch
    // that is off.
    typed.retailValue = "";
    EXPECT_EQ(typed.toPayload()["min_cart_home_delivery_retail_value"], "");
}

TEST(SettingsForms, CashOnDeliveryOnlyForTrueAndTheWalletLine) {
    // Neither 1 nor the texts "true" and "yes" will do: the value must be the JSON boolean.
    const std::pair<Json, bool> cods[] = {{true, true},     {false, false}, {1, false},
                                          {"true", false},  {"yes", false}, {nullptr, false}};
    for (const auto &[value, on] : cods) {
        Json r = Json::object();
        r["cod_enabled"] = value;
        EXPECT_EQ(codFromRecord(r), on) << value.dump();
    }
    EXPECT_FALSE(codFromRecord(Json::object()));
    EXPECT_EQ(codPayload(false).dump(), R"({"cod_enabled":false})");
    EXPECT_EQ(codPayload(true).dump(), R"({"cod_enabled":true})");

    // No record at all gives the hint to sync, while a record without the keys gives the default
    // symbol and 0. Numbers keep their digits, with no exponent and no grouping, so 123456789
    // stays as it is. A balance stored as text is shown unchanged, which keeps the zeros of
    // "12.00".
    const std::pair<std::optional<Json>, QString> wallets[] = {
        {std::nullopt, "Sync All to download wallet balance."},
        {Json::object(), "\u20B90"},
        {Json::parse(R"({"currency_symbol":"$","balance_available":10})"), "$10"},
        {Json::parse(R"({"balance_available":1250.5})"), "\u20B91250.5"},
        {Json::parse(R"({"balance_available":123456789})"), "\u20B9123456789"},
        {Json::parse(R"({"currency_symbol":null,"balance_available":null})"), "\u20B90"},
        {Json::parse(R"({"currency_symbol":"Rs ","balance_available":"12.00"})"), "Rs 12.00"},
    };
    for (const auto &[record, line] : wallets)
        EXPECT_EQ(walletLine(record), line) << (record ? record->dump() : "none");
}

namespace {

class SettingsPagesTest : public settings_page_test::SettingsPageFixture {
protected:
    // The stored payload no longer decodes: every read of it fails.
    void breakLocal(const std::string &entity) {
        // The update needs a row to change, so one is stored first. The broken text then goes in
        // by SQL, because the repository takes parsed JSON and could not be given half an object.
        seedLocal(entity, Json::object());
        awaitOrFail(AppDatabase::instance().execute(
            "UPDATE synced_records SET payload = '{\"store_name\": ' WHERE entity = ? AND id = ?", {entity, kStore}));
    }

    // Holds the next push's reply until release() is called.
    void holdNextPush() {
        FakeMarketplace::Script held = FakeMarketplace::passThrough();
        held.hold = [this](std::function<void()> r) { release = std::move(r); };
        server.scriptOnce("POST", kPush, held);
    }

    // The pushes are gone through in order and the last one of that operation is kept. Without
    // such a push the result is empty, so callers that dereference it first wait for pushesOf() to
    // reach the count they expect.
    std::optional<Json> lastPush(const std::string &op) const {
        std::optional<Json> out;
        for (const auto &p : server.store(kStore).pushes)
            if (p.op == op) out = p.payload;
        return out;
    }

    // Lives in the fixture and not in a test's body, because the held callback writes to it after
    // holdNextPush() has returned.
    std::function<void()> release;
};

} // namespace

TEST_F(SettingsPagesTest, ShippingShowsItsRecordAndSendsExactlyWhatItShows) {
    // The record says nothing of wholesale, so that half of the page shows its defaults.
    seedLocal("shipping", Json::parse(R"({"min_cart_home_delivery_retail":"yes",
        "min_cart_home_delivery_retail_value":499})"));
    auto *p = open<ShippingSettingsPage>();
    EXPECT_TRUE(p->retailSwitch()->isChecked());
    EXPECT_EQ(p->retailField()->text(), "499");
    EXPECT_TRUE(p->retailField()->isVisible());
    EXPECT_FALSE(p->wholesaleSwitch()->isChecked());
    EXPECT_FALSE(p->wholesaleField()->isVisible());
    ASSERT_TRUE(p->saveButton()->isEnabled());

    // Nothing has been edited, so this push shows what merely opening and saving does to a record:
    // the number turns into text and the missing half is written out.
    QTest::mouseClick(p->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(pollUntil([&] { return pushesOf("shipping.update") == 1 && !p->saving(); }));
    EXPECT_EQ(lastPush("shipping.update")->dump(),
              R"({"min_cart_home_delivery_retail":"yes","min_cart_home_delivery_retail_value":"499",)"
              R"("min_cart_home_delivery_wholesale":"no","min_cart_home_delivery_wholesale_value":null})");

    // Wholesale typed, then turned off: hidden, sent as null, and shown again when on.
    QTest::mouseClick(p->wholesaleSwitch(), Qt::LeftButton);
    ASSERT_TRUE(p->wholesaleField()->isVisible());
    p->wholesaleField()->setFocus();
    QTest::keyClicks(p->wholesaleField(), "900");
    p->wholesaleSwitch()->setFocus();
    QTest::keyClick(p->wholesaleSwitch(), Qt::Key_Space);
    EXPECT_FALSE(p->wholesaleSwitch()->isChecked());
    EXPECT_FALSE(p->wholesaleField()->isVisible());
    QTest::mouseClick(p->saveButton(), Qt::LeftButton);
    // The count runs over the whole test, so the second save is waited for as 2.
    ASSERT_TRUE(pollUntil([&] { return pushesOf("shipping.update") == 2 && !p->saving(); }));
    EXPECT_EQ((*lastPush("shipping.update"))["min_cart_home_delivery_wholesale"], "no");
    EXPECT_TRUE((*lastPush("shipping.update"))["min_cart_home_delivery_wholesale_value"].is_null());
    QTest::keyClick(p->wholesaleSwitch(), Qt::Key_Space);
    EXPECT_TRUE(p->wholesaleField()->isVisible());
    // The null is made while the payload is built. The hidden field keeps its text, which is why
    // 900 is back.
    EXPECT_EQ(p->wholesaleField()->text(), "900");
}

TEST_F(SettingsPagesTest, SaveReadsSavingAndAcceptsNoSecondPressUntilTheHelperHasEnded) {
    seedLocal("checkouts", Json::parse(R"({"cod_enabled":true})"));
    // The guarded pointer becomes null when the page is deleted, and the page is removed here so
    // that just the second one remains for the rest of the test.
    QPointer<CheckoutSettingsPage> on = open<CheckoutSettingsPage>();
    EXPECT_TRUE(on->codSwitch()->isChecked());
    delete on.data();

    // Written under the same id, so the number takes the place of the boolean stored before.
    seedLocal("checkouts", Json::parse(R"({"cod_enabled":1})"));
    auto *p = open<CheckoutSettingsPage>();
    // 1 is not the boolean true.
    EXPECT_FALSE(p->codSwitch()->isChecked());
    EXPECT_EQ(p->saveButton()->text(), "Save");

    holdNextPush();
    QTest::mouseClick(p->saveButton(), Qt::LeftButton);
    // From here until release() the push is at the server without a reply, so the checks in
    // between cannot be overtaken by the save ending.
    ASSERT_TRUE(pollUntil([&] { return bool(release); }));
    EXPECT_TRUE(p->saving());
    EXPECT_EQ(p->saveButton()->text(), "Saving\u2026");
    EXPECT_FALSE(p->saveButton()->isEnabled());
    // The click is stopped by the disabled button. The direct call after it goes past the button,
    // so save() itself must turn down a second run.
    QTest::mouseClick(p->saveButton(), Qt::LeftButton);
    awaitOrFail(p->save());  // a save while one is under way does nothing
    // The fields stay editable meanwhile; the payload holds what was there at the press.
    QTest::mouseClick(p->codSwitch(), Qt::LeftButton);
    EXPECT_TRUE(p->codSwitch()->isChecked());
    release();
    ASSERT_TRUE(pollUntil([&] { return !p->saving(); }));
    EXPECT_EQ(p->saveButton()->text(), "Save");
    EXPECT_TRUE(p->saveButton()->isEnabled());
    EXPECT_EQ(pushesOf("checkouts.cod"), 1);
    // The switch was off at the press and was turned on while the reply was held, so false shows
    // that the payload was built at the press.
    EXPECT_EQ(lastPush("checkouts.cod")->dump(), R"({"cod_enabled":false})");
    // The snack may come a little after the save has ended, so it is waited for.
    EXPECT_TRUE(pollUntil([&] { return snacks.last() && snacks.last()->text == MutationHelper::kSyncedText; }));
}

TEST_F(SettingsPagesTest, APageClosedDuringItsSaveChangesNothingMore) {
    seedLocal("checkouts", Json::parse(R"({"cod_enabled":true})"));
    QPointer<CheckoutSettingsPage> p = open<CheckoutSettingsPage>();
    holdNextPush();
    QTest::mouseClick(p->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(pollUntil([&] { return bool(release); }));
    // Cleared before the page goes, so that a snack found at the end can only come from the late
    // reply.
    snacks.clear();
    // Deleted while the reply is still held: the rest of the save then runs without its page.
    delete p.data();
    release();
    ASSERT_TRUE(pollUntil([&] { return pushesOf("checkouts.cod") == 1 && server.store(kStore).pushesInFlight == 0; }));
    // The server being done does not mean the client has handled the reply, so a late snack gets
    // 50 ms to appear.
    testing_support::spinFor(std::chrono::milliseconds(50));
    EXPECT_TRUE(snacks.texts().empty());
    // The queue is empty, so the change was completed although its page was gone.
    EXPECT_EQ(pendingRows(), 0);
}

TEST_F(SettingsPagesTest, StoreInformationByKeyboardIsSentTrimmedAndQueuedOffline) {
    seedLocal("store_info", Json::parse(R"({"store_name":"Kirana","store_zip_code":411001})"));
    auto *p = open<StoreInfoPage>();
    const auto &f = p->fields();
    EXPECT_EQ(f[0]->text(), "Kirana");
    EXPECT_EQ(f[5]->text(), "411001");
    // The page gives the first field the focus by itself, which may take a few turns of the event
    // loop.
    ASSERT_TRUE(pollUntil([&] { return f[0]->hasFocus(); }));

    // Enter walks the six fields, then Save, which Enter presses.
    f[0]->selectAll();
    // The old text is selected, so typing replaces "Kirana" and does not add to it.
    QTest::keyClicks(f[0], " Shop ");
    // A null entry leaves its field alone: the first was typed above and the last keeps the stored
    // 411001. Enter is pressed in both all the same, to move on.
    const char *typed[] = {nullptr, "98765 43210", "12 MG Road", "Indore", "MP", nullptr};
    for (size_t i = 0; i < f.size(); ++i) {
        // Checked before the typing, because a field that was skipped would put the later texts in
        // the wrong places.
        ASSERT_TRUE(f[i]->hasFocus()) << i;
        if (typed[i]) QTest::keyClicks(f[i], typed[i]);
        QTest::keyClick(f[i], Qt::Key_Return);
    }
    ASSERT_TRUE(p->saveButton()->hasFocus());
    goOffline();
    QTest::keyClick(p->saveButton(), Qt::Key_Return);
    // Offline, the save ends once the change is in the queue, so `saving` turns false without a
    // reply from the server.
    ASSERT_TRUE(pollUntil([&] { return pendingRows() == 1 && !p->saving(); }));
    const std::vector<Json> queued = queuedPayloads("store_info.update");
    ASSERT_EQ(queued.size(), 1u);
    // The blank inside the phone number stays, as trimming touches just the two ends.
    EXPECT_EQ(queued[0].dump(), R"({"store_name":"Shop","store_owner_phone":"98765 43210","store_address":"12 MG Road",)"
                                R"("store_city":"Indore","store_state":"MP","store_zip_code":"411001"})");
    EXPECT_EQ(pushesOf("store_info.update"), 0);
    EXPECT_TRUE(pollUntil([&] { return snacks.last() && snacks.last()->text == MutationHelper::kOfflineText; }));
    // The page keeps what was typed.
    EXPECT_EQ(f[0]->text(), " Shop ");
}

TEST_F(SettingsPagesTest, TabReachesEverySwitchFieldAndSave) {
    auto *p = open<ShippingSettingsPage>();
    // A value field is hidden while its switch is off, and Tab skips hidden widgets, so both
    // switches are turned on before the walk.
    p->retailSwitch()->setChecked(true);
    p->wholesaleSwitch()->setChecked(true);
    p->retailSwitch()->setFocus();
    const std::vector<QWidget *> order = {p->retailField(), p->wholesaleSwitch(), p->wholesaleField(),
                                          p->saveButton()};
    for (QWidget *next : order) {
        // The key goes to whichever widget has the focus at that moment, so the walk follows the
        // real order, and one wrong stop also shows in the steps after it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next) << next->objectName().toStdString();
    }
}

TEST_F(SettingsPagesTest, NoRecordKeepsTheDefaultsAndSaving) {
    auto *info = open<StoreInfoPage>();
    for (QLineEdit *f : info->fields()) EXPECT_EQ(f->text(), "");
    // Finding no record is a read that succeeded, so the defaults may be saved.
    EXPECT_TRUE(info->saveButton()->isEnabled());
    EXPECT_FALSE(info->failureLabel()->isVisible());
    auto *shipping = open<ShippingSettingsPage>();
    EXPECT_FALSE(shipping->retailSwitch()->isChecked());
    EXPECT_FALSE(shipping->wholesaleSwitch()->isChecked());
    auto *wallet = open<WalletPage>();
    EXPECT_EQ(wallet->balanceLine()->text(), "Sync All to download wallet balance.");
    // The page is 1000 wide, so without its own limit the card could grow past this width.
    EXPECT_LE(wallet->card()->width(), kWalletCardMaxWidth);

    // The page opened above has already read, so a new one is opened to show the record.
    seedLocal("wallet", Json::parse(R"({"currency_symbol":"$","balance_available":10})"));
    EXPECT_EQ(open<WalletPage>()->balanceLine()->text(), "$10");
}

// Each page after a read that failed: the reason and Retry, Save off and nothing sent;
// Retry with a record that reads fills the page and lets it save.
TEST_F(SettingsPagesTest, AFailedReadNeverLetsTheDefaultsOverwriteTheRecord) {
    // The path of the crash log is shared by the whole process. It is pointed at this test's data
    // folder and put back at the end.
    const QString before = crash_log::path();
    const QString log = QDir(env.dataDir()).filePath("crash.log");
    crash_log::setPath(log);
    // `open` hands back the page as its base type and `filled` casts it to the real one, so the
    // two functions of a case must name the same page class.
    struct Case {
        std::string entity;
        std::function<SettingsRecordPage *()> open;
        Json good;
        std::function<bool(SettingsRecordPage *)> filled;
    };
    // The good records differ from the defaults, or `filled` would be true without any read: the
    // hours switch starts on, so its record turns it off, while the shipping and checkout switches
    // start off and are turned on.
    const std::vector<Case> cases = {
        {"store_info", [this] { return open<StoreInfoPage>(); }, Json::parse(R"({"store_name":"Kirana"})"),
         [](SettingsRecordPage *p) { return static_cast<StoreInfoPage *>(p)->fields()[0]->text() == "Kirana"; }},
        {"shipping", [this] { return open<ShippingSettingsPage>(); },
         Json::parse(R"({"min_cart_home_delivery_wholesale":"yes"})"),
         [](SettingsRecordPage *p) { return static_cast<ShippingSettingsPage *>(p)->wholesaleSwitch()->isChecked(); }},
        {"checkouts", [this] { return open<CheckoutSettingsPage>(); }, Json::parse(R"({"cod_enabled":true})"),
         [](SettingsRecordPage *p) { return static_cast<CheckoutSettingsPage *>(p)->codSwitch()->isChecked(); }},
        {"hours", [this] { return open<HoursPage>(); }, Json::parse(R"({"show_hours":0})"),
         [](SettingsRecordPage *p) { return !static_cast<HoursPage *>(p)->showHoursSwitch()->isChecked(); }},
        {"wallet", [this] { return open<WalletPage>(); }, Json::parse(R"({"balance_available":5})"),
         [](SettingsRecordPage *p) { return static_cast<WalletPage *>(p)->balanceLine()->text() == "\u20B95"; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.entity);
        breakLocal(c.entity);
        SettingsRecordPage *p = c.open();
        ASSERT_FALSE(p->readOk());
        EXPECT_TRUE(p->failureLabel()->isVisible());
        EXPECT_TRUE(p->failureLabel()->text().startsWith("Could not load the settings: "))
            << p->failureLabel()->text().toStdString();
        // The text must be longer than its fixed start, which means that a reason follows it.
        EXPECT_GT(p->failureLabel()->text().size(), QString("Could not load the settings: ").size());
        EXPECT_TRUE(p->retryButton()->isVisible());
        EXPECT_EQ(p->retryButton()->text(), "Retry");
        const QStringList entries = testing_support::crashLogEntries(log);
        ASSERT_FALSE(entries.isEmpty());
        // The log also holds the entries of the earlier cases, so the last one is looked at.
        EXPECT_TRUE(entries.last().startsWith("PLATFORM_ERROR: ")) << entries.last().toStdString();

        // The wallet page is not a form and has no Save button, so the cast gives null for it and
        // the checks take the other branch.
        auto *form = qobject_cast<SettingsFormPage *>(p);
        if (form) {
            EXPECT_FALSE(form->saveButton()->isEnabled());
            QTest::mouseClick(form->saveButton(), Qt::LeftButton);
            // Calling save() directly goes past the disabled button, so the page itself has to
            // refuse after a failed read.
            awaitOrFail(form->save());
            testing_support::spinFor(std::chrono::milliseconds(30));
            // This counts the pushes of the whole test, so it also shows that no earlier case has
            // sent one.
            EXPECT_EQ(server.requestsTo("POST", kPush).size(), 0u);
            EXPECT_EQ(pendingRows(), 0);
        } else {
            // With nothing to save, the wallet page hides its card, so that no balance is shown
            // that was not read.
            EXPECT_FALSE(static_cast<WalletPage *>(p)->card()->isVisible());
        }

        // Replaces the broken payload under the same id, so Retry finds a record that decodes.
        seedLocal(c.entity, c.good);
        QTest::mouseClick(p->retryButton(), Qt::LeftButton);
        ASSERT_TRUE(pollUntil([&] { return p->readOk(); }));
        EXPECT_TRUE(c.filled(p));
        EXPECT_FALSE(p->failureLabel()->isVisible());
        if (form) {
            // The successful read alone turns saving on again: the page is the same one that
            // failed.
            EXPECT_TRUE(form->saveButton()->isEnabled());
        }
        // Each case ends without its page, so the next one starts with a page of its own.
        delete p;
    }
    crash_log::setPath(before);
}

} // namespace settings_pages_test
