#pragma once
// The right column of the label designer: the template's settings (name, size preset,
// print target, size, labels per row, gaps and margins) and the fields of the selected
// object. A field follows the draft whenever its key (what it shows of which object)
// changes, except while the user is typing in it: then the typed text stays until the
// field is left.
#include "features/store/labels/label_canvas_geometry.h"

#include <QHash>
#include <QScrollArea>
#include <functional>

class DecoratedField;
class QAbstractButton;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
template <typename T> class PosDropdownButtonFormField;

namespace label_designer {

namespace text {
inline const QString kTemplate = QStringLiteral("Template");
inline const QString kName = QStringLiteral("Template name *");
inline const QString kLabelSize = QStringLiteral("Label size");
inline const QString kPrintOn = QStringLiteral("Print on");
inline const QString kLabelPrinter = QStringLiteral("Label printer");
inline const QString kA4Sheet = QStringLiteral("A4 sheet");
inline const QString kNothingSelected = QStringLiteral("Click an object to edit it.");
inline const QString kSelected = QStringLiteral("Selected: ");
} // namespace text

// The swatches offered for a text's colour, in order.
const std::vector<std::string> &swatchColours();

class LabelDesignerPanel : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int kWidth = 280;

    LabelDesignerPanel(label_template_designer::LabelTemplateDraft *draft, label_canvas::CanvasHooks hooks,
                       QWidget *parent = nullptr);

    // Shows the draft: the template's texts, the selected object's fields.
    void rebuild();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Follow {
        QString owner;  // the object the field showed
        QString key;    // what it showed of it
    };
    QLineEdit *lineField(const QString &name, QWidget *parent);
    DecoratedField *decorated(QWidget *field, const QString &label, QWidget *parent, const QString &hint = {});
    // Sets the field's text when its key changed, unless it is being typed in for the same object.
    void follow(QWidget *field, const QString &owner, const QString &key, const QString &text);
    void buildTemplateSection(QWidget *content);
    void buildObjectSection(QWidget *content);
    // Changes the selected object and reports it; nothing while the panel itself sets a field.
    void editSelected(const std::function<void(LabelCanvasObject &)> &apply);
    void stored();
    void refreshObject(const LabelCanvasObject &o);

    label_template_designer::LabelTemplateDraft *draft_;
    label_canvas::CanvasHooks hooks_;
    bool following_ = false;
    QHash<QWidget *, Follow> follows_;

    QLineEdit *name_ = nullptr;
    PosDropdownButtonFormField<QString> *preset_ = nullptr;
    PosDropdownButtonFormField<QString> *printOn_ = nullptr;
    QLineEdit *width_ = nullptr;
    QLineEdit *height_ = nullptr;
    QLineEdit *perRow_ = nullptr;
    QLineEdit *hGap_ = nullptr;
    QLineEdit *vGap_ = nullptr;
    QLineEdit *tMargin_ = nullptr;
    QLineEdit *lMargin_ = nullptr;

    QLabel *hint_ = nullptr;
    QWidget *object_ = nullptr;  // every field of the selected object
    QLabel *selectedLine_ = nullptr;
    QWidget *textRow_ = nullptr;
    QPlainTextEdit *text_ = nullptr;
    QWidget *titleOptRow_ = nullptr;
    QLineEdit *titleOpt_ = nullptr;
    QWidget *titleRow_ = nullptr;
    QLineEdit *title_ = nullptr;
    QLineEdit *x_ = nullptr;
    QLineEdit *y_ = nullptr;
    QLineEdit *w_ = nullptr;
    QLineEdit *h_ = nullptr;
    QWidget *styleRows_ = nullptr;
    QLineEdit *font_ = nullptr;
    PosDropdownButtonFormField<QString> *align_ = nullptr;
    QToolButton *bold_ = nullptr;
    QToolButton *italic_ = nullptr;
    std::vector<QAbstractButton *> swatches_;
    QLineEdit *colorHex_ = nullptr;
    QLineEdit *border_ = nullptr;
    PosDropdownButtonFormField<QString> *borderStyle_ = nullptr;
    QWidget *codeRows_ = nullptr;
    PosDropdownButtonFormField<QString> *codeSource_ = nullptr;
    QWidget *customCodeRow_ = nullptr;
    QLineEdit *customCode_ = nullptr;
    QCheckBox *showValue_ = nullptr;
    QWidget *valueGapRow_ = nullptr;
    QLineEdit *valueGap_ = nullptr;
    QPushButton *deleteObject_ = nullptr;
};

} // namespace label_designer
