#pragma once
// The table maker list pattern of the store's list pages: a store's whole list held in
// memory, searched with seven operators, sorted, paged and shown in the columns the user
// chose. This module is the part without a screen: the column, search-column and
// operator records, the page state with its operations, and the rules on which the
// pages differ, as options. The page frame that shows it is TableMakerFrame.
#include <QColor>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QWidget;

namespace table_maker {

// ---- Records: constant lists of a page, built into it, never stored.

struct TableMakerColumn {
    QString key;             // unique within the page: visibility, sorting and search
    QString label;           // header text and Page View entry
    bool orderable = false;  // a click on the header sorts by it
    double width = 0;        // natural width of its cells, in logical pixels
    bool defaultVisible = true;
    // Its cells hold controls that cannot be cut: a table that shrinks to fit leaves
    // them at their natural width and takes the room from the other columns.
    bool keepsWidth = false;
};

struct TableMakerSearchColumn {
    QString key;  // the column key whose cell text is searched
    QString label;
    QString inputType = QStringLiteral("text");  // "text" or "number" ("date" on the orders page)
};

enum class OperatorIcon { star, bars, barredCircle, chevronRight, chevronLeft, doubleChevronRight, doubleChevronLeft };

struct TableMakerOperator {
    QString key;
    QString label;
    OperatorIcon icon = OperatorIcon::star;
};

// The operator keys, in the order every page offers them.
namespace op {
inline const QString like = QStringLiteral("like");
inline const QString equals = QStringLiteral("equals");
inline const QString notEquals = QStringLiteral("not_equals");
inline const QString greaterThan = QStringLiteral("greater_than");
inline const QString lessThan = QStringLiteral("less_than");
inline const QString greaterThanOrEqualTo = QStringLiteral("greater_than_or_equal_to");
inline const QString lessThanOrEqualTo = QStringLiteral("less_than_or_equal_to");
} // namespace op

// The seven operators with the product list's labels and icons.
const std::vector<TableMakerOperator> &standardOperators();
// The same keys and icons, the two inclusive comparisons labelled "≥" and "≤".
const std::vector<TableMakerOperator> &symbolOperators();
// The icon of `key` in `operators`; the star for a key that is not there.
OperatorIcon operatorIcon(const std::vector<TableMakerOperator> &operators, const QString &key);

// ---- The rules on which the pages differ.

// How a numeric cell and search text are read as numbers.
enum class NumberReading {
    commasRemoved,  // every comma dropped first: "1,200" reads 1200
    asWritten,      // as they stand: "1,200" is no number
};
// What a numeric column does when either side is no number.
enum class NonNumberMatch {
    likeOnly,   // only `like` matches, by substring; the other operators match nothing
    substring,  // every operator matches by substring
};
enum class SortRule {
    perColumn,        // the page's key per column (TableMakerRowRules::sortKey)
    numbersElseText,  // every column alike: the empty text, then numbers, then lower-cased texts
};
enum class Scaling {
    clamped,   // the table fills the width offered, its cells scaled within 0.62..1.35
    // Cells grow to fill the width offered and shrink down to the page's `minScale`; a
    // table wider than that scrolls sideways under an always-visible bar.
    growOnly,
};
enum class PageViewStyle {
    titled,   // 220 wide, titled "Page View", 2 below the button; every tick can be cleared
    compact,  // at least 200 wide, no title, 4 below; the last tick cannot be cleared
};

struct MatchRules {
    NumberReading numbers = NumberReading::commasRemoved;
    NonNumberMatch nonNumbers = NonNumberMatch::likeOnly;
};

// The text as a decimal number (sign, decimal point and exponent allowed, blanks around
// ignored), read by the rule; none when it is not one.
std::optional<double> readNumber(const QString &text, NumberReading reading);

// Whether a record whose cell text is `cell` passes the search `search` with operator
// `op`; `numeric` is the page's decision for the search column.
bool matchOp(const QString &cell, const QString &search, const QString &op, bool numeric, MatchRules rules);

// What matchOp reads of one side, read once: the lowered text and, for a numeric
// column, the number. A list keeps these per record and per search column.
struct MatchKey {
    QString lowered;
    std::optional<double> number;
    static MatchKey of(const QString &text, bool numeric, NumberReading reading);
};
// matchOp on keys read beforehand: the same answer for the same texts.
bool matchKeys(const MatchKey &cell, const MatchKey &search, const QString &op, bool numeric, MatchRules rules);

// What a record sorts by for one column: compared by rank, then number, then text (code
// unit by code unit), then the tie-break.
struct SortKey {
    int rank = 0;
    double number = 0;
    QString text;
    int64_t tie = 0;

    static SortKey ofNumber(double value, int64_t tie = 0) { return {0, value, {}, tie}; }
    // Lower-case the text first where the column compares without regard to case.
    static SortKey ofText(QString text, int64_t tie = 0) { return {0, 0, std::move(text), tie}; }
};
// Negative, zero or positive.
int compare(const SortKey &a, const SortKey &b);
// The total order that "numbers as numbers, else lower-cased texts" stands for: the
// empty text first, then numbers, then the other texts (the pairwise rule alone is no
// order once numbers and texts mix).
SortKey numbersElseTextKey(const QString &cellText, NumberReading reading);

struct Scale {
    double factor = 1;       // every cell is its natural width times this
    double keptFactor = 1;   // the same for the columns that keep their width (never below 1)
    double tableWidth = 0;   // the width the table is drawn
    bool horizontalScroll = false;
    double of(double natural, bool keepsWidth) const { return natural * (keepsWidth ? keptFactor : factor); }
};
// The table's scale for its natural width and the width the body offers. growOnly cells
// shrink to fit down to `minScale`, all but `keptWidth` of the natural width (the columns
// that keep theirs); narrower than that, the table scrolls sideways.
Scale scaleFor(Scaling scaling, double naturalWidth, double availableWidth, double minScale = 1,
               double keptWidth = 0);

// The paging footer's numbers.
struct Footer {
    int first = 0;
    int last = 0;
    int total = 0;
    int page = 1;
    int lastPage = 1;
    bool previousEnabled = false;
    bool nextEnabled = false;

    QString showingText() const;  // "Showing 1 to 25 of 26 entries"
    QString pageText() const;     // "Page 1 / 2"
};
int lastPageFor(int count, int pageSize);
// [start, end) of the page's rows among `count`.
std::pair<int, int> pageSlice(int page, int pageSize, int count);
Footer footerFor(int page, int pageSize, int count);

inline const std::vector<int> &pageSizes() {
    static const std::vector<int> sizes{10, 25, 50, 100};
    return sizes;
}

// ---- What each page sets.

struct TableMakerConfig {
    // Texts: the title, the words after the record count, and whether load errors show.
    QString title;
    QString counterWords;
    bool showLoadErrors = true;
    // Columns in display order, and the action column that ends every row.
    std::vector<TableMakerColumn> columns;
    QString actionLabel = QStringLiteral("Action");
    double actionWidth = 168;
    bool actionKeepsWidth = false;  // as TableMakerColumn::keepsWidth
    // The width the action column adds to the natural table width, when not its own.
    std::optional<double> actionWidthInTable;
    int rowHeight = 56;  // a body row, its 8 px padding above and below included
    // Search.
    std::vector<TableMakerSearchColumn> searchColumns;
    QString defaultSearchColumn;
    QString searchHint = QStringLiteral("Search..");
    bool hintFollowsSearchColumn = false;  // "Search " + the search column's label + ".."
    // Which search columns compare as numbers; unset: those of inputType "number".
    std::function<bool(const QString &key)> numericSearchColumn;
    MatchRules match;
    SortRule sortRule = SortRule::perColumn;
    // Defaults of a new page.
    int defaultPageSize = 25;
    QString defaultSortColumn;
    QString defaultSortDirection = QStringLiteral("A");
    Scaling scaling = Scaling::clamped;
    double minScale = 1;  // growOnly: the narrowest factor before the table scrolls sideways
    // The column chooser; with a prefix the choice is saved per store under prefix + id.
    PageViewStyle pageView = PageViewStyle::titled;
    QString prefsKeyPrefix;
    // The add button; no label: no button.
    QString addLabel = QStringLiteral("Add");
    std::vector<TableMakerOperator> operators = standardOperators();
    bool plainOperatorMenuIcons = false;  // the menu shows the star for `like`, bars for the rest
    bool highlightSearchColumn = true;    // the search column's header in blue
    // Headers that also turn blue for another search column: (column key, search column key).
    std::vector<std::pair<QString, QString>> headerAlsoHighlightedBy;
    // The header bar's count or sync message beside the title.
    bool showHeaderStatus = true;
    // A pale amber band of small text right under the header bar; empty: none.
    QString notice;
    // A button under a failed load's text that loads again; no label: no button.
    QString retryLabel;
};

// ---- What a body cell shows.

struct CellBadge {
    QString text;
    QColor foreground;
    QColor background;
};

struct CellContent {
    enum class Weight { normal, semiBold, bold, extraBold };
    QString text;
    Weight weight = Weight::normal;
    std::optional<QColor> color;  // else the body text colour
    int pixelSize = 13;
    int maxLines = 1;  // elided after that
    QString subText;   // a small grey line under the text
    std::optional<CellBadge> badge;  // a small rounded badge in place of the text
    QPixmap image;     // a picture in place of the text
    QSize imageSize;
    double imageOpacity = 1;
    bool link = false;  // a click runs the page's cell action
};

// ---- The page state.

class TableMakerState {
public:
    static inline const QString kAscending = QStringLiteral("A");
    static inline const QString kDescending = QStringLiteral("D");

    explicit TableMakerState(TableMakerConfig config);
    virtual ~TableMakerState();
    TableMakerState(const TableMakerState &) = delete;
    TableMakerState &operator=(const TableMakerState &) = delete;

    const TableMakerConfig &config() const { return config_; }

    bool loading() const { return loading_; }
    const std::optional<QString> &errorText() const { return error_; }
    const QString &appliedSearch() const { return appliedSearch_; }
    const QString &searchColumn() const { return searchColumn_; }
    const QString &operatorKey() const { return operator_; }
    int pageSize() const { return pageSize_; }
    int page() const { return page_; }
    const QString &sortColumn() const { return sortColumn_; }
    const QString &sortDirection() const { return sortDirection_; }
    // The visible column keys in the order they were chosen (display follows column order).
    const std::vector<QString> &visibleCols() const { return visibleCols_; }
    bool colVisible(const QString &key) const;
    // The visible columns in display order.
    std::vector<const TableMakerColumn *> shownColumns() const;
    const TableMakerColumn *column(const QString &key) const;

    // The search field's text, apart from the applied search.
    const QString &fieldText() const { return fieldText_; }
    void setFieldText(QString text) { fieldText_ = std::move(text); }
    int64_t storeId() const { return storeId_; }
    void setStoreId(int64_t id) { storeId_ = id; }

    // Applies the field's text, trimmed (blank removes the filter), and goes to page 1.
    void runSearch();
    // Take effect at once on the applied search and keep the page, unless it would
    // then be beyond the last page.
    virtual void setSearchColumn(const QString &key);
    void setOperator(const QString &key);
    // Always back to page 1, also for the current size.
    void setPageSize(int size);
    void previousPage();
    void nextPage();
    // A header click: the sort column's direction flips, another orderable column sorts
    // ascending; a column that is not orderable changes nothing. The page is kept.
    virtual void toggleSort(const QString &key);
    // Ticks or clears a column of the Page View menu; false when nothing changed (the
    // compact menu keeps its last tick).
    bool toggleColumn(const QString &key, bool visible);

    QString searchColLabel() const;
    virtual QString searchHint() const;
    OperatorIcon currentOperatorIcon() const;
    bool searchColumnNumeric() const;
    // Whether a column's header shows in blue for the current search column.
    bool headerHighlighted(const QString &columnKey) const;
    bool matchOp(const QString &cell, const QString &search, const QString &op, bool numeric) const;

    // The action column plus every visible column, at natural width.
    double tableWidth() const;
    Scale scale(double availableWidth) const;

    int lastPage() const { return lastPageFor(filteredCount(), pageSize_); }
    Footer footer() const { return footerFor(page_, pageSize_, filteredCount()); }

    // The saved column choice (pages with a key prefix); every failure of the store is ignored.
    bool savesColumns() const { return !config_.prefsKeyPrefix.isEmpty(); }
    QString prefsKey() const;
    void loadPageViewPrefs();
    void savePageViewPrefs() const;

    // A load: the loading flag on and the error gone; a failure keeps the records.
    void beginLoad();
    void failLoad(QString errorText);
    // While a large read still brings records: how many it has read and about how many
    // the whole list holds. The records shown meanwhile are the first ones read.
    struct Arriving {
        int read = 0;
        int expected = 0;
    };
    const std::optional<Arriving> &arriving() const { return arriving_; }
    void setArriving(Arriving arriving) { arriving_ = arriving; }

    virtual int recordCount() const = 0;
    virtual int filteredCount() const = 0;

    // What one rebuild shows, computed once per rebuild from the full list.
    enum class Body { spinner, error, table, empty };
    virtual void refresh() = 0;
    Body shownBody() const { return shownBody_; }
    const Footer &shownFooter() const { return shownFooter_; }
    virtual int shownRowCount() const = 0;
    virtual QString shownCellText(int row, const QString &key) const = 0;
    virtual CellContent shownCell(int row, const QString &key) const = 0;
    virtual std::optional<QColor> shownRowTint(int row) const = 0;
    virtual QWidget *makeShownActionCell(int row, QWidget *parent) const = 0;
    virtual void activateShownCell(int row, const QString &key) const = 0;

protected:
    void finishLoad();
    void setShown(Body body, Footer footer) {
        shownBody_ = body;
        shownFooter_ = footer;
    }
    void keepPageInRange();

    TableMakerConfig config_;
    bool loading_ = true;
    std::optional<Arriving> arriving_;
    std::optional<QString> error_;
    QString appliedSearch_;
    QString searchColumn_;
    QString operator_ = op::like;
    int pageSize_;
    int page_ = 1;
    QString sortColumn_;
    QString sortDirection_;
    std::vector<QString> visibleCols_;
    QString fieldText_;
    int64_t storeId_ = 0;
    Body shownBody_ = Body::spinner;
    Footer shownFooter_;
};

// How a page reads and shows its records of type R.
template <typename R> struct TableMakerRowRules {
    // The text search and sort work on; an unknown key gives the empty text.
    std::function<QString(const R &, const QString &key)> cellText;
    // SortRule::perColumn: the record's key for a sort column.
    std::function<SortKey(const R &, const QString &key)> sortKey;
    // The body cell; unset: the cell text.
    std::function<CellContent(const R &, const QString &key)> cellContent;
    // A row colour of the page's own (the product list's archived rows).
    std::function<std::optional<QColor>(const R &)> rowTint;
    // The action cell of a row (index on the page, 0-based).
    std::function<QWidget *(const R &, int index, QWidget *parent)> actionCell;
    // A click on a cell whose content is a link.
    std::function<void(const R &, const QString &key)> cellActivated;
};

template <typename R> class TableMaker : public TableMakerState {
public:
    TableMaker(TableMakerConfig config, TableMakerRowRules<R> rules)
        : TableMakerState(std::move(config)), rules_(std::move(rules)) {}

    const std::vector<R> &records() const { return *records_; }
    // A completed load: the records replace the old ones and the page goes back to 1.
    void setRecords(std::vector<R> records) {
        records_ = std::make_shared<const std::vector<R>>(std::move(records));
        derived_ = Derived{};
        finishLoad();
    }
    // The first records of a read that brings more: shown at once, on the first page;
    // the search, sort and page chosen meanwhile stay when setRecords brings the rest.
    void setFirstRecords(std::vector<R> records, int expected) {
        records_ = std::make_shared<const std::vector<R>>(std::move(records));
        derived_ = Derived{};
        finishLoad();
        arriving_ = Arriving{recordCount(), expected};
    }

    QString cellText(const R &record, const QString &key) const {
        return rules_.cellText ? rules_.cellText(record, key) : QString();
    }

    // The records that pass the applied search, sorted.
    std::vector<const R *> filtered() const {
        const std::vector<uint32_t> &order = shownOrder();
        std::vector<const R *> out;
        out.reserve(order.size());
        for (uint32_t i : order) out.push_back(&(*records_)[i]);
        return out;
    }
    int filteredCount() const override { return int(shownOrder().size()); }
    // The current page's slice of filtered().
    std::vector<const R *> pageRows() const { return pageOf(shownOrder()); }

    int recordCount() const override { return int(records_->size()); }

    void refresh() override {
        shownRecords_ = records_;
        const std::vector<uint32_t> &order = shownOrder();
        const int n = int(order.size());
        shownRows_ = pageOf(order);
        Body body = Body::empty;
        if (loading_) body = Body::spinner;
        else if (config_.showLoadErrors && error_) body = Body::error;
        else if (n > 0) body = Body::table;
        setShown(body, footerFor(page_, pageSize_, n));
    }
    int shownRowCount() const override { return int(shownRows_.size()); }
    const R *shownRecord(int row) const {
        return row >= 0 && row < int(shownRows_.size()) ? shownRows_[size_t(row)] : nullptr;
    }
    QString shownCellText(int row, const QString &key) const override {
        const R *r = shownRecord(row);
        return r ? cellText(*r, key) : QString();
    }
    CellContent shownCell(int row, const QString &key) const override {
        const R *r = shownRecord(row);
        if (!r) return {};
        if (rules_.cellContent) return rules_.cellContent(*r, key);
        CellContent c;
        c.text = cellText(*r, key);
        return c;
    }
    std::optional<QColor> shownRowTint(int row) const override {
        const R *r = shownRecord(row);
        return r && rules_.rowTint ? rules_.rowTint(*r) : std::nullopt;
    }
    QWidget *makeShownActionCell(int row, QWidget *parent) const override {
        const R *r = shownRecord(row);
        return r && rules_.actionCell ? rules_.actionCell(*r, row, parent) : nullptr;
    }
    void activateShownCell(int row, const QString &key) const override {
        const R *r = shownRecord(row);
        if (r && rules_.cellActivated) rules_.cellActivated(*r, key);
    }

private:
    // What a search and a sort read of each record, made once per load and per column,
    // and the last filter and order, so that a page click only cuts, a sort click only
    // sorts the matches and a new search only matches.
    // A sort column's keys, made for the records a sort has ordered so far: a sort orders
    // the matches only, so a narrow search makes few.
    struct SortKeys {
        QString column;
        std::vector<SortKey> keys;
        std::vector<bool> made;
        size_t left = 0;  // records without their key yet
    };
    struct Derived {
        std::deque<std::pair<QString, std::vector<MatchKey>>> matchKeys;  // per search column
        std::deque<SortKeys> sortKeys;                                    // per sort column
        bool filterValid = false;
        QString search, column, op;
        bool numeric = false;
        std::vector<uint32_t> matches;  // ascending positions
        bool orderValid = false;
        QString sortColumn, sortDirection;
        std::vector<uint32_t> order;
    };

    template <typename K>
    static const std::vector<K> *cached(const std::deque<std::pair<QString, std::vector<K>>> &all, const QString &key) {
        for (const auto &[k, v] : all)
            if (k == key) return &v;
        return nullptr;
    }

    const std::vector<MatchKey> &matchKeysFor(const QString &column, bool numeric) const {
        const QString slot = numeric ? QStringLiteral("#") + column : column;
        if (const auto *hit = cached(derived_.matchKeys, slot)) return *hit;
        std::vector<MatchKey> keys;
        keys.reserve(records_->size());
        for (const R &r : *records_) keys.push_back(MatchKey::of(cellText(r, column), numeric, config_.match.numbers));
        derived_.matchKeys.emplace_back(slot, std::move(keys));
        return derived_.matchKeys.back().second;
    }

    // The keys of `column`, made at least for the records at `needed`.
    const std::vector<SortKey> &sortKeysFor(const QString &column, const std::vector<uint32_t> &needed) const {
        SortKeys *slot = nullptr;
        for (SortKeys &k : derived_.sortKeys)
            if (k.column == column) slot = &k;
        if (!slot) {
            const size_t n = records_->size();
            slot = &derived_.sortKeys.emplace_back();
            slot->column = column;
            slot->keys.resize(n);
            slot->made.assign(n, false);
            slot->left = n;
        }
        for (size_t i = 0; slot->left > 0 && i < needed.size(); ++i) {
            const uint32_t at = needed[i];
            if (slot->made[at]) continue;
            const R &r = (*records_)[at];
            slot->keys[at] = config_.sortRule == SortRule::numbersElseText
                                 ? numbersElseTextKey(cellText(r, column), config_.match.numbers)
                                 : rules_.sortKey(r, column);
            slot->made[at] = true;
            --slot->left;
        }
        return slot->keys;
    }

    const std::vector<uint32_t> &matches() const {
        Derived &d = derived_;
        const bool numeric = !appliedSearch_.isEmpty() && searchColumnNumeric();
        if (d.filterValid && d.search == appliedSearch_ && d.column == searchColumn_ && d.op == operator_ &&
            d.numeric == numeric)
            return d.matches;
        d.filterValid = true;
        d.orderValid = false;
        d.search = appliedSearch_;
        d.column = searchColumn_;
        d.op = operator_;
        d.numeric = numeric;
        d.matches.clear();
        const uint32_t n = uint32_t(records_->size());
        if (appliedSearch_.isEmpty()) {
            d.matches.resize(n);
            for (uint32_t i = 0; i < n; ++i) d.matches[i] = i;
            return d.matches;
        }
        const std::vector<MatchKey> &keys = matchKeysFor(searchColumn_, numeric);
        const MatchKey needle = MatchKey::of(appliedSearch_, numeric, config_.match.numbers);
        for (uint32_t i = 0; i < n; ++i)
            if (matchKeys(keys[i], needle, operator_, numeric, config_.match)) d.matches.push_back(i);
        return d.matches;
    }

    // Stable, so records whose keys are equal keep the order they were loaded in.
    const std::vector<uint32_t> &shownOrder() const {
        const std::vector<uint32_t> &hits = matches();
        Derived &d = derived_;
        if (d.orderValid && d.sortColumn == sortColumn_ && d.sortDirection == sortDirection_) return d.order;
        d.orderValid = true;
        d.sortColumn = sortColumn_;
        d.sortDirection = sortDirection_;
        d.order = hits;
        if (sortColumn_.isEmpty() || d.order.size() < 2) return d.order;
        if (config_.sortRule == SortRule::perColumn && !rules_.sortKey) return d.order;
        const std::vector<SortKey> &keys = sortKeysFor(sortColumn_, d.order);
        const bool descending = sortDirection_ == kDescending;
        std::stable_sort(d.order.begin(), d.order.end(), [&keys, descending](uint32_t a, uint32_t b) {
            const int c = compare(keys[a], keys[b]);
            return descending ? c > 0 : c < 0;
        });
        return d.order;
    }

    std::vector<const R *> pageOf(const std::vector<uint32_t> &order) const {
        const auto [start, end] = pageSlice(page_, pageSize_, int(order.size()));
        std::vector<const R *> out;
        out.reserve(size_t(end - start));
        for (int i = start; i < end; ++i) out.push_back(&(*records_)[order[size_t(i)]]);
        return out;
    }

    TableMakerRowRules<R> rules_;
    std::shared_ptr<const std::vector<R>> records_ = std::make_shared<const std::vector<R>>();
    // What the last rebuild shows: the rows point into the list they were taken from.
    std::shared_ptr<const std::vector<R>> shownRecords_ = records_;
    std::vector<const R *> shownRows_;
    mutable Derived derived_;
};

} // namespace table_maker
