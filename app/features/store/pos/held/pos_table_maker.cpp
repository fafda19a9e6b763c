/*
 * Carries the list logic beneath the table maker's screens without any widget: matching, date
 * reading, sorting, paging and a Qt model of one page. TableMakerState holds the search, sort and
 * page; filtered() gives the matching rows in sort order, pageRows() cuts the current page out of
 * them, and footer() and title() describe that page. Rows travel as indices into the caller's
 * source, so a shown row leads back to its record. The row count is not stored, so callers pass
 * the filtered count of the same moment to the paging methods.
 */
#include "features/store/pos/held/pos_table_maker.h"

#include <QLocale>
#include <QRegularExpression>
#include <QTimeZone>
#include <algorithm>
#include <cmath>

namespace pos_held_table {

// Built on the first call and kept, so the returned reference stays valid.
const std::vector<TableMakerOperator> &operators() {
    static const std::vector<TableMakerOperator> list = {
        {op::like, QStringLiteral("Like")},
        {op::equals, QStringLiteral("Equals")},
        {op::notEquals, QStringLiteral("Not Equals")},
        {op::greaterThan, QStringLiteral("Greater Than")},
        {op::lessThan, QStringLiteral("Less Than")},
    };
    return list;
}

const std::vector<int> &pageSizes() {
    static const std::vector<int> sizes = {10, 25, 50, 100};
    return sizes;
}

std::optional<double> numberIn(const QString &text) {
    QString kept;
    // Keeps ASCII digits, dots and minus signs, so "1,250.50" becomes 1250.5. The bound of 128
    // matters because isDigit() also accepts digits of other scripts.
    for (QChar c : text)
        if (c.isDigit() && c.unicode() < 128) kept += c;
        else if (c == u'.' || c == u'-') kept += c;
    // What is left must be one whole number with the minus in front: a date such as "2024-01-05"
    // keeps its inner dashes and gives none.
    static const QRegularExpression number(QStringLiteral("^-?(\\d+\\.?\\d*|\\.\\d+)$"));
    if (!number.match(kept).hasMatch()) return std::nullopt;
    bool ok = false;
    const double value = kept.toDouble(&ok);
    // A very long run of digits passes the pattern but does not fit a double.
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return value;
}

bool match(const QString &field, const QString &search, const QString &op) {
    const QString f = field.trimmed().toLower();
    const QString s = search.trimmed().toLower();
    // A blank search lets every row through, whatever the operator, "Not Equals" included.
    if (s.isEmpty()) return true;
    if (op == op::equals) return f == s;
    if (op == op::notEquals) return f != s;
    if (op == op::greaterThan || op == op::lessThan) {
        // Compared as numbers, so 9 is less than 10, which a text comparison would reverse. A side
        // without a number fails both operators.
        const std::optional<double> a = numberIn(f);
        const std::optional<double> b = numberIn(s);
        if (!a || !b) return false;
        return op == op::greaterThan ? *a > *b : *a < *b;
    }
    // "Like", and any key not handled above, means "contains".
    return f.contains(s);
}

std::optional<QDateTime> readIsoDateTime(const QString &text) {
    QString t = text.trimmed();
    // A blank between date and time is as common in stored texts as the "T".
    if (t.size() > 10 && t[10] == u' ') t[10] = u'T';
    if (t.isEmpty()) return std::nullopt;
    // Text without a zone is read as local time; dateTimeText tells the two cases apart by the
    // time spec.
    QDateTime dt = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (!dt.isValid()) return std::nullopt;
    return dt;
}

qint64 sortInstant(const QString &text) {
    if (const auto dt = readIsoDateTime(text)) return dt->toMSecsSinceEpoch();
    // Unreadable texts share one fixed instant, local midnight of 1 January 1970, so they sort
    // together and ahead of later dates when ascending. At UTC+5:30 that is -19800000.
    return QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::LocalTime).toMSecsSinceEpoch();
}

QString dateTimeText(const QString &isoText) {
    std::optional<QDateTime> dt = readIsoDateTime(isoText);
    if (!dt) return QStringLiteral("—");
    // A written zone is shown as UTC, never moved into the machine's zone.
    if (dt->timeSpec() != Qt::LocalTime) dt = dt->toUTC();
    // A fixed locale keeps month names and AM/PM independent of the machine's language.
    // "2024-03-05T14:07:00+05:30" shows as "05 Mar 2024, 08:37 AM".
    static const QLocale english(QLocale::English, QLocale::UnitedStates);
    return english.toString(*dt, QStringLiteral("dd MMM yyyy, hh:mm AP"));
}

TableWidth tableWidth(double minWidth, double offered) {
    TableWidth w;
    // A minimum of 800 in an offered 1000 gives width 1000 and scale 1.25; in 600 it gives width
    // 800, scale 1 and scrolling.
    const double total = (std::isfinite(offered) && offered > 0) ? std::max(minWidth, offered) : minWidth;
    w.width = total;
    w.scale = minWidth > 0 ? std::max(1.0, total / minWidth) : 1.0;
    // Half a pixel of tolerance keeps rounding from causing a scroll bar. Written as a negation so
    // that an offered NaN counts as scrolling.
    w.scrolls = !(minWidth <= offered + 0.5);
    if (w.scrolls) {
        w.width = minWidth;
        w.scale = 1.0;
    }
    return w;
}

QString Footer::showingText() const {
    return QStringLiteral("Showing %1 to %2 of %3 entries").arg(first).arg(last).arg(count);
}

QString Footer::pageText() const { return QStringLiteral("Page %1 / %2").arg(page).arg(lastPage); }

TableMakerState::TableMakerState(std::vector<TableMakerColumn> columns, TableMakerColumn actionColumn,
                                 QHash<QString, SortKind> sortKinds, QString searchColumn, QString sortColumn)
    : columns_(std::move(columns)), action_(std::move(actionColumn)), sortKinds_(std::move(sortKinds)),
      searchColumn_(std::move(searchColumn)), sortColumn_(std::move(sortColumn)) {}

void TableMakerState::setSearchText(QString text) {
    searchText_ = std::move(text);
    // The old page may not exist in the new result, so this and the other setters start over.
    page_ = 1;
}

void TableMakerState::setSearchColumn(QString key) {
    searchColumn_ = std::move(key);
    page_ = 1;
}

void TableMakerState::setOperator(QString key) {
    operator_ = std::move(key);
    page_ = 1;
}

void TableMakerState::setPageSize(int size) {
    // Any positive size is taken, not just those of pageSizes(). Zero must stay out because
    // lastPage divides by it.
    if (size > 0) pageSize_ = size;
    page_ = 1;
}

void TableMakerState::toggleSort(const QString &key) {
    // The first click on a new column sorts ascending, and further clicks on it alternate.
    if (key == sortColumn_) {
        sortDirection_ = sortDirection_ == u"D" ? QStringLiteral("A") : QStringLiteral("D");
    } else {
        sortColumn_ = key;
        sortDirection_ = QStringLiteral("A");
    }
    page_ = 1;
}

void TableMakerState::previousPage(int filteredCount) {
    if (page_ > 1) --page_;
    // Also brings back a page left beyond a shorter result: from page 5 with two pages left, it
    // goes to 4 and then to 2.
    page_ = std::min(page_, lastPage(filteredCount));
}

void TableMakerState::nextPage(int filteredCount) {
    if (page_ < lastPage(filteredCount)) ++page_;
}

// A column without an entry sorts as text.
SortKind TableMakerState::kindOf(const QString &key) const { return sortKinds_.value(key, SortKind::text); }

std::vector<int> TableMakerState::filtered(int rowCount, const FieldText &field, const Keep &keep) const {
    std::vector<int> rows;
    const QString search = searchText_.trimmed();
    for (int i = 0; i < rowCount; ++i) {
        // Comes before the search, so `field` is not called for rows that `keep` drops.
        if (keep && !keep(i)) continue;
        if (!search.isEmpty() && !match(field(i, searchColumn_), search, operator_)) continue;
        rows.push_back(i);
    }
    // One sort value per row, worked out once.
    const SortKind kind = kindOf(sortColumn_);
    // Only the member for the current sort kind is filled; the others stay at zero or empty.
    struct Keyed {
        int row;
        double number;
        qint64 instant;
        QString text;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(rows.size());
    for (int r : rows) {
        const QString text = field(r, sortColumn_);
        Keyed k{r, 0, 0, {}};
        if (kind == SortKind::number) {
            bool ok = false;
            // Expects plain number text such as "1250.5"; anything else sorts as 0. The finite
            // check keeps out NaN, which would break the strict ordering the sort requires.
            const double v = text.trimmed().toDouble(&ok);
            k.number = ok && std::isfinite(v) ? v : 0;
        } else if (kind == SortKind::dateTime) {
            k.instant = sortInstant(text);
        } else {
            k.text = text.toLower();
        }
        keyed.push_back(std::move(k));
    }
    const auto less = [kind](const Keyed &a, const Keyed &b) {
        switch (kind) {
        case SortKind::number: return a.number < b.number;
        case SortKind::dateTime: return a.instant < b.instant;
        case SortKind::text: return a.text < b.text;
        }
        return false;
    };
    // Descending swaps the arguments instead of reversing the result, so rows with equal values
    // keep their source order in both directions.
    if (sortDirection_ == u"D")
        std::stable_sort(keyed.begin(), keyed.end(), [&](const Keyed &a, const Keyed &b) { return less(b, a); });
    else
        std::stable_sort(keyed.begin(), keyed.end(), less);
    // `keyed` has one entry per row, so the sorted indices can overwrite `rows` in place.
    for (size_t i = 0; i < keyed.size(); ++i) rows[i] = keyed[i].row;
    return rows;
}

int TableMakerState::lastPage(int filteredCount) const {
    if (filteredCount <= 0) return 1;
    // Rounds up: with 25 per page, 50 rows give 2 pages and 51 give 3. An empty list still has
    // page 1.
    return (filteredCount - 1) / pageSize_ + 1;
}

std::vector<int> TableMakerState::pageRows(const std::vector<int> &filtered) const {
    const long n = long(filtered.size());
    // Both ends are clamped so that a page past the end gives an empty list and not iterators
    // outside the vector. Page 3 of 60 rows at 25 covers indices 50 up to, but not including, 60.
    const long start = std::clamp(long(page_ - 1) * pageSize_, 0L, n);
    const long end = std::clamp(long(page_ - 1) * pageSize_ + pageSize_, 0L, n);
    return {filtered.begin() + start, filtered.begin() + end};
}

Footer TableMakerState::footer(int filteredCount) const {
    Footer f;
    const int n = std::max(0, filteredCount);
    const long start = long(page_ - 1) * pageSize_;
    // On page 3 of 60 rows at 25, start is 50 and 10 rows remain, so the text reads "Showing 51 to
    // 60 of 60 entries".
    const long onPage = std::clamp(long(n) - start, 0L, long(pageSize_));
    f.count = n;
    f.first = n > 0 ? int(start + 1) : 0;
    f.last = int(std::clamp(start + onPage, 0L, long(n)));
    f.page = page_;
    f.lastPage = lastPage(n);
    return f;
}

QString TableMakerState::title(const QString &prefix, int filteredCount) const {
    const Footer f = footer(filteredCount);
    const int onPage = f.count > 0 ? f.last - f.first + 1 : 0;
    return prefix + QStringLiteral("(%1/%2)").arg(onPage).arg(f.count);
}

QString TableMakerState::searchColLabel() const {
    for (const TableMakerColumn &c : columns_)
        if (c.key == searchColumn_) return c.label;
    // A key that matches no column is shown as it is.
    return searchColumn_;
}

QString TableMakerState::searchCaption() const { return QStringLiteral("Search In ") + searchColLabel(); }

double TableMakerState::tableMinWidth() const {
    // The action column is kept apart from columns_, so its width has to be added here.
    double w = action_.width;
    for (const TableMakerColumn &c : columns_) w += c.width;
    return w;
}

TableMakerPageModel::TableMakerPageModel(std::vector<TableMakerColumn> columns, Cell cell, QObject *parent)
    : QAbstractTableModel(parent), columns_(std::move(columns)), cell_(std::move(cell)) {}

void TableMakerPageModel::setPage(std::vector<int> sourceRows) {
    // The rows may change only between these two calls, which tell attached views to drop their
    // old indexes.
    beginResetModel();
    rows_ = std::move(sourceRows);
    endResetModel();
}

int TableMakerPageModel::rowCount(const QModelIndex &parent) const {
    // A flat table has no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : int(rows_.size());
}

int TableMakerPageModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(columns_.size());
}

QVariant TableMakerPageModel::data(const QModelIndex &index, int role) const {
    // Guards the unchecked vector accesses below, and refuses indexes that belong to another
    // model.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const int source = rows_[size_t(index.row())];
    // Answered before the cell callback, so the source row is available from any column and
    // without a callback.
    if (role == SourceRowRole) return source;
    if (!cell_) return {};
    return cell_(source, columns_[size_t(index.column())].key, role);
}

QVariant TableMakerPageModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return QAbstractTableModel::headerData(section, orientation, role);
    if (section < 0 || section >= int(columns_.size())) return {};
    return columns_[size_t(section)].label;
}

} // namespace pos_held_table
