// Renders "Sale Completed", "Sales Type Warning" and "User not found" over a window of
// 1280x800 and 1920x1080 into the temp folder for a person to look at, and writes the
// invoice of a home-delivery sale; cheap checks of what each shows.
#include "core/theme/app_theme.h"
#include "core/widgets/render_util.h"
#include "features/store/pos/print/receipt_fixtures.h"
#include "features/store/pos/print/pos_sale_invoice.h"
#include "features/store/pos/sale/dialogs/pos_sale_place_dialogs.h"
#include "support/await.h"
#include "support/test_env.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <gtest/gtest.h>

namespace pos_place_dialogs_render_test {

namespace {

using namespace pos_sale_invoice;

// Builds the dialogs that can follow placing a sale over a shown window, checks their visible
// texts and saves a picture of each; a second test lays out a home-delivery invoice, looks for its
// charge and writes the PDF. completed() and line() make the sale data, and centred() settles a
// dialog's size and place before it is measured. showsText() and buttonTexts() skip hidden
// widgets, so a dialog must be shown before they are asked. A label has to match the whole text,
// blanks included.
bool showsText(const QWidget *w, const QString &text) {
    for (const QLabel *l : w->findChildren<QLabel *>())
        if (l->isVisible() && l->text() == text) return true;
    return false;
}

// The texts come in the order findChildren meets the buttons, and the tests compare that order
// too.
QStringList buttonTexts(const QWidget *w) {
    QStringList out;
    for (const QPushButton *b : w->findChildren<QPushButton *>())
        if (b->isVisible()) out << b->text();
    return out;
}

CartLine line(const std::string &name, double price, double qty) {
    CartLine l;
    l.product.id = 1;
    l.product.name = name;
    l.unitPrice = price;
    l.qty = qty;
    return l;
}

CompletedSale completed(int lineCount) {
    CompletedSale s;
    s.billNumber = "7-1042";
    s.customerName = "Asha Verma";
    s.mobile = "9800000010";
    const char *names[] = {"Basmati Rice 5kg", "Toor Dal 1kg", "Sunflower Oil 1L", "Sugar 1kg", "Tea 250g",
                           "Salt 1kg", "Atta 10kg", "Ghee 500ml", "Biscuits", "Soap"};
    for (int i = 0; i < lineCount; ++i) {
        s.lines.push_back(line(names[i % 10], 50.0 + 10 * i, i % 3 == 0 ? 2.5 : 1));
        s.netPayable += s.lines.back().total();
    }
    s.giftWalletApplied = 50;
    s.ccAmount = 60;
    // The 110 is the 50 from the gift wallet plus the 60 of credit set just above, so cash covers
    // the rest. Changing either amount means changing this one.
    s.splits = {{"CASH", s.netPayable - 110, ""}, {"UPI", 0, ""}};
    return s;
}

QSize centred(QWidget &window, QWidget *d, const QSize &size) {
    // Pending layout work has to run first, or adjustSize() would measure an unfinished dialog.
    // The dialog is a window of its own, so its position is given in screen coordinates, hence
    // mapToGlobal().
    QApplication::processEvents();
    d->adjustSize();
    d->move(window.mapToGlobal(QPoint((size.width() - d->width()) / 2, (size.height() - d->height()) / 2)));
    return d->size();
}

TEST(PosPlaceDialogsRender, ThreeDialogsAtTwoWindowSizes) {
    AppTheme::light().apply(qApp);
    const QDateTime at(QDate(2026, 3, 7), QTime(14, 5));
    for (const QSize size : {QSize(1280, 800), QSize(1920, 1080)}) {
        const QString tag = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
        QWidget window;
        window.resize(size);
        window.show();

        // The two counts lie on either side of the list's height limit: three lines fit below it,
        // twelve have to scroll.
        for (const int lines : {3, 12}) {
            auto *d = new PosSaleCompletedDialog(completed(lines), at, &window);
            d->show();
            centred(window, d, size);
            EXPECT_EQ(d->width(), PosSaleCompletedDialog::kWidth);
            EXPECT_LE(d->height(), size.height());
            EXPECT_TRUE(showsText(d, "Sale Completed"));
            EXPECT_TRUE(showsText(d, "Bill #7-1042"));
            EXPECT_TRUE(showsText(d, "07 Mar 2026, 02:05 PM"));
            EXPECT_TRUE(showsText(d, "Customer: Asha Verma (9800000010)"));
            // The label ends with a blank and holds no amount, since the comparison is exact.
            EXPECT_TRUE(showsText(d, "Gift Wallet Used: "));
            EXPECT_TRUE(showsText(d, "Paid via CC (Cash Credit): "));
            // Quantities carry one decimal even when whole: the first line has 2.5, the second
            // 1.0.
            EXPECT_TRUE(showsText(d, "2.5x Basmati Rice 5kg"));
            EXPECT_TRUE(showsText(d, "1.0x Toor Dal 1kg"));
            EXPECT_EQ(buttonTexts(d), (QStringList{"Done", "Print Invoice", "New Sale"}));
            QScrollArea *area = d->linesArea();
            if (lines > 6) {
                EXPECT_EQ(area->height(), PosSaleCompletedDialog::kLinesMaxHeight);
                // A scroll range above zero shows that the lines beyond the capped height can
                // still be reached.
                EXPECT_GT(area->verticalScrollBar()->maximum(), 0);
            } else {
                EXPECT_LT(area->height(), PosSaleCompletedDialog::kLinesMaxHeight);
            }
            // A file size above zero shows that the picture was written. The line count and window
            // size in its name keep the rounds from overwriting each other.
            EXPECT_GT(QFileInfo(render_util::saveComposite(&window, {d},
                                                            QStringLiteral("sale_completed_%1_lines_%2").arg(lines).arg(tag)))
                          .size(),
                      0);
            // Deleted at once so that the next dialog is not drawn over this one. Qt takes it off
            // the window's children, so the window does not delete it again.
            delete d;
        }

        QDialog *warning = pos_place_dialogs::makeSalesTypeWarningDialog(
            "Billing state (Goa - GA) is outside Store state (Madhya Pradesh - MP). Intra-State requires same state.",
            "Madhya Pradesh", "MP", 1, &window);
        warning->show();
        centred(window, warning, size);
        EXPECT_EQ(buttonTexts(warning), (QStringList{"Auto-Fix Sales Type", "Proceed Anyway"}));
        EXPECT_GT(QFileInfo(render_util::saveComposite(&window, {warning}, "sales_type_warning_" + tag)).size(), 0);
        delete warning;

        QDialog *notFound = pos_place_dialogs::makeUserNotFoundDialog(&window);
        notFound->show();
        centred(window, notFound, size);
        EXPECT_EQ(buttonTexts(notFound), (QStringList{"OK"}));
        EXPECT_GT(QFileInfo(render_util::saveComposite(&window, {notFound}, "place_user_not_found_" + tag)).size(), 0);
        delete notFound;
    }
}

TEST(PosPlaceDialogsRender, TheInvoiceOfAHomeDeliveryPrintsItsCharge) {
    testing_support::TestEnv env;
    CompletedSale s;
    s.billNumber = "7-1042";
    s.customerName = "Asha Verma";
    s.mobile = "9800000010";
    // 450 x 1 plus 160 x 2 is the taxable 770, and the delivery charge of 50 brings it to 820,
    // which the cash split pays in full. These totals are typed in by hand, so they must be kept
    // in step with the lines.
    s.lines = {line("Basmati Rice 5kg", 450, 1), line("Toor Dal 1kg", 160, 2)};
    s.deliveryType = 2;
    s.deliveryCharges = 50;
    s.taxableAmount = 770;
    s.netPayable = 820;
    s.splits = {{"CASH", 820, ""}};
    s.billingLine = "Asha Verma, 9800000010, 12 MG Road, Indore, Madhya Pradesh (MP), 452001, India";
    s.shippingLine = s.billingLine;
    PrintContext context;
    context.storeId = 7;
    context.baseOrigin = "https://market.example";
    context.now = QDateTime(QDate(2026, 3, 7), QTime(14, 5));
    ReceiptDocumentArgs a = invoiceArgs(s, context);
    // Set after invoiceArgs(), so these values replace whatever paper and sections it chose.
    a.paperSize = "80mm";
    a.sections = PosReceiptHelper::defaultSections(false);
    // The charge is looked for in the laid-out text; the PDF made from the same arguments is
    // written out without a check of its content.
    const QString text = receipt_fixtures::allText(receipt_fixtures::layout(a));
    EXPECT_TRUE(text.contains("DELIVERY : 50.00")) << text.toStdString();
    const QByteArray bytes = testing_support::awaitOrFail(PosReceiptHelper::buildPdfReceiptBytes(a));
    // The file is flushed and closed when this object goes out of scope.
    QFile out(QDir(render_util::renderDir()).filePath("home_delivery_invoice.pdf"));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
}

} // namespace

} // namespace pos_place_dialogs_render_test
