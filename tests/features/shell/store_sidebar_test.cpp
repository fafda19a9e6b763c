/*
 * Checks the store sidebar, first its menu entries and the joining of addresses as plain
 * functions, then the widget driven by mouse clicks. newSidebar() ties the widget to the session
 * in a loop: a click on an in-app entry calls openSection(), and the session's changed signal
 * brings the new section back to be highlighted. Website entries go out through the fixture's
 * recording launcher and leave a notice in the snack bar. Entries inside a group can be clicked
 * once the sidebar is expanded and the group is open, in that order, which openGroup() takes care
 * of.
 */
#include "core/widgets/app_snack_bar.h"
#include "features/session/website_address.h"
#include "features/shell/store_sidebar.h"
#include "shell_fixture.h"

#include <QLabel>
#include <QTest>

namespace store_sidebar_test {

using namespace shell_test;
using namespace std::chrono_literals;

namespace {

// Differs from the session's selected store 7, so a 12 in a label or address can come only from
// the sidebar's options.
constexpr int64_t kStore12 = 12;

class StoreSidebarTest : public ShellFixture {
protected:
    // The base may come with or without its final slash, as joining evens that out.
    StoreSidebar *newSidebar(std::string base = "https://h/") {
        StoreSidebar::Options o;
        o.storeName = "Demo Kirana Store";
        o.storeId = kStore12;
        o.currentSection = session->section();
        o.openSection = [this](StoreNavSection s) { session->openSection(s); };
        o.switchStore = [this] { session->clearSelection(); };
        o.baseOrigin = std::move(base);
        auto *bar = new StoreSidebar(o, root);
        // With the bar as the context object, Qt drops the connection when the bar is destroyed,
        // so the lambda cannot run on a deleted bar.
        QObject::connect(session, &StoreSessionController::changed, bar,
                         [this, bar] { bar->setCurrentSection(session->section()); });
        bar->setFixedHeight(760);
        root->show();
        return bar;
    }
    // An entry inside a group is named with its group, as in "Products/Product Tax"; one outside
    // goes by its label. An unknown name gives null, which click() reports as a failure.
    static QWidget *entry(StoreSidebar *bar, const QString &name) {
        return bar->findChild<QWidget *>(QStringLiteral("sidebar:") + name);
    }
    static void click(QWidget *w) {
        ASSERT_TRUE(w);
        // A real mouse event in the middle of the widget, so the press and release pass through
        // its own event handling.
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() / 2, w->height() / 2));
    }
    static void toggle(StoreSidebar *bar) {
        auto *b = bar->findChild<QWidget *>("sidebarToggle");
        ASSERT_TRUE(b);
        click(b);
    }
    static bool settlesAt(StoreSidebar *bar, int width) {
        // The bar reaches its new width some time after the toggle, so the width is polled and not
        // read once.
        return pollUntil([&] { return bar->width() == width; });
    }
    // Expands the sidebar and opens a group.
    void openGroup(StoreSidebar *bar, const QString &group) {
        // Expanding comes first because a click on a group's icon in the collapsed bar only widens
        // it. A group that is already open is left alone.
        if (!bar->isExpanded()) toggle(bar);
        if (!bar->isGroupOpen(group)) click(bar->findChild<QWidget *>(QStringLiteral("sidebarGroup:") + group));
        ASSERT_TRUE(bar->isGroupOpen(group));
    }
};

} // namespace

TEST(StoreSidebarEntries, TheMenuInOrderWithEveryWebsiteAddress) {
    std::vector<std::string> lines;
    std::map<std::string, std::string> addresses;
    const std::string base = "https://h/";
    for (const auto &item : store_sidebar::items(kStore12)) {
        // A group stands in the list under its own name, and an item without one under the label
        // of its first entry.
        lines.push_back(item.group.isEmpty() ? item.entries.front().label.toStdString() : item.group.toStdString());
        for (const auto &e : item.entries) {
            if (e.kind != store_sidebar::Entry::Kind::website) continue;
            const std::string address = website_address::join(base, e.path);
            // The key is the label without its group, so two website entries with the same label
            // would count as one of the 36 below.
            addresses[e.label.toStdString()] = address;
            EXPECT_EQ(address.find("//", std::string("https://").size()), std::string::npos) << address;
        }
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"Home", "Online Dashboard", "Manage Employee", "Accounts",
                                               "Store Settings", "Store Wallet", "Manage Hours", "Products",
                                               "Orders & Bargains", "Customers", "Marketing", "Store Agent",
                                               "View My Store", "Store QR", "Create POS", "", "Switch Store"}));
    const std::pair<const char *, const char *> expected[] = {
        {"Online Dashboard", "https://h/StoreDashboard/12"},
        {"Payroll", "https://h/StoreDashboard/12/Payroll"},
        {"Party Ledger", "https://h/StoreDashboard/12/Accounts/Ledger"},
        {"Plan & Pricing", "https://h/StoreDashboard/12/Store-Wallet/Plan-and-Pricing"},
        {"Bargains", "https://h/StoreDashboard/12/Bargains?page=1&take=10&search=Placed&col=Bargain_Status"},
        {"Manage", "https://h/StoreDashboard/12/1/Customers-Creditors-Followers"},
        {"Transactions", "https://h/StoreDashboard/12/customers-transections"},
        {"View My Store", "https://h/12"},
    };
    // A label that is not in the menu yields an empty address here, which fails the comparison.
    for (const auto &[label, address] : expected) EXPECT_EQ(addresses[label], address) << label;
    EXPECT_EQ(addresses.size(), 36u);
}

TEST(StoreSidebarEntries, AddressJoinTakesEveryTrailingSlashAndAddsTheLeadingOne) {
    // Three slashes end the base and one starts the path, yet a single one remains. The next case
    // has none on either side and gets one added.
    EXPECT_EQ(website_address::join("https://h///", "/12"), "https://h/12");
    EXPECT_EQ(website_address::join("https://h", "StoreDashboard/3"), "https://h/StoreDashboard/3");
}

TEST_F(StoreSidebarTest, StartsCollapsedAndTheHeaderButtonWidensIt) {
    auto *bar = newSidebar();
    EXPECT_FALSE(bar->isExpanded());
    EXPECT_EQ(bar->width(), StoreSidebar::kCollapsedWidth);
    EXPECT_EQ(bar->findChild<QWidget *>("sidebarToggle")->toolTip(), "Open menu");
    EXPECT_EQ(entry(bar, "Payroll"), nullptr);
    // An entry that leads to the website says so in its tooltip, while Home shows its bare label.
    EXPECT_EQ(entry(bar, "Online Dashboard")->toolTip(), "Online Dashboard (Online)");
    EXPECT_EQ(entry(bar, "Home")->toolTip(), "Home");
    toggle(bar);
    EXPECT_TRUE(settlesAt(bar, StoreSidebar::kExpandedWidth));
    EXPECT_EQ(bar->findChild<QWidget *>("sidebarToggle")->toolTip(), "Collapse menu");
    EXPECT_EQ(bar->findChild<QLabel *>("sidebarStoreId")->text(), "ID #12");
    EXPECT_TRUE(bar->findChild<QLabel *>("sidebarLegend")->isVisible());
    toggle(bar);
    EXPECT_TRUE(settlesAt(bar, StoreSidebar::kCollapsedWidth));
}

TEST_F(StoreSidebarTest, CollapsedGroupIconExpandsWithoutOpeningAnything) {
    auto *bar = newSidebar();
    const auto before = session->history().size();
    click(bar->findChild<QWidget *>("sidebarGroup:Products"));
    // Read straight after the click without polling, so the expanded state must change at once,
    // ahead of the width.
    EXPECT_TRUE(bar->isExpanded());
    EXPECT_FALSE(bar->isGroupOpen("Products"));
    // An unchanged history and an empty launcher show that the click led neither to a section nor
    // to the browser.
    EXPECT_EQ(session->history().size(), before);
    EXPECT_TRUE(launcher->opened.empty());
}

TEST_F(StoreSidebarTest, AnInAppEntryOpensItsSectionAndIsHighlighted) {
    auto *bar = newSidebar();
    openGroup(bar, "Products");
    // Lets pending events run, so that the entries of the group just opened get their place in the
    // layout before one is clicked.
    QTest::qWait(0);
    click(entry(bar, "Products/Product Tax"));
    EXPECT_EQ(session->section(), StoreNavSection::taxes);
    // The bar learns the section through the session's changed signal, so this checks the way back
    // as well as the click.
    EXPECT_EQ(bar->currentSection(), StoreNavSection::taxes);
    // Nothing closes after a choice.
    EXPECT_TRUE(bar->isExpanded());
    EXPECT_TRUE(bar->isGroupOpen("Products"));
    session->goBack();
    EXPECT_EQ(session->section(), StoreNavSection::home);
}

TEST_F(StoreSidebarTest, WebsiteEntriesOpenTheBrowserWithAOneSecondNotice) {
    auto *bar = newSidebar();
    openGroup(bar, "Manage Employee");
    click(entry(bar, "Manage Employee/Payroll"));
    // An ASSERT, because the next line reads the first element.
    ASSERT_EQ(launcher->opened.size(), 1u);
    EXPECT_EQ(launcher->opened[0], "https://h/StoreDashboard/12/Payroll");
    ASSERT_TRUE(snacks.last());
    EXPECT_EQ(snacks.last()->text, "Opening Payroll in browser...");
    EXPECT_EQ(snacks.last()->duration, 1s);

    // A second click within the second replaces the first notice.
    click(entry(bar, "View My Store"));
    EXPECT_EQ(launcher->opened.back(), "https://h/12");
    // The record keeps both notices in order, while the snack bar on screen, checked below, holds
    // just the second.
    EXPECT_EQ(snacks.texts(), (std::vector<std::string>{"Opening Payroll in browser...",
                                                        "Opening View My Store in browser..."}));
    ASSERT_TRUE(app_snack_bar::current());
    const auto labels = app_snack_bar::current()->findChildren<QLabel *>();
    ASSERT_FALSE(labels.isEmpty());
    EXPECT_EQ(labels.front()->text(), "Opening View My Store in browser...");
}

TEST_F(StoreSidebarTest, ARefusedBrowserLeavesOnlyADebugLine) {
    launcher->browserStarts = false;
    DebugLog log;
    // This base has no final slash, and the address in the log must still have exactly one before
    // the path.
    auto *bar = newSidebar("https://h");
    click(entry(bar, "Online Dashboard"));
    // The text ends at the bracket because what follows it is not part of the check.
    EXPECT_TRUE(log.contains("Could not launch browser URL: https://h/StoreDashboard/12 ("));
    // The opening notice appears although the browser refused, and no second notice tells of the
    // failure.
    EXPECT_EQ(snacks.texts(), (std::vector<std::string>{"Opening Online Dashboard in browser..."}));
}

TEST_F(StoreSidebarTest, SwitchStoreReturnsToTheListAndNothingTakesTheFocus) {
    auto *bar = newSidebar();
    toggle(bar);
    // A sidebar that took the focus on a click would draw it away from the page's own fields.
    for (QWidget *w : bar->findChildren<QWidget *>()) EXPECT_EQ(w->focusPolicy(), Qt::NoFocus) << w->objectName().toStdString();
    click(entry(bar, "Switch Store"));
    EXPECT_FALSE(session->selectedStoreId());
}

} // namespace store_sidebar_test
