#pragma once
// The list of a store's held bills: searched, sorted and paged in the dialog, and
// resumed or deleted through the sale screen's handlers. It reads no table and sends
// nothing; the rows are the ones handed in, parsed once when it opens.
#include "core/utils/json.h"
#include "features/store/pos/held/pos_list_modal.h"
#include "features/store/pos/held/pos_table_maker.h"

#include <QCoroTask>
#include <QDialog>
#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

namespace pos_held_table {

// One held_orders row as the list shows it. Amount and item count come from cart_json
// (with the note's first number when the cart sums to nothing), never from the row's
// net_payable or item_count.
struct HeldRow {
    Json raw;  // what the handlers receive
    int64_t localId = 0;
    QString customerName;
    QString phone;
    int itemCount = 0;
    double amount = 0;
    QString note;
    QString createdAt;

    static HeldRow fromMap(const Json &row);
};

// Hold #, Customer / Phone, Items, Amount, Note, Held At; then Action.
const std::vector<TableMakerColumn> &heldColumns();
const TableMakerColumn &heldActionColumn();
// The searchable and sortable text of one cell (not what the cell shows).
QString heldField(const HeldRow &row, const QString &key);

namespace text {
inline const QString kTitlePrefix = QStringLiteral("Held Orders ");
inline const QString kNoMatch = QStringLiteral("No matching records found");
inline const QString kResume = QStringLiteral("Resume");
inline const QString kDelete = QStringLiteral("Delete");
inline const QString kNoPhone = QStringLiteral("No phone");
inline const QString kWalkIn = QStringLiteral("Walk-in");
} // namespace text

} // namespace pos_held_table

class PosHeldOrdersModal : public PosListModal {
    Q_OBJECT
public:
    PosHeldOrdersModal(std::vector<Json> rows, Handler onResume, Handler onDelete, QWidget *parent = nullptr);
    ~PosHeldOrdersModal() override;

    const std::vector<pos_held_table::HeldRow> &parsed() const { return parsed_; }
    // The current page's rows (source indices).
    pos_held_table::TableMakerPageModel *pageModel() const { return model_; }

private:
    void rebuild() override;
    void rebuildRows();
    void resume(int sourceRow);
    void remove(int sourceRow);
    QVariant cell(int sourceRow, const QString &key, int role) const;

    std::vector<pos_held_table::HeldRow> parsed_;
    Handler onResume_;
    Handler onDelete_;
    pos_held_table::TableMakerPageModel *model_ = nullptr;
};

class PosHeldOrdersDialog {
public:
    using Handler = PosHeldOrdersModal::Handler;
    // Opens the list modally over `context`'s window (94 % by 88 % of it); a click outside
    // does not close it, Esc does. Ends when the dialog has closed. "Resume" closes it and
    // then runs its handler; "Delete" runs its handler and then closes it if still open.
    static QCoro::Task<void> show(QPointer<QWidget> context, std::vector<Json> rows, Handler onResume,
                                  Handler onDelete);
};
