/*
 * Keeps the order list's records and works out which of them the table shows, and in what order.
 * The records sit in a shared vector that is replaced and not edited, and what is costly to derive
 * from them is cached in derived_, filled on demand by const methods and forgotten when the
 * records change. Inside it, base feeds matches and matches feeds shownOrder, which yields record
 * indices, not copies. refresh then fixes one page of them as shownRows_, and the cell, widget and
 * action methods answer from that page by row number. A new status, search, sort or page therefore
 * shows only after another refresh.
 */
#include "features/store/orders/store_orders_state.h"

#include "features/store/orders/order_row_values.h"
#include <algorithm>
#include "features/store/orders/order_table_cells.h"
#include "features/store/pos/settings/pos_bill_id_service.h"
#include "platform/platform_services.h"

using namespace table_maker;
namespace q = orders_query;

namespace {
// The least width of the action column; refresh widens it when few columns are shown.
constexpr double kActionInTable = 120;
constexpr double kMinTableWidth = 400;
constexpr double kMinScale = 0.85;
// Columns whose cells are widgets of their own, which cannot be cut.
constexpr bool kKeepsWidth = true;
} // namespace

namespace store_orders_detail {

// The fixed description of the table, read once by the constructor; of these settings, refresh
// later changes only actionWidthInTable.
TableMakerConfig config() {
    TableMakerConfig c;
    c.title = QStringLiteral("Manage Orders");
    c.showHeaderStatus = false;
    c.showLoadErrors = true;
    c.retryLabel = QStringLiteral("Retry");
    // Columns marked kKeepsWidth are the ones hasCellWidget answers for; a column that gains a
    // widget needs the mark as well.
    c.columns = {
        {q::key::buyer, QStringLiteral("Buyer"), false, 140, false},
        {q::key::type, QStringLiteral("Type"), true, 90, true},
        {q::key::orderId, QStringLiteral("Order Id"), true, 130, true, kKeepsWidth},
        {q::key::orderStatus, QStringLiteral("Order Status"), true, 120, true},
        {QStringLiteral("Order_Detail"), QStringLiteral("Order Detail"), false, 150, true, kKeepsWidth},
        {q::key::shippingType, QStringLiteral("Shipping Type"), false, 130, true, kKeepsWidth},
        {q::key::paymentMethod, QStringLiteral("Payment Method"), false, 120, true},
        {q::key::amountPaid, QStringLiteral("Amount Paid"), true, 100, true},
        {q::key::amountPending, QStringLiteral("Amount Pending"), true, 110, true},
        {q::key::amountRefunded, QStringLiteral("Amount Refunded"), true, 120, true},
        {q::key::refundPending, QStringLiteral("Refund Pending"), true, 110, true},
        {q::key::paymentStatus, QStringLiteral("Payment Status"), false, 110, true},
        {q::key::creator, QStringLiteral("Creator"), false, 120, false, kKeepsWidth},
    };
    c.actionLabel = QStringLiteral("Action");
    c.actionWidth = 100;
    c.actionWidthInTable = kActionInTable;
    c.actionKeepsWidth = true;
    c.rowHeight = 104;
    const QString text = QStringLiteral("text");
    const QString number = QStringLiteral("number");
    c.searchColumns = {
        {q::key::buyer, QStringLiteral("Buyer"), text},
        {q::key::type, QStringLiteral("Type"), text},
        {q::key::orderId, QStringLiteral("Order Id"), text},
        {q::key::orderStatus, QStringLiteral("Order Status"), text},
        {q::key::itemCount, QStringLiteral("Item Count"), number},
        {q::key::subtotal, QStringLiteral("Subtotal"), number},
        {q::key::deliveryCharges, QStringLiteral("Delivery Charges"), number},
        {q::key::total, QStringLiteral("Total"), number},
        {q::key::deliveryMethod, QStringLiteral("Delivery Method"), text},
        {q::key::paymentMethod, QStringLiteral("Payment Method"), text},
        {q::key::amountPaid, QStringLiteral("Amount Paid"), number},
        {q::key::amountPending, QStringLiteral("Amount Pending"), number},
        {q::key::amountRefunded, QStringLiteral("Amount Refunded"), number},
        {q::key::refundPending, QStringLiteral("Refund Pending"), number},
        {q::key::paymentStatus, QStringLiteral("Payment Status"), text},
        {q::key::createdAt, QStringLiteral("Created At"), QStringLiteral("date")},
        {q::key::creator, QStringLiteral("Creator"), text},
    };
    // The search reads the delivery method; its column is Shipping Type.
    c.headerAlsoHighlightedBy = {{q::key::shippingType, q::key::deliveryMethod}};
    // The default search column is a text column, so opening the page does not start out on the
    // date search.
    c.defaultSearchColumn = q::key::orderStatus;
    c.searchHint = StoreOrdersState::kSearchHint;
    c.defaultPageSize = 10;
    // While no sort column is set, shownOrder lists by creation time, newest first, and does not
    // look at the direction below.
    c.defaultSortColumn = QString();
    c.defaultSortDirection = QStringLiteral("D");
    c.scaling = Scaling::growOnly;
    // The columns of buttons and boxes keep their width; the text columns shrink so far
    // that a time or an amount still shows whole, then the table scrolls under its actions.
    c.minScale = kMinScale;
    c.addLabel = QString();
    return c;
}

// Turns one order into the text, colour and weight of one cell. The row values are worked out anew
// on each call, so nothing is remembered between cells, and a column without a branch here falls
// through to the raw field value.
CellContent cellContent(const Json &order, const QString &column) {
    namespace t = order_table;
    const t::OrderRowValues v = t::OrderRowValues::from(order);
    // One colour follows the status and is shared by the type, status and payment method cells of
    // a row.
    const QColor ink = QColor::fromRgba(t::statusInk(v.statusText));
    const auto dash = [](const QString &s) { return s.isEmpty() ? QStringLiteral("\u2014") : s; };
    CellContent c;
    if (column == t::col::buyer) {
        c.text = v.customerName;
        c.weight = CellContent::Weight::bold;
        c.subText = v.customerPhone;
    } else if (column == t::col::type) {
        c.text = dash(t::capitalised(v.channelText));
        c.weight = CellContent::Weight::bold;
        c.color = ink;
    } else if (column == t::col::orderId) {
        // The website number leads and the POS key goes below it, so an order known only locally
        // shows a dash over its POS number.
        c.text = v.websiteOrderId ? QStringLiteral("Web #") + *v.websiteOrderId : QStringLiteral("\u2014");
        if (!v.localBillKey.isEmpty()) c.subText = QStringLiteral("POS #") + v.localBillKey;
    } else if (column == t::col::orderStatus) {
        // The created flag overrides the status text, but the colour still comes from that text.
        c.text = v.created ? QStringLiteral("Failed") : dash(t::capitalised(v.statusText));
        c.weight = CellContent::Weight::bold;
        c.color = ink;
        c.subText = v.timeText;
    } else if (column == t::col::orderDetail) {
        c.text = t::itemCountText(v.itemCount, v.weight);
        c.subText = QStringLiteral("Total ") + t::money(v.grandTotal);
    } else if (column == t::col::shippingType) {
        c.text = v.homeDelivery ? QStringLiteral("Home Delivery") : QStringLiteral("Self Pickup");
    } else if (column == t::col::paymentMethod) {
        c.text = dash(v.paymentMethodText);
        c.weight = CellContent::Weight::bold;
        c.color = ink;
    } else if (column == t::col::amountPaid) {
        c.text = t::money(v.amountPaid);
        c.weight = CellContent::Weight::bold;
        // fromRgba reads the top byte as alpha, so the leading FF is needed; without it the text
        // would be fully transparent.
        c.color = QColor::fromRgba(0xFF2E7D32);
    } else if (column == t::col::amountPending || column == t::col::refundPending) {
        c.text = t::money(column == t::col::amountPending ? v.amountPending : v.refundPending);
        c.weight = CellContent::Weight::bold;
        c.color = QColor::fromRgba(0xFFC62828);
    } else if (column == t::col::amountRefunded) {
        c.text = t::money(v.amountRefunded);
        c.weight = CellContent::Weight::bold;
        c.color = QColor::fromRgba(0xFFB7791F);
    } else if (column == t::col::paymentStatus) {
        c.text = dash(t::capitalised(v.paymentStatus));
    } else if (column == t::col::creator) {
        // Shown by its own widget: "Buyer" in italics for an online order.
        c.text = v.posChannel ? v.creatorText : QStringLiteral("Buyer");
    } else {
        c.text = q::fieldValue(order, column);
    }
    return c;
}

} // namespace store_orders_detail

StoreOrdersState::StoreOrdersState() : TableMakerState(store_orders_detail::config()) {}

// Ends a foreground load: the new records are in place and the old cache and error gone before
// finishLoad runs. The cache must go with the records because its lists are matched to them by
// position.
void StoreOrdersState::setRecords(std::vector<Json> records) {
    records_ = std::make_shared<const std::vector<Json>>(std::move(records));
    forgetDerived();
    error_.reset();
    finishLoad();
}

// Swaps records and counts together without touching the loading or error state. The counts are
// replaced whole, so a card absent from the new ones falls back to its local count.
void StoreOrdersState::replaceRecords(std::vector<Json> records, orders_query::Counts counts) {
    records_ = std::make_shared<const std::vector<Json>>(std::move(records));
    forgetDerived();
    serverCounts_ = std::move(counts);
}

void StoreOrdersState::failRead(QString errorText) { failLoad(std::move(errorText)); }

// Goes back to page 1 because the new card may have fewer pages. The cache needs no reset here:
// matches notices the changed key by itself.
void StoreOrdersState::selectStatus(const QString &key) {
    statusKey_ = key;
    page_ = 1;
}

// Takes each card's count from the server when it has one, else from the local records: with 40
// from the server and 12 held locally, the card shows 40. The server's counts are looked up by the
// key as written, the local ones in lower case.
std::vector<orders_query::OrderStatusCard> StoreOrdersState::statusCards() const {
    const Derived &d = base();
    std::vector<orders_query::OrderStatusCard> out = orders_query::cardDefinitions();
    for (orders_query::OrderStatusCard &c : out) {
        if (const auto it = serverCounts_.find(c.key); it != serverCounts_.end()) {
            c.count = it->second;
        } else if (const auto local = d.localCounts.find(c.key.toLower()); local != d.localCounts.end()) {
            c.count = local->second;
        } else {
            c.count = orders_query::statCount(c.key, {}, *records_);
        }
    }
    return out;
}

namespace {
// Expects a lower-case key. These two cards select by an order's channel, the others, apart from
// "all", by its state.
bool isChannelKey(const QString &key) { return key == QLatin1String("pos") || key == QLatin1String("online"); }
} // namespace

// Fills the part of the cache that depends on the records alone, once per set of records.
// channels[i] and states[i] belong to record i, and the later steps rely on that pairing.
const StoreOrdersState::Derived &StoreOrdersState::base() const {
    Derived &d = derived_;
    if (d.made) return d;
    d.made = true;
    const std::vector<Json> &records = *records_;
    d.channels.reserve(records.size());
    d.states.reserve(records.size());
    for (const Json &r : records) {
        d.channels.push_back(orders_query::channel(r));
        d.states.push_back(orders_query::state(r));
    }
    // The local count of every card, as statCount counts it.
    for (const orders_query::OrderStatusCard &c : orders_query::cardDefinitions()) {
        const QString k = c.key.toLower();
        if (k == QLatin1String("all")) {
            d.localCounts[k] = int64_t(records.size());
            continue;
        }
        const std::vector<QString> &of = isChannelKey(k) ? d.channels : d.states;
        // A card that no order matches still gets an entry, with 0.
        d.localCounts[k] = std::count(of.begin(), of.end(), k);
    }
    return d;
}

// Prepares a column's value of every record for matching, once per column, so typing a new search
// text does not read the records again. Entry i belongs to record i, whether or not it passes the
// card.
const std::vector<orders_query::MatchSide> &StoreOrdersState::fieldSides(const QString &column) const {
    for (const auto &[key, sides] : derived_.fields)
        if (key == column) return sides;
    std::vector<orders_query::MatchSide> sides;
    sides.reserve(records_->size());
    for (const Json &r : *records_) sides.push_back(orders_query::fieldSide(orders_query::fieldValue(r, column), column));
    derived_.fields.emplace_back(column, std::move(sides));
    return derived_.fields.back().second;
}

// Lists the indices of the records that pass both the card and the search, in record order. The
// result is reused until the status, search text, column or operator differs from the one it was
// made with; sorting and paging do not cause a new pass.
const std::vector<uint32_t> &StoreOrdersState::matches() const {
    const Derived &b = base();
    Derived &d = derived_;
    if (d.filterValid && d.status == statusKey_ && d.search == appliedSearch_ && d.column == searchColumn_ &&
        d.op == operator_)
        return d.matches;
    d.filterValid = true;
    // The sorted order was made from the previous matches, so it has to be rebuilt even if the
    // sort itself is unchanged.
    d.orderValid = false;
    d.status = statusKey_;
    d.search = appliedSearch_;
    d.column = searchColumn_;
    d.op = operator_;
    d.matches.clear();
    const QString card = statusKey_.toLower();
    const bool anyCard = card == QLatin1String("all");
    // b and d are the same object; fieldSides below adds only to its fields, so this reference
    // stays good through the loop.
    const std::vector<QString> &cardField = isChannelKey(card) ? b.channels : b.states;
    // Null without a search text, in which case the card alone decides and no column is prepared.
    const std::vector<orders_query::MatchSide> *fields = appliedSearch_.isEmpty() ? nullptr : &fieldSides(searchColumn_);
    const orders_query::MatchSide needle =
        fields ? orders_query::searchSide(appliedSearch_, searchColumn_) : orders_query::MatchSide{};
    const uint32_t n = uint32_t(records_->size());
    for (uint32_t i = 0; i < n; ++i) {
        if (!anyCard && cardField[i] != card) continue;
        if (fields && !orders_query::matchSides((*fields)[i], needle, searchColumn_, operator_)) continue;
        d.matches.push_back(i);
    }
    return d.matches;
}

// Sorts the matches and keeps the result until they or the sort change. The call to matches has to
// come first, since it clears orderValid when the filter has moved on.
const std::vector<uint32_t> &StoreOrdersState::shownOrder() const {
    const std::vector<uint32_t> &hits = matches();
    Derived &d = derived_;
    if (d.orderValid && d.sortColumn == sortColumn_ && d.sortDirection == sortDirection_) return d.order;
    d.orderValid = true;
    d.sortColumn = sortColumn_;
    d.sortDirection = sortDirection_;
    // Works on a copy so that matches stays in record order; each new sort then starts from that
    // order and breaks ties the same way.
    d.order = hits;
    if (d.order.size() < 2) return d.order;
    if (sortColumn_.isEmpty()) {
        // Newest first; a record without a readable time counts as the epoch's start.
        if (!d.createdMade) {
            d.createdMade = true;
            // Times are made for all records, not just the matches, because the sort looks them up
            // by record index and a later filter can reuse them.
            d.created.reserve(records_->size());
            for (const Json &r : *records_) {
                const auto at = orders_query::valueText(r, "created_at");
                d.created.push_back(at ? orders_query::instantMs(*at).value_or(0) : 0);
            }
        }
        const std::vector<int64_t> &created = d.created;
        // With times 5000, 0 and 9000 for records 0, 1 and 2, the order becomes 2, 0, 1. Equal
        // times keep record order.
        std::stable_sort(d.order.begin(), d.order.end(),
                         [&created](uint32_t a, uint32_t b) { return created[a] > created[b]; });
        return d.order;
    }
    const std::vector<table_maker::SortKey> *keys = nullptr;
    for (const auto &[key, made] : d.sortKeys)
        if (key == sortColumn_) keys = &made;
    // The keys of each sorted column are kept, so returning to a column or flipping its direction
    // costs only the sort.
    if (!keys) {
        std::vector<table_maker::SortKey> made;
        made.reserve(records_->size());
        for (const Json &r : *records_) made.push_back(orders_query::sortKey(r, sortColumn_));
        d.sortKeys.emplace_back(sortColumn_, std::move(made));
        keys = &d.sortKeys.back().second;
    }
    const bool descending = sortDirection_ == QLatin1String("D");
    // Descending swaps the test instead of reversing the result, so ties keep record order both
    // ways: keys 3, 7, 3 give 0, 2, 1 ascending and 1, 0, 2 descending. A direction other than "D"
    // sorts ascending.
    std::stable_sort(d.order.begin(), d.order.end(), [keys, descending](uint32_t a, uint32_t b) {
        const int c = table_maker::compare((*keys)[a], (*keys)[b]);
        return descending ? c > 0 : c < 0;
    });
    return d.order;
}

// All matching orders across the pages, in shown order. The pointers lead into the current
// records, so use them before the records are replaced.
std::vector<const Json *> StoreOrdersState::filtered() const {
    const std::vector<uint32_t> &order = shownOrder();
    std::vector<const Json *> out;
    out.reserve(order.size());
    for (uint32_t i : order) out.push_back(&(*records_)[i]);
    return out;
}

// Sets the column directly and not through setSearchColumn, which would call onDateColumnChosen
// for a day already picked. The text goes into both the field and the applied search, so it
// filters at the next refresh.
void StoreOrdersState::applyPickedDate(const QString &day) {
    fieldText_ = day;
    searchColumn_ = orders_query::key::createdAt;
    appliedSearch_ = day;
    page_ = 1;
}

// The values are matched to Query's fields by position, so their order here must follow its
// declaration.
orders_query::Query StoreOrdersState::query() const {
    return {statusKey_, appliedSearch_, searchColumn_, operator_, sortColumn_, sortDirection_};
}

// Reads the current page and sort, unlike shownRecord, which keeps to the page fixed by the last
// refresh.
std::vector<const Json *> StoreOrdersState::pageRows() const {
    const std::vector<uint32_t> &order = shownOrder();
    const auto [start, end] = pageSlice(page_, pageSize_, int(order.size()));
    std::vector<const Json *> out;
    for (int i = start; i < end; ++i) out.push_back(&(*records_)[order[size_t(i)]]);
    return out;
}

// Ignores a column that is unknown or not orderable; otherwise the base class changes the sort and
// the list starts again at page 1.
void StoreOrdersState::toggleSort(const QString &key) {
    const TableMakerColumn *c = column(key);
    if (!c || !c->orderable) return;
    TableMakerState::toggleSort(key);
    page_ = 1;
}

void StoreOrdersState::setSearchColumn(const QString &key) {
    // The page is kept as it is, even past the last page: the pager still leads back.
    searchColumn_ = key;
    // Called last, so the handler already finds the new column in place.
    if (key == orders_query::key::createdAt && onDateColumnChosen) onDateColumnChosen();
}

QString StoreOrdersState::searchHint() const {
    if (searchColumn_ == orders_query::key::createdAt) return kDateHint;
    if (searchColumn_ == orders_query::key::type) return kTypeHint;
    return kSearchHint;
}

// Carries the current state over to what the table shows. Call it after a change; until then the
// table keeps the earlier page.
void StoreOrdersState::refresh() {
    // The natural width is never below 400: the action column takes up what is missing.
    double visible = 0;
    for (const table_maker::TableMakerColumn *c : shownColumns()) visible += c->width;
    // With shown columns totalling 250 the action column gets 150; with 300 only 100 is missing,
    // so it stays at 120.
    config_.actionWidthInTable = std::max(kActionInTable, kMinTableWidth - visible);
    // Shares ownership of the vector that shownRows_ points into, so the shown rows stay valid
    // when new records arrive before the next refresh.
    shownRecords_ = records_;
    const std::vector<uint32_t> &order = shownOrder();
    const int n = int(order.size());
    const auto [start, end] = pageSlice(page_, pageSize_, n);
    shownRows_.clear();
    for (int i = start; i < end; ++i) shownRows_.push_back(&(*records_)[order[size_t(i)]]);
    // Loading hides everything else, and rows win over an error, so a failed read does not take
    // away orders already listed. The error shows only when no row matches.
    Body body = Body::empty;
    if (loading_) body = Body::spinner;
    else if (n > 0) body = Body::table;
    else if (error_) body = Body::error;
    setShown(body, footerFor(page_, pageSize_, n));
}

// Gives null for a row outside the shown page, which the methods below turn into an empty text, an
// empty cell or no widget.
const Json *StoreOrdersState::shownRecord(int row) const {
    return row >= 0 && row < int(shownRows_.size()) ? shownRows_[size_t(row)] : nullptr;
}

// The plain field value, where shownCell gives the formatted one with its dashes, prefixes and
// colours.
QString StoreOrdersState::shownCellText(int row, const QString &key) const {
    const Json *r = shownRecord(row);
    return r ? orders_query::fieldValue(*r, key) : QString();
}

CellContent StoreOrdersState::shownCell(int row, const QString &key) const {
    const Json *r = shownRecord(row);
    return r ? store_orders_detail::cellContent(*r, key) : CellContent{};
}

// Rows count from 0 within the page, so each page starts with a white one.
std::optional<QColor> StoreOrdersState::shownRowTint(int row) const {
    return row % 2 ? QColor::fromRgba(0xFFF8FAFC) : QColor(Qt::white);
}

// Has to name the same keys as makeCellWidget, which returns null for the others.
bool StoreOrdersState::hasCellWidget(const QString &key) {
    namespace t = order_table;
    return key == t::col::orderId || key == t::col::orderDetail || key == t::col::shippingType || key == t::col::creator;
}

QWidget *StoreOrdersState::makeCellWidget(int row, const QString &key, QWidget *parent) const {
    const Json *r = shownRecord(row);
    if (!r) return nullptr;
    namespace t = order_table;
    if (key == t::col::creator) return order_table_cells::creatorCell(t::OrderRowValues::from(*r), parent);
    if (key == t::col::orderId) {
        // The handler and the order are copied into the button's callback, so a click acts on the
        // order as it was when the cell was built, even after a refresh has replaced the row. A
        // handler set later reaches only cells made after it.
        const auto print = onPrintInvoice;
        return order_table_cells::orderIdCell(t::OrderRowValues::from(*r), [print, order = *r] {
            if (print) print(order);
        }, parent);
    }
    if (key == t::col::orderDetail) return order_table_cells::detailCell(t::OrderRowValues::from(*r), parent);
    if (key == t::col::shippingType) return order_table_cells::shippingCell(t::OrderRowValues::from(*r), parent);
    return nullptr;
}

QWidget *StoreOrdersState::makeShownActionCell(int row, QWidget *parent) const {
    const Json *r = shownRecord(row);
    if (!r) return nullptr;
    // Copied for the same reason as in the print button's callback.
    const auto action = onOrderAction;
    return order_table_cells::actionCell(order_table::OrderRowValues::from(*r), [action, order = *r] {
        if (action) action(order);
    }, parent);
}

// Returns false and leaves the visible columns alone when the stored text is missing or cannot be
// decoded.
bool StoreOrdersState::applySavedColumns(const std::optional<std::string> &stored) {
    std::optional<std::vector<QString>> cols = order_table::decodeVisibleCols(stored);
    if (!cols) return false;
    visibleCols_ = std::move(*cols);
    return true;
}

// Each store has its own choice: store 7 uses "orders_page_view_cols_7".
std::string StoreOrdersState::columnsPrefsKey() const { return "orders_page_view_cols_" + std::to_string(storeId_); }

void StoreOrdersState::loadColumnChoice() {
    try {
        applySavedColumns(platform::Registry::preferences().getString(columnsPrefsKey()));
    } catch (...) {
        // The columns shown stay.
    }
}

void StoreOrdersState::saveColumnChoice() const {
    try {
        platform::Registry::preferences().setString(columnsPrefsKey(), order_table::encodeVisibleCols(visibleCols_));
    } catch (...) {
        // The choice lasts as long as the page.
    }
}

// Changes only the list in memory; saveColumnChoice is what writes it. A column shown again goes
// to the end, so toggling b twice in a, b, c leaves a, c, b.
void StoreOrdersState::toggleVisibleCol(const QString &key) {
    const auto at = std::find(visibleCols_.begin(), visibleCols_.end(), key);
    if (at == visibleCols_.end()) visibleCols_.push_back(key);
    else visibleCols_.erase(at);
}
