#pragma once
// The list of a store's estimates: searched, sorted, paged and filtered by validity in the
// dialog, and printed, loaded into the cart or cancelled through the sale screen's
// handlers. It reads no table and sends nothing. It keeps no parsed copy of the rows:
// every cell, search and sort reads the row maps, and validity is worked out against the
// platform clock at each rebuild, so an estimate that expires while the list is open
// shows as expired at the next change.
#include "core/utils/json.h"
#include "features/store/pos/held/pos_list_modal.h"
#include "features/store/pos/held/pos_table_maker.h"

#include <QCoroTask>
#include <QDialog>
#include <QPointer>
#include <functional>
#include <vector>

template <typename T> class PosDropdownButton;

namespace pos_estimates_table {

using pos_held_table::TableMakerColumn;

enum class Validity { valid, expired, cancelled, converted };
// "valid", "expired", "cancelled", "converted".
QString validityWord(Validity v);
// Cancelled and converted as stored; otherwise expired once `nowMillis` is past a readable
// expires_at, else valid.
Validity validityOf(const Json &row, qint64 nowMillis);
// The stored status, "open" when missing.
QString statusOf(const Json &row);

// Estimate #, Customer / Phone, Staff, Amount, Status, Valid / Expired, Created; then Action.
const std::vector<TableMakerColumn> &estimateColumns();
const TableMakerColumn &estimateActionColumn();
// The searchable and sortable text of one cell (not what the cell shows).
QString estimateField(const Json &row, const QString &key, qint64 nowMillis);
// What the Staff and Valid / Expired cells show.
QString staffCell(const Json &row);
QString validityCell(const Json &row, qint64 nowMillis);

// Load to cart: an open estimate that has not expired. Cancel: any open one.
bool offersLoad(const Json &row, qint64 nowMillis);
bool offersCancel(const Json &row);

// The validity filter: "all", "valid", "expired".
namespace filter {
inline const QString all = QStringLiteral("all");
inline const QString valid = QStringLiteral("valid");
inline const QString expired = QStringLiteral("expired");
} // namespace filter
bool passesFilter(const Json &row, const QString &filterKey, qint64 nowMillis);

namespace text {
inline const QString kTitlePrefix = QStringLiteral("Estimates ");
inline const QString kValidity = QStringLiteral("Validity");
inline const QString kPrint = QStringLiteral("Print");
inline const QString kLoad = QStringLiteral("Load to cart");
inline const QString kCancel = QStringLiteral("Cancel");
inline const QString kWalkIn = QStringLiteral("Walk-in");
} // namespace text

} // namespace pos_estimates_table

class PosEstimatesModal : public PosListModal {
    Q_OBJECT
public:
    PosEstimatesModal(std::vector<Json> rows, Handler onPrint, Handler onLoad, Handler onCancel,
                      QWidget *parent = nullptr);
    ~PosEstimatesModal() override;

    const QString &validityFilter() const { return validity_; }
    // The current page's rows (indices into the rows handed in); filteredRows() holds
    // the rows after both filters and the sort.
    const std::vector<int> &pageRows() const { return page_; }
    PosDropdownButton<QString> *validityBox() const { return validityBox_; }

    // The validity drop-down's choice.
    void setValidityFilter(const QString &key);

private:
    void addValidityGroup();
    void rebuild() override;
    void rebuildRows(qint64 now);
    void print(int sourceRow);
    void load(int sourceRow);
    void cancel(int sourceRow);

    std::vector<Json> rows_;
    Handler onPrint_;
    Handler onLoad_;
    Handler onCancel_;
    QString validity_ = pos_estimates_table::filter::all;
    std::vector<int> page_;
    PosDropdownButton<QString> *validityBox_ = nullptr;
};

class PosEstimatesDialog {
public:
    using Handler = PosEstimatesModal::Handler;
    // Opens the list modally over `context`'s window (94 % by 88 % of it); a click outside
    // does not close it, Esc does. Ends when the dialog has closed. Print and Load to cart
    // close it and then run their handler; Cancel runs its handler and then closes it if
    // it is still open.
    static QCoro::Task<void> show(QPointer<QWidget> context, std::vector<Json> rows, Handler onPrint, Handler onLoad,
                                  Handler onCancel);
};
