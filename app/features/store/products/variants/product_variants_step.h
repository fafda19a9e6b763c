#pragma once
// Step 5 of the product editor, "Stock & Variants": without variants the product's stock
// and low-stock level (texts the editor owns); with variants the variation axes, the
// button that builds the options from them and the option grid. The editor's "Save &
// Next" on this step awaits saveAndSync.
#include "features/store/products/variants/product_variants_model.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class BusySpinner;
class QAbstractButton;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class VariantOptionsGrid;
class VariantOptionsTableModel;

namespace product_variants_step {

namespace text {
inline constexpr const char *kIntro =
    "Same as website: axes \u2192 option rows with image, description, prices, dims, SKU, stock.";
inline constexpr const char *kSwitch = "This product has variants";
inline constexpr const char *kSwitchLine = "Size / Color options like website Step 5";
inline constexpr const char *kStock = "Available stock qty";
inline constexpr const char *kStockAlert = "Low stock alert level";
inline constexpr const char *kStockAlertHint = "0 = off";
inline constexpr const char *kAxes = "Variation axes";
inline constexpr const char *kAxisName = "Axis name";
inline constexpr const char *kAxisNameHint = "Size";
inline constexpr const char *kAxisValues = "Options (comma separated)";
inline constexpr const char *kAxisValuesHint = "S, M, L";
inline constexpr const char *kRemoveAxis = "Remove axis";
inline constexpr const char *kAddAxis = "Add axis";
inline constexpr const char *kGenerate = "Generate options";
inline constexpr const char *kRebuild = "Rebuild options";
inline constexpr const char *kCountSuffix = " Variants/Options";
inline constexpr const char *kGridLabel = "Option stock / price";
inline constexpr const char *kGridLine =
    "Empty price/dims use product defaults (website behaviour). Next syncs all rows to website.";
inline constexpr const char *kDescriptionTitle = "Description \u2014 ";
inline constexpr const char *kHighlightsTitle = "Highlights \u2014 ";
inline constexpr const char *kSpecificationsTitle = "Specifications \u2014 ";
inline constexpr const char *kDialogSave = "Save";
inline constexpr const char *kDialogCancel = "Cancel";
inline constexpr const char *kLoadFailedPrefix = "Variants could not be loaded: ";
} // namespace text

// Object names of what tests and the keyboard walk look for.
inline constexpr const char *kSwitchName = "variantsSwitch";
inline constexpr const char *kStockName = "variantsStock";
inline constexpr const char *kStockAlertName = "variantsStockAlert";
inline constexpr const char *kAddAxisName = "variantsAddAxis";
inline constexpr const char *kRebuildName = "variantsRebuild";
inline constexpr const char *kCountName = "variantsCount";
inline constexpr const char *kDialogName = "variantTextDialog";
inline constexpr const char *kDialogFieldName = "variantTextDialogField";
inline constexpr const char *kDialogSaveName = "variantTextDialogSave";
inline constexpr const char *kDialogCancelName = "variantTextDialogCancel";
// "variantAxisName:<index>", "variantAxisValues:<index>", "variantAxisRemove:<index>".
QString axisName(const char *part, int index);

// The modal text dialog of an option's description, highlights or specifications: a copy
// of `text` in a field four lines high and 480 wide. The text on "Save"; none on "Cancel",
// Esc or a click outside.
QCoro::Task<std::optional<QString>> editText(QWidget *context, QString title, QString text);

} // namespace product_variants_step

class ProductVariantsStep : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        ProductVariantsInputs values;
        std::function<void(bool)> onHasVariantsChanged;
        // The editor's stock and low-stock texts, shown without variants; they are left
        // alone once `textsOwner` is gone.
        std::string *stockText = nullptr;
        std::string *stockAlertText = nullptr;
        QPointer<QObject> textsOwner;
    };

    explicit ProductVariantsStep(Inputs inputs, QWidget *parent = nullptr);
    ~ProductVariantsStep() override;

    // The editor's inputs anew (the model reloads for a different product id).
    void setInputs(Inputs inputs);
    QCoro::Task<bool> saveAndSync();
    // The save of the editor's "Save & Next": the inputs as the product's own save has just
    // left them (its id, perhaps new), then saveAndSync.
    QCoro::Task<bool> saveAndSync(Inputs inputs);

    ProductVariantsModel &model() { return *model_; }
    VariantOptionsGrid *grid() const { return grid_; }
    VariantOptionsTableModel *gridModel() const { return gridModel_; }
    QAbstractButton *variantsSwitch() const { return switch_; }
    QPushButton *addAxisButton() const { return addAxis_; }
    QPushButton *rebuildButton() const { return rebuild_; }
    QLabel *countLabel() const { return count_; }
    QLineEdit *stockField() const { return stock_; }
    QLineEdit *stockAlertField() const { return stockAlert_; }

    // What a grid cell's click or key does: the image picker, a text dialog or the row's
    // "Save".
    void activateCell(int row, int column);

private:
    void takeInputs(Inputs inputs, bool reloadForNewProduct);
    void rebuild();
    void rebuildAxisRows();
    QCoro::Task<void> pickImage(int64_t optionId);
    QCoro::Task<void> editOptionText(int64_t optionId, product_variants::Field field);
    // Runs an action nobody awaits; what escapes it is logged and shown after the prefix.
    void run(QCoro::Task<void> task, const char *failurePrefix = product_variants::text::kSaveFailedPrefix);

    Inputs inputs_;
    ProductVariantsModel *model_ = nullptr;
    uint64_t shownGeneration_ = 0;
    QPointer<QWidget> focusBeforeSaving_;
    QPointer<QWidget> focusHandedTo_;
    size_t shownOptions_ = 0;

    QAbstractButton *switch_ = nullptr;
    QWidget *plainBox_ = nullptr;
    QLineEdit *stock_ = nullptr;
    QLineEdit *stockAlert_ = nullptr;
    QWidget *variantsBox_ = nullptr;
    QVBoxLayout *axisRows_ = nullptr;
    std::vector<QPointer<QWidget>> axisRowWidgets_;
    QPushButton *addAxis_ = nullptr;
    QPushButton *rebuild_ = nullptr;
    BusySpinner *rebuildSpinner_ = nullptr;
    QLabel *count_ = nullptr;
    QWidget *gridBox_ = nullptr;
    VariantOptionsGrid *grid_ = nullptr;
    VariantOptionsTableModel *gridModel_ = nullptr;
};
