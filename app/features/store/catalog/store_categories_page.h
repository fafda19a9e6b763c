#pragma once
// The store's category tree. For now the section's placeholder.
#include "features/store/section_placeholder.h"

class StoreCategoriesPage : public SectionPlaceholder {
    Q_OBJECT
public:
    static constexpr const char *kPageKey = "categories";

    explicit StoreCategoriesPage(int64_t storeId, QWidget *parent = nullptr)
        : SectionPlaceholder(storeId, QString::fromLatin1(kPageKey), QStringLiteral("Product Category"), parent) {}
};
