#pragma once
// Shared fixtures of the label document tests: template rows, the generation inputs and
// lookups in the laid-out pages.
#include "features/store/labels/label_template_designer.h"
#include "features/store/labels/product_label_print_helper.h"
#include "support/build_paths.h"

#include <QString>
#include <vector>

namespace label_fixtures {

// The faces the build ships beside the application library.
inline QString shippedFontFolder() { return build_paths::labelFontDir(); }

// A template row as the designer saves it, with these objects (none: the designer's
// three defaults) and settings.
inline Json templateRow(std::optional<std::vector<LabelCanvasObject>> objects = std::nullopt,
                        LabelTemplateTexts texts = {}) {
    auto d = label_template_designer::LabelTemplateDraft::open(std::nullopt);
    texts.name = texts.name.empty() ? "Sample" : texts.name;
    d.texts = texts;
    if (objects) d.objects = *objects;
    return d.buildResult();
}

inline LabelCanvasObject object(const std::string &token, double x, double y, double w, double h) {
    LabelCanvasObject o;
    o.id = "obj_" + token;
    o.token = token;
    o.title = "";
    o.x = x;
    o.y = y;
    o.w = w;
    o.h = h;
    o.showCodeText = token == "{barcode}";
    return o;
}

inline LabelPrintInputs inputs(Json row, int quantity = 1, bool fill = false, double paperW = 50,
                               double paperH = 25) {
    LabelPrintInputs in;
    in.templateRow = std::move(row);
    in.product = ProductLabelPrintHelper::sampleProduct();
    in.storeName = "Test Store";
    in.quantity = quantity;
    in.fillEachRow = fill;
    in.paperWidthMm = paperW;
    in.paperHeightMm = paperH;
    return in;
}

inline pdf::Document layout(const LabelPrintInputs &in, bool forPrint) {
    LabelPdfRenderer r(in);
    return r.layoutDocument(forPrint, LabelPdfFonts::faces());
}

// Labels per page: print pages open one clip per label, preview pages draw one outline.
inline std::vector<int> labelsPerPage(const pdf::Document &d, bool forPrint) {
    std::vector<int> out;
    for (const pdf::Page &p : d.pages) {
        int n = 0;
        if (forPrint) {
            n = int(p.all<pdf::ClipBegin>().size());
        } else {
            for (const auto *f : p.all<pdf::FrameRect>())
                if (f->color == pdf::Color::hex(0xBDBDBD)) ++n;
        }
        out.push_back(n);
    }
    return out;
}

inline QString pageText(const pdf::Page &p) {
    QStringList parts;
    for (const auto *r : p.textRuns()) parts << r->text;
    return parts.join('|');
}

} // namespace label_fixtures
