// A new product's photo and description as a new user gives them on the demo, through
// the real widgets: the demo login, the first store, "Add a Product", a name typed, chip
// 2 and "Add & edit photos (offline OK)" (a picked file, edited), chip 3, a description
// typed and "Beautify with AI", then "Save & Next". The marketplace holds the product
// with the tidied description and got its photo once, after the product.
#include "app_fixture.h"
#include "features/store/products/editor/product_edit_description_step.h"
#include "features/store/products/editor/product_edit_page.h"
#include "features/store/products/editor/product_edit_photos_step.h"
#include "platform/image_editor.h"
#include "support/fake_file_dialogs.h"
#include "support/fake_image_editor.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPlainTextEdit>

namespace app_product_photos_end_to_end_test {

using namespace app_test;

namespace {

class AppProductPhotosEndToEnd : public AppFixture {
protected:
    testing_support::FileDialogsScope dialogs;
    std::shared_ptr<testing_support::FakeImageEditor> imageEditor =
        std::make_shared<testing_support::FakeImageEditor>();
    testing_support::ScopedImageEditor imageEditorScope{imageEditor};
};

QByteArray picture(QColor colour) {
    QImage image(400, 300, QImage::Format_RGB32);
    image.fill(colour);
    return platform::image_edit::encodeJpeg(image);
}

TEST_F(AppProductPhotosEndToEnd, APhotoAndABeautifiedDescriptionReachTheMarketplaceWithTheProduct) {
    StoreShell *shell = signInWithTheDemoLogin();
    ASSERT_NE(shell, nullptr);
    const int64_t storeId = openFirstListedStore(shell);
    ASSERT_NE(storeId, 0);
    root->storeSession()->openSection(StoreNavSection::productAdd);
    ProductEditPage *editor = nullptr;
    ASSERT_TRUE(pollUntil([&] {
        editor = qobject_cast<ProductEditPage *>(shell->storeBody()->router()->page());
        return editor && editor->openingLoadsDone() && editor->graphicsEffect() == nullptr;
    }));
    QLineEdit *name = editor->findChild<QLineEdit *>(QStringLiteral("productName"));
    ASSERT_NE(name, nullptr);
    ASSERT_TRUE(pollUntil([&] { return QApplication::focusWidget() == name; }));
    const std::string productName = "Darjeeling First Flush 250 g";
    QTest::keyClicks(QApplication::focusWidget(), QString::fromStdString(productName));

    // Step 2: one photo picked and edited.
    QTest::mouseClick(editor->chip(1), Qt::LeftButton);
    const QString file = QDir(env.dataDir()).filePath("leaves.jpg");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(picture(Qt::darkGreen));
    }
    dialogs.fake->imagesAnswers.push_back({file});
    const QByteArray edited = picture(Qt::darkYellow);
    imageEditor->answers = {edited};
    auto *add = editor->findChild<QPushButton *>(QString::fromLatin1(product_edit_photos::kAddButtonName));
    ASSERT_NE(add, nullptr);
    QTest::mouseClick(add, Qt::LeftButton);
    ASSERT_TRUE(pollUntil([&] { return editor->photos()->images().size() == 1 && !editor->photos()->photoBusy(); },
                          std::chrono::seconds(10)));
    EXPECT_TRUE(editor->photos()->images()[0].pending);
    EXPECT_EQ(imageEditor->opened, QStringList{file});

    // Step 3: a description, beautified.
    QTest::mouseClick(editor->chip(2), Qt::LeftButton);
    auto *field = editor->findChild<QPlainTextEdit *>(QStringLiteral("html_description_field"));
    ASSERT_NE(field, nullptr);
    // The field takes the keyboard (the window's own focus: the editor page that was on
    // top has just gone, and offscreen no window manager hands the activation back).
    ASSERT_TRUE(pollUntil([&] { return field->window()->focusWidget() == field; }));
    QTest::keyClicks(field, "first flush tea");
    QTest::keyClick(field, Qt::Key_Return);
    QTest::keyClicks(field, "light  and floral");
    auto *beautify = editor->findChild<QPushButton *>(QString::fromLatin1(product_edit_description::kBeautifyButton));
    ASSERT_NE(beautify, nullptr);
    QTest::mouseClick(beautify, Qt::LeftButton);
    const std::string tidied = "<p>First flush tea</p>\n<p>Light and floral</p>";
    ASSERT_TRUE(pollUntil([&] { return editor->form().descriptionText == tidied && !editor->description()->beautifying(); },
                          std::chrono::seconds(10)));
    EXPECT_EQ(field->toPlainText().toStdString(), tidied);

    QTest::mouseClick(editor->forwardButton(), Qt::LeftButton);
    ASSERT_TRUE(pollUntil([&] { return editor->step() == 3 && !editor->saving(); }));
    ASSERT_TRUE(pollUntil(
        [&] {
            const Json row = awaitOrFail(AppDatabase::instance().queryFirst(
                "SELECT COUNT(*) AS c FROM sync_queue WHERE status = 'pending'"));
            int photos = 0;
            for (const auto &p : server.store(storeId).pushes) photos += p.op == "product.image.add";
            return row["c"].get<int64_t>() == 0 && photos > 0;
        },
        std::chrono::seconds(20)));

    const Json *product = nullptr;
    for (const Json &p : server.store(storeId).entities.at("products"))
        if (json_util::asText(json_util::get(p, "name")).value_or("") == productName) product = &p;
    ASSERT_NE(product, nullptr);
    EXPECT_EQ((*product)["description"], tidied);
    const int64_t serverId = (*product)["id"].get<int64_t>();
    int firstUpsert = -1, photo = -1, photos = 0;
    const auto &pushes = server.store(storeId).pushes;
    for (int i = 0; i < static_cast<int>(pushes.size()); ++i) {
        if (pushes[i].op == "product.upsert" && firstUpsert < 0) firstUpsert = i;
        if (pushes[i].op != "product.image.add") continue;
        ++photos;
        photo = i;
        EXPECT_EQ(pushes[i].payload["product_id"], serverId);
        const auto bytes = server.upload(pushes[i].replyData["image"].get<std::string>());
        ASSERT_TRUE(bytes);
        EXPECT_EQ(*bytes, edited);
    }
    EXPECT_EQ(photos, 1);
    EXPECT_GT(photo, firstUpsert);
    // Beautify asks and stores nothing.
    for (const auto &p : pushes) EXPECT_NE(p.op, product_edit_description::kOp);
}

} // namespace

} // namespace app_product_photos_end_to_end_test
