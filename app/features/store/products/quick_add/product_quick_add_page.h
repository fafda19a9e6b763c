#pragma once
// The one-page product form. From the sale screen (in its own dialog) it stores the
// product locally, hands it with the typed quantity and price to the bill and queues it
// for the marketplace; from the catalog it saves through the one write path, attaches
// the photos, offers a label and goes on to the product list. It works without a network.
#include "core/utils/json.h"
#include "core/widgets/unsaved_changes.h"
#include "features/store/pos/sale/pos_sale_ports.h"
#include "features/store/products/rules/product_lookups_target.h"
#include "features/store/products/quick_add/product_quick_add_rules.h"

#include <QCoroTask>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <limits>
#include <optional>

class BusySpinner;
class CatalogAddIconButton;
class CategoryLeafPicker;
class DecoratedField;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;
class SearchableIdPicker;
template <typename T> class PosDropdownButtonFormField;

class ProductQuickAddPage : public QWidget, public ProductLookupsTarget, public HoldsUnsavedChanges {
    Q_OBJECT
public:
    static constexpr const char *kPageKey = "productQuickAdd";

    struct Options {
        bool fromPos = false;
        std::optional<QString> initialName;
        std::optional<QString> initialBarcode;
        // POS mode: awaited with the result before the form closes.
        PosQuickAddForm::OnSaved onSaved;
        // POS mode: the form is done, with its result or none ("Close"); the dialog closes.
        std::function<void(std::optional<ProductQuickAddResult>)> onClose;
    };

    // How a label reaches the printer (ProductLabelPrintHelper::printForProduct unless replaced).
    using LabelPrint = std::function<QCoro::Task<void>(QPointer<QWidget>, LocalProduct, int64_t, QString)>;
    // Replaces the label print of every form; an empty function restores the real one.
    static void setLabelPrint(LabelPrint print);

    // The "Tax Free" entry of the tax pack drop-down: no pack.
    static constexpr int64_t kNoTaxPack = std::numeric_limits<int64_t>::min();

    ProductQuickAddPage(int64_t storeId, Options options, QWidget *parent = nullptr);
    ~ProductQuickAddPage() override;

    int64_t storeId() const { return storeId_; }
    bool fromPos() const { return options_.fromPos; }
    const Options &options() const { return options_; }
    const product_quick_add::Form &form() const { return form_; }
    const product_quick_add::Lookups &lookups() const { return lookups_; }
    const QStringList &pendingImages() const { return pendingImages_; }
    bool saving() const { return saving_; }
    // The first lookup load has ended.
    bool lookupsLoaded() const { return lookupsLoaded_; }
    // Something typed, chosen or added as a photo and not saved.
    bool hasUnsavedChanges() const override;

    QPushButton *titleSaveButton() const { return titleSave_; }
    QPushButton *largeSaveButton() const { return largeSave_; }
    QToolButton *closeButton() const { return close_; }

    // Checks and saves; both save buttons run it.
    QCoro::Task<void> save();
    QCoro::Task<void> loadLookups();
    // The add dialogs of the unit, category and brand pickers; the new row is chosen.
    QCoro::Task<void> addNamed(CatalogLookup table);
    QCoro::Task<void> pickImages();
    QCoro::Task<void> editPendingImage(int index);
    void removePendingImage(int index);

    // ProductLookupsTarget
    QWidget *lookupsWidget() override { return this; }
    int64_t lookupsStoreId() const override { return storeId_; }
    const std::vector<Json> &lookupRows(CatalogLookup table) const override;
    QCoro::Task<void> reloadLookups() override { return loadLookups(); }

private:
    QWidget *buildTitleLine();
    QWidget *buildItemDetailsCard();
    QWidget *buildPricingCard();
    QWidget *buildTaxCard();
    QWidget *buildInventoryCard();
    QWidget *buildImagesCard();
    QPushButton *buildLargeSaveButton();
    CatalogAddIconButton *addButton(CatalogLookup table, const QString &label, const char *name);
    QLineEdit *textField(const char *name, const QString &label, const QString &hint, QString &value,
                         DecoratedField **decorated, const QString &prefix = {}, bool unitSuffix = false);
    void rebuild();
    void rebuildImages();
    void refreshMargin();
    void setSaving(bool on);
    void showBar(const QString &text, QRgb colour);
    QCoro::Task<void> savePos(std::shared_ptr<Json> payload);
    QCoro::Task<void> saveCatalog(std::shared_ptr<Json> payload);
    QCoro::Task<std::optional<LocalProduct>> productAfterSave(Json payload);
    QCoro::Task<bool> askLabel();

    int64_t storeId_;
    Options options_;
    product_quick_add::Form form_;
    product_quick_add::Form opened_;  // as it opened, with what the lists chose by themselves
    bool saved_ = false;
    product_quick_add::Lookups lookups_;
    product_quick_add::FieldErrors errors_;
    QStringList pendingImages_;
    bool saving_ = false;
    bool lookupsLoaded_ = false;

    QToolButton *close_ = nullptr;
    QPushButton *titleSave_ = nullptr;
    BusySpinner *titleSpinner_ = nullptr;
    QPushButton *largeSave_ = nullptr;
    DecoratedField *nameField_ = nullptr;
    DecoratedField *quantityField_ = nullptr;
    DecoratedField *priceField_ = nullptr;
    SearchableIdPicker *unitPicker_ = nullptr;
    CategoryLeafPicker *categoryPicker_ = nullptr;
    SearchableIdPicker *brandPicker_ = nullptr;
    QLabel *perUnit_ = nullptr;
    QLabel *margin_ = nullptr;
    std::vector<QLabel *> unitSuffixes_;
    QRadioButton *taxModes_[3] = {nullptr, nullptr, nullptr};
    PosDropdownButtonFormField<int64_t> *taxPack_ = nullptr;
    QWidget *images_ = nullptr;
};
