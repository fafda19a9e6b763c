#pragma once
// The one-page product form, from the catalog or from the sale screen's bill. For now the
// section's placeholder.
#include "features/store/section_placeholder.h"

#include <functional>
#include <optional>

class ProductQuickAddPage : public SectionPlaceholder {
    Q_OBJECT
public:
    static constexpr const char *kPageKey = "productQuickAdd";

    struct Options {
        bool fromPos = false;
        std::optional<QString> initialName;
        std::optional<QString> initialBarcode;
        std::function<void()> onSaved;
    };

    ProductQuickAddPage(int64_t storeId, Options options, QWidget *parent = nullptr)
        : SectionPlaceholder(storeId, QString::fromLatin1(kPageKey), QStringLiteral("Quick Add a Product"), parent),
          options_(std::move(options)) {}

    bool fromPos() const { return options_.fromPos; }
    const Options &options() const { return options_; }

private:
    Options options_;
};
