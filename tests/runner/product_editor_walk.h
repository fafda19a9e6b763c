#pragma once
// Walks through the product editor on the demo: the editor opened from the sidebar as a
// user opens it, the wait until the background push has sent everything, and the
// marketplace's copy of an item by name.
#include "app_fixture.h"
#include "features/shell/store_sidebar.h"
#include "features/store/products/editor/product_edit_page.h"

namespace app_test {

class ProductEditorWalk : public AppFixture {
protected:
    // "Add a Product" in the sidebar; the editor once its lists have loaded, or null.
    ProductEditPage *openNewProduct(StoreShell *shell) {
        if (!clickSidebarEntry(shell, QStringLiteral("Products"), QStringLiteral("Add a Product"))) return nullptr;
        ProductEditPage *editor = nullptr;
        const bool open = pollUntil([&] {
            editor = qobject_cast<ProductEditPage *>(shell->storeBody()->router()->page());
            return editor && editor->openingLoadsDone() && editor->graphicsEffect() == nullptr;
        });
        return open ? editor : nullptr;
    }
    static bool outboxSent() {
        return pollUntil(
            [] {
                const Json row = awaitOrFail(AppDatabase::instance().queryFirst(
                    "SELECT COUNT(*) AS c FROM sync_queue WHERE status = 'pending'"));
                return row["c"].get<int64_t>() == 0;
            },
            std::chrono::seconds(20));
    }
    Json serverItemNamed(int64_t storeId, const char *entity, const std::string &name) {
        for (const Json &item : server.store(storeId).entities.at(entity))
            if (json_util::asText(json_util::get(item, "name")).value_or("") == name) return item;
        return nullptr;
    }
};

} // namespace app_test
