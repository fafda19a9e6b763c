#pragma once
// The label template document: the object record of the designer's canvas, the field
// palette, the size presets and the part of the designer that needs no screen (opening
// a row, adding fields, building the row map with its layout document). The designer,
// the label renderer and the tests all go through this one code.
#include "core/utils/json.h"

#include <QColor>
#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// One object placed on a label; lengths in millimetres. Fields follow the object map's
// keys (see toJson); every object carries the code fields, also when it is no code.
struct LabelCanvasObject {
    std::string id;
    std::string token = "text";
    std::string title = "Field";
    double x = 1.5;
    double y = 1.5;
    double w = 28;
    double h = 6;
    double fontMm = 2.5;
    std::string fontWeight = "normal";
    std::string fontStyle = "normal";
    std::string color = "#000000";
    std::string align = "left";
    double borderMm = 0;
    std::string borderStyle = "none";
    std::string borderColor = "#000000";
    std::string customText;
    std::string createFrom = "SKU";
    std::string createFromText;
    bool showCodeText = true;
    double codeTextPaddingMm = 1;

    // The object map, keys in their fixed order; `text` repeats `token`; the four code
    // keys only for "{barcode}" and "{qr}"; every number rounded to two decimals.
    Json toJson() const;
    // Reads an object map; `index` is its place in the document's `objects` list and only
    // names an object without `id`. Text keys take the text form of any value, number
    // keys only numbers (anything else counts as missing).
    static LabelCanvasObject fromJson(const Json &map, int index);

    bool isCode() const;        // "{barcode}", "{qr}"
    bool isImage() const;       // "{product_image}"
    bool canStyleText() const;  // neither

    friend bool operator==(const LabelCanvasObject &, const LabelCanvasObject &) = default;
};

// One entry of the designer's field palette; sizes in millimetres.
struct LabelFieldDef {
    std::string token;
    std::string label;
    std::string group;
    double width = 0;
    double height = 0;
};

// A size preset: choosing it fills width, height and labels per row.
struct LabelSizePreset {
    std::string key;
    double width = 0;
    double height = 0;
    int labelsPerRow = 1;
};

// The eight settings of the designer as typed.
struct LabelTemplateTexts {
    std::string name;
    std::string width = "50";
    std::string height = "25";
    std::string perRow = "1";
    std::string tMargin = "0";
    std::string lMargin = "0";
    std::string hGap = "0";
    std::string vGap = "0";
};

namespace label_template_designer {

// The 17 palette entries, in palette order.
const std::vector<LabelFieldDef> &fieldPalette();
// The entry of a token, or none.
const LabelFieldDef *paletteEntry(const std::string &token);
// The six presets, in menu order; "custom" is none of them.
const std::vector<LabelSizePreset> &sizePresets();
const LabelSizePreset *sizePreset(const std::string &key);
inline constexpr const char *kCustomPreset = "custom";
inline constexpr const char *kCustomPresetLabel = "Custom size";
// The menu text of a preset: "50x25 (50×25)".
QString presetItemText(const LabelSizePreset &preset);

// Whether a code object prints its value under the code: a present `show_code_text`
// of true, 1 or "1" (anything else, the text "true" included, is off); when the key is
// missing, on for "{barcode}" and off for "{qr}".
bool codeTextShown(const Json &map, const std::string &token);

// Typed numbers: the trimmed text as a finite decimal number (sign, point, exponent),
// or a whole number (no point or exponent, within 64 bits); none when it cannot be read.
std::optional<double> readNumber(const std::string &text);
std::optional<int64_t> readWholeNumber(const std::string &text);

// A number as an object map writes it: formatted with two decimals and read back.
double twoDecimals(double value);

// What the designer edits, without its widgets: its settings as typed, its objects and
// selection, the preset and the print target.
class LabelTemplateDraft {
public:
    // A new template (no row) or a stored `label_templates` row: the texts from its
    // columns (a stored real shows as "50.0"), preset, print target and objects from its
    // document; a new template starts with the product name, the price and the barcode.
    static LabelTemplateDraft open(const std::optional<Json> &existing);

    // The label size the canvas, the clamps and the saved row use.
    double labelW() const;
    double labelH() const;

    // Appends a palette entry below the lowest object and selects it.
    void addField(const LabelFieldDef &def);

    // The row map with the layout document nested under `fabric_json`.
    Json buildResult() const;

    // The document of a row's `fabric_json`: a map is copied, a text holding a JSON
    // object is decoded; anything else is none. Never fails.
    static std::optional<Json> decodeFabric(const Json &value);

    std::optional<Json> existing;
    LabelTemplateTexts texts;
    std::vector<LabelCanvasObject> objects;
    std::optional<std::string> selectedId;
    std::string preset = "50x25";
    std::string printMode = "label";
    int64_t nextId = 1;
};

namespace detail {
// A colour text "#RRGGBB" or "#RGB" (blanks around and the "#" optional); anything
// else gives the fallback.
QColor hexToColor(const std::string &text, const QColor &fallback = QColor(Qt::black));
} // namespace detail

} // namespace label_template_designer
