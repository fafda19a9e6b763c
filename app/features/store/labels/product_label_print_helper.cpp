/*
 * Turns a product and a label template into a PDF. LabelPdfRenderer reads the template's layout
 * document, bounds its settings, places the labels row by row with one row to a page, and paints
 * every object on each label; the finished document is then written to bytes on a pool thread. The
 * fonts are shared by the whole process and loaded once in the background, so generateBytes()
 * waits for them before laying out. Layout documents measure in millimetres and PDF pages in
 * points, so sizes are converted when objects and boxes are placed. Larger jobs are split by
 * printParts(), since one document holds a limited number of pages.
 */
#include "features/store/labels/product_label_print_helper.h"

#include "core/pdf/pdf_fonts.h"
#include "core/pdf/pdf_layout.h"
#include "core/pdf/pdf_writer.h"
#include "core/utils/errors.h"
#include "core/utils/money_format.h"
#include "features/store/labels/label_template_designer.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QCoroFuture>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPromise>
#include <QThreadPool>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <stdexcept>
#include <functional>
#include <memory>
#include <mutex>

namespace {

using json_util::get;
using pdf::kPointsPerMm;

// ---- faces ----

struct FaceFile {
    // A file to look for in the font folder and the built-in face that stands in when the file
    // cannot be loaded.
    const char *file;
    pdf::Font fallback;
};
// Slot order: regular, bold, italic, bold italic; the load reads them in this order.
constexpr std::array<FaceFile, 4> kFaceFiles = {{{"NotoSans-Regular.ttf", pdf::Font::Helvetica},
                                                 {"NotoSans-Bold.ttf", pdf::Font::HelveticaBold},
                                                 {"NotoSans-Italic.ttf", pdf::Font::Helvetica},
                                                 {"NotoSans-BoldItalic.ttf", pdf::Font::HelveticaBold}}};

struct FontSlots {
    // Guards `faces`. The other members are used without it by the functions below, so those calls
    // belong on one thread.
    std::mutex mutex;  // the slots are filled on the loading thread
    std::array<std::optional<LabelPdfFonts::Face>, 4> faces;
    std::optional<QFuture<void>> pending;  // the one load of the process, never cleared
    int loads = 0;
    std::optional<QString> folder;
};

FontSlots &fontSlots() {
    static FontSlots s;
    return s;
}

// Loads the four faces on a pool thread. The promise sits in a shared pointer because the pool
// takes a copyable function and QPromise can only be moved.
QFuture<void> startFontLoad(const QString &folder) {
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> future = promise->future();
    QThreadPool::globalInstance()->start([promise, folder] {
        for (size_t i = 0; i < kFaceFiles.size(); ++i) {
            // Starts as the fallback with no embedded font, so a failed load still leaves a usable
            // face for the slot.
            LabelPdfFonts::Face face{kFaceFiles[i].fallback, nullptr};
            try {
                face.embedded = pdf::TrueTypeFace::load(folder + "/" + kFaceFiles[i].file);
            } catch (...) {
                // Missing or unusable: this slot prints in Helvetica for the run.
            }
            // Locked per slot and after the file is read, so callers of isLoaded() and faces() do
            // not wait for the disk.
            std::lock_guard lock(fontSlots().mutex);
            fontSlots().faces[i] = face;
        }
        promise->finish();
    });
    return future;
}

// ---- reading the layout document ----

const char *kindOf(const Json &v) {
    if (v.is_string()) return "text";
    if (v.is_boolean()) return "true/false value";
    if (v.is_array()) return "list";
    if (v.is_object()) return "map";
    return "value";
}

// A number where the document needs one: missing or null takes the default, any other
// kind fails the generation.
double numberAt(const Json &map, const char *key, double fallback) {
    const Json &v = get(map, key);
    if (v.is_null()) return fallback;
    if (!v.is_number())
        throw TypeError(std::string("Label layout: \"") + key + "\" holds a " + kindOf(v) + " where a number belongs");
    return v.get<double>();
}

std::string textAt(const Json &map, const char *key, const std::string &fallback = {}) {
    return json_util::asText(get(map, key)).value_or(fallback);
}

// An object names its field in "token", or in "text" when "token" gives no value.
std::string tokenOf(const Json &object) {
    if (auto t = json_util::asText(get(object, "token"))) return *t;
    return textAt(object, "text");
}

bool isCodeToken(const std::string &token) { return token == "{barcode}" || token == "{qr}"; }

// The bounded layout settings of a document.
struct Settings {
    double width = 50, height = 25;
    int perRow = 1;
    double tMargin = 0, lMargin = 0, hGap = 0;
    std::vector<Json> objects;
};

// Every size is bounded here, so the page maths can rely on it. The per-row count is cut to a
// whole number and kept within 1 to 20: 2.9 becomes 2 and 0 becomes 1, which also keeps later
// divisions by it valid. It is clamped before the cast so that a huge number cannot overflow the
// int.
Settings readSettings(const Json &doc) {
    Settings s;
    s.width = std::clamp(numberAt(doc, "width", 50), 10.0, 300.0);
    s.height = std::clamp(numberAt(doc, "height", 25), 10.0, 400.0);
    s.perRow = int(std::clamp(std::trunc(numberAt(doc, "labels_per_row", 1)), 1.0, 20.0));
    s.tMargin = std::clamp(numberAt(doc, "t_margin", 0), 0.0, 50.0);
    s.lMargin = std::clamp(numberAt(doc, "l_margin", 0), 0.0, 50.0);
    s.hGap = std::clamp(numberAt(doc, "h_gap", 0), 0.0, 50.0);
    s.objects = json_util::objectElements(get(doc, "objects"));
    return s;
}

QString qs(const std::string &s) { return QString::fromStdString(s); }

// A missing price gives an empty text, not a zero. The rupee sign comes first and commas are taken
// out of the amount.
std::string money(std::optional<double> v) {
    if (!v) return {};
    return "\u20B9" + MoneyFormat::amount(*v).remove(u',').toStdString();
}

// Reads two digits at `at`, which must leave room for both. "ff" gives 255, while a pair with one
// bad digit, such as "1g", gives 0 as a whole.
int hexPair(const std::string &t, size_t at) {
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    const int hi = digit(t[at]), lo = digit(t[at + 1]);
    return hi < 0 || lo < 0 ? 0 : hi * 16 + lo;
}

// The unsigned char matters: isxdigit is undefined for a negative char, which a UTF-8 byte can be.
bool allHex(const std::string &t) {
    return std::all_of(t.begin(), t.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
}

pdf::layout::Align alignOf(const std::string &a) {
    if (a == "center") return pdf::layout::Align::Center;
    if (a == "right") return pdf::layout::Align::End;
    return pdf::layout::Align::Start;
}

// A text block laid out for the width and painted at (x, y); returns its height.
double paintText(pdf::Page &page, const pdf::layout::Span &span, pdf::layout::Align align, int maxLines, double x,
                 double width, const std::function<double(double)> &topFor) {
    // Empty text takes no height, so a code whose caption is empty ends at its gap.
    if (span.text.isEmpty()) return 0;
    // The layout must run before the painting, because the height it finds is what topFor() needs
    // to place the block, for example to centre it.
    const pdf::layout::NodePtr node = pdf::layout::text({span}, align, maxLines, true);
    node->layout(width);
    node->paint(page, {x, topFor(node->height()), std::max(0.0, width), node->height()});
    return node->height();
}

// The document is moved into shared, read-only ownership so that it stays alive on the pool
// thread. An exception there travels through the future and is thrown again at the co_await.
QCoro::Task<QByteArray> writeOffThread(pdf::Document doc) {
    auto promise = std::make_shared<QPromise<QByteArray>>();
    promise->start();
    QFuture<QByteArray> future = promise->future();
    auto shared = std::make_shared<const pdf::Document>(std::move(doc));
    QThreadPool::globalInstance()->start([promise, shared] {
        try {
            promise->addResult(pdf::writePdf(*shared));
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    co_return co_await future;
}

} // namespace

// ---- sample product ----

LocalProduct ProductLabelPrintHelper::sampleProduct() {
    // The SKU fields follow the "store-product" form of the two ids, so a code made from the SKU,
    // the custom SKU or the product id reads "511-1979" in each case.
    LocalProduct p;
    p.id = 1979;
    p.storeId = 511;
    p.name = "Tawa Roti";
    p.sku = "511-1979";
    p.skuCustom = "511-1979";
    p.brandName = "Demo Brand";
    p.price = 49.0;
    p.compareAtPrice = 59.0;
    p.hsnSac = "1905";
    p.mfgDate = "01/2026";
    p.expDate = "12/2026";
    p.batchNo = "B001";
    p.stock = 1.0;
    p.published = true;
    p.buyable = true;
    p.selfPickup = true;
    p.cod = true;
    p.homeDelivery = false;
    p.codWithAdvance = false;
    p.deliveryType = 1;
    p.taxMode = 0;
    p.stockAlert = 0;
    return p;
}

// ---- faces ----

QCoro::Task<void> LabelPdfFonts::ensureLoaded() {
    // Callers that arrive while a load is running wait for the same future instead of starting
    // another. The folder is read when the load starts, so setFolder() has to come earlier to have
    // an effect.
    if (isLoaded()) co_return;
    FontSlots &s = fontSlots();
    if (!s.pending) {
        ++s.loads;
        s.pending = startFontLoad(folder());
    }
    QFuture<void> load = *s.pending;
    co_await load;
}

// A slot that fell back to a built-in face counts as loaded too; an empty slot means the load has
// not reached it.
bool LabelPdfFonts::isLoaded() {
    std::lock_guard lock(fontSlots().mutex);
    return std::all_of(fontSlots().faces.begin(), fontSlots().faces.end(), [](const auto &f) { return f.has_value(); });
}

// Returns copies, so the caller works on without the lock. Before the load is done, the empty
// slots are answered with their built-in fallback.
LabelPdfFonts::Faces LabelPdfFonts::faces() {
    std::lock_guard lock(fontSlots().mutex);
    auto at = [](size_t i) { return fontSlots().faces[i].value_or(Face{kFaceFiles[i].fallback, nullptr}); };
    return {at(0), at(1), at(2), at(3)};
}

void LabelPdfFonts::setFolder(const QString &folder) { fontSlots().folder = folder; }

QString LabelPdfFonts::folder() {
    if (fontSlots().folder) return *fontSlots().folder;
    return QCoreApplication::applicationDirPath() + "/data/assets/fonts";
}

int LabelPdfFonts::loadsStarted() { return fontSlots().loads; }

void LabelPdfFonts::resetForTests() {
    FontSlots &s = fontSlots();
    // The wait must come before the lock: the loading thread takes the same mutex for each slot,
    // so waiting while holding it would block both for good. A folder set earlier is kept.
    if (s.pending) s.pending->waitForFinished();
    std::lock_guard lock(s.mutex);
    s.faces = {};
    s.pending.reset();
    s.loads = 0;
}

// ---- the renderer ----

LabelPdfRenderer::LabelPdfRenderer(LabelPrintInputs inputs) : in_(std::move(inputs)) {}

// Gives the layout document in one of three ways: the decoded one, an exception when decoding
// refused it, or an empty layout built from the row's own columns when there is none to decode.
Json LabelPdfRenderer::fabric() const {
    const Json &row = in_.templateRow;
    std::optional<std::string> refusal;
    if (std::optional<Json> doc =
            label_template_designer::LabelTemplateDraft::decodeFabric(get(row, "fabric_json"), &refusal))
        return *doc;
    // A refused document prints nothing rather than blank labels.
    if (refusal) throw std::runtime_error(label_template_designer::kUnreadableTemplate);
    // No readable document: blank labels of the row's own size.
    auto column = [&](const char *key, Json fallback) {
        // Null is replaced here, but a value of the wrong kind passes through and fails later in
        // numberAt().
        const Json &v = get(row, key);
        return v.is_null() ? fallback : v;
    };
    Json doc = Json::object();
    doc["width"] = column("width", 50);
    doc["height"] = column("height", 25);
    doc["labels_per_row"] = column("labels_per_row", 1);
    for (const char *k : {"t_margin", "l_margin", "h_gap", "v_gap"}) doc[k] = column(k, 0);
    doc["objects"] = Json::array();
    return doc;
}

// An empty custom SKU is skipped, but a plain SKU is used as soon as it is present, even when
// empty. Without either, store 511 and product 1979 give "511-1979".
std::string LabelPdfRenderer::defaultCodeValue() const {
    const LocalProduct &p = in_.product;
    if (p.skuCustom && !p.skuCustom->empty()) return *p.skuCustom;
    if (p.sku) return *p.sku;
    return std::to_string(p.storeId) + "-" + std::to_string(p.id);
}

// Missing product details give an empty text. A token that matches no branch is printed as it
// stands, so the strings here must equal those in stored templates letter for letter.
std::string LabelPdfRenderer::tokenValue(const std::string &token) const {
    const LocalProduct &p = in_.product;
    if (token == "{product_name}") return p.name;
    if (token == "{store_name}") return in_.storeName;
    if (token == "{brand}") return p.brandName.value_or("");
    if (token == "{price}") return money(p.price);
    if (token == "{campare_at_price}") return money(p.compareAtPrice);
    if (token == "{sku}") return p.sku.value_or("");
    if (token == "{custom_sku}") return p.skuCustom && !p.skuCustom->empty() ? *p.skuCustom : p.sku.value_or("");
    if (token == "{hsn}") return p.hsnSac.value_or("");
    if (token == "{mfg}") return p.mfgDate.value_or("");
    if (token == "{exp}") return p.expDate.value_or("");
    // A custom batch number wins whenever it is present, even when empty; the custom SKU above has
    // to be non-empty to win.
    if (token == "{btcn}") return p.batchNoCustom ? *p.batchNoCustom : p.batchNo.value_or("");
    if (token == "{varient_details}" || token == "{wgt}") return {};
    if (isCodeToken(token)) return defaultCodeValue();
    return token;
}

// The value a barcode or QR object encodes, chosen by its "create_from" setting. An object without
// that setting is treated as "SKU".
std::string LabelPdfRenderer::codeValue(const Json &object) const {
    const LocalProduct &p = in_.product;
    const std::string from = textAt(object, "create_from", "SKU");
    if (from == "CUSTOM_TEXT") return textAt(object, "create_from_text");
    if (from == "CUSTOM_SKU") return p.skuCustom ? *p.skuCustom : p.sku.value_or("");
    // A product made offline has a negative id of its own, printed without the store.
    if (from == "PRODUCT_ID") return p.id > 0 ? std::to_string(p.storeId) + "-" + std::to_string(p.id) : std::to_string(p.id);
    if (from == "HSN_SAC") return p.hsnSac.value_or("");
    return defaultCodeValue();  // "SKU", "URL" and anything else
}

// Puts a colon between title and value unless the title already ends in one: "Batch" and "Batch:"
// both give "Batch: B001" for the value "B001". The full-width colon takes several bytes in UTF-8,
// so the ending is compared as a string and not as one character.
std::string LabelPdfRenderer::joinTitleValue(const std::string &title, const std::string &value) {
    if (title.empty()) return value;
    auto endsWith = [&](const std::string &tail) {
        return title.size() >= tail.size() && title.compare(title.size() - tail.size(), tail.size(), tail) == 0;
    };
    if (endsWith(":") || endsWith("\uFF1A") || endsWith(";")) return title + " " + value;
    return title + ": " + value;
}

// Accepts "#rrggbb" or "#rgb", with or without the hash; "#f80" is widened to "ff8800". No colour
// and a text of any other length give black.
pdf::Color LabelPdfRenderer::pdfHex(const std::optional<std::string> &text) {
    std::string t = json_util::trim(text.value_or("#000000"));
    if (!t.empty() && t[0] == '#') t.erase(0, 1);
    // Only a three-digit hexadecimal form is widened, so a colour name stays black.
    if (t.size() == 3 && allHex(t)) t = std::string{t[0], t[0], t[1], t[1], t[2], t[2]};
    if (t.size() != 6) return pdf::Color::black();
    return pdf::Color::hex(uint32_t(hexPair(t, 0)) << 16 | uint32_t(hexPair(t, 2)) << 8 | uint32_t(hexPair(t, 4)));
}

const QByteArray &LabelPdfRenderer::productPicture() {
    if (picture_) return *picture_;
    // Set before the checks, so an empty array records that there is no usable picture and the
    // file is not tried again for each label.
    picture_ = QByteArray();
    const QString path = qs(in_.product.localImagePath.value_or(""));
    if (path.isEmpty() || !QFileInfo(path).isFile()) return *picture_;
    QImageReader reader(path);
    // The format is judged by the file's content, so a wrong file extension does not matter.
    reader.setDecideFormatFromContent(true);
    const QByteArray format = reader.format();
    if (format != "png" && format != "jpeg") return *picture_;
    QImage image = reader.read();
    if (image.isNull()) return *picture_;
    // Enough pixels for a 50 mm box at 300 dpi; a camera photo would swell every sheet.
    constexpr int kMaxSide = 600;
    // Shrinks to fit and keeps the shape: 4000 by 3000 pixels become 600 by 450. Smaller pictures
    // are not enlarged.
    if (image.width() > kMaxSide || image.height() > kMaxSide)
        image = image.scaled(kMaxSide, kMaxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // Painted over white in a format without alpha, so transparent parts come out white.
    QImage flat(image.size(), QImage::Format_RGB888);
    flat.fill(Qt::white);
    {
        // The inner block ends the painter before the image is saved, so the drawing is complete
        // by then.
        QPainter painter(&flat);
        painter.drawImage(0, 0, image);
    }
    QBuffer buffer(&*picture_);
    buffer.open(QIODevice::WriteOnly);
    if (!flat.save(&buffer, "PNG")) picture_ = QByteArray();
    return *picture_;
}

// Paints one object of a label whose top left corner is at labelX, labelY in points. The object's
// own numbers are millimetres: at scale 1, an x of 10 lands about 28.35 points to the right of
// that corner.
void LabelPdfRenderer::pdfObject(pdf::Page &page, double labelX, double labelY, const Json &object,
                                 const LabelPdfFonts::Faces &faces, double scale) {
    using namespace pdf::layout;
    const double s = std::clamp(scale, 0.5, 2.0);
    const std::string token = tokenOf(object);
    const bool bold = textAt(object, "fontWeight") == "bold";
    const bool italic = textAt(object, "fontStyle") == "italic";
    const LabelPdfFonts::Face &face =
        bold && italic ? faces.boldItalic : bold ? faces.bold : italic ? faces.italic : faces.regular;
    const double x = numberAt(object, "x", 0), y = numberAt(object, "y", 0);
    const double w = numberAt(object, "w", 20), h = numberAt(object, "h", 5);
    const double fontMm = numberAt(object, "font_mm", 2.5);
    const double borderMm = numberAt(object, "border_mm", 0);
    const double paddingMm = numberAt(object, "code_text_padding_mm", 1);
    const bool code = isCodeToken(token);

    std::string value;
    // The plain token "text" prints the object's own wording, with "Text" standing in when that is
    // empty. The title is joined in the last branch alone, so codes and custom text ignore it.
    if (token == "text") {
        value = textAt(object, "custom_text");
        if (value.empty()) value = "Text";
    } else if (code) {
        value = codeValue(object);
    } else {
        value = tokenValue(token);
        const std::string title = json_util::trim(textAt(object, "title"));
        if (!title.empty()) value = joinTitleValue(title, value);
    }

    const double bx = labelX + x * s * kPointsPerMm, by = labelY + y * s * kPointsPerMm;
    const double bw = w * s * kPointsPerMm;
    double bh = h * s * kPointsPerMm;
    const bool caption = code && label_template_designer::codeTextShown(object, token);
    const Span captionSpan{qs(value), faces.regular.base, 0, pdf::Color::black(), faces.regular.embedded};
    // An empty value is still encoded, as "0", while the caption keeps the empty text.
    const QByteArray data = value.empty() ? QByteArray("0") : QByteArray::fromStdString(value);
    // In points: the default padding of 1 mm gives about 2.83 at scale 1, and small or negative
    // paddings are raised to 1.5.
    const double gap = std::clamp(paddingMm * s * kPointsPerMm, 1.5, 12.0);

    if (token == "{product_image}") {
        const QByteArray &png = productPicture();
        if (!png.isEmpty()) {
            const PixelSize px = pngSize(png);
            // The smaller ratio makes the whole picture fit. A 600 by 450 picture in a 100 by 100
            // box gets k = 1/6, so it is drawn 100 by 75 and centred with 12.5 above and below.
            // Unknown pixel sizes give 0 instead of a division by zero.
            const double k = px.width > 0 && px.height > 0 ? std::min(bw / px.width, bh / px.height) : 0;
            const double pw = px.width * k, ph = px.height * k;
            page.elements.emplace_back(pdf::Picture{png, {bx + (bw - pw) / 2, by + (bh - ph) / 2, pw, ph}});
        }
    } else if (token == "{barcode}") {
        // The same value usually repeats on every label, so its encoding is kept by data and
        // reused across labels and pages.
        auto it = bars_.find(data);
        if (it == bars_.end()) it = bars_.emplace(data, pdf::encodeCode128(data)).first;
        if (!caption) {
            page.elements.emplace_back(pdf::barSymbol(data, it->second, {bx, by, bw, bh}));
        } else {
            Span cs = captionSpan;
            // The default font_mm of 2.5 gives 4.5 at scale 1, which is raised to the 5 point
            // minimum.
            cs.size = std::max(5.0, 1.8 * fontMm * s);
            // The bars get what the gap and caption leave. A 10 mm high box is about 28.35 points,
            // so with a gap of 2.83 and a 5 point caption, 19.5 remain. The floor of 8 keeps bars
            // in a box that is too low, and the content then runs past its foot.
            const double barH = std::max(8.0, bh - gap - (1 + cs.size));
            page.elements.emplace_back(pdf::barSymbol(data, it->second, {bx, by, bw, barH}));
            const double textH = paintText(page, cs, Align::Center, 1, bx, bw, [&](double) { return by + barH + gap; });
            // The height becomes what was really drawn, so the border below encloses the caption
            // as well.
            bh = barH + gap + textH;
        }
    } else if (token == "{qr}") {
        auto it = qrs_.find(data);
        if (it == qrs_.end()) it = qrs_.emplace(data, pdf::encodeQr(data, pdf::QrLevel::L)).first;
        pdf::QrSymbol qr;
        qr.data = data;
        qr.modules = it->second.modules;
        qr.dark = it->second.dark;
        if (!caption) {
            // A QR symbol must stay square, so without a caption it takes the shorter side of the
            // box and is centred in it.
            const double side = std::min(bw, bh);
            qr.box = {bx + (bw - side) / 2, by + (bh - side) / 2, side, side};
            page.elements.emplace_back(std::move(qr));
        } else {
            Span cs = captionSpan;
            cs.size = std::max(5.0, 1.6 * fontMm * s);
            // With a caption the symbol's side comes from the height left over, and it starts at
            // the top of the box instead of being centred vertically.
            const double side = std::max(8.0, bh - gap - (1 + cs.size));
            qr.box = {bx + (bw - side) / 2, by, side, side};
            page.elements.emplace_back(std::move(qr));
            const double textH = paintText(page, cs, Align::Center, 1, bx, bw, [&](double) { return by + side + gap; });
            bh = side + gap + textH;
        }
    } else {
        // The factor 2.2 turns font_mm into points, less than a true conversion would give: the
        // default 2.5 prints at 5.5 points at scale 1.
        const Span span{qs(value), face.base, fontMm * s * 2.2, pdfHex(json_util::asText(get(object, "color"))),
                        face.embedded};
        // At most three lines, centred on the box height. A block taller than its box sticks out
        // equally at top and foot.
        paintText(page, span, alignOf(textAt(object, "align", "left")), 3, bx, bw,
                  [&](double textH) { return by + (bh - textH) / 2; });
    }

    // Dashed and dotted borders print solid.
    if (textAt(object, "borderStyle", "none") != "none" && borderMm * s > 0) {
        // Uses the box height left by the branches above, so it has to come after them. A
        // border_mm of 1 gives a line of about 1 point at scale 1.
        page.elements.emplace_back(pdf::FrameRect{
            {bx, by, bw, bh}, borderMm * s * kPointsPerMm * 0.35, pdfHex(json_util::asText(get(object, "borderColor")))});
    }
}

// Lays out all pages for the printer or for the preview. Printing uses the given paper size and
// clips each label to its own box; the preview sizes the page to the row, frames each label in
// grey and leaves room for captions. It also sets pageFormat_, so that is valid after this call.
pdf::Document LabelPdfRenderer::layoutDocument(bool forPrint, const LabelPdfFonts::Faces &faces) {
    const Settings set = readSettings(fabric());
    const double s = std::clamp(in_.scale, 0.7, 1.4);
    const double labelW = set.width * s, labelH = set.height * s;
    const int n = set.perRow;
    const int64_t count = labelCount();

    // Room under the label for the captions of codes (preview only).
    double captionRoom = 0;
    // The tallest caption decides, as all labels share one box height. A shown caption with
    // default settings needs 1 + 2.5 + 1.5 = 5 mm at scale 1.
    for (const Json &o : set.objects) {
        const std::string token = tokenOf(o);
        if (!isCodeToken(token) || !label_template_designer::codeTextShown(o, token)) continue;
        captionRoom = std::max(captionRoom, numberAt(o, "code_text_padding_mm", 1) * s +
                                                numberAt(o, "font_mm", 2.5) * s + 1.5);
    }
    const double boxH = forPrint ? labelH : labelH + captionRoom;

    double pageW = 0, pageH = 0;
    if (forPrint) {
        pageW = std::clamp(in_.paperWidthMm, 10.0, 400.0);
        pageH = std::clamp(in_.paperHeightMm, 10.0, 400.0);
    } else {
        // Both side margins, the labels and the gaps between them: two 50 mm labels with a margin
        // of 2 and a gap of 3 make 107 mm at scale 1.
        pageW = std::clamp(2 * set.lMargin + n * labelW + (n - 1) * set.hGap, 10.0, 400.0);
        // A label too tall for the preview page is cut at its foot.
        pageH = std::clamp(std::max(in_.paperHeightMm, std::min(set.tMargin + labelH + captionRoom + 8, 400.0)),
                           10.0, 420.0);
    }
    pageFormat_ = pdf::PageFormat{pageW * kPointsPerMm, pageH * kPointsPerMm, 0, 0, 0, 0};

    // Rounds up to whole rows: 5 labels at 2 per row need 3 pages. There is at least one page, and
    // labels beyond kMaxPages are not placed, which is why larger jobs go through printParts()
    // first.
    const int64_t pages = std::clamp<int64_t>((count + n - 1) / n, 1, kMaxPages);
    pdf::Document doc;
    doc.title = qs(textAt(in_.templateRow, "name", "Labels"));
    int64_t placed = 0;
    for (int64_t p = 0; p < pages; ++p) {
        pdf::Page page;
        page.width = pageFormat_.width;
        page.height = pageFormat_.height;
        // Stops within the row when the count is reached, so the last page may hold fewer labels
        // than the others.
        for (int i = 0; i < n && placed < count; ++i, ++placed) {
            const pdf::Rect box{(set.lMargin + i * (labelW + set.hGap * s)) * kPointsPerMm, set.tMargin * kPointsPerMm,
                                labelW * kPointsPerMm, boxH * kPointsPerMm};
            // Comes before the objects, so the clip applies to them and the preview frame lies
            // beneath them. Each ClipBegin needs the ClipEnd after the objects, or the clip would
            // carry over to the next label.
            if (forPrint) page.elements.emplace_back(pdf::ClipBegin{box});
            else page.elements.emplace_back(pdf::FrameRect{box, 0.3, pdf::Color::hex(0xBDBDBD)});
            for (const Json &o : set.objects) pdfObject(page, box.x, box.y, o, faces, s);
            if (forPrint) page.elements.emplace_back(pdf::ClipEnd{});
        }
        doc.pages.push_back(std::move(page));
    }
    return doc;
}

int LabelPdfRenderer::labelsPerRow() const { return readSettings(fabric()).perRow; }

// With fillEachRow the quantity is raised to the next multiple of the row: 5 labels at 3 per row
// become 6. The layout document is decoded again on each call, so a refused one throws here too.
int64_t LabelPdfRenderer::labelCount() const {
    const int n = labelsPerRow();
    int64_t count = in_.quantity;
    if (in_.fillEachRow && n > 1 && count % n != 0) count += n - count % n;
    return count;
}

// Splits a job into inputs that each fit in one document. The sum is done in 64 bits because the
// raised count may pass the range of int. A count of zero still gives one part, with a quantity of
// 1.
std::vector<LabelPrintInputs> LabelPdfRenderer::printParts(const LabelPrintInputs &inputs) {
    const LabelPdfRenderer whole(inputs);
    const int64_t perPart = int64_t(kMaxPages) * whole.labelsPerRow();
    const int64_t count = whole.labelCount();
    std::vector<LabelPrintInputs> parts;
    // Every part but the last holds whole pages; the count is already raised to whole
    // rows, so no part fills again.
    for (int64_t done = 0; done < count || parts.empty(); done += perPart) {
        LabelPrintInputs part = inputs;
        part.quantity = int(std::min(perPart, std::max<int64_t>(count - done, 1)));
        part.fillEachRow = false;
        parts.push_back(std::move(part));
    }
    return parts;
}

// The faces must be loaded before the layout, since text is measured with them and would otherwise
// use the built-in ones. The page format is read after layoutDocument() because that call sets it.
// The layout itself runs in this coroutine; the writing alone is handed to the pool.
QCoro::Task<LabelPdf> LabelPdfRenderer::generateBytes(LabelPrintInputs inputs, bool forPrint) {
    co_await LabelPdfFonts::ensureLoaded();
    LabelPdfRenderer renderer(std::move(inputs));
    pdf::Document doc = renderer.layoutDocument(forPrint, LabelPdfFonts::faces());
    LabelPdf out;
    out.pageFormat = renderer.pageFormat();
    out.bytes = co_await writeOffThread(std::move(doc));
    co_return out;
}
