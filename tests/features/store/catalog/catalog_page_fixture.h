#pragma once
// The catalog list pages under test: the signed-in controllers with their root shown,
// the rows written and queued, picture files, and every dialog and menu closed at the
// end; for pictures, the demo catalog synced and a root of the asked size.
#include "core/theme/app_theme.h"
#include "core/widgets/table/table_maker.h"
#include "data/local/catalog_repository.h"
#include "features/sync/sync_app_fixture.h"
#include "support/fake_file_dialogs.h"
#include "support/shown_dialogs.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QMenu>
#include <QTest>
#include <QVBoxLayout>

namespace catalog_page_test {

using namespace sync_app_test;
using testing_support::shownDialog;
using testing_support::shownDialogNamed;

class CatalogPageFixture : public SyncAppFixture {
protected:
    void SetUp() override {
        SyncAppFixture::SetUp();
        root->show();
    }
    void TearDown() override {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *d = qobject_cast<QDialog *>(w); d && d->isVisible()) d->reject();
            if (auto *m = qobject_cast<QMenu *>(w); m && m->isVisible()) m->close();
        }
        SyncAppFixture::TearDown();
    }

    // A row of the store in `table`.
    static void put(const char *table, Json row) {
        if (!row.contains("store_id")) row["store_id"] = kStore;
        if (!row.contains("synced_at")) row["synced_at"] = "2026-01-01T00:00:00.000";
        awaitOrFail(AppDatabase::instance().insert(table, std::move(row)));
    }
    // A product of the store naming an item in `column` (brand_id, unit_id, category_id).
    static void putProduct(int64_t id, const char *column, int64_t itemId) {
        CatalogRepository::markProductsChanged(kStore);
        awaitOrFail(AppDatabase::instance().insert(
            "catalog_products", Json{{"id", id}, {"store_id", kStore}, {"name", "P" + std::to_string(id)},
                                     {column, itemId}, {"synced_at", "2026-01-01T00:00:00.000"}}));
    }
    static std::optional<Json> rowOf(const char *table, int64_t id) {
        Json r = awaitOrFail(AppDatabase::instance().queryFirst(std::string("SELECT * FROM ") + table + " WHERE id = ?",
                                                                sqldb::args(id)));
        if (r.is_null() || r.empty()) return std::nullopt;
        return r;
    }
    // The payloads queued for `op`, in order.
    static std::vector<Json> queued(const std::string &op) {
        std::vector<Json> out;
        for (const Json &r : awaitOrFail(AppDatabase::instance().query("SELECT * FROM sync_queue ORDER BY id")))
            if (r["direction"] == op) out.push_back(Json::parse(r["payload"].get<std::string>()));
        return out;
    }
    QString dataPath(const QString &rel) const { return QDir(env.dataDir()).filePath(rel); }

    // The root at `size` over the synced demo catalog; the page goes into the layout.
    QVBoxLayout *renderRoot(QSize size) {
        AppTheme::light().apply(qApp);
        server.seedDemoCatalog(60);
        awaitOrFail(sync->syncAll(), std::chrono::seconds(60));
        root->resize(size);
        auto *fill = new QVBoxLayout(page);
        fill->setContentsMargins(0, 0, 0, 0);
        auto *outer = new QVBoxLayout(root);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->addWidget(page);
        root->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(root));
        return fill;
    }
    // The dialog of type D once shown, centred over the root.
    template <typename D> D *centred() {
        D *d = nullptr;
        pollUntil([&] { return (d = shownDialog<D>()) != nullptr; });
        if (d) d->move(root->mapToGlobal(QPoint((root->width() - d->width()) / 2, (root->height() - d->height()) / 2)));
        testing_support::spinFor(std::chrono::milliseconds(60));
        return d;
    }

    testing_support::FileDialogsScope files;
};

// A page's table rules over `rows`, without a screen.
inline std::unique_ptr<table_maker::TableMaker<Json>> tableCore(table_maker::TableMakerConfig config,
                                                                QString (*cellText)(const Json &, const QString &),
                                                                std::vector<Json> rows) {
    table_maker::TableMakerRowRules<Json> rules;
    rules.cellText = cellText;
    auto t = std::make_unique<table_maker::TableMaker<Json>>(std::move(config), rules);
    t->setRecords(std::move(rows));
    return t;
}

// The `name` of each row that passes the search, in sort order.
inline QStringList filteredNames(const table_maker::TableMaker<Json> &t) {
    QStringList out;
    for (const Json *r : t.filtered()) out << QString::fromStdString((*r)["name"].get<std::string>());
    return out;
}

// A small picture file of one colour.
inline QString writePicture(const QString &path, QColor colour, const char *format = "PNG") {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image(24, 24, QImage::Format_RGB32);
    image.fill(colour);
    image.save(path, format);
    return path;
}

} // namespace catalog_page_test
