#pragma once
// The store information form. For now the section's placeholder.
#include "features/store/section_placeholder.h"

class StoreInfoPage : public SectionPlaceholder {
    Q_OBJECT
public:
    static constexpr const char *kPageKey = "storeInfo";

    explicit StoreInfoPage(int64_t storeId, QWidget *parent = nullptr)
        : SectionPlaceholder(storeId, QString::fromLatin1(kPageKey), QStringLiteral("Store Information"), parent) {}
};
