#pragma once
// The store wallet balance. For now the section's placeholder.
#include "features/store/section_placeholder.h"

class WalletPage : public SectionPlaceholder {
    Q_OBJECT
public:
    static constexpr const char *kPageKey = "wallet";

    explicit WalletPage(int64_t storeId, QWidget *parent = nullptr)
        : SectionPlaceholder(storeId, QString::fromLatin1(kPageKey), QStringLiteral("Store Wallet"), parent) {}
};
