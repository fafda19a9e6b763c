#pragma once
// The orders page's table state on the table maker core: the store's orders with the
// selected status card, the server's counts, the page's search and sort rules, and what
// one rebuild shows. No screen.
#include "core/utils/json.h"
#include "core/widgets/table/table_maker.h"
#include "features/store/orders/orders_query.h"

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace store_orders_detail {

// The table rules of the page, as options of the table maker core.
table_maker::TableMakerConfig config();
// The plain body cell of an order for a column key.
table_maker::CellContent cellContent(const Json &order, const QString &column);

} // namespace store_orders_detail

class StoreOrdersState : public table_maker::TableMakerState {
public:
    static inline const QString kSearchHint = QStringLiteral("Search..");
    static inline const QString kDateHint = QStringLiteral("yyyy-mm-dd");
    static inline const QString kTypeHint = QStringLiteral("POS / online");

    StoreOrdersState();

    const std::vector<Json> &records() const { return *records_; }
    // A completed load: the records, the loading flag off, page 1.
    void setRecords(std::vector<Json> records);
    // The read of a background sync: the records and the counts, the page kept.
    void replaceRecords(std::vector<Json> records, orders_query::Counts counts);
    // A read that failed: the loading flag off and the failure's text kept, the records too.
    void failRead(QString errorText);

    const QString &statusKey() const { return statusKey_; }
    // A card tap: that card's filter, page 1.
    void selectStatus(const QString &key);
    const orders_query::Counts &serverCounts() const { return serverCounts_; }
    void setServerCounts(orders_query::Counts counts) { serverCounts_ = std::move(counts); }
    std::vector<orders_query::OrderStatusCard> statusCards() const;

    // A picked day: the field and the applied search become that day's text, the
    // search column Created_At, page 1.
    void applyPickedDate(const QString &day);
    // Runs when the search-column menu chooses Created_At.
    std::function<void()> onDateColumnChosen;

    orders_query::Query query() const;
    // As orders_query::filteredOrders, from the keys kept since the last load.
    std::vector<const Json *> filtered() const;
    std::vector<const Json *> pageRows() const;

    // Table maker overrides: the header tap also goes to page 1, the hint follows the
    // search column, and choosing Created_At asks for the date picker.
    void toggleSort(const QString &key) override;
    void setSearchColumn(const QString &key) override;
    QString searchHint() const override;

    int recordCount() const override { return int(records_->size()); }
    int filteredCount() const override { return int(shownOrder().size()); }
    void refresh() override;
    int shownRowCount() const override { return int(shownRows_.size()); }
    const Json *shownRecord(int row) const;
    QString shownCellText(int row, const QString &key) const override;
    table_maker::CellContent shownCell(int row, const QString &key) const override;
    // Odd rows of the page very light blue-grey, the others white.
    std::optional<QColor> shownRowTint(int row) const override;
    QWidget *makeShownActionCell(int row, QWidget *parent) const override;
    void activateShownCell(int, const QString &) const override {}
    // The widget over a body cell of the current page: Order Id with Print Invoice, the
    // detail and shipping boxes, Creator; none for a cell painted as text.
    QWidget *makeCellWidget(int row, const QString &key, QWidget *parent) const;
    static bool hasCellWidget(const QString &key);

    // The row buttons: "Print Invoice" and "Action", with a copy of the row's order.
    std::function<void(const Json &order)> onPrintInvoice;
    std::function<void(const Json &order)> onOrderAction;

    // The saved column choice, under "orders_page_view_cols_" and the store id: one text
    // holding the JSON array of the visible keys. Failures of the store are ignored.
    std::string columnsPrefsKey() const;
    void loadColumnChoice();
    void saveColumnChoice() const;
    // The choice a stored text gives (order_table::decodeVisibleCols); false: no change.
    bool applySavedColumns(const std::optional<std::string> &stored);
    // The Page View toggle: the key added when missing, removed when present.
    void toggleVisibleCol(const QString &key);

private:
    // What the cards, the search and the sort read of each order, made once per load (a
    // search or sort column's on its first use), and the last filter and order: a page
    // click only cuts, a sort click sorts the matches, a typed key matches again.
    struct Derived {
        bool made = false;
        std::vector<QString> channels, states;
        orders_query::Counts localCounts;
        std::deque<std::pair<QString, std::vector<orders_query::MatchSide>>> fields;
        std::deque<std::pair<QString, std::vector<table_maker::SortKey>>> sortKeys;
        bool createdMade = false;
        std::vector<int64_t> created;  // ms, for the default order; made on its first use
        bool filterValid = false;
        QString status, search, column, op;
        std::vector<uint32_t> matches;
        bool orderValid = false;
        QString sortColumn, sortDirection;
        std::vector<uint32_t> order;
    };
    void forgetDerived() { derived_ = Derived{}; }
    const Derived &base() const;
    const std::vector<orders_query::MatchSide> &fieldSides(const QString &column) const;
    const std::vector<uint32_t> &matches() const;
    const std::vector<uint32_t> &shownOrder() const;

    std::shared_ptr<const std::vector<Json>> records_ = std::make_shared<const std::vector<Json>>();
    // What the last rebuild shows: the rows point into the list they were taken from.
    std::shared_ptr<const std::vector<Json>> shownRecords_ = records_;
    std::vector<const Json *> shownRows_;
    QString statusKey_ = QStringLiteral("all");
    orders_query::Counts serverCounts_;
    mutable Derived derived_;
};
