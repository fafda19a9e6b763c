#pragma once
// The store's order list. For now the section's placeholder.
#include "features/store/section_placeholder.h"

class StoreOrdersPage : public SectionPlaceholder {
    Q_OBJECT
public:
    static constexpr const char *kPageKey = "orders";

    explicit StoreOrdersPage(int64_t storeId, QWidget *parent = nullptr)
        : SectionPlaceholder(storeId, QString::fromLatin1(kPageKey), QStringLiteral("Orders"), parent) {}
};
