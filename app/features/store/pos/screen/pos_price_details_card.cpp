/*
 * Shows a bill's totals as a column of rows with a highlighted net bar below, and lets three of
 * the amounts be edited. The constructor builds the rows once, and refresh() then rewrites their
 * text from the controller's bill whenever the controller reports a change. Edits travel the other
 * way: a typed amount goes to the controller, whose changed() brings the new totals back. The
 * round-off has two modes, automatic and manual, and the flag for them lives in the bill, not in
 * the card.
 */
#include "features/store/pos/screen/pos_price_details_card.h"

#include "core/theme/app_theme.h"
#include "core/utils/money_format.h"
#include "core/widgets/enter_to_next.h"
#include "features/store/pos/bill/pos_money.h"
#include "features/store/pos/sale/pos_sale_controller.h"
#include "features/store/pos/screen/pos_sale_widgets.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

PosPriceDetailsCard::PosPriceDetailsCard(PosSaleController *controller, bool compact, QWidget *parent)
    : QFrame(parent), controller_(controller), compact_(compact) {
    setObjectName(QStringLiteral("posPriceDetailsCard"));
    AppTheme::setCard(this);
    const auto colors = AppTheme::light().colors();
    // The rules match by object name, so the separators made in addRow() and the net bar below
    // must keep the names used here.
    setStyleSheet(QStringLiteral("#posPriceRule { background: %1; border: none; }"
                                 "#posNetBar { background: %2; border: none; border-radius: 8px; }")
                      .arg(AppTheme::hex(colors.divider), AppTheme::hex(colors.primary)));
    const int pad = compact ? AppTheme::Spacing::md : AppTheme::Spacing::lg;
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(pad, pad, pad, pad);
    outer->setSpacing(compact ? 2 : AppTheme::Spacing::xs);

    auto *header = new QHBoxLayout;
    auto *title = pos_sale_widgets::label(QStringLiteral("PRICE DETAILS"), this, compact ? 12 : 13, 700,
                                          colors.onSurfaceMuted);
    title->setObjectName(QStringLiteral("posPriceDetailsTitle"));
    header->addWidget(title);
    header->addStretch(1);
    // The compact card repeats the net amount in its header and has no Net Payable row, while the
    // full card does the opposite. The pointer left unset stays null, which refresh() checks for.
    if (compact) {
        headerNet_ = pos_sale_widgets::label(QString(), this, 13, 700, colors.primary);
        header->addWidget(headerNet_);
    }
    outer->addLayout(header);
    outer->addSpacing(compact ? 2 : AppTheme::Spacing::xs);

    // addRow() appends to this layout, so it has to exist before the first row is made.
    rows_ = new QVBoxLayout;
    rows_->setSpacing(0);
    outer->addLayout(rows_);

    const QSize fieldSize = compact ? QSize(72, 24) : QSize(80, 28);
    // Builds one editable amount. The signed kind is for the round-off, which may lower the total
    // as well as raise it; the others take a money prefix and refuse a minus sign.
    auto makeField = [&](const QString &name, bool signedInput) {
        QLineEdit *f = signedInput ? new QLineEdit(this) : pos_sale_widgets::prefixedMoneyField(this, name);
        f->setObjectName(name);
        f->setProperty("dense", true);
        f->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        f->setFixedSize(fieldSize);
        f->setValidator(signedInput ? pos_sale_widgets::signedDecimalValidator(f)
                                    : pos_sale_widgets::unsignedDecimalValidator(f));
        f->setStyleSheet(QStringLiteral("QLineEdit { padding: 0 6px; } QLineEdit:focus { padding: 0 5px; }"));
        enter_to_next::bindArrowFieldTraversal(f);
        return f;
    };

    items_ = addRow(QStringLiteral("Total Items"));
    price_ = addRow(QStringLiteral("Total Price"));
    discounts_ = addRow(QStringLiteral("Total Discounts"));
    taxable_ = addRow(QStringLiteral("Taxable Amount"));
    taxes_ = addRow(QStringLiteral("Total Taxes (GST)"));
    packaging_ = makeField(QStringLiteral("pos_packaging"), false);
    fieldRow(QStringLiteral("Packaging"), packaging_);
    delivery_ = makeField(QStringLiteral("pos_delivery"), false);
    // The row is kept because refresh() hides and shows it with the delivery type; the packaging
    // row is not kept, as it stays visible.
    deliveryRow_ = fieldRow(QStringLiteral("Delivery"), delivery_);
    preRound_ = addRow(compact ? QStringLiteral("Payable (pre-round)") : QStringLiteral("Total Payable (Without Round-off)"),
                       true);
    roundOff_ = makeField(QStringLiteral("pos_roundoff"), true);
    auto_ = new QPushButton(QStringLiteral("Auto"), this);
    auto_->setObjectName(QStringLiteral("posRoundOffAuto"));
    AppTheme::setButtonKind(auto_, AppTheme::ButtonKind::text);
    // Inside a dialog, an auto-default button could be pressed by Enter typed in a field, which
    // would throw away a round-off being entered.
    auto_->setAutoDefault(false);
    auto_->setFixedHeight(fieldSize.height());
    auto_->setStyleSheet(QStringLiteral("QPushButton { padding: 0 8px; min-height: 0; }"));
    fieldRow(QStringLiteral("Round Off"), roundOff_, auto_);
    if (!compact) net_ = addRow(QStringLiteral("Net Payable"), true);

    outer->addSpacing(compact ? AppTheme::Spacing::xs : AppTheme::Spacing::sm);
    auto *bar = new QFrame(this);
    bar->setObjectName(QStringLiteral("posNetBar"));
    auto *bl = new QHBoxLayout(bar);
    bl->setContentsMargins(AppTheme::Spacing::md, compact ? 6 : 10, AppTheme::Spacing::md, compact ? 6 : 10);
    bl->addWidget(pos_sale_widgets::label(QStringLiteral("Net Payable"), bar, compact ? 13 : 15, 600, colors.onPrimary));
    bl->addStretch(1);
    netBar_ = pos_sale_widgets::label(QString(), bar, compact ? 18 : 22, 700, colors.onPrimary);
    netBar_->setObjectName(QStringLiteral("posNetPayableValue"));
    bl->addWidget(netBar_);
    outer->addWidget(bar);
    outer->addStretch(1);

    // textEdited fires for the user's typing and not for setText(), so the text written by
    // refresh() is not sent back to the controller as an edit.
    connect(packaging_, &QLineEdit::textEdited, this, [this](const QString &t) {
        if (controller_) controller_->setPackagingController(t);
    });
    connect(delivery_, &QLineEdit::textEdited, this, [this](const QString &t) {
        if (controller_) controller_->setDeliveryChargesController(t);
    });
    // Typing anything here switches the bill to manual, which makes refresh() show the typed text
    // instead of a computed one. The payment amount is synced last, once both the text and the
    // flag are in place.
    connect(roundOff_, &QLineEdit::textEdited, this, [this](const QString &t) {
        if (!controller_) return;
        controller_->editBill([&](PosSaleModel &m) {
            m.roundOffController = t;
            m.manualRoundOff = true;
            m.syncPaymentAmount();
        });
    });
    // Returns to automatic mode. The round-off is worked out from the total before rounding, so an
    // earlier manual value does not feed into the new one, and it is stored as text with the flag
    // cleared before the payment amount is synced.
    connect(auto_, &QPushButton::clicked, this, [this] {
        if (!controller_) return;
        controller_->editBill([](PosSaleModel &m) {
            m.manualRoundOff = false;
            m.roundOffController = pos_money::fixed2(m.autoRoundOff(m.totalPayableWithoutRoundoff()));
            m.syncPaymentAmount();
        });
    });
    // Left, the round-off shows the round-off in use again.
    class FocusOut : public QObject {
    public:
        // The card owns the filter as its QObject parent, so the filter and its callback go when
        // the card does.
        FocusOut(PosPriceDetailsCard *c, std::function<void()> f) : QObject(c), f_(std::move(f)) {}
        bool eventFilter(QObject *, QEvent *e) override {
            if (e->type() == QEvent::FocusOut) f_();
            // Returning false lets the event travel on, so the field still does its own focus
            // handling.
            return false;
        }
        std::function<void()> f_;
    };
    // The filter sees the event before the field does, so the refresh is queued to run after the
    // focus change has finished. Being queued on the card, it is dropped if the card is destroyed
    // first.
    roundOff_->installEventFilter(new FocusOut(this, [this] { QMetaObject::invokeMethod(this, [this] { refresh(); }, Qt::QueuedConnection); }));
    setTabOrder(packaging_, delivery_);
    // The Auto button was created after the round-off field but stands to its left, so creation
    // order would tab through them backwards.
    setTabOrder(delivery_, auto_);
    setTabOrder(auto_, roundOff_);

    if (controller) connect(controller, &PosSaleController::changed, this, &PosPriceDetailsCard::refresh);
    // Fills the rows from the present bill, without waiting for the first change.
    refresh();
}

// Adds a caption and a value label as one row and returns the value label for refresh() to fill. A
// thin rule goes in before every row but the first, so the layout alternates row, rule, row, and
// the row numbered n from zero sits at index 2n.
QLabel *PosPriceDetailsCard::addRow(const QString &label, bool bold, QWidget **rowOut) {
    const auto colors = AppTheme::light().colors();
    const int size = compact_ ? 11 : 12;
    if (rows_->count() > 0) {
        auto *rule = new QFrame(this);
        rule->setObjectName(QStringLiteral("posPriceRule"));
        rule->setFixedHeight(1);
        rows_->addWidget(rule);
    }
    auto *row = new QWidget(this);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, compact_ ? 3 : 6, 0, compact_ ? 3 : 6);
    auto *l = pos_sale_widgets::label(label, row, size + (bold ? 1 : 0), bold ? 700 : 400,
                                      bold ? colors.onSurface : colors.onSurfaceMuted);
    auto *v = pos_sale_widgets::label(QString(), row, size + (bold ? 1 : 0), bold ? 700 : 600, colors.onSurface);
    v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    h->addWidget(l);
    h->addStretch(1);
    h->addWidget(v);
    rows_->addWidget(row);
    // valueText() looks rows up by this caption, so a caption is also a key. The pre-round row has
    // a different one in the compact card.
    values_.emplace_back(label, v);
    if (rowOut) *rowOut = row;
    return v;
}

// Reuses addRow() for the caption and rule, then hides the value label and puts the field in its
// place. The optional extra widget goes in first, so it stands left of the field.
QWidget *PosPriceDetailsCard::fieldRow(const QString &label, QWidget *field, QWidget *extra) {
    QWidget *row = nullptr;
    QLabel *v = addRow(label, false, &row);
    v->hide();
    auto *h = static_cast<QHBoxLayout *>(row->layout());
    // Smaller margins than a text row's, since the field is taller than a label.
    h->setContentsMargins(0, compact_ ? 2 : 3, 0, compact_ ? 2 : 3);
    if (extra) h->addWidget(extra);
    h->addWidget(field);
    // The rule above the row goes with it.
    const int ruleIndex = rows_->indexOf(row) - 1;
    // Delivery is the seventh row, at index 12, so its rule is at 11. The rule is remembered on
    // the row as a QObject pointer for refresh() to hide with it; the first row would give -1 and
    // store nothing.
    if (ruleIndex >= 0) row->setProperty("posRule", QVariant::fromValue<QObject *>(rows_->itemAt(ruleIndex)->widget()));
    return row;
}

// An editable row returns empty text, because its hidden label is never filled; the field has to
// be read instead. An unknown caption also returns empty text.
QString PosPriceDetailsCard::valueText(const QString &label) const {
    for (const auto &[l, v] : values_) {
        if (l == label) return v->text();
    }
    return {};
}

void PosPriceDetailsCard::refresh() {
    // The guarded pointer becomes null when the controller is destroyed, or was null from the
    // start; the card then keeps whatever it shows.
    if (!controller_) return;
    const PosSaleModel &m = controller_->bill();
    // Counts the cart's entries, not the quantities in them.
    items_->setText(QString::number(m.cart.size()));
    price_->setText(MoneyFormat::inr(m.totalPrice()));
    discounts_->setText(QStringLiteral("- ") + MoneyFormat::inr(m.totalDiscounts()));
    taxable_->setText(MoneyFormat::inr(m.taxableAmount()));
    taxes_->setText(QStringLiteral("+ ") + MoneyFormat::inr(m.totalTaxes()));
    pos_sale_widgets::refreshText(packaging_, m.packagingController);
    pos_sale_widgets::refreshText(delivery_, m.deliveryChargesController);
    // Type 2 is home delivery. The rule is hidden along with the row, or two rules would be left
    // with nothing between them.
    const bool home = m.deliveryType == 2;
    deliveryRow_->setVisible(home);
    if (auto *rule = qobject_cast<QWidget *>(deliveryRow_->property("posRule").value<QObject *>())) rule->setVisible(home);
    preRound_->setText(MoneyFormat::inr(m.totalPayableWithoutRoundoff()));
    // While automatic, the field shows the round-off the net payable uses.
    const QString roundOff = m.manualRoundOff ? m.roundOffController
                                              : pos_money::fixed2(m.autoRoundOff(m.totalPayableWithoutRoundoff()));
    pos_sale_widgets::refreshText(roundOff_, roundOff);
    // Formatted once, so the places that show the net amount cannot differ.
    const QString net = MoneyFormat::inr(m.netPayable());
    if (net_) net_->setText(net);
    if (headerNet_) headerNet_->setText(net);
    netBar_->setText(net);
}
