// Offscreen pictures of the label template list for a person to look at: the demo
// store's templates, a store without any, the Page View panel and the delete question at
// 1280x800 and 1920x1080, and a narrow window that scrolls the table sideways (written
// under the temp folder's zentora_renders).
#include "../../../core/widgets/render_util.h"
#include "core/theme/app_theme.h"
#include "core/widgets/table/table_maker_frame.h"
#include "features/store/labels/product_label_page.h"
#include "features/sync/sync_app_fixture.h"
#include "support/shown_dialogs.h"
#include "support/table_maker_rows.h"

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTest>

namespace product_label_page_render_test {

using namespace sync_app_test;

namespace {

// Each test runs once per window size given as its parameter. SetUp fills the local database from
// the demo server and shows the root window at that size, show() puts one list page into it, and
// the test then saves pictures through saveComposite under names built by name(). Few values are
// checked, since the pictures are the result.
class ProductLabelPageRender : public SyncAppFixture, public ::testing::WithParamInterface<QSize> {
protected:
    void SetUp() override {
        SyncAppFixture::SetUp();
        // The app's own look, as the running program has it.
        AppTheme::light().apply(qApp);
        // The catalog has to be on the server before syncAll, because the list is later expected
        // to hold the two templates that this sync brought down.
        server.seedDemoCatalog(20);
        awaitOrFail(sync->syncAll(), std::chrono::seconds(60));
        root->resize(GetParam());
        // Two nested layouts without margins make the list take the whole of root, so a resize of
        // root alone decides the width the table gets.
        fill = new QVBoxLayout(page);
        fill->setContentsMargins(0, 0, 0, 0);
        auto *outer = new QVBoxLayout(root);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->addWidget(page);
        root->show();
        // A fatal failure in SetUp keeps the test body from running, so no picture is taken of a
        // window that was not exposed.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(root));
    }
    void TearDown() override {
        // A test that stops at a failed assertion can leave its question open. Such dialogs are
        // rejected before the base fixture takes down what lies under them.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<QDialog *>(w); d && d->isVisible()) d->reject();
        SyncAppFixture::TearDown();
    }
    // Only one list exists at a time. The earlier one is deleted first, which does nothing on the
    // first call because labels starts as null.
    ProductLabelPage *show(int64_t storeId, int records) {
        delete labels;
        labels = new ProductLabelPage(storeId, page);
        fill->addWidget(labels);
        // Both conditions are needed: for an empty store a count of 0 can hold before the read has
        // ended.
        pollUntil([&] { return !labels->state().loading() && labels->state().recordCount() == records; });
        testing_support::spinFor(std::chrono::milliseconds(60));
        return labels;
    }
    // The width is part of the name, as in "i65-labels-list-1280", so the pictures of one size
    // don't overwrite those of another.
    QString name(const char *what) const {
        return QStringLiteral("i65-labels-%1-%2").arg(QLatin1String(what)).arg(GetParam().width());
    }

    QVBoxLayout *fill = nullptr;
    ProductLabelPage *labels = nullptr;
};

} // namespace

TEST_P(ProductLabelPageRender, TheDemoTemplatesAnEmptyStoreThePageViewAndTheQuestion) {
    ASSERT_EQ(show(kStore, 2)->state().recordCount(), 2);
    EXPECT_FALSE(render_util::saveComposite(root, {}, name("list")).isEmpty());
    // The keyboard's place on a row's pencil.
    root->activateWindow();
    // The Tab reason marks the focus as coming from the keyboard, which a style may draw
    // differently from a click.
    testing_support::rowActionButton(labels->frame(), 0, "Edit")->setFocus(Qt::TabFocusReason);
    testing_support::spinFor(std::chrono::milliseconds(30));
    render_util::saveComposite(root, {}, name("focus"));

    QTest::mouseClick(labels->findChild<QWidget *>("TableMakerPageView"), Qt::LeftButton);
    ASSERT_TRUE(labels->frame()->pageViewMenuOpen());
    testing_support::spinFor(std::chrono::milliseconds(60));
    render_util::saveComposite(root, {}, name("pageview"));
    // The panel is closed here so that it doesn't cover the table in the picture of the delete
    // question.
    labels->frame()->closePageViewMenu();

    QPushButton *bin = testing_support::rowActionButton(labels->frame(), 1, "Delete");
    ASSERT_TRUE(bin);
    QTest::mouseClick(bin, Qt::LeftButton);
    QDialog *ask = testing_support::waitForDialog<QDialog>();
    ASSERT_TRUE(ask);
    // The dialog is a window of its own and is placed in screen coordinates. In a root 1280 wide,
    // a dialog 400 wide starts at (1280 - 400) / 2 = 440 from the left edge.
    ask->move(root->mapToGlobal(QPoint((root->width() - ask->width()) / 2, (root->height() - ask->height()) / 2)));
    testing_support::spinFor(std::chrono::milliseconds(60));
    render_util::saveComposite(root, {ask}, name("delete"));
    ask->reject();
    // The question must be gone before show() deletes the page that asked it.
    ASSERT_TRUE(pollUntil([] { return !testing_support::shownDialog<QDialog>(); }));

    show(999, 0);
    render_util::saveComposite(root, {}, name("empty"));
}

// The width names each instance, so two sizes in this list must not share a width: test names in a
// suite have to be unique.
INSTANTIATE_TEST_SUITE_P(Sizes, ProductLabelPageRender, ::testing::Values(QSize(1280, 800), QSize(1920, 1080)),
                         [](const auto &info) { return std::to_string(info.param.width()); });

// A window narrower than the table: the cells keep their width and the table scrolls.
class ProductLabelPageNarrowRender : public ProductLabelPageRender {};

// The window is 760 wide and the table's columns need 910, so the right end is out of sight at
// first. The second picture is taken with the bar at its maximum to show that end.
TEST_P(ProductLabelPageNarrowRender, ScrollsSideways) {
    show(kStore, 2);
    ASSERT_TRUE(pollUntil([&] { return labels->frame()->currentScale().horizontalScroll; }));
    QScrollBar *bar = labels->frame()->table()->horizontalScrollBar();
    render_util::saveComposite(root, {}, name("narrow"));
    bar->setValue(bar->maximum());
    testing_support::spinFor(std::chrono::milliseconds(30));
    render_util::saveComposite(root, {}, name("narrow-scrolled"));
}

INSTANTIATE_TEST_SUITE_P(Sizes, ProductLabelPageNarrowRender, ::testing::Values(QSize(760, 600)),
                         [](const auto &info) { return std::to_string(info.param.width()); });

} // namespace product_label_page_render_test
