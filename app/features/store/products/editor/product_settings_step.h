#pragma once
// Step 7 of the product editor: the two settings saved from here (hide when out of stock,
// showcase) and the settings only the marketplace website edits, each pointed to by an
// "Online required" card that opens the website's product form at its seventh step.
#include <QString>

#include <cstdint>
#include <optional>
#include <string>

class ProductEditPage;
class QWidget;

namespace product_settings_step {

// Object names of what tests and the keyboard look for.
inline constexpr const char *kHideOnOutOfStockBox = "settingsHideOnOutOfStock";
inline constexpr const char *kShowcaseBox = "settingsShowcase";
inline constexpr const char *kCollectionsBox = "settingsCollections";
inline constexpr const char *kRelatedBox = "settingsRelated";
inline constexpr const char *kBulkDiscountsBox = "settingsBulkDiscounts";
inline constexpr const char *kOpenOnWebsite = "onlineOpenOnWebsite";
// The radio of a product status: "settingsStatus_0", "_1", "_2".
QString statusRadioName(int status);
// The online-only card of that title: "onlineCard:<title>".
QString onlineCardName(const QString &title);

inline constexpr const char *kSaveFirst = "Save product first (Step 1+), then open online editor for this field.";
inline constexpr const char *kCouldNotOpen = "Could not open browser: ";

// The website's product form at its seventh step: none without a product the website
// knows (no id, or only a local one).
std::optional<std::string> onlineEditorAddress(const std::string &baseOrigin, int64_t storeId,
                                               std::optional<int64_t> productId);

// Opens the product on the website, or says why not.
void openOnlineEditor(ProductEditPage &editor);

QWidget *buildSettingsStep(ProductEditPage &editor);

} // namespace product_settings_step
