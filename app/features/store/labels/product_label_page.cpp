/*
 * Lists one store's label templates in a table and turns the row and toolbar buttons into edits
 * and deletes. The rules in product_label_detail set the columns and cell text, and the
 * constructor hands them to the shared table state that the frame also receives. Adding and
 * editing both pass through edit(), which waits for the designer and then for the mutation helper;
 * deleting waits for a question first. The page can be destroyed during each of these waits, so
 * the coroutines hold a guarded pointer to it and test that pointer before they touch the page
 * again.
 */
#include "features/store/labels/product_label_page.h"

#include "core/theme/app_theme.h"
#include "core/utils/async.h"
#include "core/utils/crash_log.h"
#include "core/widgets/confirm_delete_dialog.h"
#include "core/widgets/focus_keys.h"
#include "core/widgets/line_icons.h"
#include "core/widgets/table/table_maker_frame.h"
#include "data/local/catalog_repository.h"
#include "features/store/labels/label_template_designer_dialog.h"
#include "features/sync/app_controllers.h"
#include "features/sync/list_sync_watch.h"
#include "features/sync/mutation_helper.h"
#include "features/sync/sync_controller.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

using namespace table_maker;

namespace product_label_detail {

namespace {

// A column's value as stored, or the fallback when it is missing.
QString stored(const Json &row, const char *key, const char *fallback) {
    return QString::fromStdString(json_util::asText(json_util::get(row, key)).value_or(fallback));
}

} // namespace

// The column keys here are the ones cellText() answers to. A column added here without a branch
// there shows empty cells, because an unknown key gives an empty text.
TableMakerConfig config() {
    TableMakerConfig c;
    c.title = QStringLiteral("Print Product Label");
    c.counterWords = QStringLiteral(" template(s) on this device");
    c.notice = kNotice;
    // A failed read ends the spinner with its text in the body.
    c.showLoadErrors = true;
    c.columns = {
        {QStringLiteral("Name"), QStringLiteral("Name"), true, 200},
        {QStringLiteral("Unit"), QStringLiteral("Unit"), true, 80},
        {QStringLiteral("Width"), QStringLiteral("Width"), true, 100},
        {QStringLiteral("Height"), QStringLiteral("Height"), true, 100},
        {QStringLiteral("Labels_Per_Row"), QStringLiteral("Labels / Row"), true, 120},
        {QStringLiteral("Margin"), QStringLiteral("Top Margin"), true, 110},
        {QStringLiteral("Gap"), QStringLiteral("H Gap"), true, 90},
    };
    c.actionLabel = QStringLiteral("Action");
    c.actionWidth = 110;
    // Unit, Margin and Gap are shown and sortable but not offered for searching.
    c.searchColumns = {
        {QStringLiteral("Name"), QStringLiteral("Name"), QStringLiteral("text")},
        {QStringLiteral("Width"), QStringLiteral("Width"), QStringLiteral("number")},
        {QStringLiteral("Height"), QStringLiteral("Height"), QStringLiteral("number")},
        {QStringLiteral("Labels_Per_Row"), QStringLiteral("Labels / Row"), QStringLiteral("number")},
    };
    c.defaultSearchColumn = QStringLiteral("Name");
    c.searchHint = QStringLiteral("Search..");
    // Must agree with the types in searchColumns: Name is the one text column there, so every
    // other key counts as numeric.
    c.numericSearchColumn = [](const QString &key) { return key != QLatin1String("Name"); };
    c.match = {NumberReading::asWritten, NonNumberMatch::substring};
    c.sortRule = SortRule::numbersElseText;
    c.defaultPageSize = 10;
    c.defaultSortColumn = QStringLiteral("Name");
    c.defaultSortDirection = QStringLiteral("A");
    c.scaling = Scaling::growOnly;
    c.pageView = PageViewStyle::compact;
    c.addLabel = QStringLiteral("+ Add New Label");
    c.operators = standardOperators();
    c.highlightSearchColumn = false;
    return c;
}

// Maps a column key to the stored column, which has another spelling: "Margin" reads t_margin and
// "Gap" reads h_gap. The fallback applies when the row holds no value, so a template without
// labels_per_row shows "1" and one without a unit shows "mm".
QString cellText(const Json &row, const QString &key) {
    if (key == QLatin1String("Name")) return stored(row, "name", "");
    if (key == QLatin1String("Unit")) return stored(row, "unit", "mm");
    if (key == QLatin1String("Width")) return stored(row, "width", "0");
    if (key == QLatin1String("Height")) return stored(row, "height", "0");
    if (key == QLatin1String("Labels_Per_Row")) return stored(row, "labels_per_row", "1");
    if (key == QLatin1String("Margin")) return stored(row, "t_margin", "0");
    if (key == QLatin1String("Gap")) return stored(row, "h_gap", "0");
    return {};
}

QString confirmText(const QString &name) { return QStringLiteral("Delete label template \"%1\"?").arg(name); }

} // namespace product_label_detail

using namespace product_label_detail;

namespace {

// Logs a failed read and throws it on, so the frame still learns of the failure and can show its
// text in place of the spinner.
QCoro::Task<std::vector<Json>> readTemplates(int64_t storeId) {
    try {
        co_return co_await CatalogRepository::tableRows(ProductLabelPage::kTable, storeId);
    } catch (...) {
        crash_log::logUncaught(crash_log::describe(std::current_exception()));
        throw;
    }
}

} // namespace

ProductLabelPage::ProductLabelPage(int64_t storeId, QWidget *parent)
    : QWidget(parent), storeId_(storeId), designer_(&LabelTemplateDesignerDialog::open) {
    setObjectName(QString::fromLatin1(kPageKey));
    // Enter presses the focused button: the toolbar's and each row's.
    focus_keys::install();
    TableMakerRowRules<Json> rules;
    rules.cellText = cellText;
    rules.cellContent = [](const Json &row, const QString &key) {
        CellContent c;
        c.text = cellText(row, key);
        if (key == QLatin1String("Name")) c.weight = CellContent::Weight::semiBold;
        return c;
    };
    // The callbacks below are stored in the table state and the frame, and the state is shared, so
    // they hold a guarded pointer instead of a bare this and do nothing once the page is gone.
    QPointer<ProductLabelPage> self(this);
    rules.actionCell = [self](const Json &row, int, QWidget *parent) -> QWidget * {
        return self ? self->actionCell(row, parent) : nullptr;
    };
    state_ = std::make_shared<TableMaker<Json>>(config(), std::move(rules));
    state_->setStoreId(storeId_);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    frame_ = new TableMakerFrame(state_, this);
    column->addWidget(frame_);
    frame_->setEmptyText(kEmptyText);
    // The store id is looked up when the read runs, not when the reader is set, so setStoreId()
    // needs a reload but no new reader.
    frame_->setReader<Json>([self]() -> QCoro::Task<std::vector<Json>> { return readTemplates(self ? self->storeId_ : 0); });
    frame_->setAddAction([self] {
        if (self) async::detached(self->edit(std::nullopt));
    });
    // The label carries its own plus.
    if (auto *add = frame_->findChild<QPushButton *>(QStringLiteral("TableMakerAdd"))) add->setIcon(QIcon());

    syncWatch_ = new ListSyncWatch(frame_, AppControllers::of(this).sync);
    // Comes last, when the reader, the add action and the sync watch are all in place.
    frame_->start();
}

ProductLabelPage::~ProductLabelPage() = default;

// The same store again returns early and causes no read. For another store, both the page's id and
// the state's id change before the reload, since the reader takes the id from the page.
void ProductLabelPage::setStoreId(int64_t storeId) {
    if (storeId == storeId_) return;
    storeId_ = storeId;
    state_->setStoreId(storeId);
    frame_->reload();
}

// An empty function is ignored, so designer_ can be called without a test in edit().
void ProductLabelPage::setDesigner(Designer designer) {
    if (designer) designer_ = std::move(designer);
}

QCoro::Task<void> ProductLabelPage::load() {
    QPointer<TableMakerFrame> frame(frame_);
    if (frame) co_await frame->load();
}

// Builds the Edit and Delete buttons of one row. The buttons are children of the cell and go away
// with it.
QWidget *ProductLabelPage::actionCell(const Json &row, QWidget *parent) {
    const auto c = AppTheme::light().colors();
    auto *cell = new QWidget(parent);
    auto *line = new QHBoxLayout(cell);
    line->setContentsMargins(4, 0, 4, 0);
    line->setSpacing(6);
    const auto button = [&](const QString &tip, const QString &icon, const QColor &ink) {
        auto *b = new QPushButton(cell);
        // Gives the names "RowEdit" and "RowDelete", the same in each row, so a lookup by name has
        // to start from the row's own cell.
        b->setObjectName(QStringLiteral("Row") + tip);
        b->setToolTip(tip);
        b->setAccessibleName(tip);
        b->setIcon(line_icons::icon(icon, ink, 18));
        b->setIconSize(QSize(18, 18));
        b->setFixedSize(32, 30);
        b->setFocusPolicy(Qt::StrongFocus);
        b->setAutoDefault(false);
        b->setCursor(Qt::PointingHandCursor);
        b->setStyleSheet(QStringLiteral("QPushButton { padding: 0; min-height: 0; border-radius: 6px; "
                                        "background: transparent; border: 1px solid transparent; }"
                                        "QPushButton:hover { background: %1; }"
                                        "QPushButton:focus { border: 2px solid %2; }")
                             .arg(AppTheme::hex(c.surfaceVariant), AppTheme::hex(c.primary)));
        line->addWidget(b);
        return b;
    };
    QPushButton *editButton = button(QStringLiteral("Edit"), QStringLiteral("edit"), c.secondary);
    QPushButton *deleteButton = button(QStringLiteral("Delete"), QStringLiteral("delete"), c.error);
    QPointer<ProductLabelPage> self(this);
    // The row is captured by value, so the click acts on the row this cell was built for even
    // after the list has been read again. With the cell as context object, the connection ends
    // when the cell is deleted.
    connect(editButton, &QPushButton::clicked, cell, [self, row] {
        if (self) async::detached(self->edit(row));
    });
    connect(deleteButton, &QPushButton::clicked, cell, [self, row] {
        if (self) async::detached(self->deleteRow(row));
    });
    line->addStretch(1);
    return cell;
}

QCoro::Task<void> ProductLabelPage::edit(std::optional<Json> row) {
    QPointer<ProductLabelPage> self(this);
    // A copy kept in the coroutine's own frame: the page may be destroyed or given another
    // designer while this one is open, and a designer written as a coroutine lambda still needs
    // its captures then.
    const Designer designer = designer_;
    const QPointer<QWidget> context(this);
    QCoro::Task<std::optional<Json>> opened = designer(context, std::move(row));
    const std::optional<Json> result = co_await std::move(opened);
    // Without a result the designer was cancelled, so nothing is stored and the list is not read
    // again.
    if (!self || !result) co_return;
    auto payload = std::make_shared<Json>(*result);
    const bool saved = co_await MutationHelper::apply(self.data(), "label.upsert", payload);
    // A change that was not taken leaves the list as it is; the reload follows a successful save.
    if (!self || !saved) co_return;
    co_await self->load();
}

// The row is taken by value because it is still needed after the question, when the cell that
// started the delete may have been rebuilt.
QCoro::Task<void> ProductLabelPage::deleteRow(Json row) {
    QPointer<ProductLabelPage> self(this);
    const QString name = cellText(row, QStringLiteral("Name"));
    const bool yes = co_await catalog_dialogs::confirmDelete(this, confirmText(name));
    if (!self || !yes) co_return;
    // The delete sends the id alone, unlike the save, which sends the whole row map.
    auto payload = std::make_shared<Json>(Json::object());
    (*payload)["id"] = json_util::get(row, "id");
    co_await MutationHelper::apply(self.data(), "label.delete", payload);
    if (!self) co_return;
    // Whatever the delete gave: the list shows what the table holds now.
    co_await self->load();
}
