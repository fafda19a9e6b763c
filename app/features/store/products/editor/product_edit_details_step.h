#pragma once
// Step 1 of the product editor: names, type, tags, codes, dates and batch on the left;
// the category and brand pickers, each with its add button, on the right. Every control
// reads and writes the editor's form; a new brand or category is selected at once.
#include "features/store/products/rules/product_edit_form.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class ProductEditPage;
class QWidget;

namespace product_edit_details {

// Object names of what tests and the keyboard look for.
inline constexpr const char *kNameLocalField = "productNameLocal";
inline constexpr const char *kTagsField = "productTags";
inline constexpr const char *kTypeDropdown = "productTypeDropdown";
inline constexpr const char *kCustomTypeField = "productCustomType";
inline constexpr const char *kSkuField = "productSkuCustom";
inline constexpr const char *kHsnField = "productHsnSac";
inline constexpr const char *kMfgDateField = "productMfgDate";
inline constexpr const char *kExpDateField = "productExpDate";
inline constexpr const char *kBatchField = "productBatchNo";
inline constexpr const char *kCategoryPicker = "productCategoryPicker";
inline constexpr const char *kBrandPicker = "productBrandPicker";

inline constexpr const char *kAddCustomLabel = "+ Add Custom";

// The type the drop-down shows: the custom marker in custom mode, else the fixed type,
// "NEW" for any other text (the form is left as it is).
std::string shownProductType(const ProductEditForm &form);
// A choice in the drop-down: the custom marker starts custom mode with an empty text;
// any other choice (none counts as "NEW") leaves it.
void chooseProductType(ProductEditForm &form, const std::optional<QString> &choice);
// "System SKU: 12-55", or "Leave blank to auto-generate after save".
QString skuHelp(const std::optional<std::string> &sku);
// The category the picker shows: the form's when the store has it, else none.
std::optional<int64_t> shownCategory(const ProductEditForm &form, const std::vector<Json> &leafCategories);
// The brand the picker shows: the form's when it is among the brands, else none.
std::optional<int64_t> shownBrand(const ProductEditForm &form);

QWidget *buildDetailsStep(ProductEditPage &editor);

} // namespace product_edit_details
