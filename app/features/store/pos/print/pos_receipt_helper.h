#pragma once
// The invoice and estimate document of the point of sale: the printable line record,
// the paper formats, the section switches and the one-page PDF builder.
#include "core/pdf/pdf_display_list.h"
#include "core/utils/json.h"

#include <QByteArray>
#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// One printable invoice line.
struct ReceiptLineItem {
    QString name;
    std::optional<QString> sku = std::nullopt;
    std::optional<QString> hsn = std::nullopt;
    double qty = 1;
    QString unit;
    double unitPrice = 0;
    double lineTotal = 0;
    double discountAmount = 0;
    double discountPercent = 0;
    double taxableAmount = 0;
    double taxRate = 0;
    double taxAmount = 0;

    // Reads an order-item map of the server or of a local sale record, whose key names
    // vary, and works out the figures it lacks from those it has. A numeric key may hold
    // a number or a text that reads as one; any other value counts as not given.
    static ReceiptLineItem fromMap(const Json &map);
    friend bool operator==(const ReceiptLineItem &, const ReceiptLineItem &) = default;
};

namespace receipt_section {
inline constexpr const char *kStoreHeader = "store_header";
inline constexpr const char *kStoreQr = "store_qr";
inline constexpr const char *kBillingAddress = "billing_address";
inline constexpr const char *kShippingAddress = "shipping_address";
inline constexpr const char *kCoordinates = "coordinates";
inline constexpr const char *kItemSkuHsn = "item_sku_hsn";
inline constexpr const char *kTaxDetails = "tax_details";
inline constexpr const char *kPaymentDetails = "payment_details";
inline constexpr const char *kOrderSummary = "order_summary";
inline constexpr const char *kPriceDrop = "price_drop";
inline constexpr const char *kOfferCoupon = "offer_coupon";
inline constexpr const char *kCashbackNote = "cashback_note";
inline constexpr const char *kViewOrderQr = "view_order_qr";
inline constexpr const char *kDownloadAppQr = "download_app_qr";
inline constexpr const char *kCreatedBy = "created_by";
inline constexpr const char *kThankYou = "thank_you";
// The sixteen keys in their fixed order.
inline constexpr std::array<const char *, 16> kAll = {
    kStoreHeader, kStoreQr,      kBillingAddress, kShippingAddress, kCoordinates,   kItemSkuHsn,
    kTaxDetails,  kPaymentDetails, kOrderSummary, kPriceDrop,       kOfferCoupon,   kCashbackNote,
    kViewOrderQr, kDownloadAppQr, kCreatedBy,     kThankYou};
} // namespace receipt_section

// Which blocks of the invoice are printed: section key -> on, in insertion order. A key
// that is not in the map counts as on.
class ReceiptSections {
public:
    bool isOn(std::string_view key) const;
    // Replaces the key's value in place, or appends the key.
    void set(const std::string &key, bool on);
    const std::vector<std::pair<std::string, bool>> &entries() const { return entries_; }
    // {"store_header": true, ...} in the map's order.
    Json toJson() const;
    friend bool operator==(const ReceiptSections &, const ReceiptSections &) = default;

private:
    std::vector<std::pair<std::string, bool>> entries_;
};

// Everything one invoice or estimate prints; the figures come ready-made from the caller.
struct ReceiptDocumentArgs {
    QString storeName;
    std::optional<QString> storeAddress;
    QString storeUrl;
    std::optional<QString> storePhone;
    std::optional<QString> storeWhatsapp;
    std::optional<QString> storeEmail;
    std::optional<QString> gstin;
    QString invoiceType;
    bool isEstimate = false;
    QString billNo;
    std::optional<QString> posBillId;
    std::optional<QString> websiteOrderId;
    std::optional<QString> orderId;
    QString orderStatus;
    std::optional<QString> orderDateTime;
    QString deliveryType = QStringLiteral("Store Pick Up");
    QString customerName;
    std::optional<QString> customerPhone;
    std::optional<QString> customerGstin;
    std::optional<QString> billingName;
    std::optional<QString> billingAddress;
    std::optional<QString> shippingName;
    std::optional<QString> shippingAddress;
    std::vector<ReceiptLineItem> items;
    std::vector<Json> payments;  // each {"method": ..., "amount": ...}
    double amountPaid = 0;
    double balanceDue = 0;
    std::optional<double> totalPrice;
    double totalDiscount = 0;
    double taxableAmount = 0;
    double totalTax = 0;
    double packagingCost = 0;
    double deliveryCharges = 0;
    double roundOff = 0;
    double netPayable = 0;
    double priceDropSavings = 0;
    QString createdBy;
    QString invoiceFrom;
    QString invoiceOrigin = QStringLiteral("windows");
    std::optional<QString> footerNote;
    std::optional<QString> orderViewUrl;
    std::optional<QString> appDownloadUrl;
    QString paperSize;
    ReceiptSections sections;
};

// Print choices to save; a choice that is none leaves its preference as it is.
struct PrinterSettingsUpdate {
    std::optional<QString> printerName = std::nullopt;
    std::optional<QString> paperSize = std::nullopt;
    std::optional<bool> directPrint = std::nullopt;
    std::optional<ReceiptSections> sections = std::nullopt;
    // No saved printer from now on (with no printerName): receipts stop going silently to
    // the one saved before.
    bool clearPrinter = false;
};

class PosReceiptHelper {
public:
    PosReceiptHelper() = delete;

    // All sixteen keys on; with `compact`, the paper-saver set (nine on, seven off).
    static ReceiptSections defaultSections(bool compact);

    // The one-page PDF of the sale, order or estimate. `printScale` scales every font
    // and QR size and is held within 0.7 .. 1.4. Layout and writer errors reach the caller.
    static QCoro::Task<QByteArray> buildPdfReceiptBytes(ReceiptDocumentArgs args, double printScale = 1.0);

    // The kitchen order ticket of a held bill: each line a map with "name" (else
    // "product_name"), "qty" and "unit" (else "unit_name"); no prices. Stamped with the
    // time it is built (pos_ticket_documents).
    static QCoro::Task<QByteArray> buildKotPdfBytes(QString customerName, std::vector<Json> lines, QString paperSize,
                                                    QString seatLabel, QString storeName);
    // The end-of-shift report of the shift summary the server returned on close.
    static QCoro::Task<QByteArray> buildZReportPdfBytes(QString paperSize, QString storeLabel, Json summary);

    // The print choices saved for every store of the installation. A missing, unreadable
    // or mistyped preference reads as its default; none of these ever fails.
    static QCoro::Task<std::optional<QString>> getSavedDefaultPrinter();
    static QCoro::Task<QString> getSavedPaperSize();        // "80mm" by default
    static QCoro::Task<bool> getSavedDirectPrint();         // true by default
    static QCoro::Task<ReceiptSections> getSavedSections(); // all sixteen, saved booleans over all on
    static QCoro::Task<double> getSavedInvoiceScale();      // 1.0 by default, held within 0.7 .. 1.4
    static QCoro::Task<void> saveInvoiceScale(double scale);
    // Writes the choices given, then for a store id above 0 copies printer, paper and
    // direct print into that store's POS settings row. Failures are swallowed.
    static QCoro::Task<void> savePrinterSettings(int64_t storeId, PrinterSettingsUpdate update);

    // Prints an invoice or estimate: silently to the saved printer when direct print is
    // on, else (or when that fails) through the preview dialog, which it awaits. The
    // paper and sections of `args` are replaced by the saved ones. Nothing opens or shows
    // once `context` is gone; nothing reaches the caller.
    static QCoro::Task<void> printReceipt(QPointer<QWidget> context, ReceiptDocumentArgs args, int64_t storeId,
                                          bool forceDialog = false);

    // The kitchen ticket and the end-of-shift report through their preview dialog, with
    // the saved printer and paper; complete when the dialog has closed. printKot does
    // nothing for no lines. Nothing opens once `context` is gone; nothing reaches the
    // caller (pos_ticket_preview_dialog).
    static QCoro::Task<void> printKot(QPointer<QWidget> context, QString customerName, std::vector<Json> lines,
                                      QString seatLabel, QString storeName);
    static QCoro::Task<void> printZReport(QPointer<QWidget> context, QString storeLabel, Json summary);
};

// Parts of the document that the other point-of-sale documents, the print dialogs and
// the tests use.
namespace pos_receipt_detail {

// "58" anywhere in the trimmed, lower-cased key: the 57 mm roll; else "a4": the A4
// sheet; anything else the 80 mm roll.
pdf::PageFormat getPdfPageFormat(const QString &paperKey);

// Typographic dashes, quotes, the ellipsis and the no-break space folded to plain ones.
QString pdfSafeText(const QString &text);

// The logo and thank-you pictures, or none when the asset is missing or empty. A loaded
// picture is kept for the rest of the run; a missing one is tried again next time.
QCoro::Task<std::optional<QByteArray>> loadLogoBytes();
QCoro::Task<std::optional<QByteArray>> loadNamasteBytes();

// The document laid out, before it is written. Pictures that are none are left out.
pdf::Document layoutReceipt(const ReceiptDocumentArgs &args, double printScale,
                            const std::optional<QByteArray> &logo, const std::optional<QByteArray> &namaste);

// The order link and app link printed as QR codes.
QString orderLink(const ReceiptDocumentArgs &args);
QString appLink(const ReceiptDocumentArgs &args);

// Tests point the picture loads at a folder of their own and empty the caches.
void setAssetDirForTests(const QString &dir);
void clearPictureCachesForTests();

} // namespace pos_receipt_detail
