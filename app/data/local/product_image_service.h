#pragma once
// A product's photos: files in product_images/<store>/<product>/ of the per-user data
// folder, listed in the compact JSON of catalog_products.images_json, uploaded once the
// product exists on the server and downloaded after a pull.
#include "core/utils/json.h"
#include "data/api/api_client.h"
#include "data/api/desktop_store_api.h"
#include "data/local/sql_database.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>


struct ProductImageRef {
    std::string name;
    std::optional<std::string> local;
    std::optional<std::string> url;
    bool pending = false;

    // {"name","local","url","pending"} with pending as 1 or 0.
    Json toJson() const;
    static ProductImageRef fromJson(const Json &j);
    bool operator==(const ProductImageRef &) const = default;
};

namespace product_image_detail {
// A name from outside may name a file only when it is one path component of its own.
bool isSafeFileName(const std::string &name);
// The list as stored: compact, so a pending entry always holds "pending":1.
std::string encodeList(const std::vector<ProductImageRef> &list);
} // namespace product_image_detail

class ProductImageService {
public:
    // A plain GET of a photo address into a file, as ApiClient::download: only a complete
    // 2xx body replaces the file; gives the HTTP status, throws on transport failures.
    using Fetch = std::function<QCoro::Task<int>(std::string url, QString target)>;

    // Without a handle the shared AppDatabase connection is used; without a fetch
    // function a process-wide ApiClient does the downloads.
    explicit ProductImageService(std::shared_ptr<sqldb::Database> db = nullptr, Fetch fetch = nullptr);

    QCoro::Task<std::vector<ProductImageRef>> loadForProduct(int64_t productId, int64_t storeId);
    QCoro::Task<ProductImageRef> addLocalFile(int64_t productId, std::string sourcePath, int64_t storeId);
    QCoro::Task<void> removeLocal(std::string name, int64_t productId, int64_t storeId);
    QCoro::Task<void> cacheRemoteImages(std::optional<std::string> mainImageUrl, int64_t productId,
                                        std::vector<std::string> names, int64_t storeId);
    // Taken by value: only the ApiClient behind `api` must outlive the returned task.
    // These post without coordination: screens upload through CatalogSyncService::
    // uploadPhotos, which runs them inside the one push, so no photo goes up twice.
    QCoro::Task<int> uploadPending(DesktopStoreApi api, int64_t productId, int64_t storeId);
    QCoro::Task<int> uploadAllPending(DesktopStoreApi api, int64_t storeId);
    QCoro::Task<void> remapFolder(int64_t oldProductId, int64_t storeId, int64_t newProductId);

    static std::vector<ProductImageRef> decodeImagesJson(const std::optional<std::string> &text);
    // product_images/<store>/<product>/ in the per-user data folder; productDir creates it
    // when missing.
    static QString productFolder(int64_t storeId, int64_t productId);
    static QString productDir(int64_t storeId, int64_t productId);
    static std::string toDataUri(const std::string &path, const QByteArray &bytes);

    struct Context {
        std::shared_ptr<sqldb::Database> db;
        Fetch fetch;
    };

private:
    Context context() const;

    std::shared_ptr<sqldb::Database> db_;
    Fetch fetch_;
};
