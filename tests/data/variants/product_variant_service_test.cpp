/*
 * Exercises the service that turns a product's axes, such as colour and size, into stored options
 * and into the payload for the server. Fixture tests save axes, edit options and read everything
 * back, because a rebuild has to merge new combinations with rows already there. The product row
 * is checked alongside: while options exist its stock is their sum, and has_variants tells whether
 * there are any. Plain tests cover the parts that need no open database.
 */
#include "data/local/product_variant_service.h"

#include "core/utils/errors.h"
#include "data/local/app_database.h"
#include "data/local/catalog_repository.h"
#include "support/await.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace product_variant_service_test {

using testing_support::awaitOrFail;

namespace {

constexpr int64_t kStore = 42;
constexpr int64_t kProduct = 15;

std::vector<std::string> names(const std::vector<LocalProductOption> &options) {
    std::vector<std::string> out;
    for (const auto &o : options) out.push_back(o.name);
    return out;
}

std::vector<std::string> comboNames(const std::vector<VariantCombo> &combos) {
    std::vector<std::string> out;
    for (const auto &c : combos) out.push_back(c.name);
    return out;
}

class VariantsTest : public ::testing::Test {
protected:
    void SetUp() override {
        env.openDatabase();
        // The starting stock of 9 differs from the sum of new options, so a rebuild that fails to
        // overwrite it shows up.
        addProduct(kProduct, "Tee", 9);
    }

    void addProduct(int64_t id, const std::string &name, double stock) {
        Json row = {{"id", id}, {"store_id", kStore}, {"name", name}, {"stock", stock}, {"synced_at", "x"}};
        awaitOrFail(db().insert("catalog_products", row));
    }
    Json product(int64_t id = kProduct) {
        return awaitOrFail(db().queryFirst("SELECT stock, has_variants FROM catalog_products WHERE store_id = ? AND id = ?",
                                           sqldb::args(kStore, id)));
    }
    sqldb::Database &db() { return AppDatabase::instance(); }

    std::vector<VariantAxis> colourSize(std::vector<std::string> sizes) {
        return {VariantAxis{std::nullopt, "Colour", {"Red", "Blue"}}, VariantAxis{std::nullopt, "Size", sizes}};
    }
    // The map existing is keyed by option name, such as "Red_S"; an entry there takes precedence
    // over the stored row of that name.
    void save(std::vector<VariantAxis> axes, VariantProductDefaults d = {},
              std::map<std::string, LocalProductOption> existing = {}, int64_t productId = kProduct) {
        awaitOrFail(svc.saveAxesAndRebuild(std::move(axes), d, std::move(existing), productId, "Tee", kStore));
    }
    std::vector<LocalProductOption> options(int64_t productId = kProduct) {
        return awaitOrFail(svc.loadOptions(productId, kStore));
    }

    testing_support::TestEnv env;
    ProductVariantService svc;
};

} // namespace

// Names and values are trimmed, and an axis with a blank name or no usable value is left out
// without affecting the other axes. Colour {Red, Blue} with Size {S, blank, M} gives 2 x 2 = 4
// names, running through the sizes before moving to the next colour.
TEST(VariantCombos, SkipsUnusableAxesAndVariesFirstAxisSlowest) {
    using V = std::vector<std::string>;
    struct Case {
        const char *label;
        std::vector<VariantAxis> axes;
        V expected;
    };
    const std::vector<Case> cases = {
        {"no axes", {}, {}},
        {"blank name", {{std::nullopt, "  ", {"Red"}}}, {}},
        {"all values blank", {{std::nullopt, "Colour", {" ", ""}}}, {}},
        {"one size", {{std::nullopt, "Colour", {"Red", "Blue"}}, {std::nullopt, "Size", {"S"}}}, {"Red_S", "Blue_S"}},
        {"two by two",
         {{std::nullopt, " Colour ", {"Red", " Blue"}}, {std::nullopt, "Size", {"S", " ", "M"}}},
         {"Red_S", "Red_M", "Blue_S", "Blue_M"}},
        {"unusable axis in between",
         {{std::nullopt, "Colour", {"Red"}}, {std::nullopt, "Fit", {" "}}, {std::nullopt, "Size", {"S"}}},
         {"Red_S"}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(comboNames(ProductVariantService::buildCombos(c.axes)), c.expected) << c.label;
    }
    // Index 4 is the "two by two" row, so a row inserted above it shifts this lookup. Its axis is
    // entered as " Colour ", and the details must use the trimmed name as key.
    auto combos = ProductVariantService::buildCombos(cases[4].axes);
    EXPECT_EQ(combos[0].details.dump(), R"({"Colour":"Red","Size":"S"})");
}

// Size is entered before Colour here, the reverse of colourSize(), so option names and the keys of
// var_details have to follow entry order and not the alphabet.
TEST_F(VariantsTest, AxesValuesAndOptionsLoadBackInEntryOrder) {
    save({VariantAxis{std::nullopt, "Size", {"S", " ", " M "}}, VariantAxis{std::nullopt, "Colour", {"Red", "Blue"}}});
    auto axes = awaitOrFail(svc.loadAxes(kProduct, kStore));
    ASSERT_EQ(axes.size(), 2u);
    EXPECT_EQ(axes[0].name, "Size");
    EXPECT_EQ(axes[0].values, (std::vector<std::string>{"S", "M"}));
    EXPECT_EQ(axes[1].name, "Colour");
    EXPECT_EQ(axes[1].values, (std::vector<std::string>{"Red", "Blue"}));
    ASSERT_TRUE(axes[0].id && axes[1].id);
    // Ids made on the device are negative, which keeps them apart from the positive ids of the
    // server.
    EXPECT_LT(*axes[0].id, 0);

    auto opts = options();
    EXPECT_EQ(names(opts), (std::vector<std::string>{"S_Red", "S_Blue", "M_Red", "M_Blue"}));
    // The option name joins the values with underscores, while the product name joins product and
    // values with spaces.
    EXPECT_EQ(opts[0].productName.value_or(""), "Tee S Red");
    EXPECT_EQ(opts[0].varDetails.value_or(""), R"({"Size":"S","Colour":"Red"})");
    EXPECT_EQ(opts[0].stock, 0);

    // Re-saving what was loaded keeps the order (the variants step re-saves as read).
    save(axes);
    EXPECT_EQ(names(options()), (std::vector<std::string>{"S_Red", "S_Blue", "M_Red", "M_Blue"}));
    auto again = awaitOrFail(svc.loadAxes(kProduct, kStore));
    EXPECT_EQ(again[0].name, "Size");
}

// Follows one product through four saves. Options are matched by name across rebuilds: a surviving
// name keeps its id and edits, a new name starts from the defaults with no stock, and a vanished
// name takes its stock with it.
TEST_F(VariantsTest, RebuildKeepsExistingOptionsAndSumsStock) {
    VariantProductDefaults d;
    d.price = 500.0;
    d.weight = 1.5;
    save(colourSize({"S", "M"}), d);
    auto opts = options();
    ASSERT_EQ(names(opts), (std::vector<std::string>{"Red_S", "Red_M", "Blue_S", "Blue_M"}));
    EXPECT_EQ(opts[0].productName.value_or(""), "Tee Red S");
    EXPECT_EQ(opts[0].price, 500.0);
    EXPECT_EQ(opts[0].weight, 1.5);
    EXPECT_EQ(product()["has_variants"], 1);
    // Four new options without stock sum to 0, which replaces the 9 from SetUp.
    EXPECT_EQ(product()["stock"], 0.0);

    // Edit two options the way the variants step does.
    opts[1].stock = 4;
    opts[1].price = 650.0;
    opts[1].skuCustom = "TEE-RM";
    awaitOrFail(svc.updateOptionLocal(opts[1]));
    opts[2].stock = 3;
    awaitOrFail(svc.updateOptionLocal(opts[2]));
    // updateOptionLocal() also refreshes the product's total: 0 + 4 + 3 + 0 = 7.
    EXPECT_EQ(product()["stock"], 7.0);

    save(colourSize({"S", "M", "L"}), d);
    auto rebuilt = options();
    // Kept options stay in front and the new L options follow them, although buildCombos() would
    // place Red_L right after Red_M.
    ASSERT_EQ(names(rebuilt), (std::vector<std::string>{"Red_S", "Red_M", "Blue_S", "Blue_M", "Red_L", "Blue_L"}));
    std::map<std::string, LocalProductOption> byName;
    for (const auto &o : rebuilt) byName[o.name] = o;
    // Ids must survive a rebuild, since attachLocalImage() and the sync payload refer to an option
    // by its id.
    for (const auto &o : opts) EXPECT_EQ(byName[o.name].id, o.id) << o.name;
    EXPECT_EQ(byName["Red_M"].price, 650.0);
    EXPECT_EQ(byName["Red_M"].stock, 4);
    EXPECT_EQ(byName["Red_M"].skuCustom.value_or(""), "TEE-RM");
    EXPECT_EQ(byName["Blue_S"].stock, 3);
    EXPECT_EQ(byName["Red_L"].stock, 0);
    EXPECT_EQ(byName["Red_L"].price, 500.0);
    EXPECT_EQ(product()["stock"], 7.0);

    // Removing M drops exactly the options that used it.
    save(colourSize({"S", "L"}), d);
    EXPECT_EQ(names(options()), (std::vector<std::string>{"Red_S", "Blue_S", "Red_L", "Blue_L"}));
    // Red_M left with its 4 units, so 7 - 4 = 3 remain, all of them on Blue_S.
    EXPECT_EQ(product()["stock"], 3.0);

    // No usable axis: no options, has_variants 0, stock left alone.
    save({VariantAxis{std::nullopt, "Colour", {" "}}});
    EXPECT_TRUE(options().empty());
    // The product becomes a plain one with its last known stock; summing an empty set would have
    // turned 3 into 0.
    EXPECT_EQ(product()["has_variants"], 0);
    EXPECT_EQ(product()["stock"], 3.0);
}

// The edited option is only passed in and not written with updateOptionLocal(), so the 999 and the
// 2 can come from nowhere but the map.
TEST_F(VariantsTest, PassedOptionWinsOverStoredRow) {
    save(colourSize({"S"}));
    auto opts = options();
    LocalProductOption edited = opts[0];
    edited.price = 999.0;
    edited.stock = 2;
    save(colourSize({"S", "M"}), {}, {{edited.name, edited}});
    auto rebuilt = options();
    EXPECT_EQ(rebuilt[0].id, edited.id);
    EXPECT_EQ(rebuilt[0].price, 999.0);
    EXPECT_EQ(rebuilt[0].stock, 2);
    EXPECT_EQ(product()["stock"], 2.0);
}

// Ids must be unique across products, because a clash could overwrite the first product's rows.
// The first product is therefore read again after the second one is saved.
TEST_F(VariantsTest, LocalIdsNeverReplaceRowsOfAnotherProduct) {
    // The clock stands still: both products would hand out the same ids.
    addProduct(16, "Cap", 0);
    save(colourSize({"S", "M"}));
    save(colourSize({"S", "M"}), {}, {}, 16);
    EXPECT_EQ(options().size(), 4u);
    EXPECT_EQ(options(16).size(), 4u);
    auto first = awaitOrFail(svc.loadAxes(kProduct, kStore));
    EXPECT_EQ(first.size(), 2u);
    EXPECT_EQ(first[1].values, (std::vector<std::string>{"S", "M"}));
}

// The stock of 5 came from the options' sum and stays on the product after the options that held
// it are gone.
TEST_F(VariantsTest, ClearVariantsKeepsStock) {
    save(colourSize({"S"}));
    auto opts = options();
    opts[0].stock = 5;
    awaitOrFail(svc.updateOptionLocal(opts[0]));
    awaitOrFail(svc.clearVariants(kProduct, kStore));
    EXPECT_TRUE(options().empty());
    EXPECT_TRUE(awaitOrFail(svc.loadAxes(kProduct, kStore)).empty());
    EXPECT_EQ(product()["has_variants"], 0);
    EXPECT_EQ(product()["stock"], 5.0);
}

// Calls made with the old id -77 must act on row 880, so a caller holding a stale id need not know
// of the push. That is why options(880) and options(-77) list the same rows.
TEST_F(VariantsTest, ALocalIdThatThePushMovedStillReachesItsProduct) {
    // A screen took the local id; the push moved the product to its server id meanwhile.
    addProduct(-77, "Kurta", 2);
    ASSERT_TRUE(awaitOrFail(CatalogRepository::remapProductAfterSync(-77, 880, std::nullopt, std::nullopt, kStore)));
    save(colourSize({"S"}), {}, {}, -77);
    EXPECT_EQ(names(options(880)), (std::vector<std::string>{"Red_S", "Blue_S"}));
    EXPECT_EQ(names(options(-77)), (std::vector<std::string>{"Red_S", "Blue_S"}));
    EXPECT_EQ(awaitOrFail(svc.loadAxes(-77, kStore)).size(), 2u);
    EXPECT_EQ(product(880)["has_variants"], 1);

    LocalProductOption red = options(880)[0];
    // The id inside an option object may be stale too; the update has to follow it to 880 for both
    // the option and the product's stock.
    red.productId = -77;
    red.stock = 6;
    awaitOrFail(svc.updateOptionLocal(red));
    EXPECT_EQ(options(880)[0].stock, 6.0);
    EXPECT_EQ(product(880)["stock"], 6.0);
    EXPECT_EQ(awaitOrFail(svc.buildSyncPayload(true, -77, kStore))["product_id"], 880);
    // The mapping also applies to the payload without variants.
    EXPECT_EQ(awaitOrFail(svc.buildSyncPayload(false, -77, kStore))["product_id"], 880);

    awaitOrFail(svc.clearVariants(-77, kStore));
    EXPECT_TRUE(options(880).empty());
    EXPECT_EQ(product(880)["has_variants"], 0);
}

// The server's lists replace the local axes and options outright. Server ids are kept, and axis
// values are accepted in two forms: objects with id and name, and plain strings.
TEST_F(VariantsTest, ReplaceFromServerKeepsServerIdsAndOrder) {
    save(colourSize({"S"}));
    auto local = options();
    // The local Red_S gets an image path that must not survive the replacement, even though a
    // server option has the same name.
    local[0].localImagePath = "/tmp/x.jpg";
    awaitOrFail(svc.updateOptionLocal(local[0]));

    std::vector<Json> axes = {
        Json::parse(R"({"id":7,"name":"Colour","values":[{"id":71,"name":" Red "},{"id":70,"name":"Blue"}]})"),
        Json::parse(R"({"id":8,"name":"Size","values":["S","M"," "]})"),
        Json::parse(R"({"id":9,"name":"","values":["x"]})"),
    };
    std::vector<Json> opts = {
        Json::parse(R"({"id":501,"name":"Red_S","price":120.5,"stock":3,"images":[{"name":"a.jpg"}],
                        "var_details":{"Colour":"Red","Size":"S"},"highlights":["soft"],"image_url":"https://x/a.jpg"})"),
        Json::parse(R"({"name":"Red_M","stock":null})"),
    };
    awaitOrFail(svc.replaceFromServer(axes, opts, kProduct, kStore));

    auto loaded = awaitOrFail(svc.loadAxes(kProduct, kStore));
    // The third axis has an empty name and is dropped, leaving 2 of 3.
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded[0].id, 7);
    EXPECT_EQ(loaded[0].values, (std::vector<std::string>{"Blue", "Red"})); // server id order
    EXPECT_EQ(loaded[1].values, (std::vector<std::string>{"S", "M"}));
    auto values = awaitOrFail(db().query(
        "SELECT id FROM catalog_product_variation_values WHERE variation_id = 7 ORDER BY id"));
    EXPECT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0]["id"], 70);

    auto stored = options();
    ASSERT_EQ(names(stored), (std::vector<std::string>{"Red_S", "Red_M"}));
    EXPECT_EQ(stored[0].id, 501);
    // Red_M came without an id, so it receives a negative local one.
    EXPECT_LT(stored[1].id, 0);
    EXPECT_EQ(stored[0].varDetails.value_or(""), R"({"Colour":"Red","Size":"S"})");
    EXPECT_EQ(stored[0].imagesJson.value_or(""), R"([{"name":"a.jpg"}])");
    EXPECT_EQ(stored[0].highlights.value_or(""), R"(["soft"])");
    EXPECT_EQ(stored[0].remoteImageUrl.value_or(""), "https://x/a.jpg");
    EXPECT_EQ(stored[1].stock, 0);
    for (const auto &o : stored) EXPECT_FALSE(o.localImagePath) << o.name;
    EXPECT_EQ(product()["has_variants"], 1);

    awaitOrFail(svc.replaceFromServer({}, {}, kProduct, kStore));
    // Empty lists from the server turn the product back into one without variants.
    EXPECT_EQ(product()["has_variants"], 0);
}

// Compares the complete JSON of one option, so a renamed, missing or reordered key fails here. An
// option made on the device goes out with id null, whereas its axis keeps the negative local id.
TEST_F(VariantsTest, SyncPayloadSendsLocalIdsAsNullAndDefaults) {
    save(colourSize({"S"}));
    auto opts = options();
    // Blue_S gets both batch numbers to see which one is sent: the custom number wins.
    opts[1].batchNo = "B1";
    opts[1].batchNoCustom = "MY-B1";
    opts[1].price = 700.0;
    opts[1].weight = 0.0;
    awaitOrFail(svc.updateOptionLocal(opts[1]));

    VariantProductDefaults d;
    d.price = 500.0;
    d.height = 2.0;
    // Defaults fill gaps and do not override: Red_S has no price of its own and takes 500, while
    // Blue_S keeps its 700. Height 2 comes from the defaults as well; weight has no default here
    // and goes out as 0.
    auto payload = awaitOrFail(svc.buildSyncPayload(true, kProduct, kStore, d));
    EXPECT_EQ(payload["product_id"], kProduct);
    EXPECT_EQ(payload["has_variants"], true);
    ASSERT_EQ(payload["axes"].size(), 2u);
    EXPECT_LT(payload["axes"][0]["id"].get<int64_t>(), 0);
    EXPECT_EQ(payload["axes"][0]["name"], "Colour");
    EXPECT_EQ(payload["axes"][1]["values"].dump(), R"(["S"])");
    ASSERT_EQ(payload["options"].size(), 2u);
    const Json &red = payload["options"][0];
    EXPECT_EQ(red.dump(),
              R"({"id":null,"name":"Red_S","product_name":"Tee Red S","var_details":{"Colour":"Red","Size":"S"},)"
              R"("price":500.0,"compare_at_price":null,"cost_per_item":null,"packaging_cost":null,"sku":null,)"
              R"("sku_custom":null,"stock":0.0,"stock_alert":0.0,"weight":0.0,"length":0.0,"width":0.0,)"
              R"("height":2.0,"description":null,"highlights":null,"specifications":null,"images":null,)"
              R"("mfg_date":null,"exp_date":null,"batch_no":null})");
    const Json &blue = payload["options"][1];
    EXPECT_EQ(blue["name"], "Blue_S");
    EXPECT_EQ(blue["price"], 700.0);
    EXPECT_EQ(blue["batch_no"], "MY-B1");

    // A server option id is sent as is.
    awaitOrFail(db().execute("UPDATE catalog_product_options SET id = 77, images_json = '[1]' WHERE name = 'Red_S'"));
    payload = awaitOrFail(svc.buildSyncPayload(true, kProduct, kStore));
    EXPECT_EQ(payload["options"][0]["id"], 77);
    // The column holds text, but the payload must carry a real array and not a quoted string.
    EXPECT_EQ(payload["options"][0]["images"].dump(), "[1]");

    awaitOrFail(db().execute("UPDATE catalog_product_options SET var_details = '{broken' WHERE id = 77"));
    // Unreadable var_details stops the payload with an error, so a damaged option is not sent as
    // if it had no details.
    EXPECT_ANY_THROW(awaitOrFail(svc.buildSyncPayload(true, kProduct, kStore)));
}

// Without variants, the payload for a positive product id is built from the arguments alone and so
// works with no database open.
TEST(VariantPayload, WithoutVariantsReadsNothing) {
    testing_support::TestEnv env; // no database open
    ProductVariantService svc;
    auto payload = awaitOrFail(svc.buildSyncPayload(false, 9, 1));
    EXPECT_EQ(payload.dump(), R"({"product_id":9,"has_variants":false,"axes":[],"options":[]})");
    // Confirms that the database really is closed: a call that has to read fails with StateError.
    EXPECT_THROW(awaitOrFail(svc.loadAxes(9, 1)), StateError);
}

TEST(VariantOption, DerivedValues) {
    LocalProductOption o;
    // A custom SKU of spaces counts as absent, so displaySku() falls back to sku and trims it.
    o.skuCustom = "   ";
    o.sku = " 42-15-1 ";
    EXPECT_EQ(o.displaySku(), "42-15-1");
    o.skuCustom = " MY ";
    EXPECT_EQ(o.displaySku(), "MY");
    EXPECT_EQ(LocalProductOption{}.displaySku(), "");

    VariantProductDefaults d;
    d.weight = 1.5;
    o.weight = 0.0;
    // A weight of zero is treated as not entered and yields the default of 1.5; without a default
    // the answer is empty, not 0.
    EXPECT_EQ(o.effectiveWeight(d), 1.5);
    EXPECT_EQ(o.effectiveWeight(VariantProductDefaults::none()), std::nullopt);
    EXPECT_EQ(o.toSyncJson()["weight"], 0.0);
    o.weight = 2.0;
    EXPECT_EQ(o.effectiveWeight(d), 2.0);

    // fromRow() copes with loosely typed columns: 12.9 is cut to 12, a null name becomes empty
    // text, the number 123 becomes the text "123", and null stock becomes 0.
    auto row = Json::parse(R"({"id":12.9,"store_id":42,"product_id":15,"name":null,"sku":123,"stock":null,"price":5})");
    auto r = LocalProductOption::fromRow(row);
    EXPECT_EQ(r.id, 12);
    EXPECT_EQ(r.name, "");
    EXPECT_EQ(r.sku.value_or(""), "123");
    EXPECT_EQ(r.stock, 0);
    EXPECT_EQ(r.price, 5.0);
    EXPECT_EQ(r.toSyncJson()["id"], 12);

    // toJson() writes values as entered, so " M" keeps its space; trimming happens in the save and
    // in buildCombos().
    EXPECT_EQ((VariantAxis{std::nullopt, "Size", {"S", " M"}}).toJson().dump(),
              R"({"id":null,"name":"Size","values":["S"," M"]})");
}

TEST_F(VariantsTest, AttachLocalImageCopiesIntoOptionFolder) {
    save(colourSize({"S"}));
    auto opts = options();
    // The source has no extension, so the .jpg in the stored name has to come from the service.
    const QString src = QDir(env.dataDir()).filePath("picked");
    {
        // The inner scope closes the file, which flushes the bytes to disk before the copy reads
        // them.
        QFile f(src);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("jpegbytes");
    }
    auto path = awaitOrFail(svc.attachLocalImage(opts[0].id, kProduct, src.toStdString(), kStore));
    ASSERT_TRUE(path);
    // The folder is made of store 42, product 15 and the option id, so each option has its own.
    const QString expectedDir =
        QDir(env.dataDir()).filePath(QString("variant_images/42/15/%1").arg(opts[0].id));
    EXPECT_EQ(QFileInfo(QString::fromStdString(*path)).absolutePath(), QFileInfo(expectedDir).absoluteFilePath());
    // The file name contains the clock's millisecond; the comparison holds because the test clock
    // does not advance between the copy and this check.
    EXPECT_EQ(QFileInfo(QString::fromStdString(*path)).fileName(),
              QString("opt_%1.jpg").arg(env.clock()->nowMillis()));
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(*path)));
    EXPECT_EQ(options()[0].localImagePath, path);

    auto missing = awaitOrFail(svc.attachLocalImage(opts[1].id, kProduct, "/nonexistent/x.png", kStore));
    // A missing source is reported as an empty result and not as an exception, and the option row
    // stays without a path.
    EXPECT_FALSE(missing);
    EXPECT_FALSE(options()[1].localImagePath);
}

} // namespace product_variant_service_test
