#pragma once
// The small form pieces the product editor's steps and its add dialogs share: the
// required mark, the outlined field decoration with its fixed prefix, the Enter-to-next
// mark of a single-line field, and the amber note at the head of a dialog.
#include "core/utils/json.h"
#include "core/widgets/input_decoration.h"
#include "features/store/catalog/named_item_dialog.h"
#include "features/store/products/rules/product_lookups_target.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <array>
#include <functional>
#include <string>

class QCheckBox;
class QDialog;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace product_edit_fields {

// A field label with the green bold " *" of a required field after it (rich text).
QString reqLabel(const QString &text);

// The decoration every text field of the steps uses, named arguments as in
// textField({.label = ..., .hint = ...}, ...); `helper` is the help line under the field,
// `prefix` a fixed text shown before the value, such as "₹ " or "# " (setFieldPrefix).
struct FieldDec {
    QString label = {};
    QString hint = {};
    QString helper = {};
    QString prefix = {};
};
// The label, hint and help line as a field's decoration (the prefix goes on the field).
InputDecoration fieldDec(const FieldDec &dec);

// Shows `prefix` inside the start of a line edit or drop-down, before its text.
void setFieldPrefix(QWidget *field, const QString &prefix);

// Marks a single-line field with the next-field keyboard action: Enter moves the focus
// to the next field of the enclosing scope.
void nextField(QLineEdit *field);

// A single-line text field under its decoration, showing `value` and writing every edit
// back into it. `value` must outlive the field (a member of the editor's form).
DecoratedField *textField(const FieldDec &dec, std::string &value, const QString &objectName, bool nextOnEnter = true,
                          QWidget *parent = nullptr);

// A picker with its add or manage button beside it, the button level with the picker's
// field (below the picker's label).
QWidget *pickerRow(QWidget *picker, QWidget *field, QWidget *button);

// A number field: a text field for decimal numbers.
DecoratedField *numberField(const FieldDec &dec, std::string &value, const char *objectName, bool nextOnEnter);
// The line edit inside a text or number field.
QLineEdit *lineEditOf(DecoratedField *field);

// A grey wrapping line, and a bold one.
QLabel *caption(const QString &text, const char *objectName = nullptr);
QLabel *boldLabel(const QString &text);
// A tick box that reports each change; Space ticks it.
QCheckBox *tickBox(const QString &text, bool checked, std::function<void(bool)> onToggle, const char *objectName);

// A thin line between the parts of a card.
QFrame *divider();

// The content of a step under its title: a column starting with the step's grey help
// line. Returns the content; `column` is the column to fill.
QWidget *stepColumn(const char *objectName, const QString &intro, const char *introName, QVBoxLayout **column);

// The amber note at the head of a catalog dialog.
QLabel *amberNote(const QString &text, QWidget *parent = nullptr);

// The body of a catalog dialog: its title as window title and heading, over a column
// inside an Enter-to-next scope that focuses the first field (no arrow keys); the dialog
// grows with its content. Returns the column to fill.
QVBoxLayout *dialogColumn(QDialog *dialog, const QString &title);
// Grows the dialog to what its content needs at its width. Only ever taller: the window
// does not jump while a cleared error goes. A dialog of dialogColumn does it by itself
// after every change of its content.
void fitDialogHeight(QDialog *dialog);
// The save and cancel buttons at the column's end, right-aligned.
void addActionRow(QVBoxLayout *column, const std::array<QPushButton *, 2> &buttons);

// The uniqueness check a catalog dialog runs on its save button: a field error lands in
// `errors` (shown through `redraw`), any other failure is logged and keeps the dialog
// open. True when `row` passed and the dialog is still shown.
QCoro::Task<bool> checkNamedRow(QPointer<QDialog> dialog, Json row, named_item_dialog::FieldErrors &errors,
                                std::function<void()> redraw, int64_t storeId, CatalogLookup table);

} // namespace product_edit_fields
