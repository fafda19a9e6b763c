#pragma once
// The stock and variants step without a screen: the variation axes as typed, the options
// built from them and one text per grid cell, keyed "<option id>:<field>"; the rebuild,
// the row save, the image attach and the save that queues "product.variants.sync". The
// step widget shows these texts and calls these actions. Every write goes to the local
// catalog; only saveAndSync queues anything for the server.
#include "data/local/product_variant_service.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QWidget;

namespace product_variants {

namespace text {
inline constexpr const char *kSaveProductFirst = "Save product details first";
inline constexpr const char *kSaveProductBeforeVariants = "Save product details first, then add variants";
inline constexpr const char *kNeedAxis = "Add at least one variant axis with options";
inline constexpr const char *kSaveFailedPrefix = "Variants save failed: ";
inline constexpr const char *kOptionSaved = "Option saved locally";
inline constexpr const char *kFirstAxisName = "Size";
inline constexpr const char *kUnnamedProduct = "Product";
} // namespace text

// The cells of an option row that hold a text, in the order they are seeded.
enum class Field { price, compare, pack, cost, weight, length, width, height, sku, mfg, exp, batch, stock, alert, desc, high, spec };
inline constexpr std::array<Field, 17> kFields = {
    Field::price, Field::compare, Field::pack,  Field::cost,  Field::weight, Field::length,
    Field::width, Field::height,  Field::sku,   Field::mfg,   Field::exp,    Field::batch,
    Field::stock, Field::alert,   Field::desc,  Field::high,  Field::spec};

// The field's key suffix ("price", "compare", ... "spec").
const char *fieldName(Field f);
// Prices, sizes, stock and alert: typing in them marks the option as edited.
bool isNumeric(Field f);

// "<option id>:<field name>".
std::string fieldKey(int64_t optionId, Field f);
// The part before the first colon as an integer; 0 when it is not one.
int64_t idFromKey(const std::string &key);
// The trimmed text; none when blank.
std::optional<std::string> emptyToNull(const std::string &text);
// none -> "", 12 -> "12", 12.5 -> "12.5".
std::string num(std::optional<double> v);
// The option's name as the grid shows it: "S_Red" -> "S / Red".
std::string displayName(const std::string &optionName);
// A values text split at every run of commas, each piece trimmed, empty pieces dropped.
std::vector<std::string> splitValues(const std::string &text);
// The values as a values text: joined by ", ".
std::string joinValues(const std::vector<std::string> &values);

// The text a cell is seeded with from its option, the defaults filling what the option
// leaves open.
std::string seedText(const LocalProductOption &o, Field f, const VariantProductDefaults &d);
// Writes a cell's text back into the option; a cell without a text (null) reads as none.
void applyText(LocalProductOption &o, Field f, const std::string *text);
// The twenty values a save carries from the option as edited onto the row the rebuild
// left under that name.
void copyEditedValues(LocalProductOption &to, const LocalProductOption &from);

} // namespace product_variants

// What the editor hands the step on every rebuild.
struct ProductVariantsInputs {
    int64_t storeId = 0;
    std::optional<int64_t> productId;  // none until the editor has saved the product once
    std::string productName;           // trimmed; "Product" stands in for an empty one
    VariantProductDefaults defaults;
    bool hasVariants = false;
};

class ProductVariantsModel : public QObject {
    Q_OBJECT
public:
    using Field = product_variants::Field;

    // `context` is the widget whose controllers the sync goes through and over whose
    // window the messages show.
    ProductVariantsModel(ProductVariantsInputs inputs, QWidget *context, QObject *parent = nullptr);

    const ProductVariantsInputs &inputs() const { return inputs_; }
    // The editor's inputs anew; a different product id that is not none reloads, unless
    // the caller saves at once (the save reloads at its end, and a reload first would
    // replace what was typed and not yet saved).
    void setInputs(ProductVariantsInputs inputs, bool reloadForNewProduct = true);

    // Tells the editor that the switch changed.
    std::function<void(bool)> onHasVariantsChanged;
    // The product's stored stock after a write that summed its options' stocks.
    std::function<void(double)> onProductStock;

    // --- State -------------------------------------------------------------------------
    const std::vector<VariantAxis> &axes() const { return axes_; }
    const std::vector<LocalProductOption> &options() const { return options_; }
    const LocalProductOption *option(int64_t optionId) const;
    bool saving() const { return saving_; }
    // Whether the product's stored variants have been read. Until then the step's axes
    // wait: the read replaces them, and would take with it whatever was typed.
    bool loaded() const { return loaded_; }
    const std::set<int64_t> &editedOptionIds() const { return editedOptionIds_; }
    // Counts every remaking of the axis and cell texts: a screen bound to them rebinds
    // when it changes.
    uint64_t textsGeneration() const { return textsGeneration_; }

    // --- Texts -------------------------------------------------------------------------
    // The name and values texts of an axis; none when the axis has no such text.
    const std::string *axisNameText(int index) const;
    const std::string *axisValuesText(int index) const;
    void setAxisNameText(int index, std::string text);
    void setAxisValuesText(int index, std::string text);
    // The text of a grid cell; null when there is none.
    const std::string *fieldText(const std::string &key) const;
    // Gets or makes the text of a key: a new key holds `text`; an existing one takes
    // `text` unless its option is in the edited set.
    const std::string &f(const std::string &key, const std::string &text);
    // Typing in a cell: a numeric cell marks its option as edited.
    void typeInCell(const std::string &key, std::string text);
    // What a text dialog saved into a cell; marks nothing.
    void setCellText(const std::string &key, std::string text);
    void seedOptionFields(const LocalProductOption &o);
    void applyFieldsTo(LocalProductOption &o) const;
    // Every axis as typed, usable or not, in screen order.
    std::vector<VariantAxis> readAxes() const;
    void disposeCtrls();
    // The text a cell's dialog opens with: the cell's text reset to the stored one
    // unless the option is in the edited set.
    std::string dialogText(int64_t optionId, Field f);
    // Whether the icon of a text cell shows a pencil: the stored text, else the cell's, is
    // not blank.
    bool hasText(int64_t optionId, Field f) const;

    // --- Actions -----------------------------------------------------------------------
    // The switch "This product has variants".
    void setHasVariants(bool on);
    void addAxis();
    void removeAxis(int index);
    QCoro::Task<void> reload();
    // "Generate options" / "Rebuild options"; a failure is shown, never thrown.
    QCoro::Task<void> rebuildOptions();
    // The row's "Save": the option and the product's stock, locally only.
    QCoro::Task<void> saveOption(int64_t optionId);
    // Copies a picked photo in as the option's image; nothing when the file is gone.
    QCoro::Task<void> attachImage(int64_t optionId, std::string path);
    // Stores the variants and queues their sync; true when queued. A failure is shown.
    QCoro::Task<bool> saveAndSync();

    void toast(const std::string &text) const;

signals:
    // What the step shows changed: axes, options, the saving flag, the switch.
    void changed();
    // The texts or image of one option changed.
    void optionChanged(int64_t optionId);

private:
    void setSaving(bool on);
    void remakeTexts();
    std::map<std::string, LocalProductOption> optionsByName() const;
    // Logs a failure and, while the model lives, shows it and ends the saving.
    static void failed(const QPointer<ProductVariantsModel> &self, const std::exception_ptr &error);

    ProductVariantsInputs inputs_;
    QPointer<QWidget> context_;
    ProductVariantService service_;
    std::vector<VariantAxis> axes_;
    std::vector<LocalProductOption> options_;
    std::map<int, std::string> axisNameTexts_;
    std::map<int, std::string> axisValueTexts_;
    std::map<std::string, std::string> fieldTexts_;
    bool saving_ = false;
    std::set<int64_t> editedOptionIds_;
    uint64_t textsGeneration_ = 0;
    uint64_t readsStarted_ = 0;
    bool loaded_ = false;
};
