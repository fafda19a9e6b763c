#pragma once
// The minimum cart values for delivery. For now the section's placeholder.
#include "features/store/section_placeholder.h"

class ShippingSettingsPage : public SectionPlaceholder {
    Q_OBJECT
public:
    static constexpr const char *kPageKey = "shipping";

    explicit ShippingSettingsPage(int64_t storeId, QWidget *parent = nullptr)
        : SectionPlaceholder(storeId, QString::fromLatin1(kPageKey), QStringLiteral("Manage Shipping"), parent) {}
};
