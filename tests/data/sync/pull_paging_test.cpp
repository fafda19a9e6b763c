// Paging of the pull against a server whose last_page is wrong: every entity ends, and
// none is marked complete with pages left out.
#include "data/local/catalog_repository.h"
#include "data/sync/sync_fixture.h"

namespace pull_paging_test {

using namespace sync_test;

namespace {

// Feeds the pull a last_page that is wrong or oddly typed and checks that it ends, keeps what it
// stored and moves the cursor only for a finished entity.
class PullPaging : public SyncFixture {
protected:
    // 120 units: three real pages of 50.
    void SetUp() override {
        SyncFixture::SetUp();
        auto &units = server.store(kStore).entities["units"];
        for (int i = 1; i <= 120; ++i) units.push_back(unit(i, "u" + std::to_string(i)));
        // A recognisable start value, so a test can tell a cursor left alone from one that was
        // moved.
        awaitOrFail(AppDatabase::setMeta(CatalogRepository::sinceKey(kStore, "units"), "OLD"));
    }
    std::optional<std::string> cursor() {
        return awaitOrFail(AppDatabase::getMeta(CatalogRepository::sinceKey(kStore, "units")));
    }
    size_t storedUnits() { return awaitOrFail(CatalogRepository::tableRows("catalog_units", kStore)).size(); }
};

TEST_F(PullPaging, AWrongLastPageNeitherLoopsNorSkipsPages) {
    struct Case {
        const char *label;
        std::function<Json(int)> lastPage;
        // Whether the entity may count as finished, and so whether its cursor moves.
        bool completes;
        // An upper bound. With last_page at p + 1 the end never comes nearer, so the pull has to
        // give up by itself within 40 requests; 2147483648 is refused on the first reply, before
        // its rows are stored.
        size_t maxRequests;
        size_t units;
    } cases[] = {
        {"always one more page", [](int p) { return Json(p + 1); }, false, 40, 120},
        {"2^31 pages", [](int) { return Json(int64_t(2147483648)); }, false, 1, 0},
        {"page count as text", [](int) { return Json("3"); }, true, 3, 120},
        {"page count as text with blanks", [](int) { return Json(" 3 "); }, true, 3, 120},
        {"a whole real", [](int) { return Json(3.0); }, true, 3, 120},
        {"zero counts as one page", [](int) { return Json(0); }, true, 1, 50},
        {"not a number counts as one page", [](int) { return Json("many"); }, true, 1, 50},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        server.store(kStore).pullLastPage["units"] = c.lastPage;
        server.clearRequests();
        // Rows, requests and cursor are reset for each case. A cursor left by an earlier case
        // would narrow the next pull and spoil the row counts.
        awaitOrFail(AppDatabase::instance().execute("DELETE FROM catalog_units"));
        awaitOrFail(AppDatabase::setMeta(CatalogRepository::sinceKey(kStore, "units"), ""));
        ProgressLog progress;
        if (c.completes) {
            // The time limit turns an endless pull into a failed test instead of a hanging one.
            awaitOrFail(sync.pullEntities({"units"}, progress.callback(), kStore), std::chrono::seconds(5));
            EXPECT_NE(cursor(), std::optional<std::string>(""));
        } else {
            // The only entity was given up: the run fails with its warning and keeps the cursor.
            try {
                awaitOrFail(sync.pullEntities({"units"}, progress.callback(), kStore), std::chrono::seconds(5));
                ADD_FAILURE() << "the pull did not give the entity up";
            } catch (const testing_support::AwaitTimeout &) {
                // Caught apart from the expected failure, so a hang is not mistaken for the
                // entity's warning.
                ADD_FAILURE() << "the pull never ended";
            } catch (const std::exception &e) {
                EXPECT_EQ(std::string(e.what()).rfind("units: ", 0), 0u) << e.what();
            }
            EXPECT_EQ(cursor(), std::optional<std::string>(""));
            EXPECT_TRUE(progress.has("Skipped units"));
        }
        EXPECT_LE(server.requestsTo("GET", kPull).size(), c.maxRequests);
        EXPECT_EQ(storedUnits(), c.units);
        for (auto &[done, total, text] : progress.steps) {
            EXPECT_GE(total, 1) << text;
            // A page count narrowed to 32 bits would turn 2147483648 into -2147483648 and show up
            // as "(1/-2147483648)".
            EXPECT_EQ(text.find("/-"), std::string::npos) << text;
        }
    }
}

// Units is given up and keeps OLD, while brands, asked for after it, still finishes and stores a
// cursor of its own.
TEST_F(PullPaging, AGivenUpEntityDoesNotStopTheOthers) {
    server.store(kStore).pullLastPage["units"] = [](int p) { return Json(p + 1); };
    ProgressLog progress;
    awaitOrFail(sync.pullEntities({"units", "brands"}, progress.callback(), kStore), std::chrono::seconds(5));
    EXPECT_EQ(cursor(), std::optional<std::string>("OLD"));
    EXPECT_TRUE(progress.has("Skipped units"));
    EXPECT_TRUE(progress.has("Synced 1/2 (warnings: 1)"));
    EXPECT_TRUE(awaitOrFail(AppDatabase::getMeta(CatalogRepository::sinceKey(kStore, "brands"))).has_value());
}

} // namespace

} // namespace pull_paging_test
