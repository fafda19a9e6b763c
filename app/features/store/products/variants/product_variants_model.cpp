/*
 * Holds the working state of a product's variants step (axes, options and the text in their cells)
 * and carries it to the local catalog and the sync queue. Stored options are turned into cell text
 * by seedText, edits change that text alone, and applyText turns it back into option values just
 * before a write. Cell texts are keyed by option id and field, axis texts by position, so they
 * must be dropped and made again when the axes or options are replaced. The coroutines copy the
 * inputs and the service before their first wait, and check that the model still exists before
 * touching it afterwards.
 */
#include "features/store/products/variants/product_variants_model.h"

#include "core/utils/async.h"
#include "core/utils/crash_log.h"
#include "data/local/catalog_repository.h"
#include "features/store/products/rules/product_edit_form.h"
#include "features/sync/mutation_helper.h"

#include <QWidget>

namespace product_variants {

namespace {

std::optional<double> number(const std::string *text) {
    if (!text) return std::nullopt;
    return product_edit_form::parseNumber(*text);
}

// Blank text and a missing cell both end as no value, so emptying a cell clears what the option
// held.
std::optional<std::string> textOrNone(const std::string *text) {
    if (!text) return std::nullopt;
    return emptyToNull(*text);
}

std::string orEmpty(const std::optional<std::string> &s) { return s.value_or(std::string()); }

} // namespace

// These names form the second half of a cell key and typeInCell compares against them, so they
// must stay distinct.
const char *fieldName(Field f) {
    switch (f) {
    case Field::price: return "price";
    case Field::compare: return "compare";
    case Field::pack: return "pack";
    case Field::cost: return "cost";
    case Field::weight: return "weight";
    case Field::length: return "length";
    case Field::width: return "width";
    case Field::height: return "height";
    case Field::sku: return "sku";
    case Field::mfg: return "mfg";
    case Field::exp: return "exp";
    case Field::batch: return "batch";
    case Field::stock: return "stock";
    case Field::alert: return "alert";
    case Field::desc: return "desc";
    case Field::high: return "high";
    case Field::spec: return "spec";
    }
    return "";
}

// Fields not listed count as numeric. A new text field has to be added here, or typing in it would
// mark its option as edited in typeInCell.
bool isNumeric(Field f) {
    switch (f) {
    case Field::sku:
    case Field::mfg:
    case Field::exp:
    case Field::batch:
    case Field::desc:
    case Field::high:
    case Field::spec: return false;
    default: return true;
    }
}

// Option 42 with Field::sku gives "42:sku"; idFromKey reads the number back.
std::string fieldKey(int64_t optionId, Field f) { return std::to_string(optionId) + ":" + fieldName(f); }

// Returns 0 for a key with no usable id: an empty head, as in ":sku", text that is not a number,
// or a number too large for stoll, which throws. A key without a colon is read whole, so "42"
// still gives 42.
int64_t idFromKey(const std::string &key) {
    const std::string head = key.substr(0, key.find(':'));
    if (head.empty()) return 0;
    size_t used = 0;
    try {
        const long long id = std::stoll(head, &used);
        // stoll accepts a number followed by other characters. For "42x" it uses 2 of the 3
        // characters, so the sizes differ and the result is 0.
        return used == head.size() ? id : 0;
    } catch (...) {
        return 0;
    }
}

std::optional<std::string> emptyToNull(const std::string &text) {
    std::string t = json_util::trim(text);
    if (t.empty()) return std::nullopt;
    return t;
}

// A missing number becomes an empty cell rather than a zero, which keeps "not set" apart from 0.
std::string num(std::optional<double> v) { return v ? product_edit_form::fmtNum(*v) : std::string(); }

// "Red_XL" becomes "Red / XL". The result is for show: options are matched by their raw name in
// optionsByName and saveAndSync.
std::string displayName(const std::string &optionName) {
    std::string out;
    for (char c : optionName) {
        if (c == '_')
            out += " / ";
        else
            out += c;
    }
    return out;
}

std::vector<std::string> splitValues(const std::string &text) {
    std::vector<std::string> out;
    std::string piece;
    // The added comma closes the last piece, so the loop needs no step after it. "S, M,,L" gives
    // S, M and L: blank pieces are dropped, repeated values are kept.
    const std::string all = json_util::trim(text) + ",";
    for (char c : all) {
        if (c != ',') {
            piece += c;
            continue;
        }
        std::string t = json_util::trim(piece);
        if (!t.empty()) out.push_back(std::move(t));
        piece.clear();
    }
    return out;
}

// The counterpart of splitValues: S and M become "S, M", and the trim there removes the space
// again.
std::string joinValues(const std::vector<std::string> &values) {
    std::string out;
    for (const auto &v : values) {
        if (!out.empty()) out += ", ";
        out += v;
    }
    return out;
}

// Prices and costs fall back to the product's default when the option has none; stock and alert
// have no fallback. A default shown this way is ordinary cell text: with no own price and a
// default of 250 the cell holds the text for 250, and applyText then stores 250 as the option's
// own price.
std::string seedText(const LocalProductOption &o, Field f, const VariantProductDefaults &d) {
    switch (f) {
    case Field::price: return num(o.price ? o.price : d.price);
    case Field::compare: return num(o.compareAtPrice ? o.compareAtPrice : d.compareAtPrice);
    case Field::pack: return num(o.packagingCost ? o.packagingCost : d.packagingCost);
    case Field::cost: return num(o.costPerItem ? o.costPerItem : d.costPerItem);
    case Field::weight: return num(o.effectiveWeight(d));
    case Field::length: return num(o.effectiveLength(d));
    case Field::width: return num(o.effectiveWidth(d));
    case Field::height: return num(o.effectiveHeight(d));
    case Field::sku: return o.displaySku();
    case Field::mfg: return orEmpty(o.mfgDate);
    case Field::exp: return orEmpty(o.expDate);
    case Field::batch: return o.batchNoCustom ? *o.batchNoCustom : orEmpty(o.batchNo);
    case Field::stock: return num(o.stock);
    case Field::alert: return num(o.stockAlert);
    case Field::desc: return orEmpty(o.description);
    case Field::high: return orEmpty(o.highlights);
    case Field::spec: return orEmpty(o.specifications);
    }
    return {};
}

// The way back from cell text to the option. A null text does not mean "leave as it is": it clears
// the field, so an option's cells must be seeded before this runs on it.
void applyText(LocalProductOption &o, Field f, const std::string *text) {
    switch (f) {
    case Field::price: o.price = number(text); break;
    case Field::compare: o.compareAtPrice = number(text); break;
    case Field::pack: o.packagingCost = number(text); break;
    case Field::cost: o.costPerItem = number(text); break;
    case Field::weight: o.weight = number(text); break;
    case Field::length: o.length = number(text); break;
    case Field::width: o.width = number(text); break;
    case Field::height: o.height = number(text); break;
    // The custom SKU only: the system SKU is the server's.
    case Field::sku: o.skuCustom = textOrNone(text); break;
    case Field::mfg: o.mfgDate = textOrNone(text); break;
    case Field::exp: o.expDate = textOrNone(text); break;
    case Field::batch: o.batchNoCustom = textOrNone(text); break;
    // Stock and alert have no empty state here; a blank or missing cell becomes 0, while the other
    // numbers become no value.
    case Field::stock: o.stock = number(text).value_or(0.0); break;
    case Field::alert: o.stockAlert = number(text).value_or(0.0); break;
    case Field::desc: o.description = textOrNone(text); break;
    case Field::high: o.highlights = textOrNone(text); break;
    case Field::spec: o.specifications = textOrNone(text); break;
    }
}

// Leaves out the id, product id and name, so a rebuilt option keeps its own identity and takes
// only the edited values. A newly editable field has to be listed here as well for saveAndSync to
// put it on the rebuilt row.
void copyEditedValues(LocalProductOption &to, const LocalProductOption &from) {
    to.price = from.price;
    to.compareAtPrice = from.compareAtPrice;
    to.costPerItem = from.costPerItem;
    to.packagingCost = from.packagingCost;
    to.skuCustom = from.skuCustom;
    to.stock = from.stock;
    to.stockAlert = from.stockAlert;
    to.weight = from.weight;
    to.length = from.length;
    to.width = from.width;
    to.height = from.height;
    to.description = from.description;
    to.highlights = from.highlights;
    to.specifications = from.specifications;
    to.mfgDate = from.mfgDate;
    to.expDate = from.expDate;
    to.batchNoCustom = from.batchNoCustom;
    to.localImagePath = from.localImagePath;
    to.imagesJson = from.imagesJson;
    to.remoteImageUrl = from.remoteImageUrl;
}

} // namespace product_variants

namespace pv = product_variants;

namespace {

// Hands the product's stored stock, which its options' stocks now make up, to the editor.
// The service and the catalog follow a product that the push has moved to its server id.
QCoro::Task<void> reportStock(std::function<void(double)> report, int64_t productId, int64_t storeId) {
    // Callers pass an empty function while the product has no variants, which also spares the
    // read.
    if (!report) co_return;
    const std::optional<double> stock = co_await CatalogRepository::productStock(productId, storeId);
    // When no stock is found the editor keeps the number it has.
    if (stock) report(*stock);
}

std::string productNameOf(const ProductVariantsInputs &in) {
    return in.productName.empty() ? pv::text::kUnnamedProduct : in.productName;
}

} // namespace

ProductVariantsModel::ProductVariantsModel(ProductVariantsInputs inputs, QWidget *context, QObject *parent)
    : QObject(parent), inputs_(std::move(inputs)), context_(context) {
    // A product without an id has nothing stored to wait for, so it counts as loaded. With an id
    // the flag stays as declared until reload() finishes, and the constructor does not start that
    // read.
    loaded_ = !inputs_.productId;
}

// A reload needs three things: the caller asks for it, the new inputs carry an id, and that id
// differs from the current one. Other changes, such as new defaults, are stored without a signal
// or new cell texts, except that a flipped variants switch emits changed().
void ProductVariantsModel::setInputs(ProductVariantsInputs inputs, bool reloadForNewProduct) {
    // Both comparisons must come before the move below, which overwrites the old inputs and
    // empties the new ones.
    const bool reloads = reloadForNewProduct && inputs.productId && inputs.productId != inputs_.productId;
    const bool switched = inputs.hasVariants != inputs_.hasVariants;
    inputs_ = std::move(inputs);
    // Cleared before the signal so that listeners already see the new product as not loaded.
    if (reloads) loaded_ = false;
    if (switched || reloads) emit changed();
    if (reloads) async::detached(reload());
}

// The pointer leads into options_, so it must not be kept across a wait: reload() replaces the
// whole vector.
const LocalProductOption *ProductVariantsModel::option(int64_t optionId) const {
    for (const auto &o : options_)
        if (o.id == optionId) return &o;
    return nullptr;
}

// Null means that no text exists at this position, which differs from a name typed as empty;
// readAxes falls back to the axis's own name only for null.
const std::string *ProductVariantsModel::axisNameText(int index) const {
    auto it = axisNameTexts_.find(index);
    return it == axisNameTexts_.end() ? nullptr : &it->second;
}

const std::string *ProductVariantsModel::axisValuesText(int index) const {
    auto it = axisValueTexts_.find(index);
    return it == axisValueTexts_.end() ? nullptr : &it->second;
}

// Stores the typed text without a signal and leaves axes_ alone; readAxes picks it up at the next
// save, rebuild or removal.
void ProductVariantsModel::setAxisNameText(int index, std::string text) { axisNameTexts_[index] = std::move(text); }

void ProductVariantsModel::setAxisValuesText(int index, std::string text) { axisValueTexts_[index] = std::move(text); }

const std::string *ProductVariantsModel::fieldText(const std::string &key) const {
    auto it = fieldTexts_.find(key);
    return it == fieldTexts_.end() ? nullptr : &it->second;
}

// Seeds a cell on first use and afterwards refreshes it when the given text differs, unless a
// number was typed for that option. If the cell holds "10" and the text is now "12", an untouched
// option shows "12" and an edited one keeps "10". The mark belongs to the option, so one typed
// number protects its other cells too.
const std::string &ProductVariantsModel::f(const std::string &key, const std::string &text) {
    auto it = fieldTexts_.find(key);
    if (it == fieldTexts_.end()) return fieldTexts_.emplace(key, text).first->second;
    if (it->second != text && !editedOptionIds_.count(pv::idFromKey(key))) it->second = text;
    return it->second;
}

void ProductVariantsModel::typeInCell(const std::string &key, std::string text) {
    const int64_t id = pv::idFromKey(key);
    const std::string name = key.substr(key.find(':') + 1);
    // Only a numeric field marks the option as edited; typing an SKU or a date stores the text
    // without the mark.
    for (Field field : pv::kFields)
        if (name == pv::fieldName(field) && pv::isNumeric(field)) editedOptionIds_.insert(id);
    fieldTexts_[key] = std::move(text);
    emit optionChanged(id);
}

// Unlike typeInCell this does not mark the option, so a later f() call with a different text may
// replace what is set here.
void ProductVariantsModel::setCellText(const std::string &key, std::string text) {
    fieldTexts_[key] = std::move(text);
    emit optionChanged(pv::idFromKey(key));
}

void ProductVariantsModel::seedOptionFields(const LocalProductOption &o) {
    for (Field field : pv::kFields) f(pv::fieldKey(o.id, field), pv::seedText(o, field, inputs_.defaults));
}

// Reads each field in kFields, and a cell without text clears its value. Options reach this point
// after remakeTexts has seeded them.
void ProductVariantsModel::applyFieldsTo(LocalProductOption &o) const {
    for (Field field : pv::kFields) pv::applyText(o, field, fieldText(pv::fieldKey(o.id, field)));
}

// The typed texts take precedence over axes_. Ids and texts are paired by position, so the text
// maps must line up with axes_ whenever this runs.
std::vector<VariantAxis> ProductVariantsModel::readAxes() const {
    std::vector<VariantAxis> out;
    out.reserve(axes_.size());
    for (int i = 0; i < static_cast<int>(axes_.size()); ++i) {
        VariantAxis axis;
        axis.id = axes_[i].id;
        const std::string *name = axisNameText(i);
        axis.name = json_util::trim(name ? *name : axes_[i].name);
        const std::string *values = axisValuesText(i);
        // Unlike the name, the values have no fallback: an axis without a values text comes back
        // with no values.
        axis.values = pv::splitValues(values ? *values : std::string());
        out.push_back(std::move(axis));
    }
    return out;
}

// Callers must first read whatever they want to keep from the texts. The edited marks stay, but
// with the texts gone f() seeds afresh even for marked options.
void ProductVariantsModel::disposeCtrls() {
    axisNameTexts_.clear();
    axisValueTexts_.clear();
    fieldTexts_.clear();
    ++textsGeneration_;
}

std::string ProductVariantsModel::dialogText(int64_t optionId, Field field) {
    const LocalProductOption *o = option(optionId);
    if (!o) return {};
    std::optional<std::string> stored;
    if (field == Field::desc) stored = o->description;
    if (field == Field::high) stored = o->highlights;
    if (field == Field::spec) stored = o->specifications;
    // Going through f() creates the cell if it is missing and applies the same refresh rule as the
    // grid's other cells.
    return f(pv::fieldKey(optionId, field), stored.value_or(std::string()));
}

bool ProductVariantsModel::hasText(int64_t optionId, Field field) const {
    const LocalProductOption *o = option(optionId);
    if (!o) return false;
    std::optional<std::string> stored;
    if (field == Field::desc) stored = o->description;
    if (field == Field::high) stored = o->highlights;
    if (field == Field::spec) stored = o->specifications;
    // The cell counts only while the option has no stored value. It is looked up without being
    // created, so asking does not seed anything.
    if (!stored) {
        const std::string *cell = fieldText(pv::fieldKey(optionId, field));
        if (cell) stored = *cell;
    }
    return stored && !json_util::trim(*stored).empty();
}

// Axis texts are overwritten, but option cells go through f(), which can keep an existing text. A
// full refresh therefore needs disposeCtrls() first.
void ProductVariantsModel::remakeTexts() {
    for (int i = 0; i < static_cast<int>(axes_.size()); ++i) {
        axisNameTexts_[i] = axes_[i].name;
        axisValueTexts_[i] = pv::joinValues(axes_[i].values);
    }
    for (const auto &o : options_) seedOptionFields(o);
    ++textsGeneration_;
}

void ProductVariantsModel::setHasVariants(bool on) {
    // Set before the callback, so that a setInputs() call made from it with the same value does
    // not count as a switch.
    inputs_.hasVariants = on;
    if (onHasVariantsChanged) onHasVariantsChanged(on);
    // Turning variants on starts with one named axis when there is none. Turning them off keeps
    // the axes and options in memory; the stored ones are cleared in saveAndSync.
    if (on && axes_.empty()) {
        axes_.push_back(VariantAxis{std::nullopt, pv::text::kFirstAxisName, {}});
        axisNameTexts_[0] = pv::text::kFirstAxisName;
        axisValueTexts_[0] = std::string();
        ++textsGeneration_;
    }
    emit changed();
}

void ProductVariantsModel::addAxis() {
    // Taken before the push, so it is the new axis's position: with two axes present the texts go
    // under 2.
    const int index = static_cast<int>(axes_.size());
    axes_.push_back(VariantAxis{});
    axisNameTexts_[index] = std::string();
    axisValueTexts_[index] = std::string();
    ++textsGeneration_;
    emit changed();
}

void ProductVariantsModel::removeAxis(int index) {
    // Texts are keyed by position, so erasing axis 1 of 0, 1, 2 would leave the last axis with the
    // wrong text. The typed names and values are therefore read into the axes first, and the texts
    // are made again from the shortened list.
    std::vector<VariantAxis> kept = readAxes();
    if (index < 0 || index >= static_cast<int>(kept.size())) return;
    kept.erase(kept.begin() + index);
    disposeCtrls();
    axes_ = std::move(kept);
    remakeTexts();
    emit changed();
}

// The flag keeps rebuildOptions and saveAndSync from running over each other; saveOption and
// attachImage do not consult it.
void ProductVariantsModel::setSaving(bool on) {
    if (saving_ == on) return;
    saving_ = on;
    emit changed();
}

void ProductVariantsModel::toast(const std::string &text) const {
    if (context_) MutationHelper::showAppSnackBar(context_, text);
}

// Takes a guarded pointer because the step may have closed during the write. The error is logged
// either way, and the flag and message follow only if the model still exists.
void ProductVariantsModel::failed(const QPointer<ProductVariantsModel> &self, const std::exception_ptr &error) {
    const std::string what = crash_log::describe(error);
    crash_log::logUncaught(what);
    if (!self) return;
    self->setSaving(false);
    self->toast(pv::text::kSaveFailedPrefix + what);
}

// Returns copies, so the result stays valid after options_ is replaced. The names are the link
// between options before and after a rebuild.
std::map<std::string, LocalProductOption> ProductVariantsModel::optionsByName() const {
    std::map<std::string, LocalProductOption> byName;
    for (const auto &o : options_) byName.insert_or_assign(o.name, o);  // a later option of a name wins
    return byName;
}

QCoro::Task<void> ProductVariantsModel::reload() {
    if (!inputs_.productId) co_return;
    QPointer<ProductVariantsModel> self = this;
    const ProductVariantsInputs in = inputs_;
    ProductVariantService service = service_;
    const int64_t id = in.productId.value_or(0);
    // Reads can land out of order (one whose results are ready at once overtakes one
    // waiting its turn): only the latest started shows what is stored.
    const uint64_t read = ++readsStarted_;
    std::vector<VariantAxis> axes;
    std::vector<LocalProductOption> options;
    try {
        axes = co_await service.loadAxes(id, in.storeId);
        options = co_await service.loadOptions(id, in.storeId);
    } catch (...) {
        // The failure is shown; the axes no longer wait for a read that is over.
        if (self && read == readsStarted_ && !loaded_) {
            // Limited to the latest read and a first load: a failed refresh leaves the data
            // already on screen as it is.
            loaded_ = true;
            emit changed();
        }
        // Passed on so that rebuildOptions and saveAndSync can report it through failed().
        throw;
    }
    // If reads 1 and 2 are started and 1 lands last, its number no longer equals readsStarted_ and
    // its result is dropped.
    if (!self || read != readsStarted_) co_return;
    loaded_ = true;
    // The old texts must go before the new axes and options are seeded, or f() could keep a cell
    // from before the read.
    disposeCtrls();
    // Looks at the live inputs rather than the copy, so a switch flipped during the read is
    // respected.
    if (axes.empty() && inputs_.hasVariants)
        axes_ = {VariantAxis{std::nullopt, pv::text::kFirstAxisName, {}}};
    else
        axes_ = std::move(axes);
    options_ = std::move(options);
    remakeTexts();
    emit changed();
}

// The writes of the rebuild and of the saves run to their end even when the step closes
// meanwhile (a step chip pressed during the save): each takes what it needs first.

QCoro::Task<void> ProductVariantsModel::rebuildOptions() {
    if (!inputs_.productId) {
        toast(pv::text::kSaveProductFirst);
        co_return;
    }
    if (saving_) co_return;
    QPointer<ProductVariantsModel> self = this;
    const ProductVariantsInputs in = inputs_;
    // Copied now because the report is made after the write, when the model may be gone.
    const auto report = in.hasVariants ? onProductStock : nullptr;
    ProductVariantService service = service_;
    // Set before the first wait, so a second press finds the flag and returns.
    setSaving(true);
    try {
        // What is on screen now is what the rebuild keeps.
        for (auto &o : options_) applyFieldsTo(o);
        std::vector<VariantAxis> axes = readAxes();
        // Must follow applyFieldsTo, as the map holds copies and would otherwise carry the values
        // from before the edits.
        std::map<std::string, LocalProductOption> byName = optionsByName();
        const int64_t id = in.productId.value_or(0);
        co_await service.saveAxesAndRebuild(std::move(axes), in.defaults, std::move(byName), id, productNameOf(in),
                                            in.storeId);
        // Comes before the check on the model: the editor is told the new stock even if the step
        // has closed.
        co_await reportStock(report, id, in.storeId);
        if (!self) co_return;
        co_await reload();
        if (self) setSaving(false);
    } catch (...) {
        failed(self, std::current_exception());
    }
}

QCoro::Task<void> ProductVariantsModel::saveOption(int64_t optionId) {
    LocalProductOption *row = nullptr;
    for (auto &o : options_)
        if (o.id == optionId) row = &o;
    if (!row) co_return;
    QPointer<ProductVariantsModel> self = this;
    const ProductVariantsInputs in = inputs_;
    const auto report = in.hasVariants ? onProductStock : nullptr;
    ProductVariantService service = service_;
    try {
        applyFieldsTo(*row);
        // The row points into options_, which a reload may replace during the write, so the
        // service gets a copy and the row is not used after the wait.
        LocalProductOption edited = *row;
        edited.productId = in.productId.value_or(0);
        co_await service.updateOptionLocal(edited);
        if (self) toast(pv::text::kOptionSaved);
        co_await reportStock(report, edited.productId, in.storeId);
    } catch (...) {
        failed(self, std::current_exception());
    }
}

QCoro::Task<void> ProductVariantsModel::attachImage(int64_t optionId, std::string path) {
    if (path.empty() || !option(optionId)) co_return;
    QPointer<ProductVariantsModel> self = this;
    const ProductVariantsInputs in = inputs_;
    ProductVariantService service = service_;
    try {
        const int64_t productId = in.productId.value_or(0);
        const std::optional<std::string> stored =
            co_await service.attachLocalImage(optionId, productId, std::move(path), in.storeId);
        if (!self || !stored) co_return;
        // Searched again by id because options_ may have been replaced during the wait. Only the
        // path is set, so unsaved cell texts stay as they are.
        for (auto &o : options_)
            if (o.id == optionId) o.localImagePath = *stored;
        emit optionChanged(optionId);
    } catch (...) {
        failed(self, std::current_exception());
    }
}

// Gives true only when MutationHelper::apply reports success. A product without an id, a save
// already running, no usable axis and an exception all give false.
QCoro::Task<bool> ProductVariantsModel::saveAndSync() {
    if (!inputs_.productId) {
        toast(pv::text::kSaveProductBeforeVariants);
        co_return false;
    }
    if (saving_) co_return false;
    QPointer<ProductVariantsModel> self = this;
    const QPointer<QWidget> context = context_;
    const ProductVariantsInputs in = inputs_;
    const auto report = in.hasVariants ? onProductStock : nullptr;
    ProductVariantService service = service_;
    setSaving(true);
    try {
        std::vector<VariantAxis> kept;
        std::map<std::string, LocalProductOption> byName;
        if (in.hasVariants) {
            // Half-filled axes are left out: "Size" without values, or values without a name, is
            // not saved. If none remains, the save stops before anything is written.
            for (auto &axis : readAxes())
                if (!axis.name.empty() && !axis.values.empty()) kept.push_back(std::move(axis));
            if (kept.empty()) {
                toast(pv::text::kNeedAxis);
                setSaving(false);
                co_return false;
            }
            for (auto &o : options_) applyFieldsTo(o);
            byName = optionsByName();
        }
        const int64_t id = in.productId.value_or(0);
        Json built;
        if (in.hasVariants) {
            // The map is passed without a move because the loop below still needs it to find the
            // edited values.
            co_await service.saveAxesAndRebuild(std::move(kept), in.defaults, byName, id, productNameOf(in),
                                                in.storeId);
            // The rebuilt options are read back, matched by name with the edited ones, and written
            // again with the values from the screen while keeping the ids they now have.
            std::vector<LocalProductOption> rebuilt = co_await service.loadOptions(id, in.storeId);
            for (auto &o : rebuilt) {
                auto edited = byName.find(o.name);
                if (edited == byName.end()) continue;  // a new name keeps what the rebuild gave it
                pv::copyEditedValues(o, edited->second);
                co_await service.updateOptionLocal(o);
            }
            // Built after the loop so that the edited values are already stored when the payload
            // is put together.
            built = co_await service.buildSyncPayload(true, id, in.storeId, in.defaults);
        } else {
            // With variants off the stored ones are cleared first, and the payload is then built
            // for a product without variants.
            co_await service.clearVariants(id, in.storeId);
            built = co_await service.buildSyncPayload(false, id, in.storeId);
        }
        auto payload = std::make_shared<Json>(std::move(built));
        const MutationOptions quiet{.resync = false, .showSnackBar = false};
        // Uses the copied widget pointer, since the model may no longer exist after the writes
        // above.
        const bool queued = co_await MutationHelper::apply(context, "product.variants.sync", payload, quiet);
        if (in.hasVariants) {
            co_await reportStock(report, id, in.storeId);
            // Runs before the saving flag is released, so another save cannot start while the
            // options are being replaced.
            if (self) co_await reload();
        }
        if (self) setSaving(false);
        co_return queued;
    } catch (...) {
        failed(self, std::current_exception());
    }
    co_return false;
}
