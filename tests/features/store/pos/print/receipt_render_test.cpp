// Writes the three reference documents (an 80 mm tax invoice with every section on, a
// 57 mm compact one and an A4 estimate) as PDF and PNG into the folder named by
// RECEIPT_RENDER_DIR, for a person to look at. Skipped when the variable is unset.
#include "receipt_fixtures.h"
#include "support/await.h"
#include "support/test_env.h"

#include <gtest/gtest.h>
#include <cmath>

namespace receipt_render_test {

using namespace receipt_fixtures;

namespace {

ReceiptDocumentArgs compactSale() {
    ReceiptDocumentArgs a = sampleSale();
    a.paperSize = "58mm";
    a.sections = PosReceiptHelper::defaultSections(true);
    a.footerNote = "Thank you for your visit! Visit again.";
    return a;
}

ReceiptDocumentArgs a4Estimate() {
    ReceiptDocumentArgs a = sampleSale();
    a.paperSize = "a4";
    a.isEstimate = true;
    a.customerGstin = "23AAACV7777K1Z2";
    a.payments.clear();
    a.items.push_back(ReceiptLineItem::fromMap({{"name", "Sunflower Oil 1L Pouch"}, {"hsn", "1512"}, {"qty", 6},
                                                {"price", 165.0}, {"tax_rate", 5.0}, {"tax_mode", 2}}));
    a.items.push_back(ReceiptLineItem::fromMap({{"name", "Steel Tiffin Box 3 Tier"}, {"sku", "42-2210"}, {"qty", 1},
                                                {"price", 899.0}, {"discount", 100.0}, {"tax_rate", 12.0},
                                                {"tax_mode", 2}}));
    // The summary from the lines, as the sale screen hands it over.
    a.totalPrice = 0;
    a.totalDiscount = a.taxableAmount = a.totalTax = 0;
    for (const auto &it : a.items) {
        *a.totalPrice += it.qty * it.unitPrice;
        a.totalDiscount += it.discountAmount;
        a.taxableAmount += it.taxableAmount;
        a.totalTax += it.taxAmount;
    }
    a.deliveryCharges = 40;
    const double before = a.taxableAmount + a.totalTax + a.packagingCost + a.deliveryCharges;
    a.netPayable = std::round(before);
    a.roundOff = a.netPayable - before;
    a.amountPaid = 0;
    a.balanceDue = a.netPayable;
    return a;
}

} // namespace

TEST(ReceiptRender, ReferenceDocumentsForALook) {
    const QString out = qEnvironmentVariable("RECEIPT_RENDER_DIR");
    if (out.isEmpty()) GTEST_SKIP() << "RECEIPT_RENDER_DIR not set";
    testing_support::TestEnv env;
    QDir().mkpath(out);
    const std::pair<const char *, ReceiptDocumentArgs> docs[] = {
        {"invoice_80mm", sampleSale()}, {"invoice_58mm_compact", compactSale()}, {"estimate_a4", a4Estimate()}};
    for (const auto &[name, args] : docs) {
        const QByteArray pdf = testing_support::awaitOrFail(PosReceiptHelper::buildPdfReceiptBytes(args));
        QFile f(QDir(out).filePath(QString(name) + ".pdf"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(pdf);
        f.close();
        ASSERT_TRUE(runTool("pdftoppm", {"-png", "-r", "200", "-singlefile", f.fileName(),
                                         QDir(out).filePath(name)}));
    }
}

} // namespace receipt_render_test
