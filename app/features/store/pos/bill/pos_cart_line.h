#pragma once
// One line of the bill and its money: discount, net, tax and total, all worked out on
// each read from the line's fields.
#include "data/local/local_product.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <string>

struct CartLine {
    // Supplies the fallback tax mode and rate. On a line of one of the product's options
    // its name is the shown name, the product's with the option's ("Shirt (Red_M)").
    LocalProduct product;
    std::optional<int64_t> optionId;  // the option sold, for a product with options
    std::string optionName;
    double qty = 1;
    double unitPrice = 0;
    double discountPercent = 0;  // of the gross
    double discountAmount = 0;   // rupees; above 0 it wins over the percent
    std::optional<int64_t> taxId;
    std::optional<double> taxRate;         // none: the product's rate
    std::optional<int> taxModeOverride;    // 0 none, 1 inclusive, 2 exclusive; none: the product's mode
    QString unitName = QStringLiteral("Pcs");

    // unitPrice x qty, before discount and tax.
    double gross() const { return unitPrice * qty; }
    // The line's rate (else the product's, else 0) and mode (else the product's).
    double rate() const;
    int64_t mode() const;

    // The amount when above 0 (at most the gross); else the percent of the gross to two
    // decimals; else 0.
    double effectiveDiscount() const;
    // The net of the line, never below 0.
    double priceAfterDiscount() const;
    bool isTaxInclusive() const;
    double taxableAmount() const;
    double taxAmount() const;
    double total() const;

    // A tax slab chosen for the line. A rate above 0 makes a product without tax mode
    // exclusive for this line; a rate of 0 or below clears the override, so the
    // product's mode applies again (and a rate of 0 carries no tax).
    void applyTaxSlab(std::optional<int64_t> id, double rate);

    // Makes this a line of the product's option: its id and name, and the shown name.
    void setOption(int64_t id, const std::string &name, const std::string &productName);
};
