#pragma once
// The store's posts. For now the section's placeholder.
#include "features/store/section_placeholder.h"

class PostsPage : public SectionPlaceholder {
    Q_OBJECT
public:
    static constexpr const char *kPageKey = "posts";

    explicit PostsPage(int64_t storeId, QWidget *parent = nullptr)
        : SectionPlaceholder(storeId, QString::fromLatin1(kPageKey), QStringLiteral("Manage Posts"), parent) {}
};
