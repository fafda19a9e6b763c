// The keyboard-first grid at both window sizes, written into the temp folder for a
// person to look at: an empty bill, three lines with a cell being edited, the customer
// block open, and a sale being placed.
#include "core/widgets/render_util.h"
#include "features/store/pos/screen/pos_legacy_view_fixture.h"

#include <QDir>

namespace pos_legacy_view_render_test {

using namespace pos_sale_testing;

namespace {

// Every test here opens the view, brings the bill into a state, saves a picture and closes, once
// for each window size. Nothing compares the pictures: apart from the checks inside open(), a test
// fails only when its file cannot be written.
class PosLegacyViewRenderTest : public PosLegacyViewFixture {
protected:
    // Gives the rows different content: row 0 becomes 2 × 120 with 5% tax, row 1 gets 18% tax and
    // 10% off its 200, row 2 becomes 1.5 × 155.
    void fill() {
        const std::vector<Json> units = c().units();
        const std::vector<Json> taxes = c().taxes();
        c().editBill([&](PosSaleModel &m) {
            m.patchLine(0, pos_page::legacyTaxPatch(1, taxes), units);
            m.patchLine(0, *pos_page::legacyCellPatch("qty", "2"), units);
            m.patchLine(1, pos_page::legacyTaxPatch(2, taxes), units);
            m.patchLine(1, *pos_page::legacyCellPatch("discPct", "10"), units);
            m.patchLine(2, *pos_page::legacyCellPatch("qty", "1.5"), units);
            return true;
        });
        settle();
    }
    // The width in the name keeps the two sizes apart, as in i43-empty-1280.png and
    // i43-empty-1920.png.
    void save(const QString &name, QSize size) {
        settle();
        const QString file = QStringLiteral("i43-%1-%2.png").arg(name).arg(size.width());
        EXPECT_TRUE(view->grab().save(QDir(render_util::renderDir()).filePath(file)));
    }
    // The view goes before the controller, because its inputs hold references into the controller.
    void close() {
        view.reset();
        controller.reset();
        calls.clear();
        patches.clear();
    }
};

const QSize kSizes[] = {QSize(1280, 800), QSize(1920, 1080)};

TEST_F(PosLegacyViewRenderTest, EmptyBill) {
    for (const QSize size : kSizes) {
        open({}, size);
        view->itemField()->setFocus();
        save(QStringLiteral("empty"), size);
        close();
    }
}

TEST_F(PosLegacyViewRenderTest, ThreeLinesWithACellFocused) {
    for (const QSize size : kSizes) {
        open({1, 2, 3}, size);
        fill();
        // Row 1 has the 10% discount from fill(), so the focused cell shows 20.00 and not its
        // placeholder.
        focusCell(view->cellEditor(1, QStringLiteral("discAmt")));
        save(QStringLiteral("lines"), size);
        close();
    }
}

// A code that matched nothing, selected in the item field for the next scan.
TEST_F(PosLegacyViewRenderTest, AnUnknownCodeSelected) {
    for (const QSize size : kSizes) {
        open({1, 2}, size);
        QTest::keyClicks(view->itemField(), QStringLiteral("89000070000468900007000053"));
        QTest::keyClick(view->itemField(), Qt::Key_Return);
        save(QStringLiteral("unknown-code"), size);
        close();
    }
}

TEST_F(PosLegacyViewRenderTest, CustomerBlockOpen) {
    for (const QSize size : kSizes) {
        open({1, 2, 3}, size);
        fill();
        c().setCustomerNameController(QStringLiteral("Asha Verma"));
        c().setPhoneController(QStringLiteral("9876543210"));
        // Opened before the focus moves, since the phone field is hidden while the block is
        // collapsed.
        view->setCustomerExpanded(true);
        focusCell(view->phoneField());
        save(QStringLiteral("customer"), size);
        close();
    }
}

TEST_F(PosLegacyViewRenderTest, Placing) {
    for (const QSize size : kSizes) {
        open({1, 2}, size);
        fill();
        c().setCustomerLookupBusy(true);
        c().setPlacing(true);
        save(QStringLiteral("placing"), size);
        // The lookup flag stays set; close() drops the controller that holds it.
        c().setPlacing(false);
        close();
    }
}

} // namespace

} // namespace pos_legacy_view_render_test
