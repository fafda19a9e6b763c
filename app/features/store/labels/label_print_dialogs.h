#pragma once
// The first two dialogs of printing a product's labels: choosing one of the store's
// templates, then the quantity. Neither closes on a click outside; Esc closes either
// without a result.
#include "core/utils/json.h"
#include "data/local/local_product.h"

#include <QCoroTask>
#include <QDialog>
#include <QString>
#include <optional>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;

namespace label_print {

namespace text {
inline const QString kChooseTitle = QStringLiteral("Choose Label Template");
inline const QString kSearchLabel = QStringLiteral("Search label template by name");
inline const QString kSearchHint = QStringLiteral("Search By Name");
inline const QString kNoMatch = QStringLiteral("No templates match");
inline const QString kContinue = QStringLiteral("Continue");
inline const QString kCancel = QStringLiteral("Cancel");
inline const QString kPleaseSelect = QStringLiteral("Please select a label template");
inline const QString kNoTemplates = QStringLiteral("No label templates yet. Create one under Print Product Label first.");
inline const QString kPrintTitle = QStringLiteral("Print Label");
inline const QString kQuantity = QStringLiteral("Quantity");
inline const QString kQuantityHint = QStringLiteral("How many labels to print");
inline const QString kFillEachRow = QStringLiteral("Fill each row with the same label");
inline const QString kPreviewPrint = QStringLiteral("Preview & Print");
inline const QString kTemplateFallback = QStringLiteral("Template");
} // namespace text

inline constexpr int kMaxQuantity = 500;

// The rows whose name holds the trimmed, lower-cased query; all of them, in order, for a blank one.
std::vector<Json> filterTemplates(const std::vector<Json> &rows, const QString &query);
// The row's name, "Template" when it has none.
QString templateTitle(const Json &row);
// "50×25 mm · 2 / row": "?" for a missing size, 1 for a missing count.
QString templateSubtitle(const Json &row);
// A row counts as chosen when it is the chosen row or has its `id`.
bool sameTemplate(const Json &row, const Json &chosen);
// The quantity text read as a whole number, 1 when it is not one, bounded to 1..500.
int readQuantity(const QString &text);
// "SKU: 511-1979 · ₹49.00".
QString productLine(const LocalProduct &product);

class ChooseLabelTemplateDialog : public QDialog {
    Q_OBJECT
public:
    explicit ChooseLabelTemplateDialog(std::vector<Json> rows, QWidget *parent = nullptr);

    // The row the dialog closed with (accepted only).
    const std::optional<Json> &chosen() const { return chosen_; }
    const std::optional<Json> &selected() const { return selected_; }
    const std::vector<Json> &shownRows() const { return shown_; }
    QLineEdit *searchField() const { return search_; }
    QListWidget *list() const { return list_; }
    // True when the list row at `index` is drawn as selected.
    bool isHighlighted(int index) const;

private:
    void refilter();
    void rebuild();
    void select(int index);
    void finishWith(int index);
    void onContinue();

    std::vector<Json> rows_;
    std::vector<Json> shown_;
    QString searchText_;
    std::optional<Json> selected_;
    std::optional<Json> chosen_;

    QLineEdit *search_ = nullptr;
    QStackedWidget *body_ = nullptr;
    QListWidget *list_ = nullptr;
    QLabel *empty_ = nullptr;
};

class PrintLabelDialog : public QDialog {
    Q_OBJECT
public:
    PrintLabelDialog(LocalProduct product, Json templateRow, QString storeName, QWidget *parent = nullptr);

    QLineEdit *quantityField() const { return quantity_; }
    QCheckBox *fillEachRow() const { return fill_; }
    QPushButton *previewButton() const { return preview_; }
    bool previewOpen() const { return previewOpen_; }

signals:
    // A preview closed and this dialog stays open.
    void previewClosed();

private:
    QCoro::Task<void> openPreview();

    LocalProduct product_;
    Json templateRow_;
    QString storeName_;
    bool previewOpen_ = false;

    QLineEdit *quantity_ = nullptr;
    QCheckBox *fill_ = nullptr;
    QPushButton *preview_ = nullptr;
};

} // namespace label_print
