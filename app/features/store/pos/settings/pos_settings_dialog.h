#pragma once
// The "POS Settings" dialog of the sale screen: a thin view over PosSettingsDialogModel,
// 540 wide and scrolling, that changes only its working values until "Save Settings";
// and the save that follows, whose steps the sale screen hands in.
#include "features/store/pos/settings/pos_settings_dialog_model.h"

#include <QCoroTask>
#include <QDialog>
#include <QPointer>
#include <functional>
#include <string>
#include <vector>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
template <typename T> class PosDropdownButtonFormField;

class PosSettingsDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kContentWidth = 540;
    static constexpr const char *kTitle = "POS Settings";

    explicit PosSettingsDialog(PosSettingsDialogModel model, QWidget *parent = nullptr);
    ~PosSettingsDialog() override;

    const PosSettingsDialogModel &model() const { return model_; }
    // "Save Settings": handed the working values as they are now.
    void setOnSave(std::function<void(const PosSettingsDialogModel &)> onSave) { onSave_ = std::move(onSave); }
    // The height that fits a window of `available` height, scrolling the rest.
    void fitHeight(int available);

    QScrollArea *scrollArea() const { return scroll_; }
    QLineEdit *discountField() const { return discount_; }
    QLineEdit *packagingField() const { return packaging_; }
    QLineEdit *offerField() const { return offerEntry_; }
    std::vector<QLineEdit *> customRowFields() const;
    QAbstractButton *saveButton() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildContent();
    QWidget *section(QVBoxLayout *into, const QString &title);
    // Shows the model again: every control that follows another's choice.
    void refresh();
    void rebuildCustomRows(int focusRow);
    void refreshPayments();
    // Tab goes through the controls in reading order.
    void orderTabs();

    PosSettingsDialogModel model_;
    std::function<void(const PosSettingsDialogModel &)> onSave_;
    QScrollArea *scroll_ = nullptr;
    QWidget *content_ = nullptr;
    QToolButton *close_ = nullptr;
    QWidget *attachedRow_ = nullptr;
    QLabel *attachedName_ = nullptr;
    QLineEdit *offerEntry_ = nullptr;
    QLineEdit *discount_ = nullptr;
    QButtonGroup *saleTypes_ = nullptr;
    QButtonGroup *deliveryTypes_ = nullptr;
    QButtonGroup *roundOff_ = nullptr;
    PosDropdownButtonFormField<QString> *country_ = nullptr;
    PosDropdownButtonFormField<QString> *state_ = nullptr;
    QLabel *noStates_ = nullptr;
    QLabel *help_ = nullptr;
    QWidget *customRows_ = nullptr;
    QVBoxLayout *customRowsLayout_ = nullptr;
    PosDropdownButtonFormField<QString> *payment_ = nullptr;
    PosDropdownButtonFormField<QString> *tax_ = nullptr;
    QLineEdit *packaging_ = nullptr;
    PosDropdownButtonFormField<QString> *printer_ = nullptr;
    PosDropdownButtonFormField<QString> *paper_ = nullptr;
    QCheckBox *directPrint_ = nullptr;
    QCheckBox *autoPrint_ = nullptr;
    PosDropdownButtonFormField<QString> *workspace_ = nullptr;
    QPlainTextEdit *footer_ = nullptr;
    QPushButton *cancel_ = nullptr;
    QPushButton *save_ = nullptr;
};

namespace pos_settings_save {

// What "Save Settings" does to the world around the dialog, in the order it runs. Each
// may be empty (nothing happens there); failures of the push are ignored.
struct Steps {
    std::function<PosSettings()> currentRecord;             // the screen's record now
    std::function<void(const PosSettings &)> setRecord;      // into the screen's record
    std::function<QCoro::Task<bool>(PosSettings)> save;      // true: the database holds it
    std::function<QCoro::Task<void>(std::string holdWorkspace)> pushHoldWorkspace;
    std::function<QCoro::Task<void>(PosSettingsPrintChoice)> savePrinterSettings;
    std::function<QCoro::Task<PosSettings>()> load;
    // Only while the dialog is still shown, after it has closed itself.
    std::function<void(const PosSettings &reloaded)> applyToBill;
    std::function<void(const PosSettingsSavedMessage &)> showMessage;
};

// The save of the working values: the record, the push of the hold workspace, the print
// choice and the reload, each awaited in turn; then, when `dialog` is still shown, it is
// accepted, the bill takes the reloaded defaults and the message shows. A dialog closed
// meanwhile leaves the bill alone and shows nothing. Never throws.
QCoro::Task<void> run(PosSettingsDialogModel model, QPointer<QDialog> dialog, Steps steps);

} // namespace pos_settings_save
