/*
 * Drives the connectivity service with a fake monitor and real time, then checks the look of the
 * offline banner. Reports go in through the monitor; the tests run the event loop by polling or
 * spinning and compare the published flag with the number of change signals. The waits are tied to
 * the debounce: polls allow up to five seconds for something expected, while fixed spins give an
 * unwanted signal the time to appear. The subscription is deferred, so a test has to let the loop
 * run before its reports can count.
 */
#include "core/network/connectivity_service.h"
#include "core/network/offline_banner.h"
#include "support/await.h"
#include "support/fake_network_monitor.h"

#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace connectivity_service_test {

using platform::ConnectionKind;
using testing_support::awaitOrFail;
using testing_support::FakeNetworkMonitor;
using testing_support::pollUntil;
using testing_support::spinFor;
using namespace std::chrono_literals;

namespace {

// The monitor is declared before the service, which is constructed from it. The signal handler
// captures this, so a fixture must stay where it was built.
struct Fixture {
    std::shared_ptr<FakeNetworkMonitor> monitor = std::make_shared<FakeNetworkMonitor>();
    ConnectivityService service{monitor};
    int notified = 0;
    std::vector<bool> seen;
    Fixture() {
        QObject::connect(&service, &ConnectivityService::changed, [this] {
            ++notified;
            // Reads the flag during the signal, which records that the new value is already in
            // place when listeners hear of it.
            seen.push_back(service.isOnline());
        });
        // Let the deferred subscription and first query run.
        pollUntil([this] { return monitor->queries > 0; });
    }
};

} // namespace

TEST(ConnectivityService, StartsOnlineBeforeAnyReport) {
    // The monitor would answer offline from the start, so the true below can come only from the
    // service's initial value.
    auto monitor = std::make_shared<FakeNetworkMonitor>(platform::ConnectionReport{ConnectionKind::none});
    ConnectivityService service(monitor);
    EXPECT_TRUE(service.isOnline());
    EXPECT_EQ(monitor->queries, 0);  // subscribed and asked only after construction
    // Attached before the event loop runs, so the first change cannot slip past it.
    QSignalSpy spy(&service, &ConnectivityService::changed);
    ASSERT_TRUE(pollUntil([&] { return spy.count() == 1; }, 5s));
    EXPECT_FALSE(service.isOnline());
}

TEST(ConnectivityService, ABurstPublishesOnlyItsLastValueOnceAfterTheDebounce) {
    Fixture f;
    QElapsedTimer sinceLast;
    f.monitor->goOffline();
    f.monitor->goOnline();
    f.monitor->goOffline();
    // Started after the last report of the burst, because each report restarts the wait. The check
    // below allows 20 ms for timer inaccuracy.
    sinceLast.start();
    EXPECT_TRUE(f.service.isOnline());  // nothing published inside the burst
    ASSERT_TRUE(pollUntil([&] { return f.notified > 0; }, 5s));
    EXPECT_GE(sinceLast.elapsed(), ConnectivityService::kDebounceMs - 20);
    // One signal has arrived; this further wait would reveal a second one for the earlier values.
    spinFor(600ms);
    EXPECT_EQ(f.notified, 1);
    EXPECT_EQ(f.seen, std::vector<bool>{false});
    EXPECT_FALSE(f.service.isOnline());
}

TEST(ConnectivityService, ABurstEndingWhereItStartedPublishesNothing) {
    Fixture f;
    f.monitor->goOffline();
    f.monitor->goOnline();
    // The last report equals the value already published, so the debounce ends with nothing to
    // announce.
    spinFor(900ms);
    EXPECT_EQ(f.notified, 0);
    EXPECT_TRUE(f.service.isOnline());

    // The same online report again while nothing is pending changes nothing either.
    f.monitor->goOnline();
    spinFor(600ms);
    EXPECT_EQ(f.notified, 0);
}

TEST(ConnectivityService, AnyKindButNoneCountsAsOnline) {
    using R = platform::ConnectionReport;
    // One usable connection outweighs a none beside it, while an empty report counts as offline.
    EXPECT_TRUE(platform::reportIsOnline(R{ConnectionKind::none, ConnectionKind::ethernet}));
    EXPECT_TRUE(platform::reportIsOnline(R{ConnectionKind::vpn}));
    EXPECT_FALSE(platform::reportIsOnline(R{ConnectionKind::none}));
    EXPECT_FALSE(platform::reportIsOnline(R{}));

    Fixture f;
    f.monitor->report({ConnectionKind::none, ConnectionKind::ethernet});
    spinFor(700ms);
    EXPECT_EQ(f.notified, 0);
    f.monitor->report({});
    ASSERT_TRUE(pollUntil([&] { return f.notified == 1; }, 5s));
    EXPECT_FALSE(f.service.isOnline());
}

TEST(ConnectivityService, EnsureOnlinePublishesAtOnceWithoutNotifying) {
    Fixture f;
    // Changes the answer to the next query without sending a report, so the flag stays true until
    // ensureOnline asks.
    f.monitor->setSilently({ConnectionKind::none});
    EXPECT_TRUE(f.service.isOnline());
    EXPECT_FALSE(awaitOrFail(f.service.ensureOnline()));
    EXPECT_FALSE(f.service.isOnline());
    spinFor(800ms);  // the timer it started finds nothing left to publish
    EXPECT_EQ(f.notified, 0);
    EXPECT_FALSE(f.service.isOnline());

    // Back online: the next real report publishes and notifies as usual.
    f.monitor->goOnline();
    ASSERT_TRUE(pollUntil([&] { return f.notified == 1; }, 5s));
    EXPECT_TRUE(f.service.isOnline());

    // A failing query reaches the caller as an exception and must leave the last published value
    // alone.
    f.monitor->failQueries = true;
    EXPECT_THROW(awaitOrFail(f.service.ensureOnline()), std::runtime_error);
    EXPECT_TRUE(f.service.isOnline());
}

TEST(ConnectivityService, DisposeStopsTimerAndSubscription) {
    Fixture f;
    // Leaves an offline report waiting in the debounce, so dispose has a running timer to stop.
    f.monitor->goOffline();
    f.service.dispose();
    spinFor(700ms);
    // The listeners are gone, so the flag itself shows whether anything still runs.
    EXPECT_TRUE(f.service.isOnline());  // the pending offline was never published
    f.monitor->goOffline();
    spinFor(700ms);
    EXPECT_TRUE(f.service.isOnline());  // no longer subscribed
    EXPECT_EQ(f.notified, 0);
}

TEST(OfflineBanner, IsAnOrangeStripWithTheOfflineText) {
    OfflineBanner banner;
    banner.resize(640, banner.sizeHint().height());
    auto *text = banner.findChild<QLabel *>("offlineBannerText");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text().toStdString(), "You are offline. Live actions need internet.");
    EXPECT_EQ(text->font().pixelSize(), 13);
    EXPECT_EQ(banner.layout()->contentsMargins(), QMargins(12, 8, 12, 8));

    const QImage img = banner.grab().toImage();
    // Saves the picture for viewing when the variable names a folder; the checks do not depend on
    // it.
    if (const QByteArray out = qgetenv("ZENTORA_SHOT_DIR"); !out.isEmpty())
        img.save(QString::fromUtf8(out) + "/offline_banner.png");
    // This pixel lies within the right and top margins of 12 and 8, clear of icon and text, so it
    // shows the bare background.
    EXPECT_EQ(img.pixelColor(img.width() - 2, 1).rgb(), QColor(0xEF, 0x6C, 0x00).rgb());
    // The icon is white on orange.
    bool white = false;
    // One pure white pixel is enough, as smoothed edges blend into other colours; both loops stop
    // at the first.
    const QImage icon = OfflineBanner::wifiOffIcon(18).toImage();
    for (int y = 0; y < icon.height() && !white; ++y)
        for (int x = 0; x < icon.width() && !white; ++x) white = icon.pixelColor(x, y) == QColor(Qt::white);
    EXPECT_TRUE(white);
}

} // namespace connectivity_service_test
