#pragma once
// The store's offers. For now the section's placeholder.
#include "features/store/section_placeholder.h"

class OffersPage : public SectionPlaceholder {
    Q_OBJECT
public:
    static constexpr const char *kPageKey = "offers";

    explicit OffersPage(int64_t storeId, QWidget *parent = nullptr)
        : SectionPlaceholder(storeId, QString::fromLatin1(kPageKey), QStringLiteral("Manage Offers"), parent) {}
};
