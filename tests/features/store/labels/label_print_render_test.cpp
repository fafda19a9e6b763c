// Renders the template, quantity and preview dialogs over a window of 1280x800 and
// 1920x1080 into the temp folder for a person to look at (the preview loading, ready,
// failed, busy and without a printer); a cheap check that each lays out inside the
// window and that the printer picker fills its slot however late the list came.
#include "core/theme/app_theme.h"
#include "core/widgets/render_util.h"
#include "label_print_fixture.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace label_print_render_test {

using namespace label_print;
using namespace label_print_fixture;

namespace {

QString tagged(const char *what, QSize size) {
    return QStringLiteral("label_%1_%2x%3").arg(QString::fromLatin1(what)).arg(size.width()).arg(size.height());
}

void centre(QWidget *d, QWidget *window) {
    // The preview keeps the size it chose; the small dialogs take their own.
    if (!qobject_cast<LabelPreviewModal *>(d)) d->adjustSize();
    d->move(window->mapToGlobal(QPoint((window->width() - d->width()) / 2, (window->height() - d->height()) / 2)));
}

} // namespace

TEST(LabelPrintRender, DialogsAtTwoWindowSizes) {
    AppTheme::light().apply(qApp);
    for (const QSize size : {QSize(1280, 800), QSize(1920, 1080)}) {
        LabelPrintFixture f;
        f.window.resize(size);
        QApplication::processEvents();

        auto *choose = new ChooseLabelTemplateDialog(
            {LabelPrintFixture::row(1, "QR 38x25", 1, 38, 25), LabelPrintFixture::row(2, "Shelf 50x25"),
             Json{{"id", 3}, {"name", "Sheet of 20 (A4)"}, {"width", 38}, {"height", 21.2}, {"labels_per_row", 5}}},
            &f.window);
        centre(choose, &f.window);
        choose->show();
        choose->list()->setCurrentRow(1);
        EXPECT_TRUE(choose->isHighlighted(1));
        EXPECT_GT(QFileInfo(render_util::saveComposite(&f.window, {choose}, tagged("choose", size))).size(), 0);
        choose->searchField()->setText("zzz");
        EXPECT_GT(QFileInfo(render_util::saveComposite(&f.window, {choose}, tagged("choose_nomatch", size))).size(), 0);
        delete choose;

        auto *print = new PrintLabelDialog(LabelPrintFixture::product42(), LabelPrintFixture::row(2, "Shelf 50x25"),
                                           "Sharma Kirana", &f.window);
        centre(print, &f.window);
        print->show();
        EXPECT_GT(QFileInfo(render_util::saveComposite(&f.window, {print}, tagged("quantity", size))).size(), 0);
        // Preview & Print: the quantity dialog makes way for the preview at its full size.
        QTest::mouseClick(print->previewButton(), Qt::LeftButton);
        auto *fromQuantity = waitForDialog<LabelPreviewModal>();
        ASSERT_NE(fromQuantity, nullptr);
        ASSERT_TRUE(LabelPrintFixture::waitReady(fromQuantity));
        ASSERT_TRUE(pollUntil([&] { return pagesPainted(fromQuantity->preview()->view()); }));
        EXPECT_GT(QFileInfo(render_util::saveComposite(&f.window, {print, fromQuantity}, tagged("quantity_preview", size)))
                      .size(),
                  0);
        fromQuantity->reject();
        ASSERT_TRUE(pollUntil([&] { return print->isVisible(); }));
        delete print;

        const auto openAt = [&](LabelPreviewArgs a) {
            auto *d = new LabelPreviewModal(std::move(a), &f.window);
            centre(d, &f.window);
            d->show();
            EXPECT_LE(d->width(), std::min(size.width(), LabelPreviewModal::kMaxWidth));
            EXPECT_LE(d->height(), std::min(size.height(), LabelPreviewModal::kMaxHeight));
            return d;
        };
        const auto picker = [](LabelPreviewModal *d) { return d->findChild<QWidget *>("labelPrinterPicker"); };

        // Loading: the printer list held back.
        f.service->printers = LabelPrintFixture::printers({"Office", "TVS LP 46 Dlite Label Printer (USB001, copy 2)"});
        f.service->holdList = true;
        LabelPreviewModal *d = openAt(LabelPrintFixture::args(3));
        EXPECT_TRUE(d->printersLoading());
        EXPECT_GT(QFileInfo(render_util::saveComposite(&f.window, {d}, tagged("preview_loading", size))).size(), 0);
        f.service->holdList = false;
        f.service->release();
        ASSERT_TRUE(LabelPrintFixture::waitReady(d));
        ASSERT_TRUE(pollUntil([&] { return pagesPainted(d->preview()->view()); }));
        EXPECT_EQ(picker(d)->width(), picker(d)->parentWidget()->width());
        EXPECT_GT(QFileInfo(render_util::saveComposite(&f.window, {d}, tagged("preview_ready", size))).size(), 0);

        // Busy: a print held at the printer.
        f.service->holdPrints = true;
        d->startPrint(true);
        ASSERT_TRUE(pollUntil([&] { return f.service->waiting == 1; }, std::chrono::seconds(20)));
        EXPECT_GT(QFileInfo(render_util::saveComposite(&f.window, {d}, tagged("preview_busy", size))).size(), 0);
        f.service->holdPrints = false;
        d->reject();
        f.service->release();
        delete d;

        // Failed: a template whose field has text where a number belongs.
        Json bad = LabelPrintFixture::row(4, "Broken");
        bad["fabric_json"]["objects"] = Json::array({Json{{"token", "{product_name}"}, {"x", "left"}}});
        d = openAt(LabelPrintFixture::args(1, bad));
        ASSERT_TRUE(LabelPrintFixture::waitReady(d));
        EXPECT_FALSE(d->preview()->errorText().isEmpty());
        EXPECT_GT(QFileInfo(render_util::saveComposite(&f.window, {d}, tagged("preview_failed", size))).size(), 0);
        delete d;

        // No printer.
        f.service->printers.clear();
        d = openAt(LabelPrintFixture::args(8, LabelPrintFixture::row(5, "Shelf 2-up", 2)));
        ASSERT_TRUE(LabelPrintFixture::waitReady(d));
        ASSERT_TRUE(pollUntil([&] { return pagesPainted(d->preview()->view()); }));
        EXPECT_GT(QFileInfo(render_util::saveComposite(&f.window, {d}, tagged("preview_noprinter", size))).size(), 0);
        delete d;
    }
}

} // namespace label_print_render_test
