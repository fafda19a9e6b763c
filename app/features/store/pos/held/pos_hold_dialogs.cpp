/*
 * Builds three modal questions of the sale screen: how to hold a bill without a seat, which empty
 * table or seat to use, and whether to print a KOT. They share one frame of heading, content and
 * right-aligned button row, and each answers only through its QDialog result code; nothing is
 * saved or sent here. In the seat list the code is an offset plus the index of the chosen entry,
 * which choiceFor turns back into the entry.
 */
#include "features/store/pos/held/pos_hold_dialogs.h"
#include "core/utils/plain_text.h"

#include "core/theme/app_theme.h"
#include "core/widgets/painted_icon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace pos_question_frame {

using Sp = AppTheme::Spacing;

// The text is shown literally, so a table name or question containing markup is not interpreted.
// An invalid colour adds no colour rule, and the label keeps the inherited one.
QLabel *textLabel(const QString &text, QWidget *parent, int pixelSize, int weight, const QColor &color) {
    auto *l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    QString style = QStringLiteral("font-size: %1px; font-weight: %2;").arg(pixelSize).arg(weight);
    if (color.isValid()) style += QStringLiteral(" color: %1;").arg(AppTheme::hex(color));
    l->setStyleSheet(style);
    return l;
}

QPushButton *button(const QString &text, AppTheme::ButtonKind kind, QWidget *parent, const char *name) {
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    AppTheme::setButtonKind(b, kind);
    b->setCursor(Qt::PointingHandCursor);
    // Inside a QDialog push buttons are auto-default, and Enter would press one of them. Turning
    // that off means an answer has to be given on purpose.
    b->setAutoDefault(false);
    return b;
}

// Installs the layout on the dialog and returns it, so callers append their content below the
// heading. Call it once per dialog, as a widget takes only one layout.
QVBoxLayout *frame(QDialog *dialog, const QString &title) {
    dialog->setModal(true);
    dialog->setWindowTitle(title);
    auto *root = new QVBoxLayout(dialog);
    root->setContentsMargins(Sp::xl, Sp::lg, Sp::xl, Sp::lg);
    root->setSpacing(Sp::md);
    QLabel *heading = textLabel(title, dialog, 18, 700);
    heading->setObjectName(QStringLiteral("holdDialogTitle"));
    root->addWidget(heading);
    return root;
}

QHBoxLayout *buttonRow(QVBoxLayout *root) {
    auto *row = new QHBoxLayout;
    row->setSpacing(Sp::sm);
    // The stretch comes first and takes the spare width, which pushes the buttons to the right in
    // the order they are added.
    row->addStretch(1);
    root->addLayout(row);
    return row;
}

} // namespace pos_question_frame

namespace {

using namespace pos_question_frame;
constexpr int kDialogWidth = pos_question_frame::kWidth;
// Holds an item's index into entries_. Headings and dividers do not set it, and the click handlers
// recognise them by that.
constexpr int kEntryRole = Qt::UserRole + 1;

// Coordinates are fractions of the icon size s, so the drawing scales: at 24 the table top runs
// from 2.88 to 21.12 and the pen is 1.92 wide.
QIcon tableIcon(const QColor &color) {
    return painted_icon::make(24, [color](QPainter &p, qreal s, QIcon::Mode) {
        p.setPen(QPen(color, s * 0.08, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(s * 0.12, s * 0.3, s * 0.76, s * 0.14), s * 0.04, s * 0.04);
        p.drawLine(QPointF(s * 0.24, s * 0.44), QPointF(s * 0.24, s * 0.82));
        p.drawLine(QPointF(s * 0.76, s * 0.44), QPointF(s * 0.76, s * 0.82));
    });
}

// Three strokes form a chair seen from the side: the back with its rear leg, the seat, and the
// front leg.
QIcon seatIcon(const QColor &color) {
    return painted_icon::make(24, [color](QPainter &p, qreal s, QIcon::Mode) {
        p.setPen(QPen(color, s * 0.08, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawLine(QPointF(s * 0.3, s * 0.14), QPointF(s * 0.3, s * 0.86));
        p.drawLine(QPointF(s * 0.3, s * 0.56), QPointF(s * 0.72, s * 0.56));
        p.drawLine(QPointF(s * 0.72, s * 0.56), QPointF(s * 0.72, s * 0.86));
    });
}

} // namespace

PosHoldOrderDialog::PosHoldOrderDialog(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("posHoldOrderDialog"));
    setFixedWidth(kDialogWidth);
    QVBoxLayout *root = frame(this, QStringLiteral("Hold order"));
    QLabel *body = textLabel(QStringLiteral("No table/seat assigned.\n\n"
                                            "Parcel = counter / takeaway (KOT without floor seat).\n"
                                            "Floor seat = dine-in hold on a table."),
                             this, 14, 400);
    body->setObjectName(QStringLiteral("holdOrderText"));
    root->addWidget(body);
    QHBoxLayout *row = buttonRow(root);
    cancel_ = button(QStringLiteral("Cancel"), AppTheme::ButtonKind::text, this, "holdOrderCancel");
    parcel_ = button(QStringLiteral("Hold as Parcel"), AppTheme::ButtonKind::outlined, this, "holdOrderParcel");
    pick_ = button(QStringLiteral("Pick floor seat"), AppTheme::ButtonKind::filled, this, "holdOrderPickSeat");
    row->addWidget(cancel_);
    row->addWidget(parcel_);
    row->addWidget(pick_);
    // Cancel, like Esc, ends with QDialog::Rejected, while the two holds below end with their own
    // codes, so the caller must compare the result and not just test for acceptance.
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(parcel_, &QPushButton::clicked, this, [this] { done(kParcel); });
    connect(pick_, &QPushButton::clicked, this, [this] { done(kPickSeat); });
}

// The entries are moved in and stay unchanged while the dialog lives, because list items and
// result codes refer to them by index.
PosAssignSeatDialog::PosAssignSeatDialog(std::vector<pos_hold_rules::SeatChoice> entries, QWidget *parent)
    : QDialog(parent), entries_(std::move(entries)) {
    setObjectName(QStringLiteral("posAssignSeatDialog"));
    const auto c = AppTheme::light().colors();
    QVBoxLayout *root = frame(this, QStringLiteral("Assign & hold"));
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("assignSeatList"));
    list_->setFixedSize(kListWidth, kListHeight);
    list_->setIconSize(QSize(24, 24));
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setWordWrap(true);
    list_->setStyleSheet(QStringLiteral("QListWidget { border: 1px solid %1; border-radius: 0; background: %2; }"
                                        "QListWidget::item { padding: 6px 8px; }"
                                        "QListWidget::item:hover { background: %3; }")
                             .arg(AppTheme::hex(c.divider), AppTheme::hex(c.surface),
                                  AppTheme::hex(c.primaryContainer)));

    // The helpers down to entryRow borrow the local colours by reference, so they may be called
    // only within this constructor; the signal handlers capture just `this`. An item created with
    // list_ as parent appends itself, so call order is row order.
    const auto heading = [this, &c](const QString &text) {
        auto *item = new QListWidgetItem(text, list_);
        // Without flags the item can be neither selected nor activated.
        item->setFlags(Qt::NoItemFlags);
        QFont f = item->font();
        f.setBold(true);
        item->setFont(f);
        item->setForeground(c.primary);
    };
    const auto divider = [this, &c] {
        auto *item = new QListWidgetItem(list_);
        item->setFlags(Qt::NoItemFlags);
        // The row is 9 pixels high around a line of 1, which leaves a gap between the two groups.
        item->setSizeHint(QSize(1, 9));
        auto *line = new QFrame(list_);
        line->setFixedHeight(1);
        line->setStyleSheet(QStringLiteral("background: %1;").arg(AppTheme::hex(c.divider)));
        list_->setItemWidget(item, line);
    };
    const auto entryRow = [this, &c](int index, const QIcon &icon, const QString &subtitle) {
        const pos_hold_rules::SeatChoice &e = entries_[index];
        auto *item = new QListWidgetItem(icon, e.label + QStringLiteral("\n") + subtitle, list_);
        // The index is stored because row numbers differ from it. With one table and one seat the
        // rows are heading, table, divider, heading, seat: the seat is in row 4 but has index 1.
        item->setData(kEntryRole, index);
        item->setToolTip(plain_text::toolTip(subtitle));
        item->setForeground(c.onSurface);
    };

    bool anyTable = false;
    for (const auto &e : entries_) anyTable = anyTable || e.isTable;
    // Without a free table its heading and the divider are left out. The seat heading below is
    // shown even when no seat follows.
    if (anyTable) {
        heading(QStringLiteral("Empty tables"));
        for (int i = 0; i < static_cast<int>(entries_.size()); ++i)
            if (entries_[i].isTable) entryRow(i, tableIcon(c.primary), QStringLiteral("Whole table · hold now"));
        divider();
    }
    heading(QStringLiteral("Empty seats"));
    for (int i = 0; i < static_cast<int>(entries_.size()); ++i)
        if (!entries_[i].isTable) entryRow(i, seatIcon(c.primary), QStringLiteral("This seat · hold now"));
    connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        const QVariant index = item->data(kEntryRole);
        if (index.isValid()) choose(index.toInt());
    });
    // Activation covers the Enter key, while the click handler above lets a single click choose on
    // platforms where activation takes a double click.
    connect(list_, &QListWidget::itemActivated, this, [this](QListWidgetItem *item) {
        const QVariant index = item->data(kEntryRole);
        if (index.isValid()) choose(index.toInt());
    });
    root->addWidget(list_);
    QHBoxLayout *row = buttonRow(root);
    cancel_ = button(QStringLiteral("Cancel"), AppTheme::ButtonKind::text, this, "assignSeatCancel");
    row->addWidget(cancel_);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

// Reverses choose: kFirstEntry + 2 gives entries_[2]. No result, a code below the first entry or
// one past the last gives nullopt. The lower bound is tested before the cast, since a negative
// difference would become a huge unsigned index.
std::optional<pos_hold_rules::SeatChoice> PosAssignSeatDialog::choiceFor(std::optional<int> result) const {
    if (!result || *result < kFirstEntry) return std::nullopt;
    const size_t index = static_cast<size_t>(*result - kFirstEntry);
    if (index >= entries_.size()) return std::nullopt;
    return entries_[index];
}

void PosAssignSeatDialog::choose(int entryIndex) {
    if (entryIndex < 0 || entryIndex >= static_cast<int>(entries_.size())) return;
    // The offset keeps the first entry apart from a cancel: index 0 on its own would equal
    // QDialog::Rejected.
    done(kFirstEntry + entryIndex);
}

PosPrintKotDialog::PosPrintKotDialog(const QString &question, QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("posPrintKotDialog"));
    setFixedWidth(kDialogWidth);
    QVBoxLayout *root = frame(this, QStringLiteral("Print KOT?"));
    QLabel *body = textLabel(question, this, 14, 400);
    body->setObjectName(QStringLiteral("printKotQuestion"));
    root->addWidget(body);
    QHBoxLayout *row = buttonRow(root);
    no_ = button(QStringLiteral("No"), AppTheme::ButtonKind::text, this, "printKotNo");
    yes_ = button(QStringLiteral("Yes"), AppTheme::ButtonKind::filled, this, "printKotYes");
    row->addWidget(no_);
    row->addWidget(yes_);
    // Both answers end the dialog with their own constants, whereas Esc goes through reject and
    // yields QDialog::Rejected.
    connect(no_, &QPushButton::clicked, this, [this] { done(kNo); });
    connect(yes_, &QPushButton::clicked, this, [this] { done(kYes); });
}
