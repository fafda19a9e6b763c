#pragma once
// The point of sale's searchable, sortable, paged list tables (held orders, estimates):
// the columns and operators, the search test, sorting, paging, the footer and title
// counts and the width rule, with no widgets. Rows stay the caller's: the state works on
// row indices and asks a field-text function for the text of one cell.
//
// The back-office list pages have their own, larger table-maker with records of the same
// names; these live in their own namespace so both fit in one program.
#include <QAbstractTableModel>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace pos_held_table {

struct TableMakerColumn {
    QString key;
    QString label;
    bool orderable = true;
    double width = 0;  // logical pixels at scale 1
};

struct TableMakerOperator {
    QString key;
    QString label;
};

namespace op {
inline const QString like = QStringLiteral("like");
inline const QString equals = QStringLiteral("equals");
inline const QString notEquals = QStringLiteral("not_equals");
inline const QString greaterThan = QStringLiteral("greater_than");
inline const QString lessThan = QStringLiteral("less_than");
} // namespace op

// Like, Equals, Not Equals, Greater Than, Less Than: the menu's order.
const std::vector<TableMakerOperator> &operators();
// 10, 25, 50, 100.
const std::vector<int> &pageSizes();

// How a column's field texts compare when the table is sorted by it.
enum class SortKind { number, dateTime, text };

// The number in a text for Greater Than and Less Than: every character but digits, points
// and minus signs dropped, the rest read as an optional minus, digits and at most one point.
std::optional<double> numberIn(const QString &text);
// The operator test of one field text against the search text (both trimmed and
// lower-cased); an empty search matches everything, an unknown operator works as Like.
bool match(const QString &field, const QString &search, const QString &op);

// An ISO-8601 date and time ("2025-03-08T14:05:00", with an optional fraction and zone);
// none when the text does not read.
std::optional<QDateTime> readIsoDateTime(const QString &text);
// The instant a text sorts by; one that does not read is 1 January 1970, 00:00 local time.
qint64 sortInstant(const QString &text);
// "dd MMM yyyy, hh:mm AM" in English; a time with a zone is shown in UTC, one without as
// written. "—" when the text does not read.
QString dateTimeText(const QString &isoText);

// The width rule: W the sum of the column widths, A the width offered. The table is
// max(W, A) wide and every column scales by that over W; below W it keeps W and scrolls.
struct TableWidth {
    double width = 0;
    double scale = 1;
    bool scrolls = false;
};
TableWidth tableWidth(double minWidth, double offered);

struct Footer {
    int first = 0;
    int last = 0;
    int count = 0;
    int page = 1;
    int lastPage = 1;
    bool canGoBack() const { return page > 1; }
    bool canGoOn() const { return page < lastPage; }
    QString showingText() const;  // "Showing 1 to 25 of 26 entries"
    QString pageText() const;     // "Page 1 / 2"
};

// One table's state: the search, the sort and the page. Every change but the page
// buttons returns to page 1, so the page never passes the last one.
class TableMakerState {
public:
    using FieldText = std::function<QString(int row, const QString &key)>;
    using Keep = std::function<bool(int row)>;

    TableMakerState(std::vector<TableMakerColumn> columns, TableMakerColumn actionColumn,
                    QHash<QString, SortKind> sortKinds, QString searchColumn, QString sortColumn);

    const std::vector<TableMakerColumn> &columns() const { return columns_; }
    const TableMakerColumn &actionColumn() const { return action_; }

    const QString &searchText() const { return searchText_; }
    const QString &searchColumn() const { return searchColumn_; }
    const QString &operatorKey() const { return operator_; }
    const QString &sortColumn() const { return sortColumn_; }
    const QString &sortDirection() const { return sortDirection_; }  // "A" or "D"
    int pageSize() const { return pageSize_; }
    int page() const { return page_; }

    void setSearchText(QString text);
    void setSearchColumn(QString key);
    void setOperator(QString key);
    void setPageSize(int size);
    // A control of the dialog's own changed what is listed: back to page 1.
    void toFirstPage() { page_ = 1; }
    // The sorted column flips its direction; another one becomes the sort, ascending.
    void toggleSort(const QString &key);
    // The page buttons; they leave the page alone past either end.
    void previousPage(int filteredCount);
    void nextPage(int filteredCount);

    // The rows (0..rowCount-1) that `keep` keeps and the search passes, sorted.
    std::vector<int> filtered(int rowCount, const FieldText &field, const Keep &keep = {}) const;
    // The current page's slice of the filtered rows.
    std::vector<int> pageRows(const std::vector<int> &filtered) const;
    int lastPage(int filteredCount) const;
    Footer footer(int filteredCount) const;
    // prefix + "(" + rows on the page + "/" + filtered rows + ")".
    QString title(const QString &prefix, int filteredCount) const;
    // "Search In " + the search column's label.
    QString searchCaption() const;
    QString searchColLabel() const;
    // The sum of every width, the action column's too.
    double tableMinWidth() const;

private:
    SortKind kindOf(const QString &key) const;

    std::vector<TableMakerColumn> columns_;
    TableMakerColumn action_;
    QHash<QString, SortKind> sortKinds_;
    QString searchText_;
    QString searchColumn_;
    QString operator_ = op::like;
    QString sortColumn_;
    QString sortDirection_ = QStringLiteral("D");
    int pageSize_ = 25;
    int page_ = 1;
};

// The current page for a view: one row per row of the page and one column per table
// column, the action column last. The cells come from the owner's function.
class TableMakerPageModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // The source row of a page row (an int), in every column.
    static constexpr int SourceRowRole = Qt::UserRole;
    // A second line below the display text (the phone under the name).
    static constexpr int SecondLineRole = Qt::UserRole + 1;

    using Cell = std::function<QVariant(int sourceRow, const QString &columnKey, int role)>;

    TableMakerPageModel(std::vector<TableMakerColumn> columns, Cell cell, QObject *parent = nullptr);

    void setPage(std::vector<int> sourceRows);
    const std::vector<int> &page() const { return rows_; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    std::vector<TableMakerColumn> columns_;
    Cell cell_;
    std::vector<int> rows_;
};

} // namespace pos_held_table
