// Renders the kitchen ticket and the shift report previews over a window of 1280x800 and
// 1920x1080 into the temp folder for a person to look at; a cheap check that the dialog
// lays out inside the window and draws its page.
#include "core/theme/app_theme.h"
#include "core/widgets/render_util.h"
#include "features/store/pos/print/pos_ticket_preview_dialog.h"
#include "receipt_print_fixture.h"

#include <QFileInfo>
#include <QImage>
#include <QPdfView>
#include <gtest/gtest.h>

namespace ticket_preview_render_test {

using namespace receipt_print_fixture;
using testing_support::pollUntil;
using ticket_preview::TicketPreviewModal;

TEST(TicketPreviewRender, BothDocumentsAtTwoWindowSizes) {
    AppTheme::light().apply(qApp);
    const std::vector<Json> lines = {Json{{"name", "Masala Chai"}, {"qty", 2}, {"unit", "cup"}},
                                     Json{{"name", "Paneer Butter Masala"}, {"qty", 1}},
                                     Json{{"name", "Butter Naan"}, {"qty", 4}, {"unit", "pcs"}}};
    const Json summary = {{"shift_id", 42},          {"cashier_name", "Rahul"},   {"opening_cash", 500},
                          {"total_cash_sales", 100}, {"orders_count", 1},         {"total_revenue", 100},
                          {"expected_cash", 600},    {"closing_cash_reported", 600}, {"cash_difference", 0}};
    for (const QSize size : {QSize(1280, 800), QSize(1920, 1080)}) {
        for (const bool kot : {true, false}) {
            PrintFixture f;
            f.service->printers = kot ? PrintFixture::counterPrinters() : std::vector<platform::PrinterInfo>{};
            f.window.resize(size);
            QApplication::processEvents();
            auto *d = new TicketPreviewModal(
                kot ? ticket_preview::kotDocument("Anita", lines, "Table 4", "Sharma Dhaba")
                    : ticket_preview::zReportDocument("Sharma Dhaba", summary),
                std::nullopt, kot ? "80mm" : "a4", &f.window);
            d->move(f.window.mapToGlobal(QPoint((size.width() - d->width()) / 2, (size.height() - d->height()) / 2)));
            d->show();
            ASSERT_TRUE(pollUntil([d] { return !d->isLoading() && !d->preview()->isBuilding(); }));
            ASSERT_TRUE(pollUntil([d] { return pagesPainted(d->preview()->view()); }));
            // The picker fills its slot however late the printer list came in.
            const QWidget *picker = d->findChild<QWidget *>(QStringLiteral("printerPicker"));
            ASSERT_TRUE(picker);
            EXPECT_EQ(picker->width(), picker->parentWidget()->width());
            EXPECT_LE(d->width(), size.width());
            EXPECT_LE(d->height(), size.height());
            const QString tag = QStringLiteral("%1_%2x%3").arg(kot ? "kot" : "zreport").arg(size.width()).arg(size.height());
            EXPECT_GT(QFileInfo(render_util::saveComposite(&f.window, {d}, "ticket_preview_" + tag)).size(), 0);
        }
    }
}

} // namespace ticket_preview_render_test
