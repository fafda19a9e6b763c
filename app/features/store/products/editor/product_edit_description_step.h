#pragma once
// Step 3 of the product editor: the description as HTML in the shared editor, and
// "Beautify with AI", a request to the marketplace that rewrites it. The request state
// lives here, owned by the editor page; the description itself is the form's.
#include "core/utils/json.h"

#include <QCoroTask>
#include <QObject>
#include <cstdint>
#include <optional>
#include <string>

class ProductEditPage;
class QWidget;

namespace product_edit_description {

namespace text {
inline constexpr const char *kHelp = "HTML description works offline (bold, lists, headings). Syncs with website later.";
inline constexpr const char *kBeautify = "Beautify with AI";
inline constexpr const char *kWorking = "Working\u2026";
inline constexpr const char *kInternetRequired = "Internet required to use this feature";
inline constexpr const char *kWriteFirst = "Write a description first, then Beautify with AI";
inline constexpr const char *kSaveFirst = "Save Step 1 details first";
inline constexpr const char *kFailed = "Beautify failed. Try again.";
inline constexpr const char *kFailedPrefix = "Beautify failed: ";
inline constexpr const char *kEmptyAnswer = "Beautify returned empty description";
inline constexpr const char *kDone = "Description beautified";
} // namespace text

inline constexpr int kEditorHeight = 420;
inline constexpr const char *kOp = "product.description.beautify";

// Object names of what tests and the keyboard walk look for.
inline constexpr const char *kStepName = "productEditDescription";
inline constexpr const char *kBeautifyButton = "productBeautify";
inline constexpr const char *kBeautifyLabel = "productBeautifyText";
inline constexpr const char *kOfflineNotice = "productBeautifyOffline";

// Whether nothing is left of the text once every tag and every "&nbsp;" is a blank.
bool isBlankDescription(const std::string &html);
// The request's payload: `product_id` only for a positive id, the description as typed.
Json beautifyPayload(std::optional<int64_t> productId, const std::string &description);

} // namespace product_edit_description

class ProductEditDescription : public QObject {
    Q_OBJECT
public:
    explicit ProductEditDescription(ProductEditPage *page);

    bool beautifying() const { return beautifying_; }
    QCoro::Task<void> beautifyDescription();

    // The step's content: title, help line and the HTML editor with the beautify bar
    // above its toolbar. It follows the form's description, this state and the
    // connection while it is shown.
    QWidget *buildStep();

signals:
    void changed();

private:
    void setBeautifying(bool on);

    ProductEditPage *page_;
    bool beautifying_ = false;
};
