/*
 * Holds the rules of the label designer without its widgets: a stored template row becomes an
 * editable draft, edits are applied to it within bounds, and the draft becomes a row again. Sizes,
 * margins and gaps stay as typed text in the draft and are read and bounded when a number is
 * needed, so an unfinished entry does no harm to the objects. Panel edits go through the selected
 * object, which is looked up by id. Reading a layout and asking why one is refused share a single
 * reader, so both apply the same limits.
 */
#include "features/store/labels/label_template_designer.h"

#include "core/utils/crash_log.h"
#include "features/store/pos/bill/pos_money.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

namespace label_template_designer {
namespace {

using json_util::get;

const Json &member(const Json &map, const char *key) { return get(map, key); }

std::optional<std::string> textOf(const Json &map, const char *key) { return json_util::asText(member(map, key)); }

std::string textOr(const Json &map, const char *key, const std::string &fallback) {
    return textOf(map, key).value_or(fallback);
}

// Integers and reals only; a text or a boolean counts as missing.
double numberOr(const Json &map, const char *key, double fallback) {
    const Json &v = member(map, key);
    return v.is_number() ? v.get<double>() : fallback;
}

bool isHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// The number made of every digit of an object id ("obj_12" -> 12); 0 without digits
// or when they do not fit.
int64_t idNumber(const std::string &id) {
    // Digits are joined across any other characters, so "a1b2" gives 12, and a minus sign is
    // dropped.
    std::string digits;
    for (char c : id)
        if (c >= '0' && c <= '9') digits += c;
    return readWholeNumber(digits).value_or(0);
}

} // namespace

// ---- the object record ----

} // namespace label_template_designer

Json LabelCanvasObject::toJson() const {
    using label_template_designer::twoDecimals;
    Json m = Json::object();
    m["id"] = id;
    m["token"] = token;
    // The token is written under two keys; fromJson() reads it back from "token" alone.
    m["text"] = token;
    m["title"] = title;
    m["custom_text"] = customText;
    // Measures are rounded only in the saved copy; the object in memory keeps its full precision.
    m["x"] = twoDecimals(x);
    m["y"] = twoDecimals(y);
    m["w"] = twoDecimals(w);
    m["h"] = twoDecimals(h);
    m["font_mm"] = twoDecimals(fontMm);
    m["fontWeight"] = fontWeight;
    m["fontStyle"] = fontStyle;
    m["color"] = color;
    m["align"] = align;
    m["border_mm"] = twoDecimals(borderMm);
    m["borderStyle"] = borderStyle;
    m["borderColor"] = borderColor;
    // These keys are left out for objects that are not codes, and fromJson() fills in their
    // defaults on the way back.
    if (isCode()) {
        m["create_from"] = createFrom;
        m["create_from_text"] = createFromText;
        m["show_code_text"] = showCodeText;
        m["code_text_padding_mm"] = twoDecimals(codeTextPaddingMm);
    }
    return m;
}

LabelCanvasObject LabelCanvasObject::fromJson(const Json &map, int index) {
    using namespace label_template_designer;
    LabelCanvasObject o;
    // Without a stored id, the position in the list makes one: the entry at index 3 becomes
    // "obj_3".
    o.id = textOr(map, "id", "obj_" + std::to_string(index));
    // Kept optional because the title depends on whether a token was stored: "{sku}" without a
    // title is titled "{sku}", while an object with neither gets the token "text" and the title
    // "Field".
    const std::optional<std::string> token = textOf(map, "token");
    o.token = token.value_or("text");
    o.title = textOf(map, "title").value_or(token.value_or("Field"));
    o.customText = textOr(map, "custom_text", "");
    o.x = numberOr(map, "x", 1.5);
    o.y = numberOr(map, "y", 1.5);
    o.w = numberOr(map, "w", 28);
    o.h = numberOr(map, "h", 6);
    o.fontMm = numberOr(map, "font_mm", 2.5);
    o.fontWeight = textOr(map, "fontWeight", "normal");
    o.fontStyle = textOr(map, "fontStyle", "normal");
    o.color = textOr(map, "color", "#000000");
    o.align = textOr(map, "align", "left");
    o.borderMm = numberOr(map, "border_mm", 0);
    o.borderStyle = textOr(map, "borderStyle", "none");
    o.borderColor = textOr(map, "borderColor", "#000000");
    o.createFrom = textOr(map, "create_from", "SKU");
    o.createFromText = textOr(map, "create_from_text", "");
    o.codeTextPaddingMm = numberOr(map, "code_text_padding_mm", 1);
    // Last, once the token is known; it means nothing for an object that is no code.
    o.showCodeText = o.isCode() ? codeTextShown(map, o.token) : true;
    return o;
}

bool LabelCanvasObject::isCode() const { return token == "{barcode}" || token == "{qr}"; }
bool LabelCanvasObject::isImage() const { return token == "{product_image}"; }
// An unknown token counts as text, since only the two codes and the product image are excluded.
bool LabelCanvasObject::canStyleText() const { return !isCode() && !isImage(); }

namespace label_template_designer {

// ---- palette and presets ----

const std::vector<LabelFieldDef> &fieldPalette() {
    // "{varient_details}", "{campare_at_price}", "{btcn}" and "{wgt}" are spelled as
    // stored templates spell them.
    static const std::vector<LabelFieldDef> palette = {
        {"text", "Text", "Text", 28, 6},
        {"{product_name}", "Product name", "Product", 40, 6},
        {"{product_image}", "Product image", "Product", 16, 16},
        {"{store_name}", "Store name", "Product", 30, 5},
        {"{brand}", "Brand", "Product", 28, 5},
        {"{varient_details}", "Variant details", "Product", 30, 10},
        {"{price}", "Selling price", "Price", 24, 5},
        {"{campare_at_price}", "Compare at price / MRP", "Price", 32, 5},
        {"{sku}", "SKU", "Codes", 30, 5},
        {"{custom_sku}", "Custom SKU", "Codes", 30, 5},
        {"{hsn}", "HSN / SAC", "Codes", 24, 5},
        {"{barcode}", "Barcode", "Codes", 40, 14},
        {"{qr}", "QR code", "Codes", 16, 16},
        {"{mfg}", "Manufacturing date", "Dates", 32, 5},
        {"{exp}", "Expiry date", "Dates", 28, 5},
        {"{btcn}", "Batch number", "Dates", 28, 5},
        {"{wgt}", "Warranty / guarantee", "Dates", 32, 5},
    };
    return palette;
}

const LabelFieldDef *paletteEntry(const std::string &token) {
    // The pointer leads into a static list, so it stays valid while the program runs; an unknown
    // token gives null, which callers must check unless they know the token is listed.
    for (const LabelFieldDef &d : fieldPalette())
        if (d.token == token) return &d;
    return nullptr;
}

const std::vector<LabelSizePreset> &sizePresets() {
    static const std::vector<LabelSizePreset> presets = {
        {"50x25", 50, 25, 1}, {"38x25", 38, 25, 1},     {"40x30", 40, 30, 1},
        {"50x30", 50, 30, 1}, {"thermal58", 58, 40, 1}, {"thermal80", 80, 50, 1},
    };
    return presets;
}

const LabelSizePreset *sizePreset(const std::string &key) {
    // A key that is no preset, such as that of a custom size, gives null.
    for (const LabelSizePreset &p : sizePresets())
        if (p.key == key) return &p;
    return nullptr;
}

QString presetItemText(const LabelSizePreset &p) {
    // The thermal58 preset reads "thermal58 (58×40)".
    return QString::fromStdString(p.key) + " (" + QString::number(p.width) + QString::fromUtf8("×") +
           QString::number(p.height) + ")";
}

// ---- reading rules ----

bool codeTextShown(const Json &map, const std::string &token) {
    // When the field is absent, a barcode shows its text and a QR code does not.
    if (!json_util::has(map, "show_code_text")) return token == "{barcode}";
    // A stored field may be a boolean, a number or a text: true, 1 and "1" mean shown. Anything
    // else means hidden, the text "true" and a null included.
    const Json &v = member(map, "show_code_text");
    if (v.is_boolean()) return v.get<bool>();
    if (v.is_number()) return v.get<double>() == 1.0;
    if (v.is_string()) return v.get<std::string>() == "1";
    return false;
}

std::optional<double> readNumber(const std::string &text) {
    return pos_money::readReal(QString::fromStdString(text));
}

std::optional<int64_t> readWholeNumber(const std::string &text) {
    std::string t = json_util::trim(text);
    // from_chars() accepts a leading minus but no plus, so the plus is taken off first.
    if (!t.empty() && t[0] == '+') t.erase(0, 1);
    const size_t digitsFrom = !t.empty() && t[0] == '-' ? 1 : 0;
    // Empty text and a lone sign hold no digits.
    if (t.size() == digitsFrom) return std::nullopt;
    // Each character is checked, so "12a" and "1.5" are refused rather than read as 12 and 1.
    for (size_t i = digitsFrom; i < t.size(); ++i)
        if (t[i] < '0' || t[i] > '9') return std::nullopt;
    int64_t out = 0;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), out);
    // After the digit check, what can still fail is a number beyond 64 bits.
    if (ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
    return out;
}

double twoDecimals(double value) { return pos_money::round2(value); }

namespace detail {

QColor hexToColor(const std::string &text, const QColor &fallback) {
    std::string t = json_util::trim(text);
    if (!t.empty() && t[0] == '#') t.erase(0, 1);
    // The short form doubles each digit: "#1af" becomes "11aaff", which is red 17, green 170, blue
    // 255.
    if (t.size() == 3) t = std::string{t[0], t[0], t[1], t[1], t[2], t[2]};
    if (t.size() != 6 || !std::all_of(t.begin(), t.end(), isHexDigit)) return fallback;
    // Six hex digits are certain by now, so the conversion cannot throw and the value fits 24
    // bits.
    const unsigned rgb = unsigned(std::stoul(t, nullptr, 16));
    return QColor(int((rgb >> 16) & 0xFF), int((rgb >> 8) & 0xFF), int(rgb & 0xFF));
}

} // namespace detail

// ---- the draft ----

LabelTemplateDraft LabelTemplateDraft::open(const std::optional<Json> &existing) {
    LabelTemplateDraft d;
    d.existing = existing;
    if (existing) {
        const Json &row = *existing;
        // Sizes and gaps come from the row as text, ready for the input fields; a missing one gets
        // the default given here.
        auto textFrom = [&](const char *key, const char *fallback) { return textOr(row, key, fallback); };
        d.texts.name = textFrom("name", "");
        d.texts.width = textFrom("width", "50");
        d.texts.height = textFrom("height", "25");
        d.texts.perRow = textFrom("labels_per_row", "1");
        d.texts.tMargin = textFrom("t_margin", "0");
        d.texts.lMargin = textFrom("l_margin", "0");
        d.texts.hGap = textFrom("h_gap", "0");
        d.texts.vGap = textFrom("v_gap", "0");
        // A layout that cannot be read leaves the draft with the row's texts and no objects. The
        // preset, print mode and objects come from the layout, not from the row's own columns.
        if (const std::optional<Json> doc = decodeFabric(member(row, "fabric_json"))) {
            d.preset = textOr(*doc, "preset", kCustomPreset);
            d.printMode = textOr(*doc, "print_mode", "label");
            const Json &list = member(*doc, "objects");
            int64_t highest = 0;
            if (list.is_array()) {
                int index = 0;
                for (const Json &e : list) {
                    if (e.is_object()) {
                        d.objects.push_back(LabelCanvasObject::fromJson(e, index));
                        // With the ids obj_2 and obj_7, the highest is 7 and the next field added
                        // becomes obj_8, so ids in use are not handed out again.
                        highest = std::max(highest, idNumber(d.objects.back().id));
                    }
                    // Skipped entries count too, so an id made from the index follows the stored
                    // position.
                    ++index;
                }
            }
            // At least 1, also when an id's digits are negative or beyond 64 bits.
            d.nextId = std::max<int64_t>(1, highest == INT64_MAX ? 1 : highest + 1);
        }
    }
    // Only a new template gets starter fields; an existing one without objects opens empty. The
    // palette entries are used without a null check, so these three tokens must stay in the
    // palette.
    if (d.objects.empty() && !existing) {
        for (const char *token : {"{product_name}", "{price}", "{barcode}"}) d.addField(*paletteEntry(token));
    }
    return d;
}

// Unreadable text counts as 50 mm, and 2 is raised to 8. The lower bound also keeps the ranges
// built from this width the right way round.
double LabelTemplateDraft::labelW() const { return std::clamp(readNumber(texts.width).value_or(50.0), 8.0, 300.0); }

double LabelTemplateDraft::labelH() const { return std::clamp(readNumber(texts.height).value_or(25.0), 8.0, 400.0); }

void LabelTemplateDraft::addField(const LabelFieldDef &def) {
    double y = 1.5;
    if (!objects.empty()) {
        double bottom = 0;
        bool first = true;
        for (const LabelCanvasObject &o : objects) {
            bottom = first ? o.y + o.h : std::max(bottom, o.y + o.h);
            first = false;
        }
        // A field taller than the label would make this negative, and clamp() needs its upper
        // bound not below its lower one.
        const double upper = std::max(0.0, labelH() - def.height);
        // A new field goes 1.2 mm below the lowest object, or higher if it would not fit. On a
        // label 25 mm high, the product name ends at 7.5, so the price starts at 8.7 and ends at
        // 13.7; the barcode would start at 14.9, but being 14 mm high it is moved up to 11.
        y = std::clamp(bottom + 1.2, 0.0, upper);
    }
    LabelCanvasObject o;
    o.id = "obj_" + std::to_string(nextId++);
    o.token = def.token;
    o.title = def.label;
    o.x = 1.5;
    o.y = y;
    // The width leaves 2 mm of the label free: a 40 mm field on a 38 mm label becomes 36.
    o.w = std::clamp(def.width, 1.0, labelW() - 2);
    o.h = def.height;
    o.fontMm = 2.5;
    o.fontWeight = def.token == "{product_name}" ? "bold" : "normal";
    o.customText = def.token == "text" ? "Text" : "";
    // The same default codeTextShown() uses for a layout that does not say.
    o.showCodeText = def.token == "{barcode}";
    o.codeTextPaddingMm = 1;
    objects.push_back(o);
    selectedId = o.id;
}

LabelCanvasObject *LabelTemplateDraft::selected() {
    if (!selectedId) return nullptr;
    // The pointer leads into `objects`, so adding or deleting an object makes it invalid; look it
    // up again afterwards.
    for (LabelCanvasObject &o : objects)
        if (o.id == *selectedId) return &o;
    return nullptr;
}

const LabelCanvasObject *LabelTemplateDraft::selected() const {
    // Dropping const is harmless here because the lookup changes nothing.
    return const_cast<LabelTemplateDraft *>(this)->selected();
}

void LabelTemplateDraft::deleteSelected() {
    if (!selectedId) return;
    const std::string id = *selectedId;
    // Every object with this id goes, duplicates included.
    std::erase_if(objects, [&](const LabelCanvasObject &o) { return o.id == id; });
    selectedId.reset();
    drag = {};
    guides.clear();
}

bool LabelTemplateDraft::storeNumber(LabelPanelNumber field, const std::string &text) {
    LabelCanvasObject *o = selected();
    const std::optional<double> typed = readNumber(text);
    // With nothing selected or text that is not a number, the object keeps its last value, so a
    // half-typed entry changes nothing.
    if (!o || !typed) return false;
    const double v = *typed;
    const bool square = o->token == "{qr}";
    switch (field) {
    case LabelPanelNumber::x: o->x = std::clamp(v, 0.0, labelW()); break;
    case LabelPanelNumber::y: o->y = std::clamp(v, 0.0, labelH()); break;
    case LabelPanelNumber::w:
        o->w = std::clamp(v, 1.0, labelW());
        // A QR code stays square: typing either side sets the other.
        if (square) o->h = o->w;
        break;
    case LabelPanelNumber::h:
        o->h = std::clamp(v, 1.0, labelH());
        if (square) o->w = o->h;
        break;
    case LabelPanelNumber::font: o->fontMm = std::clamp(v, 1.0, 40.0); break;
    case LabelPanelNumber::border: o->borderMm = std::clamp(v, 0.0, 10.0); break;
    case LabelPanelNumber::valueGap: o->codeTextPaddingMm = std::clamp(v, 0.0, 8.0); break;
    }
    return true;
}

bool LabelTemplateDraft::storeColorHex(const std::string &text) {
    LabelCanvasObject *o = selected();
    const std::string t = json_util::trim(text);
    if (!o || t.empty()) return false;
    // The text is stored as typed, with a # put in front if needed, so "ff0000" becomes "#ff0000".
    // Whether it is valid hex is not checked here.
    o->color = t[0] == '#' ? t : "#" + t;
    return true;
}

void LabelTemplateDraft::choosePreset(const std::string &key) {
    preset = key;
    // An unknown key is remembered as the preset but leaves the sizes as they are. A known one
    // replaces the width, height and labels per row, and touches neither margins nor objects.
    if (const LabelSizePreset *p = sizePreset(key)) {
        // Going through a whole number gives "50" in the field rather than "50.000000".
        const auto whole = [](double v) { return std::to_string(std::llround(v)); };
        texts.width = whole(p->width);
        texts.height = whole(p->height);
        texts.perRow = std::to_string(p->labelsPerRow);
    }
}

Json LabelTemplateDraft::testPrintRow() const {
    // Built from the same row a save would use, so a test print has the same bounds and layout.
    const Json result = buildResult();
    const std::string name = result.at("name").get<std::string>();
    Json row = Json::object();
    row["id"] = member(result, "id");
    row["name"] = name.empty() ? "Test Label" : name;
    // at() throws on a missing key, so each key named here must be one that buildResult() writes.
    for (const char *key : {"unit", "width", "height", "labels_per_row", "t_margin", "l_margin", "h_gap", "v_gap",
                            "preset", "print_mode", "fabric_json"})
        row[key] = result.at(key);
    return row;
}

Json LabelTemplateDraft::buildResult() const {
    const std::string name = json_util::trim(texts.name);
    const double width = labelW();
    const double height = labelH();
    // "0" becomes 1 and "50" becomes 20; "2.5" is no whole number and counts as 1.
    const int64_t perRow = std::clamp<int64_t>(readWholeNumber(texts.perRow).value_or(1), 1, 20);
    auto gap = [](const std::string &t) { return std::clamp(readNumber(t).value_or(0.0), 0.0, 50.0); };
    const double tMargin = gap(texts.tMargin), lMargin = gap(texts.lMargin);
    const double hGap = gap(texts.hGap), vGap = gap(texts.vGap);
    // Two or more labels per row make it a sheet whatever mode was chosen; the draft's own
    // printMode is not changed.
    const std::string mode = perRow >= 2 ? "sheet" : printMode;

    Json objectMaps = Json::array();
    for (const LabelCanvasObject &o : objects) objectMaps.push_back(o.toJson());
    Json doc = Json::object();
    doc["v"] = 2;
    doc["unit"] = "mm";
    doc["name"] = name;
    doc["preset"] = preset;
    doc["print_mode"] = mode;
    doc["width"] = width;
    doc["height"] = height;
    doc["labels_per_row"] = perRow;
    doc["t_margin"] = tMargin;
    doc["l_margin"] = lMargin;
    doc["h_gap"] = hGap;
    doc["v_gap"] = vGap;
    doc["objects"] = std::move(objectMaps);

    Json row = Json::object();
    // A new template has no id key at all, rather than a null one.
    if (existing && !member(*existing, "id").is_null()) row["id"] = member(*existing, "id");
    row["name"] = name;
    row["unit"] = "mm";
    // The sizes and gaps are written both in the layout and in the row. open() reads them from the
    // row, so the two copies must come from the same values.
    row["width"] = width;
    row["height"] = height;
    row["labels_per_row"] = perRow;
    row["t_margin"] = tMargin;
    row["l_margin"] = lMargin;
    row["h_gap"] = hGap;
    row["v_gap"] = vGap;
    row["preset"] = preset;
    row["print_mode"] = mode;
    row["fabric_json"] = std::move(doc);
    return row;
}

namespace {

// The document of `value` and why it is refused, if it is.
std::optional<Json> readFabric(const Json &value, std::optional<std::string> *refusal) {
    // There are three endings: a document, nothing with a reason in `refusal`, or nothing without
    // one when there is simply no usable layout. `refusal` is written without a null check, so
    // callers must pass a real target.
    std::optional<Json> doc;
    if (value.is_object()) {
        // Already read, with the depth limit of the reply or record it came in.
        doc = value;
    } else if (value.is_string()) {
        const std::string &text = value.get_ref<const std::string &>();
        if (json_util::trim(text).empty()) return std::nullopt;
        // Another person's document: read with the depth limit, as every copy and walk
        // of it recurses on its depth.
        platform::json_text::Outcome outcome = platform::json_text::Outcome::ok;
        Json read = json_util::decodeLimited(text, &outcome);
        if (outcome == platform::json_text::Outcome::tooDeep) {
            *refusal = "its layout is nested deeper than " + std::to_string(json_util::kMaxDepth) + " levels";
            return std::nullopt;
        }
        // Broken text, or JSON that is not an object, counts as no layout and is not reported as a
        // refusal.
        if (read.is_discarded() || !read.is_object()) return std::nullopt;
        doc = std::move(read);
    } else {
        return std::nullopt;
    }
    const Json &list = member(*doc, "objects");
    // The limit holds for both forms of input, and a list of exactly kMaxObjects passes. A missing
    // or different "objects" value passes too, and open() then reads no objects from it.
    if (list.is_array() && list.size() > kMaxObjects) {
        *refusal = "it holds " + std::to_string(list.size()) + " objects, more than " + std::to_string(kMaxObjects);
        return std::nullopt;
    }
    return doc;
}

} // namespace

std::optional<Json> LabelTemplateDraft::decodeFabric(const Json &value, std::optional<std::string> *refusal) {
    std::optional<std::string> why;
    std::optional<Json> doc = readFabric(value, &why);
    // Written even when there is no reason, so one left from an earlier call is cleared.
    if (refusal) *refusal = std::move(why);
    return doc;
}

std::optional<std::string> LabelTemplateDraft::fabricRefusal(const Json &value) {
    // The layout is read in full and dropped again, so asking costs as much as decoding.
    std::optional<std::string> refusal;
    (void)readFabric(value, &refusal);
    return refusal;
}

std::optional<std::string> unreadableTemplate(const Json &row) {
    // A row whose layout is absent or malformed is not reported here, only one over a limit. Each
    // call that finds a refusal adds another log entry.
    std::optional<std::string> why = LabelTemplateDraft::fabricRefusal(member(row, "fabric_json"));
    if (why) {
        const std::string id = textOf(row, "id").value_or("(new)");
        crash_log::append("Label template " + id + " refused: " + *why);
    }
    return why;
}

} // namespace label_template_designer
