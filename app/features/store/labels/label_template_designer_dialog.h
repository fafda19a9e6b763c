#pragma once
// The label template designer: a large modal dialog with the field palette on the left,
// the millimetre canvas in the middle and the properties panel on the right. It edits a
// draft of one template and gives back the template row map on Save; Test Print prints
// the unsaved template through the label print flow. The designer stores nothing itself.
#include "core/utils/json.h"
#include "features/store/labels/label_template_designer.h"

#include <QCoroTask>
#include <QDialog>
#include <QPointer>
#include <optional>

class QKeyEvent;
class QLabel;
class QPushButton;

namespace label_canvas {
class LabelDesignerCanvas;
}
namespace label_designer {
class LabelDesignerPanel;

namespace text {
inline const QString kAddTitle = QStringLiteral("Add Label Template");
inline const QString kEditTitle = QStringLiteral("Edit Label Template");
inline const QString kCancel = QStringLiteral("Cancel");
inline const QString kTestPrint = QStringLiteral("Test Print");
inline const QString kSaveNow = QStringLiteral("Save Now");
inline const QString kAddToLabel = QStringLiteral("Add to label");
inline const QString kPaletteHint = QStringLiteral("Click a field to add. Drag on canvas to move.");
inline const QString kNameMissing = QStringLiteral("Please enter a template name");
} // namespace text
} // namespace label_designer

class LabelTemplateDesignerDialog : public QDialog {
    Q_OBJECT
public:
    // The free space the designer leaves around it inside the window, and its side columns.
    static constexpr int kInset = 16;
    static constexpr int kPaletteWidth = 210;

    // Shows the designer over the context's window for a new template (no row) or a
    // stored `label_templates` row, and completes when it closes: with the template row
    // map on Save, with none on Cancel or Esc. None at once when the context is gone.
    static QCoro::Task<std::optional<Json>> open(QPointer<QWidget> context, std::optional<Json> row);

    explicit LabelTemplateDesignerDialog(std::optional<Json> existing, QWidget *parent = nullptr);
    ~LabelTemplateDesignerDialog() override;

    const std::optional<Json> &existing() const { return draft_.existing; }
    label_template_designer::LabelTemplateDraft &draft() { return draft_; }
    // The row map Save closed the dialog with.
    const std::optional<Json> &savedRow() const { return saved_; }
    // The widget that holds the designer's keys (Esc, Delete, the arrows).
    QWidget *focusNode() const { return focusNode_; }
    label_canvas::LabelDesignerCanvas *canvas() const { return canvas_; }
    label_designer::LabelDesignerPanel *panel() const { return panel_; }

    // "Save Now": the row map, unless the name is blank. "Test Print": one label of the
    // unsaved template through the print flow; the designer stays open under it.
    void save();
    void testPrint();
    // Shows the draft everywhere.
    void rebuild();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildTopBar();
    QWidget *buildPalette();
    bool onDesignerKey(QKeyEvent *event);
    // The window's size less the inset on every side, over the window.
    void placeInWindow();
    void focusDesigner();

    label_template_designer::LabelTemplateDraft draft_;
    std::optional<Json> saved_;
    QPointer<QWidget> host_;
    QWidget *focusNode_ = nullptr;
    label_canvas::LabelDesignerCanvas *canvas_ = nullptr;
    label_designer::LabelDesignerPanel *panel_ = nullptr;
};
