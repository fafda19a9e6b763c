// Renders both bars in the states shop staff meet, at the three widths, into a temp
// folder to look at; checks only that each picture holds the bars.
#include "app_bars_fixture.h"

#include "core/theme/app_theme.h"

#include <QDir>
#include <QImage>

namespace app_bars_render_test {

using namespace app_bars_test;
using testing_support::awaitOrFail;
using testing_support::pollUntil;

namespace {

class AppBarsRender : public AppBarsFixture {};

TEST_F(AppBarsRender, BarsAtEveryWidthAndState) {
    // The pixel check at the end compares with this theme's colour, so it has to be applied before
    // any picture is taken.
    AppTheme::light().apply(qApp);
    const QString folder = QDir(QDir::tempPath()).filePath(QStringLiteral("zentora_bar_renders"));
    QDir().mkpath(folder);

    // Selecting a store returns to home and empties the history, so the sections are opened
    // afterwards; that leaves the bar with somewhere to go back to.
    session->selectStore(kStore);
    session->openSection(StoreNavSection::products);
    session->openSection(StoreNavSection::productAdd);
    topBar->setStoreName(QString::fromStdString(auth->stores().front().name.value_or("")));
    topBar->setSwitchStoreAction([] {});
    server.seller().notificationCount = 120;
    server.seller().supportCount = 2;
    awaitOrFail(badges->refreshBadges());

    // Build 230 is newer than the running 229. The release is on offer from the start, but only
    // the last scene asks for it.
    server.appRelease().build = 230;
    server.appRelease().version = "1.0.1";
    server.appRelease().downloadUrl = server.putDownload("Zentora-POS-Setup-230.exe", QByteArray(1200000, 'x'));

    SyncState failed;
    failed.status = SyncStatus::error;
    failed.pendingCount = 4;
    // Times are set back from the bar's own clock, by 7 hours here and 10 minutes below, so the
    // ages look alike on each run.
    failed.lastSyncAt = SyncAppBar::now().addSecs(-7 * 3600);
    SyncState pending;
    pending.pendingCount = 3;
    pending.lastSyncAt = SyncAppBar::now().addSecs(-600);
    SyncState refused = pending;
    refused.pendingCount = 0;
    refused.refusedCount = 2;
    refused.refusedMessage = "Bill 7-14 already exists";

    struct Scene {
        const char *name;
        SyncState state;
        bool offline;
        bool updateReady;
    };
    const Scene scenes[] = {
        {"syncing", syncingAt(374, 1000), false, false},
        {"failed", failed, false, false},
        {"offline", pending, true, false},
        {"refused", refused, false, false},
        {"update_ready", pending, false, true},
    };
    // Each scene sets the network anew, because the one before may have left it offline. The
    // update scene stands last, since a ready update would stay on the bars in scenes after it.
    for (const Scene &scene : scenes) {
        if (scene.offline) monitor->goOffline();
        else monitor->goOnline();
        pollUntil([&] { return connectivity->isOnline() == !scene.offline; });
        if (scene.updateReady) {
            awaitOrFail(updater->checkNow());
            ASSERT_TRUE(pollUntil([&] { return updater->updatePhase() == AppUpdatePhase::ready; }));
        }
        // Five scenes at four widths give 20 pictures. 899 and 900 are neighbours, so a layout
        // that switches at 900 is seen on both sides.
        for (int width : {899, 900, 1280, 1920}) {
            showAt(width, 140);
            // Stale means here that no sync time is known, which holds only for the syncing scene.
            SyncAppBarTestAccess::show(*topBar, scene.state, !scene.state.lastSyncAt);
            AppStatusBarTestAccess::show(*statusBar, scene.state);
            // Layout requests travel up one level per turn of the event loop.
            testing_support::spinFor(std::chrono::milliseconds(30));
            const QImage image = root->grab().toImage();
            const QString file = QDir(folder).filePath(QStringLiteral("%1_%2.png").arg(scene.name).arg(width));
            EXPECT_TRUE(image.save(file)) << file.toStdString();
            // The top bar's colour fills its first row; the status strip is darker still.
            EXPECT_EQ(image.pixelColor(2, 2).rgb(), AppTheme::light().colors().appBar.rgb()) << scene.name << width;
        }
    }
}

} // namespace

} // namespace app_bars_render_test
