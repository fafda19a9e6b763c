// A brand with a logo as the owner adds it on the demo, through the real widgets: the demo
// login, the first store, "Product Brands" in the sidebar, "+ Add New Brand", a name and a
// picture, "Save Now"; the marketplace gets the picture as an upload, and a later sync
// keeps the copy on this computer.
#include "app_fixture.h"
#include "support/shown_dialogs.h"
#include "../core/widgets/render_util.h"
#include "core/widgets/table/table_maker_frame.h"
#include "data/local/catalog_repository.h"
#include "features/store/catalog/store_brand_dialog.h"
#include "features/store/catalog/store_brands_page.h"
#include "support/fake_file_dialogs.h"
#include "support/shown_dialogs.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace app_brands_end_to_end_test {

using namespace app_test;
using testing_support::shownDialog;

namespace {

class AppBrandsEndToEnd : public AppFixture {
protected:
    testing_support::FileDialogsScope files;
};

} // namespace

TEST_F(AppBrandsEndToEnd, ANewBrandWithALogoIsUploadedAndKeepsItsLocalCopy) {
    StoreShell *shell = signInWithTheDemoLogin();
    ASSERT_NE(shell, nullptr);
    const int64_t storeId = openFirstListedStore(shell);
    ASSERT_NE(storeId, 0);

    // "Product Brands" sits in the "Products" group of the expanded menu.
    ASSERT_TRUE(clickSidebarEntry(shell, QStringLiteral("Products"), QStringLiteral("Product Brands")));
    StoreBrandsPage *page = nullptr;
    ASSERT_TRUE(pollUntil([&] {
        page = qobject_cast<StoreBrandsPage *>(shell->storeBody()->router()->page());
        return page && !page->state().loading() && page->state().recordCount() == 15;
    }));
    ASSERT_TRUE(pollUntil([&] { return page->graphicsEffect() == nullptr; }));

    QImage logo(64, 64, QImage::Format_RGB32);
    logo.fill(QColor(20, 120, 60));
    const QString picked = QDir(env.dataDir()).filePath("Tea Logo.png");
    ASSERT_TRUE(logo.save(picked));
    files.fake->answers.push_back(picked);

    auto *add = page->findChild<QPushButton *>(QStringLiteral("TableMakerAdd"));
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add->text(), "+ Add New Brand");
    QTest::mouseClick(add, Qt::LeftButton);
    BrandDialog *dialog = nullptr;
    ASSERT_TRUE(pollUntil([&] { return (dialog = shownDialog<BrandDialog>()) != nullptr; }));
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("brandImageButton")), Qt::LeftButton);
    ASSERT_TRUE(pollUntil([&] { return dialog->pickedPath().has_value(); }));
    auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("brandName"));
    name->setFocus();
    QTest::keyClicks(name, "Chai Bagan");
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("dialogSave")), Qt::LeftButton);
    ASSERT_TRUE(pollUntil([&] { return !shownDialog<BrandDialog>() && page->state().recordCount() == 16; }));

    // The new row, with the picture as its thumbnail.
    const auto rowOf = [&]() -> const Json * {
        for (const Json *r : page->state().filtered())
            if ((*r)["name"] == "Chai Bagan") return r;
        return nullptr;
    };
    ASSERT_NE(rowOf(), nullptr);
    const QString kept = QString::fromStdString(json_util::asText((*rowOf())["local_image_path"]).value_or(""));
    EXPECT_TRUE(kept.contains("brand_images/" + QString::number(storeId) + "/brand_"));
    page->state().setFieldText("Chai");
    page->state().runSearch();
    page->frame()->rebuild();
    EXPECT_EQ(page->state().shownCell(0, "Image").image.toImage().pixelColor(20, 20), QColor(20, 120, 60));
    render_util::saveComposite(view, {}, QStringLiteral("i61-brands-walk-1280"));

    // Pushed: the marketplace holds an upload and no path of this computer.
    const auto pushed = [&]() -> std::optional<Json> {
        for (const Json &b : server.store(storeId).entities.at("brands"))
            if (b["name"] == "Chai Bagan") return b;
        return std::nullopt;
    };
    ASSERT_TRUE(pollUntil([&] { return pushed().has_value(); }, std::chrono::seconds(20)));
    const Json onServer = *pushed();
    EXPECT_FALSE(onServer.contains("local_image_path"));
    const std::string url = json_util::asText(json_util::get(onServer, "image_url")).value_or("");
    EXPECT_EQ(url.rfind(server.origin() + "/uploads/", 0), 0u) << url;

    // A full sync pulls it back; the local copy stays.
    awaitOrFail(root->sync()->syncAll(), std::chrono::seconds(60));
    const auto rows = awaitOrFail(CatalogRepository::tableRows("catalog_brands", storeId));
    const auto local = std::find_if(rows.begin(), rows.end(), [](const Json &b) { return b["name"] == "Chai Bagan"; });
    ASSERT_NE(local, rows.end());
    EXPECT_GT(json_util::asInt((*local)["id"]).value_or(0), 0);
    EXPECT_EQ((*local)["local_image_path"], kept.toStdString());
    EXPECT_EQ((*local)["image_url"], url);
}

} // namespace app_brands_end_to_end_test
