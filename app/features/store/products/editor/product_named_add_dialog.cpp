/*
 * Runs the quick add of a unit, brand or category from a product form. Units go straight to the
 * unit dialog; for the others a dialog checks the name, its row goes through MutationHelper, the
 * form's lookups are reloaded and the id is taken from the payload or found by name. The form can
 * close during each of these waits, so in this path a guarded pointer to its widget is tested
 * after every one before target is used again.
 */
#include "features/store/products/editor/product_named_add_dialog.h"

#include "core/theme/app_theme.h"
#include "core/utils/async.h"
#include "core/widgets/app_navigator.h"
#include "core/widgets/pickers/category_parent_picker.h"
#include "core/widgets/enter_to_next.h"
#include "core/widgets/input_decoration.h"
#include "features/store/products/editor/product_edit_fields.h"
#include "features/store/products/editor/product_unit_dialogs.h"
#include "features/sync/mutation_helper.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

namespace fields = product_edit_fields;

namespace product_named_add {

QCoro::Task<std::optional<int64_t>> quickAddNamed(ProductLookupsTarget *target, CatalogLookup table, QString title) {
    const std::optional<Json> saved = co_await quickAddNamedRow(target, table, std::move(title));
    // A row whose id cannot be read also ends up as none, just like a cancelled dialog.
    if (!saved) co_return std::nullopt;
    co_return json_util::asIntLoose(json_util::get(*saved, "id"));
}

QCoro::Task<std::optional<Json>> quickAddNamedRow(ProductLookupsTarget *target, CatalogLookup table, QString title) {
    if (table == CatalogLookup::units) {
        std::optional<Json> newUnit;  // named: GCC 12 may destroy an awaited call's temporary twice
        co_return co_await product_unit_dialogs::addOrEditUnitRow(target, std::move(newUnit));
    }
    // A null target and a target without a widget are treated alike: nothing is shown and nothing
    // is added.
    QPointer<QWidget> form = target ? target->lookupsWidget() : nullptr;
    if (!form) co_return std::nullopt;
    QPointer<NamedItemAddDialog> dialog = new NamedItemAddDialog(
        target->lookupsStoreId(), table, title, target->lookupRows(CatalogLookup::categories), form);
    QDialog *shown = dialog.data();
    const RouteOptions route;
    const std::optional<int> code = co_await showAppDialog(shown, route);
    std::optional<Json> saved;
    // The dialog is a child of the form and can be destroyed with it, so its payload is read only
    // while the guarded pointer still holds.
    if (dialog) {
        saved = dialog->payload();
        dialog->deleteLater();
    }
    if (!code || *code != QDialog::Accepted || !saved || !form) co_return std::nullopt;

    // Shared with the write below; the id is later looked for in this same object, so one put
    // there during the write is found.
    auto payload = std::make_shared<Json>(std::move(*saved));
    const std::string name = json_util::asText(json_util::get(*payload, "name")).value_or("");
    const std::string op = catalog_lookup::upsertOp(table);
    const MutationOptions options{.resync = false, .showSnackBar = true};
    const bool applied = co_await MutationHelper::apply(form, op, payload, options);
    if (!applied || !form) co_return std::nullopt;
    co_await target->reloadLookups();
    if (!form) co_return std::nullopt;
    // An id in the payload wins. Otherwise the first reloaded row with exactly this name and a
    // readable id gives it: for two rows named Soap with ids 4 and 9, in that order, the result is
    // 4.
    std::optional<int64_t> id = json_util::asInt(json_util::get(*payload, "id"));
    for (const Json &row : target->lookupRows(table)) {
        if (id) break;
        if (json_util::asText(json_util::get(row, "name")).value_or("") == name)
            id = json_util::asIntLoose(json_util::get(row, "id"));
    }
    if (!id) co_return std::nullopt;
    (*payload)["id"] = *id;
    co_return *payload;
}

} // namespace product_named_add

NamedItemAddDialog::NamedItemAddDialog(int64_t storeId, CatalogLookup table, const QString &title,
                                       std::vector<Json> categories, QWidget *parent)
    : QDialog(parent), storeId_(storeId), table_(table) {
    setObjectName(QStringLiteral("namedItemAddDialog"));
    setFixedWidth(kWidth);
    QVBoxLayout *column = fields::dialogColumn(this, title);
    QWidget *content = column->parentWidget();
    column->addWidget(fields::amberNote(
        QString::fromUtf8(isCategory() ? product_named_add::kCategoryNote : product_named_add::kBrandNote), content));

    name_ = new QLineEdit(content);
    name_->setObjectName(QStringLiteral("namedItemName"));
    name_->setMinimumHeight(AppTheme::Size::control);
    fields::nextField(name_);
    nameField_ = new DecoratedField(name_, {QStringLiteral("Name *"), {}, {}, {}}, content);
    column->addWidget(nameField_);
    connect(name_, &QLineEdit::textEdited, this, [this] {
        if (fieldErrors_.remove(QStringLiteral("name"))) redraw();
    });

    if (isCategory()) {
        parentPicker_ = new CategoryParentPicker(content);
        parentPicker_->setObjectName(QStringLiteral("namedItemParent"));
        parentPicker_->setLabelText(QStringLiteral("Parent Category"));
        parentPicker_->setHelperText(QStringLiteral("None = Top Level \u00b7 type to filter \u00b7 pick parent for Child"));
        parentPicker_->setCategories(std::move(categories));
        parentPicker_->setValue(std::nullopt);
        parentPicker_->setOnChanged([this](std::optional<int64_t> id) {
            parentId_ = id;
            parentPicker_->setValue(id);
            fieldErrors_.remove(QStringLiteral("parent_id"));
            redraw();
        });
        column->addWidget(parentPicker_);
    }

    // The first button returned is kept as add_, the one redraw() disables while a check is
    // running.
    const auto buttons = enter_to_next::dialogSaveCancelActions([this] { reject(); }, [this] { async::detached(add()); },
                                                                {QStringLiteral("Add"), QStringLiteral("Cancel")}, content);
    add_ = buttons[0];
    fields::addActionRow(column, buttons);
    // Comes after nameField_ and add_ are set, because redraw() uses both without a null test.
    redraw();
    // Polished first: the dialog is placed over its window at its full height.
    ensurePolished();
    adjustSize();
}

// Brings the error texts and the Add button in line with fieldErrors_ and saving_, so it has to
// follow a change to either. Only categories have a parent picker.
void NamedItemAddDialog::redraw() {
    nameField_->setErrorText(fieldErrors_.value(QStringLiteral("name")));
    if (parentPicker_) {
        const QString error = fieldErrors_.value(QStringLiteral("parent_id"));
        parentPicker_->setErrorText(error.isEmpty() ? std::nullopt : std::optional<QString>(error));
    }
    add_->setEnabled(!saving_);
}

QCoro::Task<void> NamedItemAddDialog::add() {
    // A second Enter or click during the check ends here, so one dialog runs one check at a time.
    if (saving_) co_return;
    // The dialog can be destroyed while the check is awaited; after the wait no member may be
    // touched before self is tested.
    QPointer<NamedItemAddDialog> self(this);
    Json row = Json::object();
    row["name"] = name_->text().trimmed().toStdString();
    if (isCategory()) row["parent_id"] = json_util::orNull(parentId_);
    saving_ = true;
    redraw();
    // Every argument named: GCC 12 may destroy a temporary of an awaited call twice.
    const QPointer<QDialog> dialog(this);
    const std::function<void()> redrawIt = [self] {
        if (self) self->redraw();
    };
    const bool passed = co_await fields::checkNamedRow(dialog, row, fieldErrors_, redrawIt, storeId_, table_);
    if (!self) co_return;
    saving_ = false;
    redraw();
    if (!passed) co_return;
    // Stored before accept(), because quickAddNamedRow reads the payload once the dialog has
    // closed.
    payload_ = std::move(row);
    accept();
}
