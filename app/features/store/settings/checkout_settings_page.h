/*
 * Hands a fixed page key and label to the placeholder base, which leaves the caller just the store
 * id and the parent.
 */
#pragma once
// The cash-on-delivery switch. For now the section's placeholder.
#include "features/store/section_placeholder.h"

class CheckoutSettingsPage : public SectionPlaceholder {
    Q_OBJECT
public:
    static constexpr const char *kPageKey = "checkouts";

    explicit CheckoutSettingsPage(int64_t storeId, QWidget *parent = nullptr)
        : SectionPlaceholder(storeId, QString::fromLatin1(kPageKey), QStringLiteral("Manage Checkouts"), parent) {}
};
