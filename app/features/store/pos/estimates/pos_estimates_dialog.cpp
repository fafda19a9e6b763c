/*
 * Shows a store's saved estimates as a filterable, sortable, paged table with print, load and
 * cancel buttons on the rows. The functions in pos_estimates_table turn a Json row into search
 * text, cell text and the choice of buttons, taking the current time as an argument so that one
 * redraw judges all rows by the same moment. The modal holds the rows it was given; each rebuild
 * narrows them to filtered_, then to page_, both holding indexes into rows_, and builds the
 * visible cells from those. A button passes its row to the caller's handler, and the modal does
 * not write to the database itself.
 */
#include "features/store/pos/estimates/pos_estimates_dialog.h"

#include "core/theme/app_theme.h"
#include "core/utils/async.h"
#include "core/utils/money_format.h"
#include "core/widgets/app_navigator.h"
#include "core/widgets/line_icons.h"
#include "core/widgets/pickers/pos_dropdown.h"
#include "features/store/pos/estimates/pos_estimate_rules.h"
#include "features/store/pos/held/pos_held_orders_dialog.h"
#include "features/store/pos/held/pos_table_maker_widgets.h"
#include "features/store/pos/print/pos_print_preview_pane.h"
#include "platform/platform_services.h"

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace pos_estimates_table {

namespace {

// A missing value gives an empty text, so the callers test for emptiness only.
QString textOf(const Json &row, const char *key) {
    const auto t = json_util::asText(json_util::get(row, key));
    return t ? QString::fromStdString(*t) : QString();
}

// A name of blanks alone counts as missing; any other name is returned as stored, without
// trimming.
QString customerName(const Json &row) {
    const QString name = textOf(row, "customer_name");
    return name.trimmed().isEmpty() ? text::kWalkIn : name;
}

std::optional<int64_t> staffId(const Json &row) { return json_util::asInt(json_util::get(row, "staff_id")); }

} // namespace

QString validityWord(Validity v) {
    switch (v) {
    case Validity::valid: return QStringLiteral("valid");
    case Validity::expired: return QStringLiteral("expired");
    case Validity::cancelled: return QStringLiteral("cancelled");
    case Validity::converted: return QStringLiteral("converted");
    }
    // Reached only by a value outside the enum; the switch has no default, so a compiler can warn
    // when a new Validity is left out.
    return QStringLiteral("valid");
}

// A row without a status counts as open here and so offers its buttons, whereas the helper of the
// same name in the estimate service reads it as an empty text.
QString statusOf(const Json &row) {
    const auto t = json_util::asText(json_util::get(row, "status"));
    return t ? QString::fromStdString(*t) : QStringLiteral("open");
}

// The status is judged before the date, so a cancelled or converted estimate never turns into an
// expired one. Any other status depends on the expiry alone.
Validity validityOf(const Json &row, qint64 nowMillis) {
    const QString status = statusOf(row);
    if (status == u"cancelled") return Validity::cancelled;
    if (status == u"converted") return Validity::converted;
    const std::optional<QDateTime> expires = pos_held_table::readIsoDateTime(textOf(row, "expires_at"));
    // An expiry that is missing or does not read never runs out.
    if (!expires) return Validity::valid;
    // The comparison is strict: with an expiry at 1000 ms, the estimate is still valid at 1000 and
    // expired at 1001.
    return nowMillis > expires->toMSecsSinceEpoch() ? Validity::expired : Validity::valid;
}

// The keys must be ones estimateField knows, as any other key gives an empty text there. The order
// must match the order in which rebuildRows adds its cells, which go in by position.
const std::vector<TableMakerColumn> &estimateColumns() {
    static const std::vector<TableMakerColumn> columns = {
        {QStringLiteral("estimate_no"), QStringLiteral("Estimate #"), true, 130},
        {QStringLiteral("customer"), QStringLiteral("Customer / Phone"), true, 170},
        {QStringLiteral("staff"), QStringLiteral("Staff"), true, 130},
        {QStringLiteral("amount"), QStringLiteral("Amount"), true, 100},
        {QStringLiteral("status"), QStringLiteral("Status"), true, 90},
        {QStringLiteral("validity"), QStringLiteral("Valid / Expired"), true, 150},
        {QStringLiteral("created_at"), QStringLiteral("Created"), true, 150},
    };
    return columns;
}

// Kept apart from the data columns: estimateField has no text for "action", and its cell is the
// last one rebuildRows adds.
const TableMakerColumn &estimateActionColumn() {
    static const TableMakerColumn action{QStringLiteral("action"), QStringLiteral("Action"), false, 128};
    return action;
}

// The plain text of a row under a column key, which the table state uses for filtering and
// sorting. It may differ from what the cell shows: the amount here is bare digits, while the cell
// formats it as money.
QString estimateField(const Json &row, const QString &key, qint64 nowMillis) {
    if (key == u"estimate_no") return textOf(row, "estimate_no");
    if (key == u"customer") {
        const QString phone = textOf(row, "customer_phone").trimmed();
        // Name and phone are joined in one text because they share a column, so either can be
        // found under the "customer" key.
        return phone.isEmpty() ? customerName(row) : customerName(row) + u' ' + phone;
    }
    if (key == u"staff") {
        const QString name = textOf(row, "staff_name").trimmed();
        const std::optional<int64_t> id = staffId(row);
        return id ? name + QStringLiteral(" ID-") + QString::number(*id) : name;
    }
    // Two decimals without currency sign or grouping, so 1250.5 becomes "1250.50"; a missing
    // amount becomes "0.00".
    if (key == u"amount")
        return QString::number(json_util::asDouble(json_util::get(row, "net_payable")).value_or(0.0), 'f', 2);
    if (key == u"status") return statusOf(row);
    if (key == u"validity") return validityWord(validityOf(row, nowMillis));
    if (key == u"created_at") return textOf(row, "created_at");
    return {};
}

// The id is shown only beside a name: "Cashier" with id 7 gives "Cashier (ID-7)", while an id
// without a name gives just the dash.
QString staffCell(const Json &row) {
    const QString name = textOf(row, "staff_name").trimmed();
    if (name.isEmpty()) return QStringLiteral("—");
    const std::optional<int64_t> id = staffId(row);
    return id ? name + QStringLiteral(" (ID-") + QString::number(*id) + u')' : name;
}

QString validityCell(const Json &row, qint64 nowMillis) {
    const std::optional<QString> date = pos_estimate_rules::expiryDate(textOf(row, "expires_at"));
    switch (validityOf(row, nowMillis)) {
    // The state and the date text come from two separate readers, so the date is still treated as
    // optional here.
    case Validity::expired: return QStringLiteral("Expired (") + date.value_or(QString()) + u')';
    case Validity::cancelled: return QStringLiteral("Cancelled");
    case Validity::converted: return QStringLiteral("Converted");
    case Validity::valid: break;
    }
    // Without a readable expiry there is no date to promise, so the cell says only "Valid".
    return date ? QStringLiteral("Valid till ") + *date : QStringLiteral("Valid");
}

bool offersLoad(const Json &row, qint64 nowMillis) {
    // Both tests are needed: the first drops cancelled, converted and unknown statuses, the second
    // drops open estimates past their expiry.
    return statusOf(row) == u"open" && validityOf(row, nowMillis) != Validity::expired;
}

// The expiry plays no part, so an expired estimate that is still open can be cancelled though not
// loaded.
bool offersCancel(const Json &row) { return statusOf(row) == u"open"; }

// Cancelled and converted rows are neither valid nor expired, so they appear only when all are
// shown. Any key other than the two tested lets every row through.
bool passesFilter(const Json &row, const QString &filterKey, qint64 nowMillis) {
    if (filterKey == filter::valid) return validityOf(row, nowMillis) == Validity::valid;
    if (filterKey == filter::expired) return validityOf(row, nowMillis) == Validity::expired;
    return true;
}

} // namespace pos_estimates_table

using namespace pos_held_table;
using namespace pos_estimates_table;
namespace etext = pos_estimates_table::text;

namespace {

using T = AppTheme;

qint64 nowMillis() { return platform::Registry::clock().nowMillis(); }

QColor validityColor(Validity v) {
    const auto &c = T::light().colors();
    switch (v) {
    case Validity::expired: return c.error;
    case Validity::cancelled: return c.onSurfaceMuted;
    case Validity::converted: return colors::sortAscending();
    case Validity::valid: break;
    }
    // Valid leaves the switch and ends here, as would a value outside the enum.
    return colors::searchGreen();
}

QPushButton *actionButton(const QString &icon, const QColor &color, const QString &tip, const char *name,
                          QWidget *parent) {
    auto *b = new QPushButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setIcon(line_icons::icon(icon, color, 18));
    b->setToolTip(tip);
    // The button has an icon and no text, so the tip doubles as the name a screen reader speaks.
    b->setAccessibleName(tip);
    b->setFixedSize(34, 32);
    // Push buttons in a QDialog are auto-default; without this, Enter could press a row's button.
    b->setAutoDefault(false);
    T::setButtonKind(b, T::ButtonKind::outlined);
    // Drops the style's padding so that the 18-pixel icon has the whole 34 by 32 button to sit in.
    b->setStyleSheet(QStringLiteral("QPushButton { padding: 0; }"));
    return b;
}

} // namespace

// Amount and created_at get their own sort kinds because their fields are texts: compared as text,
// "1250.00" would come before "90.00".
PosEstimatesModal::PosEstimatesModal(std::vector<Json> rows, Handler onPrint, Handler onLoad, Handler onCancel,
                                     QWidget *parent)
    : PosListModal(TableMakerState(estimateColumns(), estimateActionColumn(),
                                   {{QStringLiteral("amount"), SortKind::number},
                                    {QStringLiteral("created_at"), SortKind::dateTime}},
                                   QStringLiteral("customer"), QStringLiteral("created_at")),
                   parent),
      rows_(std::move(rows)), onPrint_(std::move(onPrint)), onLoad_(std::move(onLoad)),
      onCancel_(std::move(onCancel)) {
    setObjectName(QStringLiteral("posEstimatesDialog"));
    setWindowTitle(QStringLiteral("Estimates"));
    // The callback adds the validity box to the toolbar. It has to have run before the rebuild
    // below, which sets that box's value.
    buildFrame(print_dialog_parts::estimateIcon(), QStringLiteral("estimates"), QStringLiteral("estimatesNoMatch"),
               [this] { addValidityGroup(); });
    rebuild();
}

PosEstimatesModal::~PosEstimatesModal() = default;

void PosEstimatesModal::setValidityFilter(const QString &key) {
    validity_ = key;
    // The new filter may leave fewer pages than the one being looked at, so paging starts over.
    state_.toFirstPage();
    rebuild();
}

void PosEstimatesModal::addValidityGroup() {
    auto *group = new QWidget(toolbar_);
    group->setObjectName(QStringLiteral("estimatesValidityGroup"));
    group->setFixedWidth(140);
    auto *groupCol = new QVBoxLayout(group);
    groupCol->setContentsMargins(0, 0, 0, 0);
    groupCol->setSpacing(3);
    QLabel *caption = toolbar_->caption();
    auto *validityCaption = new QLabel(etext::kValidity, group);
    validityCaption->setObjectName(QStringLiteral("estimatesValidityCaption"));
    // Takes the style of the toolbar's own caption so that the two captions look alike.
    validityCaption->setStyleSheet(caption->styleSheet());
    validityBox_ = new PosDropdownButton<QString>(group);
    validityBox_->setObjectName(QStringLiteral("estimatesValidityBox"));
    validityBox_->setItems({{filter::all, QStringLiteral("All")},
                            {filter::valid, QStringLiteral("Valid only")},
                            {filter::expired, QStringLiteral("Expired only")}});
    validityBox_->setOnChanged([this](std::optional<QString> key) {
        // A change without a key is ignored and the current filter stays.
        if (key) setValidityFilter(*key);
    });
    groupCol->addWidget(validityCaption);
    groupCol->addWidget(validityBox_);
    toolbar_->addGroup(group, validityBox_);
}

// Redraws everything from rows_ and the current state. The steps depend on each other: the page is
// cut from the filtered list, the row views are built from the page, and the tab order is linked
// last, when the new buttons exist.
void PosEstimatesModal::rebuild() {
    // Read once, so an estimate that expires during the redraw cannot pass the filter as valid and
    // then be drawn as expired.
    const qint64 now = nowMillis();
    filtered_ = state_.filtered(
        int(rows_.size()), [this, now](int row, const QString &key) { return estimateField(rows_[size_t(row)], key, now); },
        [this, now](int row) { return passesFilter(rows_[size_t(row)], validity_, now); });
    page_ = state_.pageRows(filtered_);
    syncFrame(etext::kTitlePrefix);
    validityBox_->setValue(validity_);
    rebuildRows(now);
    relinkTabs();
}

void PosEstimatesModal::rebuildRows(qint64 now) {
    const auto &c = T::light().colors();
    std::vector<TableMakerRowView *> views;
    for (size_t r = 0; r < page_.size(); ++r) {
        // An index into rows_, not a place on the page: if page_ is {4, 9}, the second view stands
        // for rows_[9].
        const int source = page_[r];
        const Json &row = rows_[size_t(source)];
        // Alternates by place on the page, so the striping stays regular whatever the filter or
        // sort order leaves out.
        auto *view = new TableMakerRowView(r % 2 == 1);
        view->setProperty("sourceRow", source);
        const auto add = [view](QWidget *cell) { view->addCell(cell); };
        // Each cellBox call points this at the new cell's layout, so a cell must be filled before
        // the next box is made.
        QBoxLayout *layout = nullptr;

        QWidget *box = cellBox(view, &layout);
        layout->addWidget(cellLabel(estimateField(row, QStringLiteral("estimate_no"), now), box, QFont::Bold));
        add(box);

        box = cellBox(view, &layout);
        layout->addWidget(cellLabel(customerName(row), box, QFont::DemiBold));
        const QString phone = textOf(row, "customer_phone").trimmed();
        // A missing phone shows a placeholder in the disabled colour, while the search text simply
        // leaves the phone out.
        auto *phoneLabel = cellLabel(phone.isEmpty() ? pos_held_table::text::kNoPhone : phone, box, QFont::Normal,
                                     phone.isEmpty() ? c.disabled : c.onSurfaceMuted);
        phoneLabel->setObjectName(QStringLiteral("estimatePhone"));
        layout->addWidget(phoneLabel);
        add(box);

        box = cellBox(view, &layout);
        auto *staff = cellLabel(staffCell(row), box);
        staff->setObjectName(QStringLiteral("estimateStaff"));
        layout->addWidget(staff);
        add(box);

        box = cellBox(view, &layout);
        layout->addWidget(cellLabel(
            MoneyFormat::inr(json_util::asDouble(json_util::get(row, "net_payable")).value_or(0.0)), box, QFont::DemiBold));
        add(box);

        box = cellBox(view, &layout);
        layout->addWidget(cellLabel(statusOf(row), box));
        add(box);

        box = cellBox(view, &layout);
        auto *validity = cellLabel(validityCell(row, now), box, QFont::DemiBold, validityColor(validityOf(row, now)));
        validity->setObjectName(QStringLiteral("estimateValidity"));
        layout->addWidget(validity);
        add(box);

        box = cellBox(view, &layout);
        layout->addWidget(cellLabel(dateTimeText(estimateField(row, QStringLiteral("created_at"), now)), box));
        add(box);

        box = cellBox(view, &layout, false);
        layout->setSpacing(4);
        auto *print = actionButton(QStringLiteral("print"), c.onSurface, etext::kPrint, "estimatePrintButton", box);
        // Captures the rows_ index by value, so the button keeps its row after the loop moves on.
        // The explicit this-> is required, since the local button variable hides the method of the
        // same name; load and cancel below do likewise.
        connect(print, &QPushButton::clicked, this, [this, source] { this->print(source); });
        layout->addWidget(print);
        if (offersLoad(row, now)) {
            auto *load = actionButton(QStringLiteral("cart"), c.primary, etext::kLoad, "estimateLoadButton", box);
            connect(load, &QPushButton::clicked, this, [this, source] { this->load(source); });
            layout->addWidget(load);
        }
        if (offersCancel(row)) {
            auto *cancel = actionButton(QStringLiteral("cancel"), c.error, etext::kCancel, "estimateCancelButton", box);
            connect(cancel, &QPushButton::clicked, this, [this, source] { this->cancel(source); });
            layout->addWidget(cancel);
        }
        // Takes up the space left over, so the buttons stay together at the start whether one, two
        // or three are offered.
        layout->addStretch(1);
        add(box);
        views.push_back(view);
    }
    table_->setRows(std::move(views));
}

// Does nothing once the modal is closed or for an index outside rows_, so a second click cannot
// run a handler twice after closing. The list closes before the print handler starts; load works
// the same way.
void PosEstimatesModal::print(int sourceRow) {
    if (closed_ || sourceRow < 0 || sourceRow >= int(rows_.size())) return;
    closeThenRun(onPrint_, rows_[size_t(sourceRow)]);
}

void PosEstimatesModal::load(int sourceRow) {
    if (closed_ || sourceRow < 0 || sourceRow >= int(rows_.size())) return;
    closeThenRun(onLoad_, rows_[size_t(sourceRow)]);
}

void PosEstimatesModal::cancel(int sourceRow) {
    // The same guard as for print and load, though here the modal closes only after the handler.
    if (closed_ || sourceRow < 0 || sourceRow >= int(rows_.size())) return;
    // Open while the handler runs: the sale screen opens a fresh list over this one.
    runThenClose(onCancel_, rows_[size_t(sourceRow)]);
}

QCoro::Task<void> PosEstimatesDialog::show(QPointer<QWidget> context, std::vector<Json> rows, Handler onPrint,
                                           Handler onLoad, Handler onCancel) {
    // Without the view it was opened from there is nothing to show the list over.
    if (!context) co_return;
    // The modal is parented to the top-level window of the context, not the context widget itself,
    // and this coroutine finishes only when showOver does.
    co_await PosListModal::showOver(new PosEstimatesModal(std::move(rows), std::move(onPrint), std::move(onLoad),
                                            std::move(onCancel), context->window()));
}
