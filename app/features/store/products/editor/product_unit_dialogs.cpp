/*
 * Lets the user add, edit, delete and pick product units. UnitEditDialog just checks the input and
 * keeps a payload; addOrEditUnitRow shows it, sends the payload through MutationHelper, reloads
 * the target's lookups and finds the saved id. ManageUnitsDialog lists the units of the store,
 * runs one action at a time, reloads its list after a change and reports a chosen or new id
 * through onPick. The work runs in coroutines, so after an await the code checks a QPointer before
 * it goes on with a widget or the target. Loads carry a generation number, so a late one cannot
 * overwrite a newer one.
 */
#include "features/store/products/editor/product_unit_dialogs.h"

#include "core/theme/app_theme.h"
#include "core/utils/async.h"
#include "core/utils/crash_log.h"
#include "core/widgets/app_navigator.h"
#include "core/widgets/app_snack_bar.h"
#include "core/widgets/busy_indicator.h"
#include "core/widgets/enter_to_next.h"
#include "core/widgets/input_decoration.h"
#include "core/widgets/line_icons.h"
#include "data/local/catalog_repository.h"
#include "features/store/products/editor/product_edit_fields.h"
#include "features/sync/mutation_helper.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

namespace fields = product_edit_fields;

namespace {

QString textOf(const Json &row, const char *key) {
    return QString::fromStdString(json_util::asText(json_util::get(row, key)).value_or(""));
}

int64_t countOf(const Json &row, const char *key) { return json_util::asIntLoose(json_util::get(row, key)).value_or(0); }

// The id of the first row whose name is exactly `name`.
std::optional<int64_t> idNamed(const std::vector<Json> &rows, const std::string &name) {
    // Compares case and spaces exactly, and the first match ends the search: with two rows named
    // "KG" the earlier one's id is returned, or none if that id cannot be read as a number.
    for (const Json &row : rows) {
        if (json_util::asText(json_util::get(row, "name")).value_or("") == name)
            return json_util::asIntLoose(json_util::get(row, "id"));
    }
    return std::nullopt;
}

} // namespace

namespace product_unit_dialogs {

// A given row means edit, none means add. An edit carries the row's id and leaves product_count
// out; an add has no id and starts the count at 0. Text is trimmed, so " KG " is stored as "KG".
Json unitPayload(const std::optional<Json> &row, const QString &symbol, const QString &formalName,
                 const QString &decimals) {
    Json p = Json::object();
    if (row) p["id"] = json_util::get(*row, "id");
    p["name"] = symbol.trimmed().toStdString();
    p["full_name"] = formalName.trimmed().toStdString();
    bool whole = false;
    // Text that is not a whole number, such as "" or "2.5", leaves whole false and becomes 0; "3"
    // becomes 3.
    const qlonglong places = decimals.trimmed().toLongLong(&whole);
    p["decimal_places"] = whole ? static_cast<int64_t>(places) : int64_t{0};
    if (!row) p["product_count"] = 0;
    return p;
}

QString deleteRefusal(int64_t productCount) {
    return QStringLiteral("Cannot delete \u2014 %1 product(s) use this unit.").arg(productCount);
}

// Narrows addOrEditUnitRow to the id. No value can mean cancelled, not applied, or saved with no
// id found.
QCoro::Task<std::optional<int64_t>> addOrEditUnitDialog(ProductLookupsTarget *target, std::optional<Json> row) {
    const std::optional<Json> saved = co_await addOrEditUnitRow(target, std::move(row));
    if (!saved) co_return std::nullopt;
    co_return json_util::asIntLoose(json_util::get(*saved, "id"));
}

// The row is taken by value because a coroutine's reference parameters can dangle once it
// suspends. target is a raw pointer, so form stands in as the sign that it is still there and is
// tested after each await before target is used.
QCoro::Task<std::optional<Json>> addOrEditUnitRow(ProductLookupsTarget *target, std::optional<Json> row) {
    QPointer<QWidget> form = target ? target->lookupsWidget() : nullptr;
    if (!form) co_return std::nullopt;
    // Parented to the form, so it can be destroyed with it while the await below is pending; the
    // QPointer then reads null and no payload is taken.
    QPointer<UnitEditDialog> dialog = new UnitEditDialog(target->lookupsStoreId(), std::move(row), form);
    QDialog *shown = dialog.data();
    const RouteOptions route;
    const std::optional<int> code = co_await showAppDialog(shown, route);
    std::optional<Json> saved;
    if (dialog) {
        saved = dialog->payload();
        dialog->deleteLater();
    }
    // The mutation has not run yet: a cancel, a missing payload or a vanished form ends here
    // without sending anything.
    if (!code || *code != QDialog::Accepted || !saved || !form) co_return std::nullopt;

    // Shared with the mutation, so an id it puts into the payload can be read below.
    auto payload = std::make_shared<Json>(std::move(*saved));
    const std::string name = json_util::asText(json_util::get(*payload, "name")).value_or("");
    const std::string op = catalog_lookup::upsertOp(CatalogLookup::units);
    const MutationOptions options{.resync = false, .showSnackBar = true};
    const bool applied = co_await MutationHelper::apply(form, op, payload, options);
    if (!applied || !form) co_return std::nullopt;
    // Has to come before the search by name, which looks through the target's rows and would
    // otherwise see the list from before the save.
    co_await target->reloadLookups();
    if (!form) co_return std::nullopt;
    // An edit already has its id in the payload. An add started without one, so if the mutation
    // left none there the row is looked up by its name in the reloaded list.
    std::optional<int64_t> id = json_util::asInt(json_util::get(*payload, "id"));
    if (!id) id = idNamed(target->lookupRows(CatalogLookup::units), name);
    if (!id) co_return std::nullopt;
    (*payload)["id"] = *id;
    co_return *payload;
}

// onPick is called from inside the dialog, so the dialog's result is ignored. The lookups are
// reloaded however it closes, because units may have been edited or deleted in it.
QCoro::Task<void> openManageUnitsModal(ProductLookupsTarget *target, std::function<void(std::optional<int64_t>)> onPick) {
    QPointer<QWidget> form = target ? target->lookupsWidget() : nullptr;
    if (!form) co_return;
    QPointer<ManageUnitsDialog> dialog = new ManageUnitsDialog(target, std::move(onPick), form);
    QDialog *shown = dialog.data();
    const RouteOptions route;
    co_await showAppDialog(shown, route);
    if (dialog) dialog->deleteLater();
    if (!form) co_return;
    co_await target->reloadLookups();
}

} // namespace product_unit_dialogs

// ---- UnitEditDialog ------------------------------------------------------------------

UnitEditDialog::UnitEditDialog(int64_t storeId, std::optional<Json> row, QWidget *parent)
    : QDialog(parent), storeId_(storeId), row_(std::move(row)) {
    setObjectName(QStringLiteral("unitEditDialog"));
    setFixedWidth(kWidth);
    QVBoxLayout *column =
        fields::dialogColumn(this, editing() ? QStringLiteral("Edit Product Unit") : QStringLiteral("Add Product Unit"));
    QWidget *content = column->parentWidget();
    column->addWidget(fields::amberNote(QString::fromUtf8(product_unit_dialogs::kNote), content));

    const auto field = [&](const char *name, const QString &text) {
        auto *edit = new QLineEdit(text, content);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setMinimumHeight(AppTheme::Size::control);
        fields::nextField(edit);
        return edit;
    };
    // Stays "0" for a new unit and for a row whose decimal_places is null; a row with 3 shows "3".
    QString decimals = QStringLiteral("0");
    if (row_) {
        const Json &places = json_util::get(*row_, "decimal_places");
        if (!places.is_null()) decimals = textOf(*row_, "decimal_places");
    }
    symbol_ = field("unitSymbol", row_ ? textOf(*row_, "name") : QString());
    formalName_ = field("unitFormalName", row_ ? textOf(*row_, "full_name") : QString());
    decimals_ = field("unitDecimals", decimals);
    // A hint for on-screen keyboards, not a check; unitPayload deals with text that is not a
    // number.
    decimals_->setInputMethodHints(Qt::ImhDigitsOnly);
    symbolField_ = new DecoratedField(symbol_,
                                      {QStringLiteral("Unit Symbol *"), QStringLiteral("Eg: KG, M, Pcs"),
                                       QStringLiteral("Used with product info (international symbol preferred)."), {}},
                                      content);
    formalNameField_ = new DecoratedField(
        formalName_, {QStringLiteral("Unit Formal Name *"), QStringLiteral("Eg: Kilo Gram, Meter, piece"), {}, {}}, content);
    auto *decimalsField = new DecoratedField(
        decimals_, {QStringLiteral("Number of Decimal Places *"), QStringLiteral("Eg: for KG 3, for Box 0"), {}, {}},
        content);
    column->addWidget(symbolField_);
    column->addWidget(formalNameField_);
    column->addWidget(decimalsField);

    // Typing clears that field's message; the text stays as typed.
    connect(symbol_, &QLineEdit::textEdited, this, [this] {
        // The keys match those of the payload. remove tells whether a message was there, so
        // ordinary typing causes no redraw.
        if (fieldErrors_.remove(QStringLiteral("name"))) redraw();
    });
    connect(formalName_, &QLineEdit::textEdited, this, [this] {
        if (fieldErrors_.remove(QStringLiteral("full_name"))) redraw();
    });

    const auto buttons = enter_to_next::dialogSaveCancelActions([this] { reject(); },
                                                                [this] { async::detached(save()); }, {}, content);
    // Must be set before the redraw below, which dereferences save_.
    save_ = buttons[0];
    fields::addActionRow(column, buttons);
    redraw();
    // Polished first: the dialog is placed over its window at its full height.
    ensurePolished();
    adjustSize();
}

// Looking up a field without a message gives an empty string, which is also how an old message is
// cleared.
void UnitEditDialog::redraw() {
    symbolField_->setErrorText(fieldErrors_.value(QStringLiteral("name")));
    formalNameField_->setErrorText(fieldErrors_.value(QStringLiteral("full_name")));
    save_->setEnabled(!saving_);
}

QCoro::Task<void> UnitEditDialog::save() {
    if (saving_) co_return;
    QPointer<UnitEditDialog> self(this);
    Json payload = product_unit_dialogs::unitPayload(row_, symbol_->text(), formalName_->text(), decimals_->text());
    // Set before the await, so a second click returns at the top while the check is still running.
    saving_ = true;
    redraw();
    // Every argument named: GCC 12 may destroy a temporary of an awaited call twice.
    const QPointer<QDialog> dialog(this);
    const std::function<void()> redrawIt = [self] {
        if (self) self->redraw();
    };
    const bool passed = co_await fields::checkNamedRow(dialog, payload, fieldErrors_, redrawIt, storeId_, CatalogLookup::units);
    if (!self) co_return;
    saving_ = false;
    redraw();
    // A failed check leaves the dialog open, with whatever messages fieldErrors_ now holds.
    if (!passed) co_return;
    // Stored before accept, because addOrEditUnitRow reads payload() once the dialog has closed.
    payload_ = std::move(payload);
    accept();
}

// ---- ManageUnitsDialog ---------------------------------------------------------------

namespace {

// A header or body cell of the unit table.
QLabel *cell(const QString &text, bool header, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    // Unit names are typed text; as plain text, any markup in them is shown literally and not
    // rendered.
    label->setTextFormat(Qt::PlainText);
    if (header) {
        AppTheme::setTextRole(label, AppTheme::TextRole::label);
    } else {
        label->setWordWrap(true);
    }
    return label;
}

QToolButton *iconButton(const QString &icon, const QString &tip, const QColor &colour, QWidget *parent) {
    auto *b = new QToolButton(parent);
    b->setIcon(line_icons::icon(icon, colour, 18));
    b->setIconSize(QSize(18, 18));
    b->setToolTip(tip);
    b->setAccessibleName(tip);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::StrongFocus);
    b->setCursor(Qt::PointingHandCursor);
    b->setFixedSize(30, 30);
    return b;
}

} // namespace

// target is dereferenced in the initialiser list and must not be null; openManageUnitsModal checks
// it first.
ManageUnitsDialog::ManageUnitsDialog(ProductLookupsTarget *target, OnPick onPick, QWidget *parent)
    : QDialog(parent), target_(target), form_(target->lookupsWidget()), storeId_(target->lookupsStoreId()),
      onPick_(std::move(onPick)) {
    setObjectName(QStringLiteral("manageUnitsDialog"));
    const auto &c = AppTheme::light().colors();
    QVBoxLayout *column = fields::dialogColumn(this, QStringLiteral("Manage Product Unit"));
    QWidget *content = column->parentWidget();
    content->setFixedSize(kWidth, kHeight);
    column->addWidget(fields::amberNote(QString::fromUtf8(product_unit_dialogs::kNote), content));

    add_ = new QPushButton(QStringLiteral("+ Add New Unit"), content);
    add_->setObjectName(QStringLiteral("unitAddNew"));
    AppTheme::setButtonKind(add_, AppTheme::ButtonKind::filled);
    add_->setIcon(line_icons::icon(QStringLiteral("add_box"), c.onPrimary, 18));
    add_->setAutoDefault(false);
    add_->setMinimumHeight(AppTheme::Size::control);
    connect(add_, &QPushButton::clicked, this, [this] { async::detached(addNew()); });
    column->addWidget(add_, 0, Qt::AlignLeft);

    auto *area = new QWidget(content);
    area->setObjectName(QStringLiteral("unitListArea"));
    stack_ = new QStackedLayout(area);
    spinnerPage_ = new QWidget(area);
    auto *spinnerLayout = new QVBoxLayout(spinnerPage_);
    spinner_ = new BusySpinner(28, spinnerPage_);
    spinnerLayout->addWidget(spinner_, 0, Qt::AlignCenter);
    empty_ = new QLabel(QString::fromUtf8(product_unit_dialogs::kEmptyText), area);
    empty_->setObjectName(QStringLiteral("unitListEmpty"));
    empty_->setAlignment(Qt::AlignCenter);
    AppTheme::setTextRole(empty_, AppTheme::TextRole::body);
    table_ = new QScrollArea(area);
    table_->setObjectName(QStringLiteral("unitTable"));
    table_->setWidgetResizable(true);
    table_->setFrameShape(QFrame::NoFrame);
    table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table_->setFocusPolicy(Qt::NoFocus);
    stack_->addWidget(spinnerPage_);
    stack_->addWidget(empty_);
    stack_->addWidget(table_);
    column->addWidget(area, 1);

    auto *close = new QPushButton(QStringLiteral("Close"), content);
    close->setObjectName(QStringLiteral("unitModalClose"));
    AppTheme::setButtonKind(close, AppTheme::ButtonKind::text);
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, [this] { accept(); });
    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    actions->addWidget(close);
    column->addLayout(actions);

    // Comes after the widgets are made, since its redraw uses the stack, the spinner and the table
    // at once.
    refresh();
    adjustSize();
}

// With loads 4 and 5 running together, load 4 finds generation_ at 5 when it ends and drops its
// rows; load 5 clears loading_.
void ManageUnitsDialog::refresh() {
    const int generation = ++generation_;
    loading_ = true;
    redraw();
    async::detached(load(generation));
}

QCoro::Task<void> ManageUnitsDialog::load(int generation) {
    QPointer<ManageUnitsDialog> self(this);
    const int64_t store = storeId_;
    try {
        // Runs before the rows are read, so they carry fresh counts, which remove relies on to
        // refuse a delete.
        co_await CatalogRepository::recountUnitProductCounts(store);
    } catch (...) {
        // The counts stay as they were; the list still loads.
    }
    std::optional<std::vector<Json>> rows;
    std::exception_ptr failure;
    std::string table = catalog_lookup::tableName(CatalogLookup::units);
    try {
        rows = co_await CatalogRepository::tableRows(std::move(table), store);
    } catch (...) {
        // Kept for later, because the fallback uses target_ and the dialog has not yet been
        // checked for being alive.
        failure = std::current_exception();
    }
    if (!self || generation != generation_) co_return;
    loading_ = false;
    if (failure) {
        // The form's own units stay on show; the failure goes to the crash log.
        crash_log::logUncaught(crash_log::describe(failure));
        rows = target_->lookupRows(CatalogLookup::units);
    }
    shown_ = std::move(*rows);
    redraw();
}

void ManageUnitsDialog::redraw() {
    if (loading_) {
        // During a reload the units the target already holds are shown, and the spinner appears
        // just when there are none.
        const std::vector<Json> &current = target_->lookupRows(CatalogLookup::units);
        if (current.empty()) {
            shown_.clear();
            spinner_->setRunning(true);
            stack_->setCurrentWidget(spinnerPage_);
            return;
        }
        shown_ = current;
    }
    spinner_->setRunning(false);
    if (shown_.empty()) {
        stack_->setCurrentWidget(empty_);
        return;
    }
    showRows(shown_);
    stack_->setCurrentWidget(table_);
}

void ManageUnitsDialog::showRows(const std::vector<Json> &rows) {
    const auto &c = AppTheme::light().colors();
    // The focused row's button comes back focused in the new table.
    QString focusedName;
    // Read before the old grid is taken out, because hiding it moves the focus away.
    if (QWidget *focus = focusWidget(); focus && table_->isAncestorOf(focus)) focusedName = focus->objectName();

    auto *grid = new QWidget;
    grid->setObjectName(QStringLiteral("unitTableGrid"));
    auto *layout = new QGridLayout(grid);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setHorizontalSpacing(AppTheme::Spacing::md);
    layout->setVerticalSpacing(AppTheme::Spacing::xs);
    const QStringList headers = {QStringLiteral("Symbol"), QStringLiteral("Formal Name"), QStringLiteral("Decimals"),
                                 QStringLiteral("Product Count"), QStringLiteral("Action")};
    for (int col = 0; col < headers.size(); ++col) layout->addWidget(cell(headers[col], true, grid), 0, col);
    auto *rule = new QFrame(grid);
    rule->setFrameShape(QFrame::HLine);
    rule->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::hex(c.divider)));
    layout->addWidget(rule, 1, 0, 1, headers.size());

    QPointer<ManageUnitsDialog> self(this);
    int line = 2;
    for (const Json &row : rows) {
        const QString symbol = textOf(row, "name");
        const QString key = QString::number(line - 1);
        auto *pickButton = new QPushButton(symbol, grid);
        pickButton->setObjectName(QStringLiteral("unitPick:") + key);
        AppTheme::setButtonKind(pickButton, AppTheme::ButtonKind::text);
        pickButton->setAutoDefault(false);
        pickButton->setToolTip(QStringLiteral("Use this unit"));
        pickButton->setCursor(Qt::PointingHandCursor);
        // The handler keeps its own copy of the row, since shown_ can be replaced while this
        // button still exists.
        connect(pickButton, &QPushButton::clicked, this, [self, row] {
            if (self) self->pick(row);
        });
        const QString formal = textOf(row, "full_name");
        layout->addWidget(pickButton, line, 0, Qt::AlignLeft | Qt::AlignVCenter);
        layout->addWidget(cell(formal.isEmpty() ? QStringLiteral("\u2014") : formal, false, grid), line, 1);
        layout->addWidget(cell(QString::number(countOf(row, "decimal_places")), false, grid), line, 2);
        layout->addWidget(cell(QString::number(countOf(row, "product_count")), false, grid), line, 3);
        auto *actions = new QWidget(grid);
        auto *actionRow = new QHBoxLayout(actions);
        actionRow->setContentsMargins(0, 0, 0, 0);
        actionRow->setSpacing(AppTheme::Spacing::xs);
        QToolButton *editButton = iconButton(QStringLiteral("edit"), QStringLiteral("Edit"), c.primary, actions);
        editButton->setObjectName(QStringLiteral("unitEdit:") + key);
        QToolButton *deleteButton = iconButton(QStringLiteral("delete"), QStringLiteral("Delete"), c.error, actions);
        deleteButton->setObjectName(QStringLiteral("unitDelete:") + key);
        connect(editButton, &QToolButton::clicked, this, [self, row] {
            if (self) async::detached(self->edit(row));
        });
        connect(deleteButton, &QToolButton::clicked, this, [self, row] {
            if (self) async::detached(self->remove(row));
        });
        actionRow->addWidget(editButton);
        actionRow->addWidget(deleteButton);
        actionRow->addStretch(1);
        layout->addWidget(actions, line, 4);
        ++line;
    }
    layout->setColumnStretch(1, 1);
    layout->setRowStretch(line, 1);

    // The old grid goes later: a click handler of its own may be running.
    if (QWidget *old = table_->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    // The scroll area takes ownership. Had the old grid not been taken out first, this call would
    // delete it at once.
    table_->setWidget(grid);
    if (!focusedName.isEmpty()) {
        // Found by position, so after a deletion the focus lands on the unit that moved up; with
        // no such line it is left alone.
        if (auto *again = grid->findChild<QWidget *>(focusedName)) again->setFocus(Qt::OtherFocusReason);
    }
}

// The id may be missing and is passed on as such. If the form has gone the callback is skipped,
// but the dialog still closes.
void ManageUnitsDialog::pick(const Json &row) {
    if (busy_) return;
    const std::optional<int64_t> id = json_util::asIntLoose(json_util::get(row, "id"));
    if (onPick_ && form_) onPick_(id);
    accept();
}

// One add, edit or delete at a time; the flag drops however the action ends.
class ManageUnitsDialog::BusyScope {
public:
    explicit BusyScope(ManageUnitsDialog *dialog) : dialog_(dialog) { dialog->busy_ = true; }
    // The dialog may be destroyed while an action is awaiting, so the flag is written through a
    // weak pointer.
    ~BusyScope() {
        if (dialog_) dialog_->busy_ = false;
    }
    BusyScope(const BusyScope &) = delete;
    BusyScope &operator=(const BusyScope &) = delete;

private:
    QPointer<ManageUnitsDialog> dialog_;
};

QCoro::Task<void> ManageUnitsDialog::addNew() {
    if (busy_) co_return;
    QPointer<ManageUnitsDialog> self(this);
    std::optional<int64_t> id;
    {
        // The inner braces end this scope before refresh and onPick, so busy_ is down again when
        // they run.
        BusyScope busy(this);
        std::optional<Json> newUnit;  // named: GCC 12 may destroy an awaited call's temporary twice
        id = co_await product_unit_dialogs::addOrEditUnitDialog(target_, std::move(newUnit));
    }
    if (!self || !id) co_return;
    refresh();
    // The new unit is handed to the form while this dialog stays open.
    if (onPick_ && form_) onPick_(id);
}

QCoro::Task<void> ManageUnitsDialog::edit(Json row) {
    if (busy_) co_return;
    QPointer<ManageUnitsDialog> self(this);
    {
        BusyScope busy(this);
        // The returned id is not used: an edit selects nothing, and the list is reloaded even
        // after a cancel.
        co_await product_unit_dialogs::addOrEditUnitDialog(target_, std::move(row));
    }
    if (!self) co_return;
    refresh();
}

QCoro::Task<void> ManageUnitsDialog::remove(Json row) {
    if (busy_) co_return;
    QPointer<ManageUnitsDialog> self(this);
    // The count comes from the row as it was drawn, and the refusal needs no busy scope because it
    // awaits nothing.
    const int64_t count = countOf(row, "product_count");
    if (count > 0) {
        showAppSnackBar(this, product_unit_dialogs::deleteRefusal(count).toStdString(),
                        QColor::fromRgba(app_snack_bar::kWarning));
        co_return;
    }
    const std::optional<int64_t> id = json_util::asIntLoose(json_util::get(row, "id"));
    if (!id || !form_) co_return;
    {
        BusyScope busy(this);
        auto payload = std::make_shared<Json>(Json::object());
        (*payload)["id"] = *id;
        const QPointer<QWidget> form = form_;
        const std::string op = "unit.delete";
        const MutationOptions options{.resync = false, .showSnackBar = false};
        // The result is not looked at; while the dialog and the form are there, the lookups and
        // the list are read afresh either way.
        co_await MutationHelper::apply(form, op, payload, options);
        if (!self || !form) co_return;
        co_await target_->reloadLookups();
    }
    if (!self) co_return;
    refresh();
}
