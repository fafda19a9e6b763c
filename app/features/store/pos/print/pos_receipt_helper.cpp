/*
 * Turns the data of one sale into a PDF receipt for a 57 mm roll, an 80 mm roll or A4 sheets. Item
 * lines arrive as loose JSON and are first completed into price, discount and tax figures, which
 * the layout later prints. The document path loads two pictures, limits the scale, derives the
 * shown texts and links once, builds the sections as node trees and paints them onto roll pages or
 * sheets. Section switches decide which blocks appear; a block with nothing to show is a null
 * node, dropped before layout. A node must be laid out before its height is read or it is painted.
 */
#include "features/store/pos/print/pos_receipt_helper.h"

#include "build_settings.h"
#include "core/pdf/pdf_fonts.h"
#include "core/pdf/pdf_layout.h"
#include "core/pdf/pdf_paging.h"
#include "core/pdf/pdf_writer.h"
#include "core/utils/money_format.h"
#include "data/api/form_encoding.h"
#include "platform/platform_services.h"

#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <algorithm>
#include <charconv>
#include <cmath>

using namespace pdf;
using namespace pdf::layout;

// ---------------------------------------------------------------- line record

namespace {

// A money figure this small counts as absent.
constexpr double kCent = 0.005;

// A number, or a text that reads as one once trimmed; anything else is not given.
std::optional<double> readNumber(const Json &map, const char *key) {
    const Json &v = json_util::get(map, key);
    if (v.is_number()) return v.get<double>();
    if (v.is_string()) {
        bool ok = false;
        const double d = QString::fromStdString(v.get<std::string>()).trimmed().toDouble(&ok);
        if (ok && std::isfinite(d)) return d;
    }
    return std::nullopt;
}

// The order of the keys is their priority, and a readable zero counts as given: {"price": 0,
// "unit_price": 50} yields 0, not 50. A later key is reached only when the earlier ones are
// missing or unreadable.
std::optional<double> firstNumber(const Json &map, std::initializer_list<const char *> keys) {
    for (const char *k : keys)
        if (auto v = readNumber(map, k)) return v;
    return std::nullopt;
}

// Same priority rule as firstNumber: the first key for which asText gives a value wins, and the
// remaining keys are not looked at.
std::optional<QString> firstText(const Json &map, std::initializer_list<const char *> keys) {
    for (const char *k : keys)
        if (auto t = json_util::asText(json_util::get(map, k))) return QString::fromStdString(*t);
    return std::nullopt;
}

} // namespace

// Completes one item line from whatever subset of figures the map holds. The steps depend on each
// other: discount first, then net, then tax and rate, then the taxable value, and the total last,
// since each later step uses what the earlier ones settled. Changing the order changes the
// results.
ReceiptLineItem ReceiptLineItem::fromMap(const Json &m) {
    // A missing quantity means one piece, but a quantity given as 0 stays 0 and makes the gross 0
    // as well.
    const double qty = readNumber(m, "qty").value_or(1.0);
    double price = firstNumber(m, {"price", "unit_price", "item_pricing"}).value_or(0.0);
    double discountPercent = firstNumber(m, {"discount_rate", "discount_percent"}).value_or(0.0);
    double discountAmount = firstNumber(m, {"discount", "discount_amount"}).value_or(0.0);
    const double gross = price * qty;
    // A given amount wins over a percentage. With price 100, qty 2 and 10 percent but no amount,
    // the gross is 200 and the discount becomes 20.
    if (discountAmount <= kCent && discountPercent > 0) discountAmount = gross * discountPercent / 100.0;
    double total = readNumber(m, "total").value_or(0.0);

    const QString type = firstText(m, {"tax_type"}).value_or(QString()).toLower();
    const bool typeInclusive = type == "included" || type == "inclusive";
    const bool typeExclusive = type == "excluded" || type == "exclusive";
    int mode = 0;
    // In this code mode 1 means the tax is inside the price, mode 2 means it is added on top, and
    // 0 means not known yet. A numeric tax_mode overrides the tax_type text and is cut to a whole
    // number, so 2.9 becomes 2.
    if (auto tm = readNumber(m, "tax_mode")) mode = int(std::trunc(*tm));
    else mode = typeInclusive ? 1 : typeExclusive ? 2 : 0;

    double taxable = readNumber(m, "taxable_amount").value_or(0.0);
    double tax = readNumber(m, "tax_amount").value_or(0.0);
    double rate = readNumber(m, "tax_rate").value_or(0.0);

    // A discount that only shows as a total below the gross.
    if (discountAmount <= kCent && gross > kCent && total > kCent && total < gross - kCent) {
        // When tax is added on top, the total already holds tax and would hide part of the
        // discount, so the taxable value is compared instead: gross 200, taxable 150, total 177
        // gives 50. Otherwise gross 200 and total 180 gives 20. The clamp turns a taxable value
        // above the gross into no discount.
        const bool exclusive = mode == 2 || typeExclusive;
        const double hidden = (exclusive && taxable > kCent) ? gross - taxable : gross - total;
        discountAmount = std::clamp(hidden, 0.0, gross);
    }
    // Fills in the percentage for a discount known only by amount: 20 off a gross of 200 gives 10.
    // The test on gross prevents a division by zero.
    if (discountPercent <= kCent && discountAmount > kCent && gross > 0)
        discountPercent = discountAmount / gross * 100.0;
    // The line value after discount, held at zero when the discount exceeds the gross. The
    // fallbacks for taxable value, tax and total below start from it.
    const double net = std::max(0.0, gross - discountAmount);

    // Tax that only shows as a total above the taxable value.
    if (tax <= kCent && total > kCent && taxable > kCent && total > taxable + kCent) {
        // Taxable 100 and total 118 give a tax of 18. An unknown mode becomes 1 here, so a total
        // is not built up with tax a second time further down.
        tax = total - taxable;
        if (mode == 0) mode = 1;
    }
    // Recovers the rate from the two amounts: 18 on 100 gives 18 percent. It has to run after the
    // missing tax was worked out just above.
    if (rate <= kCent && taxable > kCent && tax > kCent) rate = tax / taxable * 100.0;

    // Only a missing taxable value is worked out here; a given one is kept even if it disagrees
    // with net and rate.
    if (taxable <= kCent) {
        // An unknown mode is treated as tax included. With net 118 and a rate of 18 the taxable
        // value is 118 / 1.18 = 100 and the tax is the remaining 18, unless a tax amount was
        // given.
        if (rate > 0 && (mode == 1 || typeInclusive || mode == 0)) {
            taxable = net / (1 + rate / 100.0);
            if (tax <= kCent) tax = net - taxable;
            if (mode == 0) mode = 1;
        } else if (rate > 0 && mode == 2) {
            // Tax on top: the net itself is the taxable value, so net 100 at 18 percent gives a
            // tax of 18.
            if (tax <= kCent) tax = net * rate / 100.0;
            taxable = net;
        } else if (rate > 0) {
            // another mode number: the taxable value stays as it is
        } else {
            // Without a rate there is nothing to separate, so the whole net counts as taxable.
            taxable = net;
        }
    }
    // A given total is kept. A missing one is taxable plus tax when tax goes on top (100 + 18 =
    // 118); in the other cases the net already is the amount to pay.
    if (total <= kCent) total = (mode == 2 && rate > 0) ? taxable + tax : net;

    ReceiptLineItem item;
    item.name = firstText(m, {"name", "product_name"}).value_or(QStringLiteral("Product"));
    item.sku = firstText(m, {"sku", "product_sku"});
    item.hsn = firstText(m, {"hsn", "hsn_sac"});
    item.unit = firstText(m, {"unit", "unit_name"}).value_or(QStringLiteral("Pcs"));
    // Only the printed unit price falls back this late; the figures above used the price.
    if (price <= kCent) price = readNumber(m, "effective_price").value_or(0.0);
    item.qty = qty;
    item.unitPrice = price;
    item.lineTotal = total;
    item.discountAmount = discountAmount;
    item.discountPercent = discountPercent;
    item.taxableAmount = taxable;
    item.taxRate = rate;
    item.taxAmount = tax;
    return item;
}

// ---------------------------------------------------------------- sections

bool ReceiptSections::isOn(std::string_view key) const {
    // A key that was never set counts as on, so a section added later shows up for settings stored
    // before it existed.
    for (const auto &[k, on] : entries_)
        if (k == key) return on;
    return true;
}

// Overwrites the entry when the key is there and appends it otherwise, which keeps keys unique.
// isOn relies on that, as it stops at the first match.
void ReceiptSections::set(const std::string &key, bool on) {
    for (auto &[k, v] : entries_)
        if (k == key) {
            v = on;
            return;
        }
    entries_.emplace_back(key, on);
}

// Writes out just the keys that were set; reading a key that is absent from this object as on
// matches isOn.
Json ReceiptSections::toJson() const {
    Json out = Json::object();
    for (const auto &[k, on] : entries_) out[k] = on;
    return out;
}

// Gives every key in kAll an explicit value, so the result lists the switched-off sections as well
// as the switched-on ones. Only the compact variant switches any off.
ReceiptSections PosReceiptHelper::defaultSections(bool compact) {
    using namespace receipt_section;
    static const std::array<const char *, 7> kOffWhenCompact = {kStoreQr,       kOfferCoupon,   kCashbackNote,
                                                               kCoordinates,    kViewOrderQr,   kDownloadAppQr,
                                                               kOrderSummary};
    ReceiptSections s;
    for (const char *key : kAll) {
        // The keys are compared as text through string_view, because comparing two char pointers
        // would compare addresses rather than names.
        const bool off = compact && std::find_if(kOffWhenCompact.begin(), kOffWhenCompact.end(), [&](const char *k) {
                                        return std::string_view(k) == key;
                                    }) != kOffWhenCompact.end();
        s.set(key, !off);
    }
    return s;
}

// ---------------------------------------------------------------- formats, text, pictures

namespace pos_receipt_detail {

// A key containing "58" is tested first and gets a page 57 mm wide; "a4" follows, and any other
// text, even an empty one, falls back to the 80 mm roll. ReceiptLayout::build takes only the page
// size from here and sets its own margins. pagePaperOf must keep the same order of tests, or
// margins and page size would belong to different papers.
PageFormat getPdfPageFormat(const QString &paperKey) {
    const QString key = paperKey.trimmed().toLower();
    const double mm5 = 5 * kPointsPerMm;
    if (key.contains("58")) return {57 * kPointsPerMm, kUnboundedHeight, mm5, mm5, mm5, mm5};
    if (key.contains("a4")) {
        const double mm20 = 20 * kPointsPerMm;
        return {210 * kPointsPerMm, 297 * kPointsPerMm, mm20, mm20, mm20, mm20};
    }
    return {80 * kPointsPerMm, kUnboundedHeight, mm5, mm5, mm5, mm5};
}

// Swaps typographic dashes, quotes, the ellipsis and the no-break space for plain ASCII, so the
// text does not depend on the font having those characters. One ellipsis becomes three dots, so
// the text can grow longer. In the layout below it is applied to the footer words.
QString pdfSafeText(const QString &text) {
    QString s = text;
    s.replace(QChar(0x2014), '-').replace(QChar(0x2013), '-');
    s.replace(QChar(0x2018), '\'').replace(QChar(0x2019), '\'');
    s.replace(QChar(0x201C), '"').replace(QChar(0x201D), '"');
    s.replace(QChar(0x2026), QStringLiteral("..."));
    s.replace(QChar(0x00A0), ' ');
    return s;
}

namespace {

// Hands out a reference to the one stored path, so that setAssetDirForTests can replace it for
// later reads.
QString &assetDir() {
    static QString dir = QStringLiteral(":/assets");
    return dir;
}

struct PictureCache {
    std::optional<QByteArray> logo, namaste;
};
// The cache lives as long as the process and is shared by all receipts, so each picture is read
// from its file once after a successful load.
PictureCache &pictureCache() {
    static PictureCache c;
    return c;
}

// Only a successful, non-empty read is remembered. A missing or empty file gives no picture this
// time and is tried again on the next receipt.
std::optional<QByteArray> loadAsset(std::optional<QByteArray> &cache, const char *file) {
    if (cache) return cache;
    QFile f(assetDir() + '/' + QLatin1String(file));
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    QByteArray bytes = f.readAll();
    if (bytes.isEmpty()) return std::nullopt;
    cache = std::move(bytes);
    return cache;
}

} // namespace

// A coroutine by signature only: nothing is awaited inside, the file is read directly.
QCoro::Task<std::optional<QByteArray>> loadLogoBytes() { co_return loadAsset(pictureCache().logo, "fc1.png"); }

QCoro::Task<std::optional<QByteArray>> loadNamasteBytes() {
    co_return loadAsset(pictureCache().namaste, "namaste.png");
}

// Changing the directory does not drop pictures already cached; clearPictureCachesForTests has to
// be called too before files from the new place are seen.
void setAssetDirForTests(const QString &dir) { assetDir() = dir; }
void clearPictureCachesForTests() { pictureCache() = {}; }

} // namespace pos_receipt_detail

// ---------------------------------------------------------------- document

namespace {

constexpr Color kGrey = Color::hex(0x616161);
constexpr Color kDarkGrey = Color::hex(0x424242);
constexpr Color kIconGrey = Color::hex(0x333333);
constexpr Color kRuleGrey = Color::hex(0xBDBDBD);
constexpr Color kHeaderGround = Color::hex(0xEEEEEE);
constexpr Color kGreen = Color::hex(0x2E7D32);
constexpr Color kBlack = Color::black();

// Type sizes and QR side lengths in points, already multiplied by the print scale when they come
// from sizesFor.
struct Sizes {
    double title, large, medium, body, storeQr, orderQr;
};

enum class Paper { A4, Roll57, Roll80 };

// The type sizes test "a4" before "58"; the page itself (format, margins, layout of the
// summary) follows the page format, which tests "58" first. Only a key holding both
// tells them apart.
Paper sizePaperOf(const QString &key) {
    const QString k = key.toLower();
    if (k.contains("a4")) return Paper::A4;
    if (k.contains("58")) return Paper::Roll57;
    return Paper::Roll80;
}

// Picks the margins and the summary layout, so it has to agree with getPdfPageFormat. A key such
// as "a4-58" is a 57 mm roll here, although sizePaperOf gives it the A4 type sizes.
Paper pagePaperOf(const QString &key) {
    const QString k = key.toLower();
    if (k.contains("58")) return Paper::Roll57;
    if (k.contains("a4")) return Paper::A4;
    return Paper::Roll80;
}

// Holds the base sizes per paper and scales them all by the same factor, which keeps their
// proportions: body text on the 57 mm roll is 5.8 at scale 1 and 8.12 at scale 1.4.
Sizes sizesFor(Paper p, double scale) {
    Sizes s{};
    switch (p) {
    case Paper::A4: s = {14, 10, 8.8, 7.8, 52, 50}; break;
    case Paper::Roll57: s = {9.5, 7.4, 6.5, 5.8, 32, 30}; break;
    case Paper::Roll80: s = {12, 8.8, 7.6, 6.8, 44, 40}; break;
    }
    return {s.title * scale, s.large * scale, s.medium * scale, s.body * scale, s.storeQr * scale, s.orderQr * scale};
}

// Trimmed text, or none when blank.
std::optional<QString> given(const std::optional<QString> &t) {
    // Folds the two ways of saying "nothing", no value and only blanks, into one, so that callers
    // can test the result once and chain fallbacks with value_or.
    if (!t) return std::nullopt;
    QString s = t->trimmed();
    if (s.isEmpty()) return std::nullopt;
    return s;
}

QString money(double v) { return MoneyFormat::amount(v); }

// The shortest decimal text that reads back as the value: 3, 0.25, 2.5.
QString shortest(double v) {
    // The fixed format avoids exponents, and no trailing zeros are written. A value needing more
    // than 64 characters makes to_chars report an error, and QString::number then supplies a text
    // that may use an exponent.
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    return r.ec == std::errc() ? QString::fromLatin1(buf, int(r.ptr - buf)) : QString::number(v);
}

QString rateText(double rate) {
    QString s = shortest(rate);
    // A whole rate gets a decimal place, so 18 prints as "18.0" while 2.5 stays "2.5".
    if (!s.contains('.')) s += QStringLiteral(".0");
    return s;
}

Span sp(QString text, double size, Font font = Font::Helvetica, Color color = kBlack) {
    return {std::move(text), font, size, color};
}

NodePtr line(std::vector<Span> spans, Align align = Align::Start) {
    return text(std::move(spans), align, 0, align != Align::Start);
}

// A block after the title row: a rule along its top, then the padded content.
NodePtr block(NodePtr content, double horizontal, double vertical) {
    // The rule thickness of 0.8 is repeated as a number in sheets(), which adds it when it works
    // out the height of the item table; change both together.
    BoxStyle s;
    s.topRuleWidth = 0.8;
    s.topRuleColor = kBlack;
    return box(padding(std::move(content), horizontal, vertical), s);
}

// ---- contact icons, drawn in the unit square ----

PathOp mv(double x, double y) { return {PathOp::Move, x, y}; }
PathOp ln(double x, double y) { return {PathOp::LineTo, x, y}; }
PathOp cv(double x1, double y1, double x2, double y2, double x3, double y3) {
    return {PathOp::CurveTo, x1, y1, x2, y2, x3, y3};
}
PathOp cl() { return {PathOp::Close}; }

// A telephone handset lying from top-left (ear) to bottom-right (mouth), mapped into
// the square (x0, y0) .. (x0 + s, y0 + s).
std::vector<PathOp> handsetOps(double x0, double y0, double s) {
    // Takes the operation by value and returns a moved and scaled copy. All three points are
    // mapped whatever the kind of operation; the points a move or a line leaves unset carry no
    // meaning.
    auto P = [&](PathOp op) {
        op.x1 = x0 + op.x1 * s, op.y1 = y0 + op.y1 * s;
        op.x2 = x0 + op.x2 * s, op.y2 = y0 + op.y2 * s;
        op.x3 = x0 + op.x3 * s, op.y3 = y0 + op.y3 * s;
        return op;
    };
    return {P(mv(0.22, 0.04)),
            P(cv(0.28, 0.02, 0.32, 0.04, 0.35, 0.09)),
            P(ln(0.43, 0.24)),
            P(cv(0.46, 0.30, 0.44, 0.34, 0.40, 0.37)),
            P(ln(0.33, 0.42)),
            P(cv(0.39, 0.54, 0.46, 0.61, 0.58, 0.67)),
            P(ln(0.63, 0.60)),
            P(cv(0.66, 0.56, 0.70, 0.54, 0.76, 0.57)),
            P(ln(0.91, 0.65)),
            P(cv(0.96, 0.68, 0.98, 0.72, 0.96, 0.78)),
            P(ln(0.92, 0.88)),
            P(cv(0.88, 0.96, 0.80, 0.99, 0.70, 0.96)),
            P(cv(0.42, 0.88, 0.12, 0.58, 0.04, 0.30)),
            P(cv(0.01, 0.20, 0.04, 0.12, 0.12, 0.08)),
            P(cl())};
}

// A circle as four curves; `clockwise` decides the winding (holes wind the other way).
std::vector<PathOp> circleOps(double cx, double cy, double r, bool clockwise) {
    // The circle is built from four cubic curves, one per quarter. With control points 0.5523 of
    // the radius away from the end points, such a curve follows a quarter circle very closely.
    const double k = 0.5523 * r;
    if (clockwise)
        return {mv(cx, cy - r), cv(cx + k, cy - r, cx + r, cy - k, cx + r, cy), cv(cx + r, cy + k, cx + k, cy + r, cx, cy + r),
                cv(cx - k, cy + r, cx - r, cy + k, cx - r, cy), cv(cx - r, cy - k, cx - k, cy - r, cx, cy - r), cl()};
    return {mv(cx, cy - r), cv(cx - k, cy - r, cx - r, cy - k, cx - r, cy), cv(cx - r, cy + k, cx - k, cy + r, cx, cy + r),
            cv(cx + k, cy + r, cx + r, cy + k, cx + r, cy), cv(cx + r, cy - k, cx + k, cy - r, cx, cy - r), cl()};
}

// Position 0.04 and size 0.92 leave an equal margin of 0.04 on each side of the unit square.
std::vector<ShapePart> phoneIcon() { return {{handsetOps(0.04, 0.04, 0.92), true, false, 0}}; }

// A round speech bubble with its tail at the bottom left and a handset inside.
std::vector<ShapePart> messagingIcon() {
    // The outer and inner circle go into one part with opposite windings, so the inside of the
    // ring stays empty: radius 0.45 less 0.36 leaves a band of 0.09. As separate parts the inner
    // circle would be filled as well. Tail and handset are parts of their own, so their winding
    // does not affect the ring.
    ShapePart ring;
    ring.ops = circleOps(0.52, 0.48, 0.45, true);
    for (const PathOp &op : circleOps(0.52, 0.48, 0.36, false)) ring.ops.push_back(op);
    ShapePart tail{{mv(0.16, 0.70), ln(0.30, 0.86), ln(0.03, 0.97), cl()}, true, false, 0};
    ShapePart handset{handsetOps(0.31, 0.27, 0.42), true, false, 0};
    return {ring, tail, handset};
}

// An envelope: the outline and the flap.
std::vector<ShapePart> emailIcon() {
    // Both parts are lines rather than filled areas, with a width of 0.09 of the square. The flap
    // is left open, without a closing step, so no line runs across the top a second time.
    ShapePart outline{{mv(0.06, 0.20), ln(0.94, 0.20), ln(0.94, 0.80), ln(0.06, 0.80), cl()}, false, false, 0.09};
    ShapePart flap{{mv(0.08, 0.23), ln(0.50, 0.55), ln(0.92, 0.23)}, false, false, 0.09};
    return {outline, flap};
}

// Values worked out once from the arguments, before any section is built, so that sections showing
// the same fact cannot differ.
struct Derived {
    QString billNumber;
    std::optional<QString> webId;
    QString shownId;
    bool storeHasGstin = false;
    QString title, badge, status, date, orderLink, appLink, origin;
    double paid = 0, pending = 0, itemValue = 0, summaryTaxable = 0;
};

// Trailing slashes are removed because the link builders append paths that begin with one;
// otherwise the result would contain a double slash.
QString siteBase() {
    QString base = QString::fromUtf8(build_settings::kBaseOrigin);
    while (base.endsWith('/')) base.chop(1);
    return base;
}

// Folds the accepted spellings into four names. Anything unknown, including an empty text, becomes
// "windows", so the result is never empty, which footer() needs when it capitalises the first
// letter.
QString originOf(const QString &raw) {
    const QString o = raw.trimmed().toLower();
    if (o == "web" || o == "website") return "web";
    if (o == "android" || o == "app") return "android";
    if (o == "ios") return "ios";
    return "windows";
}

Derived derive(const ReceiptDocumentArgs &a) {
    Derived d;
    // The fallback from posBillId to billNo is repeated in orderLink(); keep the two alike, or the
    // printed number and the link could name different bills. The result can be empty when both
    // are blank.
    d.billNumber = given(a.posBillId).value_or(a.billNo.trimmed());
    d.webId = given(a.websiteOrderId);
    // An explicit orderId comes first, then the website id, then the bill number.
    d.shownId = given(a.orderId).value_or(d.webId.value_or(d.billNumber));
    // Three characters or fewer do not count as a number, so a filler such as "N/A" prints no
    // GSTIN line and leaves the title at "Invoice". When this flag is true a.gstin is known to
    // hold a value, which contacts() relies on.
    d.storeHasGstin = a.gstin && a.gstin->trimmed().size() > 3;
    // Being an estimate outranks everything else: title, badge and status are all replaced,
    // whatever the invoice type, order status or GSTIN say.
    d.title = a.isEstimate ? "Estimate / Quotation" : d.storeHasGstin ? "Tax Invoice" : "Invoice";
    d.badge = a.isEstimate ? "ESTIMATE" : a.invoiceType;
    d.status = a.isEstimate ? "Estimate" : a.orderStatus;
    if (auto when = given(a.orderDateTime)) {
        // A given date is printed as the text it is, without parsing or reformatting.
        d.date = *when;
    } else {
        // Without a date the moment of printing is used, taken from the platform clock so that it
        // can be controlled. The C locale keeps month names in English whatever the system
        // language; a quarter past two in the afternoon prints as "02:15 PM".
        const QDateTime now = QDateTime::fromMSecsSinceEpoch(platform::Registry::clock().nowMillis());
        d.date = QLocale::c().toString(now, QStringLiteral("dd MMM yyyy hh:mm AP"));
    }
    d.orderLink = pos_receipt_detail::orderLink(a);
    d.appLink = pos_receipt_detail::appLink(a);
    d.origin = originOf(a.invoiceOrigin);
    d.paid = std::max(0.0, a.amountPaid);
    // An overpaid bill, with a negative balance, shows as nothing pending.
    d.pending = std::max(0.0, a.balanceDue);
    // Without a total price the value before discount is rebuilt: taxable 900 plus discount 100
    // gives 1000.
    d.itemValue = a.totalPrice.value_or(a.taxableAmount + a.totalDiscount);
    // Runs the other way when the taxable amount is missing: item value 1000 less discount 100
    // gives 900. It needs itemValue, so it has to follow it.
    d.summaryTaxable = a.taxableAmount > 0 ? a.taxableAmount : d.itemValue - a.totalDiscount;
    return d;
}

// Builds the receipt for one set of arguments. The section methods return node trees or nullptr,
// build() puts them in printing order, and the paper decides whether they go on a roll or through
// sheets().
class ReceiptLayout {
public:
    ReceiptLayout(const ReceiptDocumentArgs &a, double scale, const std::optional<QByteArray> &logo,
                  const std::optional<QByteArray> &namaste)
        : a_(a), d_(derive(a)), paper_(pagePaperOf(a.paperSize)), z_(sizesFor(sizePaperOf(a.paperSize), scale)),
          logo_(logo), namaste_(namaste) {}

    // Sets contentWidth_ before any item table is made, because the heading size is computed from
    // it. On an A4 page of about 595 points the margins of 24 leave about 547.
    Document build() {
        const PageFormat format = pos_receipt_detail::getPdfPageFormat(a_.paperSize);
        double ml = 14, mt = 12, mr = 14, mb = 12;
        if (paper_ == Paper::A4) ml = mt = mr = mb = 24;
        else if (paper_ == Paper::Roll57) ml = mt = mr = mb = 10;
        contentWidth_ = format.width - ml - mr;

        // The item table stands between these two lists. It is kept apart because it is the block
        // that sheets() divides between pages by itself.
        std::vector<NodePtr> before, after;
        before.push_back(titleRow());
        if (on(receipt_section::kStoreHeader)) before.push_back(storeHeader());
        before.push_back(contacts());
        before.push_back(ids());
        before.push_back(customer());
        before.push_back(addresses());
        after.push_back(paymentAndSummarySection());
        after.push_back(priceDrop());
        after.push_back(linkQrCodes());
        if (on(receipt_section::kCreatedBy)) after.push_back(createdBy());
        if (on(receipt_section::kThankYou)) after.push_back(footer());
        // Sections that are switched off or have no data returned nullptr; removing them here lets
        // the code below lay out and measure each entry without a test.
        std::erase(before, nullptr);
        std::erase(after, nullptr);

        Document doc;
        if (format.isRoll()) {
            // The page ends below the content; a long roll is cut into roll pages.
            std::vector<NodePtr> blocks = before;
            // A roll has no page end to respect, so all items go into one table.
            blocks.push_back(itemTable(0, a_.items.size(), true));
            blocks.insert(blocks.end(), after.begin(), after.end());
            NodePtr root = framed(std::move(blocks));
            // The height is known only after layout, and the page height is taken from it, so
            // these steps cannot be swapped.
            root->layout(contentWidth_);
            Page page;
            page.width = format.width;
            page.height = root->height() + mt + mb;
            root->paint(page, {ml, mt, contentWidth_, root->height()});
            doc.pages = splitRollPage(page);
        } else {
            doc.pages = sheets(format, before, after, ml, mt, mb);
        }
        return doc;
    }

private:
    bool on(const char *key) const { return a_.sections.isOn(key); }

    // The topmost block. It is made with plain padding instead of block(), since the frame already
    // draws a line above it.
    NodePtr titleRow() {
        return padding(row({{line({sp(d_.badge, z_.body, Font::Helvetica, kGrey)}), 1, true},
                            {line({sp(d_.title, z_.body, Font::HelveticaBold, kDarkGrey)})}},
                           MainAxis::SpaceBetween, Align::Center, 6),
                       4, 2);
    }

    NodePtr storeHeader() {
        std::vector<RowItem> items;
        // Without a URL the QR code and its gap are both left out, and the store name starts at
        // the left edge.
        if (on(receipt_section::kStoreQr) && !a_.storeUrl.trimmed().isEmpty()) {
            items.push_back({qr(a_.storeUrl.toUtf8(), QrLevel::L, z_.storeQr)});
            items.push_back({gap(6, 0)});
        }
        std::vector<NodePtr> col{line({sp(a_.storeName, z_.title, Font::HelveticaBold)})};
        if (auto addr = given(a_.storeAddress)) col.push_back(line({sp(*addr, z_.medium, Font::Helvetica, kDarkGrey)}));
        items.push_back({column(std::move(col)), 1});
        return block(row(std::move(items), MainAxis::Start, Align::Center), 4, 4);
    }

    // Numbers without a leading plus get one for display: "9112345" prints as "+ 9112345". One
    // that already starts with a plus is left alone.
    static QString phoneText(const QString &p) { return p.startsWith('+') ? p : "+ " + p; }

    NodePtr contactLine(std::vector<ShapePart> icon, const QString &value) {
        // The icon grows with the body text, for example 7.82 points beside text of 6.8, so it
        // stays in line at every print scale.
        const double side = 1.15 * z_.body;
        return row({{shape(std::move(icon), side, side, kIconGrey)},
                    {gap(3, 0)},
                    {line({sp(value, z_.body)}), 1}},
                   MainAxis::Start, Align::Center);
    }

    NodePtr contacts() {
        const auto phone = given(a_.storePhone), whatsapp = given(a_.storeWhatsapp), email = given(a_.storeEmail);
        if (!phone && !whatsapp && !email && !d_.storeHasGstin) return nullptr;
        std::vector<NodePtr> left;
        if (phone) left.push_back(contactLine(phoneIcon(), phoneText(*phone)));
        if (whatsapp) left.push_back(contactLine(messagingIcon(), phoneText(*whatsapp)));
        if (email) left.push_back(contactLine(emailIcon(), *email));
        // The left column is added even when it is empty, so a GSTIN standing alone still appears
        // on the right-hand side.
        std::vector<RowItem> items{{column(std::move(left), Align::Start, 1), 1}};
        // At most half the width, so the contact lines keep room on a narrow roll.
        if (d_.storeHasGstin)
            items.push_back({line({sp("GSTIN : " + a_.gstin->trimmed(), z_.body, Font::HelveticaBold)}, Align::End), 1});
        return block(row(std::move(items), MainAxis::Start, Align::Start, 4), 4, 2.5);
    }

    NodePtr ids() {
        std::vector<NodePtr> left;
        // The label depends on whether there is a website id, while the value is shownId, which
        // prefers an explicit orderId.
        left.push_back(line({sp(d_.webId ? "Website Order ID : " : "POS Bill ID : ", z_.body),
                             sp(d_.shownId, z_.body, Font::HelveticaBold)}));
        // The bill number gets its own line only beside a website id and only when the two differ,
        // so the same number is not printed twice.
        if (d_.webId && !d_.billNumber.isEmpty() && d_.billNumber != *d_.webId)
            left.push_back(line({sp("POS Bill ID : " + d_.billNumber, z_.body)}));
        left.push_back(line({sp("Delivery Type : " + a_.deliveryType, z_.body)}));
        NodePtr right = column({line({sp(d_.date, z_.body)}),
                                line({sp("Status : ", z_.body), sp(d_.status, z_.body, Font::HelveticaBold)})},
                               Align::End);
        return block(row({{column(std::move(left)), 1}, {right}}, MainAxis::Start, Align::Start, 4), 4, 2.5);
    }

    NodePtr customer() {
        const QString phone = given(a_.customerPhone).value_or(QStringLiteral("N/A"));
        NodePtr left = column({line({sp("Cust Name : " + a_.customerName, z_.body)}),
                               line({sp("Cust Phone : " + phone, z_.body)})});
        std::vector<RowItem> items{{left, 1}};
        if (auto gst = given(a_.customerGstin))
            items.push_back({line({sp("Customer GSTIN : " + *gst, z_.body, Font::HelveticaBold)}, Align::End), 1});
        return block(row(std::move(items), MainAxis::Start, Align::Start, 4), 4, 2.5);
    }

    NodePtr addressColumn(const char *heading, const std::optional<QString> &name,
                          const std::optional<QString> &address) {
        std::vector<NodePtr> col{line({sp(heading, z_.body, Font::HelveticaBold)})};
        if (auto n = given(name)) col.push_back(line({sp(*n, z_.body, Font::HelveticaBold)}));
        if (auto ad = given(address)) col.push_back(line({sp(*ad, z_.body)}));
        return column(std::move(col));
    }

    NodePtr addresses() {
        const bool billingOn = on(receipt_section::kBillingAddress), shippingOn = on(receipt_section::kShippingAddress);
        const auto billing = given(a_.billingAddress), shipping = given(a_.shippingAddress);
        // Needs at least one section switched on and at least one address given. A name alone does
        // not bring up the block.
        if (!(billingOn || shippingOn) || !(billing || shipping)) return nullptr;
        std::vector<RowItem> items;
        // The two columns follow different rules: billing appears whenever its section is on, if
        // need be with just heading and name, while shipping also needs an address.
        if (billingOn) items.push_back({addressColumn("Billing Address", a_.billingName, a_.billingAddress), 1});
        if (shippingOn && shipping) {
            if (!items.empty()) items.push_back({gap(4, 0)});
            items.push_back({addressColumn("Shipping Address", a_.shippingName, a_.shippingAddress), 1});
        }
        // Reached with nothing to show when billing is off and only a billing address was given;
        // returning here avoids an empty ruled block.
        if (items.empty()) return nullptr;
        return block(row(std::move(items), MainAxis::Start, Align::Start), 4, 2.5);
    }

    // Amounts and headings shrink rather than break inside a word.
    NodePtr cellText(std::vector<Span> spans, Align align) { return text(std::move(spans), align, 0, true, true); }
    // Names, codes and the GST line go without the last flag that cellText sets, so they are not
    // shrunk to fit their column.
    NodePtr nameText(std::vector<Span> spans) { return text(std::move(spans), Align::Start, 0, true); }

    // Returns the four cells in the order of kColumnRatios and kHeadings. On A4 the row is built
    // twice, once to measure it and once to print it, so it must depend on nothing that changes in
    // between.
    std::vector<NodePtr> itemRow(const ReceiptLineItem &it) {
        const double gross = it.qty * it.unitPrice;
        const double net = std::max(0.0, gross - it.discountAmount);

        std::vector<NodePtr> c1;
        if (on(receipt_section::kItemSkuHsn)) {
            const QString sku = it.sku.value_or(QString()), hsn = it.hsn.value_or(QString());
            // Joining and then trimming leaves no stray blank when only one of the two codes is
            // given.
            if (!sku.isEmpty() || !hsn.isEmpty())
                c1.push_back(nameText({sp((sku + ' ' + hsn).trimmed(), z_.body, Font::Helvetica, kGrey)}));
        }
        c1.push_back(nameText({sp(it.name, z_.large, Font::HelveticaBold)}));
        if (on(receipt_section::kTaxDetails) && it.taxRate > 0)
            c1.push_back(nameText({sp("GST: " + rateText(it.taxRate) + "% (" + MoneyFormat::rs(it.taxAmount) + ")",
                                      z_.body, Font::Helvetica, kGrey)}));

        NodePtr c2 = column({cellText({sp(money(it.unitPrice), z_.medium)}, Align::Center),
                             cellText({sp(shortest(it.qty) + ' ' + it.unit, z_.medium)}, Align::Center),
                             cellText({sp(money(gross), z_.medium)}, Align::Center)},
                            Align::Stretch);

        std::vector<NodePtr> c3;
        if (it.discountAmount > kCent) {
            // Prefers the stored percentage and otherwise derives it from the amount; a gross of
            // zero is replaced by 1 to avoid dividing by zero.
            const double pct = it.discountPercent > 0 ? it.discountPercent
                                                      : it.discountAmount / (gross > 0 ? gross : 1) * 100;
            c3.push_back(cellText({sp(QString::number(pct, 'f', 2) + "%", z_.body, Font::Helvetica, kGreen)}, Align::End));
            c3.push_back(cellText({sp(money(it.discountAmount), z_.body, Font::Helvetica, kGreen)}, Align::End));
        }
        c3.push_back(cellText({sp(money(net), z_.medium, Font::HelveticaBold)}, Align::End));

        // Taxable value and line total fall back to the net when they are practically zero, while
        // a missing tax is shown as "--" rather than as an amount of zero.
        NodePtr c4 = column(
            {cellText({sp(money(it.taxableAmount > kCent ? it.taxableAmount : net), z_.medium)}, Align::End),
             cellText({sp(it.taxAmount > kCent ? money(it.taxAmount) : QStringLiteral("--"), z_.body, Font::Helvetica,
                          kGrey)},
                      Align::End),
             cellText({sp(money(it.lineTotal > kCent ? it.lineTotal : net), z_.large, Font::HelveticaBold)}, Align::End)},
            Align::Stretch);
        return {column(std::move(c1), Align::Stretch), c2, column(std::move(c3), Align::Stretch), c4};
    }

    // Shares of the table width, not points. They add up to 11.5, so the second column gets 2.3 /
    // 11.5, a fifth of the width.
    static constexpr std::array<double, 4> kColumnRatios = {4.2, 2.3, 2.0, 3.0};
    static constexpr double kCellPadding = 3;

    // One size for the whole heading row, small enough that every heading line fits
    // its column on one line (the headings do not fit a narrow roll at body size).
    double headingSize(const std::array<const char *, 4> &headings) const {
        const double tableWidth = contentWidth_ - 2 * kFrameWidth;
        const double sum = kColumnRatios[0] + kColumnRatios[1] + kColumnRatios[2] + kColumnRatios[3];
        double scale = 1;
        for (size_t c = 0; c < headings.size(); ++c) {
            const double room = tableWidth * kColumnRatios[c] / sum - 2 * kCellPadding;
            for (const QString &ln : QString::fromLatin1(headings[c]).split('\n')) {
                const double w = textWidth(Font::HelveticaBold, ln, z_.body);
                if (w > room && w > 0) scale = std::min(scale, room / w);
            }
        }
        return z_.body * scale;
    }

    // Each line break matches a line in the cells of itemRow, in the same order; reorder both
    // together. headingSize measures the parts between the breaks one by one.
    static constexpr std::array<const char *, 4> kHeadings = {
        "ITEM-SKU HSN\nITEM NAME\nTAX RATE", "PRICE/UNIT\nQTY/UNIT\nPRICE/TOTAL", "DISC%\nSUBTOTAL",
        "TAXABLE AMT\nTAXES\nPAYABLE AMT"};

    std::vector<NodePtr> headingRow() {
        const double hs = headingSize(kHeadings);
        return {cellText({sp(kHeadings[0], hs, Font::HelveticaBold)}, Align::Start),
                cellText({sp(kHeadings[1], hs, Font::HelveticaBold)}, Align::Center),
                cellText({sp(kHeadings[2], hs, Font::HelveticaBold)}, Align::End),
                cellText({sp(kHeadings[3], hs, Font::HelveticaBold)}, Align::End)};
    }

    // Shared by the printed table and the trial tables that sheets() measures, so padding and
    // rules cannot differ between them. Without the heading flag the first row is styled as an
    // ordinary item line.
    static TableStyle itemTableStyle(bool heading) {
        TableStyle ts;
        ts.cellPadding = kCellPadding;
        ts.ruleWidth = kItemRule;
        ts.ruleColor = kRuleGrey;
        ts.headerBackground = heading;
        ts.headerColor = kHeaderGround;
        return ts;
    }

    // The heading and the lines from `first` up to `end`; `ruled`: with the rule along
    // its top that every block after the title row has (not where it opens a sheet).
    NodePtr itemTable(size_t first, size_t end, bool ruled) {
        // The range excludes `end`; when both bounds are equal the table holds just the heading,
        // which is what a receipt without items prints.
        std::vector<std::vector<NodePtr>> rows{headingRow()};
        for (size_t i = first; i < end; ++i) rows.push_back(itemRow(a_.items[i]));
        NodePtr t = table({kColumnRatios.begin(), kColumnRatios.end()}, std::move(rows), itemTableStyle(true));
        return ruled ? block(t, 0, 0) : t;
    }

    NodePtr framed(std::vector<NodePtr> blocks) const {
        BoxStyle frame;
        frame.borderWidth = kFrameWidth;
        frame.borderColor = kBlack;
        return box(column(std::move(blocks), Align::Stretch), frame);
    }

    // The A4 invoice on as many sheets as it needs: the blocks in order, each whole on a
    // sheet; the item table continued with its heading on every sheet it reaches; and,
    // with more than one sheet, "Page n of m" in each bottom margin.
    std::vector<Page> sheets(const PageFormat &format, const std::vector<NodePtr> &before,
                             const std::vector<NodePtr> &after, double ml, double mt, double mb) {
        // Blocks are measured at the width inside the frame, because that is what framed() leaves
        // them. Measuring at the full content width could break text differently and give wrong
        // heights.
        const double inner = contentWidth_ - 2 * kFrameWidth;
        const double room = format.height - mt - mb;
        const auto heightOf = [inner](const NodePtr &n) {
            n->layout(inner);
            return n->height();
        };
        // Heading and item lines are measured as tables of their own. The paging below assumes
        // that a full table is as high as its heading plus, for each line, one rule of kItemRule
        // and that line's height.
        const double headingHeight = heightOf(table({kColumnRatios.begin(), kColumnRatios.end()}, {headingRow()},
                                                    itemTableStyle(true)));
        std::vector<double> lineHeights;
        for (const ReceiptLineItem &it : a_.items)
            lineHeights.push_back(heightOf(table({kColumnRatios.begin(), kColumnRatios.end()}, {itemRow(it)},
                                                 itemTableStyle(false))));

        std::vector<std::vector<NodePtr>> content(1);
        // Each sheet starts with the top and bottom border of the frame already counted as used.
        double used = 2 * kFrameWidth;
        const auto newSheet = [&] {
            content.emplace_back();
            used = 2 * kFrameWidth;
        };
        const auto place = [&](const NodePtr &block) {
            const double h = heightOf(block);
            // An empty sheet takes a block of any height. Without that test a block taller than a
            // sheet would leave a blank sheet in front of it and still not fit on the next.
            if (used + h > room && !content.back().empty()) newSheet();
            content.back().push_back(block);
            used += h;
        };
        for (const NodePtr &b : before) place(b);
        const size_t n = a_.items.size();
        size_t next = 0;
        // Runs at least once, so the heading is printed even when there are no items.
        do {
            const double rule = content.back().empty() ? 0 : 0.8;
            double chunk = rule + headingHeight;
            const double firstLine = next < n ? kItemRule + lineHeights[next] : 0;
            // The heading moves on together with its first line, so it is not left alone at the
            // foot of a sheet. At the top of the new sheet the table has no rule, and the chunk is
            // set again without it.
            if (used + chunk + firstLine > room && !content.back().empty()) {
                newSheet();
                chunk = headingHeight;
            }
            // Has to be read after the possible change of sheet, since a table that opens a sheet
            // gets no top rule.
            const bool ruled = !content.back().empty();
            size_t end = next;
            // The first line is taken without a height test, so each round makes progress even
            // when one line is taller than a sheet. Example: with room 793.9, 700 used, a heading
            // of 30 and lines of 25, the use grows from 730.8 to 756.3 and 781.8; a third line
            // would reach 807.3, so two are placed.
            while (end < n && (end == next || used + chunk + kItemRule + lineHeights[end] <= room)) {
                chunk += kItemRule + lineHeights[end];
                ++end;
            }
            content.back().push_back(itemTable(next, end, ruled));
            used += chunk;
            next = end;
            // Lines are left over only when the sheet is full, so the rest opens a new one, where
            // the heading is repeated.
            if (next < n) newSheet();
        } while (next < n);
        for (const NodePtr &b : after) place(b);

        std::vector<Page> out;
        for (auto &blocks : content) {
            NodePtr root = framed(std::move(blocks));
            root->layout(contentWidth_);
            Page page;
            page.width = format.width;
            // The page is made as tall as its content needs for painting; when that exceeds the
            // sheet, the painted result is divided afterwards.
            page.height = std::max(format.height, root->height() + mt + mb);
            root->paint(page, {ml, mt, contentWidth_, root->height()});
            if (page.height <= format.height) {
                page.height = format.height;
                out.push_back(std::move(page));
                continue;
            }
            // One block taller than a sheet: it goes on over further sheets, cut between lines.
            for (Page &sheet : splitOntoSheets(page, mt, mt + root->height(), format.height, mb))
                out.push_back(std::move(sheet));
        }
        // Numbering waits until all sheets exist, because splitting an oversized block changes the
        // total. A single sheet gets no label.
        if (out.size() > 1) {
            for (size_t i = 0; i < out.size(); ++i) {
                NodePtr label = text({sp(QStringLiteral("Page %1 of %2").arg(i + 1).arg(out.size()), z_.body,
                                         Font::Helvetica, kGrey)},
                                     Align::Center, 1, true);
                label->layout(contentWidth_);
                // Centres the label within the bottom margin: with a margin of 24 and a label 9
                // high it starts 7.5 below the content area. A label taller than the margin starts
                // at the margin's upper edge.
                const double y = format.height - mb + std::max(0.0, (mb - label->height()) / 2);
                label->paint(out[i], {ml, y, contentWidth_, label->height()});
            }
        }
        return out;
    }



    NodePtr paymentDetailsBlock() {
        std::vector<NodePtr> col{line({sp("Payment Details", z_.medium, Font::HelveticaBold)}), gap(0, 3),
                                 line({sp("AMOUNT PAID : " + money(d_.paid), z_.body)}),
                                 line({sp("AMOUNT PENDING : " + money(d_.pending), z_.body)}), gap(0, 3)};
        for (const Json &p : a_.payments) {
            const auto method = json_util::asText(json_util::get(p, "method"));
            QString name = method ? QString::fromStdString(*method).trimmed().toUpper() : QString();
            // A payment without a method, or with a blank one, is listed as cash. Its line is
            // printed even when the amount is missing, and then shows zero.
            if (name.isEmpty()) name = QStringLiteral("CASH");
            const double amount = readNumber(p, "amount").value_or(0.0);
            col.push_back(line({sp(name + " : " + money(amount), z_.body, Font::Helvetica, kDarkGrey)}));
        }
        return padding(column(std::move(col)), 4, 4);
    }

    NodePtr orderSummaryBlock() {
        auto right = [&](QString t, Font f = Font::Helvetica, Color c = kBlack) {
            return line({sp(std::move(t), z_.body, f, c)}, Align::End);
        };
        // TOTAL ITEMS counts the lines, not the pieces: one line with a quantity of 3 counts as 1.
        std::vector<NodePtr> col{line({sp("Order Summary", z_.medium, Font::HelveticaBold)}, Align::End), gap(0, 2),
                                 right("TOTAL ITEMS : " + QString::number(a_.items.size())),
                                 right("ITEM VALUE : " + money(d_.itemValue))};
        if (a_.totalDiscount > 0) col.push_back(right("TOTAL DISCOUNT : -" + money(a_.totalDiscount), Font::Helvetica, kGreen));
        col.push_back(right("TAXABLE AMOUNT : " + money(d_.summaryTaxable)));
        if (a_.totalTax > 0) col.push_back(right("TOTAL TAX : " + money(a_.totalTax)));
        if (a_.packagingCost > 0) col.push_back(right("PACKAGING : " + money(a_.packagingCost)));
        if (a_.deliveryCharges > 0) col.push_back(right("DELIVERY : " + money(a_.deliveryCharges)));
        // Rounding can go either way, so it is tested against zero; the charges above are printed
        // only when positive.
        if (a_.roundOff != 0) col.push_back(right("ROUND OFF : " + money(a_.roundOff)));
        const QString net = "NET PAYABLE : " + MoneyFormat::rs(a_.netPayable);
        // The label takes 14 characters, so an amount text of up to 8 keeps the large size; a
        // longer one drops to the medium size.
        const double netSize = net.size() <= 22 ? z_.large : z_.medium;
        col.push_back(column({gap(0, 2), hline(0.5, kBlack), gap(0, 2),
                              line({sp(net, netSize, Font::HelveticaBold)}, Align::End), gap(0, 2), hline(0.5, kBlack),
                              gap(0, 2)},
                             Align::Stretch));
        if (a_.totalDiscount > 0)
            col.push_back(right("TOTAL SAVINGS : " + MoneyFormat::rs(a_.totalDiscount), Font::HelveticaBold, kGreen));
        return padding(column(std::move(col), Align::Stretch), 4, 4);
    }

    NodePtr paymentAndSummarySection() {
        const bool pay = on(receipt_section::kPaymentDetails), sum = on(receipt_section::kOrderSummary);
        if (!pay && !sum) return nullptr;
        NodePtr content;
        // Only an A4 page has the width for two columns. On a roll, or with just one part switched
        // on, the parts are stacked, and the line between them is drawn only when both are there.
        if (paper_ == Paper::A4 && pay && sum) {
            content = row({{paymentDetailsBlock(), 1}, {vline(0.5, kRuleGrey)}, {orderSummaryBlock(), 1}},
                          MainAxis::Start, Align::Stretch);
        } else {
            content = column({pay ? paymentDetailsBlock() : nullptr, pay && sum ? hline(0.5, kRuleGrey) : nullptr,
                              sum ? orderSummaryBlock() : nullptr},
                             Align::Stretch);
        }
        return block(content, 0, 0);
    }

    NodePtr priceDrop() {
        if (!on(receipt_section::kPriceDrop) || !(a_.priceDropSavings > 0 || a_.totalDiscount > 0)) return nullptr;
        // The explicit savings figure wins; the total discount stands in when there is none. The
        // test above guarantees that one of them is positive.
        const double amount = a_.priceDropSavings > 0 ? a_.priceDropSavings : a_.totalDiscount;
        return block(line({sp("Price Drop Savings : " + MoneyFormat::rs(amount), z_.medium, Font::HelveticaBold)}), 4, 3);
    }

    NodePtr qrWithCaption(const QString &data, const char *caption) {
        // Blank data gives no node, since there would be nothing to encode. The caption below is
        // set at a fixed 5 points and does not follow the print scale.
        if (data.trimmed().isEmpty()) return nullptr;
        return column({qr(data.toUtf8(), QrLevel::L, z_.orderQr), gap(0, 1),
                       line({sp(caption, 5, Font::HelveticaBold)})},
                      Align::Center);
    }

    NodePtr linkQrCodes() {
        const bool view = on(receipt_section::kViewOrderQr), app = on(receipt_section::kDownloadAppQr);
        if (!view && !app) return nullptr;
        std::vector<RowItem> items;
        if (view) items.push_back({qrWithCaption(d_.orderLink, "VIEW ORDER")});
        // The hint stands between the two codes and is printed when either of them is switched on.
        items.push_back({padding(line({sp("Scan QR codes to view more details of this order and the return/exchange "
                                          "policy via Zentora app or website.",
                                          z_.body)},
                                      Align::Center),
                                 5, 0),
                         1});
        if (app) items.push_back({qrWithCaption(d_.appLink, "DOWNLOAD APP")});
        return block(row(std::move(items), MainAxis::Start, Align::Center), 3, 3);
    }

    NodePtr createdBy() {
        std::vector<RowItem> items;
        // The picture is optional; without it the gap goes too and the text moves to the left
        // edge.
        if (logo_) {
            items.push_back({picture(*logo_, 22, 22)});
            items.push_back({gap(6, 0)});
        }
        items.push_back({column({line({sp("Created By : " + a_.createdBy, z_.body)}),
                                 line({sp("Invoice From : " + a_.invoiceFrom, z_.body)})}),
                         1});
        return block(row(std::move(items), MainAxis::Start, Align::Center), 4, 2.5);
    }

    NodePtr footer() {
        const auto note = given(a_.footerNote);
        const QString words = pos_receipt_detail::pdfSafeText(note.value_or(QStringLiteral("THANK YOU. VISIT US AGAIN")));
        std::vector<RowItem> top{{text({sp(words, z_.medium, Font::HelveticaBold)}, Align::Center, 4), 1, true}};
        // The picture accompanies only the standard thank-you text; a footer note of the store's
        // own replaces the words and drops the picture.
        if (namaste_ && !note) {
            const double side = 2.2 * z_.medium;
            top.push_back({gap(5, 0)});
            top.push_back({picture(*namaste_, side, side)});
        }
        QString origin = d_.origin;
        // Indexing the first character relies on originOf returning a non-empty name; "windows"
        // becomes "Windows".
        origin[0] = origin[0].toUpper();
        return block(column({row(std::move(top), MainAxis::Center, Align::Center), gap(0, 2),
                             hline(0.5, kBlack, 16), gap(0, 1), hline(0.5, kBlack, 16), gap(0, 3),
                             line({sp("Invoice Origin: " + origin, z_.body, Font::Helvetica, kGrey)}, Align::Center)},
                            Align::Stretch),
                     0, 4);
    }

    // Taken off twice wherever the width inside the frame is needed, once for each side, and
    // counted twice in the height of a sheet.
    static constexpr double kFrameWidth = 1.1;
    // Used both to draw the rules and to add up line heights in sheets(); two separate values
    // would make the page breaks drift from what is printed.
    static constexpr double kItemRule = 0.5;

    // A reference, not a copy: the arguments must outlive this object. layoutReceipt meets that by
    // building within a single expression.
    const ReceiptDocumentArgs &a_;
    // Zero until build() sets it from the page width and the side margins.
    double contentWidth_ = 0;
    Derived d_;
    Paper paper_;
    Sizes z_;
    std::optional<QByteArray> logo_;
    std::optional<QByteArray> namaste_;
};

} // namespace

namespace pos_receipt_detail {

QString orderLink(const ReceiptDocumentArgs &a) {
    // A ready-made link is used as given, apart from trimming. Otherwise the search link carries
    // the website id or, failing that, the bill number.
    if (auto url = given(a.orderViewUrl)) return *url;
    const QString billNumber = given(a.posBillId).value_or(a.billNo.trimmed());
    const QString id = given(a.websiteOrderId).value_or(billNumber);
    // The id is a query value: "&" or "#" in it must not change the link.
    return siteBase() + "/account/orders?search=" +
           QString::fromStdString(form_encoding::encodeComponent(id.toStdString()));
}

QString appLink(const ReceiptDocumentArgs &a) {
    if (auto url = given(a.appDownloadUrl)) return *url;
    return siteBase() + "/download";
}

Document layoutReceipt(const ReceiptDocumentArgs &args, double printScale, const std::optional<QByteArray> &logo,
                       const std::optional<QByteArray> &namaste) {
    // A scale that is not finite counts as 1, since clamp cannot bring NaN into range. Other
    // values are held between 0.7 and 1.4, so 3 becomes 1.4.
    const double scale = std::clamp(std::isfinite(printScale) ? printScale : 1.0, 0.7, 1.4);
    // A picture the writer could not read is left out like a missing one.
    auto usable = [](const std::optional<QByteArray> &png) -> std::optional<QByteArray> {
        // A readable PNG is recognised by a width above zero. Dropping the others here means the
        // sections only have to test whether a picture is present.
        if (png && pdf::layout::pngSize(*png).width > 0) return png;
        return std::nullopt;
    };
    return ReceiptLayout(args, scale, usable(logo), usable(namaste)).build();
}

} // namespace pos_receipt_detail

// The arguments are taken by value so that the coroutine keeps its own copy across the awaits; the
// layout refers to that copy while it runs. A picture that cannot be loaded does not stop the
// receipt, which is then laid out without it.
QCoro::Task<QByteArray> PosReceiptHelper::buildPdfReceiptBytes(ReceiptDocumentArgs args, double printScale) {
    const std::optional<QByteArray> logo = co_await pos_receipt_detail::loadLogoBytes();
    const std::optional<QByteArray> namaste = co_await pos_receipt_detail::loadNamasteBytes();
    co_return writePdf(pos_receipt_detail::layoutReceipt(args, printScale, logo, namaste));
}
