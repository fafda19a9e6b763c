/*
 * Writes the lines of a bill as JSON objects for storage and puts a stored option back onto a line
 * read from them. document() calls lineObject() once per line, so the array keeps bill order. The
 * tax figures and total are stored as computed at that moment, while restoreOption() reads the two
 * option keys alone.
 */
#include "features/store/pos/held/pos_cart_document.h"

namespace pos_cart_document {

Json lineObject(const CartLine &line) {
    Json o = Json::object();
    o["product_id"] = line.product.id;
    if (line.optionId) {
        o["option_id"] = *line.optionId;
        o["option_name"] = line.optionName;
    }
    o["product_name"] = line.product.name;
    o["product_sku"] = json_util::orNull(line.product.sku);
    o["qty"] = static_cast<double>(line.qty);
    o["unit_price"] = static_cast<double>(line.unitPrice);
    o["discount_percent"] = static_cast<double>(line.discountPercent);
    o["discount_amount"] = line.effectiveDiscount();
    o["selected_tax_id"] = json_util::orNull(line.taxId);
    o["tax_rate"] = line.rate();
    o["tax_mode"] = line.mode();
    o["tax_amount"] = line.taxAmount();
    o["taxable_amount"] = line.taxableAmount();
    o["total"] = line.total();
    o["unit_name"] = line.unitName.toStdString();
    return o;
}

void restoreOption(const Json &object, CartLine &line, bool fromCatalog) {
    const Json &id = json_util::get(object, "option_id");
    // A missing, null or real id (3.0) leaves the line as it was. lineObject() copies the id
    // without the cast to double its figures get, so it passes here.
    if (!id.is_number_integer()) return;
    const std::string name = json_util::asText(json_util::get(object, "option_name")).value_or("");
    // A stand-in's name is the stored one, which already names the option.
    if (fromCatalog) line.setOption(id.get<int64_t>(), name, line.product.name);
    else {
        line.optionId = id.get<int64_t>();
        line.optionName = name;
    }
}

Json document(const std::vector<CartLine> &cart) {
    Json doc = Json::array();
    for (const CartLine &line : cart) doc.push_back(lineObject(line));
    return doc;
}

} // namespace pos_cart_document
