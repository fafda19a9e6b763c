// The label template document: the row map and its layout document, the object map
// with its reading rules, and the colour texts.
#include "features/store/labels/label_template_designer.h"

#include <gtest/gtest.h>

namespace label_template_document_test {

using label_template_designer::LabelTemplateDraft;

namespace {

// Opening without a stored row gives the default template. It is returned by value, so a test can
// change its draft without touching another's.
LabelTemplateDraft fresh() { return LabelTemplateDraft::open(std::nullopt); }

// Keeps the order of the document's objects, so comparing the result checks their order as well as
// their presence.
std::vector<std::string> tokens(const Json &doc) {
    std::vector<std::string> out;
    for (const Json &o : doc["objects"]) out.push_back(o["token"]);
    return out;
}

} // namespace

// Compares the keys as ordered lists. The expected order is not alphabetical, so it holds just as
// long as the Json type keeps insertion order and the row is filled in this sequence.
TEST(LabelTemplateDocument, DefaultTemplateRowAndDocument) {
    const Json row = fresh().buildResult();
    std::vector<std::string> keys;
    for (auto it = row.begin(); it != row.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"name", "unit", "width", "height", "labels_per_row", "t_margin",
                                              "l_margin", "h_gap", "v_gap", "preset", "print_mode", "fabric_json"}));
    // The row's own document is spliced into the expected text, so this line pins the plain
    // columns and the checks below pin the document. Comparing text also fixes the number kind:
    // 50.0 for sizes, 1 for the labels per row.
    EXPECT_EQ(row.dump(), R"({"name":"","unit":"mm","width":50.0,"height":25.0,"labels_per_row":1,)"
                          R"("t_margin":0.0,"l_margin":0.0,"h_gap":0.0,"v_gap":0.0,"preset":"50x25",)"
                          R"("print_mode":"label","fabric_json":)" +
                              row["fabric_json"].dump() + "}");

    const Json &doc = row["fabric_json"];
    ASSERT_TRUE(doc.is_object());
    std::vector<std::string> docKeys;
    for (auto it = doc.begin(); it != doc.end(); ++it) docKeys.push_back(it.key());
    EXPECT_EQ(docKeys, (std::vector<std::string>{"v", "unit", "name", "preset", "print_mode", "width", "height",
                                                 "labels_per_row", "t_margin", "l_margin", "h_gap", "v_gap",
                                                 "objects"}));
    EXPECT_EQ(doc["v"], 2);
    // The comparison above would hold for 2.0 too, since Json compares numbers by value, so the
    // integer kind needs its own check.
    EXPECT_TRUE(doc["v"].is_number_integer());
    EXPECT_EQ(doc["width"].dump(), "50.0");
    EXPECT_EQ(tokens(doc), (std::vector<std::string>{"{product_name}", "{price}", "{barcode}"}));
    std::vector<std::string> ids;
    for (const Json &o : doc["objects"]) ids.push_back(o["id"]);
    EXPECT_EQ(ids, (std::vector<std::string>{"obj_1", "obj_2", "obj_3"}));
}

TEST(LabelTemplateDocument, NewTemplateObjectsAreStackedAndTheBarcodeSelected) {
    const LabelTemplateDraft d = fresh();
    ASSERT_EQ(d.objects.size(), 3u);
    const auto &name = d.objects[0], &price = d.objects[1], &barcode = d.objects[2];
    EXPECT_DOUBLE_EQ(name.y, 1.5);
    EXPECT_EQ(name.w, 40);
    EXPECT_EQ(name.fontWeight, "bold");
    EXPECT_EQ(name.title, "Product name");
    // 8.7 has no exact binary form and is the result of a sum, hence the tolerance.
    EXPECT_NEAR(price.y, 8.7, 1e-9);
    EXPECT_EQ(price.fontWeight, "normal");
    // The barcode is 14 mm high, so 25 - 14 = 11 is the lowest position that still fits.
    EXPECT_DOUBLE_EQ(barcode.y, 11.0);  // below the price, held on the 25 mm label
    EXPECT_EQ(barcode.h, 14);
    EXPECT_TRUE(barcode.showCodeText);
    EXPECT_EQ(d.selectedId, "obj_3");
    // One past the highest id in use, obj_3, so the next added field gets a free id.
    EXPECT_EQ(d.nextId, 4);
}

TEST(LabelTemplateDocument, TypedSettingsAreReadAndClamped) {
    // One typed setting and its outcome. `texts` holds the raw strings of the input fields,
    // `printMode` is the target chosen before building, and `key` names the value in the row as
    // well as in its document.
    struct Case {
        const char *what;
        LabelTemplateTexts texts;
        std::string printMode;
        const char *key;
        Json want;
    };
    // Starts from the default texts and changes what the lambda sets, so the other settings stay
    // valid and a wrong result points at one field.
    auto with = [](auto set) {
        LabelTemplateTexts t;
        set(t);
        return t;
    };
    // Two different outcomes are told apart here. A readable number outside its range moves to the
    // nearest bound (width "500" gives 300, height "5" gives 8), while an unreadable one falls
    // back to the default (width "abc" gives 50). Labels per row must be plain whole digits: "2.5"
    // and "2e0" give 1, not 2, although a width accepts the exponent in " 6e1 ".
    const std::vector<Case> cases = {
        {"3 per row on a label printer prints on a sheet", with([](auto &t) { t.perRow = "3"; }), "label",
         "print_mode", "sheet"},
        {"1 per row keeps the label printer", with([](auto &) {}), "label", "print_mode", "label"},
        {"1 per row keeps a sheet", with([](auto &) {}), "sheet", "print_mode", "sheet"},
        {"width above the bound", with([](auto &t) { t.width = "500"; }), "label", "width", 300.0},
        {"width unreadable", with([](auto &t) { t.width = "abc"; }), "label", "width", 50.0},
        {"width with blanks and exponent", with([](auto &t) { t.width = " 6e1 "; }), "label", "width", 60.0},
        {"height below the bound", with([](auto &t) { t.height = "5"; }), "label", "height", 8.0},
        {"per row not whole", with([](auto &t) { t.perRow = "2.5"; }), "label", "labels_per_row", 1},
        {"per row with an exponent", with([](auto &t) { t.perRow = "2e0"; }), "label", "labels_per_row", 1},
        {"per row above the bound", with([](auto &t) { t.perRow = "25"; }), "label", "labels_per_row", 20},
        {"per row beyond 64 bits", with([](auto &t) { t.perRow = "99999999999999999999"; }), "label",
         "labels_per_row", 1},
        {"margin above the bound", with([](auto &t) { t.tMargin = "80"; }), "label", "t_margin", 50.0},
        {"negative margin", with([](auto &t) { t.lMargin = "-1"; }), "label", "l_margin", 0.0},
        {"gap kept", with([](auto &t) { t.hGap = "2.5"; }), "label", "h_gap", 2.5},
        {"gap unreadable", with([](auto &t) { t.vGap = "x"; }), "label", "v_gap", 0.0},
        {"name trimmed", with([](auto &t) { t.name = "  Shelf 50  "; }), "label", "name", "Shelf 50"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        LabelTemplateDraft d = fresh();
        d.texts = c.texts;
        d.printMode = c.printMode;
        // The texts are read and clamped while the result is built, so the draft can hold any
        // typed string until then.
        const Json row = d.buildResult();
        // The row and the document carry the same value, of the same JSON kind.
        EXPECT_EQ(row[c.key].dump(), c.want.dump());
        const char *docKey = c.key;
        EXPECT_EQ(row["fabric_json"][docKey].dump(), c.want.dump());
    }
}

// An id appears in the result just when the opened row had one. A new template, or a stored row
// without an id, leaves the key out instead of writing null or zero.
TEST(LabelTemplateDocument, RowIdOnlyForAnEditedRowThatHadOne) {
    EXPECT_FALSE(fresh().buildResult().contains("id"));

    // The id is negative on purpose: a check such as "greater than zero" would lose it.
    const Json stored = {{"id", -1734567890}, {"name", "Shelf"}, {"width", 38.0}, {"height", 25.0},
                         {"labels_per_row", 2}, {"fabric_json", nullptr}};
    const Json edited = LabelTemplateDraft::open(stored).buildResult();
    ASSERT_TRUE(edited.contains("id"));
    // The id has to lead the row, ahead of the name, as key order is part of the result.
    EXPECT_EQ(edited.begin().key(), "id");
    EXPECT_EQ(edited["id"], -1734567890);

    Json withoutId = stored;
    withoutId.erase("id");
    EXPECT_FALSE(LabelTemplateDraft::open(withoutId).buildResult().contains("id"));
}

TEST(LabelTemplateDocument, OpeningAStoredRow) {
    // Texts come from the columns (a stored real shows as "38.0"), the rest from the document.
    Json doc = {{"v", 2}, {"preset", "38x25"}, {"print_mode", "sheet"}, {"width", 99.0},
                {"objects", Json::array({{{"id", "obj_2"}, {"token", "{sku}"}}, 7, {{"id", "obj_7"}}})}};
    // The document goes in as text here, so opening has to parse it. The height is an integer and
    // shows as "25", the width is a real and shows as "38.0", and the left out l_margin reads as
    // "0".
    const Json stored = {{"id", 5}, {"name", "Shelf"}, {"width", 38.0}, {"height", 25}, {"labels_per_row", 2},
                         {"t_margin", 1.5}, {"fabric_json", doc.dump()}};
    LabelTemplateDraft d = LabelTemplateDraft::open(stored);
    EXPECT_EQ(d.texts.width, "38.0");
    EXPECT_EQ(d.texts.height, "25");
    EXPECT_EQ(d.texts.perRow, "2");
    EXPECT_EQ(d.texts.tMargin, "1.5");
    EXPECT_EQ(d.texts.lMargin, "0");
    EXPECT_EQ(d.preset, "38x25");
    EXPECT_EQ(d.printMode, "sheet");
    ASSERT_EQ(d.objects.size(), 2u);
    // Taken from the highest number in the ids, 7 + 1 = 8. Counting the two objects would give 3
    // and run into obj_7 after a few additions.
    EXPECT_EQ(d.nextId, 8);
    // paletteEntry returns a pointer that is null for an unknown token, so dereferencing it
    // directly needs a token the palette holds.
    d.addField(*label_template_designer::paletteEntry("text"));
    EXPECT_EQ(d.objects.back().id, "obj_8");
    EXPECT_EQ(d.objects.back().customText, "Text");

    // A row without a readable document: no objects, the default preset and target.
    for (const Json &fabric : {Json(nullptr), Json("not json"), Json("[1]")}) {
        Json row = stored;
        row["fabric_json"] = fabric;
        const LabelTemplateDraft bare = LabelTemplateDraft::open(row);
        EXPECT_TRUE(bare.objects.empty());
        EXPECT_EQ(bare.preset, "50x25");
        EXPECT_EQ(bare.printMode, "label");
    }
    // A document with no objects adds none, and a missing preset reads as custom.
    Json empty = stored;
    // Given as a map this time and not as text; opening accepts both forms.
    empty["fabric_json"] = Json{{"objects", Json::array()}};
    const LabelTemplateDraft none = LabelTemplateDraft::open(empty);
    EXPECT_TRUE(none.objects.empty());
    EXPECT_EQ(none.preset, "custom");
}

// Shows that the two directions are handled differently: a field that is too wide is narrowed,
// while one that is too tall keeps its height and is moved up.
TEST(LabelTemplateDocument, AddingAWideOrTallFieldToASmallLabel) {
    LabelTemplateDraft d = fresh();
    d.texts.width = "30";
    d.texts.height = "8";
    d.addField(*label_template_designer::paletteEntry("{product_name}"));  // 40 mm on a 30 mm label
    // 30 mm of label less 2 mm gives 28.
    EXPECT_EQ(d.objects.back().w, 28);
    d.addField(*label_template_designer::paletteEntry("{qr}"));  // 16 mm high on an 8 mm label
    // The height stays at 16. The lowest fitting position would be 8 - 16 = -8, which is held at
    // 0, so the field starts at the top edge and runs past the bottom one.
    EXPECT_EQ(d.objects.back().h, 16);
    EXPECT_EQ(d.objects.back().y, 0);
    EXPECT_FALSE(d.objects.back().showCodeText);
}

// Numbers are rounded to two decimals when written. 0.125 is exact in binary, a true tie, and goes
// up to 0.13, while 1.005 is stored as slightly less and becomes 1.0. A whole result keeps its
// decimal point, so it stays a real number in the JSON.
TEST(LabelCanvasObject, WritesNumbersWithTwoDecimals) {
    LabelCanvasObject o;
    o.x = 12.3456;
    o.y = 1.5;
    o.w = 0.125;
    o.h = 1.005;  // just below the tie in binary
    const Json m = o.toJson();
    EXPECT_EQ(m["x"].dump(), "12.35");
    EXPECT_EQ(m["y"].dump(), "1.5");
    EXPECT_EQ(m["w"].dump(), "0.13");
    EXPECT_EQ(m["h"].dump(), "1.0");
}

// Pins the full text of the map: key order, number kinds and default values. `text` repeats the
// token, and the five keys from create_from onwards are written for a code but not for a text.
TEST(LabelCanvasObject, ExactMapOfABarcodeAndOfAText) {
    LabelCanvasObject barcode;
    barcode.id = "obj_3";
    barcode.token = "{barcode}";
    barcode.title = "Barcode";
    barcode.y = 11;
    barcode.w = 40;
    barcode.h = 14;
    EXPECT_EQ(barcode.toJson().dump(),
              R"({"id":"obj_3","token":"{barcode}","text":"{barcode}","title":"Barcode","custom_text":"",)"
              R"("x":1.5,"y":11.0,"w":40.0,"h":14.0,"font_mm":2.5,"fontWeight":"normal","fontStyle":"normal",)"
              R"("color":"#000000","align":"left","border_mm":0.0,"borderStyle":"none","borderColor":"#000000",)"
              R"("create_from":"SKU","create_from_text":"","show_code_text":true,"code_text_padding_mm":1.0})");

    LabelCanvasObject text;
    text.id = "obj_1";
    text.customText = "Fresh";
    text.fontWeight = "bold";
    text.color = "#D32F2F";
    text.align = "center";
    EXPECT_EQ(text.toJson().dump(),
              R"({"id":"obj_1","token":"text","text":"text","title":"Field","custom_text":"Fresh",)"
              R"("x":1.5,"y":1.5,"w":28.0,"h":6.0,"font_mm":2.5,"fontWeight":"bold","fontStyle":"normal",)"
              R"("color":"#D32F2F","align":"center","border_mm":0.0,"borderStyle":"none","borderColor":"#000000"})");
}

TEST(LabelCanvasObject, ReadingRules) {
    // Fallback id from the position, counted over non-map elements too.
    const Json doc = {{"objects", Json::array({{{"id", "obj_0"}}, "junk", {{"id", "obj_2"}}, 3, Json::object()})}};
    // The empty map is the third object kept but the fifth element of the array, at index 4, so it
    // is named obj_4. Numbering the kept objects would give obj_2 and clash with the one before
    // it.
    LabelTemplateDraft d = LabelTemplateDraft::open(Json{{"fabric_json", doc}});
    ASSERT_EQ(d.objects.size(), 3u);
    EXPECT_EQ(d.objects[2].id, "obj_4");

    const LabelCanvasObject bare = LabelCanvasObject::fromJson(Json::object(), 0);
    EXPECT_EQ(bare.token, "text");
    EXPECT_EQ(bare.title, "Field");
    EXPECT_EQ(bare.customText, "");
    // With no title stored, the token stands in for it; "Field" is used when the token is missing
    // too.
    EXPECT_EQ(LabelCanvasObject::fromJson({{"token", "{price}"}}, 0).title, "{price}");

    // Text keys take the text form of any value; number keys only numbers.
    const LabelCanvasObject odd = LabelCanvasObject::fromJson(
        {{"id", 12}, {"custom_text", 3.5}, {"x", "12"}, {"y", true}, {"w", 7}, {"font_mm", nullptr}}, 1);
    EXPECT_EQ(odd.id, "12");
    EXPECT_EQ(odd.customText, "3.5");
    EXPECT_EQ(odd.x, 1.5);
    EXPECT_EQ(odd.y, 1.5);
    EXPECT_EQ(odd.w, 7);
    EXPECT_EQ(odd.fontMm, 2.5);

    // One reading of show_code_text: the object's token, the stored value and whether the code
    // text should then be shown.
    struct Shown {
        const char *token;
        Json value;  // null: the key is missing
        bool want;
    };
    // For a code, true, 1 and "1" turn the text on, while the word "true" and 0 turn it off. A
    // missing key means on for a barcode and off for a QR code. Other objects ignore the key and
    // read as on, even when it holds false or "0".
    for (const Shown &c : std::vector<Shown>{{"{barcode}", true, true},
                                             {"{barcode}", 1, true},
                                             {"{qr}", "1", true},
                                             {"{barcode}", "true", false},
                                             {"{barcode}", 0, false},
                                             {"{barcode}", nullptr, true},
                                             {"{qr}", nullptr, false},
                                             {"text", false, true},
                                             {"{price}", "0", true}}) {
        SCOPED_TRACE(std::string(c.token) + " " + c.value.dump());
        Json m = {{"token", c.token}};
        // A null case leaves the key out of the map; storing a null would test something else.
        if (!c.value.is_null()) m["show_code_text"] = c.value;
        EXPECT_EQ(LabelCanvasObject::fromJson(m, 0).showCodeText, c.want);
    }
}

// Gives the fields values that mostly differ from their defaults, so one that is not written or
// not read back shows up as a difference.
TEST(LabelCanvasObject, RoundTripsThroughItsMap) {
    for (const char *token : {"{qr}", "text", "{price}", "{product_image}"}) {
        SCOPED_TRACE(token);
        LabelCanvasObject o;
        o.id = "obj_9";
        o.token = token;
        o.title = "MRP";
        o.x = 3.25;
        o.y = 0;
        o.w = 16;
        o.h = 16;
        o.fontMm = 3.1;
        o.fontStyle = "italic";
        o.borderMm = 0.5;
        o.borderStyle = "dashed";
        o.borderColor = "#1565C0";
        o.customText = "Hello";
        o.createFrom = "CUSTOM_TEXT";
        o.createFromText = "ABC-1";
        // Other objects do not write this key and read back as true, so it is set to false for the
        // QR code alone; otherwise the comparison for the rest would fail.
        o.showCodeText = std::string(token) != "{qr}";
        o.codeTextPaddingMm = 2;
        // The position 4 serves just as a fallback for a missing id, so obj_9 must come back and
        // not obj_4.
        const LabelCanvasObject back = LabelCanvasObject::fromJson(o.toJson(), 4);
        if (o.isCode()) {
            EXPECT_EQ(back, o);
        } else {
            // The code keys are not written for other objects: they read back as defaults.
            LabelCanvasObject want = o;
            want.createFrom = "SKU";
            want.createFromText = "";
            want.codeTextPaddingMm = 1;
            EXPECT_EQ(back, want);
        }
    }
    LabelCanvasObject image;
    image.token = "{product_image}";
    // An image takes no text styling, and a product text with an unusual token is still an
    // ordinary text. The predicates go by the token alone here, as nothing else is set.
    EXPECT_TRUE(image.isImage());
    EXPECT_FALSE(image.canStyleText());
    image.token = "{varient_details}";
    EXPECT_TRUE(image.canStyleText());
    EXPECT_FALSE(image.isCode());
}

// A map is returned as it is and a text is parsed to the same map. Whatever does not end in a map
// gives nullopt, including a real array and the text of one.
TEST(LabelTemplateDocument, DecodeFabric) {
    const Json map = {{"v", 2}, {"objects", Json::array()}};
    EXPECT_EQ(LabelTemplateDraft::decodeFabric(map), map);
    EXPECT_EQ(LabelTemplateDraft::decodeFabric(R"({"v":2,"objects":[]})"), map);
    for (const Json &none : {Json(nullptr), Json("  "), Json("[1]"), Json("abc"), Json(5), Json::array()})
        EXPECT_EQ(LabelTemplateDraft::decodeFabric(none), std::nullopt) << none.dump();
}

TEST(LabelTemplateDocument, HexToColor) {
    using label_template_designer::detail::hexToColor;
    // Three digits are doubled, so abc becomes aabbcc. The # is optional and blanks around the
    // text are ignored. rgb() includes the alpha byte, hence the leading FF of an opaque colour.
    for (const char *same : {"#abc", "abc", " #AABBCC ", "aabbcc"}) EXPECT_EQ(hexToColor(same).rgb(), 0xFFAABBCCu) << same;
    const QColor fallback(Qt::red);
    // Four digits, letters outside hex, nothing at all, a doubled # and seven digits are refused,
    // and the caller's fallback comes back unchanged.
    for (const char *bad : {"#abcd", "#zzzzzz", "", "##abc", "#abc1234"})
        EXPECT_EQ(hexToColor(bad, fallback), fallback) << bad;
    // Without a fallback argument an unreadable colour becomes black.
    EXPECT_EQ(hexToColor("nope"), QColor(Qt::black));
}

TEST(LabelTemplateDocument, PaletteAndPresets) {
    const auto &palette = label_template_designer::fieldPalette();
    ASSERT_EQ(palette.size(), 17u);
    std::vector<std::string> groups;
    // Notes a group whenever it differs from the one before, so a group whose entries were split
    // apart would appear twice and fail the comparison.
    for (const auto &e : palette)
        if (groups.empty() || groups.back() != e.group) groups.push_back(e.group);
    EXPECT_EQ(groups, (std::vector<std::string>{"Text", "Product", "Price", "Codes", "Dates"}));
    // These tokens are matched exactly as spelt. Correcting a spelling in the palette alone would
    // make its lookup return null and break templates that store the old token.
    for (const char *stored : {"{varient_details}", "{campare_at_price}", "{btcn}", "{wgt}"})
        EXPECT_NE(label_template_designer::paletteEntry(stored), nullptr) << stored;
    EXPECT_EQ(label_template_designer::paletteEntry("{barcode}")->label, "Barcode");

    const auto &presets = label_template_designer::sizePresets();
    ASSERT_EQ(presets.size(), 6u);
    EXPECT_EQ(label_template_designer::sizePreset("thermal58")->height, 40);
    // "custom" is a valid preset value in a template but has no size of its own, so callers must
    // expect null for it.
    EXPECT_EQ(label_template_designer::sizePreset("custom"), nullptr);
    // The name uses a plain x and the size in brackets the × sign, so the expected text has to be
    // decoded as UTF-8.
    EXPECT_EQ(label_template_designer::presetItemText(presets[0]), QString::fromUtf8("50x25 (50×25)"));
}

} // namespace label_template_document_test
