#pragma once
// The label template document: the object record of the designer's canvas, the field
// palette, the size presets and the part of the designer that needs no screen (opening
// a row, adding fields, the panel's stores, building the row map with its layout
// document). The designer, the label renderer and the tests all go through this one code.
#include "core/utils/json.h"

#include <QColor>
#include <QPointF>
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

// An alignment guide of a drag: a vertical line at x = at ("v") or a horizontal one at
// y = at ("h"), in millimetres.
struct LabelGuide {
    double at = 0;
    std::string axis;
    friend bool operator==(const LabelGuide &, const LabelGuide &) = default;
};

// An object's place and size in millimetres.
struct LabelBox {
    double x = 0;
    double y = 0;
    double w = 0;
    double h = 0;
    friend bool operator==(const LabelBox &, const LabelBox &) = default;
};

// The move or resize the pointer is doing on the canvas.
struct LabelDragState {
    std::optional<std::string> dragId;   // the object moved or resized
    std::optional<int64_t> dragPointer;  // the pointer that started it
    std::optional<QPointF> dragStart;    // that pointer's screen position then, in pixels
    LabelBox startBox;                   // the object's box then
    std::string resizeDir;               // empty for a move, else "n", "ne", ... "nw"
    bool dragMoved = false;              // the pointer has travelled the start threshold
    bool pointerOnObject = false;        // until the turn after the release
};

// The number fields of the properties panel that store into the selected object.
enum class LabelPanelNumber { x, y, w, h, font, border, valueGap };

namespace label_template_designer {

// The most objects a template may hold; the designer and the print refuse a larger one.
inline constexpr size_t kMaxObjects = 2000;
// What the user is told of a template that is refused.
inline constexpr const char *kUnreadableTemplate = "This label template cannot be read.";

// Why the template row is refused (see LabelTemplateDraft::fabricRefusal), logged to the
// crash log with the row's id; none for a readable template.
std::optional<std::string> unreadableTemplate(const Json &row);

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

    // The selected object, or null.
    LabelCanvasObject *selected();
    const LabelCanvasObject *selected() const;
    // Removes the selected object; the selection, the drag and the guides go with it.
    void deleteSelected();

    // A number typed into a panel field of the selected object, stored clamped to the
    // label (a QR code stays square); false, and nothing changed, when the text does not
    // read as a number or nothing is selected.
    bool storeNumber(LabelPanelNumber field, const std::string &text);
    // The colour typed as hex: trimmed, "#" put in front; an empty text changes nothing.
    bool storeColorHex(const std::string &text);
    // A size preset (or "custom") chosen: a preset writes its width, height and labels
    // per row into the texts as whole numbers.
    void choosePreset(const std::string &key);

    // The row map with the layout document nested under `fabric_json`.
    Json buildResult() const;
    // What a test print hands the print flow: the row map with its `id` (null for a new
    // template) and the name "Test Label" when none was typed.
    Json testPrintRow() const;

    // The document of a row's `fabric_json`: a map is copied, a text holding a JSON
    // object is decoded; anything else is none, and so is a refused document (see
    // fabricRefusal). Never fails.
    static std::optional<Json> decodeFabric(const Json &value, std::optional<std::string> *refusal = nullptr);
    // Why a `fabric_json` is refused, or none: a text nested deeper than the JSON reader
    // allows, or a document of more than kMaxObjects objects (its layout alone would hold
    // the screen for seconds).
    static std::optional<std::string> fabricRefusal(const Json &value);

    std::optional<Json> existing;
    LabelTemplateTexts texts;
    std::vector<LabelCanvasObject> objects;
    std::optional<std::string> selectedId;
    std::string preset = "50x25";
    std::string printMode = "label";
    int64_t nextId = 1;

    // The canvas: zoom (pixels per millimetre are zoom x 5), snapping and the grid step
    // (0 is off), the drag in progress and the guides it found.
    double zoom = 1.0;
    bool snap = true;
    double gridMm = 1.0;
    LabelDragState drag;
    std::vector<LabelGuide> guides;
};

namespace detail {
// A colour text "#RRGGBB" or "#RGB" (blanks around and the "#" optional); anything
// else gives the fallback.
QColor hexToColor(const std::string &text, const QColor &fallback = QColor(Qt::black));
} // namespace detail

} // namespace label_template_designer
