#pragma once
// The store's product list. For now the section's placeholder.
#include "features/store/section_placeholder.h"

class StoreProductsPage : public SectionPlaceholder {
    Q_OBJECT
public:
    static constexpr const char *kPageKey = "products";

    explicit StoreProductsPage(int64_t storeId, QWidget *parent = nullptr)
        : SectionPlaceholder(storeId, QString::fromLatin1(kPageKey), QStringLiteral("List All Products"), parent) {}
};
