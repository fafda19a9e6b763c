/*
 * Checks the path of a photo through the editor: a page opens over the window, the editor hands
 * back bytes or nothing, and finished bytes are stored under a name taken from the clock. Most
 * page tests use a fake editor that is given its answers beforehand and lists the photos it was
 * opened with; others use the real Qt editor and work its buttons and canvas. The last tests call
 * the picture functions directly, for turning, cropping, encoding and reading upright. The fixture
 * registers the chosen editor, so it must exist before a page is opened.
 */
#include "core/widgets/app_navigator.h"
#include "core/widgets/esc_close_dialogs.h"
#include "core/widgets/product_image_editor.h"
#include "platform/image_editor.h"
#include "support/await.h"
#include "support/fake_image_editor.h"
#include "support/test_env.h"

#include <QBuffer>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QLabel>
#include <QMainWindow>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace product_image_editor_test {

using namespace product_image_editor;
using testing_support::awaitOrFail;
using testing_support::FakeImageEditor;
using testing_support::pollUntil;
using testing_support::ScopedImageEditor;

namespace {

// 400 x 300: the left half red, the right half blue.
QImage twoColourPhoto() {
    // A new QImage has undefined pixels; the two fills together cover all of it.
    QImage image(400, 300, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(0, 0, 200, 300, Qt::red);
    p.fillRect(200, 0, 200, 300, Qt::blue);
    return image;
}

QByteArray readAll(const QString &path) {
    QFile f(path);
    // A file that cannot be opened reads as empty, so a comparison with the expected bytes fails
    // plainly.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A screen in the main window with the app's navigator and Esc layer; a fake editor
// unless the test asks for the real one.
struct EditorFixture {
    // Declared first, so the environment is set up before the other members and outlives them.
    testing_support::TestEnv env;
    QMainWindow window;
    NavigatorState navigator{&AppNavigator::key};
    // Turns null when the widget is deleted, which one test does while an edit is running.
    QPointer<QWidget> screen;
    std::shared_ptr<FakeImageEditor> fake = std::make_shared<FakeImageEditor>();
    // Filled in the constructor's body, where the choice of editor is known; as the last member it
    // is also the first to be destroyed.
    std::optional<ScopedImageEditor> registered;

    explicit EditorFixture(bool realEditor = false) {
        screen = new QWidget;
        window.setCentralWidget(new EscCloseDialogs(screen));
        window.resize(1000, 700);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        if (realEditor) {
            registered.emplace(platform::makeQtImageEditor());
        } else {
            registered.emplace(fake);
        }
    }

    QString photo(const QString &name, const QImage &image = twoColourPhoto()) const {
        // The suffix of the name decides the format that QImage writes.
        const QString path = QDir(env.dataDir()).filePath(name);
        image.save(path);
        return path;
    }
    QString editsDir() const { return QDir(platform::Registry::folders().tempDir()).filePath(kEditsFolder); }
    // Builds the expected name from a time, so a test can tell which millisecond a stored file was
    // named after.
    QString editPath(int64_t ms) const { return QDir(editsDir()).filePath(QStringLiteral("edit_%1.jpg").arg(ms)); }
    int64_t now() const { return env.clock()->nowMillis(); }
    // A folder that does not exist gives an empty list, so this works before the first edit too.
    QStringList editFiles() const { return QDir(editsDir()).entryList(QDir::Files, QDir::Name); }

    // Null while no editor page is open; the tests use that to wait for its opening and its end.
    QDialog *page() const { return window.findChild<QDialog *>(QStringLiteral("productImageEditorPage")); }
    template <typename T> T *inPage(const char *name) const {
        QDialog *p = page();
        return p ? p->findChild<T *>(QString::fromLatin1(name)) : nullptr;
    }
};

} // namespace

TEST(ProductImageEditor, AFinishedEditIsStoredAsItsExactBytes) {
    EditorFixture f;
    const QString photo = f.photo(QStringLiteral("tea.png"));
    // These bytes are not a picture that could be decoded, so finding them unchanged shows that
    // storing does not encode them again.
    f.fake->answers = {QByteArray("\xff\xd8 edited bytes \xff\xd9", 18)};
    const auto stored = awaitOrFail(openProductImageEditor(f.screen, photo));
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(*stored, f.editPath(f.now()));
    EXPECT_EQ(readAll(*stored), QByteArray("\xff\xd8 edited bytes \xff\xd9", 18));
    EXPECT_EQ(f.fake->opened, QStringList{photo});
    // Polled because the page may outlast the result for a moment.
    EXPECT_TRUE(pollUntil([&] { return f.page() == nullptr; }));  // the page is gone again
}

TEST(ProductImageEditor, NoFileOrNoFinishGivesNone) {
    EditorFixture f;
    // The photo itself is saved as x.png; the added suffix names a file that is not there.
    EXPECT_EQ(awaitOrFail(openProductImageEditor(f.screen, f.photo("x.png") + QStringLiteral(".gone"))), std::nullopt);
    EXPECT_EQ(awaitOrFail(openProductImageEditor(f.screen, f.env.dataDir())), std::nullopt);  // a folder
    // Both paths were turned down before an editor was created.
    EXPECT_TRUE(f.fake->opened.isEmpty());

    // Closed without finishing, or finished with no bytes: nothing is written.
    f.fake->answers = {std::nullopt, QByteArray()};
    const QString photo = f.photo(QStringLiteral("tea.png"));
    EXPECT_EQ(awaitOrFail(openProductImageEditor(f.screen, photo)), std::nullopt);
    EXPECT_EQ(awaitOrFail(openProductImageEditor(f.screen, photo)), std::nullopt);
    EXPECT_EQ(f.fake->opened.size(), 2);
    EXPECT_TRUE(f.editFiles().isEmpty());
}

TEST(ProductImageEditor, TwoEditsInOneMillisecondAreTwoFiles) {
    EditorFixture f;  // the fake clock stands still
    const QString photo = f.photo(QStringLiteral("tea.png"));
    f.fake->answers = {QByteArray("first"), QByteArray("second")};
    const auto a = awaitOrFail(openProductImageEditor(f.screen, photo));
    const auto b = awaitOrFail(openProductImageEditor(f.screen, photo));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(*a, f.editPath(f.now()));
    // The name of the first edit is taken, so the second moves on by one: with the clock at 1000
    // the files are edit_1000.jpg and edit_1001.jpg.
    EXPECT_EQ(*b, f.editPath(f.now() + 1));
    EXPECT_EQ(readAll(*a), QByteArray("first"));
    EXPECT_EQ(readAll(*b), QByteArray("second"));
    EXPECT_EQ(f.editFiles().size(), 2);
}

TEST(ProductImageEditor, PickedPhotosAreOfferedInTurnAndUnfinishedOnesLeftOut) {
    EditorFixture f;
    const QStringList photos = {f.photo("a.png"), f.photo("b.png"), f.photo("c.png")};
    // The middle photo is closed without a result; the loop must still go on to the third.
    f.fake->answers = {QByteArray("A"), std::nullopt, QByteArray("C")};
    const QStringList stored = awaitOrFail(editPickedImagePaths(f.screen, photos));
    EXPECT_EQ(f.fake->opened, photos);
    // Results keep the order of the photos but not their positions: the second entry belongs to
    // c.png.
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(readAll(stored[0]), QByteArray("A"));
    EXPECT_EQ(readAll(stored[1]), QByteArray("C"));
}

TEST(ProductImageEditor, LeavingTheScreenEndsTheLoopAfterThePhotoBeingEdited) {
    EditorFixture f;
    const QStringList photos = {f.photo("a.png"), f.photo("b.png"), f.photo("c.png")};
    f.fake->answers = {QByteArray("A"), QByteArray("B"), QByteArray("C")};
    // Deletes the screen while the first photo is open. That edit still has to be stored, but
    // b.png must not be offered any more.
    f.fake->onOpened = [&](const QString &) { delete f.screen.data(); };
    const QStringList stored = awaitOrFail(editPickedImagePaths(f.screen, photos));
    EXPECT_EQ(f.fake->opened, QStringList{photos[0]});
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(readAll(stored[0]), QByteArray("A"));
}

TEST(ProductImageEditor, EscClosesTheEditorPageWithoutAResult) {
    EditorFixture f(true);
    // Not awaited yet: the page must be open before Esc can be sent, and the task ends only after
    // that.
    auto task = openProductImageEditor(f.screen, f.photo(QStringLiteral("tea.png")));
    ASSERT_TRUE(pollUntil([&] { return f.page() && f.page()->isVisible(); }));
    EXPECT_EQ(f.page()->geometry(), f.window.geometry());  // the whole window
    // Falls back to the page itself when no widget has the focus.
    QWidget *focus = QApplication::focusWidget() ? QApplication::focusWidget() : f.page();
    QTest::keyClick(focus, Qt::Key_Escape);
    EXPECT_EQ(awaitOrFail(std::move(task)), std::nullopt);
    EXPECT_TRUE(f.editFiles().isEmpty());
}

TEST(ProductImageEditor, TheRealEditorTurnsAndCropsTheFullPhoto) {
    EditorFixture f(true);
    auto task = openProductImageEditor(f.screen, f.photo(QStringLiteral("tea.png")));
    ASSERT_TRUE(pollUntil([&] { return f.inPage<QWidget>("imageEditorCanvas") != nullptr && f.page()->isVisible(); }));
    // Lets the pending layout and paint events run before the canvas is asked for its rectangles.
    QApplication::processEvents();
    QWidget *canvas = f.inPage<QWidget>("imageEditorCanvas");
    QTest::mouseClick(f.inPage<QPushButton>("imageEditorRotateRight"), Qt::LeftButton);
    // The canvas publishes where it draws the photo and the crop frame as properties, so the drag
    // can aim at them in the canvas's own coordinates.
    const QRect image = canvas->property("imageRect").toRect();
    const QRect frame = canvas->property("frameRect").toRect();
    ASSERT_GT(image.height(), image.width());  // upright 400 x 300 turned to 300 x 400
    // Until it is dragged, the frame covers the whole photo, also after a turn.
    EXPECT_EQ(frame, image);
    // Drag the bottom-right corner to the middle: the top-left quarter of the turned photo.
    const QPoint from = frame.bottomRight() + QPoint(1, 1);
    // Half of each side is kept, so 300 x 400 becomes 150 x 200 in the stored file.
    const QPoint to = image.topLeft() + QPoint(image.width() / 2, image.height() / 2);
    QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, from);
    // A stop halfway makes this a drag in steps instead of one jump.
    QTest::mouseMove(canvas, (from + to) / 2);
    QTest::mouseMove(canvas, to);
    QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, to);
    QTest::mouseClick(f.inPage<QPushButton>("imageEditorDone"), Qt::LeftButton);

    const auto stored = awaitOrFail(std::move(task));
    ASSERT_TRUE(stored.has_value());
    QImageReader reader(*stored);
    // Read from the stored file, so it shows that the edit was really written as a JPEG.
    EXPECT_EQ(reader.format(), QByteArray("jpeg"));
    const QImage edited = reader.read();
    // The drag lands on whole screen pixels, which stand for fractions of photo pixels, hence the
    // margin of 3.
    EXPECT_NEAR(edited.width(), 150, 3);
    EXPECT_NEAR(edited.height(), 200, 3);
    // The left (red) half of the photo is the top after a clockwise turn.
    const QColor middle = edited.pixelColor(edited.width() / 2, edited.height() / 2);
    // JPEG shifts colours slightly, so the check asks for clearly red and not for an exact value.
    EXPECT_GT(middle.red(), 200);
    EXPECT_LT(middle.blue(), 60);
}

TEST(ProductImageEditor, AFileThatDoesNotDecodeCanOnlyBeClosed) {
    testing_support::TestEnv env;
    const QString path = QDir(env.dataDir()).filePath(QStringLiteral("broken.jpg"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    file.close();
    // Declared before the host, so the counters are still alive while the editor that refers to
    // them is destroyed.
    int closed = 0, finished = 0;
    QWidget host;
    // The first callback receives the finished bytes, the second reports a close without a result.
    QWidget *screen = platform::makeQtImageEditor()->createEditor(
        path, {[&](const QByteArray &) { ++finished; }, [&] { ++closed; }}, &host);
    // A message takes the place of the canvas, and without a Done button there is no way to
    // finish.
    ASSERT_NE(screen->findChild<QLabel *>(QStringLiteral("imageEditorMessage")), nullptr);
    EXPECT_EQ(screen->findChild<QPushButton *>(QStringLiteral("imageEditorDone")), nullptr);
    EXPECT_EQ(screen->findChild<QWidget *>(QStringLiteral("imageEditorCanvas")), nullptr);
    host.show();
    QTest::mouseClick(screen->findChild<QPushButton *>(QStringLiteral("imageEditorClose")), Qt::LeftButton);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(finished, 0);
}

TEST(ImageEdit, TurnsAndCropsOnTheUprightPhoto) {
    using namespace platform::image_edit;
    const QImage photo = twoColourPhoto();
    struct Case {
        // Quarter turns, clockwise when positive; whole rounds drop out, so 5 acts as 1.
        int turns;
        // Left, top, width and height as fractions of the photo after the turn, not before it.
        QRectF crop;
        QSize size;
        QColor topLeft;
    };
    // The fifth case: five turns give 300 x 400 with red above row 200 and blue below. The crop
    // starts at (150, 200) and is 150 x 200, so its first pixel is blue.
    const std::vector<Case> cases = {
        {0, {0, 0, 1, 1}, {400, 300}, Qt::red},
        {1, {0, 0, 1, 1}, {300, 400}, Qt::red},        // left goes to the top
        {-1, {0, 0, 1, 1}, {300, 400}, Qt::blue},      // right goes to the top
        {2, {0, 0, 0.5, 1}, {200, 300}, Qt::blue},
        {5, {0.5, 0.5, 0.5, 0.5}, {150, 200}, Qt::blue},
        {0, {0.25, 0, 0.5, 0.1}, {200, 30}, Qt::red},
    };
    for (const Case &c : cases) {
        const QImage out = apply(photo, {c.turns, c.crop});
        EXPECT_EQ(out.size(), c.size) << c.turns;
        EXPECT_EQ(out.pixelColor(1, 1), c.topLeft) << c.turns;
    }
    // A frame keeps covering the same part of the photo through the turns.
    const QRectF crop(0.1, 0.2, 0.3, 0.4);
    // A clockwise turn makes the new left 1 - top - height, here 1 - 0.2 - 0.4 = 0.4, and the new
    // top the old left, 0.1; width and height change places.
    EXPECT_EQ(turnCrop(crop, +1), QRectF(0.4, 0.1, 0.4, 0.3));
    EXPECT_EQ(turnCrop(turnCrop(crop, +1), -1), crop);
    QRectF around = crop;
    for (int i = 0; i < 4; ++i) around = turnCrop(around, +1);
    // Four turns lead back to the start; the small margin allows for rounding that adds up on the
    // way.
    EXPECT_NEAR(around.left(), crop.left(), 1e-9);
    EXPECT_NEAR(around.bottom(), crop.bottom(), 1e-9);

    // JPEG bytes; transparency becomes white.
    QImage clear(20, 10, QImage::Format_ARGB32);
    // Qt::transparent is black with zero alpha, so merely dropping the alpha would give a black
    // picture and fail the lightness check.
    clear.fill(Qt::transparent);
    const QImage back = QImage::fromData(encodeJpeg(clear), "jpeg");
    ASSERT_EQ(back.size(), QSize(20, 10));
    EXPECT_GT(back.pixelColor(5, 5).lightness(), 245);
}

TEST(ImageEdit, APhotoIsReadUpright) {
    testing_support::TestEnv env;
    const QString path = QDir(env.dataDir()).filePath(QStringLiteral("sideways.jpg"));
    QImageWriter writer(path, "jpeg");
    // Without this option the file would carry no orientation, and there would be nothing to set
    // upright.
    if (!writer.supportsOption(QImageIOHandler::ImageTransformation)) GTEST_SKIP() << "no orientation tag support";
    writer.setTransformation(QImageIOHandler::TransformationRotate90);
    ASSERT_TRUE(writer.write(twoColourPhoto()));
    QString error;
    const QImage upright = platform::image_edit::loadUpright(path, &error);
    // The pixels are stored as 400 x 300 with a quarter turn noted beside them; applying it on
    // reading swaps the sides.
    EXPECT_EQ(upright.size(), QSize(300, 400));
    // A missing file gives a null image and a filled error text, so a caller can tell the user
    // why.
    EXPECT_TRUE(platform::image_edit::loadUpright(path + QStringLiteral(".none"), &error).isNull());
    EXPECT_FALSE(error.isEmpty());
}

} // namespace product_image_editor_test
