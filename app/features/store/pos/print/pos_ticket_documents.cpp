/*
 * Lays out the kitchen ticket and the shift report as trees of nodes and turns them into PDF
 * bytes. Each layout function reads its JSON leniently, collects blocks from top to bottom in a
 * vector and hands the finished column to pagesOf. That function measures the column, paints it on
 * one tall page and cuts the page to the chosen paper. The two PosReceiptHelper coroutines at the
 * end only write the resulting document.
 */
#include "features/store/pos/print/pos_ticket_documents.h"

#include "core/pdf/pdf_layout.h"
#include "core/pdf/pdf_paging.h"
#include "core/pdf/pdf_writer.h"
#include "features/store/pos/bill/pos_money.h"
#include "features/store/pos/print/pos_receipt_helper.h"
#include "platform/platform_services.h"

#include <QDateTime>
#include <QLocale>
#include <cmath>

using namespace pdf;
using namespace pdf::layout;

namespace {

constexpr Color kBlack = Color::black();
constexpr Color kGrey = Color::hex(0x616161);
constexpr Color kDashGrey = Color::hex(0x757575);
constexpr Color kBadgeGround = Color::hex(0xE0E0E0);

// Bold black is the default, so ordinary text has to ask for Font::Helvetica.
Span sp(QString text, double size, Font font = Font::HelveticaBold, Color color = kBlack) {
    return {std::move(text), font, size, color};
}

// One text; centred lines take the whole width so they centre on the page.
NodePtr line(Span span, Align align = Align::Start) { return text({std::move(span)}, align, 0, align != Align::Start); }
NodePtr centred(Span span) { return line(std::move(span), Align::Center); }

// A child laid out in a slot of fixed width (the ticket's quantity column).
class FixedWidth : public Node {
public:
    FixedWidth(NodePtr child, double width) : child_(std::move(child)), slot_(width) {}
    void layout(double maxWidth) override {
        // The slot shrinks when less width is offered, so the child is not laid out wider than the
        // space there is.
        w_ = std::min(slot_, maxWidth);
        child_->layout(w_);
        h_ = child_->height();
    }
    // Uses the width that layout stored, so layout has to run first. The child gets the slot's
    // width even if the box passed in is wider.
    void paint(Page &page, const Rect &box) const override { child_->paint(page, {box.x, box.y, w_, box.h}); }

private:
    NodePtr child_;
    double slot_;
};

// A box as wide as its content, centred in the width.
NodePtr centredBox(NodePtr content, BoxStyle style) {
    // The style is a copy, so setting this leaves the caller's style unchanged.
    style.fitChild = true;
    return row({{box(std::move(content), style)}}, MainAxis::Center);
}

// A value that cannot be read as text becomes an empty string, which callers use as the sign to
// leave a row out.
QString textOf(const Json &v) { return QString::fromStdString(json_util::asText(v).value_or(std::string())); }

// The pages of the paper key, with the document's own margins: on a roll the page ends
// below the content and a long one is cut into roll pages; on a sheet what does not fit
// goes on over further sheets. Cuts fall between lines.
Document pagesOf(const NodePtr &root, const QString &paperSize, double horizontal, double vertical) {
    // The content is first painted on a single page as tall as it needs, and only then fitted to
    // the paper. With a content height of 300 and a vertical margin of 12, that page is 324 high
    // and painting starts at 12.
    const PageFormat format = pos_receipt_detail::getPdfPageFormat(paperSize);
    const double width = format.width - 2 * horizontal;
    // Must come before height() and paint, which depend on the measured layout.
    root->layout(width);
    Page page;
    page.width = format.width;
    page.height = root->height() + 2 * vertical;
    root->paint(page, {horizontal, vertical, width, root->height()});
    Document doc;
    if (format.isRoll()) {
        doc.pages = splitRollPage(page);
    } else if (page.height <= format.height) {
        // A short document on a sheet is given the full sheet height, so the page matches the
        // paper and does not end below the content.
        page.height = format.height;
        doc.pages.push_back(std::move(page));
    } else {
        // Only the band that holds the content is handed over for cutting; the tall page's own top
        // and bottom margins lie outside it.
        doc.pages = splitOntoSheets(page, vertical, vertical + root->height(), format.height, vertical);
    }
    return doc;
}

// ---- kitchen ticket ----

constexpr double kQtyColumn = 34;

// The fourteen dashes have equal weight and share the width, so they grow or shrink with the paper
// while their number stays the same.
NodePtr dashedLine() {
    std::vector<RowItem> dashes;
    for (int i = 0; i < 14; ++i) dashes.push_back({padding(hline(0.8, kDashGrey), 1, 0, 1, 0), 1});
    return column({gap(0, 6), row(std::move(dashes)), gap(0, 6)}, Align::Stretch);
}

// " Parcel " and "PARCEL" both match, because the label is trimmed and lowered first.
bool isCounterOrder(const QString &seatLabel) { return seatLabel.trimmed().toLower() == QLatin1String("parcel"); }

// The first of the keys that is present and not null.
const Json &firstOf(const Json &map, const char *key, const char *fallback) {
    // Only null moves on to the fallback key. An empty string under the first key is used as it
    // is.
    const Json &v = json_util::get(map, key);
    return v.is_null() ? json_util::get(map, fallback) : v;
}

// ---- shift report ----

// A figure of the summary with two decimals; 0.00 when missing or unreadable.
QString amountText(const Json &value) { return pos_money::fixed2(pos_ticket_detail::readNumber(value).value_or(0.0)); }

QString labelled(const QString &label, const QString &value) { return label + QStringLiteral(": ") + value; }

NodePtr divider() { return column({gap(0, 7.5), hline(1, kBlack), gap(0, 7.5)}, Align::Stretch); }

} // namespace

namespace pos_ticket_detail {

// None leaves the default to the caller: a ticket quantity falls back to 1, a report amount to 0.
// NaN and infinity in a JSON number are none too, as are booleans, lists and objects.
std::optional<double> readNumber(const Json &value) {
    if (value.is_number()) {
        const double d = value.get<double>();
        if (std::isfinite(d)) return d;
        return std::nullopt;
    }
    if (value.is_string()) return pos_money::readReal(QString::fromStdString(value.get<std::string>()));
    return std::nullopt;
}

// Infinity equals its own truncation, so without the finite check it would take the whole-number
// branch.
QString quantityText(double value) {
    if (std::isfinite(value) && value == std::trunc(value)) return QString::number(value, 'f', 0);
    return pos_money::fixed2(value);
}

QString ticketTime(int64_t epochMillis) {
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(epochMillis);
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(at, QStringLiteral("dd MMM yyyy, hh:mm AP"));
}

// {"qty": "2", "product_name": "Dosa", "unit": "plate"} gives the quantity "2" and the label "Dosa
// (plate)".
KotLine readKotLine(const Json &lineMap) {
    KotLine out;
    // The default covers only a missing or unreadable quantity; a 0 that was sent stays 0.
    out.qty = readNumber(json_util::get(lineMap, "qty")).value_or(1.0);
    out.quantity = quantityText(out.qty);
    const Json &name = firstOf(lineMap, "name", "product_name");
    // A name that is present but empty does not become "Item".
    out.label = name.is_null() ? QStringLiteral("Item") : textOf(name);
    const QString unit = textOf(firstOf(lineMap, "unit", "unit_name")).trimmed();
    if (!unit.isEmpty()) out.label += QStringLiteral(" (") + unit + ')';
    return out;
}

// The clock is read once per layout, so building the same ticket again later stamps it with the
// later time.
Document layoutKot(const QString &customerName, const std::vector<Json> &lines, const QString &paperSize,
                   const QString &seatLabel, const QString &storeName) {
    const QString printedAt = ticketTime(platform::Registry::clock().nowMillis());

    BoxStyle titleFrame;
    titleFrame.borderWidth = 1.4;
    titleFrame.borderColor = kBlack;
    titleFrame.cornerRadius = 3;
    Span title = sp(QStringLiteral("KITCHEN TICKET"), 13);
    title.letterSpacing = 0.8;

    BoxStyle badge;
    badge.hasBackground = true;
    badge.background = kBadgeGround;
    badge.cornerRadius = 2;
    const QString badgeText = isCounterOrder(seatLabel) ? QStringLiteral("PARCEL / COUNTER") : seatLabel.toUpper();

    std::vector<NodePtr> blocks{
        centredBox(padding(line(title), 10, 4), titleFrame),
        gap(0, 8),
        centred(sp(storeName, 12)),
        gap(0, 6),
        centredBox(padding(line(sp(badgeText, 11)), 8, 3), badge),
    };
    // The gap belongs to the customer line and is left out with it, so a ticket without a name has
    // no hole.
    if (const QString customer = customerName.trimmed(); !customer.isEmpty()) {
        blocks.push_back(gap(0, 4));
        blocks.push_back(centred(sp(customer, 9.5, Font::Helvetica)));
    }
    blocks.push_back(gap(0, 2));
    blocks.push_back(centred(sp(printedAt, 8.5, Font::Helvetica, kGrey)));
    blocks.push_back(dashedLine());
    // The heading uses the same fixed slot as the item rows below, which keeps both columns
    // aligned.
    blocks.push_back(row({{std::make_shared<FixedWidth>(line(sp(QStringLiteral("QTY"), 9)), kQtyColumn)},
                                       {line(sp(QStringLiteral("ITEM"), 9)), 1}}));
    blocks.push_back(gap(0, 4));
    blocks.push_back(hline(0.8, kBlack));
    blocks.push_back(gap(0, 4));

    double totalQty = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        const KotLine l = readKotLine(lines[i]);
        // Adds the unrounded quantities, not the printed ones: three lines of 0.333 each show
        // 0.33, but the total shows 1.00 and not 0.99.
        totalQty += l.qty;
        NodePtr item = column({line(sp(l.label, 11)),
                               line(sp('#' + QString::number(i + 1), 7.5, Font::Helvetica, kDashGrey))});
        // Aligned to the top so that the quantity stands beside the first line of the item, which
        // has its number below it and may wrap.
        blocks.push_back(row({{std::make_shared<FixedWidth>(line(sp(l.quantity, 12)), kQtyColumn)},
                                           {item, 1}},
                                          MainAxis::Start, Align::Start));
        blocks.push_back(gap(0, 6));
    }

    blocks.push_back(dashedLine());
    // Counts lines, not pieces: two lines with quantities 3 and 1 print "2 items" and "Total qty:
    // 4".
    const QString count = QString::number(lines.size()) + QStringLiteral(" item") +
                          (lines.size() != 1 ? QStringLiteral("s") : QString());
    blocks.push_back(row({{line(sp(count, 9))},
                                       {line(sp(QStringLiteral("Total qty: ") + quantityText(totalQty), 9))}},
                                      MainAxis::SpaceBetween));
    blocks.push_back(gap(0, 8));
    blocks.push_back(centred(sp(QStringLiteral("*** KITCHEN COPY ***"), 8, Font::HelveticaBold, kGrey)));

    return pagesOf(column(std::move(blocks), Align::Stretch), paperSize, 10, 12);
}

// The small lambdas read the summary by key, and a money row with a missing or unreadable figure
// prints 0.00 and is not dropped. The report therefore keeps its main rows even for an empty
// summary.
Document layoutZReport(const QString &paperSize, const QString &storeLabel, const Json &summary) {
    auto get = [&](const char *key) -> const Json & { return json_util::get(summary, key); };
    auto plain = [](QString t, double size = 10) { return line(sp(std::move(t), size, Font::Helvetica)); };
    auto moneyRow = [&](const char *label, const char *key) { return plain(labelled(label, amountText(get(key)))); };

    std::vector<NodePtr> blocks{centred(sp(QStringLiteral("Z-REPORT"), 14)), gap(0, 4), plain(storeLabel)};
    const Json &cashier = get("cashier_name");
    blocks.push_back(plain(labelled(QStringLiteral("Cashier"), cashier.is_null() ? QStringLiteral("Cashier") : textOf(cashier))));
    // Start and end are printed as the server wrote them, without parsing, and each row is dropped
    // when its text is empty.
    if (const QString start = textOf(get("start_time")); !start.isEmpty()) blocks.push_back(plain("Start: " + start, 9));
    if (const QString end = textOf(get("end_time")); !end.isEmpty()) blocks.push_back(plain("End: " + end, 9));
    blocks.push_back(divider());

    blocks.push_back(moneyRow("Opening cash", "opening_cash"));
    blocks.push_back(moneyRow("Cash sales", "total_cash_sales"));
    blocks.push_back(moneyRow("UPI sales", "total_upi_sales"));
    blocks.push_back(moneyRow("Card sales", "total_card_sales"));
    // Records whether a named method was printed. The lump total further down is shown only if
    // none was, so the same money is not listed twice.
    bool anyMethod = false;
    for (const Json &entry : json_util::objectElements(get("other_methods"))) {
        const Json &method = json_util::get(entry, "method");
        // A missing method is called "Custom", but one sent as blank text is skipped and does not
        // set the flag. If blank names are all there is and the total is 120, the report prints
        // "Other / Custom: 120.00".
        const QString name = (method.is_null() ? QStringLiteral("Custom") : textOf(method)).trimmed();
        if (name.isEmpty()) continue;
        anyMethod = true;
        blocks.push_back(plain(labelled(name, amountText(json_util::get(entry, "amount")))));
    }
    // A total that the server wrote as text counts like a number; anything else is missing.
    const std::optional<double> otherTotal = readNumber(get("total_other_sales"));
    // Reading *otherTotal is allowed here because a missing total counts as 0 and fails the
    // comparison.
    if (!anyMethod && otherTotal.value_or(0.0) > 0.005)
        blocks.push_back(plain(labelled(QStringLiteral("Other / Custom"), pos_money::fixed2(*otherTotal))));
    blocks.push_back(moneyRow("Wallet/CC", "total_wallet_sales"));
    const Json &orders = get("orders_count");
    blocks.push_back(plain(labelled(QStringLiteral("Orders"), orders.is_null() ? QStringLiteral("0") : textOf(orders))));
    blocks.push_back(moneyRow("Total revenue", "total_revenue"));
    blocks.push_back(divider());

    blocks.push_back(moneyRow("Expected cash", "expected_cash"));
    blocks.push_back(moneyRow("Counted cash", "closing_cash_reported"));
    QString difference = amountText(get("cash_difference"));
    // A difference of -20 with the label "Short" prints as "-20.00 (Short)".
    if (const QString note = textOf(get("variance_label")); !note.isEmpty()) difference += " (" + note + ')';
    // Built without the plain helper so that this row keeps the bold default and stands out.
    blocks.push_back(line(sp(labelled(QStringLiteral("Difference"), difference), 10)));
    const Json &holds = get("open_floor_holds");
    // The parsed number only decides whether the row appears: 0.5 truncates to 0 and hides it.
    // What is printed is the value's own text.
    if (const auto n = readNumber(holds); n && std::trunc(*n) > 0)
        blocks.push_back(plain("Open floor holds: " + textOf(holds).trimmed(), 9));

    blocks.push_back(gap(0, 16));
    blocks.push_back(plain(QStringLiteral("Cashier ____________"), 9));
    blocks.push_back(gap(0, 10));
    blocks.push_back(plain(QStringLiteral("Manager ____________"), 9));

    return pagesOf(column(std::move(blocks), Align::Stretch), paperSize, 8, 10);
}

} // namespace pos_ticket_detail

// The parameters are taken by value so that the coroutine owns them. Layout and writing run in one
// go, with no suspension between them.
QCoro::Task<QByteArray> PosReceiptHelper::buildKotPdfBytes(QString customerName, std::vector<Json> lines,
                                                           QString paperSize, QString seatLabel, QString storeName) {
    co_return writePdf(pos_ticket_detail::layoutKot(customerName, lines, paperSize, seatLabel, storeName));
}

QCoro::Task<QByteArray> PosReceiptHelper::buildZReportPdfBytes(QString paperSize, QString storeLabel, Json summary) {
    co_return writePdf(pos_ticket_detail::layoutZReport(paperSize, storeLabel, summary));
}
