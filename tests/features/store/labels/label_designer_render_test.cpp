// Renders the label designer over a window of 1280x800 and 1920x1080 into the temp folder
// for a person to look at: a new template, an edited one with a QR code and its panel,
// and a drag in progress with its guides; a cheap check that the three columns and the
// top bar lie inside the designer.
#include "core/theme/app_theme.h"
#include "core/widgets/render_util.h"
#include "label_designer_fixture.h"

#include <QFileInfo>
#include <QScrollArea>

namespace label_designer_render_test {

using namespace label_designer_fixture;

namespace {

QString tagged(const char *what, QSize size) {
    return QStringLiteral("label_designer_%1_%2x%3").arg(QString::fromLatin1(what)).arg(size.width()).arg(size.height());
}

Json editedRow() {
    const Json objects = Json::array({
        {{"id", "obj_1"}, {"token", "{store_name}"}, {"title", "Store name"}, {"x", 1.5}, {"y", 1.5}, {"w", 30},
         {"h", 5}, {"font_mm", 3}, {"fontWeight", "bold"}, {"align", "left"}},
        {{"id", "obj_2"}, {"token", "{product_name}"}, {"title", "Product name"}, {"x", 1.5}, {"y", 7.5}, {"w", 30},
         {"h", 8}, {"font_mm", 2.5}, {"color", "#1565C0"}},
        {{"id", "obj_3"}, {"token", "{price}"}, {"title", "MRP"}, {"x", 1.5}, {"y", 17}, {"w", 30}, {"h", 6},
         {"font_mm", 3.5}, {"fontStyle", "italic"}, {"borderStyle", "solid"}, {"border_mm", 0.5},
         {"borderColor", "#D32F2F"}},
        {{"id", "obj_4"}, {"token", "{qr}"}, {"title", "QR code"}, {"x", 34}, {"y", 3}, {"w", 18}, {"h", 18},
         {"show_code_text", true}, {"create_from", "CUSTOM_TEXT"}, {"create_from_text", "SHELF-7"}},
        {{"id", "obj_5"}, {"token", "text"}, {"title", "Note"}, {"custom_text", "Best before 6 months from packing"},
         {"x", 34}, {"y", 22.5}, {"w", 20}, {"h", 5}, {"font_mm", 2}, {"align", "center"}},
    });
    return {{"id", 4},
            {"name", "Shelf 58x30"},
            {"width", 58.0},
            {"height", 30.0},
            {"labels_per_row", 1},
            {"fabric_json", Json{{"preset", "custom"}, {"print_mode", "label"}, {"objects", objects}}}};
}

// Nothing of a side column lies beyond its right edge, where it would be cut off.
void expectColumnsFit(LabelTemplateDesignerDialog *d) {
    QApplication::processEvents();
    for (const char *name : {"labelDesignerPalette", "labelDesignerPanel"}) {
        auto *area = d->findChild<QScrollArea *>(QLatin1String(name));
        ASSERT_NE(area, nullptr) << name;
        EXPECT_LE(area->widget()->width(), area->viewport()->width()) << name;
    }
}

void expectInside(QWidget *d, const char *name) {
    QWidget *w = d->findChild<QWidget *>(QLatin1String(name));
    ASSERT_NE(w, nullptr) << name;
    const QRect r(w->mapTo(d, QPoint(0, 0)), w->size());
    EXPECT_TRUE(d->rect().contains(r)) << name;
}

} // namespace

TEST(LabelDesignerRender, NewEditedAndDraggingAtTwoWindowSizes) {
    AppTheme::light().apply(qApp);
    for (const QSize size : {QSize(1280, 800), QSize(1920, 1080)}) {
        LabelDesignerFixture f;
        f.window.resize(size);
        QApplication::processEvents();

        LabelTemplateDesignerDialog *d = f.openDesigner();
        ASSERT_NE(d, nullptr);
        for (const char *name : {"labelDesignerTopBar", "labelDesignerPalette", "labelDesignerCanvas",
                                 "labelDesignerPanel", "labelCanvasStatus", "dialogSave"})
            expectInside(d, name);
        expectColumnsFit(d);
        EXPECT_GT(QFileInfo(render_util::saveComposite(&f.window, {d}, tagged("new", size))).size(), 0);
        d->reject();
        f.result();

        d = f.openDesigner(editedRow());
        ASSERT_NE(d, nullptr);
        // Each kind of object's fields fit the panel.
        for (const char *id : {"obj_1", "obj_5", "obj_4"}) {
            f.drag(d, f.centreOf(d, id), {});
            EXPECT_EQ(d->draft().selectedId, id);
            expectColumnsFit(d);
        }
        d->draft().zoom = 1.6;
        d->rebuild();
        EXPECT_GT(QFileInfo(render_util::saveComposite(&f.window, {d}, tagged("edited_qr", size))).size(), 0);
        // A text's styling: font, alignment, bold and italic, the swatches, the hex.
        f.drag(d, f.centreOf(d, "obj_2"), {});
        d->panel()->ensureWidgetVisible(LabelDesignerFixture::field(d, "labelObjectBorder"));
        EXPECT_GT(QFileInfo(render_util::saveComposite(&f.window, {d}, tagged("edited_text", size))).size(), 0);

        // The price dragged until its right edge meets the QR's left edge and its middle the QR's.
        d->draft().zoom = 1.0;
        d->rebuild();
        QWidget *view = LabelDesignerFixture::view(d);
        const QPoint from = f.at(d, 16, 20);
        QTest::mousePress(view, Qt::LeftButton, {}, from);
        QTest::mouseMove(view, from + QPoint(6, 2));
        QTest::mouseMove(view, from + QPoint(13, 5));
        EXPECT_EQ(d->draft().guides, (std::vector<LabelGuide>{{34, "v"}, {21, "h"}}));
        EXPECT_GT(QFileInfo(render_util::saveComposite(&f.window, {d}, tagged("dragging", size))).size(), 0);
        QTest::mouseRelease(view, Qt::LeftButton, {}, from + QPoint(13, 5));
    }
}

} // namespace label_designer_render_test
