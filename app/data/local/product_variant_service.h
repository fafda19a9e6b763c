#pragma once
// A product's variation axes, their values and one option per combination of values,
// kept in three local tables; the options are rebuilt from the axes and turned into
// the payload of "product.variants.sync".
#include "core/utils/json.h"
#include "data/local/sql_database.h"

#include <QCoroTask>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Product-level values that options inherit.
struct VariantProductDefaults {
    std::optional<double> price;
    std::optional<double> compareAtPrice;
    std::optional<double> costPerItem;
    std::optional<double> packagingCost;
    std::optional<double> weight;
    std::optional<double> length;
    std::optional<double> width;
    std::optional<double> height;

    // Every value none.
    static const VariantProductDefaults &none();
};

struct VariantAxis {
    std::optional<int64_t> id; // none for an axis not yet stored
    std::string name;
    std::vector<std::string> values;

    Json toJson() const;
};

// One combination of axis values: axis name -> value in axis order, and the values
// joined by "_".
struct VariantCombo {
    Json details = Json::object();
    std::string name;
};

// One row of catalog_product_options.
struct LocalProductOption {
    int64_t id = 0;
    int64_t storeId = 0;
    int64_t productId = 0;
    std::string name;
    std::optional<std::string> productName;
    std::optional<std::string> varDetails;
    std::optional<double> price;
    std::optional<double> compareAtPrice;
    std::optional<double> costPerItem;
    std::optional<double> packagingCost;
    std::optional<std::string> sku;
    std::optional<std::string> skuCustom;
    double stock = 0;
    double stockAlert = 0;
    std::optional<double> weight;
    std::optional<double> length;
    std::optional<double> width;
    std::optional<double> height;
    std::optional<std::string> description;
    std::optional<std::string> highlights;
    std::optional<std::string> specifications;
    std::optional<std::string> imagesJson;
    std::optional<std::string> localImagePath;
    std::optional<std::string> mfgDate;
    std::optional<std::string> expDate;
    std::optional<std::string> batchNo;
    std::optional<std::string> batchNoCustom;
    std::optional<std::string> remoteImageUrl;

    static LocalProductOption fromRow(const Json &row);

    std::string displaySku() const;
    std::optional<double> effectiveWeight(const VariantProductDefaults &d) const;
    std::optional<double> effectiveLength(const VariantProductDefaults &d) const;
    std::optional<double> effectiveWidth(const VariantProductDefaults &d) const;
    std::optional<double> effectiveHeight(const VariantProductDefaults &d) const;
    // The option object of the sync payload; throws when a stored JSON text is invalid.
    Json toSyncJson(const VariantProductDefaults &d = VariantProductDefaults::none()) const;
};

class ProductVariantService {
public:
    // Without a handle the shared AppDatabase connection is used.
    explicit ProductVariantService(std::shared_ptr<sqldb::Database> db = nullptr);

    // Every operation by a product's local id that the push has moved meanwhile works on
    // the moved product (see CatalogRepository::followProductMoveIn); the sync payload
    // names it by its server id.

    // Axes, values and options come back in the order they were entered: server rows
    // (positive ids) in ascending id, then local rows (negative ids, handed out
    // -t, -(t+1), ...) in descending id.
    QCoro::Task<std::vector<VariantAxis>> loadAxes(int64_t productId, int64_t storeId);
    QCoro::Task<std::vector<LocalProductOption>> loadOptions(int64_t productId, int64_t storeId);

    static std::vector<VariantCombo> buildCombos(const std::vector<VariantAxis> &axes);

    QCoro::Task<void> saveAxesAndRebuild(std::vector<VariantAxis> axes, VariantProductDefaults defaults,
                                         std::map<std::string, LocalProductOption> existingByName,
                                         int64_t productId, std::string productName, int64_t storeId);
    QCoro::Task<void> updateOptionLocal(LocalProductOption option);
    QCoro::Task<void> clearVariants(int64_t productId, int64_t storeId);
    QCoro::Task<void> replaceFromServer(std::vector<Json> axes, std::vector<Json> options, int64_t productId,
                                        int64_t storeId);
    // Copies the photo into variant_images/<store>/<product>/<option>/; none when the
    // source does not exist.
    QCoro::Task<std::optional<std::string>> attachLocalImage(int64_t optionId, int64_t productId,
                                                             std::string sourcePath, int64_t storeId);
    // Synchronous forms for a transaction body; `micros` seeds the local ids of rows the
    // server sent without one.
    static void clearVariantsIn(sqldb::SqlExec &ex, int64_t productId, int64_t storeId, const std::string &now);
    static void replaceFromServerIn(sqldb::SqlExec &ex, const std::vector<Json> &axes, const std::vector<Json> &options,
                                    int64_t productId, int64_t storeId, int64_t micros, const std::string &now);
    // A sold quantity comes off the option's row when `optionId` is one of the product's
    // options, and the product's stock becomes the sum of its options; else it comes off
    // the product itself. Neither goes below 0.
    static void deductSoldStockIn(sqldb::SqlExec &ex, int64_t storeId, int64_t productId,
                                  std::optional<int64_t> optionId, double quantity);
    // The option a sale line names ("option_id"), as the product holds it now: a local id
    // that the variants push has since replaced is found again by the line's
    // "option_name" and written back into the line.
    static std::optional<int64_t> soldOptionIn(sqldb::SqlExec &ex, int64_t storeId, int64_t productId, Json &line);
    QCoro::Task<Json> buildSyncPayload(bool hasVariants, int64_t productId, int64_t storeId,
                                       VariantProductDefaults defaults = VariantProductDefaults::none());

private:
    std::shared_ptr<sqldb::Database> database() const;

    std::shared_ptr<sqldb::Database> db_;
};
