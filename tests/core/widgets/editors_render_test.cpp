// Renders the description editor (both modes) and the photo editor page with a crop frame
// into the temp folder: a cheap check that they draw, and PNGs for a person to look at.
#include "core/theme/app_theme.h"
#include "core/widgets/app_navigator.h"
#include "core/widgets/enter_to_next.h"
#include "core/widgets/esc_close_dialogs.h"
#include "core/widgets/html_description_editor.h"
#include "core/widgets/input_decoration.h"
#include "core/widgets/product_image_editor.h"
#include "core/widgets/responsive_page_body.h"
#include "platform/image_editor.h"
#include "render_util.h"
#include "support/await.h"
#include "support/fake_image_editor.h"
#include "support/test_env.h"

#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMainWindow>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace editors_render_test {

using T = AppTheme;

namespace {

const QList<QSize> kSizes = {QSize(1280, 800), QSize(1920, 1080)};

// Gives "1280x800", for example; it goes into the file names so that the pictures of the two sizes
// do not overwrite each other.
QString tagOf(QSize size) { return QStringLiteral("%1x%2").arg(size.width()).arg(size.height()); }

// The description step of a product form, the editor in a card.
QWidget *descriptionPage(QTextDocument *html, HtmlDescriptionEditor **editor) {
    // Returns the root without a parent and hands the editor inside it back through the second
    // argument. That pointer is good for as long as the page lives.
    auto *root = new QWidget;
    QVBoxLayout *outer = render_util::pageWithAppBar(root, QStringLiteral("Demo Store · New Product"));
    auto *card = new QFrame;
    T::setCard(card);
    auto *form = new QVBoxLayout(card);
    form->setContentsMargins(T::Spacing::xl, T::Spacing::xl, T::Spacing::xl, T::Spacing::xl);
    form->setSpacing(T::Spacing::lg);
    auto *h = new QLabel(QStringLiteral("Step 3 of 8 · Description"), card);
    T::setTextRole(h, T::TextRole::headline);
    form->addWidget(h);
    auto *name = new QLineEdit(QStringLiteral("Assam Tea 250 g"), card);
    form->addWidget(new DecoratedField(name, InputDecoration{QStringLiteral("Product name *"), {}, {}, {}}, card));
    // Created without a parent because it is passed to the editor, which gets it as its header.
    auto *header = new QWidget;
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    auto *label = new QLabel(QStringLiteral("Long description"), header);
    T::setTextRole(label, T::TextRole::label);
    headerRow->addWidget(label);
    // Pushes the caption to the right-hand end of the row.
    headerRow->addStretch();
    auto *hint = new QLabel(QStringLiteral("Shown on the product page"), header);
    T::setTextRole(hint, T::TextRole::caption);
    headerRow->addWidget(hint);
    *editor = new HtmlDescriptionEditor(html, header, 420, card);
    form->addWidget(*editor);
    form->addStretch();
    auto *body = new ResponsivePageBody(new EnterToNextScope(card, false, false), QMargins(24, 24, 24, 24), 1000);
    outer->addWidget(body, 1);
    return root;
}

// Something like a product shot: a soft backdrop, a tin and its label.
QImage productPhoto() {
    // A fresh QImage holds undefined pixels, so the backdrop has to cover the whole area before
    // anything else is drawn.
    QImage image(1600, 1200, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Gradient points are in image coordinates; 0 to 1200 spans the full height.
    QLinearGradient bg(0, 0, 0, 1200);
    bg.setColorAt(0, QColor(236, 226, 208));
    bg.setColorAt(1, QColor(196, 170, 132));
    p.fillRect(image.rect(), bg);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 40));
    // The shadow is drawn before the tin, which then hides its upper part. It reaches down to 930
    // + 90 = 1020 and the tin ends at 300 + 680 = 980, so 40 px stay in view.
    p.drawEllipse(QRectF(520, 930, 560, 90));
    // Runs from the tin's left edge at 540 to its right edge at 540 + 520 = 1060. If the tin
    // moves, these two numbers move with it.
    QLinearGradient tin(540, 0, 1060, 0);
    tin.setColorAt(0, QColor(122, 28, 32));
    tin.setColorAt(0.45, QColor(196, 58, 52));
    tin.setColorAt(1, QColor(110, 24, 28));
    p.setBrush(tin);
    p.drawRoundedRect(QRectF(540, 300, 520, 680), 40, 40);
    p.setBrush(QColor(232, 196, 92));
    // The label has the tin's left edge and width, and covers rows 520 to 740; both lines of text
    // are centred in boxes inside that band.
    p.drawRect(QRectF(540, 520, 520, 220));
    p.setPen(QColor(90, 20, 24));
    QFont f = T::light().font(T::TextRole::display);
    f.setPixelSize(72);
    p.setFont(f);
    p.drawText(QRectF(540, 520, 520, 140), Qt::AlignCenter, QStringLiteral("ASSAM"));
    f.setPixelSize(40);
    // The painter keeps its own copy of the font, so the smaller size takes effect with this
    // second setFont().
    p.setFont(f);
    p.drawText(QRectF(540, 640, 520, 80), Qt::AlignCenter, QStringLiteral("Tea · 250 g"));
    return image;
}

} // namespace

TEST(EditorsRender, DescriptionEditorWhileEditingAndInPreview) {
    T::light().apply(qApp);
    for (QSize size : kSizes) {
        // Declared ahead of the window, so it is destroyed after the editor that works on it.
        QTextDocument html;
        // The markup goes in as plain text, because the document holds the HTML source itself: the
        // tags are characters to edit until the preview renders them.
        html.setPlainText(QStringLiteral("<h3>Strong morning tea</h3>\n<p>Hand-picked leaves from <b>Upper Assam</b>, "
                                         "packed fresh &amp; sealed.</p>\n<ul><li>Rich malty taste</li><li>Brews 125 cups"
                                         "</li></ul>\n<p>Store in a cool, dry place.</p>"));
        HtmlDescriptionEditor *editor = nullptr;
        QMainWindow window;
        window.setCentralWidget(new EscCloseDialogs(descriptionPage(&html, &editor)));
        window.resize(size);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        editor->textField()->setFocus();
        QApplication::processEvents();
        const QString editing = render_util::saveComposite(&window, {}, QStringLiteral("html_editor_edit_") + tagOf(size));
        // One click on the switch turns the same editor from editing to preview, so both pictures
        // come from one window and one text.
        QTest::mouseClick(editor->modeSwitch(), Qt::LeftButton);
        QApplication::processEvents();
        const QString preview = render_util::saveComposite(&window, {}, QStringLiteral("html_editor_preview_") + tagOf(size));
        EXPECT_TRUE(QFileInfo::exists(editing));
        EXPECT_TRUE(QFileInfo::exists(preview));
    }
}

TEST(EditorsRender, PhotoEditorWithACropFrame) {
    T::light().apply(qApp);
    testing_support::TestEnv env;
    testing_support::ScopedImageEditor real(platform::makeQtImageEditor());
    const QString photo = QDir(env.dataDir()).filePath(QStringLiteral("assam_tea.jpg"));
    // The photo must be on disk before the editor page is asked to open its path.
    ASSERT_TRUE(productPhoto().save(photo, "jpeg", 90));
    for (QSize size : kSizes) {
        QMainWindow window;
        NavigatorState navigator(&AppNavigator::key);
        auto *screen = new QWidget;
        window.setCentralWidget(new EscCloseDialogs(screen));
        window.resize(size);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // Not awaited here: the task finishes when the page closes, and that takes the Cancel
        // click further down.
        auto task = product_image_editor::openProductImageEditor(screen, photo);
        QDialog *page = nullptr;
        // The page appears later, so each poll looks it up again and leaves the pointer in `page`
        // for the steps below. Being found is not enough; it must be visible too.
        ASSERT_TRUE(testing_support::pollUntil([&] {
            page = window.findChild<QDialog *>(QStringLiteral("productImageEditorPage"));
            return page && page->isVisible();
        }));
        QApplication::processEvents();
        QWidget *canvas = page->findChild<QWidget *>(QStringLiteral("imageEditorCanvas"));
        ASSERT_NE(canvas, nullptr);
        // Pull the top-left corner in and the bottom-right corner up: a frame around the tin.
        const QRect frame = canvas->property("frameRect").toRect();
        // A full press, move and release on the canvas, in its own coordinates.
        const auto drag = [&](QPoint from, QPoint to) {
            QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, from);
            QTest::mouseMove(canvas, to);
            QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, to);
        };
        // The shifts are whole-number percentages of the frame. For a frame of 800 x 600 this
        // corner moves in by 224 and down by 108.
        drag(frame.topLeft(), frame.topLeft() + QPoint(frame.width() * 28 / 100, frame.height() * 18 / 100));
        // `frame` still holds the rectangle from before the first drag, but that drag took hold of
        // the opposite corner. In the 800 x 600 example this one moves in by 224 and up by 72,
        // which leaves about 352 x 420.
        drag(frame.bottomRight(), frame.bottomRight() - QPoint(frame.width() * 28 / 100, frame.height() * 12 / 100));
        QApplication::processEvents();
        const QString path = QDir(render_util::renderDir()).filePath(QStringLiteral("image_editor_crop_") + tagOf(size) +
                                                                     QStringLiteral(".png"));
        page->grab().save(path);
        EXPECT_TRUE(QFileInfo::exists(path));
        QTest::mouseClick(page->findChild<QPushButton *>(QStringLiteral("imageEditorCancel")), Qt::LeftButton);
        // Cancelling yields no picture. The wait also lets the task end before the window and
        // navigator it runs in are destroyed.
        EXPECT_EQ(testing_support::awaitOrFail(std::move(task)), std::nullopt);
    }
}

} // namespace editors_render_test
