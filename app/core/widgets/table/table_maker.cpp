/*
 * Holds the logic of a searchable, sortable, paged table without drawing anything. The free
 * functions turn cell text into match and sort keys, compare them, and work out column scale, page
 * ranges and footer values. TableMakerState keeps the user's choices on top of a fixed config and
 * calls those functions with its settings. Changes that can alter the number of matches bring the
 * page back into range or to 1. A load runs from beginLoad to either finishLoad or failLoad.
 */
#include "core/widgets/table/table_maker.h"

#include "platform/platform_services.h"

#include <QRegularExpression>
#include <cmath>

namespace table_maker {

// The order matters beyond display, because symbolOperators changes entries by position.
const std::vector<TableMakerOperator> &standardOperators() {
    static const std::vector<TableMakerOperator> ops{
        {op::like, QStringLiteral("Like"), OperatorIcon::star},
        {op::equals, QStringLiteral("Equals"), OperatorIcon::bars},
        {op::notEquals, QStringLiteral("Not Equals"), OperatorIcon::barredCircle},
        {op::greaterThan, QStringLiteral("Greater Than"), OperatorIcon::chevronRight},
        {op::lessThan, QStringLiteral("Less Than"), OperatorIcon::chevronLeft},
        {op::greaterThanOrEqualTo, QStringLiteral("Greater Than Or Equal To"), OperatorIcon::doubleChevronRight},
        {op::lessThanOrEqualTo, QStringLiteral("Less Than Or Equal To"), OperatorIcon::doubleChevronLeft},
    };
    return ops;
}

const std::vector<TableMakerOperator> &symbolOperators() {
    static const std::vector<TableMakerOperator> ops = [] {
        std::vector<TableMakerOperator> out = standardOperators();
        // Positions 5 and 6 are the two "or equal to" operators. Only their labels change; the
        // keys stay the same, so matching works alike with either list.
        out[5].label = QStringLiteral("\u2265");
        out[6].label = QStringLiteral("\u2264");
        return out;
    }();
    return ops;
}

// An unknown key gets the star, the icon of the like operator.
OperatorIcon operatorIcon(const std::vector<TableMakerOperator> &operators, const QString &key) {
    for (const auto &o : operators)
        if (o.key == key) return o.icon;
    return OperatorIcon::star;
}

// The whole text must be a plain decimal, so "12 kg", "nan" and "0x10" give none. "1,200" reads as
// 1200 when commas are removed and gives none otherwise.
std::optional<double> readNumber(const QString &text, NumberReading reading) {
    static const QRegularExpression decimal(QStringLiteral(R"(^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$)"));
    QString t = text.trimmed();
    if (reading == NumberReading::commasRemoved) t.remove(QLatin1Char(','));
    if (!decimal.match(t).hasMatch()) return std::nullopt;
    bool ok = false;
    const double v = t.toDouble(&ok);
    // A number too large for a double, such as "1e999", passes the pattern but is refused here, so
    // comparisons and sort keys get finite values only.
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

// Lowering and parsing happen once per text, so one search key can be compared with many cells.
// The number stays empty for a text column.
MatchKey MatchKey::of(const QString &text, bool numeric, NumberReading reading) {
    MatchKey k;
    k.lowered = text.toLower();
    if (numeric) k.number = readNumber(text, reading);
    return k;
}

// An empty search matches every cell. On a numeric column "10" equals "10.0", while as text they
// differ.
bool matchKeys(const MatchKey &cell, const MatchKey &search, const QString &op, bool numeric, MatchRules rules) {
    if (search.lowered.isEmpty()) return true;
    const auto contains = [&] { return cell.lowered.contains(search.lowered); };
    if (numeric) {
        const std::optional<double> &c = cell.number;
        const std::optional<double> &s = search.number;
        // If either side is not a number, the operators cannot compare values. The cell then
        // matches by substring if the rules or the like operator say so, and otherwise fails, even
        // for notEquals.
        if (!c || !s) {
            if (rules.nonNumbers == NonNumberMatch::substring || op == op::like) return contains();
            return false;
        }
        if (op == op::equals) return *c == *s;
        if (op == op::notEquals) return *c != *s;
        if (op == op::greaterThan) return *c > *s;
        if (op == op::lessThan) return *c < *s;
        if (op == op::greaterThanOrEqualTo) return *c >= *s;
        if (op == op::lessThanOrEqualTo) return *c <= *s;
        // Like on two numbers still looks at the text, so a search for 12 finds 3120.
        return contains();
    }
    if (op == op::equals) return cell.lowered == search.lowered;
    if (op == op::notEquals) return cell.lowered != search.lowered;
    // On text columns the greater and less operators have no comparison of their own and act as
    // substring search.
    return contains();
}

bool matchOp(const QString &cell, const QString &search, const QString &op, bool numeric, MatchRules rules) {
    // An empty search is answered before any key is built.
    if (search.isEmpty()) return true;
    return matchKeys(MatchKey::of(cell, numeric, rules.numbers), MatchKey::of(search, numeric, rules.numbers), op,
                     numeric, rules);
}

// Returns -1, 0 or 1 from the first field that differs: rank, number, text, then tie. Later fields
// count only when the earlier ones are equal.
int compare(const SortKey &a, const SortKey &b) {
    if (a.rank != b.rank) return a.rank < b.rank ? -1 : 1;
    if (a.number != b.number) return a.number < b.number ? -1 : 1;
    if (const int t = a.text.compare(b.text); t != 0) return t < 0 ? -1 : 1;
    if (a.tie != b.tie) return a.tie < b.tie ? -1 : 1;
    return 0;
}

// The rank puts empty cells first, then numbers by value, then text without regard to case. In
// ascending order this gives "", "9", "10", "abc"; plain text order would put "10" before "9".
SortKey numbersElseTextKey(const QString &cellText, NumberReading reading) {
    if (cellText.isEmpty()) return {0, 0, {}, 0};
    if (const std::optional<double> n = readNumber(cellText, reading)) return {1, *n, {}, 0};
    return {2, 0, cellText.toLower(), 0};
}

// Chooses the column factor and table width for the space offered. An infinite, zero or negative
// available width counts as no offer, and the table then keeps its natural width.
Scale scaleFor(Scaling scaling, double naturalWidth, double availableWidth, double minScale, double keptWidth) {
    Scale s;
    const bool offered = std::isfinite(availableWidth) && availableWidth > 0;
    if (scaling == Scaling::clamped) {
        // Here all columns share one factor between 0.62 and 1.35. A natural width of 1000 in 500
        // pixels asks for 0.5 and gets 0.62, while the table width is still reported as 500.
        s.factor = offered && naturalWidth > 0 ? std::clamp(availableWidth / naturalWidth, 0.62, 1.35) : 1.0;
        s.keptFactor = s.factor;
        s.tableWidth = offered ? availableWidth : naturalWidth;
        return s;
    }
    if (!offered || naturalWidth <= 0) {
        s.tableWidth = offered ? std::max(naturalWidth, availableWidth) : naturalWidth;
        return s;
    }
    if (availableWidth >= naturalWidth) {
        // When there is room to spare, the kept columns grow too: 1000 in 1500 gives a factor of
        // 1.5 to both groups.
        s.factor = s.keptFactor = availableWidth / naturalWidth;
        s.tableWidth = availableWidth;
        return s;
    }
    // Shrinking: the room comes from the columns that may give it up.
    const double floor = std::isfinite(minScale) ? std::clamp(minScale, 0.1, 1.0) : 1.0;
    const double kept = std::clamp(keptWidth, 0.0, naturalWidth);
    const double flexible = naturalWidth - kept;
    // With natural 1000, kept 200, available 600 and a floor of 0.6, the flexible 800 would need a
    // factor of 0.5 but gets 0.6. The table is then 200 + 480 = 680 wide and scrolls.
    s.factor = flexible > 0 ? std::clamp((availableWidth - kept) / flexible, floor, 1.0) : 1.0;
    s.tableWidth = std::max(kept + flexible * s.factor, availableWidth);
    // The half pixel of tolerance keeps a rounding difference from turning on scrolling.
    s.horizontalScroll = kept + flexible * s.factor > availableWidth + 0.5;
    return s;
}

QString Footer::showingText() const {
    return QStringLiteral("Showing %1 to %2 of %3 entries").arg(first).arg(last).arg(total);
}

QString Footer::pageText() const { return QStringLiteral("Page %1 / %2").arg(page).arg(lastPage); }

// An empty table still has one page. With 20 per page, 40 rows give 39 / 20 + 1 = 2 pages and 41
// rows give 3.
int lastPageFor(int count, int pageSize) {
    if (count <= 0 || pageSize <= 0) return 1;
    return (count - 1) / pageSize + 1;
}

// Gives a half-open row range: page 3 of 20 over 50 rows is 40 to 50. The products are formed in
// 64 bits so a large page cannot overflow, and a page past the end gives an empty range.
std::pair<int, int> pageSlice(int page, int pageSize, int count) {
    const auto clampToCount = [count](int64_t v) { return int(std::clamp<int64_t>(v, 0, count)); };
    const int64_t start = (int64_t(page) - 1) * pageSize;
    return {clampToCount(start), clampToCount(start + pageSize)};
}

Footer footerFor(int page, int pageSize, int count) {
    Footer f;
    const auto [start, end] = pageSlice(page, pageSize, count);
    f.total = count;
    // Rows are counted from 1 for the reader, so page 3 of 20 over 50 rows shows 41 to 50. An
    // empty table shows 0 to 0.
    f.first = count == 0 ? 0 : int((int64_t(page) - 1) * pageSize + 1);
    f.last = int(std::clamp<int64_t>((int64_t(page) - 1) * pageSize + (end - start), 0, count));
    f.page = page;
    f.lastPage = lastPageFor(count, pageSize);
    f.previousEnabled = page >= 2;
    f.nextEnabled = page < f.lastPage;
    return f;
}

// The parameter is moved into config_, so the other members read their defaults from config_,
// which has to be initialised before them.
TableMakerState::TableMakerState(TableMakerConfig config)
    : config_(std::move(config)),
      searchColumn_(config_.defaultSearchColumn),
      pageSize_(config_.defaultPageSize),
      sortColumn_(config_.defaultSortColumn),
      sortDirection_(config_.defaultSortDirection) {
    for (const auto &c : config_.columns)
        if (c.defaultVisible) visibleCols_.push_back(c.key);
}

TableMakerState::~TableMakerState() = default;

bool TableMakerState::colVisible(const QString &key) const {
    return std::find(visibleCols_.begin(), visibleCols_.end(), key) != visibleCols_.end();
}

// Columns come in the order of the config, whatever order they were switched on in. The pointers
// lead into config_.columns and hold as long as that vector is unchanged.
std::vector<const TableMakerColumn *> TableMakerState::shownColumns() const {
    std::vector<const TableMakerColumn *> out;
    for (const auto &c : config_.columns)
        if (colVisible(c.key)) out.push_back(&c);
    return out;
}

const TableMakerColumn *TableMakerState::column(const QString &key) const {
    for (const auto &c : config_.columns)
        if (c.key == key) return &c;
    return nullptr;
}

// Typed text takes effect only here, and the result starts at page 1.
void TableMakerState::runSearch() {
    appliedSearch_ = fieldText_.trimmed();
    page_ = 1;
}

// Fewer matches can leave the current page past the end; it then becomes the last page rather than
// the first.
void TableMakerState::keepPageInRange() { page_ = std::clamp(page_, 1, lastPage()); }

void TableMakerState::setSearchColumn(const QString &key) {
    searchColumn_ = key;
    keepPageInRange();
}

void TableMakerState::setOperator(const QString &key) {
    operator_ = key;
    keepPageInRange();
}

// A size of zero or less is ignored, which keeps the page arithmetic valid, but the page still
// returns to 1.
void TableMakerState::setPageSize(int size) {
    if (size > 0) pageSize_ = size;
    page_ = 1;
}

void TableMakerState::previousPage() {
    if (page_ >= 2) --page_;
}

void TableMakerState::nextPage() {
    if (page_ < lastPage()) ++page_;
}

// The first click on a column sorts ascending and further clicks switch the direction. Unknown or
// non-orderable columns leave the sort as it was.
void TableMakerState::toggleSort(const QString &key) {
    const TableMakerColumn *c = column(key);
    if (!c || !c->orderable) return;
    if (sortColumn_ == key) {
        sortDirection_ = sortDirection_ == kAscending ? kDescending : kAscending;
    } else {
        sortColumn_ = key;
        sortDirection_ = kAscending;
    }
}

// Returns whether the set of columns changed, so a request for the present state gives false.
bool TableMakerState::toggleColumn(const QString &key, bool visible) {
    const auto at = std::find(visibleCols_.begin(), visibleCols_.end(), key);
    if (visible) {
        if (at != visibleCols_.end()) return false;
        visibleCols_.push_back(key);
        return true;
    }
    if (at == visibleCols_.end()) return false;
    // The compact view keeps at least one column on screen. Shown columns are counted instead of
    // saved keys, because a saved key may belong to no column of this table.
    if (config_.pageView == PageViewStyle::compact && shownColumns().size() < 2) return false;
    visibleCols_.erase(at);
    return true;
}

// A search column that is not in the list falls back to the label of the default one, then to an
// empty text.
QString TableMakerState::searchColLabel() const {
    for (const auto &s : config_.searchColumns)
        if (s.key == searchColumn_) return s.label;
    for (const auto &s : config_.searchColumns)
        if (s.key == config_.defaultSearchColumn) return s.label;
    return {};
}

QString TableMakerState::searchHint() const {
    if (config_.hintFollowsSearchColumn) return QStringLiteral("Search ") + searchColLabel() + QStringLiteral("..");
    return config_.searchHint;
}

OperatorIcon TableMakerState::currentOperatorIcon() const { return operatorIcon(config_.operators, operator_); }

bool TableMakerState::headerHighlighted(const QString &columnKey) const {
    if (!config_.highlightSearchColumn || columnKey.isEmpty()) return false;
    if (columnKey == searchColumn_) return true;
    // Lets a header light up for a search column with a different key, as listed in the config.
    for (const auto &[column, search] : config_.headerAlsoHighlightedBy)
        if (column == columnKey && search == searchColumn_) return true;
    return false;
}

bool TableMakerState::searchColumnNumeric() const {
    // The config's own test, when set, decides alone; the input type of the search column is used
    // only without it.
    if (config_.numericSearchColumn) return config_.numericSearchColumn(searchColumn_);
    for (const auto &s : config_.searchColumns)
        if (s.key == searchColumn_) return s.inputType == QLatin1String("number");
    return false;
}

bool TableMakerState::matchOp(const QString &cell, const QString &search, const QString &opKey, bool numeric) const {
    return table_maker::matchOp(cell, search, opKey, numeric, config_.match);
}

// The natural width that scaleFor works from: the action column plus each shown column, before
// scaling.
double TableMakerState::tableWidth() const {
    double w = config_.actionWidthInTable.value_or(config_.actionWidth);
    for (const TableMakerColumn *c : shownColumns()) w += c->width;
    return w;
}

Scale TableMakerState::scale(double availableWidth) const {
    // The action width is taken the same way as in tableWidth, so the kept part stays a share of
    // the total passed with it.
    double kept = config_.actionKeepsWidth ? config_.actionWidthInTable.value_or(config_.actionWidth) : 0;
    for (const TableMakerColumn *c : shownColumns())
        if (c->keepsWidth) kept += c->width;
    return scaleFor(config_.scaling, tableWidth(), availableWidth, config_.minScale, kept);
}

// The store id is part of the key, so each store has its own saved columns.
QString TableMakerState::prefsKey() const { return config_.prefsKeyPrefix + QString::number(storeId_); }

void TableMakerState::loadPageViewPrefs() {
    if (!savesColumns()) return;
    try {
        const auto saved = platform::Registry::preferences().getStringList(prefsKey().toStdString());
        // Nothing saved, or an empty list, leaves the current columns, so a table cannot come up
        // blank from an empty entry.
        if (!saved || saved->empty()) return;
        std::vector<QString> keys;
        for (const std::string &s : *saved) {
            const QString key = QString::fromStdString(s);
            // Repeated keys are dropped, because toggleColumn erases one entry and a second copy
            // would keep the column visible.
            if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
        }
        // The keys are collected first and assigned at the end, so an exception while reading
        // leaves visibleCols_ whole.
        visibleCols_ = std::move(keys);
    } catch (...) {
        // The default columns stay.
    }
}

void TableMakerState::savePageViewPrefs() const {
    if (!savesColumns()) return;
    std::vector<std::string> keys;
    keys.reserve(visibleCols_.size());
    for (const QString &k : visibleCols_) keys.push_back(k.toStdString());
    try {
        platform::Registry::preferences().setStringList(prefsKey().toStdString(), keys);
    } catch (...) {
        // The choice lasts as long as the page.
    }
}

// arriving_ is cleared here, so a value meant for finishLoad has to be set after this call.
void TableMakerState::beginLoad() {
    loading_ = true;
    arriving_.reset();
    error_.reset();
}

// The page and the search stay as they were, so a later load can go on from them.
void TableMakerState::failLoad(QString errorText) {
    error_ = std::move(errorText);
    loading_ = false;
    arriving_.reset();
}

// With arriving_ set, the current page is kept as far as the new row count allows; without it the
// table returns to page 1. The value is used up, so it affects one load only.
void TableMakerState::finishLoad() {
    loading_ = false;
    if (arriving_) {
        arriving_.reset();
        keepPageInRange();
    } else {
        page_ = 1;
    }
}

} // namespace table_maker
