/*
 * Sets up the units table and runs its add, edit and delete actions. The config names the columns
 * by key, and cellText maps each key to a field of the row, so the two must change together. Both
 * actions are coroutines that may outlive the page: they watch it through a QPointer and hand the
 * save or delete to catalog_page_flows. A successful save is followed by a reload, and a delete
 * passes its reload along as a callback.
 */
#include "features/store/catalog/store_units_page.h"

#include "core/utils/async.h"
#include "core/widgets/app_navigator.h"
#include "data/local/catalog_repository.h"
#include "features/store/catalog/catalog_page_flows.h"
#include "features/store/catalog/store_unit_dialog.h"
#include "features/store/catalog/unit_payload.h"

#include <QPointer>


using namespace table_maker;

namespace store_units_detail {

namespace {

// A missing or unreadable field becomes an empty string, so callers need no null check.
QString text(const Json &row, const char *key) {
    return QString::fromStdString(json_util::asText(json_util::get(row, key)).value_or(""));
}

// Falls back to 0, so a unit without a stored count is shown as having 0 products.
int64_t number(const Json &row, const char *key) { return json_util::asIntLoose(json_util::get(row, key)).value_or(0); }

} // namespace

TableMakerConfig config() {
    TableMakerConfig c;
    c.title = QStringLiteral("Manage Product Unit");
    c.counterWords = QStringLiteral(" unit(s) on this device");
    c.showLoadErrors = false;
    // The first string of each column is the key that cellText compares against; a key changed
    // only here would give blank cells.
    c.columns = {
        {QStringLiteral("Symbol"), QStringLiteral("Symbol"), true, 120},
        {QStringLiteral("Formal_Name"), QStringLiteral("Formal Name"), true, 180},
        {QStringLiteral("Decimal_Places"), QStringLiteral("Decimal Places"), true, 130},
        {QStringLiteral("Product_Count"), QStringLiteral("Product Count"), true, 130},
    };
    c.actionLabel = QStringLiteral("Action");
    c.actionWidth = 110;
    c.actionWidthInTable = 126;
    c.searchColumns = {
        {QStringLiteral("Symbol"), QStringLiteral("Symbol"), QStringLiteral("text")},
        {QStringLiteral("Formal_Name"), QStringLiteral("Formal Name"), QStringLiteral("text")},
        {QStringLiteral("Decimal_Places"), QStringLiteral("Decimal Places"), QStringLiteral("number")},
        {QStringLiteral("Product_Count"), QStringLiteral("Product Count"), QStringLiteral("number")},
    };
    c.defaultSearchColumn = QStringLiteral("Symbol");
    c.hintFollowsSearchColumn = true;
    // These are the same two keys whose search type is "number" above; a new numeric column
    // belongs in both places.
    c.numericSearchColumn = [](const QString &key) {
        return key == QLatin1String("Decimal_Places") || key == QLatin1String("Product_Count");
    };
    c.match = {NumberReading::asWritten, NonNumberMatch::likeOnly};
    c.sortRule = SortRule::numbersElseText;
    c.defaultPageSize = 10;
    c.defaultSortColumn = QStringLiteral("Symbol");
    c.defaultSortDirection = QStringLiteral("A");
    c.scaling = Scaling::growOnly;
    c.pageView = PageViewStyle::compact;
    c.addLabel = QStringLiteral("+ Add New Unit");
    c.operators = symbolOperators();
    c.plainOperatorMenuIcons = true;
    return c;
}

// Numbers are turned into plain decimal text, so a missing decimal_places reads "0", not blank. An
// unknown key gives an empty string.
QString cellText(const Json &row, const QString &key) {
    if (key == QLatin1String("Symbol")) return text(row, "name");
    if (key == QLatin1String("Formal_Name")) return text(row, "full_name");
    if (key == QLatin1String("Decimal_Places")) return QString::number(number(row, "decimal_places"));
    if (key == QLatin1String("Product_Count")) return QString::number(number(row, "product_count"));
    return {};
}

QString refusalText(int64_t productCount) {
    return QStringLiteral("Cannot delete \u2014 %1 product(s) use this unit.").arg(productCount);
}

QString confirmText(const QString &name) { return QStringLiteral("Delete unit \"%1\"?").arg(name); }

} // namespace store_units_detail

using namespace store_units_detail;

StoreUnitsPage::StoreUnitsPage(int64_t storeId, QWidget *parent) : CatalogTablePage(storeId, kPageKey, parent) {
    TableMakerRowRules<Json> rules;
    rules.cellText = cellText;
    // Styling sits on top of cellText: an empty formal name is drawn as a dash here, while
    // cellText itself still returns an empty string for it.
    rules.cellContent = [](const Json &row, const QString &key) {
        CellContent c;
        c.text = cellText(row, key);
        if (key == QLatin1String("Symbol")) c.weight = CellContent::Weight::semiBold;
        else if (key == QLatin1String("Formal_Name") && c.text.isEmpty()) c.text = QStringLiteral("\u2014");
        return c;
    };
    mount(config(), std::move(rules), kTable, &CatalogRepository::recountUnitProductCounts);
}

// The row is copied into the dialog because it is needed again after the wait, to build the
// payload. No row means a new unit.
QCoro::Task<void> StoreUnitsPage::edit(std::optional<Json> row) {
    QPointer<StoreUnitsPage> self(this);
    // The dialog's parent is the top-level window, not this page, so either can go away without
    // the other during the wait. That is why each has its own QPointer.
    QPointer<UnitDialog> dialog = new UnitDialog(storeId_, row, window());
    const std::optional<int> code = co_await showAppDialog(dialog.data());
    if (!dialog) co_return;
    // The texts are copied out before the dialog is scheduled for deletion, and the deletion comes
    // before the checks below so that every early return still disposes of it.
    const unit_payload::UnitTexts texts = dialog->texts();
    dialog->deleteLater();
    // Nothing is saved if the page is gone, the dialog gave no result or was not accepted, or the
    // texts do not pass savable.
    if (!self || !code || *code != QDialog::Accepted || !unit_payload::savable(texts)) co_return;
    const std::optional<Json> saved = co_await catalog_page_flows::saveItem(
        self.data(), "unit.upsert", unit_payload::upsertPayload(row, texts), {}, false, {});
    // The page is tested again because it may have been destroyed during the save; with no saved
    // record the table is left as it is.
    if (self && saved) co_await self->load();
}

// The row is taken by value so that the coroutine keeps its own copy across the wait, whatever
// happens to the table's rows.
QCoro::Task<void> StoreUnitsPage::deleteRow(Json row) {
    QPointer<StoreUnitsPage> self(this);
    const int64_t n = json_util::asIntLoose(json_util::get(row, "product_count")).value_or(0);
    std::optional<QString> refusal;
    // A count of 3 gives "Cannot delete — 3 product(s) use this unit."; with 0, or no count in the
    // row, refusal stays empty and only the confirm text applies.
    if (n >= 1) refusal = refusalText(n);
    // Captures the guarded pointer rather than this, since the callback is handed to another
    // coroutine.
    const std::function<QCoro::Task<void>()> reload = [self] { return self->load(); };
    const QString name = QString::fromStdString(json_util::asText(json_util::get(row, "name")).value_or(""));
    co_await catalog_page_flows::guardedDelete(self.data(), refusal, confirmText(name), "unit.delete",
                                               json_util::get(row, "id"), reload);
}
