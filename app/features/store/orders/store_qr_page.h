#pragma once
// The store's QR card. For now the section's placeholder.
#include "features/store/section_placeholder.h"

class StoreQrPage : public SectionPlaceholder {
    Q_OBJECT
public:
    static constexpr const char *kPageKey = "storeQr";

    explicit StoreQrPage(int64_t storeId, QWidget *parent = nullptr)
        : SectionPlaceholder(storeId, QString::fromLatin1(kPageKey), QStringLiteral("Store QR"), parent) {}
};
