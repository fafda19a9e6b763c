#pragma once
// The eight-step product editor: a new product when none is given, else the product the
// list hands over (then shown in ProductEditDialog). Every forward step checks the shown
// step, writes the whole product locally and queues it; the push runs in the background.
#include "core/utils/json.h"
#include "core/widgets/unsaved_changes.h"
#include "data/local/local_product.h"
#include "features/store/products/rules/product_edit_form.h"
#include "features/store/products/rules/product_edit_rules.h"
#include "features/store/products/rules/product_lookups_target.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class BusySpinner;
class ProductEditDescription;
class ProductEditPhotos;
class QAbstractButton;
class QDialog;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

class ProductEditPage : public QWidget, public ProductLookupsTarget, public HoldsUnsavedChanges {
    Q_OBJECT
public:
    static constexpr const char *kPageKey = "productAdd";
    // The pause after Finish before the editor closes or shows the product list.
    static constexpr int kCloseDelayMs = 350;

    ProductEditPage(int64_t storeId, std::optional<LocalProduct> product, QWidget *parent = nullptr);
    ~ProductEditPage() override;

    int64_t storeId() const { return storeId_; }
    const std::optional<LocalProduct> &product() const { return product_; }

    // --- State -----------------------------------------------------------------------
    ProductEditForm &form() { return form_; }
    const ProductEditForm &form() const { return form_; }
    int step() const { return step_; }
    bool saving() const { return saving_; }
    std::optional<int64_t> effectiveId() const { return form_.effectiveId(); }
    const std::vector<Json> &leafCategories() const { return leafCategories_; }
    bool supportsWholesale() const { return flags_.wholesale; }
    bool supportsRetail() const { return flags_.retail; }
    std::vector<std::string> allowedListingTypes() const { return product_edit_rules::allowedListingTypes(flags_); }
    // The four loads after the first paint have finished (each may have failed).
    bool openingLoadsDone() const { return openingLoadsDone_; }

    // --- Frame widgets -----------------------------------------------------------------
    QLabel *titleLabel() const { return title_; }
    QPushButton *saveButton() const { return saveButton_; }
    QPushButton *backButton() const { return backButton_; }
    QPushButton *forwardButton() const { return forwardButton_; }
    QAbstractButton *chip(int step) const;
    bool forwardSpinnerShown() const;
    // The steady parent of the shown step's content.
    QWidget *stepBodyWidget() const { return stepHost_; }

    // --- Hooks of the steps --------------------------------------------------------------
    // The variants step while it is on screen: its widget and its save, which the forward
    // button of the stock step awaits after the product's own save. Let go when the step
    // is left or the widget goes.
    void setVariantsStep(QWidget *step, std::function<QCoro::Task<bool>()> save);
    bool variantsStepShown() const;
    // The state of the photos and description steps.
    ProductEditPhotos *photos() const { return photos_; }
    ProductEditDescription *description() const { return description_; }
    // Shown in a dialog: Finish closes it instead of opening the product list.
    void setHostDialog(QDialog *dialog);
    bool canCloseItself() const { return !hostDialog_.isNull(); }

    // Shows a step at once, unchecked and unsaved.
    void showStep(int step);
    // The forward button: checks, saves and moves on; Finish on the last step.
    QCoro::Task<void> next();
    void back();
    // The checks of the shown step; the first failure is shown.
    bool validateCurrentStep();
    // Writes the product locally and queues it; adopts the saved id and SKUs.
    QCoro::Task<bool> saveDraft(bool publish = false, bool showSnackBar = false);
    QCoro::Task<bool> saveVariants();
    QCoro::Task<void> finish();
    // Publishes with a save; a failed save turns the published flag off again. Closes
    // like Finish.
    QCoro::Task<void> publish();
    // Saves with the published flag as it stands and stays on the step.
    QCoro::Task<void> saveAsDraft();

    // Values typed or chosen since the product was opened or last saved.
    bool hasUnsavedChanges() const override;

    // A message bar over the editor's window.
    void toast(const std::string &text);

    // Shows the form's values again in the shown step; the focused field stays focused.
    void rebuild();

    // --- The form the add and unit dialogs work for ------------------------------------
    QWidget *lookupsWidget() override { return this; }
    int64_t lookupsStoreId() const override { return storeId_; }
    const std::vector<Json> &lookupRows(CatalogLookup table) const override;
    // The lookups read again, then the step rebuilt.
    QCoro::Task<void> reloadLookups() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<void> runOpeningLoads();
    QCoro::Task<void> loadLookups();
    QCoro::Task<void> loadWholesaleFlag();
    QCoro::Task<void> loadImages();
    QCoro::Task<void> detectHasVariants();
    // A new step takes the focus to its first field; a rebuild of the same step keeps
    // the focused field (found again by its object name).
    void rebuildStepBody(bool keepFocus = false);
    // Step 5's content, the variants step, and its inputs given anew.
    QWidget *buildVariantsStep();
    void refreshVariantsStep();
    void updateFrame();
    void closeAfterFinish();
    // A chosen unit, brand or category whose id the form's lists do not hold.
    bool choiceMissingFromLists() const;

    int64_t storeId_;
    std::optional<LocalProduct> product_;
    ProductEditForm form_;
    Json savedPayload_;  // the product as opened or last saved
    int step_ = 0;
    bool saving_ = false;
    bool opened_ = false;
    bool openingLoadsDone_ = false;
    std::vector<Json> leafCategories_;
    product_edit_rules::SellingFlags flags_;
    QPointer<QWidget> variantsStep_;
    std::function<QCoro::Task<bool>()> variantsSave_;
    QPointer<QDialog> hostDialog_;
    ProductEditPhotos *photos_ = nullptr;
    ProductEditDescription *description_ = nullptr;

    QLabel *title_ = nullptr;
    QPushButton *saveButton_ = nullptr;
    QWidget *stepHost_ = nullptr;
    QScrollArea *body_ = nullptr;
    QVBoxLayout *stepHostLayout_ = nullptr;
    QPointer<QWidget> stepContent_;
    QPushButton *backButton_ = nullptr;
    QScrollArea *chipScroll_ = nullptr;
    std::array<QAbstractButton *, product_edit_rules::kStepCount> chips_{};
    QPushButton *forwardButton_ = nullptr;
    BusySpinner *forwardSpinner_ = nullptr;
};
