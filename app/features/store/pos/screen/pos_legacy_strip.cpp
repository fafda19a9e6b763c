/*
 * Lays out one row of small chips for the sale type and the delivery type, followed by the store's
 * state, and draws them from the controller's bill. A click changes the bill through the
 * controller and does not mark the chip itself; the mark follows when changed() calls refresh().
 * The marked state is kept in a dynamic property that both the style sheet and marked() read, so
 * what is drawn and what is reported agree. The controller is held weakly, so clicks and refreshes
 * do nothing once it is gone.
 */
#include "features/store/pos/screen/pos_legacy_strip.h"

#include "core/theme/app_theme.h"
#include "features/store/pos/sale/pos_sale_controller.h"
#include "features/store/pos/screen/pos_sale_widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

namespace {

// Must be spelled as in the style sheet's [marked="true"] selector, or a marked chip would be
// drawn like the others.
const char *kMarked = "marked";

QPushButton *chip(QWidget *parent, const QString &name, const QString &text) {
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    b->setCursor(Qt::PointingHandCursor);
    b->setFixedHeight(24);
    b->setProperty(kMarked, false);
    return b;
}

// Qt matches property selectors when a widget is polished, so the new value shows after unpolish
// and polish. The early return spares that work on each changed() that leaves the chip as it was.
void setMarked(QPushButton *b, bool marked) {
    if (b->property(kMarked).toBool() == marked) return;
    b->setProperty(kMarked, marked);
    b->style()->unpolish(b);
    b->style()->polish(b);
}

} // namespace

PosLegacySalesDeliveryStrip::PosLegacySalesDeliveryStrip(PosSaleController *controller, QWidget *parent)
    : QFrame(parent), controller_(controller) {
    setObjectName(QStringLiteral("posLegacyStrip"));
    const auto c = AppTheme::light().colors();
    // A focused chip has a 2px border with 11px padding, the others 1px with 12px: both make 13px
    // a side, so taking the focus does not shift the text or the chips beside it.
    setStyleSheet(QStringLiteral("#posLegacyStrip { background: %1; border: 1px solid %2; border-radius: 8px; }"
                                 "#posLegacyStrip QPushButton { color: %3; background: white; border: 1px solid %2;"
                                 " border-radius: 12px; padding: 0 12px; font-size: 12px; font-weight: 600; }"
                                 "#posLegacyStrip QPushButton[marked=\"true\"] { color: white; background: %4;"
                                 " border-color: %4; }"
                                 "#posLegacyStrip QPushButton:focus { border: 2px solid %5; padding: 0 11px; }")
                      .arg(AppTheme::hex(c.surface), AppTheme::hex(c.outline), AppTheme::hex(c.onSurface),
                           AppTheme::hex(c.primary), AppTheme::hex(c.primary.darker(130))));
    auto *flow = new QHBoxLayout(this);
    flow->setSpacing(AppTheme::Spacing::sm);
    flow->setContentsMargins(AppTheme::Spacing::sm, AppTheme::Spacing::xs, AppTheme::Spacing::sm, AppTheme::Spacing::xs);
    const auto text = [this](const QString &t, int weight) {
        auto *l = pos_sale_widgets::label(t, this, 12, weight);
        l->setFixedHeight(24);
        return l;
    };
    flow->addWidget(text(QStringLiteral("Sale"), 700));
    const QString saleLabels[3] = {QStringLiteral("Intra"), QStringLiteral("Inter"), QStringLiteral("Export")};
    for (int i = 0; i < 3; ++i) {
        sale_[i] = chip(this, QStringLiteral("posLegacySale%1").arg(i + 1), saleLabels[i]);
        flow->addWidget(sale_[i]);
    }
    // Export is never chosen here.
    for (int i = 0; i < 2; ++i) {
        connect(sale_[i], &QPushButton::clicked, this, [this, i] {
            if (controller_) controller_->editBill([i](PosSaleModel &m) { m.saleType = i + 1; });
        });
    }
    flow->addSpacing(AppTheme::Spacing::md);
    flow->addWidget(text(QStringLiteral("Delivery"), 700));
    const QString deliveryLabels[2] = {QStringLiteral("Pickup"), QStringLiteral("Home")};
    for (int i = 0; i < 2; ++i) {
        delivery_[i] = chip(this, QStringLiteral("posLegacyDelivery%1").arg(i + 1), deliveryLabels[i]);
        flow->addWidget(delivery_[i]);
        // Through the controller, so a lone payment split follows the delivery charge.
        connect(delivery_[i], &QPushButton::clicked, this, [this, i] {
            if (controller_ && !controller_->placing()) controller_->setDeliveryType(i + 1);
        });
    }
    flow->addSpacing(AppTheme::Spacing::md);
    store_ = text(QString(), 500);
    store_->setObjectName(QStringLiteral("posLegacyStripStore"));
    flow->addWidget(store_);
    flow->addStretch(1);

    if (controller) connect(controller, &PosSaleController::changed, this, &PosLegacySalesDeliveryStrip::refresh);
    refresh();
}

// Types count from 1 as in the bill, so type 2 is sale_[1]; a type out of range gives null.
QPushButton *PosLegacySalesDeliveryStrip::saleChip(int type) const {
    return type >= 1 && type <= 3 ? sale_[type - 1] : nullptr;
}

QPushButton *PosLegacySalesDeliveryStrip::deliveryChip(int type) const {
    return type >= 1 && type <= 2 ? delivery_[type - 1] : nullptr;
}

bool PosLegacySalesDeliveryStrip::marked(const QPushButton *chip) { return chip && chip->property(kMarked).toBool(); }

// A bill type that matches no chip leaves its group unmarked. The third sale chip is cleared by
// itself, so a bill with saleType 3 shows no sale chip marked.
void PosLegacySalesDeliveryStrip::refresh() {
    if (!controller_) return;
    const PosSaleModel &m = controller_->bill();
    for (int i = 0; i < 2; ++i) setMarked(sale_[i], m.saleType == i + 1);
    setMarked(sale_[2], false);
    for (int i = 0; i < 2; ++i) setMarked(delivery_[i], m.deliveryType == i + 1);
    store_->setText(QStringLiteral("Store: ") + m.storeState + QStringLiteral(" (") + m.storeStateCode + QStringLiteral(")"));
}
