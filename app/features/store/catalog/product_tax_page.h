#pragma once
// The store's tax packs. For now the section's placeholder.
#include "features/store/section_placeholder.h"

class ProductTaxPage : public SectionPlaceholder {
    Q_OBJECT
public:
    static constexpr const char *kPageKey = "taxes";

    explicit ProductTaxPage(int64_t storeId, QWidget *parent = nullptr)
        : SectionPlaceholder(storeId, QString::fromLatin1(kPageKey), QStringLiteral("Product Tax"), parent) {}
};
