/*
 * Asks which lines of a bill move to which seat. The constructor fills a combo box and a checkable
 * list in the order it is given, and that order is the link back: targetSeat and tickedPositions
 * turn the combo index and the list rows into a seat and line positions. Between the two, an event
 * filter on the list turns clicks into ticks. Sorting either widget, or adding rows of another
 * kind, would break the mapping.
 */
#include "features/store/pos/floor/hooks/pos_split_dialog.h"

#include "core/theme/app_theme.h"
#include "core/utils/money_format.h"
#include "features/store/pos/held/pos_hold_dialogs.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

namespace {

// A quantity as a real number: 2 shows as 2.0.
QString quantityText(double qty) {
    // Infinity equals its own floor, so the finite test keeps it out of this branch. Other values
    // get up to 12 significant digits, which hides binary rounding: 0.1 + 0.2 shows as 0.3.
    if (std::isfinite(qty) && qty == std::floor(qty)) return QString::number(qty, 'f', 1);
    return QString::number(qty, 'g', 12);
}

} // namespace

QString PosSplitDialog::lineText(const CartLine &line) {
    return QString::fromStdString(line.product.name) + QStringLiteral(" × ") + quantityText(line.qty);
}

PosSplitDialog::PosSplitDialog(std::vector<FloorSeatTile> seats, const std::vector<CartLine> &lines, QWidget *parent)
    : QDialog(parent), seats_(std::move(seats)) {
    using namespace pos_question_frame;
    setObjectName(QStringLiteral("posSplitDialog"));
    setFixedWidth(kWidth);
    const auto c = AppTheme::light().colors();
    QVBoxLayout *root = frame(this, QStringLiteral("Split lines to seat"));

    QLabel *targetLabel = textLabel(QStringLiteral("Target empty seat"), this, 13, 600, c.onSurfaceMuted);
    root->addWidget(targetLabel);
    target_ = new QComboBox(this);
    target_->setObjectName(QStringLiteral("splitTargetSeat"));
    // Entries follow seats_ one to one, which lets targetSeat look the seat up by index.
    for (const FloorSeatTile &s : seats_) target_->addItem(s.label, QVariant::fromValue<qlonglong>(s.id));
    if (!seats_.empty()) target_->setCurrentIndex(0);
    targetLabel->setBuddy(target_);
    root->addWidget(target_);

    root->addWidget(textLabel(QStringLiteral("Move selected lines (keep at least one here):"), this, 14, 400));
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("splitLines"));
    list_->setFixedHeight(kListHeight);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setStyleSheet(QStringLiteral("QListWidget { border: 1px solid %1; border-radius: 0; background: %2; }"
                                        "QListWidget::item { padding: 6px 8px; }")
                             .arg(AppTheme::hex(c.divider), AppTheme::hex(c.surface)));
    // Row i is line i of the bill; each item shows the quantity text above the line's total.
    for (size_t i = 0; i < lines.size(); ++i) {
        const CartLine &line = lines[i];
        auto *item = new QListWidgetItem(lineText(line) + QStringLiteral("\n") + MoneyFormat::inr(line.total()), list_);
        // ItemIsUserCheckable is what lets the list toggle a line with Space; the mouse is handled
        // in eventFilter.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(i == 0 ? Qt::Checked : Qt::Unchecked);
        item->setForeground(c.onSurface);
    }
    if (list_->count() > 0) list_->setCurrentRow(0);
    // A click anywhere on a line, its box included, ticks or unticks it.
    list_->viewport()->installEventFilter(this);
    root->addWidget(list_);

    QHBoxLayout *row = buttonRow(root);
    cancel_ = button(QStringLiteral("Cancel"), AppTheme::ButtonKind::text, this, "splitCancel");
    split_ = button(QStringLiteral("Split"), AppTheme::ButtonKind::filled, this, "splitConfirm");
    row->addWidget(cancel_);
    row->addWidget(split_);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    // The code 10 differs from QDialog's own Rejected (0) and Accepted (1), so a caller can tell a
    // split from any other close.
    connect(split_, &QPushButton::clicked, this, [this] { done(kSplit); });
    setTabOrder(target_, list_);
    setTabOrder(list_, cancel_);
    setTabOrder(cancel_, split_);
    target_->setFocus(Qt::OtherFocusReason);
}

// Ticks a line when the left button is pressed and released on it. Other events go on to the list,
// so selection and scrolling work as usual. The event is read as a mouse event just in the two
// button cases.
bool PosSplitDialog::eventFilter(QObject *watched, QEvent *event) {
    if (watched != list_->viewport()) return QDialog::eventFilter(watched, event);
    const auto *mouse = static_cast<QMouseEvent *>(event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        // The press selects the line as usual; the release on the same line ticks it.
        if (mouse->button() == Qt::LeftButton) pressed_ = list_->itemAt(mouse->position().toPoint());
        return false;
    case QEvent::MouseButtonRelease: {
        if (mouse->button() != Qt::LeftButton) return false;
        QListWidgetItem *item = list_->itemAt(mouse->position().toPoint());
        // A press on the first line released on the third ticks neither, and a release below the
        // last line finds no item.
        const bool same = item && item == pressed_;
        // Forgotten at every left release, so one press can tick at most one line.
        pressed_ = nullptr;
        if (!same) return false;
        item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
        // Taken here: the box's own toggle would undo it.
        return true;
    }
    default: return false;
    }
}

std::optional<FloorSeatTile> PosSplitDialog::targetSeat() const {
    const int at = target_ ? target_->currentIndex() : -1;
    // An empty combo box has index -1, which gives no seat.
    if (at < 0 || at >= static_cast<int>(seats_.size())) return std::nullopt;
    return seats_[static_cast<size_t>(at)];
}

// Walks the rows from the top, so the result is ascending: with the first and third of three lines
// ticked it is 0, 2. With nothing ticked it is empty.
std::vector<int64_t> PosSplitDialog::tickedPositions() const {
    std::vector<int64_t> out;
    for (int i = 0; i < list_->count(); ++i)
        if (list_->item(i)->checkState() == Qt::Checked) out.push_back(i);
    return out;
}
