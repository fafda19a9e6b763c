#pragma once
// The product editor under a root window that holds the app-wide controllers, signed in
// to the fake marketplace with store 7 selected, with a small catalog of its own.
#include "core/widgets/pickers/popup_list.h"
#include "data/local/catalog_repository.h"
#include "features/session/store_session_controller.h"
#include "features/store/products/editor/product_edit_page.h"
#include "features/store/products/editor/product_edit_step_body.h"
#include "features/sync/sync_app_fixture.h"
#include "support/scroll_into_view.h"

#include <QApplication>
#include <QCheckBox>
#include <QRadioButton>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>

namespace product_edit_test {

using namespace sync_app_test;
namespace rules = product_edit_rules;
namespace txt = product_edit_rules::text;

class ProductEditFixture : public SyncAppFixture {
protected:
    void SetUp() override {
        SyncAppFixture::SetUp();
        session->openSection(StoreNavSection::productAdd);
    }
    void TearDown() override {
        releaseDatabase();
        SyncAppFixture::TearDown();
    }

    static sqldb::Database &db() { return AppDatabase::instance(); }

    static void putRow(const std::string &table, Json row) {
        if (!row.contains("store_id")) row["store_id"] = kStore;
        if (!row.contains("synced_at")) row["synced_at"] = "2026-01-01T00:00:00.000";
        if (table == "catalog_products") CatalogRepository::markProductsChanged(kStore);
        awaitOrFail(db().insert(table, std::move(row)));
    }
    // Snacks (5) > Chips (6), Tea (7); units KG (30), Box (31); brand Acme (40); GST 5 (50).
    static void seedCatalog() {
        putRow("catalog_categories", {{"id", 5}, {"name", "Snacks"}});
        putRow("catalog_categories", {{"id", 6}, {"name", "Chips"}, {"parent_id", 5}});
        putRow("catalog_categories", {{"id", 7}, {"name", "Tea"}});
        putRow("catalog_units", {{"id", 30}, {"name", "KG"}, {"full_name", "Kilo Gram"}});
        putRow("catalog_units", {{"id", 31}, {"name", "Box"}, {"full_name", "Box"}});
        putRow("catalog_brands", {{"id", 40}, {"name", "Acme"}});
        putRow("catalog_taxes", {{"id", 50}, {"name", "GST 5"}, {"rate", 5.0}});
    }
    // A stored product as the product list hands it to the editor.
    static LocalProduct storedProduct(Json row) {
        if (!row.contains("name")) row["name"] = "Masala Tea";
        putRow("catalog_products", row);
        const Json stored =
            awaitOrFail(db().queryFirst("SELECT * FROM catalog_products WHERE id = ?", sqldb::args(row["id"])));
        return LocalProduct::fromRow(stored);
    }

    // The editor as the shell shows it, after its opening loads.
    ProductEditPage *openEditor(std::optional<LocalProduct> product = std::nullopt) {
        editor = new ProductEditPage(kStore, std::move(product), root);
        editor->resize(root->size());
        root->show();
        editor->show();
        if (!QTest::qWaitForWindowExposed(root)) return nullptr;
        if (!pollUntil([this] { return editor && editor->openingLoadsDone(); })) return nullptr;
        return editor;
    }

    QLineEdit *nameField() const { return editor ? editor->findChild<QLineEdit *>(QStringLiteral("productName")) : nullptr; }
    void typeName(const QString &name) {
        QLineEdit *field = nameField();
        ASSERT_NE(field, nullptr);
        field->setFocus();
        QTest::keyClicks(field, name);
    }
    // A picker's list closes a moment after its field loses the focus; until then a click
    // elsewhere only closes the list, so a click waits for it as a person's hand does.
    static bool noListOpen() {
        return pollUntil([] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (qobject_cast<PopupList *>(w) && w->isVisible()) return false;
            return true;
        });
    }
    static void clickShown(QWidget *w) {
        noListOpen();
        testing_support::scrollIntoView(w);
        // A tick box or a radio is pressed on its mark: a wide one is not under its middle.
        if (qobject_cast<QCheckBox *>(w) || qobject_cast<QRadioButton *>(w))
            QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(std::min(8, w->width() / 2), w->height() / 2));
        else
            QTest::mouseClick(w, Qt::LeftButton);
    }
    void clickForward() { QTest::mouseClick(editor->forwardButton(), Qt::LeftButton); }
    void clickChip(int step) { clickShown(editor->chip(step)); }
    // Waits until the editor shows `step` and is no longer saving.
    bool settledOn(int step) {
        if (pollUntil([&] { return editor && editor->step() == step && !editor->saving(); })) return true;
        // Where it stopped instead, for the failure's message.
        std::string said;
        for (const auto &bar : snacks.bars) said += " \"" + bar.text + "\"";
        std::fprintf(stderr, "the editor did not settle on step %d: %s%s\n", step,
                     editor ? ("step " + std::to_string(editor->step()) + (editor->saving() ? ", saving" : "")).c_str()
                            : "closed",
                     said.empty() ? "" : (", said" + said).c_str());
        return false;
    }
    QString forwardText() const { return editor->forwardButton()->text().replace(QStringLiteral("&&"), QStringLiteral("&")); }
    std::vector<Json> productRows() { return awaitOrFail(db().query("SELECT * FROM catalog_products ORDER BY id")); }
    std::vector<Json> queued(const std::string &op) {
        std::vector<Json> out;
        for (const Json &row : outboxRows())
            if (row["direction"] == op) out.push_back(Json::parse(row["payload"].get<std::string>()));
        return out;
    }
    bool snackShown(const std::string &text) const {
        for (const auto &bar : snacks.bars)
            if (bar.text == text) return true;
        return false;
    }

    // Holds the database worker until releaseDatabase(): every statement waits meanwhile.
    void holdDatabase() {
        held_ = std::make_shared<std::atomic<bool>>(false);
        auto flag = held_;
        started_ = std::make_shared<std::atomic<bool>>(false);
        auto started = started_;
        (void)db().run([flag, started](sqldb::SqlExec &) {
            started->store(true);
            while (!flag->load()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        });
        pollUntil([started] { return started->load(); });
    }
    void releaseDatabase() {
        if (held_) held_->store(true);
        held_.reset();
    }

    QPointer<ProductEditPage> editor;

private:
    std::shared_ptr<std::atomic<bool>> held_;
    std::shared_ptr<std::atomic<bool>> started_;
};

} // namespace product_edit_test
