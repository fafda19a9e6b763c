// The label designer's real widgets: the new and the edited template, the columns and
// what takes the focus, the keys on the designer and in a field, the pointer (select,
// drag with guides, resize by a handle, tap away), the panel's fields storing clamped
// values and following the model, the presets and Enter, Save and Cancel, and a walk that
// adds a QR code, drags it, test-prints and saves.
#include "core/widgets/pickers/pos_dropdown.h"
#include "label_designer_fixture.h"

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>

namespace label_designer_dialog_test {

using namespace label_designer_fixture;
using label_print::LabelPreviewModal;

namespace {

class LabelDesignerDialogTest : public ::testing::Test, public LabelDesignerFixture {};

QString statusOf(LabelTemplateDesignerDialog *d) { return d->canvas()->status()->text(); }

// Sends a key press to the focused widget, as a held key repeats it.
void pressKey(Qt::Key key, Qt::KeyboardModifiers mods = {}, bool autoRepeat = false) {
    QKeyEvent e(QEvent::KeyPress, key, mods, QString(), autoRepeat);
    QApplication::sendEvent(QApplication::focusWidget(), &e);
}

template <typename V> PosDropdownButton<V> *dropdownIn(QWidget *d, const char *name) {
    return static_cast<PosDropdownButton<V> *>(d->findChild<PosDropdownCore *>(QLatin1String(name)));
}

} // namespace

TEST_F(LabelDesignerDialogTest, ANewTemplateOpensInsideTheWindowWithTheBarcodeSelected) {
    LabelTemplateDesignerDialog *d = openDesigner();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), "Add Label Template");
    EXPECT_EQ(child<QLabel>(d, "labelDesignerTitle")->text(), "Add Label Template");
    EXPECT_EQ(d->geometry(), QRect(window.mapToGlobal(QPoint(0, 0)), window.size()).adjusted(16, 16, -16, -16));
    EXPECT_EQ(child<QWidget>(d, "labelDesignerPalette")->width(), 210);
    EXPECT_EQ(d->panel()->width(), 280);

    // The top bar, the palette and the canvas never take the focus.
    for (const char *name : {"dialogCancel", "labelDesignerTestPrint", "dialogSave", "labelCanvasDelete",
                             "labelCanvasZoom", "labelCanvasFit", "labelCanvasSnap", "labelCanvasGrid",
                             "labelCanvasArea", "labelCanvasView", "labelDesignerPalette"})
        EXPECT_EQ(child<QWidget>(d, name)->focusPolicy(), Qt::NoFocus) << name;
    QStringList groups;
    int paletteButtons = 0;
    for (QPushButton *b : d->findChildren<QPushButton *>()) {
        if (!b->objectName().startsWith("labelPalette_")) continue;
        ++paletteButtons;
        EXPECT_EQ(b->focusPolicy(), Qt::NoFocus);
    }
    for (QLabel *l : d->findChildren<QLabel *>("labelPaletteGroup")) groups << l->text();
    EXPECT_EQ(paletteButtons, 17);
    EXPECT_EQ(groups, (QStringList{"TEXT", "PRODUCT", "PRICE", "CODES", "DATES"}));

    // The template's texts and the selected barcode's fields.
    EXPECT_EQ(field(d, "labelTemplateName")->text(), "");
    EXPECT_EQ(field(d, "labelWidth")->text(), "50");
    EXPECT_EQ(field(d, "labelHeight")->text(), "25");
    EXPECT_EQ(field(d, "labelPerRow")->text(), "1");
    EXPECT_EQ(field(d, "labelTopMargin")->text(), "0");
    EXPECT_EQ(dropdownIn<QString>(d, "labelSizePreset")->currentText(), QString::fromUtf8("50x25 (50×25)"));
    EXPECT_EQ(dropdownIn<QString>(d, "labelPrintOn")->currentText(), "Label printer");
    EXPECT_EQ(child<QLabel>(d, "labelPanelSelected")->text(), "Selected: <b>Barcode</b>");
    EXPECT_EQ(field(d, "labelObjectX")->text(), "1.5");
    EXPECT_EQ(field(d, "labelObjectY")->text(), "11.0");
    EXPECT_EQ(field(d, "labelObjectW")->text(), "40.0");
    EXPECT_EQ(field(d, "labelObjectH")->text(), "14.0");
    auto *showValue = child<QCheckBox>(d, "labelObjectShowValue");
    EXPECT_TRUE(showValue->isVisible());
    EXPECT_TRUE(showValue->isChecked());
    EXPECT_EQ(showValue->text(), "Print value under barcode");
    EXPECT_FALSE(field(d, "labelObjectFont")->isVisible());   // a code styles no text
    EXPECT_FALSE(field(d, "labelObjectTitle")->isVisible());  // nor has a title to edit
    EXPECT_EQ(statusOf(d), QString::fromUtf8("Label 50.0 × 25.0 mm • 3 object(s) • Selected: Barcode • Grid 1.0 mm • "
                                             "Red guides while dragging"));

    // The size takes only digits and the point, and the canvas follows it at once.
    QLineEdit *width = field(d, "labelWidth");
    retype(width, "6x0");
    EXPECT_EQ(width->text(), "60");
    EXPECT_TRUE(statusOf(d).startsWith(QString::fromUtf8("Label 60.0 × 25.0 mm")));
    EXPECT_DOUBLE_EQ(view(d)->boxRect().width(), 300);
}

TEST_F(LabelDesignerDialogTest, AStoredRowOpensFromItsColumnsAndKeepsAnUnknownPreset) {
    const Json qr = {{"id", "obj_4"}, {"token", "{qr}"}, {"title", "QR code"}, {"x", 2}, {"y", 2}, {"w", 16}, {"h", 16}};
    const Json row = {{"id", 9},
                      {"name", "Shelf"},
                      {"width", 38.0},
                      {"height", 25},
                      {"labels_per_row", 1},
                      {"fabric_json", Json{{"preset", "roll_99"}, {"print_mode", "sheet"}, {"objects", {qr}}}.dump()}};
    LabelTemplateDesignerDialog *d = openDesigner(row);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(child<QLabel>(d, "labelDesignerTitle")->text(), "Edit Label Template");
    EXPECT_EQ(field(d, "labelWidth")->text(), "38.0");
    EXPECT_EQ(field(d, "labelTemplateName")->text(), "Shelf");
    EXPECT_EQ(dropdownIn<QString>(d, "labelSizePreset")->currentText(), "Custom size");
    EXPECT_EQ(dropdownIn<QString>(d, "labelPrintOn")->currentText(), "A4 sheet");
    ASSERT_EQ(d->draft().objects.size(), 1u);  // nothing added to a stored row
    EXPECT_TRUE(child<QLabel>(d, "labelPanelHint")->isVisible());
    EXPECT_EQ(child<QLabel>(d, "labelPanelHint")->text(), "Click an object to edit it.");
    EXPECT_FALSE(child<QPushButton>(d, "labelCanvasDelete")->isEnabled());
    QTest::mouseClick(child<QPushButton>(d, "dialogSave"), Qt::LeftButton);
    const std::optional<Json> saved = result();
    ASSERT_TRUE(saved);
    EXPECT_EQ((*saved)["id"], 9);
    EXPECT_EQ((*saved)["preset"], "roll_99");
    EXPECT_EQ((*saved)["width"], 38.0);
    EXPECT_EQ((*saved)["fabric_json"]["objects"][0]["id"], "obj_4");
}

TEST_F(LabelDesignerDialogTest, KeysMoveDeleteAndEscOnTheDesignerButNotInAField) {
    LabelTemplateDesignerDialog *d = openDesigner();
    ASSERT_NE(d, nullptr);
    const LabelCanvasObject *barcode = object(d, "obj_3");
    // Snap on with the 1 mm grid: 1 mm steps.
    pressKey(Qt::Key_Right);
    EXPECT_DOUBLE_EQ(barcode->x, 2.5);
    EXPECT_EQ(field(d, "labelObjectX")->text(), "2.5");
    QTest::mouseClick(child<QCheckBox>(d, "labelCanvasSnap"), Qt::LeftButton);
    EXPECT_FALSE(d->draft().snap);
    EXPECT_EQ(QApplication::focusWidget(), d->focusNode());
    pressKey(Qt::Key_Right);
    EXPECT_DOUBLE_EQ(barcode->x, 3.0);
    pressKey(Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_DOUBLE_EQ(barcode->x, 4.0);
    // A held key moves once.
    pressKey(Qt::Key_Left);
    pressKey(Qt::Key_Left, {}, true);
    pressKey(Qt::Key_Left, {}, true);
    EXPECT_DOUBLE_EQ(barcode->x, 3.5);

    // In a field, Delete and Backspace edit the text and leave the object alone.
    QLineEdit *x = field(d, "labelObjectX");
    x->setFocus();
    x->end(false);
    QTest::keyClick(x, Qt::Key_Backspace);
    QTest::keyClick(x, Qt::Key_Backspace);  // "3": stored
    QTest::keyClick(x, Qt::Key_Home);
    QTest::keyClick(x, Qt::Key_Delete);  // "": changes nothing
    QTest::keyClick(x, Qt::Key_Left);
    EXPECT_EQ(x->text(), "");
    EXPECT_EQ(d->draft().objects.size(), 3u);
    EXPECT_EQ(d->draft().selectedId, "obj_3");
    EXPECT_DOUBLE_EQ(barcode->x, 3);

    // Back on the canvas: Esc clears the selection, then closes the designer.
    drag(d, centreOf(d, "obj_3"), {});
    EXPECT_EQ(QApplication::focusWidget(), d->focusNode());
    EXPECT_EQ(x->text(), "3.0");  // left after typing: shows the stored value again
    pressKey(Qt::Key_Escape);
    EXPECT_FALSE(d->draft().selectedId);
    EXPECT_TRUE(d->isVisible());
    pressKey(Qt::Key_Backspace);  // nothing selected: nothing goes
    EXPECT_EQ(d->draft().objects.size(), 3u);
    pressKey(Qt::Key_Escape);
    EXPECT_FALSE(result());

    // Delete and Backspace take the selected object.
    d = openDesigner();
    ASSERT_NE(d, nullptr);
    pressKey(Qt::Key_Delete);
    pressKey(Qt::Key_Backspace);  // the selection went with the object
    EXPECT_EQ(d->draft().objects.size(), 2u);
    EXPECT_FALSE(child<QPushButton>(d, "labelCanvasDelete")->isEnabled());
}

TEST_F(LabelDesignerDialogTest, PointerSelectsDragsWithGuidesResizesAndTapsAway) {
    LabelTemplateDesignerDialog *d = openDesigner();
    ASSERT_NE(d, nullptr);
    const LabelCanvasObject *price = object(d, "obj_2");
    const LabelBox before{price->x, price->y, price->w, price->h};
    // The barcode lies over the price's lower half, its top handle over the upper edge.
    const auto onPrice = [&] { return at(d, price->x + price->w / 2, 10); };

    // A press and release within 3 px selects without moving.
    drag(d, onPrice(), QPoint(1, 1));
    EXPECT_EQ(d->draft().selectedId, "obj_2");
    EXPECT_EQ((LabelBox{price->x, price->y, price->w, price->h}), before);
    EXPECT_EQ(child<QLabel>(d, "labelPanelSelected")->text(), "Selected: <b>Selling price</b>");

    // Snapping off: a 20 px drag at zoom 1.0 moves 4 mm, and the X field follows.
    d->draft().snap = false;
    d->rebuild();
    drag(d, onPrice(), QPoint(20, 0));
    EXPECT_DOUBLE_EQ(price->x, 5.5);
    EXPECT_EQ(field(d, "labelObjectX")->text(), "5.5");
    EXPECT_DOUBLE_EQ(price->y, before.y);

    // Snapping on, grid off: the centre near the label's centre jumps there under a guide.
    QTest::mouseClick(child<QCheckBox>(d, "labelCanvasSnap"), Qt::LeftButton);
    emit dropdownIn<double>(d, "labelCanvasGrid")->activated(0);  // "Off"
    EXPECT_EQ(d->draft().gridMm, 0);
    EXPECT_FALSE(statusOf(d).contains("Grid"));
    // The centre at 17.5 + 7.3 = 24.8 mm: within 0.45 mm of 25.
    const QPoint from = onPrice();
    drag(d, from, QPoint(36, 0), 4, /*release=*/false);
    EXPECT_DOUBLE_EQ(price->x, 13);
    // The middle of the price also meets the barcode's top edge.
    EXPECT_DOUBLE_EQ(price->y, 8.5);
    ASSERT_EQ(d->draft().guides.size(), 2u);
    EXPECT_EQ(d->draft().guides[0], (LabelGuide{25, "v"}));
    EXPECT_EQ(d->draft().guides[1], (LabelGuide{11, "h"}));
    const QImage shown = view(d)->grab().toImage();
    const int guideX = at(d, 25, 0).x();
    int dashed = 0;
    for (int y = at(d, 0, 0).y(); y < at(d, 0, 25).y(); ++y) dashed += shown.pixel(guideX, y) == label_canvas::paint::guideColor().rgba();
    EXPECT_GT(dashed, 40);  // 4 of every 7 px of the 125 px line
    QTest::mouseRelease(view(d), Qt::LeftButton, {}, from + QPoint(36, 0));
    QApplication::processEvents();
    EXPECT_TRUE(d->draft().guides.empty());
    EXPECT_DOUBLE_EQ(price->x, 13);

    // The "e" handle resizes; no guides while resizing.
    const QPoint east = view(d)->handleRect(*price, "e").center().toPoint();
    drag(d, east, QPoint(10, 0));
    EXPECT_DOUBLE_EQ(price->w, 26);
    EXPECT_DOUBLE_EQ(price->x, 13);
    // The "nw" handle past the opposite corner stops at 3 mm.
    drag(d, view(d)->handleRect(*price, "nw").center().toPoint(), QPoint(400, 400));
    EXPECT_DOUBLE_EQ(price->w, 3);
    EXPECT_DOUBLE_EQ(price->h, 3);

    // A tap on the grey ground does nothing; one on the empty label clears the selection.
    drag(d, at(d, 0, 0) - QPoint(14, 14), {});
    EXPECT_EQ(d->draft().selectedId, "obj_2");
    drag(d, at(d, 47, 5), {});
    EXPECT_FALSE(d->draft().selectedId);
    EXPECT_EQ(QApplication::focusWidget(), d->focusNode());
    EXPECT_FALSE(child<QWidget>(d, "labelPanelObject")->isVisible());
}

TEST_F(LabelDesignerDialogTest, PanelFieldsStoreClampedAndFollowTheModel) {
    LabelTemplateDesignerDialog *d = openDesigner();
    ASSERT_NE(d, nullptr);
    const LabelCanvasObject *barcode = object(d, "obj_3");
    QLineEdit *x = field(d, "labelObjectX");
    retype(x, "60");
    EXPECT_DOUBLE_EQ(barcode->x, 50);
    EXPECT_EQ(x->text(), "60");  // typed text stays while typing
    QTest::keyClick(x, Qt::Key_Return);  // Enter: on to Y
    EXPECT_EQ(QApplication::focusWidget(), field(d, "labelObjectY"));
    ASSERT_TRUE(pollUntil([&] { return x->text() == "50.0"; }));
    retype(field(d, "labelObjectW"), "0");
    EXPECT_DOUBLE_EQ(barcode->w, 1);
    retype(field(d, "labelObjectValueGap"), "9");
    EXPECT_DOUBLE_EQ(barcode->codeTextPaddingMm, 8);
    QTest::keyClicks(field(d, "labelObjectY"), "x");  // not a number: nothing changes
    EXPECT_DOUBLE_EQ(barcode->y, 11);
    // Unticking the value hides its gap.
    QTest::mouseClick(child<QCheckBox>(d, "labelObjectShowValue"), Qt::LeftButton);
    EXPECT_FALSE(barcode->showCodeText);
    EXPECT_FALSE(field(d, "labelObjectValueGap")->isVisible());

    // A QR code from the palette: its W also sets H, and H follows in its field at once.
    QTest::mouseClick(child<QPushButton>(d, "labelPalette_qr"), Qt::LeftButton);
    ASSERT_EQ(d->draft().objects.size(), 4u);
    const LabelCanvasObject *qr = &d->draft().objects.back();
    EXPECT_EQ(child<QCheckBox>(d, "labelObjectShowValue")->text(), "Print value under QR");
    retype(field(d, "labelObjectW"), "20");
    EXPECT_DOUBLE_EQ(qr->w, 20);
    EXPECT_DOUBLE_EQ(qr->h, 20);
    EXPECT_EQ(field(d, "labelObjectH")->text(), "20.0");
    // Code source by type-ahead: "Custom SKU", then "Custom text" shows its field.
    auto *source = dropdownIn<QString>(d, "labelObjectCodeSource");
    source->setFocus();
    QTest::keyClick(source, Qt::Key_C);
    QTest::keyClick(source, Qt::Key_C);
    EXPECT_EQ(qr->createFrom, "CUSTOM_TEXT");
    QLineEdit *custom = field(d, "labelObjectCustomCode");
    ASSERT_TRUE(custom->isVisible());
    retype(custom, "SHELF-7");
    EXPECT_EQ(qr->createFromText, "SHELF-7");

    // The product name: font, bold, swatch, hex, border, title.
    drag(d, centreOf(d, "obj_1"), {});
    const LabelCanvasObject *name = object(d, "obj_1");
    EXPECT_EQ(field(d, "labelObjectX")->text(), "1.5");  // another object's values
    EXPECT_EQ(field(d, "labelObjectW")->text(), "40.0");
    retype(field(d, "labelObjectFont"), "50");
    EXPECT_DOUBLE_EQ(name->fontMm, 40);
    auto *bold = child<QToolButton>(d, "labelObjectBold");
    EXPECT_TRUE(bold->isChecked());
    QTest::mouseClick(bold, Qt::LeftButton);
    EXPECT_EQ(name->fontWeight, "normal");
    EXPECT_FALSE(bold->isChecked());
    QTest::mouseClick(child<QToolButton>(d, "labelObjectItalic"), Qt::LeftButton);
    EXPECT_EQ(name->fontStyle, "italic");
    QTest::mouseClick(child<QWidget>(d, "labelSwatch_D32F2F"), Qt::LeftButton);
    EXPECT_EQ(name->color, "#D32F2F");
    EXPECT_EQ(field(d, "labelObjectColorHex")->text(), "#D32F2F");
    retype(field(d, "labelObjectColorHex"), "abc");
    EXPECT_EQ(name->color, "#abc");
    retype(field(d, "labelObjectColorHex"), "");
    EXPECT_EQ(name->color, "#abc");  // empty: nothing changes
    retype(field(d, "labelObjectBorder"), "12");
    EXPECT_DOUBLE_EQ(name->borderMm, 10);
    auto *borderStyle = dropdownIn<QString>(d, "labelObjectBorderStyle");
    borderStyle->setFocus();
    QTest::keyClick(borderStyle, Qt::Key_D);
    EXPECT_EQ(name->borderStyle, "dashed");
    EXPECT_EQ(borderStyle->currentText(), "Dashed");
    retype(field(d, "labelObjectTitle"), "Item");
    EXPECT_EQ(name->title, "Item");
    EXPECT_TRUE(statusOf(d).contains("Selected: Item"));
    EXPECT_FALSE(child<QWidget>(d, "labelObjectText")->isVisible());

    // A text object: its text over up to three lines and a title that does not print.
    QTest::mouseClick(child<QPushButton>(d, "labelPalette_text"), Qt::LeftButton);
    auto *text = child<QPlainTextEdit>(d, "labelObjectText");
    ASSERT_TRUE(text->isVisible());
    EXPECT_EQ(text->toPlainText(), "Text");
    EXPECT_TRUE(field(d, "labelObjectTitleOpt")->isVisible());
    EXPECT_FALSE(field(d, "labelObjectTitle")->isVisible());
    text->setFocus();
    text->selectAll();
    QTest::keyClicks(text, "Fresh");
    EXPECT_EQ(d->draft().objects.back().customText, "Fresh");

    // "Delete object" leaves the designer's keys working.
    QTest::mouseClick(child<QPushButton>(d, "labelDeleteObject"), Qt::LeftButton);
    EXPECT_EQ(d->draft().objects.size(), 4u);
    EXPECT_EQ(QApplication::focusWidget(), d->focusNode());
    EXPECT_TRUE(child<QLabel>(d, "labelPanelHint")->isVisible());
}

TEST_F(LabelDesignerDialogTest, PresetsFillTheSizeAndEnterWalksTheFields) {
    LabelTemplateDesignerDialog *d = openDesigner();
    ASSERT_NE(d, nullptr);
    // Tab from the canvas goes to the panel's first field.
    QTest::keyClick(d->focusNode(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), field(d, "labelTemplateName"));
    auto *preset = dropdownIn<QString>(d, "labelSizePreset");
    preset->setFocus();
    QTest::keyClick(preset, Qt::Key_T);
    EXPECT_EQ(d->draft().preset, "thermal58");
    EXPECT_EQ(field(d, "labelWidth")->text(), "58");
    EXPECT_EQ(field(d, "labelHeight")->text(), "40");
    EXPECT_EQ(field(d, "labelPerRow")->text(), "1");
    retype(field(d, "labelWidth"), "60");
    EXPECT_EQ(preset->currentText(), QString::fromUtf8("thermal58 (58×40)"));
    EXPECT_TRUE(statusOf(d).startsWith(QString::fromUtf8("Label 60.0 × 40.0 mm")));
    // Enter moves from field to field.
    QTest::keyClick(field(d, "labelWidth"), Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), field(d, "labelHeight"));
    QTest::keyClick(field(d, "labelHeight"), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(QApplication::focusWidget(), field(d, "labelPerRow"));
    QTest::keyClick(field(d, "labelPerRow"), Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), field(d, "labelHGap"));
    auto *printOn = dropdownIn<QString>(d, "labelPrintOn");
    printOn->setFocus();
    QTest::keyClick(printOn, Qt::Key_A);
    EXPECT_EQ(d->draft().printMode, "sheet");
}

TEST_F(LabelDesignerDialogTest, SaveNeedsANameAndCancelDropsTheEdits) {
    LabelTemplateDesignerDialog *d = openDesigner();
    ASSERT_NE(d, nullptr);
    retype(field(d, "labelTemplateName"), "   ");
    QTest::mouseClick(child<QPushButton>(d, "dialogSave"), Qt::LeftButton);
    ASSERT_TRUE(snacks.last());
    EXPECT_EQ(snacks.last()->text, "Please enter a template name");
    EXPECT_EQ(snacks.last()->duration.count(), 4000);
    EXPECT_TRUE(d->isVisible());
    retype(field(d, "labelTemplateName"), " Shelf ");
    QTest::mouseClick(child<QPushButton>(d, "dialogSave"), Qt::LeftButton);
    const std::optional<Json> saved = result();
    ASSERT_TRUE(saved);
    EXPECT_EQ((*saved)["name"], "Shelf");
    EXPECT_FALSE(saved->contains("id"));

    d = openDesigner();
    ASSERT_NE(d, nullptr);
    retype(field(d, "labelTemplateName"), "Changed");
    QTest::mouseClick(child<QPushButton>(d, "labelPalette_brand"), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>(d, "dialogCancel"), Qt::LeftButton);
    EXPECT_FALSE(result());

    // A context already gone opens nothing.
    QPointer<QWidget> gone = new QWidget(window.centralWidget());
    delete gone.data();
    EXPECT_FALSE(testing_support::awaitOrFail(LabelTemplateDesignerDialog::open(gone, std::nullopt)));
}

TEST_F(LabelDesignerDialogTest, WalkAddsAQrDragsItTestPrintsAndSaves) {
    LabelTemplateDesignerDialog *d = openDesigner();
    ASSERT_NE(d, nullptr);
    QTest::mouseClick(child<QPushButton>(d, "labelPalette_qr"), Qt::LeftButton);
    ASSERT_EQ(d->draft().objects.size(), 4u);
    const std::string qrId = d->draft().objects.back().id;
    EXPECT_EQ(d->draft().selectedId, qrId);
    EXPECT_DOUBLE_EQ(object(d, qrId)->y, 9);  // under the barcode, held on the label
    // Dragged right by 30 mm and up by 20: it stops at the top and lands on the grid.
    drag(d, centreOf(d, qrId), QPoint(150, -100), 6);
    const LabelCanvasObject *qr = object(d, qrId);
    EXPECT_DOUBLE_EQ(qr->x, 32);
    EXPECT_DOUBLE_EQ(qr->y, 0);
    QTest::keyClicks(field(d, "labelTemplateName"), "Shelf");

    QTest::mouseClick(child<QPushButton>(d, "labelDesignerTestPrint"), Qt::LeftButton);
    auto *preview = waitForDialog<LabelPreviewModal>();
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->windowTitle(), "Test Print Label");
    EXPECT_EQ(preview->parentWidget(), d);
    EXPECT_EQ(json_util::get(preview->args().templateRow, "name"), "Shelf");
    ASSERT_TRUE(waitReady(preview));
    QTest::mouseClick(preview->findChild<QPushButton *>("labelPrintNowButton"), Qt::LeftButton);
    ASSERT_TRUE(pollUntil([] { return !shownDialog<LabelPreviewModal>(); }));
    ASSERT_EQ(service->jobs.size(), 1u);
    EXPECT_EQ(service->jobs[0].jobName, "label_test");
    EXPECT_TRUE(d->isVisible());  // the designer stays under the print

    QTest::mouseClick(child<QPushButton>(d, "dialogSave"), Qt::LeftButton);
    const std::optional<Json> saved = result();
    ASSERT_TRUE(saved);
    EXPECT_EQ((*saved)["name"], "Shelf");
    const Json &objects = (*saved)["fabric_json"]["objects"];
    ASSERT_EQ(objects.size(), 4u);
    EXPECT_EQ(objects[3]["token"], "{qr}");
    EXPECT_EQ(objects[3]["w"], objects[3]["h"]);
    EXPECT_EQ(objects[3]["x"], 32.0);

    // Cancel after edits gives nothing.
    d = openDesigner();
    ASSERT_NE(d, nullptr);
    QTest::mouseClick(child<QPushButton>(d, "labelPalette_qr"), Qt::LeftButton);
    drag(d, centreOf(d, d->draft().objects.back().id), QPoint(40, 0));
    QTest::mouseClick(child<QPushButton>(d, "dialogCancel"), Qt::LeftButton);
    EXPECT_FALSE(result());
}

} // namespace label_designer_dialog_test
