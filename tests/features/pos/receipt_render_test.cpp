// Writes the three reference documents (an 80 mm tax invoice with every section on, a
// 57 mm compact one and an A4 estimate) as PDF and PNG into the folder named by
// RECEIPT_RENDER_DIR, for a person to look at. Skipped when the variable is unset.
#include "receipt_fixtures.h"
#include "support/await.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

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
    a.amountPaid = 0;
    a.balanceDue = 1070;
    a.deliveryCharges = 40;
    a.roundOff = -0.4;
    a.netPayable = 1109.6;
    for (int i = 0; i < 6; ++i)
        a.items.push_back(ReceiptLineItem::fromMap({{"name", "Sunflower Oil 1L Pouch"}, {"hsn", "1512"}, {"qty", 1},
                                                    {"price", 165.0}, {"tax_rate", 5.0}, {"tax_mode", 2}}));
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
