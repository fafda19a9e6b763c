// The label designer without its widgets: the panel's stores and their clamps, the preset
// choice, the test-print row, snapping to the grid and to targets with guides, resizing
// by a handle, keeping objects inside the label, the pointer's press-drag-release, the
// keys, the status line, and what the grid and the guides paint.
#include "features/store/labels/label_canvas_geometry.h"
#include "features/store/labels/label_designer_canvas.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace label_designer_canvas_test {

using label_template_designer::LabelTemplateDraft;
using namespace label_canvas;

namespace {

// With no stored row, open gives a 50 x 25 label with snapping on, a 1 mm grid and three starter
// objects, obj_1 to obj_3, the last of them the barcode, which is selected. The tests below build
// on these values.
LabelTemplateDraft fresh() { return LabelTemplateDraft::open(std::nullopt); }

// A draft holding one object, selected, on a 50 x 25 label.
LabelTemplateDraft withOne(const std::string &token, LabelBox box, bool snap = false, double grid = 0) {
    LabelTemplateDraft d = fresh();
    // The starter objects have to go because their edges would count as alignment targets for
    // snapPosition, and the expected positions would shift. The label's size texts stay as open
    // set them.
    d.objects.clear();
    LabelCanvasObject o;
    o.id = "obj_1";
    o.token = token;
    o.title = token == "{qr}" ? "QR code" : "Text";
    o.x = box.x;
    o.y = box.y;
    o.w = box.w;
    o.h = box.h;
    d.objects.push_back(o);
    d.selectedId = o.id;
    // These replace the snapping and 1 mm grid that a fresh draft starts with. With both off by
    // default, a position such as 1.7 stays readable after a move instead of being rounded.
    d.snap = snap;
    d.gridMm = grid;
    return d;
}

// Copies the sides by value, so a box taken before an action still holds the old numbers
// afterwards.
LabelBox boxOf(const LabelCanvasObject &o) { return {o.x, o.y, o.w, o.h}; }

} // namespace

// Each row makes one store on a new draft and then compares the whole box, font, border and gap,
// so a store that also touched a neighbouring field would show up.
TEST(LabelDesignerDraft, PanelNumbersAreStoredClampedToTheLabel) {
    struct Case {
        const char *what;
        std::string token;
        LabelPanelNumber field;
        std::string typed;
        LabelBox box;  // after the store
        // Rows that do not store these expect 2.5, 0 and 1, the defaults of an object, since
        // withOne sets none of the three.
        double font, border, gap;
    };
    // The typed position is bounded by the label's size alone: 60 becomes 50 even though the
    // object is 28 wide. Dragging differs, as it takes the object's size off the limit. Likewise a
    // typed side may go down to 1 mm, while clampObjectBox holds it at 3.
    const LabelBox start{1.5, 2, 28, 6};
    const std::vector<Case> cases = {
        {"x past the label", "text", LabelPanelNumber::x, "60", {50, 2, 28, 6}, 2.5, 0, 1},
        {"negative y", "text", LabelPanelNumber::y, " -3 ", {1.5, 0, 28, 6}, 2.5, 0, 1},
        {"w of 0", "text", LabelPanelNumber::w, "0", {1.5, 2, 1, 6}, 2.5, 0, 1},
        {"h past the label", "text", LabelPanelNumber::h, "99", {1.5, 2, 28, 25}, 2.5, 0, 1},
        {"a QR's w keeps it square", "{qr}", LabelPanelNumber::w, "20", {1.5, 2, 20, 20}, 2.5, 0, 1},
        {"a QR's h keeps it square", "{qr}", LabelPanelNumber::h, "12.5", {1.5, 2, 12.5, 12.5}, 2.5, 0, 1},
        {"font above 40", "text", LabelPanelNumber::font, "50", start, 40, 0, 1},
        {"font below 1", "text", LabelPanelNumber::font, "0.2", start, 1, 0, 1},
        {"border above 10", "text", LabelPanelNumber::border, "12", start, 2.5, 10, 1},
        {"value gap above 8", "{barcode}", LabelPanelNumber::valueGap, "9", start, 2.5, 0, 8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        LabelTemplateDraft d = withOne(c.token, start);
        // True means that the text was read as a number and stored, even where clamping changed
        // it. Spaces around the number are accepted, as in " -3 ".
        EXPECT_TRUE(d.storeNumber(c.field, c.typed));
        const LabelCanvasObject &o = d.objects[0];
        EXPECT_EQ(boxOf(o), c.box);
        EXPECT_EQ(o.fontMm, c.font);
        EXPECT_EQ(o.borderMm, c.border);
        EXPECT_EQ(o.codeTextPaddingMm, c.gap);
    }
    // A text that does not read changes nothing; neither does a store without a selection.
    LabelTemplateDraft d = withOne("text", start);
    // "1,5" is refused as a whole and not read as 1, so the comma does not work as a decimal sign
    // here.
    for (const char *typed : {"", "abc", "1,5", "--2"}) EXPECT_FALSE(d.storeNumber(LabelPanelNumber::x, typed)) << typed;
    EXPECT_EQ(boxOf(d.objects[0]), start);
    d.selectedId.reset();
    EXPECT_FALSE(d.storeNumber(LabelPanelNumber::x, "5"));
    // The typed label size counts at once.
    d.selectedId = "obj_1";
    d.texts.width = "30";
    // 45 would fit the 50 mm label, so a result of 30 can come only from the width text set just
    // above.
    EXPECT_TRUE(d.storeNumber(LabelPanelNumber::x, "45"));
    EXPECT_EQ(d.objects[0].x, 30);
}

TEST(LabelDesignerDraft, ColourHexGetsItsHashAndAnEmptyTextChangesNothing) {
    LabelTemplateDraft d = withOne("text", {1, 1, 10, 5});
    EXPECT_TRUE(d.storeColorHex("abc"));
    EXPECT_EQ(d.objects[0].color, "#abc");
    // The text is trimmed first, and a hash already present is not doubled.
    EXPECT_TRUE(d.storeColorHex("  #D32F2F "));
    EXPECT_EQ(d.objects[0].color, "#D32F2F");
    EXPECT_TRUE(d.storeColorHex("zz"));  // stored as typed; shown in the fallback colour
    EXPECT_EQ(d.objects[0].color, "#zz");
    // Trimming leaves nothing, so the store reports false and the last colour remains. Without
    // this rule the object would end up with a bare hash.
    EXPECT_FALSE(d.storeColorHex("   "));
    EXPECT_EQ(d.objects[0].color, "#zz");
}

TEST(LabelDesignerDraft, PresetsFillTheSizeAndCustomFillsNothing) {
    LabelTemplateDraft d = fresh();
    d.choosePreset("thermal58");
    EXPECT_EQ(d.preset, "thermal58");
    EXPECT_EQ(d.texts.width, "58");
    EXPECT_EQ(d.texts.height, "40");
    EXPECT_EQ(d.texts.perRow, "1");
    d.texts.width = "60";  // typed afterwards: the key stays
    // The result carries the key of the last chosen preset, even though the width no longer
    // matches that preset's 58.
    EXPECT_EQ(d.buildResult()["preset"], "thermal58");
    // Choosing custom replaces the key alone: 60 was typed and 40 came from thermal58, and both
    // stay.
    d.choosePreset("custom");
    EXPECT_EQ(d.preset, "custom");
    EXPECT_EQ(d.texts.width, "60");
    EXPECT_EQ(d.texts.height, "40");
}

TEST(LabelDesignerDraft, DeletingTheSelectionTakesTheDragAndGuidesWithIt) {
    LabelTemplateDraft d = fresh();
    // The drag state is set by hand as if obj_3, the selected object, were being moved. Left in
    // place after the deletion, the id would name an object that is no longer in the list.
    d.drag.dragId = "obj_3";
    d.drag.dragMoved = true;
    d.guides = {{25, "v"}};
    d.deleteSelected();
    ASSERT_EQ(d.objects.size(), 2u);
    EXPECT_FALSE(d.selectedId);
    EXPECT_FALSE(d.drag.dragId);
    EXPECT_FALSE(d.drag.dragMoved);
    EXPECT_TRUE(d.guides.empty());
    d.deleteSelected();  // nothing selected: nothing goes
    EXPECT_EQ(d.objects.size(), 2u);
}

TEST(LabelDesignerDraft, TestPrintRowNamesAnUnnamedTemplate) {
    LabelTemplateDraft d = fresh();
    d.texts.name = "   ";
    d.texts.perRow = "3";
    const Json row = d.testPrintRow();
    std::vector<std::string> keys;
    for (auto it = row.begin(); it != row.end(); ++it) keys.push_back(it.key());
    // The expected keys are not in alphabetical order, so this comparison also fixes the order of
    // the columns, which Json keeps as they were inserted.
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "unit", "width", "height", "labels_per_row", "t_margin",
                                              "l_margin", "h_gap", "v_gap", "preset", "print_mode", "fabric_json"}));
    // The id column is present but null for a template that has no stored row.
    EXPECT_TRUE(row["id"].is_null());
    // The three spaces count as blank after trimming, so the row gets the fallback name, while the
    // document inside it holds the empty name.
    EXPECT_EQ(row["name"], "Test Label");
    EXPECT_EQ(row["print_mode"], "sheet");
    EXPECT_EQ(row["fabric_json"]["objects"].size(), 3u);
    EXPECT_EQ(row["fabric_json"]["name"], "");  // the document keeps what was typed

    // A null document must still open. The id and name then come from the row's own columns.
    Json stored = {{"id", 12}, {"name", "Shelf"}, {"fabric_json", nullptr}};
    const Json edited = LabelTemplateDraft::open(stored).testPrintRow();
    EXPECT_EQ(edited["id"], 12);
    EXPECT_EQ(edited["name"], "Shelf");
}

TEST(LabelDesignerDraft, AnIdWhoseDigitsPass64BitsCountsZero) {
    // The next id is one above the highest number in use. Twenty nines exceed the largest 64-bit
    // value, about 1.8e19, so that id counts as 0, obj_3 gives 3, and the next is 4. The odd id
    // must neither make opening fail nor push the counter up.
    const Json doc = {{"objects", Json::array({{{"id", "obj_99999999999999999999"}}, {{"id", "obj_3"}}})}};
    const LabelTemplateDraft d = LabelTemplateDraft::open(Json{{"id", 1}, {"fabric_json", doc}});
    EXPECT_EQ(d.nextId, 4);
}

TEST(LabelCanvasGeometry, SnapMmRoundsToTheGridWithHalvesAwayFromZero) {
    struct Case {
        bool snap;
        double grid, value, want;
    };
    // The value is counted in grid steps, rounded and turned back into mm: 1.76 on a 0.5 grid is
    // 3.52 steps, so 4 steps, so 2. A grid of 0 has no steps to count and returns the value as it
    // came, as does snapping switched off.
    for (const Case &c : std::vector<Case>{{true, 1, 2.5, 3},
                                           {true, 1, -2.5, -3},
                                           {true, 1, 2.49, 2},
                                           {true, 0.5, 0.25, 0.5},
                                           {true, 0.5, 0.74, 0.5},
                                           {true, 0.5, 1.76, 2},
                                           {true, 0, 2.3, 2.3},
                                           {false, 1, 2.3, 2.3}}) {
        LabelTemplateDraft d = fresh();
        d.snap = c.snap;
        d.gridMm = c.grid;
        EXPECT_DOUBLE_EQ(snapMm(d, c.value), c.want) << c.value << " on " << c.grid << (c.snap ? "" : " snap off");
    }
}

TEST(LabelCanvasGeometry, SnapPositionPullsEdgesAndCentresOntoTargets) {
    struct Case {
        const char *what;
        bool snap;
        double grid;
        std::vector<LabelBox> others;
        LabelBox moved;  // the object's size, and where the drag proposes it
        double wantX, wantY;
        std::vector<LabelGuide> guides;
    };
    // On each axis the start, centre and end of the moved box are compared with the targets, and
    // the closest pair within reach shifts the box. In the first row the centre is 19.7 + 5 =
    // 24.7, 0.3 short of 25, so x becomes 20; at 19.4 the gap is 0.6 and nothing happens. In the
    // tie, 25.25 lies 0.25 from both 25 and 25.5, and the label's own target comes first. With a
    // grid, 19.7 is first rounded to 20, and the centre then meets 25 exactly, which still gives a
    // guide.
    const std::vector<Case> cases = {
        {"centre onto the label's centre", true, 0, {}, {19.7, 5.3, 10, 5}, 20, 5.3, {{25, "v"}}},
        {"too far to pull", true, 0, {}, {19.4, 5.3, 10, 5}, 19.4, 5.3, {}},
        {"snapping off follows exactly", false, 1, {}, {19.7, 5.3, 10, 5}, 19.7, 5.3, {}},
        {"start edge onto another's right edge", true, 0, {{30, 5, 10, 5}}, {39.8, 16.1, 5, 3}, 40, 16.1, {{40, "v"}}},
        {"both axes, v first", true, 0, {}, {0.3, 24.6, 10, 0.5}, 0, 24.5, {{0, "v"}, {25, "h"}}},
        {"a tie keeps the earlier target", true, 0, {{25.5, 16, 4, 4}}, {25.25, 5.3, 10, 5}, 25, 5.3, {{25, "v"}}},
        {"a later, closer target wins", true, 0, {{25.3, 16, 4, 4}}, {25.25, 5.3, 10, 5}, 25.3, 5.3, {{25.3, "v"}}},
        {"the grid first, then the centre", true, 1, {}, {19.7, 9.9, 10, 5}, 20, 10, {{25, "v"}, {12.5, "h"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The object stays at 0, 0 because snapPosition takes the proposed place as arguments and
        // reads just the size from the object. It also must not align to itself: in the first row
        // its own lower edge at 5 is 0.3 from the proposed 5.3, near enough to pull, yet y is
        // expected to stay 5.3.
        LabelTemplateDraft d = withOne("text", {0, 0, c.moved.w, c.moved.h}, c.snap, c.grid);
        for (size_t i = 0; i < c.others.size(); ++i) {
            LabelCanvasObject o;
            o.id = "other_" + std::to_string(i);
            o.x = c.others[i].x;
            o.y = c.others[i].y;
            o.w = c.others[i].w;
            o.h = c.others[i].h;
            d.objects.push_back(o);
        }
        const SnappedPosition p = snapPosition(d, d.objects[0], c.moved.x, c.moved.y);
        EXPECT_NEAR(p.x, c.wantX, 1e-9);
        EXPECT_NEAR(p.y, c.wantY, 1e-9);
        // A fatal check, because the loop below indexes p.guides by the expected count and would
        // read past the end of a shorter list.
        ASSERT_EQ(p.guides.size(), c.guides.size());
        for (size_t i = 0; i < c.guides.size(); ++i) {
            EXPECT_NEAR(p.guides[i].at, c.guides[i].at, 1e-9);
            EXPECT_EQ(p.guides[i].axis, c.guides[i].axis);
        }
    }
}

TEST(LabelCanvasGeometry, ResizeByHandleKeepsAQrSquareAndItsOppositeCorner) {
    struct Case {
        const char *what;
        std::string dir;
        double dx, dy;
        bool square;
        double grid;
        LabelBox want;
    };
    // The right edge is at 26 and the lower edge at 21. Handles on the left or top must leave
    // these where they are.
    const LabelBox qr{10, 5, 16, 16};
    // A square takes the larger of the two new sides, then x or y is worked out again from the
    // fixed edge. For "nw" with 2, 3 the sides become 14 and 13, so both are 14, and y is 21 - 14
    // = 7 instead of 8. With a grid the rounding comes before this: 16.6 becomes 17, and the
    // height follows from 16 to 17. For "e" the vertical travel of 9 is ignored.
    const std::vector<Case> cases = {
        {"qr from w keeps its right edge", "w", -4, 0, true, 0, {6, 5, 20, 20}},
        {"qr from nw keeps its lower right corner", "nw", 2, 3, true, 0, {12, 7, 14, 14}},
        {"qr from se grows to the larger side", "se", 1, 3, true, 0, {10, 5, 19, 19}},
        {"qr from n grows upwards", "n", 0, -2, true, 0, {10, 3, 18, 18}},
        {"text from e", "e", 2.3, 9, false, 0, {10, 5, 18.3, 16}},
        {"text from sw", "sw", 1, 1, false, 0, {11, 5, 15, 17}},
        {"grid rounds the sides", "e", 2.3, 0, false, 1, {10, 5, 18, 16}},
        {"grid, then square", "se", 0.6, 0, true, 1, {10, 5, 17, 17}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        LabelTemplateDraft d = fresh();
        // Both settings are written for each row, since a fresh draft would otherwise round by its
        // 1 mm grid.
        d.snap = c.grid > 0;
        d.gridMm = c.grid;
        const LabelBox b = resizedBox(d, qr, c.dir, c.dx, c.dy, c.square);
        EXPECT_NEAR(b.x, c.want.x, 1e-9);
        EXPECT_NEAR(b.y, c.want.y, 1e-9);
        EXPECT_NEAR(b.w, c.want.w, 1e-9);
        EXPECT_NEAR(b.h, c.want.h, 1e-9);
    }
}

TEST(LabelCanvasGeometry, ClampKeepsObjectsInsideTheLabelAndAtLeast3mm) {
    struct Case {
        LabelBox in, out;
    };
    // The size is settled before the position, because the furthest position is the label's side
    // less the object's. A 30 high box is first cut to 25, which leaves 0 as the one possible y.
    // For the second row the limits are 50 - 10 = 40 and 25 - 10 = 15.
    for (const Case &c : std::vector<Case>{{{-2, -1, 2, 1}, {0, 0, 3, 3}},
                                           {{45, 20, 10, 10}, {40, 15, 10, 10}},
                                           {{0, 0, 60, 30}, {0, 0, 50, 25}},
                                           {{5, 5, 30, 30}, {5, 0, 30, 25}}}) {  // a QR clamped on one axis
        LabelTemplateDraft d = withOne("{qr}", c.in);
        clampObjectBox(d, d.objects[0]);
        EXPECT_EQ(boxOf(d.objects[0]), c.out);
    }
}

TEST(LabelCanvasPointer, APressWithin3pxOnlySelects) {
    LabelTemplateDraft d = fresh();
    const LabelBox before = boxOf(d.objects[1]);
    // The starter draft has the barcode selected, so the press itself moves the selection to
    // obj_2, before any release.
    beginObjectPointer(d, "obj_2", 1, {100, 100});
    EXPECT_EQ(d.selectedId, "obj_2");
    EXPECT_TRUE(d.drag.pointerOnObject);
    EXPECT_FALSE(updateObjectDrag(d, 1, {101, 101}, 5));  // 2 px of travel
    EXPECT_FALSE(d.drag.dragMoved);
    // The release returns true for the pointer that made the press, even though nothing moved.
    EXPECT_TRUE(endObjectDrag(d, 1));
    // Snapping is on with a 1 mm grid here, and the object's x of 1.5 would round to 2. The
    // release must therefore snap only after a real move, or a plain click would shift objects.
    EXPECT_EQ(boxOf(d.objects[1]), before);
    EXPECT_EQ(d.selectedId, "obj_2");
    EXPECT_FALSE(d.drag.dragId);
    // Until the turn after the release, a tap on the label does not count.
    EXPECT_FALSE(deselectCanvas(d));
    // Clearing the flag by hand plays the part of that later turn.
    d.drag.pointerOnObject = false;
    EXPECT_TRUE(deselectCanvas(d));
    EXPECT_FALSE(d.selectedId);
}

TEST(LabelCanvasPointer, DragMovesByTheTravelAndTheReleaseSnaps) {
    LabelTemplateDraft d = withOne("text", {1.5, 2, 10, 5});
    beginObjectPointer(d, "obj_1", 1, {100, 100});
    // 20 px at zoom 1.0 (5 px per mm) is 4 mm.
    EXPECT_TRUE(updateObjectDrag(d, 1, {120, 100}, pxPerMm(d)));
    EXPECT_DOUBLE_EQ(d.objects[0].x, 5.5);
    // Past the threshold every move counts, also back within 3 px of the start.
    EXPECT_TRUE(updateObjectDrag(d, 1, {101, 100}, pxPerMm(d)));
    // The travel is measured from the press and not from the last move: 1.5 + 1 / 5 = 1.7. Adding
    // up single steps would let errors and clamped moves build up.
    EXPECT_DOUBLE_EQ(d.objects[0].x, 1.7);
    // Another pointer neither moves nor ends the drag.
    EXPECT_FALSE(updateObjectDrag(d, 2, {150, 100}, pxPerMm(d)));
    EXPECT_FALSE(endObjectDrag(d, 2));
    EXPECT_TRUE(d.drag.dragId);
    // Far past the edge: it stops there.
    EXPECT_TRUE(updateObjectDrag(d, 1, {1000, 1000}, pxPerMm(d)));
    // The limits are 50 - 10 = 40 and 25 - 5 = 20. The next move goes back to positions counted
    // from the press, so stopping at the edge did not alter the drag's starting box.
    EXPECT_EQ(boxOf(d.objects[0]), (LabelBox{40, 20, 10, 5}));
    EXPECT_TRUE(updateObjectDrag(d, 1, {101.5, 103.5}, pxPerMm(d)));  // to 1.8, 2.7
    // Snapping is switched on only now, so the rounding of 1.8 and 2.7 to 2 and 3 can come from
    // the release alone.
    d.snap = true;
    d.gridMm = 1;
    EXPECT_TRUE(endObjectDrag(d, 1));
    EXPECT_EQ(boxOf(d.objects[0]), (LabelBox{2, 3, 10, 5}));
    EXPECT_FALSE(d.drag.dragMoved);
    EXPECT_TRUE(d.drag.resizeDir.empty());
}

TEST(LabelCanvasPointer, GuidesShowWhileMovingAndGoWithTheRelease) {
    // The y of 5.3 puts the top, middle and bottom at 5.3, 7.8 and 10.3, out of reach of 0, 12.5
    // and 25, so the drag yields a single guide.
    LabelTemplateDraft d = withOne("text", {10, 5.3, 10, 5}, /*snap=*/true, /*grid=*/0);
    beginObjectPointer(d, "obj_1", 1, {0, 0});
    // 48.5 px at 5 px per mm is 9.7 mm. The grid is 0 but snapping is on, and that is enough for
    // alignment.
    EXPECT_TRUE(updateObjectDrag(d, 1, {48.5, 0}, pxPerMm(d)));  // to 19.7: the centre meets 25
    EXPECT_DOUBLE_EQ(d.objects[0].x, 20);
    ASSERT_EQ(d.guides.size(), 1u);
    EXPECT_EQ(d.guides[0], (LabelGuide{25, "v"}));
    endObjectDrag(d, 1);
    EXPECT_TRUE(d.guides.empty());
    EXPECT_DOUBLE_EQ(d.objects[0].x, 20);  // no grid: the alignment stays
}

TEST(LabelCanvasPointer, ResizeStopsAt3mmAndShowsNoGuides) {
    LabelTemplateDraft d = withOne("{qr}", {10, 5, 16, 16});
    beginObjectPointer(d, "obj_1", 1, {0, 0}, "se");
    EXPECT_EQ(d.drag.resizeDir, "se");
    // A travel of -100 mm would make the sides negative. The minimum holds them at 3, and "se"
    // keeps the upper left corner at 10, 5.
    EXPECT_TRUE(updateObjectDrag(d, 1, {-500, -500}, pxPerMm(d)));
    EXPECT_EQ(boxOf(d.objects[0]), (LabelBox{10, 5, 3, 3}));
    EXPECT_TRUE(d.guides.empty());
    // From "w" with snapping off: the right edge stays, the code stays square.
    beginObjectPointer(d, "obj_1", 1, {0, 0}, "w");
    EXPECT_TRUE(updateObjectDrag(d, 1, {-20, 0}, pxPerMm(d)));
    EXPECT_EQ(boxOf(d.objects[0]), (LabelBox{6, 5, 7, 7}));
    endObjectDrag(d, 1);
    EXPECT_EQ(boxOf(d.objects[0]), (LabelBox{6, 5, 7, 7}));
}

TEST(LabelCanvasKeys, ArrowsStepByTheGridOrHalfAMillimetre) {
    struct Case {
        bool snap;
        double grid;
        bool shift;
        double step;
    };
    // The grid sets the step only while snapping is on and the grid is above 0; otherwise the step
    // is 0.5. The rows with Shift give 1 mm.
    for (const Case &c : std::vector<Case>{{false, 1, false, 0.5},
                                           {false, 1, true, 1},
                                           {true, 0.5, false, 0.5},
                                           {true, 0.5, true, 1},
                                           {true, 1, false, 1},
                                           {true, 0, false, 0.5},
                                           {false, 0, true, 1}}) {
        LabelTemplateDraft d = withOne("text", {10, 10, 5, 5}, c.snap, c.grid);
        EXPECT_TRUE(designerKey(d, DesignerKey::right, c.shift));
        EXPECT_TRUE(designerKey(d, DesignerKey::down, c.shift));
        EXPECT_DOUBLE_EQ(d.objects[0].x, 10 + c.step) << c.snap << " " << c.grid << " " << c.shift;
        EXPECT_DOUBLE_EQ(d.objects[0].y, 10 + c.step);
        EXPECT_TRUE(designerKey(d, DesignerKey::left, c.shift));
        EXPECT_TRUE(designerKey(d, DesignerKey::up, c.shift));
        EXPECT_EQ(boxOf(d.objects[0]), (LabelBox{10, 10, 5, 5}));
    }
    // At the edge it stays; no grid rounding follows a step.
    LabelTemplateDraft d = withOne("text", {0.2, 19.7, 5, 5}, true, 1);
    designerKey(d, DesignerKey::left, false);
    designerKey(d, DesignerKey::down, false);
    EXPECT_EQ(boxOf(d.objects[0]), (LabelBox{0, 20, 5, 5}));
}

TEST(LabelCanvasKeys, EscDeleteAndOtherKeys) {
    LabelTemplateDraft d = fresh();
    // The return value tells the caller whether the key was used. False leaves it free for other
    // handling.
    EXPECT_FALSE(designerKey(d, DesignerKey::other, false));
    // The first Esc is spent on clearing the selection and leaves the objects alone.
    EXPECT_TRUE(designerKey(d, DesignerKey::escape, false));
    EXPECT_FALSE(d.selectedId);
    EXPECT_EQ(d.objects.size(), 3u);
    // Without a selection nothing is handled: Esc then closes the designer.
    for (DesignerKey k : {DesignerKey::escape, DesignerKey::erase, DesignerKey::left, DesignerKey::down})
        EXPECT_FALSE(designerKey(d, k, false));
    d.selectedId = "obj_1";
    EXPECT_TRUE(designerKey(d, DesignerKey::erase, false));
    EXPECT_EQ(d.objects.size(), 2u);
    EXPECT_FALSE(d.selectedId);
}

TEST(LabelCanvasStatus, StatusLineFollowsSelectionGridAndSnap) {
    LabelTemplateDraft d = fresh();
    EXPECT_EQ(statusLine(d), QString::fromUtf8("Label 50.0 × 25.0 mm • 3 object(s) • Selected: Barcode • Grid 1.0 mm • "
                                               "Red guides while dragging"));
    // A grid of 0 removes just the grid part. The note on guides depends on snapping, which is
    // still on.
    d.gridMm = 0;
    EXPECT_EQ(statusLine(d),
              QString::fromUtf8("Label 50.0 × 25.0 mm • 3 object(s) • Selected: Barcode • Red guides while dragging"));
    d.gridMm = 0.5;
    d.selectedId.reset();
    d.texts.width = "abc";  // unreadable: 50
    d.texts.height = "5";   // below the bound: 8
    EXPECT_EQ(statusLine(d),
              QString::fromUtf8("Label 50.0 × 8.0 mm • 3 object(s) • Grid 0.5 mm • Red guides while dragging"));
    // The grid is still 0.5, but with snapping off both the grid and the guide parts go.
    d.snap = false;
    EXPECT_EQ(statusLine(d), QString::fromUtf8("Label 50.0 × 8.0 mm • 3 object(s)"));
}

TEST(LabelCanvasPaint, GridIsDrawnFrom2pxSpacing) {
    struct Case {
        double pxPerMm, grid;
        bool drawn;
    };
    // The spacing is the product of the two numbers: 4 x 0.5 = 2 px is still drawn, 3 x 0.5 = 1.5
    // px is not. A grid or scale of 0 draws nothing, so the painter does not step by 0.
    for (const Case &c : std::vector<Case>{{5, 0.5, true}, {3, 0.5, false}, {4, 0.5, true}, {5, 0, false}, {0, 1, false}})
        EXPECT_EQ(gridDrawn(c.pxPerMm, c.grid), c.drawn) << c.pxPerMm << " " << c.grid;

    // Painted: at zoom 1.0 the 0.5 mm grid has a line every 2.5 px; at 0.6 there is none.
    const auto painted = [](double zoom) {
        const double s = zoom * kPxPerMmAtZoom1;
        QImage img(QSize(int(50 * s), int(25 * s)), QImage::Format_ARGB32_Premultiplied);
        // Starting from full transparency makes a pixel with any alpha one that the grid painted.
        img.fill(Qt::transparent);
        QPainter p(&img);
        paint::paintGrid(p, QSizeF(img.size()), s, 0.5);
        // The painter has to finish before the image it draws on is handed back and read.
        p.end();
        return img;
    };
    const QImage at1 = painted(1.0);
    std::vector<int> columns;
    for (int x = 0; x < 12; ++x)
        if (qAlpha(at1.pixel(x, 1)) > 0) columns.push_back(x);
    // Lines at 0, 2.5, 5, 7.5 and 10 px land in the columns with the fraction dropped. Row 1 is
    // sampled because it lies between the horizontal lines at 0 and 2, which would ink every
    // column.
    EXPECT_EQ(columns, (std::vector<int>{0, 2, 5, 7, 10}));
    // The last line falls at 250 px, one past the final column of a 250 px wide image, so it must
    // be drawn at 249 to be seen. Row 3 again lies between horizontal lines.
    EXPECT_GT(qAlpha(at1.pixel(at1.width() - 1, 3)), 0);  // the right edge's line
    const QImage at06 = painted(0.6);
    int inked = 0;
    for (int y = 0; y < at06.height(); ++y)
        for (int x = 0; x < at06.width(); ++x) inked += qAlpha(at06.pixel(x, y)) > 0;
    EXPECT_EQ(inked, 0);
}

TEST(LabelCanvasPaint, GuidesAreDashed4On3Off) {
    // The pattern repeats every 7 px, and the last dash is cut at the end of the line: for 16 it
    // runs from 14 to 16 instead of to 18.
    EXPECT_EQ(dashSpans(20), (std::vector<std::pair<double, double>>{{0, 4}, {7, 11}, {14, 18}}));
    EXPECT_EQ(dashSpans(16), (std::vector<std::pair<double, double>>{{0, 4}, {7, 11}, {14, 16}}));
    EXPECT_TRUE(dashSpans(0).empty());

    QImage img(QSize(20, 20), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    paint::paintGuides(p, QSizeF(20, 20), 2, {{2.5, "v"}, {9, "h"}});  // x = 5 px, y = 18 px
    p.end();
    // The match must be exact, so a dash blended by antialiasing into the neighbouring pixels
    // would fail here.
    const auto inked = [&](int x, int y) { return img.pixel(x, y) == paint::guideColor().rgba(); };
    std::string column, row;
    for (int i = 0; i < 20; ++i) {
        column += i == 18 ? '?' : inked(5, i) ? '#' : '.';  // the crossing belongs to both
        row += i == 5 ? '?' : inked(i, 18) ? '#' : '.';
    }
    EXPECT_EQ(column, "####...####...####?.");
    EXPECT_EQ(row, "####.?.####...####..");
}

} // namespace label_designer_canvas_test
