#pragma once
// The bill's totals: items, price, discounts, taxable amount, taxes, the editable
// packaging, delivery (Home Delivery only) and round-off, and the net payable. Compact
// for the keyboard-first layout. Refreshed in place; a field being typed in keeps its text.
#include <QFrame>
#include <QPointer>

class PosSaleController;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

class PosPriceDetailsCard : public QFrame {
    Q_OBJECT
public:
    explicit PosPriceDetailsCard(PosSaleController *controller, bool compact = false, QWidget *parent = nullptr);

    bool compact() const { return compact_; }
    QLineEdit *packagingField() const { return packaging_; }  // "pos_packaging"
    QLineEdit *deliveryField() const { return delivery_; }    // "pos_delivery"
    QLineEdit *roundOffField() const { return roundOff_; }    // "pos_roundoff"
    QPushButton *autoButton() const { return auto_; }
    QWidget *deliveryRow() const { return deliveryRow_; }
    // The value text of a row by its label ("Total Price", ...); empty when none.
    QString valueText(const QString &label) const;
    QLabel *netPayableBar() const { return netBar_; }

private:
    QLabel *addRow(const QString &label, bool bold = false, QWidget **rowOut = nullptr);
    QWidget *fieldRow(const QString &label, QWidget *field, QWidget *extra = nullptr);
    void refresh();

    QPointer<PosSaleController> controller_;
    bool compact_;
    class QVBoxLayout *rows_;
    QLabel *items_, *price_, *discounts_, *taxable_, *taxes_, *preRound_, *net_ = nullptr, *headerNet_ = nullptr;
    QLabel *netBar_;
    QLineEdit *packaging_, *delivery_, *roundOff_;
    QPushButton *auto_;
    QWidget *deliveryRow_;
    std::vector<std::pair<QString, QLabel *>> values_;
};
