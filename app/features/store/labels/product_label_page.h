#pragma once
// The store's label templates and label printing. For now the section's placeholder.
#include "features/store/section_placeholder.h"

class ProductLabelPage : public SectionPlaceholder {
    Q_OBJECT
public:
    static constexpr const char *kPageKey = "productLabel";

    explicit ProductLabelPage(int64_t storeId, QWidget *parent = nullptr)
        : SectionPlaceholder(storeId, QString::fromLatin1(kPageKey), QStringLiteral("Products Label"), parent) {}
};
