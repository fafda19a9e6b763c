// The demo catalog: a grocery store's units, GST packs, categories, brands and products.
#include "support/fake_marketplace/fake_marketplace.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <array>
#include <utility>
#include <cstdio>
#include <random>

namespace {

// A brand's logo: a disc of its colour with a light band, as a small PNG (no text, so it
// draws without fonts).
QByteArray demoLogo(size_t index) {
    static const QRgb colours[] = {0xFF2E7D32, 0xFF1565C0, 0xFFEF6C00, 0xFF6A1B9A, 0xFFC62828,
                                   0xFF00838F, 0xFF9E9D24, 0xFF4E342E};
    QImage image(96, 96, QImage::Format_ARGB32);
    image.fill(0xFFF7F4EC);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // Eight colours serve any index, so brand 8 has the colour of brand 0 and differs from it only
    // by the band.
    p.setBrush(QColor::fromRgba(colours[index % std::size(colours)]));
    p.drawEllipse(QRectF(10, 10, 76, 76));
    p.setBrush(QColor(255, 255, 255, 200));
    // The band's top edge is 34, 40 or 46, depending on the index modulo 3.
    p.drawRoundedRect(QRectF(18, 40 + double(index % 3) * 6 - 6, 60, 14), 7, 7);
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// One child category with the goods sold under it. The unit must be a name in kUnits and gst a
// rate in kGstRates, since the seeding looks up their ids with operator[], which would quietly
// yield 0 for an unknown key. Six items by three sizes make 18 combinations.
struct Leaf {
    const char *parent;
    const char *name;
    const char *hsn;
    int gst;         // rate of the tax pack
    const char *unit;
    std::array<const char *, 6> items;
    std::array<const char *, 3> sizes;
};

// Nine product kinds per leaf, crossed with brands and sizes.
const std::vector<Leaf> &leaves() {
    // The order matters: product n takes row n modulo 14, so moving, adding or removing a row
    // renames products and changes which one falls on kDemoOptionProduct.
    static const std::vector<Leaf> kLeaves = {
        {"Grocery", "Rice & Grains", "1006", 5, "kg", {"Basmati Rice", "Sona Masoori Rice", "Wheat Atta", "Poha", "Rava", "Jowar Flour"}, {"1 kg", "5 kg", "10 kg"}},
        {"Grocery", "Pulses", "0713", 5, "kg", {"Toor Dal", "Moong Dal", "Chana Dal", "Masoor Dal", "Urad Dal", "Rajma"}, {"500 g", "1 kg", "2 kg"}},
        {"Grocery", "Spices", "0910", 5, "pack", {"Turmeric Powder", "Red Chilli Powder", "Coriander Powder", "Garam Masala", "Cumin Seeds", "Mustard Seeds"}, {"100 g", "200 g", "500 g"}},
        {"Grocery", "Edible Oils", "1508", 5, "l", {"Groundnut Oil", "Sunflower Oil", "Mustard Oil", "Rice Bran Oil", "Coconut Oil", "Sesame Oil"}, {"500 ml", "1 l", "5 l"}},
        {"Beverages", "Tea & Coffee", "0902", 5, "pack", {"Assam Tea", "Masala Chai", "Green Tea", "Filter Coffee", "Instant Coffee", "Elaichi Tea"}, {"100 g", "250 g", "500 g"}},
        {"Beverages", "Soft Drinks", "2202", 28, "pcs", {"Cola", "Lemon Soda", "Orange Drink", "Mango Drink", "Jeera Soda", "Tonic Water"}, {"250 ml", "750 ml", "2 l"}},
        {"Personal Care", "Soaps", "3401", 18, "pcs", {"Sandal Soap", "Neem Soap", "Glycerine Soap", "Lime Soap", "Rose Soap", "Aloe Soap"}, {"75 g", "100 g", "4 x 100 g"}},
        {"Personal Care", "Hair Care", "3305", 18, "pcs", {"Herbal Shampoo", "Anti-dandruff Shampoo", "Coconut Hair Oil", "Amla Hair Oil", "Conditioner", "Hair Gel"}, {"100 ml", "200 ml", "400 ml"}},
        {"Personal Care", "Oral Care", "3306", 18, "pcs", {"Herbal Toothpaste", "Gel Toothpaste", "Clove Toothpaste", "Toothbrush Soft", "Toothbrush Medium", "Mouthwash"}, {"Single", "Pack of 2", "Family Pack"}},
        {"Household", "Detergents", "3402", 18, "pack", {"Detergent Powder", "Liquid Detergent", "Detergent Bar", "Fabric Softener", "Stain Remover", "Dishwash Bar"}, {"500 g", "1 kg", "2 kg"}},
        {"Household", "Cleaners", "3808", 18, "pcs", {"Floor Cleaner", "Toilet Cleaner", "Glass Cleaner", "Kitchen Cleaner", "Phenyl", "Disinfectant Spray"}, {"500 ml", "1 l", "2 l"}},
        {"Snacks", "Biscuits", "1905", 18, "pack", {"Glucose Biscuits", "Cream Biscuits", "Marie Biscuits", "Salted Crackers", "Butter Cookies", "Digestive Biscuits"}, {"100 g", "250 g", "500 g"}},
        {"Snacks", "Namkeen & Chips", "2106", 12, "pack", {"Aloo Bhujia", "Moong Dal Namkeen", "Salted Chips", "Masala Chips", "Khatta Meetha", "Banana Chips"}, {"50 g", "150 g", "400 g"}},
        {"Dairy", "Milk Products", "0406", 12, "pcs", {"Paneer", "Ghee", "Butter", "Cheese Slices", "Curd", "Buttermilk"}, {"200 g", "500 g", "1 kg"}},
    };
    return kLeaves;
}

// Brands are picked by position, so changing the order or the count changes the product names.
const std::array<const char *, 15> kBrands = {
    "Annapurna Farms", "Himgiri", "Suryodaya", "Kaveri Gold", "Neelam", "Tarang", "Vasant", "Gaurav Foods",
    "Sagar", "Lotus Valley", "Monsoon", "Rangoli", "Chandni", "Prakriti", "Swadesh"};

// A unit as it is seeded; decimals is written out as decimal_places, 3 for kg and l and 0 for the
// units counted whole.
struct UnitDef {
    const char *name, *fullName;
    int decimals;
};
const std::array<UnitDef, 8> kUnits = {{{"pcs", "Pieces", 0}, {"kg", "Kilogram", 3}, {"g", "Gram", 0},
                                        {"l", "Litre", 3}, {"ml", "Millilitre", 0}, {"pack", "Pack", 0},
                                        {"box", "Box", 0}, {"dozen", "Dozen", 0}}};

// Each rate becomes one tax pack per store. No leaf uses 0, so that pack ends with a product count
// of 0.
const std::array<int, 5> kGstRates = {0, 5, 12, 18, 28};

// EAN-13 with the Indian prefix 890 and a valid check digit.
std::string ean13(int64_t serial) {
    char digits[16];
    // The modulo keeps the serial within nine digits, so prefix and serial fill exactly twelve
    // places. Serials a thousand million apart would give the same code.
    std::snprintf(digits, sizeof digits, "890%09lld", static_cast<long long>(serial % 1000000000));
    int sum = 0;
    // Weights alternate 1 and 3 from the left. Serial 300001 gives 890000300001 and the sum 8 + 27
    // + 3 + 3 = 41, so the check digit is 9.
    for (int i = 0; i < 12; ++i) sum += (digits[i] - '0') * (i % 2 ? 3 : 1);
    std::string out(digits, 12);
    // The outer modulo turns 10 into 0 when the sum is already a multiple of ten.
    out += static_cast<char>('0' + (10 - sum % 10) % 10);
    return out;
}

// Adds half a cent and cuts off the rest: 12.346 becomes 1235.1, then 1235, then 12.35. This way
// of rounding suits amounts that are not negative, as the cut goes toward zero.
double round2(double v) { return static_cast<double>(static_cast<int64_t>(v * 100 + 0.5)) / 100.0; }

} // namespace

namespace {

// A field of a demo label as the designer saves it.
Json demoLabelObject(const std::string &id, const std::string &token, double x, double y, double w, double h,
                     double fontMm, const std::string &weight, const std::string &align) {
    // The token is also the initial text. Position, size and font height are in millimetres, the
    // unit named in the layout document.
    Json o = {{"id", id},          {"token", token},       {"text", token},       {"title", ""},
              {"custom_text", ""}, {"x", x},               {"y", y},              {"w", w},
              {"h", h},            {"font_mm", fontMm},    {"fontWeight", weight}, {"fontStyle", "normal"},
              {"color", "#000000"}, {"align", align},      {"border_mm", 0.0},    {"borderStyle", "none"},
              {"borderColor", "#000000"}};
    // Only the two code fields carry these keys. Both encode the SKU, but only the barcode prints
    // its value beneath.
    if (token == "{barcode}" || token == "{qr}") {
        o["create_from"] = "SKU";
        o["create_from_text"] = "";
        o["show_code_text"] = token == "{barcode}";
        o["code_text_padding_mm"] = 1.0;
    }
    return o;
}

// A label template row with its layout document (version 2), one label per row.
Json demoLabelTemplate(const std::string &name, double width, double height, Json objects) {
    // Name, size, margins and gaps appear both here and in the row below, so a change to one has
    // to be made in the other as well.
    Json doc = {{"v", 2},           {"unit", "mm"},        {"name", name},      {"preset", "custom"},
                {"print_mode", "label"}, {"width", width},  {"height", height},  {"labels_per_row", 1},
                {"t_margin", 0.0},  {"l_margin", 0.0},     {"h_gap", 0.0},      {"v_gap", 0.0},
                {"objects", std::move(objects)}};
    // The layout travels inside the row as a JSON string and not as a nested object, hence the
    // dump().
    return {{"name", name},      {"unit", "mm"},    {"width", width},  {"height", height},
            {"labels_per_row", 1}, {"t_margin", 0.0}, {"l_margin", 0.0}, {"h_gap", 0.0},
            {"v_gap", 0.0},      {"fabric_json", doc.dump()}};
}

// The two templates every demo store has: a shelf label with the barcode and its value,
// and a small one with the SKU as a QR code.
std::vector<Json> demoLabelTemplates() {
    // The fields stay inside the 50 by 25 label: the barcode ends at 3 + 44 = 47 across and 11.2 +
    // 13 = 24.2 down.
    Json shelf = Json::array({demoLabelObject("obj_1", "{product_name}", 1.5, 1.0, 47, 5, 2.5, "bold", "left"),
                              demoLabelObject("obj_2", "{price}", 1.5, 6.2, 47, 4.5, 3.0, "bold", "left"),
                              demoLabelObject("obj_3", "{barcode}", 3, 11.2, 44, 13, 2.2, "normal", "center")});
    // The price stands beside the code: the QR square ends at 1.5 + 16 = 17.5 and the price starts
    // at 19, ending at 37 of 38.
    Json qr = Json::array({demoLabelObject("obj_1", "{product_name}", 1.5, 1.0, 35, 6, 2.3, "bold", "left"),
                           demoLabelObject("obj_2", "{qr}", 1.5, 7.5, 16, 16, 2.5, "normal", "left"),
                           demoLabelObject("obj_3", "{price}", 19, 12, 18, 6, 3.2, "bold", "left")});
    return {demoLabelTemplate("Shelf 50x25", 50, 25, std::move(shelf)), demoLabelTemplate("QR 38x25", 38, 25, std::move(qr))};
}

} // namespace

// "Kaveri Gold Glycerine Soap 75 g" in every store.
constexpr int kDemoOptionProduct = 34;

// Fills every store of the seller. Units, taxes, categories and brands come first because products
// refer to their ids; the product counts are written last, when the products are known. Ids are
// drawn from nextServerId as items are made, so an extra call in the middle shifts all ids after
// it.
void FakeMarketplace::seedDemoCatalog(int productsPerStore) {
    // A fixed seed, and plain modulo in place of a standard distribution, give the same values on
    // each run and with any standard library. The generator is shared by the stores, so a change
    // in productsPerStore also changes the prices of the later stores.
    std::mt19937 rng(20240611);
    for (int64_t storeId : seller_.storeIds) {
        Store &s = store(storeId);
        // Anything other than "retail", a missing mode included, gets wholesale prices.
        const bool wholesale = json_util::asText(json_util::get(s.info, "business_mode")).value_or("") != "retail";

        std::map<std::string, int64_t> unitIds;
        for (const auto &u : kUnits) {
            Json item = Json::object();
            item["id"] = nextServerId();
            item["name"] = u.name;
            item["full_name"] = u.fullName;
            item["decimal_places"] = u.decimals;
            item["product_count"] = 0;
            // Remembered by name, because the leaves refer to their unit by name.
            unitIds[u.name] = item["id"].get<int64_t>();
            putItem(storeId, "units", item);
        }

        std::map<int, int64_t> taxIds;
        for (int rate : kGstRates) {
            const double half = rate / 2.0;
            Json item = Json::object();
            item["id"] = nextServerId();
            item["name"] = "GST " + std::to_string(rate) + "%";
            char full[96];
            // With %g a whole half prints without decimals: rate 5 reads "GST 5% (CGST 2.5% + SGST
            // 2.5%)", while rate 18 shows 9%.
            std::snprintf(full, sizeof full, "GST %d%% (CGST %g%% + SGST %g%%)", rate, half, half);
            item["full_name"] = full;
            item["tax_type"] = "GST";
            item["rate"] = static_cast<double>(rate);
            item["country_code"] = "IN";
            // A whole half goes as a JSON integer, as the marketplace writes it.
            const Json halfRate = rate % 2 == 0 ? Json(rate / 2) : Json(half);
            Json components = Json::array();
            components.push_back(Json{{"name", "CGST"}, {"rate", halfRate}, {"trade_case", "intra_state"}});
            components.push_back(Json{{"name", "SGST"}, {"rate", halfRate}, {"trade_case", "intra_state"}});
            item["components"] = components;
            item["product_count"] = 0;
            taxIds[rate] = item["id"].get<int64_t>();
            putItem(storeId, "taxes", item);
        }

        std::map<std::string, int64_t> parentIds;
        std::vector<int64_t> leafIds;
        int sort = 0;
        for (const Leaf &leaf : leaves()) {
            // A parent is created when the first leaf naming it comes up, so its id exists before
            // a child needs it. Both draw on one sort counter: Grocery is 0, its four leaves 1 to
            // 4, and Beverages 5.
            if (!parentIds.count(leaf.parent)) {
                Json root = Json::object();
                root["id"] = nextServerId();
                root["name"] = leaf.parent;
                root["name_local"] = nullptr;
                root["parent_id"] = nullptr;
                root["sort_order"] = sort++;
                root["image"] = nullptr;
                root["image_url"] = nullptr;
                root["product_count"] = 0;
                parentIds[leaf.parent] = root["id"].get<int64_t>();
                putItem(storeId, "categories", root);
            }
            Json item = Json::object();
            item["id"] = nextServerId();
            item["name"] = leaf.name;
            item["name_local"] = nullptr;
            item["parent_id"] = parentIds[leaf.parent];
            item["sort_order"] = sort++;
            item["image"] = nullptr;
            item["image_url"] = nullptr;
            item["product_count"] = 0;
            // Kept in the order of leaves(), so a leaf's index also finds its category id.
            leafIds.push_back(item["id"].get<int64_t>());
            putItem(storeId, "categories", item);
        }

        std::vector<int64_t> brandIds;
        static const std::map<std::string, const char *> kLocalNames = {
            {"Himgiri", "\u0939\u093f\u092e\u0917\u093f\u0930\u093f"},
            {"Tarang", "\u0924\u0930\u0902\u0917"},
            {"Sagar", "\u0938\u093e\u0917\u0930"}};
        for (size_t b = 0; b < kBrands.size(); ++b) {
            const std::string name = kBrands[b];
            Json item = Json::object();
            item["id"] = nextServerId();
            item["name"] = name;
            const auto local = kLocalNames.find(name);
            // Brands without an entry get an explicit null. Both branches are wrapped in Json
            // because the conditional needs one common type.
            item["name_local"] = local == kLocalNames.end() ? Json(nullptr) : Json(local->second);
            item["description"] = name + " products";
            // Every third brand has no logo, so the list shows both kinds.
            if (b % 3 != 2) {
                // The store id in the file name keeps stores from overwriting each other's logos
                // in the shared uploads_.
                const std::string file = "brand" + std::to_string(storeId) + "_" + std::to_string(b) + ".png";
                uploads_[file] = demoLogo(b);
                item["image"] = file;
                item["image_url"] = origin() + "/uploads/" + file;
            } else {
                item["image"] = nullptr;
                item["image_url"] = nullptr;
            }
            item["product_count"] = 0;
            brandIds.push_back(item["id"].get<int64_t>());
            putItem(storeId, "brands", item);
        }

        // Ids of their own, so the ids of everything else stay as they were.
        int64_t labelId = 9000000 + storeId * 10;
        for (const Json &label : demoLabelTemplates()) {
            Json item = label;
            // Raised before use, so store 3 gets 9000031 and 9000032. Ten templates fit before the
            // ids would run into those of the next store.
            item["id"] = ++labelId;
            putItem(storeId, "labels", item);
        }

        // Keyed by item id and filled as products are made, then copied to the items after the
        // loop.
        std::map<int64_t, int> categoryCounts, brandCounts, unitCounts, taxCounts;
        for (int n = 0; n < productsPerStore; ++n) {
            // Leaves take turns, and variant counts the completed rounds. Product 34 has leaf 34 %
            // 14 = 6, Soaps, and variant 34 / 14 = 2, which picks "Glycerine Soap".
            const size_t leafIndex = static_cast<size_t>(n) % leaves().size();
            const Leaf &leaf = leaves()[leafIndex];
            const size_t variant = static_cast<size_t>(n) / leaves().size();
            const char *kind = leaf.items[variant % leaf.items.size()];
            // The size moves on only after all six items have had their turn, so variants 0 to 5
            // share the first size.
            const char *size = leaf.sizes[(variant / leaf.items.size()) % leaf.sizes.size()];
            // For product 34 this is (6 * 7 + 2 * 3) % 15 = 3, "Kaveri Gold". A leaf meets five
            // brands, as steps of 3 return after five variants; names repeat from product 1260 on,
            // after 90 variants of 14 leaves.
            const size_t brandIndex = (leafIndex * 7 + variant * 3) % kBrands.size();
            const int64_t id = nextServerId();
            // Prices run from 20.00 to 619.99. Each product takes exactly two draws, price and
            // then stock; another draw here would change every later value.
            const double price = round2(20.0 + static_cast<double>(rng() % 60000) / 100.0);

            Json p = Json::object();
            p["id"] = id;
            p["name"] = std::string(kBrands[brandIndex]) + " " + kind + " " + size;
            p["name_local"] = nullptr;
            p["sku"] = std::to_string(storeId) + "-" + std::to_string(id);
            // Each store has a block of 100000 serials, so codes stay distinct between stores as
            // long as a store has no more products than that. Product 0 of store 3 gets serial
            // 300001.
            p["sku_custom"] = ean13(static_cast<int64_t>(storeId) * 100000 + n + 1);
            p["stock"] = static_cast<double>(rng() % 200);
            p["published"] = 1;
            p["product_type"] = "simple";
            p["category_id"] = leafIds[leafIndex];
            p["brand_id"] = brandIds[brandIndex];
            p["unit_id"] = unitIds[leaf.unit];
            p["tax_pack_id"] = taxIds[leaf.gst];
            // Names are copied next to the ids, so both must come from the same leaf and brand
            // index.
            p["category_name"] = leaf.name;
            p["brand_name"] = kBrands[brandIndex];
            p["unit_name"] = leaf.unit;
            p["price"] = price;
            // The other amounts follow from the price: at 100.00 the compare price is 110.00 and
            // the cost 80.00.
            p["compare_at_price"] = round2(price * 1.1);
            p["cost_price"] = round2(price * 0.8);
            p["tax_rate"] = static_cast<double>(leaf.gst);
            p["image_url"] = nullptr;
            p["images"] = Json::array();
            p["tags"] = std::string(leaf.parent) + "," + leaf.name;
            p["description"] = std::string("<p>") + kind + " by " + kBrands[brandIndex] + ", " + size + ".</p>";
            p["hsn_sac"] = leaf.hsn;
            p["buyable"] = 1;
            p["self_pickup"] = 1;
            p["home_delivery"] = 1;
            p["cod"] = 1;
            p["delivery_type"] = 1;
            p["has_variants"] = 0;
            p["archived"] = 0;
            p["stock_alert"] = 5;
            p["tax_mode"] = 1;  // shelf prices include the GST
            // One soap of each store is sold as a bar or a pack of four, so the sale
            // screen's option chooser shows on the demo. Ids of their own keep every
            // other id as it was.
            if (n == kDemoOptionProduct) {
                p["has_variants"] = 1;
                p["variant_axes"] = Json::array({Json{{"id", 8000000 + storeId * 10},
                                                      {"name", "Pack"},
                                                      {"values", Json::array({"Single", "Pack of 4"})}}});
                Json options = Json::array();
                const std::pair<const char *, std::pair<double, double>> packs[] = {
                    {"Single", {price, 12.0}}, {"Pack of 4", {round2(price * 3.8), 8.0}}};
                // The axis takes the base id and the options the next two: in store 3 the axis is
                // 8000030 and the options are 8000031 and 8000032.
                int64_t optionId = 8000000 + storeId * 10;
                for (const auto &[pack, priceAndStock] : packs) {
                    Json o = Json::object();
                    o["id"] = ++optionId;
                    o["name"] = pack;
                    o["var_details"] = Json{{"Pack", pack}};
                    o["price"] = priceAndStock.first;
                    o["stock"] = priceAndStock.second;
                    o["stock_alert"] = 2;
                    o["sku"] = p["sku"].get<std::string>() + "-" + std::to_string(optionId);
                    options.push_back(o);
                }
                p["variant_options"] = options;
                // 12 and 8 from the packs above, to be changed along with them. The random stock
                // was already drawn, so later products keep their values.
                p["stock"] = 20.0;  // what its options hold together
            }
            if (wholesale) {
                p["wholesale_price"] = round2(price * 0.9);
                p["wholesale_min_qty"] = 10;
                p["wholesale_unit_id"] = unitIds[leaf.unit];
            }
            putItem(storeId, "products", p);
            // Only the leaf category is counted here, so a parent's count does not include the
            // products of its children.
            ++categoryCounts[leafIds[leafIndex]];
            ++brandCounts[brandIds[brandIndex]];
            ++unitCounts[unitIds[leaf.unit]];
            ++taxCounts[taxIds[leaf.gst]];
        }

        auto applyCounts = [&](const char *entity, std::map<int64_t, int> &counts) {
            // Writes into the stored items directly. An id without products gets 0, because
            // operator[] adds a zero entry; this covers parent categories and the 0% pack.
            for (Json &item : s.entities[entity]) item["product_count"] = counts[item["id"].get<int64_t>()];
        };
        applyCounts("categories", categoryCounts);
        applyCounts("brands", brandCounts);
        applyCounts("units", unitCounts);
        applyCounts("taxes", taxCounts);
    }
    // Runs once, after every store has its catalog.
    seedDemoRecords();
}
