#pragma once
// Step 4 of the product editor: units with their conversion and the buyable quantities,
// the prices with the projected margin, the tax pack, and for stores that sell
// wholesale the listing type and the wholesale terms. Also the titled card, the
// two-column block and the tiles the shipping step builds with.
#include <QFrame>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class ProductEditPage;
class QGridLayout;
class QLabel;
class QRadioButton;

namespace product_price_step {

// Object names of what tests and the keyboard look for.
inline constexpr const char *kPrimaryUnitPicker = "pricePrimaryUnit";
inline constexpr const char *kSecondaryUnitPicker = "priceSecondaryUnit";
inline constexpr const char *kSecondaryConvField = "priceSecondaryConv";
inline constexpr const char *kPrimaryConvField = "pricePrimaryConv";
inline constexpr const char *kAssortmentBox = "priceAssortment";
inline constexpr const char *kMinUnitDropdown = "priceMinUnit";
inline constexpr const char *kMinQtyField = "priceMinQty";
inline constexpr const char *kMaxUnitDropdown = "priceMaxUnit";
inline constexpr const char *kMaxQtyField = "priceMaxQty";
inline constexpr const char *kPerUnitLabel = "pricePerUnit";
inline constexpr const char *kPriceField = "productPrice";
inline constexpr const char *kCompareAtField = "productCompareAtPrice";
inline constexpr const char *kDiscountField = "productDiscount";
inline constexpr const char *kCostField = "productCostPrice";
inline constexpr const char *kMarginLabel = "priceMargin";
inline constexpr const char *kBargainBox = "priceBargain";
inline constexpr const char *kNoTaxChip = "taxNoTax";
inline constexpr const char *kAddTaxChip = "taxAddTax";
inline constexpr const char *kNoPacksNote = "taxNoPacks";
inline constexpr const char *kTaxRemove = "taxRemove";
inline constexpr const char *kExcludeTaxesBox = "taxExclude";
inline constexpr const char *kWholesalePriceField = "wholesalePrice";
inline constexpr const char *kWholesaleMoqField = "wholesaleMoq";
inline constexpr const char *kWholesaleUnitDropdown = "wholesaleUnit";
inline constexpr const char *kWholesalePackagingField = "wholesalePackagingCost";
// "taxPack_<id>", "listingType_<type>", "priceCard:<title>".
QString taxTileName(int64_t packId);
QString listingTileName(const QString &type);
QString cardName(const QString &title);

inline constexpr int kTwoColumnsFrom = 900;

// A card with a thin grey border and rounded corners, the title in bold on a light grey
// bar, the children stacked under it with even spacing.
QFrame *priceSectionCard(const std::vector<QWidget *> &children, const QString &title);

// Two widgets side by side with equal widths from `wideFrom` logical pixels, else the
// first above the second.
class SideBySide : public QWidget {
    Q_OBJECT
public:
    SideBySide(QWidget *first, QWidget *second, int wideFrom, QWidget *parent = nullptr);
    bool wide() const { return wide_; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void arrange(bool wide);
    QWidget *first_;
    QWidget *second_;
    int wideFrom_;
    bool wide_ = false;
    QGridLayout *grid_;
};

// A bordered tile around a radio button with an optional grey line under its title; a
// click anywhere on the tile picks it, Space picks it from the keyboard.
QFrame *radioTile(const QString &title, const QString &subline, bool checked, std::function<void()> onPick,
                  const QString &objectName);

// A unit picker over the store's units ("KG (Kilo Gram)") with "Manage Product Unit"
// beside it, which opens the unit modal with the same on-change.
QWidget *unitDropdownRow(ProductEditPage &editor, const QString &label, std::function<void(std::optional<int64_t>)> onChange,
                         std::optional<int64_t> unitId, bool allowClear, bool required, const char *objectName);

QWidget *buildPriceStep(ProductEditPage &editor);

} // namespace product_price_step
