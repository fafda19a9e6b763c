// Renders the invoice preview and its sections dialog over a window of 1280x800 and
// 1920x1080, with an 80 mm and an A4 invoice, into the temp folder for a person to look
// at; a cheap check that both dialogs lay out and draw their pages.
#include "core/theme/app_theme.h"
#include "core/widgets/render_util.h"
#include "receipt_print_fixture.h"

#include <QFileInfo>
#include <QImage>
#include <QPdfView>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace receipt_preview_render_test {

using namespace receipt_print_fixture;
using testing_support::pollUntil;

TEST(ReceiptPreviewRender, BothDialogsAtTwoWindowSizesAndTwoPapers) {
    AppTheme::light().apply(qApp);
    for (const QSize size : {QSize(1280, 800), QSize(1920, 1080)}) {
        for (const QString &paper : {QString("80mm"), QString("a4")}) {
            PrintFixture f;
            f.service->printers = PrintFixture::counterPrinters();
            // The printers come in once the dialog is up, as from a slow spooler.
            f.service->holdList = true;
            f.window.resize(size);
            QApplication::processEvents();
            const QString tag = paper + QStringLiteral("_%1x%2").arg(size.width()).arg(size.height());

            auto *d = new ReceiptPreviewModal({PrintFixture::invoice(), 7, QString("counter_thermal"), paper, true},
                                              &f.window);
            d->move(f.window.mapToGlobal(QPoint((size.width() - d->width()) / 2, (size.height() - d->height()) / 2)));
            d->show();
            ASSERT_TRUE(pollUntil([&] { return d->isVisible() && f.service->waiting == 1; }));
            QApplication::processEvents();
            f.service->holdList = false;
            f.service->release();
            ASSERT_TRUE(pollUntil([d] { return !d->isLoading() && !d->preview()->isBuilding(); }));
            ASSERT_TRUE(pollUntil([d] { return pagesPainted(d->preview()->view()); })) << tag.toStdString();
            // The picker fills its slot however late the printer list came in.
            const QWidget *picker = d->findChild<QWidget *>(QStringLiteral("printerPicker"));
            ASSERT_TRUE(picker);
            EXPECT_EQ(picker->width(), picker->parentWidget()->width()) << tag.toStdString();
            EXPECT_LE(d->width(), size.width());
            EXPECT_LE(d->height(), size.height());
            const QString shot = render_util::saveComposite(&f.window, {d}, "receipt_preview_" + tag);
            EXPECT_TRUE(QFileInfo(shot).size() > 0);

            d->findChild<QPushButton *>("invoiceSettingsButton")->click();
            receipt_preview::ReceiptSectionsDialog *s = nullptr;
            ASSERT_TRUE(pollUntil([&] {
                return (s = d->findChild<receipt_preview::ReceiptSectionsDialog *>()) && s->isVisible();
            }));
            s->move(f.window.mapToGlobal(QPoint((size.width() - s->width()) / 2, (size.height() - s->height()) / 2)));
            EXPECT_LE(s->height(), size.height());
            render_util::saveComposite(&f.window, {d, s}, "receipt_sections_" + tag);
            s->reject();
        }
    }
    // Without printers, with an estimate: the red status and the dialog-only print.
    PrintFixture f;
    ReceiptDocumentArgs estimate = PrintFixture::invoice();
    estimate.isEstimate = true;
    auto *d = new ReceiptPreviewModal({estimate, 7, std::nullopt, "80mm", true}, &f.window);
    d->move(f.window.mapToGlobal(QPoint((1280 - d->width()) / 2, (800 - d->height()) / 2)));
    d->show();
    ASSERT_TRUE(pollUntil([d] { return !d->isLoading() && !d->preview()->isBuilding(); }));
    ASSERT_TRUE(pollUntil([d] { return pagesPainted(d->preview()->view()); }));
    render_util::saveComposite(&f.window, {d}, "receipt_preview_estimate_no_printers_1280x800");
}

} // namespace receipt_preview_render_test
