// Offscreen renders of the store list, the sidebar and the dashboard in a frame like the
// store shell's, at both window sizes, written into the temp render folder to look at.
#include "core/theme/app_theme.h"
#include "core/widgets/render_util.h"
#include "features/shell/my_stores_page.h"
#include "features/shell/store_sidebar.h"
#include "features/store/dashboard/store_dashboard_page.h"
#include "shell_fixture.h"

#include <QHBoxLayout>
#include <functional>
#include <QLabel>
#include <QVBoxLayout>

namespace shell_render_test {

using namespace shell_test;

namespace {

const QSize kSizes[] = {{1280, 800}, {1920, 1080}};

// {1280, 800} gives "1280x800". It ends each image's name, so the two sizes do not overwrite each
// other.
QString tag(const QSize &s) { return QStringLiteral("%1x%2").arg(s.width()).arg(s.height()); }

class ShellRenderTest : public ShellFixture {
protected:
    void SetUp() override {
        // The theme goes on first, so that whatever the base SetUp() and the tests create
        // afterwards is made under it.
        AppTheme::light().apply(qApp);
        ShellFixture::SetUp();
    }
    // The frame: an app bar over the sidebar (when given) and the page.
    QWidget *frame(const QSize &size, QWidget *sidebar, QWidget *page, const QString &title) {
        auto *w = new QWidget(root);
        w->setAttribute(Qt::WA_StyledBackground);
        w->setObjectName(QStringLiteral("renderFrame"));
        // The selector names the frame, which keeps the background from spreading to the widgets
        // inside it.
        w->setStyleSheet(QStringLiteral("QWidget#renderFrame { background: %1; }")
                             .arg(AppTheme::hex(AppTheme::light().colors().background)));
        auto *outer = render_util::pageWithAppBar(w, title);
        auto *row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        if (sidebar) row->addWidget(sidebar);
        // The stretch of 1 gives the page all the width that the sidebar leaves.
        row->addWidget(page, 1);
        // Once the row belongs to the frame's layout, the sidebar and the page are children of the
        // frame, so deleting the frame deletes them too.
        outer->addLayout(row, 1);
        root->resize(size);
        w->resize(size);
        root->show();
        return w;
    }
    void save(QWidget *w, const QString &name) {
        testing_support::spinFor(std::chrono::milliseconds(300));  // animations settle
        const QString path = render_util::saveComposite(w, {}, name);
        // Just the file's existence is checked; how the picture looks is left to the person who
        // opens it.
        EXPECT_TRUE(QFile::exists(path)) << path.toStdString();
    }
    void addDemoStores() {
        const char *cities[] = {"Mumbai", "Nashik", "Nagpur", "Kolhapur", "Satara", "Thane"};
        // Gives ids 40 to 45, clear of the known stores 7 and 8. Even steps make an owner and odd
        // ones a manager, so both roles are in the picture.
        for (int i = 0; i < 6; ++i) {
            server.addStore(Json{{"id", 40 + i},
                                 {"name", std::string("Fresh Basket ") + cities[i]},
                                 {"role", i % 2 ? "store_manager" : "store_owner"},
                                 {"city", cities[i]},
                                 {"address_line", std::to_string(10 + i) + " Station Road"}});
        }
    }
};

} // namespace

TEST_F(ShellRenderTest, StoreListStates) {
    addDemoStores();
    // Renders a fresh store list once `ready` holds, then lets its load end.
    const auto shot = [this](const QSize &size, const QString &state, const std::function<bool(MyStoresPage *)> &ready) {
        auto *page = new MyStoresPage;
        // The spy is set before the frame is shown, so a load that ends while the picture is taken
        // is counted too.
        QSignalSpy loaded(page, &MyStoresPage::loadFinished);
        auto *w = frame(size, nullptr, page, QStringLiteral("Zentora Sellers"));
        EXPECT_TRUE(pollUntil([&] { return ready(page); }));
        save(w, QStringLiteral("store_list_") + state + QLatin1Char('_') + tag(size));
        // The loading shot is taken in mid-load, so its page must not be deleted yet. In the other
        // shots the signal may already have come, and wait() would look for a further one, so the
        // spy's record is asked first.
        EXPECT_TRUE(!loaded.isEmpty() || loaded.wait(10000));
        delete w;
    };
    for (const QSize &size : kSizes) {
        shot(size, QStringLiteral("listed"), [](MyStoresPage *p) { return !p->busy() && !p->shownStores().empty(); });
        // From here on there are no known stores to fall back on; with them the page would show
        // its list instead of the loading, error and empty states.
        auth->replaceStores({});
        FakeMarketplace::Script slow = FakeMarketplace::ok(Json{{"items", Json::array()}});
        // The delay must outlast the 300 ms that save() spends on settling, or the spinner would
        // be gone from the picture.
        slow.delayMs = 1500;
        server.scriptOnce("GET", "/api/desktop/stores", slow);
        shot(size, QStringLiteral("loading"), [](MyStoresPage *p) { return p->busy(); });
        server.scriptOnce("GET", "/api/desktop/stores",
                          FakeMarketplace::fail(503, "The marketplace is down for maintenance. Try again in a few minutes."));
        shot(size, QStringLiteral("error"), [](MyStoresPage *p) { return p->errorText().has_value(); });
        // Offline, the page makes no request and has no stores, so it ends on the empty text and
        // not on an error.
        goOffline();
        shot(size, QStringLiteral("empty"), [](MyStoresPage *p) { return !p->busy() && p->shownStores().empty(); });
        monitor->setSilently({platform::ConnectionKind::wifi});
        // Brings the stores back for the next size. Without this and the connection above, its
        // "listed" shot would wait for stores that do not come.
        awaitOrFail(auth->refreshStores());
    }
}

TEST_F(ShellRenderTest, SidebarBothWaysBesideTheDashboard) {
    server.seedDemoCatalog(60);
    awaitOrFail(sync->syncAll(), std::chrono::seconds(60));
    for (const QSize &size : kSizes) {
        for (bool expanded : {false, true}) {
            StoreSidebar::Options o;
            o.storeName = "Demo Kirana Store";
            o.storeId = kStore;
            o.currentSection = StoreNavSection::home;
            o.openSection = [this](StoreNavSection s) { session->openSection(s); };
            o.switchStore = [] {};
            auto *sidebar = new StoreSidebar(o);
            auto *page = new StoreDashboardPage(kStore);
            auto *w = frame(size, sidebar, page, QStringLiteral("Demo Kirana Store"));
            page->setStoreId(kStore);
            // The page must have its figures before the picture is taken, and a failed wait ends
            // the test here.
            ASSERT_TRUE(pollUntil([page] { return !page->loading(); }));
            if (expanded) {
                // The click is invoked by name, so the test does not depend on the button's class.
                QMetaObject::invokeMethod(sidebar->findChild<QWidget *>("sidebarToggle"), "click");
                // The group is clicked after the full width is reached, because a group icon in
                // the collapsed sidebar only expands it and opens nothing.
                ASSERT_TRUE(pollUntil([sidebar] { return sidebar->width() == StoreSidebar::kExpandedWidth; }));
                for (const char *g : {"Products"})
                    QMetaObject::invokeMethod(sidebar->findChild<QWidget *>(QStringLiteral("sidebarGroup:") + g), "click");
            }
            save(w, QStringLiteral("dashboard_sidebar_%1_").arg(expanded ? "expanded" : "collapsed") + tag(size));
            delete w;
        }
    }
}

} // namespace shell_render_test
