// Offscreen pictures of the mirrored lists for a person to look at: the demo store's
// packages, an empty list, the offers and posts pages and their dialogs, at 1280x800 and
// 1920x1080 (written under the temp folder's zentora_renders).
#include "../../../core/widgets/render_util.h"
#include "features/store/marketing/offer_pages.h"
#include "features/store/records/record_list_page.h"
#include "features/sync/sync_app_fixture.h"
#include "support/shown_dialogs.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedLayout>
#include <QTest>
#include <QVBoxLayout>

namespace offer_pages_render_test {

using namespace sync_app_test;

namespace {

using testing_support::shownDialog;

// Each test runs once per window size, the parameter being that QSize. SetUp fills the demo server
// and syncs it, and the pages then take turns in one stacked layout, so each picture shows a
// single page inside the same root window.
class RecordPagesRender : public SyncAppFixture, public ::testing::WithParamInterface<QSize> {
protected:
    void SetUp() override {
        SyncAppFixture::SetUp();
        // Seeding comes before the sync, which is what brings the rows to the app. Without them
        // the waits for a non-empty list would time out.
        server.seedDemoCatalog(0);
        awaitOrFail(sync->syncAll(), std::chrono::seconds(60));
        root->resize(GetParam());
        auto *outer = new QVBoxLayout(root);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->addWidget(page);
        stack = new QStackedLayout(page);
        root->show();
        // A fatal failure in SetUp makes gtest skip the test body, so no picture is taken of a
        // window that never appeared.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(root));
    }
    // An ASSERT that fails in mid-test returns with its dialog still open, so visible dialogs are
    // rejected here before the base fixture is torn down.
    void TearDown() override {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<QDialog *>(w); d && d->isVisible()) d->reject();
        SyncAppFixture::TearDown();
    }
    // Only the width goes into the name, for example i69-packages-1280, so two sizes of equal
    // width would get the same name.
    QString name(const char *what) const {
        return QStringLiteral("i69-%1-%2").arg(QLatin1String(what)).arg(GetParam().width());
    }
    template <typename W> W *show(W *w) {
        stack->addWidget(w);
        stack->setCurrentWidget(w);
        return w;
    }
    static bool loaded(RecordListPage *list) { return !list->loading(); }
    // Returns null when no dialog of type D shows up in time, so callers must assert on it. The
    // dialog is centred across the root with a third of the spare height above it: a 400x500
    // dialog over 1280x800 sits at (440, 100).
    template <typename D> D *open(QPushButton *button) {
        QTest::mouseClick(button, Qt::LeftButton);
        D *d = nullptr;
        pollUntil([&] { return (d = shownDialog<D>()) != nullptr; });
        if (d) d->move(root->mapToGlobal(QPoint((root->width() - d->width()) / 2, (root->height() - d->height()) / 3)));
        testing_support::spinFor(std::chrono::milliseconds(60));
        return d;
    }

    QStackedLayout *stack = nullptr;
};

} // namespace

TEST_P(RecordPagesRender, ListsPagesAndDialogs) {
    auto *packages = show(new RecordListPage(kStore, {"packages", "Packages", "id", {"status", "awb", "courier_name"}}, page));
    ASSERT_TRUE(pollUntil([&] { return loaded(packages) && !packages->rows().empty(); }));
    EXPECT_FALSE(render_util::saveComposite(root, {}, name("packages")).isEmpty());

    auto *empty = show(new RecordListPage(kStore, {"returns", "Returns", "id", {"status"}}, page));
    ASSERT_TRUE(pollUntil([&] { return loaded(empty); }));
    empty->searchField()->setText("no such return");
    QTest::keyClick(empty->searchField(), Qt::Key_Return);
    // Both conditions are needed: the list may not be loading yet just after the key press, while
    // the earlier rows are still there.
    ASSERT_TRUE(pollUntil([&] { return loaded(empty) && empty->rows().empty(); }));
    render_util::saveComposite(root, {}, name("empty"));

    auto *offers = show(new OffersPage(kStore, page));
    ASSERT_TRUE(pollUntil([&] { return loaded(offers->list()) && !offers->list()->rows().empty(); }));
    render_util::saveComposite(root, {}, name("offers"));
    auto *o = open<offer_pages::OfferDialog>(offers->newButton());
    ASSERT_TRUE(o);
    QTest::keyClicks(o->nameField(), "Diwali");
    // A dialog is a top-level window of its own and not a child drawn inside root, so it is passed
    // separately to get into the picture.
    render_util::saveComposite(root, {o}, name("offer-dialog"));
    o->reject();

    auto *posts = show(new PostsPage(kStore, page));
    ASSERT_TRUE(pollUntil([&] { return loaded(posts->list()) && !posts->list()->rows().empty(); }));
    render_util::saveComposite(root, {}, name("posts"));
    auto *p = open<offer_pages::PostDialog>(posts->newButton());
    ASSERT_TRUE(p);
    p->messageField()->setPlainText("Fresh stock is in.\nOpen till 10 pm today.");
    render_util::saveComposite(root, {p}, name("post-dialog"));
    p->reject();
}

// The suffix of each test name is the width, 1280 or 1920. Test names must be unique within the
// suite, so a further size needs a different width or another naming rule.
INSTANTIATE_TEST_SUITE_P(Sizes, RecordPagesRender, ::testing::Values(QSize(1280, 800), QSize(1920, 1080)),
                         [](const auto &info) { return std::to_string(info.param.width()); });

} // namespace offer_pages_render_test
