/*
 * Reads the raw Json of orders into the texts that the orders table searches, filters, counts and
 * sorts by. fieldValue gives a column's text, falling back over alternative keys; matchOperator
 * compares that text with a search, and sortKey ranks it. filteredOrders applies the status card,
 * then the search, then the sort, and returns pointers into the caller's vector. filteredCount
 * uses the same row test, so both agree on the number of rows. Status cards take the server's
 * counts where there are some and count the given records otherwise. Only constant tables are kept
 * between calls.
 */
#include "features/store/orders/orders_query.h"

#include "features/store/pos/settings/pos_bill_id_service.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTimeZone>
#include <cmath>

namespace orders_query {

namespace {

// Despite the name this tests nothing: callers check the result with is_null().
const Json &present(const Json &order, const char *name) { return json_util::get(order, name); }

// One lasting null, so that functions returning a reference can answer "nothing" without pointing
// at a dead temporary.
const Json &nullJson() {
    static const Json kNull;
    return kNull;
}

// The first of the keys whose value is present (not missing, not null).
const Json &firstPresent(const Json &order, std::initializer_list<const char *> names) {
    for (const char *n : names) {
        const Json &v = present(order, n);
        // Only null is skipped. An empty text counts as present: a status of "" hides an
        // order_status of "Hold".
        if (!v.is_null()) return v;
    }
    return nullJson();
}

// A value that asText cannot express gives an empty text.
QString textOf(const Json &v) {
    const auto t = json_util::asText(v);
    return t ? QString::fromStdString(*t) : QString();
}

// The default applies only when no key has a value; a present value that is empty, or has no text
// form, does not bring it in.
QString textOr(const Json &order, std::initializer_list<const char *> names, const QString &otherwise = {}) {
    const Json &v = firstPresent(order, names);
    return v.is_null() ? otherwise : textOf(v);
}

// Of a summary map: the first present key, else null.
const Json &fromSummary(const Json &order, std::initializer_list<const char *> names) {
    const Json &summary = present(order, "summary");
    // Without a summary object the answer is null, which sends callers on to the order's own keys.
    if (!summary.is_object()) return nullJson();
    return firstPresent(summary, names);
}

// The parts as written in the text, not yet converted between time zones.
struct Parsed {
    QDate day;
    QTime time;
    std::optional<int> offsetSeconds;  // none: local time
};

// The ISO-8601 forms a date-time text takes on the wire: a date, optionally a time
// after "T" or a blank, optionally "Z" or an offset after the time.
std::optional<Parsed> parseDateTime(const QString &text) {
    // Groups 1 to 3 are year, month and day, 4 to 7 hour, minute, second and fraction, 8 the whole
    // zone, 9 to 11 the offset's sign, hours and minutes. Dashes and colons may be left out, so
    // "20240305" reads like "2024-03-05". A zone is accepted only after a time.
    static const QRegularExpression re(QStringLiteral(
        R"(^([+-]?\d{4,6})-?(\d\d)-?(\d\d)(?:[T ](\d\d)(?::?(\d\d)(?::?(\d\d)(?:[.,](\d+))?)?)?( ?[zZ]| ?([-+])(\d\d)(?::?(\d\d))?)?)?$)"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch()) return std::nullopt;
    Parsed p;
    p.day = QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    // The pattern checks digits only; this refuses days that do not exist, such as 2024-02-30.
    if (!p.day.isValid()) return std::nullopt;
    const int h = m.captured(4).isEmpty() ? 0 : m.captured(4).toInt();
    const int mi = m.captured(5).isEmpty() ? 0 : m.captured(5).toInt();
    const int s = m.captured(6).isEmpty() ? 0 : m.captured(6).toInt();
    // Cut or padded to milliseconds: "5" becomes 500 and "123456" becomes 123.
    const int ms = m.captured(7).isEmpty() ? 0 : m.captured(7).left(3).leftJustified(3, QLatin1Char('0')).toInt();
    // Hour 24 and second 60 are refused rather than rolled over.
    if (h > 23 || mi > 59 || s > 59) return std::nullopt;
    p.time = QTime(h, mi, s, ms);
    if (!m.captured(8).isEmpty()) {
        // A zone without a sign can only be "Z", which is UTC.
        if (m.captured(9).isEmpty()) {
            p.offsetSeconds = 0;
        } else {
            const int oh = m.captured(10).toInt();
            const int om = m.captured(11).isEmpty() ? 0 : m.captured(11).toInt();
            const int sign = m.captured(9) == QLatin1String("-") ? -1 : 1;
            // The sign covers hours and minutes together: "-03:30" gives -(3 * 3600 + 30 * 60) =
            // -12600.
            p.offsetSeconds = sign * (oh * 3600 + om * 60);
        }
    }
    return p;
}

bool isOrderingOperator(const QString &oper) {
    namespace o = table_maker::op;
    return oper == o::greaterThan || oper == o::lessThan || oper == o::greaterThanOrEqualTo ||
           oper == o::lessThanOrEqualTo;
}

// The ordering operator `oper` applied to field `a` against search `b`.
template <typename T> bool ordered(const QString &oper, const T &a, const T &b) {
    namespace o = table_maker::op;
    if (oper == o::greaterThan) return a > b;
    if (oper == o::lessThan) return a < b;
    if (oper == o::greaterThanOrEqualTo) return a >= b;
    // Whatever is left counts as "less than or equal", so callers must check isOrderingOperator
    // first.
    return a <= b;
}

// These two cards select by checkout type, the others by status. The key must already be lower
// case.
bool isChannelCard(const QString &key) { return key == QLatin1String("pos") || key == QLatin1String("online"); }

} // namespace

// Keeps a missing or null key (no value) apart from a present but empty one (empty text).
std::optional<QString> valueText(const Json &order, const char *name) {
    const Json &v = present(order, name);
    if (v.is_null()) return std::nullopt;
    return textOf(v);
}

// No default is filled in: an order with neither key gives an empty text and falls under neither
// channel card.
QString channel(const Json &order) { return textOr(order, {"checkout_type", "chackout_type_1"}).toLower(); }

QString state(const Json &order) { return textOr(order, {"status", "order_status"}).toLower(); }

QString shippingLabel(const Json &order) {
    static const QString self = QStringLiteral("Self Pickup");
    static const QString home = QStringLiteral("Home Delivery");
    // The first present key decides alone; an unknown delivery_method does not lead on to
    // delivery_type.
    const Json &v = firstPresent(order, {"delivery_method", "delivery_type"});
    if (v.is_number()) {
        const double n = v.get<double>();
        if (n == 1) return self;
        if (n == 2) return home;
    } else if (v.is_string()) {
        const QString t = QString::fromStdString(v.get<std::string>());
        if (t == QLatin1String("1") || t == QLatin1String("Store Pick Up") || t == self) return self;
        if (t == QLatin1String("2") || t == home) return home;
    }
    // Other codes, other texts and missing values are settled by the checkout type: a
    // delivery_method of 3 on an "online" order gives "Home Delivery". An order without
    // checkout_type counts as POS and so as pickup.
    return textOr(order, {"checkout_type"}, QStringLiteral("POS")).toUpper() == QLatin1String("POS") ? self : home;
}

QString fieldValue(const Json &order, const QString &column) {
    using namespace key;
    if (column == buyer)
        return (textOr(order, {"customer_name"}) + QLatin1Char(' ') + textOr(order, {"customer_phone"})).trimmed();
    if (column == type) return textOr(order, {"checkout_type", "chackout_type_1"});
    // Website id, local key and the order's id are joined with blanks, so a "contains" search
    // finds the order by any of them. "Equals" has to match the whole joined text.
    if (column == orderId) {
        const auto web = PosBillIdService::realWebsiteOrderId(order);
        const QString webText = web ? QString::fromStdString(*web) : QString();
        return (webText + QLatin1Char(' ') + textOr(order, {"pos_bill_id", "client_uuid"}) + QLatin1Char(' ') +
                textOr(order, {"id"}))
            .trimmed();
    }
    if (column == orderStatus) return textOr(order, {"status", "order_status"});
    if (column == itemCount) {
        const Json &items = present(order, "items");
        // Counts the entries of the list, not the quantities within them.
        if (items.is_array()) return QString::number(items.size());
        return textOr(order, {"product_count"});
    }
    if (column == subtotal) {
        // Inside the summary "taxable" wins over "subtotal"; the order's own subtotal is used only
        // if the summary has neither.
        const Json &s = fromSummary(order, {"taxable", "subtotal"});
        return s.is_null() ? textOr(order, {"subtotal"}) : textOf(s);
    }
    if (column == deliveryCharges) {
        const Json &s = fromSummary(order, {"delivery_charges"});
        // An absent charge reads as "0", so the order takes part in number comparisons instead of
        // dropping out.
        return s.is_null() ? textOr(order, {"delivery_charges"}, QStringLiteral("0")) : textOf(s);
    }
    if (column == total) return textOr(order, {"grand_total", "total"});
    if (column == deliveryMethod || column == shippingType) return shippingLabel(order);
    if (column == paymentMethod) {
        const Json &payments = present(order, "payments");
        // Several payments are joined as in "cash+card". An empty list falls through to the
        // order's single payment keys.
        if (payments.is_array() && !payments.empty()) {
            QStringList methods;
            for (const Json &p : payments) methods << (p.is_object() ? textOf(present(p, "method")) : textOf(p));
            return methods.join(QLatin1Char('+'));
        }
        return textOr(order, {"payment_method", "payment_status"});
    }
    if (column == amountPaid) return textOr(order, {"amount_paid"});
    if (column == amountPending) return textOr(order, {"amount_pending"});
    // Refund columns default to "0", while the paid and pending ones above stay empty when absent.
    if (column == amountRefunded) return textOr(order, {"amount_refunded"}, QStringLiteral("0"));
    if (column == refundPending) return textOr(order, {"refund_pending"}, QStringLiteral("0"));
    if (column == paymentStatus) return textOr(order, {"payment_status"});
    if (column == createdAt) return textOr(order, {"created_at"});
    if (column == creator) return textOr(order, {"created_by_label", "creator_name"});
    return {};
}

// Turns words a user sees or types into the values fieldValue returns. Only the columns below are
// translated; other searches are just trimmed.
QString normalizeSearchNeedle(const QString &column, const QString &search) {
    const QString s = search.trimmed();
    const QString upper = s.toUpper();
    if (column == key::type) {
        if (upper.startsWith(QLatin1String("ONLINE"))) return QStringLiteral("online");
        if (upper.startsWith(QLatin1String("POS"))) return QStringLiteral("POS");
    } else if (column == key::orderStatus) {
        // The card labelled "Failed" stands for the status "created", so a search for the label
        // has to look for that.
        if (upper.startsWith(QLatin1String("FAILED"))) return QStringLiteral("created");
    } else if (column == key::deliveryMethod || column == key::shippingType) {
        // A part of the label is enough: "home" becomes "Home Delivery" and "pickup" becomes "Self
        // Pickup".
        if (upper.contains(QLatin1String("HOME"))) return QStringLiteral("Home Delivery");
        if (upper.contains(QLatin1String("SELF")) || upper.contains(QLatin1String("PICK")))
            return QStringLiteral("Self Pickup");
    }
    return s;
}

// The day as written, without zone conversion: "2024-03-05T23:30:00Z" stays 5 March wherever the
// program runs.
std::optional<QDate> calendarDay(const QString &text) {
    const auto p = parseDateTime(text);
    if (!p) return std::nullopt;
    return p->day;
}

std::optional<int64_t> instantMs(const QString &text) {
    const auto p = parseDateTime(text);
    if (!p) return std::nullopt;
    // With an offset the result is the same on every machine: "1970-01-01T01:00:00+01:00" gives 0.
    // Without one the text is taken as local time.
    const QDateTime at = p->offsetSeconds ? QDateTime(p->day, p->time, QTimeZone(*p->offsetSeconds))
                                          : QDateTime(p->day, p->time, Qt::LocalTime);
    if (!at.isValid()) return std::nullopt;
    return at.toMSecsSinceEpoch();
}

// Keeps only digits, dots and minus signs, so "₹1,250.50" is read from "1250.50". Digits that
// stood apart run together: "12 B7" becomes "127".
std::optional<double> strippedNumber(const QString &text) {
    QString kept;
    kept.reserve(text.size());
    for (const QChar c : text)
        if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.') || c == QLatin1Char('-'))
            kept.append(c);
    if (kept.isEmpty()) return std::nullopt;
    return table_maker::readNumber(kept, table_maker::NumberReading::asWritten);
}

// Text is lowered and trimmed on both sides of a match, so letter case and outer blanks do not
// count. A day is read only for the creation column.
MatchSide fieldSide(const QString &field, const QString &column) {
    MatchSide m;
    m.text = field.toLower().trimmed();
    m.number = strippedNumber(m.text);
    if (column == key::createdAt) m.day = calendarDay(field);
    return m;
}

MatchSide searchSide(const QString &search, const QString &column) {
    MatchSide m;
    m.text = normalizeSearchNeedle(column, search).toLower().trimmed();
    // The number comes from the translated search, the day below from the search as typed.
    m.number = strippedNumber(m.text);
    if (column == key::createdAt) {
        static const QRegularExpression dateOnly(QStringLiteral(R"(^\d{4}-\d{2}-\d{2}$)"));
        const QString needle = search.trimmed();
        m.day = calendarDay(needle);
        if (!m.day && dateOnly.match(needle).hasMatch()) m.day = calendarDay(needle + QStringLiteral("T00:00:00"));
    }
    return m;
}

bool matchSides(const MatchSide &field, const MatchSide &search, const QString &column, const QString &oper) {
    namespace o = table_maker::op;
    const QString &f = field.text;
    const QString &s = search.text;
    // An empty search lets the row through under every operator, "not equals" included.
    if (s.isEmpty()) return true;

    // With a day on both sides whole days are compared: an order of 5 March 14:30 is not "greater
    // than" 5 March. If either side has no day, the text and number rules below apply.
    if (column == key::createdAt && field.day && search.day) {
        if (oper == o::equals) return *field.day == *search.day;
        if (oper == o::notEquals) return *field.day != *search.day;
        if (isOrderingOperator(oper)) return ordered(oper, *field.day, *search.day);
        return f.contains(s);
    }

    // Equality compares texts, not numbers, so "100" does not equal "100.00".
    if (oper == o::equals) return f == s;
    if (oper == o::notEquals) return f != s;
    // If either side has no number the row fails, rather than being compared as text.
    if (isOrderingOperator(oper)) return field.number && search.number && ordered(oper, *field.number, *search.number);
    return f.contains(s);
}

bool matchOperator(const QString &field, const QString &search, const QString &column, const QString &oper) {
    return matchSides(fieldSide(field, column), searchSide(search, column), column, oper);
}

// ---- Status cards.

const std::vector<OrderStatusCard> &cardDefinitions() {
    // Keys must be lower case, as they are compared with lowered channels and statuses. The cards
    // come out in this order.
    static const std::vector<OrderStatusCard> cards{
        {QStringLiteral("all"), QStringLiteral("All"), 0xFF1B4F72},
        {QStringLiteral("pos"), QStringLiteral("Pos"), 0xFF00796B},
        {QStringLiteral("online"), QStringLiteral("Online"), 0xFF303F9F},
        {QStringLiteral("created"), QStringLiteral("Failed"), 0xFFD32F2F},
        {QStringLiteral("hold"), QStringLiteral("Hold"), 0xFFEF6C00},
        {QStringLiteral("placed"), QStringLiteral("Placed"), 0xFF1976D2},
        {QStringLiteral("cancelled"), QStringLiteral("Cancelled"), 0xFFC62828},
        {QStringLiteral("accepted"), QStringLiteral("Accepted"), 0xFF00838F},
        {QStringLiteral("packed"), QStringLiteral("Packed"), 0xFF7B1FA2},
        {QStringLiteral("shipped"), QStringLiteral("Shipped"), 0xFF5E35B1},
        {QStringLiteral("delivered"), QStringLiteral("Delivered"), 0xFF388E3C},
        {QStringLiteral("returned"), QStringLiteral("Returned"), 0xFF6D4C41},
        {QStringLiteral("replaced"), QStringLiteral("Replaced"), 0xFF00695C},
        {QStringLiteral("return_requested"), QStringLiteral("Return requested"), 0xFFE64A19},
        {QStringLiteral("replacement_requested"), QStringLiteral("Replacement requested"), 0xFFC2185B},
    };
    return cards;
}

int64_t statCount(const QString &cardKey, const Counts &server, const std::vector<Json> &records) {
    // A server count wins even when it is 0; the records are counted only for a card the server
    // left out.
    if (const auto it = server.find(cardKey); it != server.end()) return it->second;
    const QString k = cardKey.toLower();
    if (k == QLatin1String("all")) return int64_t(records.size());
    int64_t n = 0;
    // An order can count under its channel and again under its status, so the cards do not add up
    // to "All".
    const bool byChannel = isChannelCard(k);
    for (const Json &r : records)
        if ((byChannel ? channel(r) : state(r)) == k) ++n;
    return n;
}

std::vector<OrderStatusCard> statusCards(const Counts &server, const std::vector<Json> &records) {
    // Works on a copy, so the shared definitions never carry counts.
    std::vector<OrderStatusCard> out = cardDefinitions();
    for (OrderStatusCard &c : out) c.count = statCount(c.key, server, records);
    return out;
}

// "Cancelled" has 9 characters and gets 88; "Return requested" has 16 and gets 118.
int cardWidth(const QString &label) { return label.size() <= 10 ? 88 : 118; }

bool passesStatusFilter(const Json &order, const QString &cardKey) {
    const QString k = cardKey.toLower();
    if (k == QLatin1String("all")) return true;
    // The same choice between channel and status as in statCount, so a locally counted card
    // matches the rows it filters.
    return (isChannelCard(k) ? channel(order) : state(order)) == k;
}

Counts parseServerStats(const ApiResponse &reply, const Counts &current) {
    // A failed or misshapen reply keeps the counts already held.
    if (!reply.ok || !reply.data || !reply.data->is_object()) return current;
    const Json &orders = json_util::get(*reply.data, "orders");
    if (!orders.is_object()) return current;
    // Starts empty, so a good reply replaces the old counts entirely. A key it no longer holds
    // goes back to being counted from the records.
    Counts out;
    for (auto it = orders.begin(); it != orders.end(); ++it) {
        const Json &v = it.value();
        int64_t n = 0;
        if (v.is_number()) {
            // Booleans are no numbers here; a number past the 64-bit range counts as none.
            n = json_util::asInt(v).value_or(0);
        } else if (v.is_string()) {
            bool ok = false;
            // " 12 " gives 12 and "12a" gives 0.
            const qlonglong parsed = QString::fromStdString(v.get<std::string>()).trimmed().toLongLong(&ok);
            n = ok ? parsed : 0;
        }
        // Unreadable values are stored as 0 too, and statCount then shows that 0 instead of
        // counting records.
        out[QString::fromStdString(it.key())] = n;
    }
    return out;
}

// ---- Order of the table.

table_maker::SortKey sortKey(const Json &order, const QString &column) {
    const QString text = fieldValue(order, column);
    // The first value names the group: 0 for empty, 1 for a number, 2 for an order id, 3 for other
    // text.
    if (text.isEmpty()) return {0, 0, {}, 0};
    if (const auto n = strippedNumber(text)) return {1, *n, {}, 0};
    // The joined id text may not read as one number: "1042 B-7 9" strips to "1042-79". The website
    // id, or else the order's id, is then tried alone.
    if (column == key::orderId) {
        const auto web = PosBillIdService::realWebsiteOrderId(order);
        const QString id = web ? QString::fromStdString(*web) : textOr(order, {"id"});
        if (const auto n = strippedNumber(id)) return {2, *n, {}, 0};
    }
    return {3, 0, text.toLower(), 0};
}

namespace {

// A search of blanks only gets past the empty test here but still passes the row, since matchSides
// sees it trimmed.
bool passes(const Json &r, const Query &q) {
    if (!passesStatusFilter(r, q.statusKey)) return false;
    if (q.search.isEmpty()) return true;
    return matchOperator(fieldValue(r, q.searchColumn), q.search, q.searchColumn, q.op);
}

} // namespace

// The rows point into records, so they hold only while that vector lives and is not changed or
// resized.
std::vector<const Json *> filteredOrders(const std::vector<Json> &records, const Query &query) {
    std::vector<const Json *> rows;
    rows.reserve(records.size());
    for (const Json &r : records)
        if (passes(r, query)) rows.push_back(&r);
    if (rows.size() < 2) return rows;

    if (query.sortColumn.isEmpty()) {
        // Newest first; a record without a readable time counts as the epoch's start.
        std::vector<std::pair<int64_t, const Json *>> keyed;
        keyed.reserve(rows.size());
        for (const Json *r : rows) {
            const auto created = valueText(*r, "created_at");
            // Times are parsed once for each row, not at each comparison. A time of 0 puts the
            // record behind those created after 1970 began.
            keyed.emplace_back(created ? instantMs(*created).value_or(0) : 0, r);
        }
        // Stable, so records with equal times keep the order they came in.
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
        for (size_t i = 0; i < rows.size(); ++i) rows[i] = keyed[i].second;
        return rows;
    }

    std::vector<std::pair<table_maker::SortKey, const Json *>> keyed;
    keyed.reserve(rows.size());
    for (const Json *r : rows) keyed.emplace_back(sortKey(*r, query.sortColumn), r);
    // Only an exact "D" sorts downwards; any other direction sorts upwards.
    const bool descending = query.sortDirection == QLatin1String("D");
    std::stable_sort(keyed.begin(), keyed.end(), [descending](const auto &a, const auto &b) {
        const int c = table_maker::compare(a.first, b.first);
        // Descending turns the test round instead of reversing the finished list, so equal rows
        // keep their incoming order both ways. Equal keys must give false, as std::stable_sort
        // requires.
        return descending ? c > 0 : c < 0;
    });
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = keyed[i].second;
    return rows;
}

// Gives the size filteredOrders would return, without building or sorting the list.
int filteredCount(const std::vector<Json> &records, const Query &query) {
    int n = 0;
    for (const Json &r : records)
        if (passes(r, query)) ++n;
    return n;
}

} // namespace orders_query
