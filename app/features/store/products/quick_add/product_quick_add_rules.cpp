/*
 * Turns the typed texts and choices of the product form into messages, a payload and product
 * records, working only on its arguments, with no screen or storage. Numbers typed as text go
 * through readNumber, so the checks, the margin, the payload and the bill result agree on what
 * counts as a number. applyLookups and ensureNamedInLookups fill the lists, and buildPayload later
 * finds names and the tax rate in them by id. checkFields has to pass before buildPayload, which
 * writes an unreadable price as 0 instead of refusing it. productFromPayload reads the same keys
 * back into a product.
 */
#include "features/store/products/quick_add/product_quick_add_rules.h"

#include "data/local/catalog_category_helpers.h"

#include <algorithm>
#include <cmath>

namespace product_quick_add {

namespace {

std::optional<int64_t> idOf(const Json &row) { return json_util::asIntLoose(json_util::get(row, "id")); }

// The pointer goes into `rows` itself, so it holds only until that vector is changed or destroyed.
const Json *rowWithId(const std::vector<Json> &rows, std::optional<int64_t> id) {
    // Without this test an empty id would equal the empty id of a row that has none, and that row
    // would be returned.
    if (!id) return nullptr;
    for (const Json &row : rows)
        if (idOf(row) == id) return &row;
    return nullptr;
}

// `name` of the first row with that id, as text; null when none.
Json nameOf(const std::vector<Json> &rows, std::optional<int64_t> id) {
    const Json *row = rowWithId(rows, id);
    if (!row) return nullptr;
    return json_util::orNull(json_util::asText(json_util::get(*row, "name")));
}

// Null keeps "nothing typed" apart from a typed 0.
Json numberOrNull(const QString &text) { return json_util::orNull(readNumber(text)); }

// Takes a JSON number or a number held as text, so 18 and "18" both give 18.0; other kinds of
// value give none.
std::optional<double> realAt(const Json &payload, const char *key) {
    const Json &v = json_util::get(payload, key);
    if (v.is_number()) return v.get<double>();
    if (v.is_string()) return readNumber(QString::fromStdString(v.get<std::string>()));
    return std::nullopt;
}

std::optional<std::string> textAt(const Json &payload, const char *key) {
    return json_util::asText(json_util::get(payload, key));
}

} // namespace

std::optional<double> readNumber(const QString &text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return std::nullopt;
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

FieldErrors checkFields(const Form &form) {
    FieldErrors errors;
    if (form.name.trimmed().isEmpty()) errors.name = text::kNameRequired;
    // An unreadable text and a number of 0 or less get the same message; 0.5 passes.
    if (const auto q = readNumber(form.quantity); !q || *q <= 0) errors.quantity = text::kQuantityInvalid;
    if (const auto p = readNumber(form.price); !p || *p <= 0) errors.price = text::kPriceInvalid;
    return errors;
}

QString unitNameOf(const Json &row) {
    const std::optional<std::string> name = json_util::asText(json_util::get(row, "name"));
    if (!name) return kDefaultUnitName;
    return QString::fromStdString(*name).toLower();
}

void applyLookups(Form &form, Lookups &lookups, std::vector<Json> units, std::vector<Json> categories,
                  std::vector<Json> brands, std::vector<Json> taxPacks) {
    // The leaves must be computed before `categories` is moved from below.
    lookups.leafCategories = catalog_category_helpers::leafCatalogCategories(categories);
    lookups.units = std::move(units);
    lookups.categories = std::move(categories);
    lookups.brands = std::move(brands);
    lookups.taxPacks = std::move(taxPacks);
    // Only the category is cleared when its row is gone or has become a parent; a brand, tax pack
    // or unit already chosen stays as it is.
    if (form.categoryId && !rowWithId(lookups.leafCategories, form.categoryId)) form.categoryId.reset();
    if (!form.unitId && !lookups.units.empty()) {
        const Json *chosen = &lookups.units.front();
        for (const Json &row : lookups.units) {
            const QString n = unitNameOf(row);
            // unitNameOf answers "pcs" for a row without a name, so the name itself is tested too;
            // otherwise a nameless row would be taken for the real "pcs".
            if (json_util::asText(json_util::get(row, "name")) && (n == QLatin1String("pcs") || n == QLatin1String("piece"))) {
                chosen = &row;
                break;
            }
        }
        form.unitId = idOf(*chosen);
        form.unitName = unitNameOf(*chosen);
    }
}

void chooseUnit(Form &form, const Lookups &lookups, std::optional<int64_t> id) {
    form.unitId = id;
    // When no row has the id, the former unitName stays; buildPayload looks the name up by id and
    // does not use it.
    if (const Json *row = rowWithId(lookups.units, id)) form.unitName = unitNameOf(*row);
}

bool ensureNamedInLookups(Lookups &lookups, CatalogLookup table, const NamedRow &named, int64_t storeId) {
    Json row = Json::object();
    row["id"] = named.id;
    row["store_id"] = storeId;
    row["name"] = named.name.toStdString();
    if (named.parentId) row["parent_id"] = *named.parentId;
    if (named.fullName) row["full_name"] = named.fullName->toStdString();
    // Optional keys are left out when absent, not written as null.
    if (named.decimalPlaces) row["decimal_places"] = *named.decimalPlaces;
    switch (table) {
    case CatalogLookup::units:
        if (rowWithId(lookups.units, named.id)) return false;
        lookups.units.push_back(std::move(row));
        return true;
    case CatalogLookup::brands:
        if (rowWithId(lookups.brands, named.id)) return false;
        lookups.brands.push_back(std::move(row));
        return true;
    case CatalogLookup::categories: {
        const bool added = !rowWithId(lookups.categories, named.id);
        // The row is copied, not moved, because the leaf list below may still need it.
        if (added) lookups.categories.push_back(row);
        lookups.leafCategories = catalog_category_helpers::leafCatalogCategories(lookups.categories);
        // A category that has children drops out of the computed leaves. It is appended all the
        // same, so the row just created can be chosen in the picker; the stored row is preferred
        // to the one built here.
        if (!rowWithId(lookups.leafCategories, named.id)) {
            const Json *existing = rowWithId(lookups.categories, named.id);
            lookups.leafCategories.push_back(existing ? *existing : row);
        }
        // True for categories even when the row was already there, since the leaves have been
        // rebuilt.
        return true;
    }
    }
    return false;
}

std::optional<QString> projectedMarginText(const QString &price, const QString &cost) {
    const std::optional<double> p = readNumber(price);
    const std::optional<double> c = readNumber(cost);
    // A price above 0 also keeps the division below from dividing by zero.
    if (!p || *p <= 0 || !c) return std::nullopt;
    // The share of the price, not of the cost: price 100 and cost 75 give 25.00%, price 80 and
    // cost 100 give -25.00%.
    const double margin = (*p - *c) / *p * 100.0;
    return QStringLiteral("Projected margin: ") + QString::number(margin, 'f', 2) + QStringLiteral("%");
}

Json buildPayload(const Form &form, const Lookups &lookups, bool fromPos) {
    Json p = Json::object();
    p["name"] = form.name.trimmed().toStdString();
    const QString sku = form.sku.trimmed();
    // A blank sku leaves the key out, unlike the other optional fields, which are written as null.
    if (!sku.isEmpty()) p["sku_custom"] = sku.toStdString();
    p["product_type"] = "NEW";
    p["category_id"] = json_util::orNull(form.categoryId);
    p["category_name"] = nameOf(lookups.categories, form.categoryId);
    p["brand_id"] = json_util::orNull(form.brandId);
    p["brand_name"] = nameOf(lookups.brands, form.brandId);
    p["unit_id"] = json_util::orNull(form.unitId);
    p["unit_name"] = nameOf(lookups.units, form.unitId);
    p["price"] = readNumber(form.price).value_or(0.0);
    p["compare_at_price"] = numberOrNull(form.compareAtPrice);
    p["discount_percent"] = numberOrNull(form.discountPercent);
    p["cost_price"] = numberOrNull(form.costPrice);
    p["tax_mode"] = form.taxMode;
    // With tax mode 0 a pack still held by the form is ignored, so both pack keys are null and the
    // rate is 0.
    const std::optional<int64_t> pack = form.taxMode != 0 ? form.taxPackId : std::nullopt;
    p["tax_pack"] = json_util::orNull(pack);
    p["tax_pack_id"] = json_util::orNull(pack);
    if (form.taxMode == 0) {
        p["tax_rate"] = 0.0;
    } else {
        // The rate stays null when no pack is chosen or its row has no readable rate, which
        // differs from the 0 of an untaxed product.
        std::optional<double> rate;
        if (const Json *row = rowWithId(lookups.taxPacks, pack)) rate = realAt(*row, "rate");
        p["tax_rate"] = json_util::orNull(rate);
    }
    p["stock"] = readNumber(form.stock).value_or(0.0);
    p["published"] = 0;
    p["source"] = fromPos ? kPosSource : kCatalogSource;
    return p;
}

ProductQuickAddResult resultFor(LocalProduct product, const Form &form) {
    ProductQuickAddResult r;
    r.product = std::move(product);
    const std::optional<double> q = readNumber(form.quantity);
    // The bill gets a quantity above 0 in every case: "2.5" gives 2.5, while "0" or an empty text
    // gives 1.
    r.quantity = q && *q > 0 ? *q : 1.0;
    r.price = readNumber(form.price).value_or(0.0);
    if (const auto d = readNumber(form.discountPercent); d && *d > 0) r.discountPercent = d;
    return r;
}

std::optional<LocalProduct> labelProductAmong(const std::vector<LocalProduct> &products, std::optional<int64_t> id,
                                              std::optional<int64_t> movedId, const QString &name) {
    // The ids form the outer loop, so the saved id wins over the moved one wherever the two
    // products stand in the list.
    for (const std::optional<int64_t> &wanted : {id, movedId}) {
        if (!wanted) continue;
        for (const LocalProduct &p : products)
            if (p.id == *wanted) return p;
    }
    const QString wantedName = name.trimmed();
    if (wantedName.isEmpty()) return std::nullopt;
    const LocalProduct *only = nullptr;
    for (const LocalProduct &p : products) {
        if (QString::fromStdString(p.name).trimmed().compare(wantedName, Qt::CaseInsensitive) != 0) continue;
        if (only) return std::nullopt;  // another product bears it too: not a guess
        only = &p;
    }
    if (only) return *only;
    return std::nullopt;
}

std::optional<LocalProduct> productFromPayload(const Json &payload, int64_t storeId, int64_t nowMs,
                                               const std::string &nowIso) {
    const std::optional<int64_t> id = json_util::asIntLoose(json_util::get(payload, "id"));
    const std::string name = json_util::trim(textAt(payload, "name").value_or(""));
    if (!id && name.empty()) return std::nullopt;
    LocalProduct p;
    // buildPayload writes no id, so unless one was added the product gets the negated time, for
    // example -1700000000000 for 1700000000000.
    p.id = id.value_or(-nowMs);
    p.storeId = storeId;
    // Reached with an empty name only when there is an id.
    p.name = name.empty() ? std::string("Product") : name;
    p.sku = textAt(payload, "sku");
    p.skuCustom = textAt(payload, "sku_custom");
    p.stock = realAt(payload, "stock").value_or(0.0);
    p.published = json_util::asIntLoose(json_util::get(payload, "published")) == 1;
    p.categoryId = json_util::asIntLoose(json_util::get(payload, "category_id"));
    p.categoryName = textAt(payload, "category_name");
    p.brandId = json_util::asIntLoose(json_util::get(payload, "brand_id"));
    p.brandName = textAt(payload, "brand_name");
    p.unitId = json_util::asIntLoose(json_util::get(payload, "unit_id"));
    p.unitName = textAt(payload, "unit_name");
    p.taxPackId = json_util::asIntLoose(json_util::get(payload, "tax_pack_id"));
    if (!p.taxPackId) p.taxPackId = json_util::asIntLoose(json_util::get(payload, "tax_pack"));
    // A price that is missing or unreadable stays empty here, while stock falls back to 0.
    p.price = realAt(payload, "price");
    p.compareAtPrice = realAt(payload, "compare_at_price");
    p.costPrice = realAt(payload, "cost_price");
    p.taxRate = realAt(payload, "tax_rate");
    p.discountPercent = realAt(payload, "discount_percent");
    p.taxMode = json_util::asIntLoose(json_util::get(payload, "tax_mode")).value_or(0);
    p.updatedAt = nowIso;
    return p;
}

} // namespace product_quick_add
