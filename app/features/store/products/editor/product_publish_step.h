#pragma once
// Step 8 of the product editor: the checklist over the earlier steps with "Publish" and
// "Save as Draft", or, for a published product, the published panel with "Un-Publish".
#include "features/store/products/rules/product_edit_form.h"

#include <QString>
#include <vector>

class ProductEditPage;
class QWidget;

namespace product_publish_step {

// Object names of what tests and the keyboard look for.
inline constexpr const char *kPublishedPanel = "publishedPanel";
inline constexpr const char *kUnpublishButton = "publishUnpublish";
inline constexpr const char *kPublishButton = "publishPublish";
inline constexpr const char *kNotReadyLine = "publishNotReady";
inline constexpr const char *kSaveDraftButton = "publishSaveDraft";
// "checkRow_<n>" and its "Go" button "checkGo_<n>".
QString rowName(int number);
QString goName(int number);

inline constexpr const char *kNotReady = "Fix incomplete checklist items before publishing.";

// Read from the current fields each time the step is shown.
struct Completeness {
    bool name = false;
    bool price = false;
    bool tax = false;
    bool shipping = false;
    bool ready() const { return name && price && tax && shipping; }
};
Completeness completeness(const ProductEditForm &form);

struct CheckRow {
    int number;
    const char *title;
    bool complete;
    bool optional;
    int goStep;  // 0-based step that "Go" shows
};
std::vector<CheckRow> checklist(const ProductEditForm &form);

QWidget *buildPublishStep(ProductEditPage &editor);
// The buttons of a shown step follow the editor's save: disabled while it runs.
void updateButtons(QWidget *content, const ProductEditPage &editor);

} // namespace product_publish_step
