/*
 * Shows the held bills as a searchable, sortable, paged table with Resume and Delete on each row.
 * The constructor parses every incoming row into a HeldRow, and from then on a bill is known by
 * its index in parsed_, the source row. The table model asks cell() for what is shown, while
 * search and sort read heldField(). Each rebuild() filters, sets the page on the model, then makes
 * the row widgets from that model. The buttons hand the row as it came in to the caller's
 * handlers, Resume through closeThenRun() and Delete through runThenClose().
 */
#include "features/store/pos/held/pos_held_orders_dialog.h"
#include "core/utils/plain_text.h"

#include "core/theme/app_theme.h"
#include "core/utils/async.h"
#include "core/utils/crash_log.h"
#include "core/utils/money_format.h"
#include "core/widgets/app_navigator.h"
#include "core/widgets/line_icons.h"
#include "core/widgets/pickers/pos_dropdown.h"
#include "features/store/pos/held/pos_table_maker_widgets.h"

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTextLayout>
#include <QVBoxLayout>
#include <cmath>

namespace pos_held_table {

namespace {

// A value with no text form becomes an empty string, so callers test isEmpty() and need no null
// case.
QString textOf(const Json &row, const char *key) {
    const auto t = json_util::asText(json_util::get(row, key));
    return t ? QString::fromStdString(*t) : QString();
}

// The first number of a note ("Table 4 … ₹1,250.50" gives 4), for a cart that sums to nothing.
std::optional<double> noteAmount(const QString &note) {
    QString t = note;
    t.remove(QStringLiteral("₹"));
    static const QRegularExpression number(QStringLiteral("([0-9,]+\\.?[0-9]*)"));
    const QRegularExpressionMatch m = number.match(t);
    // None, unlike 0, tells fromMap() to leave its own sum alone.
    if (!m.hasMatch()) return std::nullopt;
    QString digits = m.captured(1);
    digits.remove(u',');
    bool ok = false;
    const double v = digits.toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0.0;
}

} // namespace

HeldRow HeldRow::fromMap(const Json &row) {
    HeldRow h;
    // Kept whole because resume() and remove() pass this on to the handlers; the parsed fields
    // serve display, search and sort.
    h.raw = row;
    const Json &id = json_util::get(row, "id");
    // A row without a numeric id is still listed, with 0 as its number, and shows as H-0.
    h.localId = id.is_number() ? json_util::asInt(id).value_or(0) : 0;
    h.customerName = textOf(row, "customer_name").trimmed();
    // Set on the field itself rather than at display time, so search and sort see the same name as
    // the cell.
    if (h.customerName.isEmpty()) h.customerName = text::kWalkIn;
    h.phone = textOf(row, "customer_phone").trimmed();
    h.note = textOf(row, "note");
    h.createdAt = textOf(row, "created_at");

    const Json &cartValue = json_util::get(row, "cart_json");
    const auto cartText = json_util::asText(cartValue);
    // A cart without text counts as an empty list. Text that comes back discarded, or is not an
    // array, skips the sum below, which leaves the note as the last source of an amount.
    const Json cart = json_util::decodeLimited(cartText ? *cartText : std::string("[]"));
    double amount = 0;
    if (!cart.is_discarded() && cart.is_array()) {
        // Counts bill lines, not pieces: one line with qty 3 is one item. Entries that are not
        // objects count here too, though the sum passes over them.
        h.itemCount = int(cart.size());
        for (const Json &line : cart) {
            if (!line.is_object()) continue;
            const Json &qty = json_util::get(line, "qty");
            const Json &price = json_util::get(line, "unit_price");
            const Json &discount = json_util::get(line, "discount_amount");
            // A value of the wrong kind ends the sum; what was added before stays.
            if ((!qty.is_null() && !qty.is_number()) || (!price.is_null() && !price.is_number()) ||
                (!discount.is_null() && !discount.is_number()))
                break;
            // A missing quantity means one piece, while a missing price or discount means zero.
            const double q = qty.is_null() ? 1.0 : qty.get<double>();
            const double p = price.is_null() ? 0.0 : price.get<double>();
            const double d = discount.is_null() ? 0.0 : discount.get<double>();
            // The discount belongs to the whole line and comes off once: qty 3 at 50 with a
            // discount of 20 adds 3 * 50 - 20 = 130.
            amount += p * q - d;
        }
    }
    // Written as a negation so that a NaN sum also falls back to the note, which "amount <= 0"
    // would miss.
    if (!(amount > 0) && !h.note.isEmpty()) {
        if (const auto fromNote = noteAmount(h.note)) amount = *fromNote;
    }
    // Catches what the note could not replace: a sum of -20 on a bill without a note ends up as 0.
    if (!std::isfinite(amount) || amount < 0) amount = 0;
    h.amount = amount;
    return h;
}

// The order here is the column order of the model and of the row widgets. The action column is
// kept apart and appended after these, so its index equals this list's size. The static list lets
// callers hold references to it.
const std::vector<TableMakerColumn> &heldColumns() {
    static const std::vector<TableMakerColumn> columns = {
        {QStringLiteral("hold_id"), QStringLiteral("Hold #"), true, 90},
        {QStringLiteral("customer"), QStringLiteral("Customer / Phone"), true, 180},
        {QStringLiteral("items"), QStringLiteral("Items"), true, 80},
        {QStringLiteral("amount"), QStringLiteral("Amount"), true, 110},
        {QStringLiteral("note"), QStringLiteral("Note"), true, 180},
        {QStringLiteral("created_at"), QStringLiteral("Held At"), true, 160},
    };
    return columns;
}

const TableMakerColumn &heldActionColumn() {
    static const TableMakerColumn action{QStringLiteral("action"), QStringLiteral("Action"), false, 130};
    return action;
}

// The value state_.filtered() works on, plain where cell() is formatted: hold 12 gives "12" rather
// than "H-12", and an amount of 1250.5 gives "1250.50" without currency sign or separators, so it
// can be read as a number. The customer value joins name and phone, so both belong to the same
// column's text. An unknown key gives an empty string.
QString heldField(const HeldRow &row, const QString &key) {
    if (key == u"hold_id") return QString::number(row.localId);
    if (key == u"customer") return row.phone.isEmpty() ? row.customerName : row.customerName + u' ' + row.phone;
    if (key == u"items") return QString::number(row.itemCount);
    if (key == u"amount") return QString::number(row.amount, 'f', 2);
    if (key == u"note") return row.note;
    if (key == u"created_at") return row.createdAt;
    return {};
}

namespace {

using T = AppTheme;

// A text on at most two lines, the rest cut with an ellipsis.
class TwoLineLabel : public QWidget {
public:
    TwoLineLabel(QString text, QWidget *parent) : QWidget(parent), text_(std::move(text)) {
        // The width comes from the layout alone, so a long note cannot push its column wider. The
        // height is fixed at two lines even for a short text, and the tooltip carries the full
        // one.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        setFixedHeight(fontMetrics().lineSpacing() * 2 + 2);
        setToolTip(plain_text::toolTip(text_));
    }
    QString shownText() const { return lines(width()).join(u'\n'); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setPen(T::light().colors().onSurface);
        const QStringList shown = lines(width());
        // Centres the block of lines. With a line spacing of 20 the widget is 42 high, so one line
        // starts at 11 and two start at 1.
        int y = (height() - fontMetrics().lineSpacing() * int(shown.size())) / 2;
        for (const QString &line : shown) {
            p.drawText(QRect(0, y, width(), fontMetrics().lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter, line);
            y += fontMetrics().lineSpacing();
        }
    }

private:
    // Lets QTextLayout find where the first line breaks at this width, then fits everything after
    // that break onto a second line with an ellipsis. It is worked out anew at each paint, so the
    // break follows the current width. Before the widget has a width there are no lines.
    QStringList lines(int width) const {
        QStringList out;
        if (width <= 0) return out;
        const QFontMetrics fm = fontMetrics();
        QString flat = text_;
        // A line break typed in the text would otherwise end the first line early and use up one
        // of the two.
        flat.replace(u'\n', u' ');
        QTextLayout layout(flat, font());
        layout.beginLayout();
        QTextLine first = layout.createLine();
        if (!first.isValid()) {
            layout.endLayout();
            return out;
        }
        first.setLineWidth(width);
        out << flat.mid(first.textStart(), first.textLength()).trimmed();
        // Read while the layout is still open, since the QTextLine belongs to it.
        const int rest = first.textStart() + first.textLength();
        layout.endLayout();
        // When the first line took the whole text, rest equals its length and a single line is
        // returned.
        if (rest < flat.size()) out << fm.elidedText(flat.mid(rest).trimmed(), Qt::ElideRight, width);
        return out;
    }

    QString text_;
};

} // namespace

} // namespace pos_held_table

using namespace pos_held_table;

// The sort kinds matter because heldField() returns text: as numbers 9 items come before 10, as
// text they would come after.
PosHeldOrdersModal::PosHeldOrdersModal(std::vector<Json> rows, Handler onResume, Handler onDelete, QWidget *parent)
    : PosListModal(TableMakerState(heldColumns(), heldActionColumn(),
                                   {{QStringLiteral("hold_id"), SortKind::number},
                                    {QStringLiteral("customer"), SortKind::text},
                                    {QStringLiteral("items"), SortKind::number},
                                    {QStringLiteral("amount"), SortKind::number},
                                    {QStringLiteral("note"), SortKind::text},
                                    {QStringLiteral("created_at"), SortKind::dateTime}},
                                   QStringLiteral("customer"), QStringLiteral("created_at")),
                   parent),
      onResume_(std::move(onResume)), onDelete_(std::move(onDelete)) {
    setObjectName(QStringLiteral("posHeldOrdersDialog"));
    setWindowTitle(QStringLiteral("Held Orders"));
    parsed_.reserve(rows.size());
    // Keeps the order of the incoming rows, one entry each, so an index into parsed_ stays a valid
    // name for a bill however the table is sorted or paged.
    for (const Json &row : rows) parsed_.push_back(HeldRow::fromMap(row));
    std::vector<TableMakerColumn> modelColumns = heldColumns();
    modelColumns.push_back(heldActionColumn());
    // The callback reads parsed_ through this dialog, which is also the model's parent.
    model_ = new TableMakerPageModel(std::move(modelColumns),
                                     [this](int row, const QString &key, int role) { return cell(row, key, role); }, this);
    buildFrame(pauseIcon(24), QStringLiteral("held"), QStringLiteral("heldNoMatch"));
    rebuild();
}

PosHeldOrdersModal::~PosHeldOrdersModal() = default;

// Answers the model for one cell by source row, column key and role. The phone has a role of its
// own because the customer cell shows two lines, and an empty variant means there is nothing
// special for that role.
QVariant PosHeldOrdersModal::cell(int sourceRow, const QString &key, int role) const {
    if (sourceRow < 0 || sourceRow >= int(parsed_.size())) return {};
    const HeldRow &r = parsed_[size_t(sourceRow)];
    if (role == Qt::DisplayRole) {
        if (key == u"hold_id") return QStringLiteral("H-") + QString::number(r.localId);
        if (key == u"customer") return r.customerName;
        if (key == u"items") return QString::number(r.itemCount);
        if (key == u"amount") return MoneyFormat::inr(r.amount);
        if (key == u"note") return r.note.isEmpty() ? QStringLiteral("—") : r.note;
        if (key == u"created_at") return dateTimeText(r.createdAt);
        if (key == u"action") return text::kResume;
        return {};
    }
    if (role == TableMakerPageModel::SecondLineRole && key == u"customer")
        return r.phone.isEmpty() ? text::kNoPhone : r.phone;
    if (role == Qt::FontRole && (key == u"hold_id" || key == u"customer")) {
        QFont f;
        f.setWeight(key == u"hold_id" ? QFont::Bold : QFont::DemiBold);
        return f;
    }
    if (role == Qt::ToolTipRole && key == u"note" && !r.note.isEmpty()) return plain_text::toolTip(r.note);
    return {};
}

// Runs the whole chain again from parsed_. The page must be on the model before rebuildRows(),
// which reads its rows from there, and relinkTabs() comes last because the row buttons are new by
// then.
void PosHeldOrdersModal::rebuild() {
    filtered_ = state_.filtered(int(parsed_.size()),
                                [this](int row, const QString &key) { return heldField(parsed_[size_t(row)], key); });
    model_->setPage(state_.pageRows(filtered_));
    syncFrame(text::kTitlePrefix);
    rebuildRows();
    relinkTabs();
}

void PosHeldOrdersModal::rebuildRows() {
    std::vector<TableMakerRowView *> rows;
    const auto &c = T::light().colors();
    const int columns = model_->columnCount();
    for (int r = 0; r < model_->rowCount(); ++r) {
        auto *row = new TableMakerRowView(r % 2 == 1);
        // The page position is not the bill's index: after a sort, page row 0 may be source row 7.
        // The buttons below capture this number, so they act on the bill shown beside them.
        const int source = model_->data(model_->index(r, 0), TableMakerPageModel::SourceRowRole).toInt();
        row->setProperty("sourceRow", source);
        for (int col = 0; col < columns; ++col) {
            const QModelIndex index = model_->index(r, col);
            // There are six held columns, so indexes 0 to 5 come from that list and 6 is the
            // action column.
            const QString key = col < int(heldColumns().size()) ? heldColumns()[size_t(col)].key : heldActionColumn().key;
            const QString shown = model_->data(index).toString();
            QBoxLayout *layout = nullptr;
            QWidget *box = cellBox(row, &layout, key != u"action");
            if (key == u"hold_id") {
                layout->addWidget(cellLabel(shown, box, QFont::Bold));
            } else if (key == u"customer") {
                layout->addWidget(cellLabel(shown, box, QFont::DemiBold));
                const HeldRow &held = parsed_[size_t(source)];
                auto *phone = cellLabel(model_->data(index, TableMakerPageModel::SecondLineRole).toString(), box,
                                        QFont::Normal, held.phone.isEmpty() ? c.disabled : c.onSurfaceMuted);
                phone->setObjectName(QStringLiteral("heldPhone"));
                layout->addWidget(phone);
            } else if (key == u"note") {
                auto *note = new TwoLineLabel(shown, box);
                note->setObjectName(QStringLiteral("heldNote"));
                layout->addWidget(note);
            } else if (key == u"action") {
                auto *resumeButton = new QPushButton(text::kResume, box);
                resumeButton->setObjectName(QStringLiteral("heldResumeButton"));
                T::setButtonKind(resumeButton, T::ButtonKind::filled);
                resumeButton->setMinimumWidth(72);
                auto *del = new QPushButton(box);
                del->setObjectName(QStringLiteral("heldDeleteButton"));
                del->setIcon(deleteIcon(18));
                del->setToolTip(text::kDelete);
                del->setFixedWidth(38);
                T::setButtonKind(del, T::ButtonKind::outlined);
                // The source row is captured by value, since the loop variable is gone by the time
                // of a click. Naming this as context ends the connection with the dialog.
                connect(resumeButton, &QPushButton::clicked, this, [this, source] { resume(source); });
                connect(del, &QPushButton::clicked, this, [this, source] { remove(source); });
                layout->addWidget(resumeButton);
                layout->addWidget(del);
                layout->addStretch(1);
            } else {
                layout->addWidget(cellLabel(shown, box));
            }
            row->addCell(box);
        }
        rows.push_back(row);
    }
    table_->setRows(std::move(rows));
}

// Once closed_ is set, further clicks do nothing, so a quick second click cannot start the handler
// again on a closed list.
void PosHeldOrdersModal::resume(int sourceRow) {
    if (closed_ || sourceRow < 0 || sourceRow >= int(parsed_.size())) return;
    closeThenRun(onResume_, parsed_[size_t(sourceRow)].raw);
}

void PosHeldOrdersModal::remove(int sourceRow) {
    if (closed_ || sourceRow < 0 || sourceRow >= int(parsed_.size())) return;
    runThenClose(onDelete_, parsed_[size_t(sourceRow)].raw);
}

// The arguments are taken by value because a coroutine may outlive the caller's own copies while
// it waits. The context is checked before its window is asked for, as that window becomes the
// modal's parent.
QCoro::Task<void> PosHeldOrdersDialog::show(QPointer<QWidget> context, std::vector<Json> rows, Handler onResume,
                                            Handler onDelete) {
    // Without the view it was opened from there is nothing to show the list over.
    if (!context) co_return;
    co_await PosListModal::showOver(new PosHeldOrdersModal(std::move(rows), std::move(onResume), std::move(onDelete),
                                             context->window()));
}
