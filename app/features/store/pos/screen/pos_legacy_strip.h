#pragma once
// The sale and delivery strip of the keyboard-first layout: one line of small
// chips for the sales type and the delivery type, and the store's state. No notes about
// the billing state; Export is shown but cannot be chosen. Refreshes in place on the
// controller's changed().
#include <QFrame>
#include <QPointer>

class PosSaleController;
class QLabel;
class QPushButton;

class PosLegacySalesDeliveryStrip : public QFrame {
    Q_OBJECT
public:
    explicit PosLegacySalesDeliveryStrip(PosSaleController *controller, QWidget *parent = nullptr);

    // "Intra", "Inter", "Export"; "Pickup", "Home".
    QPushButton *saleChip(int type) const;      // 1, 2, 3
    QPushButton *deliveryChip(int type) const;  // 1, 2
    QLabel *storeText() const { return store_; }
    // A chip's marked state, as drawn.
    static bool marked(const QPushButton *chip);

private:
    void refresh();

    QPointer<PosSaleController> controller_;
    QPushButton *sale_[3];
    QPushButton *delivery_[2];
    QLabel *store_;
};
