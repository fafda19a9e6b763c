#pragma once
// The address section of the retail panel: the header with its state and sales-type
// chips, "+ New" and the arrow; the saved-address row with the "Addr ID" load; the
// summary of the billing address; and the editor of both addresses. The text fields are
// the controller's working copy, refreshed in place (a field being typed in keeps its text).
#include <QFrame>
#include <QPointer>
#include <vector>

class PosSaleController;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class BusySpinner;
template <typename T> class PosDropdownButtonFormField;

class PosAddressSection : public QFrame {
    Q_OBJECT
public:
    explicit PosAddressSection(PosSaleController *controller, QWidget *parent = nullptr);
    ~PosAddressSection() override;

    QWidget *header() const { return header_; }
    QLabel *stateChip() const { return stateChip_; }
    QLabel *saleTypeChip() const { return typeChip_; }
    QPushButton *newButton() const { return new_; }
    QLabel *arrow() const { return arrow_; }
    QWidget *savedRow() const { return savedRow_; }
    QPushButton *savedChip() const { return savedChip_; }
    QLabel *savedHint() const { return savedHint_; }
    QLineEdit *addressIdField() const { return addressId_; }
    QToolButton *addressIdSearch() const { return idSearch_; }
    QWidget *summaryRow() const { return summary_; }
    QLabel *summaryText() const { return summaryText_; }
    QLabel *deliveryIcon() const { return truck_; }
    QPushButton *editButton() const { return edit_; }
    QToolButton *clearButton() const { return clear_; }
    QPushButton *addButton() const { return add_; }
    QWidget *editor() const { return editor_; }
    QLabel *storeOrigin() const { return origin_; }
    // "billing" or "delivery" fields: "name", "phone", "line1", "line2", "city", "pincode".
    QLineEdit *field(const QString &which, const QString &name) const;
    PosDropdownButtonFormField<QString> *billingCountry() const { return billingCountry_; }
    PosDropdownButtonFormField<QString> *billingState() const { return billingState_; }
    PosDropdownButtonFormField<QString> *deliveryCountry() const { return deliveryCountry_; }
    PosDropdownButtonFormField<QString> *deliveryState() const { return deliveryState_; }
    QCheckBox *sameAsBillingTick() const { return same_; }
    QWidget *deliveryBlock() const { return deliveryBlock_; }
    QWidget *warningBox() const { return warningBox_; }
    QLabel *warningText() const { return warningText_; }
    QPushButton *autoFixButton() const { return autoFix_; }
    QPushButton *cancelButton() const { return cancel_; }
    QPushButton *saveButton() const { return save_; }

    struct Field;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    QWidget *buildEditor();

    QPointer<PosSaleController> controller_;
    QWidget *header_;
    QLabel *stateChip_, *typeChip_, *arrow_;
    QPushButton *new_;
    QWidget *savedRow_;
    QPushButton *savedChip_;
    QLabel *savedHint_;
    QLineEdit *addressId_;
    QToolButton *idSearch_;
    BusySpinner *idSpinner_;
    QWidget *summary_, *summaryFilled_, *summaryEmpty_;
    QLabel *summaryText_, *truck_, *walkIn_;
    QPushButton *edit_, *add_;
    QToolButton *clear_;
    QWidget *editor_ = nullptr;
    QLabel *origin_ = nullptr;
    std::vector<Field> fields_;
    PosDropdownButtonFormField<QString> *billingCountry_ = nullptr, *billingState_ = nullptr;
    PosDropdownButtonFormField<QString> *deliveryCountry_ = nullptr, *deliveryState_ = nullptr;
    QCheckBox *same_ = nullptr;
    QWidget *deliveryBlock_ = nullptr;
    QWidget *warningBox_ = nullptr;
    QLabel *warningText_ = nullptr;
    QPushButton *autoFix_ = nullptr, *cancel_ = nullptr, *save_ = nullptr;
    // The country whose states each state picker lists.
    QString billingStatesFor_ = QStringLiteral("-"), deliveryStatesFor_ = QStringLiteral("-");
};
