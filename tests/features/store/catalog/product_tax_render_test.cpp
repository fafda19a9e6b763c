// Offscreen pictures of the tax packs page for a person to look at: the demo store's packs,
// each dialog, and the page without packs, at 1280x800 and 1920x1080 (written under the temp
// folder's zentora_renders). Run with --gtest_also_run_disabled_tests.
#include "../../../core/widgets/render_util.h"
#include "features/store/catalog/product_tax_page.h"
#include "catalog_page_fixture.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace product_tax_render_test {

using namespace catalog_page_test;

namespace {

// Drives the tax packs page through its dialogs in a real window and saves a composite picture at
// each stage, at the size given by the test parameter. Each dialog is opened by a click, found
// again by its object name, moved to the middle of the root, pictured and rejected before the next
// one opens. Pictures are named from a stage word and the width, so the two sizes do not overwrite
// each other. Few outcomes are asserted: the checks guard the steps that follow, and the look is
// left to a person.
class ProductTaxRender : public CatalogPageFixture, public ::testing::WithParamInterface<QSize> {
protected:
    QString name(const char *what) const {
        return QStringLiteral("tax-%1-%2").arg(QLatin1String(what)).arg(GetParam().width());
    }
    // Polls until the dialog is up, then centres it over the root in screen coordinates, since a
    // dialog is a window of its own. The short spin lets the move and repaint happen before a
    // picture. Gives null when the dialog never shows, so callers assert on it.
    QDialog *centredNamed(const char *dialogName) {
        QDialog *d = nullptr;
        pollUntil([&] { return (d = shownDialogNamed(dialogName)) != nullptr; });
        if (d) d->move(root->mapToGlobal(QPoint((root->width() - d->width()) / 2, (root->height() - d->height()) / 2)));
        testing_support::spinFor(std::chrono::milliseconds(60));
        return d;
    }
    // Clicks 8 pixels from the left edge, on the tick itself: the middle of a wide check box can
    // lie past its label, where a click does nothing.
    static void press(QWidget *w) { QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(8, w->height() / 2)); }
};

} // namespace

TEST_P(ProductTaxRender, DISABLED_TheDemoPacksAndEachDialog) {
    QVBoxLayout *fill = renderRoot(GetParam());
    auto *taxes = new ProductTaxPage(kStore, page);
    fill->addWidget(taxes);
    // Waits for the five demo packs, because the clicks below go to the card at index 3.
    ASSERT_TRUE(pollUntil([&] { return !taxes->loading() && taxes->packs().size() == 5; }));
    testing_support::spinFor(std::chrono::milliseconds(100));
    EXPECT_FALSE(render_util::saveComposite(root, {}, name("packs")).isEmpty());

    const auto cardButton = [&](int index, const char *button) -> QPushButton * {
        const auto cards = taxes->findChildren<QWidget *>("taxPackCard");
        return index < cards.size() ? cards[index]->findChild<QPushButton *>(button) : nullptr;
    };
    QTest::mouseClick(cardButton(3, "taxPackApply"), Qt::LeftButton);
    QDialog *d = centredNamed("taxApplyDialog");
    ASSERT_TRUE(d);
    render_util::saveComposite(root, {d}, name("apply-all"));
    press(d->findChild<QCheckBox *>("taxApplyAll"));
    const auto ticks = d->findChildren<QCheckBox *>("taxApplyTick");
    // Indexes 1 and 2 are pressed next, so at least three ticks must exist.
    ASSERT_GE(ticks.size(), 3);
    press(ticks[1]);
    press(ticks[2]);
    // Centred again by its present size, in case the ticks changed it.
    d->move(root->mapToGlobal(QPoint((root->width() - d->width()) / 2, (root->height() - d->height()) / 2)));
    testing_support::spinFor(std::chrono::milliseconds(60));
    render_util::saveComposite(root, {d}, name("apply-chosen"));
    QTest::keyClicks(d->findChild<QLineEdit *>("taxApplySearch"), "no such thing");
    testing_support::spinFor(std::chrono::milliseconds(60));
    render_util::saveComposite(root, {d}, name("apply-none-found"));
    d->reject();
    // The closed dialog must be gone before the next click, or it could still stand in the way of
    // the following one.
    ASSERT_TRUE(pollUntil([&] { return !shownDialogNamed("taxApplyDialog"); }));

    QTest::mouseClick(cardButton(3, "taxPackRemove"), Qt::LeftButton);
    d = centredNamed("taxRemoveDialog");
    ASSERT_TRUE(d);
    render_util::saveComposite(root, {d}, name("remove"));
    d->reject();
    ASSERT_TRUE(pollUntil([&] { return !shownDialogNamed("taxRemoveDialog"); }));

    QTest::mouseClick(cardButton(3, "taxPackUsage"), Qt::LeftButton);
    d = centredNamed("taxAssignedDialog");
    ASSERT_TRUE(d);
    render_util::saveComposite(root, {d}, name("assigned"));
    d->reject();
    ASSERT_TRUE(pollUntil([&] { return !shownDialogNamed("taxAssignedDialog"); }));

    QTest::mouseClick(taxes->findChild<QPushButton *>("taxPageRequest"), Qt::LeftButton);
    d = centredNamed("taxRequestDialog");
    ASSERT_TRUE(d);
    render_util::saveComposite(root, {d}, name("request"));
    d->reject();
    ASSERT_TRUE(pollUntil([&] { return !shownDialogNamed("taxRequestDialog"); }));
}

// Lays the page straight into the root instead of calling renderRoot, and deletes the fixture's
// own page so that it takes no part in the picture.
TEST_P(ProductTaxRender, DISABLED_ThePageWithoutPacks) {
    AppTheme::light().apply(qApp);
    root->resize(GetParam());
    auto *outer = new QVBoxLayout(root);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *taxes = new ProductTaxPage(kStore, root);
    outer->addWidget(taxes);
    delete page.data();
    root->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(root));
    ASSERT_TRUE(pollUntil([&] { return !taxes->loading(); }));
    testing_support::spinFor(std::chrono::milliseconds(100));
    EXPECT_FALSE(render_util::saveComposite(root, {}, name("empty")).isEmpty());
}

// The width becomes the test name's suffix, 1280 or 1920. Suffixes must differ, so two sizes of
// equal width would need another name.
INSTANTIATE_TEST_SUITE_P(Sizes, ProductTaxRender, ::testing::Values(QSize(1280, 800), QSize(1920, 1080)),
                         [](const auto &info) { return std::to_string(info.param.width()); });

} // namespace product_tax_render_test
