/*
 * Builds a complete invoice, lays it out and searches the result, so that a test can change one
 * field of sampleSale, pass it to layout and look for the texts it expects. The search helpers
 * read the first page only and return pointers into the document, which must therefore outlive
 * them. The remaining helpers write bytes to a temporary directory and run command-line programs
 * on files.
 */
#pragma once
// Shared fixtures of the invoice tests: a realistic sale, lookups in the laid-out page
// and the poppler / zbar command-line readers.
#include "features/store/pos/print/pos_receipt_helper.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <optional>
#include <vector>

namespace receipt_fixtures {

// A counter sale of three lines on the 80 mm roll, every section on.
inline ReceiptDocumentArgs sampleSale() {
    ReceiptDocumentArgs a;
    a.storeName = "Sharma General Store";
    a.storeAddress = "12 MG Road, Indore, Madhya Pradesh 452001";
    a.storeUrl = "https://www.zentora.example/sharmastore";
    a.storePhone = "9826012345";
    a.storeWhatsapp = "+91 98260 12345";
    a.storeEmail = "orders@sharmastore.in";
    a.gstin = "23ABCDE1234F1Z5";
    a.invoiceType = "POS";
    a.billNo = "42-118";
    a.posBillId = "42-118";
    a.orderStatus = "Delivered";
    a.orderDateTime = "15 Dec 2026 06:42 PM";
    a.deliveryType = "Store Pick Up";
    a.customerName = "Anita Verma";
    a.customerPhone = "9893011223";
    a.billingName = "Anita Verma";
    a.billingAddress = "44 Palasia Square, Indore 452001";
    a.shippingName = "Anita Verma";
    a.shippingAddress = "Flat 3B, Shanti Apartments, Vijay Nagar, Indore 452010";
    // Going through fromMap lets the items work out their own figures. Rice: 640 including 5% is
    // 609.52 plus 30.48 tax. Chai: 2 x 150 less 10% is 270, or 228.81 plus 41.19 tax at 18%.
    // Jaggery: 2.5 x 60 = 150 without tax.
    a.items = {
        ReceiptLineItem::fromMap({{"name", "Basmati Rice Premium 5kg"}, {"sku", "42-1001"}, {"hsn", "1006"},
                                  {"qty", 1}, {"price", 640.0}, {"tax_rate", 5.0}, {"tax_type", "inclusive"}}),
        ReceiptLineItem::fromMap({{"name", "Masala Chai 250g"}, {"sku", "42-1002"}, {"qty", 2}, {"price", 150.0},
                                  {"discount_percent", 10.0}, {"tax_rate", 18.0}, {"tax_type", "inclusive"}}),
        ReceiptLineItem::fromMap({{"name", "Loose Jaggery"}, {"qty", 2.5}, {"unit", "Kg"}, {"price", 60.0}}),
    };
    a.payments = {Json{{"method", "cash"}, {"amount", 500.0}}, Json{{"method", "upi"}, {"amount", 560.0}}};
    // Gross value of the lines, 640 + 300 + 150; the 30 below is the chai discount.
    a.totalPrice = 1090;
    a.totalDiscount = 30;
    a.taxableAmount = 0;
    // Summed from the items rather than typed in, so the summary agrees with the lines to the last
    // fraction.
    for (const auto &it : a.items) {
        a.taxableAmount += it.taxableAmount;
        a.totalTax += it.taxAmount;
    }
    a.packagingCost = 10;
    a.deliveryCharges = 0;
    a.roundOff = 0;
    // Follows from 1090 - 30 + 10 packaging. The two payments make 1060, which leaves 10 pending;
    // a test that changes one of these figures has to keep the others in step itself.
    a.netPayable = 1070;
    a.amountPaid = 1060;
    a.balanceDue = 10;
    a.priceDropSavings = 0;
    a.createdBy = "Rahul (Cashier)";
    a.invoiceFrom = "https://www.zentora.example/sharmastore";
    a.invoiceOrigin = "windows";
    a.paperSize = "80mm";
    a.sections = PosReceiptHelper::defaultSections(false);
    return a;
}

// Every text run of the page.
inline std::vector<const pdf::TextRun *> runs(const pdf::Document &d) { return d.pages.at(0).textRuns(); }

// Matches the whole text of a run, case included, and returns the first hit or null. The pointer
// is valid only as long as the document is.
inline const pdf::TextRun *findRun(const pdf::Document &d, const QString &text) {
    for (const auto *r : runs(d))
        if (r->text == text) return r;
    return nullptr;
}

// For lines whose value does not matter, above all to show that a label is absent altogether.
inline bool hasRunStartingWith(const pdf::Document &d, const QString &prefix) {
    for (const auto *r : runs(d))
        if (r->text.startsWith(prefix)) return true;
    return false;
}

// The runs joined in placing order, one line box after another.
inline QString allText(const pdf::Document &d) {
    QString out;
    // Runs with the same top edge are joined without a separator, so a label and its bold value
    // read as one line, "POS Bill ID : 42-118". A different edge starts a new line, and nothing
    // follows the last one.
    double lastY = -1;
    for (const auto *r : runs(d)) {
        if (!out.isEmpty()) out += (r->box.y == lastY) ? "" : "\n";
        out += r->text;
        lastY = r->box.y;
    }
    return out;
}

// Without pictures by default, so a test that counts them has to pass its own.
inline pdf::Document layout(const ReceiptDocumentArgs &a, double scale = 1.0,
                            const std::optional<QByteArray> &logo = std::nullopt,
                            const std::optional<QByteArray> &namaste = std::nullopt) {
    return pos_receipt_detail::layoutReceipt(a, scale, logo, namaste);
}

// Bytes that start like a 16 x 16 PNG, with a tag after the header; the layout reads
// only the header.
inline QByteArray fakePng(const QByteArray &tag) {
    // The tag stays at the very end, where a test can recognise which picture was placed.
    return QByteArray::fromHex("89504E470D0A1A0A0000000D4948445200000010000000100806000000") + tag;
}

inline bool haveTool(const QString &name) { return !QStandardPaths::findExecutable(name).isEmpty(); }

// Runs a reader on a file; its standard output, or none when it failed.
inline std::optional<QString> runTool(const QString &program, const QStringList &args) {
    QProcess p;
    p.start(program, args);
    // A program that cannot be started or takes longer than 60 seconds fails the first condition.
    // One still running is killed when p is destroyed on return.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return std::nullopt;
    return QString::fromUtf8(p.readAllStandardOutput());
}

inline QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes) {
    // The file lives inside dir, which by default deletes its contents when destroyed, so dir has
    // to outlast every use of the path.
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

} // namespace receipt_fixtures
