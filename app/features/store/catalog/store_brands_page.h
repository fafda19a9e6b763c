#pragma once
// The store's brand list. For now the section's placeholder.
#include "features/store/section_placeholder.h"

class StoreBrandsPage : public SectionPlaceholder {
    Q_OBJECT
public:
    static constexpr const char *kPageKey = "brands";

    explicit StoreBrandsPage(int64_t storeId, QWidget *parent = nullptr)
        : SectionPlaceholder(storeId, QString::fromLatin1(kPageKey), QStringLiteral("Product Brands"), parent) {}
};
