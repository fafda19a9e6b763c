/*
 * Checks how the store in use is picked, remembered and dropped, and how the open section and the
 * back history move with it. The selection tests compare three places that must agree: the
 * controller, the process-wide selected_store value and the stored preference. Their listeners
 * read the preference while the changed signal is being delivered, which pins the order: write
 * first, notify after. The history tests count signals to tell a real move from a call without
 * effect. The last test covers the fixed tables of section names, labels and groups from which the
 * controller takes its own labels.
 */
#include "core/utils/selected_store.h"
#include "features/session/store_session_controller.h"
#include "support/test_env.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace store_session_controller_test {

namespace {

constexpr const char *kKey = StoreSessionController::kSelectedStoreKey;

std::vector<SellerStore> stores(std::initializer_list<int64_t> ids) {
    std::vector<SellerStore> out;
    for (int64_t id : ids) out.push_back(SellerStore::fromJson(Json{{"id", id}, {"name", "Store " + std::to_string(id)}}));
    return out;
}

class StoreSessionTest : public ::testing::Test {
protected:
    // selected_store lives outside the fixture and outlasts the controller; without this the next
    // test would start with a store already selected.
    void TearDown() override { selected_store::set(std::nullopt); }
    platform::PreferenceStore &prefs() { return platform::Registry::preferences(); }

    // Members are built in this order and destroyed in reverse, so the test environment is in
    // place before the controller and outlasts it.
    testing_support::TestEnv env;
    StoreSessionController session;
};

} // namespace

// A remembered store wins if it is listed, and otherwise a list of exactly one store selects that
// store. With several stores and no match nothing is selected, and the preference keeps its old
// value: 8 stays stored although only 3 and 5 are listed.
TEST_F(StoreSessionTest, BootstrapRestoresOrPicksTheStore) {
    struct Case {
        const char *name;
        std::optional<int64_t> remembered;
        std::vector<SellerStore> list;
        std::optional<int64_t> selected;
        std::optional<int64_t> storedAfter;
    } cases[] = {
        {"remembered and listed", 5, stores({3, 5, 9}), 5, 5},
        {"remembered but gone", 8, stores({3, 5}), std::nullopt, 8},
        {"the only store", std::nullopt, stores({4}), 4, 4},
        {"gone, but one store", 8, stores({4}), 4, 4},
        {"several, none remembered", std::nullopt, stores({3, 5}), std::nullopt, std::nullopt},
        {"no stores", std::nullopt, {}, std::nullopt, std::nullopt},
    };
    // One controller runs through all the cases, so each bootstrap must also undo the one before:
    // the second case has to drop store 5, which the first had selected.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.remembered) prefs().setInt(kKey, *c.remembered);
        else prefs().remove(kKey);
        // Leaves home so that the return to home and the emptied history are visible effects. It
        // comes before the spy, so its own signal is not counted.
        session.openSection(StoreNavSection::orders);
        QSignalSpy spy(&session, &StoreSessionController::changed);
        // A listener sees the stored value in place.
        std::optional<int64_t> storedWhenNotified = -1;
        // The value starts at -1, which no case expects, so a listener that was not called fails
        // the comparison below.
        auto conn = QObject::connect(&session, &StoreSessionController::changed,
                                     [&] { storedWhenNotified = prefs().getInt(kKey); });

        session.bootstrap(c.list);
        // The lambda refers to a variable of this loop pass; left connected, it would write to a
        // dead variable when the next case emits.
        QObject::disconnect(conn);
        // Selection, section and history change together but are announced by a single signal.
        EXPECT_EQ(spy.count(), 1);
        EXPECT_TRUE(session.bootstrapped());
        EXPECT_EQ(session.selectedStoreId(), c.selected);
        EXPECT_EQ(selected_store::get(), c.selected);
        EXPECT_EQ(session.section(), StoreNavSection::home);
        EXPECT_TRUE(session.history().empty());
        EXPECT_EQ(prefs().getInt(kKey), c.storedAfter);
        EXPECT_EQ(storedWhenNotified, c.storedAfter);
        EXPECT_EQ(session.storeOf(c.list).has_value(), c.selected.has_value());
    }
}

TEST_F(StoreSessionTest, SelectionChangesWriteThePreferenceFirst) {
    std::vector<std::optional<int64_t>> seen;
    QObject::connect(&session, &StoreSessionController::changed, [&] { seen.push_back(prefs().getInt(kKey)); });

    session.openSection(StoreNavSection::products);
    session.selectStore(9);
    EXPECT_EQ(session.selectedStoreId(), 9);
    EXPECT_EQ(selected_store::get(), 9);
    EXPECT_EQ(session.section(), StoreNavSection::home);
    EXPECT_FALSE(session.canGoBack());
    EXPECT_EQ(session.storeOf(stores({3, 9}))->id, 9);
    EXPECT_FALSE(session.storeOf(stores({3})));

    session.openSection(StoreNavSection::orders);
    // Clearing leads to myStores, while selecting a store and reset lead to home. All three empty
    // the history.
    session.clearSelection();
    EXPECT_FALSE(session.selectedStoreId());
    EXPECT_FALSE(selected_store::get());
    EXPECT_EQ(session.section(), StoreNavSection::myStores);
    EXPECT_FALSE(session.canGoBack());
    EXPECT_FALSE(session.storeOf(stores({3, 9})));

    session.selectStore(3);
    session.bootstrap(stores({3}));
    session.openSection(StoreNavSection::pos);
    session.reset();
    EXPECT_FALSE(session.bootstrapped());
    EXPECT_FALSE(session.selectedStoreId());
    EXPECT_FALSE(selected_store::get());
    EXPECT_EQ(session.section(), StoreNavSection::home);
    EXPECT_FALSE(session.canGoBack());

    // One entry per signal, in call order: products, select 9, orders, clear, select 3, bootstrap,
    // pos, reset. An entry that lags one step behind would mean the signal came before the write.
    const std::vector<std::optional<int64_t>> expected = {std::nullopt, 9, 9, std::nullopt, 3, 3, 3, std::nullopt};
    EXPECT_EQ(seen, expected);
}

TEST_F(StoreSessionTest, HistoryKeepsThirtySections) {
    QSignalSpy spy(&session, &StoreSessionController::changed);
    // 31 openings, each of a section other than the current one.
    const auto &all = store_nav::allSections();
    // Indexes run from 1 to 23, then from 1 to 8, so home at index 0 is not opened again and no
    // section follows itself. Each opening records the section being left: first home, last
    // all[7]. That makes 31 entries for 30 places, so the oldest, home, is dropped and all[1]
    // becomes the front.
    for (int i = 0; i < 31; ++i) session.openSection(all[1 + i % 23]);
    EXPECT_EQ(spy.count(), 31);
    ASSERT_EQ(session.history().size(), 30u);
    EXPECT_NE(session.history().front(), StoreNavSection::home);
    EXPECT_EQ(session.history().front(), all[1]);
    EXPECT_EQ(session.history().back(), all[1 + 29 % 23]);

    const auto before = session.history();
    // Opening the section already shown still signals but records nothing, otherwise going back
    // would seem to do nothing.
    session.openSection(session.section());
    EXPECT_EQ(spy.count(), 32);
    EXPECT_EQ(session.history(), before);
}

TEST_F(StoreSessionTest, GoBackWalksTheHistoryWithoutRecordingIt) {
    // Home is already open, so this adds no entry; the history is then home, products with orders
    // on screen.
    session.openSection(StoreNavSection::home);
    session.openSection(StoreNavSection::products);
    session.openSection(StoreNavSection::orders);
    QSignalSpy spy(&session, &StoreSessionController::changed);

    session.goBack();
    EXPECT_EQ(session.section(), StoreNavSection::products);
    session.goBack();
    EXPECT_EQ(session.section(), StoreNavSection::home);
    EXPECT_FALSE(session.canGoBack());
    // With the history empty this neither moves nor signals, which is why the spy stays at 2.
    session.goBack();
    EXPECT_EQ(session.section(), StoreNavSection::home);
    EXPECT_EQ(spy.count(), 2);
}

TEST(StoreNavSection, NamesLabelsAndGroups) {
    const auto &all = store_nav::allSections();
    ASSERT_EQ(all.size(), 24u);
    EXPECT_EQ(all.front(), StoreNavSection::home);
    EXPECT_EQ(all.back(), StoreNavSection::myStores);
    // Names must be unique and reversible, since a name has to lead back to the same section.
    for (StoreNavSection s : all) EXPECT_EQ(store_nav::fromName(store_nav::name(s)), s);
    EXPECT_FALSE(store_nav::fromName("nowhere"));

    struct Case {
        StoreNavSection section;
        const char *text, *label;
        std::optional<std::string> group;
    } cases[] = {
        {StoreNavSection::home, "StoreNavSection.home", "Home", std::nullopt},
        {StoreNavSection::productQuickAdd, "StoreNavSection.productQuickAdd", "Quick Add a Product", "Products"},
        {StoreNavSection::taxes, "StoreNavSection.taxes", "Product Tax", "Products"},
        {StoreNavSection::pos, "StoreNavSection.pos", "Create POS", "Orders & Bargains"},
        {StoreNavSection::storeQr, "StoreNavSection.storeQr", "Store QR", std::nullopt},
        {StoreNavSection::bargains, "StoreNavSection.bargains", "Bargains", "Orders & Bargains"},
        {StoreNavSection::customers, "StoreNavSection.customers", "Customers", "Customers"},
        {StoreNavSection::posts, "StoreNavSection.posts", "Manage Posts", "Marketing"},
        {StoreNavSection::checkouts, "StoreNavSection.checkouts", "Manage Checkouts", "Store Settings"},
        {StoreNavSection::wallet, "StoreNavSection.wallet", "Store Wallet", std::nullopt},
        {StoreNavSection::hours, "StoreNavSection.hours", "Manage Hours", std::nullopt},
        {StoreNavSection::myStores, "StoreNavSection.myStores", "My Stores", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(store_nav::toString(c.section), c.text);
        EXPECT_EQ(store_nav::label(c.section), c.label);
        EXPECT_EQ(store_nav::groupLabel(c.section), c.group);
    }

    std::vector<std::pair<std::string, size_t>> groups;
    for (const auto &g : store_nav::groups()) groups.emplace_back(g.label, g.sections.size());
    // The groups hold 8 + 5 + 1 + 2 + 3 = 19 of the 24 sections; the other 5 are the ones listed
    // without a group in the table above.
    const std::vector<std::pair<std::string, size_t>> expected = {
        {"Products", 8}, {"Orders & Bargains", 5}, {"Customers", 1}, {"Marketing", 2}, {"Store Settings", 3}};
    EXPECT_EQ(groups, expected);

    StoreSessionController session;
    session.openSection(StoreNavSection::pos);
    EXPECT_EQ(session.sectionLabel(), "Create POS");
    EXPECT_EQ(session.sectionGroupLabel(), "Orders & Bargains");
}

} // namespace store_session_controller_test
