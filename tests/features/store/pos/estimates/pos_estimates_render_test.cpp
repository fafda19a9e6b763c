// Renders the estimates list (open, expired, cancelled and converted rows), the two
// questions of saving one and the print preview of a saved estimate, over a window of
// 1280x800 and 1920x1080, into the temp folder for a person to look at; the estimate
// itself is written as PDF on 80 mm and A4 paper beside them.
#include "core/theme/app_theme.h"
#include "core/widgets/render_util.h"
#include "features/store/pos/estimates/pos_estimate_dialogs.h"
#include "features/store/pos/estimates/pos_estimate_rules.h"
#include "features/store/pos/estimates/pos_estimates_dialog.h"
#include "features/store/pos/held/pos_table_maker_widgets.h"
#include "features/store/pos/print/receipt_print_fixture.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace pos_estimates_render_test {

using namespace receipt_print_fixture;
using testing_support::awaitOrFail;
using testing_support::pollUntil;

namespace {

// Opens the estimate dialogs over a fixture window at several sizes and saves a composite of
// window and dialog for each. document() supplies the payload that sampleRows() stores as text in
// its rows, and both tests draw on those rows. The list test sets the fixture clock to the moment
// below, so the sample expiry dates fall on known sides of it. The asserts cover only appearing,
// finishing and fitting.
const qint64 kNow = QDateTime(QDate(2025, 3, 10), QTime(12, 0)).toMSecsSinceEpoch();

// The totals are literals that agree with one another: 730 less the discount of 34 plus 10 for
// packaging gives 706, and 662.86 taxable plus 33.14 tax gives the 696 before packaging. The 34 is
// 10 percent of the 340 line. Changing a line here leaves the totals as they are.
Json document() {
    Json cart = Json::array();
    const char *names[] = {"Masala Dosa", "Filter Coffee", "Paneer Butter Masala (Family Pack)", "Gulab Jamun"};
    const double prices[] = {120, 45, 340, 60};
    for (int i = 0; i < 4; ++i)
        cart.push_back({{"product_id", i + 1},
                        {"product_name", names[i]},
                        {"product_sku", "SKU-" + std::to_string(100 + i)},
                        {"qty", double(i % 2 + 1)},
                        {"unit_price", prices[i]},
                        {"discount_percent", i == 2 ? 10.0 : 0.0},
                        {"tax_rate", 5.0},
                        {"tax_mode", 1},
                        {"unit_name", "Pcs"}});
    return {{"cart", cart},
            {"customer", {{"name", "Anita Sharma"}, {"phone", "9845012345"}, {"id", nullptr}}},
            {"totals",
             {{"subtotal", 730.0}, {"discount", 34.0}, {"tax", 33.14}, {"taxable", 662.86}, {"packaging", 10.0},
              {"delivery", 0.0}, {"round_off", 0.0}, {"net_payable", 706.0}}},
            {"staff", {{"id", 7}, {"name", "Ravi"}}}};
}

// Remainders of the id pick the contents, so gaps come at different intervals: no phone on
// multiples of 3, another staff id on multiples of 4, no staff name on 5 and 10. Id 14 comes first
// and is open (14 % 7 = 0), which is the row the preview test takes.
std::vector<Json> sampleRows() {
    const char *names[] = {"Anita Sharma", "", "Ravi Kumar", "Walk-in Customer - Parcel", "Farhan Ali", "Priya Nair"};
    const char *statuses[] = {"open", "open", "cancelled", "converted", "open", "open", "open"};
    std::vector<Json> rows;
    for (int id = 14; id >= 1; --id) {
        // The expiry is 18:00 on this day of March: id 8 gives the 9th, past at noon on the 10th,
        // and id 10 gives the 11th, still ahead. Id 9 gets a null expiry instead.
        const int day = 1 + id;  // some before the 10th, some after
        Json expires = id == 9 ? Json(nullptr) : Json("2025-03-" + QStringLiteral("%1").arg(day, 2, 10, QChar('0')).toStdString() + "T18:00:00.000");
        rows.push_back({{"id", id},
                        {"store_id", 7},
                        {"estimate_no", "EST-7-" + QStringLiteral("%1").arg(id, 4, 10, QChar('0')).toStdString()},
                        {"status", statuses[id % 7]},
                        {"payload_json", document().dump()},
                        {"customer_name", names[id % 6]},
                        {"customer_phone", id % 3 ? "98450" + std::to_string(10000 + id) : ""},
                        {"staff_id", id % 4 ? 7 : 500012},
                        {"staff_name", id % 5 ? (id % 4 ? "Ravi" : "Demo Seller") : ""},
                        {"net_payable", 250.0 * id + 0.5},
                        {"expires_at", expires},
                        {"created_at", "2025-02-" + std::to_string(10 + id) + "T1" + std::to_string(id % 10) + ":05:00"}});
    }
    return rows;
}

// Searches the top-level windows by type, because show() returns a task and not the dialog. Null
// means it is not up yet, so the caller polls.
PosEstimatesModal *shownList() {
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<PosEstimatesModal *>(w); d && d->isVisible()) return d;
    return nullptr;
}

} // namespace

TEST(PosEstimatesRender, TheListAtTwoWindowSizes) {
    AppTheme::light().apply(qApp);
    for (const QSize size : {QSize(1280, 800), QSize(1920, 1080), QSize(1024, 768)}) {
        PrintFixture f;
        f.env.clock()->setMillis(kNow);
        f.window.resize(size);
        QApplication::processEvents();
        const QString tag = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
        auto nothing = [](Json) -> QCoro::Task<void> { co_return; };
        QCoro::Task<void> task = PosEstimatesDialog::show(&f.window, sampleRows(), nothing, nothing, nothing);
        PosEstimatesModal *d = nullptr;
        ASSERT_TRUE(pollUntil([&] { return (d = shownList()) != nullptr; }));
        d->move(f.window.mapToGlobal(QPoint((size.width() - d->width()) / 2, (size.height() - d->height()) / 2)));
        render_util::saveComposite(&f.window, {d}, "estimates_list_" + tag);
        // Every row's buttons fit their cell.
        for (pos_held_table::TableMakerRowView *row : d->table()->rows()) {
            // The buttons are in the last cell. right() is left + width - 1, so a button at 100
            // that is 30 wide ends at 129.
            QWidget *actions = row->cells().back();
            for (QPushButton *b : actions->findChildren<QPushButton *>())
                EXPECT_LE(b->geometry().right(), actions->width()) << tag.toStdString();
        }
        if (size.width() == 1280) {
            d->setValidityFilter(pos_estimates_table::filter::expired);
            render_util::saveComposite(&f.window, {d}, "estimates_list_expired_" + tag);
        }
        // Rejecting lets the task finish, and it is awaited before the delete so that the
        // coroutine has ended when the dialog goes.
        d->reject();
        awaitOrFail(std::move(task));
        delete d;
    }
}

TEST(PosEstimatesRender, TheQuestionsAndThePreview) {
    AppTheme::light().apply(qApp);
    for (const QSize size : {QSize(1280, 800), QSize(1920, 1080)}) {
        PrintFixture f;
        f.service->printers = PrintFixture::counterPrinters();
        f.window.resize(size);
        QApplication::processEvents();
        const QString tag = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
        // adjustSize comes first because the position is worked out from the dialog's final width
        // and height.
        const auto centre = [&](QWidget *d) {
            d->adjustSize();
            d->move(f.window.mapToGlobal(QPoint((size.width() - d->width()) / 2, (size.height() - d->height()) / 2)));
            d->show();
        };

        auto *ask = new PosSaveEstimateDialog(2, 1250, &f.window);
        centre(ask);
        render_util::saveComposite(&f.window, {ask}, "estimate_save_question_" + tag);
        delete ask;
        auto *saved = new PosEstimateSavedDialog("EST-7-0001", &f.window);
        centre(saved);
        // A widget has focus only in an active window, so the check also passes where the platform
        // did not activate the dialog.
        EXPECT_TRUE(saved->printButton()->hasFocus() || !saved->isActiveWindow());
        render_util::saveComposite(&f.window, {saved}, "estimate_saved_" + tag);
        delete saved;

        SellerStore store;
        store.id = 7;
        store.name = "Demo Kirana Store";
        store.addressLine = "12 MG Road";
        store.state = "Karnataka";
        const Json row = sampleRows()[0];
        const ReceiptDocumentArgs args =
            pos_estimate_rules::estimateArgs(row, {7, {store}, std::nullopt, "https://zentora.example"});
        // Not deleted here: the modal is a child of the fixture's window and goes with it when
        // this pass ends.
        auto *d = new ReceiptPreviewModal({args, 7, QString("counter_thermal"), "80mm", true}, &f.window);
        d->move(f.window.mapToGlobal(QPoint((size.width() - d->width()) / 2, (size.height() - d->height()) / 2)));
        d->show();
        // The receipt must be loaded and built before its pages can be painted, and a picture
        // taken before the painting would miss them.
        ASSERT_TRUE(pollUntil([d] { return !d->isLoading() && !d->preview()->isBuilding(); }));
        ASSERT_TRUE(pollUntil([d] { return pagesPainted(d->preview()->view()); }));
        EXPECT_LE(d->width(), size.width());
        EXPECT_LE(d->height(), size.height());
        render_util::saveComposite(&f.window, {d}, "estimate_preview_" + tag);

        // The paper does not depend on the window size, so one pass writes the PDFs.
        if (size.width() == 1280) {
            for (const QString &paper : {QStringLiteral("80mm"), QStringLiteral("a4")}) {
                ReceiptDocumentArgs onPaper = args;
                onPaper.paperSize = paper;
                const QByteArray pdf = awaitOrFail(PosReceiptHelper::buildPdfReceiptBytes(onPaper));
                QFile out(QDir(render_util::renderDir()).filePath("estimate_" + paper + ".pdf"));
                ASSERT_TRUE(out.open(QIODevice::WriteOnly));
                out.write(pdf);
            }
        }
    }
}

} // namespace pos_estimates_render_test
