#pragma once
// The store's product units kept from inside a product form: the "Manage Product Unit"
// modal (list, add, edit, delete, pick) and the add/edit unit dialog. Every change is
// written locally at once and queued for the marketplace; the form's lookups are read
// again afterwards and a new or picked unit is handed to the picker that asked.
#include "core/utils/json.h"
#include "features/store/catalog/named_item_dialog.h"
#include "features/store/products/rules/product_lookups_target.h"

#include <QCoroTask>
#include <QDialog>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class BusySpinner;
class DecoratedField;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedLayout;

namespace product_unit_dialogs {

inline constexpr const char *kNote =
    "Add or manage product units here. New units are applied to the product form automatically.";
inline constexpr const char *kEmptyText = "No units yet. Add New Unit.";

// The `unit.upsert` payload of the dialog's texts, in wire order: id (edit only), name,
// full_name, decimal_places (the trimmed text as a whole number, else 0), product_count 0
// (new unit only).
Json unitPayload(const std::optional<Json> &row, const QString &symbol, const QString &formalName,
                 const QString &decimals);
// "Cannot delete — 2 product(s) use this unit."
QString deleteRefusal(int64_t productCount);

// The add/edit dialog over `target`'s store; returns the saved unit's id, none when
// nothing was saved or the form closed meanwhile.
QCoro::Task<std::optional<int64_t>> addOrEditUnitDialog(ProductLookupsTarget *target,
                                                        std::optional<Json> row = std::nullopt);
// The same, giving the row saved (name, full_name, decimal_places) with that id.
QCoro::Task<std::optional<Json>> addOrEditUnitRow(ProductLookupsTarget *target, std::optional<Json> row = std::nullopt);

// Shows the modal until it is closed, then reloads the form's lookups. `onPick` is the
// unit picker's change: it gets the id of a picked or newly added unit. It must write
// into the form, not into widgets of the step (the form rebuilds meanwhile).
QCoro::Task<void> openManageUnitsModal(ProductLookupsTarget *target, std::function<void(std::optional<int64_t>)> onPick);

} // namespace product_unit_dialogs

// "Add Product Unit" / "Edit Product Unit".
class UnitEditDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 420;

    UnitEditDialog(int64_t storeId, std::optional<Json> row, QWidget *parent = nullptr);

    bool editing() const { return row_.has_value(); }
    QLineEdit *symbolField() const { return symbol_; }
    QLineEdit *formalNameField() const { return formalName_; }
    QLineEdit *decimalsField() const { return decimals_; }
    QPushButton *saveButton() const { return save_; }
    const named_item_dialog::FieldErrors &fieldErrors() const { return fieldErrors_; }
    // The payload a successful "Save Now" closed the dialog with.
    const std::optional<Json> &payload() const { return payload_; }

    // "Save Now": the uniqueness check; a pass remembers the payload and accepts.
    QCoro::Task<void> save();

private:
    void redraw();

    int64_t storeId_;
    std::optional<Json> row_;
    named_item_dialog::FieldErrors fieldErrors_;
    std::optional<Json> payload_;
    bool saving_ = false;

    QLineEdit *symbol_ = nullptr;
    QLineEdit *formalName_ = nullptr;
    QLineEdit *decimals_ = nullptr;
    DecoratedField *symbolField_ = nullptr;
    DecoratedField *formalNameField_ = nullptr;
    QPushButton *save_ = nullptr;
};

// "Manage Product Unit": the store's units with add, edit, delete and pick.
class ManageUnitsDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 560;
    static constexpr int kHeight = 420;
    using OnPick = std::function<void(std::optional<int64_t>)>;

    // `target` outlives the dialog: the dialog is a child of its widget.
    ManageUnitsDialog(ProductLookupsTarget *target, OnPick onPick, QWidget *parent = nullptr);

    // A load runs; until it ends the form's own units (or a spinner) are shown.
    bool loading() const { return loading_; }
    // The rows shown: the latest load's, or the form's while the first load runs.
    const std::vector<Json> &shownRows() const { return shown_; }
    QPushButton *addButton() const { return add_; }
    BusySpinner *spinner() const { return spinner_; }

    // Starts a new load; the table shows the latest one's rows.
    void refresh();
    void pick(const Json &row);
    QCoro::Task<void> addNew();
    QCoro::Task<void> edit(Json row);
    QCoro::Task<void> remove(Json row);

private:
    class BusyScope;
    QCoro::Task<void> load(int generation);
    void redraw();
    void showRows(const std::vector<Json> &rows);

    ProductLookupsTarget *target_;
    QPointer<QWidget> form_;
    int64_t storeId_;
    OnPick onPick_;
    int generation_ = 0;
    bool loading_ = false;
    bool busy_ = false;  // an add, edit or delete runs
    std::vector<Json> shown_;

    QPushButton *add_ = nullptr;
    QStackedLayout *stack_ = nullptr;
    BusySpinner *spinner_ = nullptr;
    QWidget *spinnerPage_ = nullptr;
    QLabel *empty_ = nullptr;
    QScrollArea *table_ = nullptr;
};
