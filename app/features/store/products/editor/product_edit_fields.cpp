/*
 * Builds the inputs, labels, rows and dialog frames that product editing forms are made of, and
 * runs the uniqueness check for a named row. Text inputs write each edit into a string the caller
 * owns. Three event filters handle placement that the layouts do not: each is owned by a widget it
 * serves, reacts to that widget's or its content's events and returns false so that the events
 * still arrive. For a dialog, dialogColumn comes first and hands out the column to fill, and
 * addActionRow then adds the buttons to it.
 */
#include "features/store/products/editor/product_edit_fields.h"

#include "core/theme/app_theme.h"
#include "core/utils/crash_log.h"
#include "core/widgets/enter_to_next.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace product_edit_fields {

namespace {

// The field's border and padding before its text, as the theme draws a field.
constexpr int kTextInset = 11;

// Keeps the prefix label at the start of its field, vertically centred.
class PrefixPlacer : public QObject {
public:
    // Owned by the field, so it goes away with it. The first place() covers a field that gets no
    // further resize or show event.
    PrefixPlacer(QWidget *field, QLabel *label) : QObject(field), field_(field), label_(label) {
        field->installEventFilter(this);
        place();
    }
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == field_ && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) place();
        return false;
    }

private:
    void place() {
        label_->adjustSize();
        // A label 16 high in a field 40 high sits at y = 12.
        label_->move(kTextInset, (field_->height() - label_->height()) / 2);
    }
    QWidget *field_;
    QLabel *label_;
};

// Fits the dialog on the turn after each change of its content's layout (an error line
// under a field), never in the middle of an input event.
class FitOnLayout : public QObject {
public:
    FitOnLayout(QDialog *dialog, QWidget *content) : QObject(dialog), dialog_(dialog), content_(content) {
        content->installEventFilter(this);
    }
    bool eventFilter(QObject *watched, QEvent *event) override {
        // One layout pass can post several requests; the flag folds them into a single fit on the
        // next turn of the event loop.
        if (watched == content_ && event->type() == QEvent::LayoutRequest && !pending_) {
            pending_ = true;
            QTimer::singleShot(0, this, [this] {
                // Reset before the fit, so a layout request caused by the resize itself can
                // schedule another one.
                pending_ = false;
                fitDialogHeight(dialog_);
            });
        }
        return false;
    }

private:
    QDialog *dialog_;
    QWidget *content_;
    bool pending_ = false;
};

// Keeps an add button level with its picker's field, below the picker's label.
class AlignWithField : public QObject {
public:
    // Owned by the button. The field is held through a guarded pointer because it belongs to the
    // picker and may be destroyed first.
    AlignWithField(QWidget *field, QWidget *row, QVBoxLayout *buttonColumn, QWidget *button)
        : QObject(button), field_(field), row_(row), column_(buttonColumn), button_(button) {
        field->installEventFilter(this);
    }
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == field_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize ||
                                  event->type() == QEvent::Show)) {
            // The field's top is measured in the row's coordinates, then half the height
            // difference is added: a field at y = 24 and 40 high with a button 32 high gives 24 +
            // 4 = 28.
            const int top = field_->mapTo(row_, QPoint(0, 0)).y() + (field_->height() - button_->height()) / 2;
            // Margins are set only when they change, since setting them starts a new layout that
            // may move the field and bring the event back here. A negative top, from a button
            // taller than the field at the row's top, leaves the margin as it was.
            if (top >= 0 && column_->contentsMargins().top() != top) column_->setContentsMargins(0, top, 0, 0);
        }
        return false;
    }

private:
    QPointer<QWidget> field_;
    QWidget *row_;
    QVBoxLayout *column_;
    QWidget *button_;
};

} // namespace

// The result is rich text, so the caller's text is escaped first and a "<" in it stays visible.
// arg() applies to the span alone, so a "%1" in the text is left as it is.
QString reqLabel(const QString &text) {
    return text.toHtmlEscaped() + QStringLiteral("<span style=\"color:%1; font-weight:700;\"> *</span>")
                                      .arg(AppTheme::hex(AppTheme::light().colors().success));
}

// The prefix is not passed on here; textField draws it with setFieldPrefix.
InputDecoration fieldDec(const FieldDec &dec) { return {dec.label, dec.hint, dec.helper, {}}; }

// The label lies on top of the field and lets mouse clicks through to it. Room for it is made only
// in line edits and combo boxes; in another kind of widget it would cover the content.
void setFieldPrefix(QWidget *field, const QString &prefix) {
    if (!field || prefix.isEmpty()) return;
    auto *label = new QLabel(prefix, field);
    label->setObjectName(QStringLiteral("fieldPrefix"));
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; background: transparent; }")
                             .arg(AppTheme::hex(AppTheme::light().colors().onSurfaceMuted)));
    // Measured with trailing blanks, so the space in "# " becomes the gap before the text. For a
    // width of 14, a combo box gets a left padding of 11 - 1 + 14 = 24, or 23 when focused.
    const int width = label->fontMetrics().horizontalAdvance(prefix);
    if (auto *edit = qobject_cast<QLineEdit *>(field)) {
        edit->setTextMargins(width, 0, 0, 0);
    } else if (qobject_cast<QComboBox *>(field)) {
        // The widget's own rule wins over the theme's, focused or not; the focused
        // border is a pixel wider, so is its padding a pixel narrower.
        field->setStyleSheet(QStringLiteral("QComboBox { padding-left: %1px; } QComboBox:focus { padding-left: %2px; }")
                                 .arg(kTextInset - 1 + width)
                                 .arg(kTextInset - 2 + width));
    }
    new PrefixPlacer(field, label);
}

// The row has no parent until the caller adds it to a layout. The field is passed beside its
// picker because the button lines up with the field, not with the whole picker and its label.
QWidget *pickerRow(QWidget *picker, QWidget *field, QWidget *button) {
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(AppTheme::Spacing::sm);
    // Top-aligned: a picker stretched to the row's height would move its field down.
    line->addWidget(picker, 1, Qt::AlignTop);
    auto *buttonColumn = new QVBoxLayout;
    buttonColumn->setContentsMargins(0, 0, 0, 0);
    buttonColumn->addWidget(button);
    buttonColumn->addStretch(1);
    line->addLayout(buttonColumn);
    new AlignWithField(field, row, buttonColumn, button);
    return row;
}

void nextField(QLineEdit *field) { enter_to_next::setInputAction(field, enter_to_next::InputAction::next); }

// The value is captured by reference, so the string must outlive the line edit and stay at the
// same address.
DecoratedField *textField(const FieldDec &dec, std::string &value, const QString &objectName, bool nextOnEnter,
                          QWidget *parent) {
    auto *edit = new QLineEdit(QString::fromStdString(value));
    edit->setObjectName(objectName);
    edit->setMinimumHeight(AppTheme::Size::control);
    if (nextOnEnter) nextField(edit);
    setFieldPrefix(edit, dec.prefix);
    // textEdited fires for the user's edits only; code that calls setText or clear must update the
    // string itself.
    QObject::connect(edit, &QLineEdit::textEdited, edit, [&value](const QString &t) { value = t.toStdString(); });
    auto *decorated = new DecoratedField(edit, fieldDec(dec), parent);
    // The line edit has the plain name and its box the longer one: "productTags" and
    // "productTagsField".
    decorated->setObjectName(objectName + QStringLiteral("Field"));
    return decorated;
}

// The hint only suggests a keyboard to the input method; letters can still arrive, so the string
// has to be parsed and checked by whoever reads it.
DecoratedField *numberField(const FieldDec &dec, std::string &value, const char *objectName, bool nextOnEnter) {
    DecoratedField *f = textField(dec, value, QString::fromLatin1(objectName), nextOnEnter);
    f->field()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    return f;
}

// Gives null for a null field and for one that wraps something other than a line edit.
QLineEdit *lineEditOf(DecoratedField *field) { return field ? qobject_cast<QLineEdit *>(field->field()) : nullptr; }

QLabel *caption(const QString &text, const char *objectName) {
    auto *l = new QLabel(text);
    if (objectName) l->setObjectName(QString::fromLatin1(objectName));
    l->setWordWrap(true);
    AppTheme::setTextRole(l, AppTheme::TextRole::caption);
    return l;
}

QLabel *boldLabel(const QString &text) {
    auto *l = new QLabel(text);
    l->setWordWrap(true);
    AppTheme::setTextRole(l, AppTheme::TextRole::label);
    return l;
}

QCheckBox *tickBox(const QString &text, bool checked, std::function<void(bool)> onToggle, const char *objectName) {
    auto *box = new QCheckBox(text);
    box->setObjectName(QString::fromLatin1(objectName));
    // Set before the signal is connected, so the initial state does not call onToggle. The
    // function must not be empty, as calling an empty std::function throws.
    box->setChecked(checked);
    QObject::connect(box, &QCheckBox::toggled, box, [onToggle](bool on) { onToggle(on); });
    return box;
}

QFrame *divider() {
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(AppTheme::hex(AppTheme::light().colors().divider)));
    return line;
}

// The returned widget owns the layout handed out through column. The intro is already its first
// entry, so whatever the caller adds comes below it.
QWidget *stepColumn(const char *objectName, const QString &intro, const char *introName, QVBoxLayout **column) {
    auto *content = new QWidget;
    content->setObjectName(QString::fromLatin1(objectName));
    *column = new QVBoxLayout(content);
    (*column)->setContentsMargins(0, 0, 0, 0);
    (*column)->setSpacing(AppTheme::Spacing::lg);
    (*column)->addWidget(caption(intro, introName));
    return content;
}

QLabel *amberNote(const QString &text, QWidget *parent) {
    auto *note = new QLabel(text, parent);
    note->setObjectName(QStringLiteral("amberNote"));
    note->setWordWrap(true);
    // Shown as plain text, so markup in the message appears as typed and is not interpreted.
    note->setTextFormat(Qt::PlainText);
    note->setStyleSheet(QStringLiteral("QLabel#amberNote { background: #FFF8E1; color: #5D4037; border: 1px solid #FFE082; "
                                       "border-radius: %1px; padding: 8px 10px; }")
                            .arg(AppTheme::Radius::md));
    return note;
}

// Call it once, on a dialog that has no layout yet, because it installs the outer one. The
// returned column belongs to the content inside the scope, and fields added later still trigger a
// fit through FitOnLayout.
QVBoxLayout *dialogColumn(QDialog *dialog, const QString &title) {
    dialog->setWindowTitle(title);
    dialog->setModal(true);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("catalogDialogContent"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(AppTheme::Spacing::xl, AppTheme::Spacing::xl, AppTheme::Spacing::xl, AppTheme::Spacing::lg);
    column->setSpacing(AppTheme::Spacing::md);
    auto *heading = new QLabel(title, content);
    heading->setObjectName(QStringLiteral("catalogDialogTitle"));
    AppTheme::setTextRole(heading, AppTheme::TextRole::title);
    column->addWidget(heading);
    auto *scope = new EnterToNextScope(content, /*autofocusFirstInput=*/true, /*arrowTraversal=*/false, dialog);
    auto *outer = new QVBoxLayout(dialog);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scope);
    new FitOnLayout(dialog, content);
    return column;
}

// Grows the dialog but does not shrink it: at 480 high, a wanted height of 520 resizes it and 400
// changes nothing. Wrapped labels get taller as the width gets smaller, so the height is asked for
// at the current width where the layout supports it.
void fitDialogHeight(QDialog *dialog) {
    QLayout *layout = dialog->layout();
    if (!layout) return;
    const int wanted = layout->hasHeightForWidth() ? layout->totalHeightForWidth(dialog->width())
                                                   : layout->totalSizeHint().height();
    if (wanted > dialog->height()) dialog->resize(dialog->width(), wanted);
}

// The stretch pushes both buttons to the right, in array order.
void addActionRow(QVBoxLayout *column, const std::array<QPushButton *, 2> &buttons) {
    auto *row = new QHBoxLayout;
    row->setSpacing(AppTheme::Spacing::sm);
    row->addStretch(1);
    row->addWidget(buttons[0]);
    row->addWidget(buttons[1]);
    column->addSpacing(AppTheme::Spacing::xs);
    column->addLayout(row);
}

// errors is a reference used across the wait, so the caller must keep it alive until the task
// ends. The dialog may go away sooner: setState then skips both the change and the redraw.
QCoro::Task<bool> checkNamedRow(QPointer<QDialog> dialog, Json row, named_item_dialog::FieldErrors &errors,
                                std::function<void()> redraw, int64_t storeId, CatalogLookup table) {
    // Named, not a temporary of the awaited call (it holds a guarded pointer to the dialog).
    named_item_dialog::SetDialogState setState = [dialog, redraw](const std::function<void()> &change) {
        if (!dialog) return;
        change();
        redraw();
    };
    std::string tableName = catalog_lookup::tableName(table);
    bool passed = false;
    try {
        passed = co_await named_item_dialog::tryAssertNamedItemUnique(std::move(row), errors, setState, storeId,
                                                                      std::move(tableName));
    } catch (...) {
        // Not a field of the form: the dialog stays open and the error is logged.
        crash_log::logUncaught(crash_log::describe(std::current_exception()));
    }
    // True only if the check passed and the dialog is still open; an exception leaves passed
    // false, and a dialog hidden during the wait gives false too.
    co_return passed && dialog && dialog->isVisible();
}

} // namespace product_edit_fields
