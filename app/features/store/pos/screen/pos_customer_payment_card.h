#pragma once
// Who is billed and how the bill is paid: the billed-to strip, the gift-wallet and
// customer-credit cards, full advance or part payment with the COD or credit remainder,
// the payment splits, "Mark As Delivered", the order note, and the ESTIMATE and PLACE
// ORDER buttons. The payment-only form (keyboard-first layout) leaves out the customer
// summary, the customer card and the buttons. Refreshed in place on changed().
#include <QFrame>
#include <QPointer>
#include <vector>

class PosSaleController;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;
template <typename T> class PosDropdownButton;

class PosCustomerPaymentCard : public QFrame {
    Q_OBJECT
public:
    explicit PosCustomerPaymentCard(PosSaleController *controller, bool paymentOnly = false, QWidget *parent = nullptr);
    ~PosCustomerPaymentCard() override;

    bool paymentOnly() const { return paymentOnly_; }
    // The customer card of the lookup (built elsewhere); shown under the strip while a
    // customer is on the bill, standard form only.
    void setCustomerCard(QWidget *card);

    QLabel *stripLine1() const { return strip1_; }
    QLabel *stripLine2() const { return strip2_; }
    QWidget *giftWalletCard() const { return walletCard_; }
    QCheckBox *giftWalletTick() const { return walletTick_; }
    QWidget *creditCard() const { return ccCard_; }
    QCheckBox *fullAdvanceTick() const { return fullAdvance_; }
    QCheckBox *remainingOnCreditTick() const { return onCredit_; }
    QLineEdit *advanceField() const { return advance_; }
    QLabel *remainderLabel() const { return remainderLabel_; }  // "COD / Remaining ..." or "Paid via CC ..."
    QLabel *remainderValue() const { return remainderValue_; }
    QLabel *payableNowLabel() const { return payableNow_; }
    QPushButton *addMethodButton() const { return addMethod_; }
    int splitRowCount() const { return static_cast<int>(splits_.size()); }
    PosDropdownButton<QString> *splitMethod(int index) const;
    QLineEdit *splitCustomName(int index) const;
    QLineEdit *splitAmount(int index) const;  // "pos_pay_<index>"
    QToolButton *splitRemove(int index) const;
    QCheckBox *markAsDeliveredTick() const { return delivered_; }
    QLineEdit *orderNoteField() const { return note_; }
    QPushButton *estimateButton() const { return estimate_; }      // null in the payment-only form
    QPushButton *placeOrderButton() const { return placeOrder_; }  // null in the payment-only form

    // "PLACE ORDER (₹1,235.00)  [F8]" or "PROCESSING SALE...".
    static QString placeOrderText(double netPayable, bool placing);

    struct SplitRow;

private:
    void refresh();
    void refreshSplits();
    SplitRow *makeSplitRow(int index);
    QWidget *moneyBox(const QString &title, QLabel **titleOut, QWidget *content, QFrame **boxOut);

    QPointer<PosSaleController> controller_;
    bool paymentOnly_;
    QLabel *strip1_ = nullptr;
    QLabel *strip2_ = nullptr;
    QVBoxLayout *customerHost_ = nullptr;
    QPointer<QWidget> customerCard_;
    QFrame *walletCard_;
    QCheckBox *walletTick_;
    QLabel *walletBalance_;
    QLabel *walletApplied_;
    QFrame *ccCard_;
    QLabel *ccLimit_, *ccAvailable_, *ccOutstanding_;
    QCheckBox *fullAdvance_;
    QWidget *partial_;
    QCheckBox *onCredit_;
    QLineEdit *advance_;
    QFrame *remainderBox_;
    QLabel *remainderLabel_;
    QLabel *remainderValue_;
    QLabel *payableNow_;
    QPushButton *addMethod_;
    QVBoxLayout *splitsLayout_;
    std::vector<std::unique_ptr<SplitRow>> splits_;
    QCheckBox *delivered_;
    QLineEdit *note_;
    QPushButton *estimate_ = nullptr;
    QPushButton *placeOrder_ = nullptr;
};
