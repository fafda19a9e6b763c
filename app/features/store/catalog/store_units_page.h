#pragma once
// The store's unit list. For now the section's placeholder.
#include "features/store/section_placeholder.h"

class StoreUnitsPage : public SectionPlaceholder {
    Q_OBJECT
public:
    static constexpr const char *kPageKey = "units";

    explicit StoreUnitsPage(int64_t storeId, QWidget *parent = nullptr)
        : SectionPlaceholder(storeId, QString::fromLatin1(kPageKey), QStringLiteral("Product Unit"), parent) {}
};
