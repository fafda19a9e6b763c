#pragma once
// The store's brands: the table maker list over catalog_brands, the add and edit dialog
// with a kept image, and the delete that a brand still used by products refuses.
#include "core/utils/json.h"
#include "core/widgets/table/table_maker.h"
#include "features/store/catalog/catalog_item_image.h"
#include "features/store/catalog/catalog_page_flows.h"
#include "features/store/catalog/catalog_table_page.h"

#include <QByteArray>
#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>

namespace store_brands_detail {

// The table rules of the page, as options of the table maker core.
table_maker::TableMakerConfig config();
// search and sort text of a brand row for a column key.
QString cellText(const Json &row, const QString &key);

// What a save of the dialog sends as `brand.upsert`, in the order the server reads it.
struct BrandEdit {
    QString name;
    QString nameLocal;
    QString description;
    std::optional<QString> imagePath;  // the local image, when set and not empty
    std::optional<QString> dataUri;    // its bytes, when they could be read
};
Json upsertPayload(const std::optional<Json> &row, const BrandEdit &edit);

// The image a save keeps, in the brands' folder.
using catalog_item_image::KeptImage;
KeptImage keepImage(const std::optional<Json> &row, const std::optional<QString> &picked, int64_t storeId);

using catalog_page_flows::kCopyFailedKept;
inline const QString kCopyFailedNone = QStringLiteral("Could not copy the picked image; the brand was saved without it.");

QString refusalText(int64_t productCount);   // "Cannot delete — n product(s) use this brand."
QString confirmText(const QString &name);    // "Delete brand \"name\"?"

class ThumbCache;

} // namespace store_brands_detail

class StoreBrandsPage : public CatalogTablePage {
    Q_OBJECT
public:
    static constexpr const char *kPageKey = "brands";
    static constexpr const char *kTable = "catalog_brands";

    explicit StoreBrandsPage(int64_t storeId, QWidget *parent = nullptr);
    ~StoreBrandsPage() override;

    QCoro::Task<void> edit(std::optional<Json> row) override;
    QCoro::Task<void> deleteRow(Json row) override;

private:
    table_maker::CellContent cellContent(const Json &row, const QString &key) const;

    std::shared_ptr<store_brands_detail::ThumbCache> thumbs_;
};
