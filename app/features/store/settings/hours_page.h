#pragma once
// The store's opening hours. For now the section's placeholder.
#include "features/store/section_placeholder.h"

class HoursPage : public SectionPlaceholder {
    Q_OBJECT
public:
    static constexpr const char *kPageKey = "hours";

    explicit HoursPage(int64_t storeId, QWidget *parent = nullptr)
        : SectionPlaceholder(storeId, QString::fromLatin1(kPageKey), QStringLiteral("Manage Hours"), parent) {}
};
