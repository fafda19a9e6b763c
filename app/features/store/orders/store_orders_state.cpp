#include "features/store/orders/store_orders_state.h"

#include "features/store/pos/settings/pos_bill_id_service.h"

using namespace table_maker;
namespace q = orders_query;

namespace store_orders_detail {

TableMakerConfig config() {
    TableMakerConfig c;
    c.title = QStringLiteral("Manage Orders");
    c.showHeaderStatus = false;
    c.showLoadErrors = true;
    c.retryLabel = QStringLiteral("Retry");
    c.columns = {
        {q::key::buyer, QStringLiteral("Buyer"), false, 140, false},
        {q::key::type, QStringLiteral("Type"), true, 90, true},
        {q::key::orderId, QStringLiteral("Order Id"), true, 130, true},
        {q::key::orderStatus, QStringLiteral("Order Status"), true, 120, true},
        {QStringLiteral("Order_Detail"), QStringLiteral("Order Detail"), false, 150, true},
        {q::key::shippingType, QStringLiteral("Shipping Type"), false, 130, true},
        {q::key::paymentMethod, QStringLiteral("Payment Method"), false, 120, true},
        {q::key::amountPaid, QStringLiteral("Amount Paid"), true, 100, true},
        {q::key::amountPending, QStringLiteral("Amount Pending"), true, 110, true},
        {q::key::amountRefunded, QStringLiteral("Amount Refunded"), true, 120, true},
        {q::key::refundPending, QStringLiteral("Refund Pending"), true, 110, true},
        {q::key::paymentStatus, QStringLiteral("Payment Status"), false, 110, true},
        {q::key::creator, QStringLiteral("Creator"), false, 120, false},
    };
    c.actionLabel = QStringLiteral("Action");
    c.actionWidth = 100;
    c.actionWidthInTable = 120;
    c.rowHeight = 60;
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
    c.defaultSearchColumn = q::key::orderStatus;
    c.searchHint = StoreOrdersState::kSearchHint;
    c.defaultPageSize = 10;
    c.defaultSortColumn = QString();
    c.defaultSortDirection = QStringLiteral("D");
    c.scaling = Scaling::growOnly;
    c.addLabel = QString();
    return c;
}

namespace {

QString capitalised(const QString &s) { return s.isEmpty() ? s : s.left(1).toUpper() + s.mid(1).toLower(); }

QRgb statusInk(const QString &status) {
    const QString s = status.toLower();
    if (s == QLatin1String("delivered") || s == QLatin1String("completed")) return 0xFF388E3C;
    if (s == QLatin1String("cancelled") || s == QLatin1String("created") || s == QLatin1String("rejected"))
        return 0xFFD32F2F;
    if (s == QLatin1String("placed") || s == QLatin1String("accepted") || s == QLatin1String("packed") ||
        s == QLatin1String("shipped"))
        return 0xFF1565C0;
    if (s == QLatin1String("hold")) return 0xFFEF6C00;
    return 0xFF424242;
}

double amount(const Json &order, const char *name) {
    return json_util::asDouble(json_util::get(order, name)).value_or(0);
}

QString money(double v) { return QStringLiteral("\u20B9") + QString::number(v, 'f', 2); }

} // namespace

CellContent cellContent(const Json &order, const QString &column) {
    CellContent c;
    const QString status = q::fieldValue(order, q::key::orderStatus);
    const QColor ink = QColor::fromRgba(statusInk(status.isEmpty() ? QStringLiteral("placed") : status));
    const auto dash = [](const QString &s) { return s.isEmpty() ? QStringLiteral("\u2014") : s; };
    if (column == q::key::type) {
        c.text = dash(capitalised(q::fieldValue(order, column)));
        c.weight = CellContent::Weight::bold;
        c.color = ink;
    } else if (column == q::key::orderStatus) {
        c.text = status.toLower() == QLatin1String("created") ? QStringLiteral("Failed") : dash(capitalised(status));
        c.weight = CellContent::Weight::bold;
        c.color = ink;
        c.subText = q::fieldValue(order, q::key::createdAt);
    } else if (column == q::key::orderId) {
        const auto web = PosBillIdService::realWebsiteOrderId(order);
        c.text = web ? QStringLiteral("Web #") + QString::fromStdString(*web) : QStringLiteral("\u2014");
        c.weight = CellContent::Weight::semiBold;
        const QString bill = q::valueText(order, "pos_bill_id").value_or(q::valueText(order, "client_uuid").value_or(QString()));
        if (!bill.isEmpty()) c.subText = QStringLiteral("POS #") + bill;
    } else if (column == QLatin1String("Order_Detail")) {
        const QString items = q::fieldValue(order, q::key::itemCount);
        const double total = json_util::asDouble(json_util::get(order, "grand_total"))
                                 .value_or(amount(order, "total"));
        c.text = (items.isEmpty() ? QStringLiteral("0") : items) +
                 (items == QLatin1String("1") ? QStringLiteral(" Item") : QStringLiteral(" Items"));
        c.subText = QStringLiteral("Total ") + money(total);
    } else if (column == q::key::amountPaid) {
        const auto paid = json_util::asDouble(json_util::get(order, "amount_paid"));
        const double total = json_util::asDouble(json_util::get(order, "grand_total"))
                                 .value_or(amount(order, "total"));
        c.text = money(paid.value_or(total));
        c.weight = CellContent::Weight::bold;
        c.color = QColor::fromRgba(0xFF2E7D32);
    } else if (column == q::key::amountPending || column == q::key::amountRefunded ||
               column == q::key::refundPending) {
        const char *name = column == q::key::amountPending    ? "amount_pending"
                           : column == q::key::amountRefunded ? "amount_refunded"
                                                              : "refund_pending";
        c.text = money(amount(order, name));
        c.weight = CellContent::Weight::bold;
        c.color = QColor::fromRgba(column == q::key::amountRefunded ? 0xFFB7791F : 0xFFC62828);
    } else if (column == q::key::paymentMethod) {
        c.text = dash(q::fieldValue(order, column));
        c.weight = CellContent::Weight::bold;
        c.color = ink;
    } else if (column == q::key::paymentStatus) {
        c.text = dash(capitalised(q::fieldValue(order, column)));
    } else if (column == q::key::buyer) {
        c.text = q::valueText(order, "customer_name").value_or(QStringLiteral("Walk-in"));
        c.weight = CellContent::Weight::bold;
        c.subText = q::valueText(order, "customer_phone").value_or(QString());
    } else if (column == q::key::creator) {
        c.text = dash(q::fieldValue(order, column));
    } else {
        c.text = q::fieldValue(order, column);
    }
    return c;
}

} // namespace store_orders_detail

StoreOrdersState::StoreOrdersState() : TableMakerState(store_orders_detail::config()) {}

void StoreOrdersState::setRecords(std::vector<Json> records) {
    records_ = std::make_shared<const std::vector<Json>>(std::move(records));
    error_.reset();
    finishLoad();
}

void StoreOrdersState::replaceRecords(std::vector<Json> records, orders_query::Counts counts) {
    records_ = std::make_shared<const std::vector<Json>>(std::move(records));
    serverCounts_ = std::move(counts);
}

void StoreOrdersState::failRead(QString errorText) { failLoad(std::move(errorText)); }

void StoreOrdersState::selectStatus(const QString &key) {
    statusKey_ = key;
    page_ = 1;
}

std::vector<orders_query::OrderStatusCard> StoreOrdersState::statusCards() const {
    return orders_query::statusCards(serverCounts_, *records_);
}

void StoreOrdersState::applyPickedDate(const QString &day) {
    fieldText_ = day;
    searchColumn_ = orders_query::key::createdAt;
    appliedSearch_ = day;
    page_ = 1;
}

orders_query::Query StoreOrdersState::query() const {
    return {statusKey_, appliedSearch_, searchColumn_, operator_, sortColumn_, sortDirection_};
}

std::vector<const Json *> StoreOrdersState::pageRows() const {
    std::vector<const Json *> all = filtered();
    const auto [start, end] = pageSlice(page_, pageSize_, int(all.size()));
    return std::vector<const Json *>(all.begin() + start, all.begin() + end);
}

void StoreOrdersState::toggleSort(const QString &key) {
    const TableMakerColumn *c = column(key);
    if (!c || !c->orderable) return;
    TableMakerState::toggleSort(key);
    page_ = 1;
}

void StoreOrdersState::setSearchColumn(const QString &key) {
    // The page is kept as it is, even past the last page: the pager still leads back.
    searchColumn_ = key;
    if (key == orders_query::key::createdAt && onDateColumnChosen) onDateColumnChosen();
}

QString StoreOrdersState::searchHint() const {
    if (searchColumn_ == orders_query::key::createdAt) return kDateHint;
    if (searchColumn_ == orders_query::key::type) return kTypeHint;
    return kSearchHint;
}

void StoreOrdersState::refresh() {
    shownRecords_ = records_;
    std::vector<const Json *> all = filtered();
    const int n = int(all.size());
    const auto [start, end] = pageSlice(page_, pageSize_, n);
    shownRows_.assign(all.begin() + start, all.begin() + end);
    Body body = Body::empty;
    if (loading_) body = Body::spinner;
    else if (n > 0) body = Body::table;
    else if (error_) body = Body::error;
    setShown(body, footerFor(page_, pageSize_, n));
}

const Json *StoreOrdersState::shownRecord(int row) const {
    return row >= 0 && row < int(shownRows_.size()) ? shownRows_[size_t(row)] : nullptr;
}

QString StoreOrdersState::shownCellText(int row, const QString &key) const {
    const Json *r = shownRecord(row);
    return r ? orders_query::fieldValue(*r, key) : QString();
}

CellContent StoreOrdersState::shownCell(int row, const QString &key) const {
    const Json *r = shownRecord(row);
    return r ? store_orders_detail::cellContent(*r, key) : CellContent{};
}
