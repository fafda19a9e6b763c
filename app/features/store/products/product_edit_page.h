#pragma once
// The product editor of a store: a new product when none is given. For now the section's
// placeholder.
#include "data/local/local_product.h"
#include "features/store/section_placeholder.h"

#include <optional>

class ProductEditPage : public SectionPlaceholder {
    Q_OBJECT
public:
    static constexpr const char *kPageKey = "productAdd";

    ProductEditPage(int64_t storeId, std::optional<LocalProduct> product, QWidget *parent = nullptr)
        : SectionPlaceholder(storeId, QString::fromLatin1(kPageKey), QStringLiteral("Add a Product"), parent),
          product_(std::move(product)) {}

    const std::optional<LocalProduct> &product() const { return product_; }

private:
    std::optional<LocalProduct> product_;
};
