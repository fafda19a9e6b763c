#pragma once
// What the category pickers share: a decorated single-line field with an icon at its
// right, the drop-down list under it, the field's focus, press and key events handed to
// the picker, and the guard that keeps one pointer action from choosing twice.
#include "core/widgets/input_decoration.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>
#include <vector>

class PopupList;
struct PopupListRow;
class QAction;
class QKeyEvent;
class QLineEdit;
class QTimer;

class TypeAheadPicker : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSelectingMs = 220;

    ~TypeAheadPicker() override;

    QLineEdit *field() const { return field_; }
    DecoratedField *decorated() const { return decorated_; }
    PopupList *list() const;
    bool isOpen() const { return open_; }

    void setLabelText(const QString &text);
    void setHintText(const QString &text);
    void setHelperText(const QString &text);
    // Shown under the field in place of the helper while set.
    void setErrorText(const std::optional<QString> &text);

protected:
    // `fieldName` is the field's object name.
    TypeAheadPicker(const QString &fieldName, int listMaxHeight, bool monospace, QWidget *parent);

    QAction *trailingAction() const { return trailing_; }
    // Shows `rows` under `anchor` (the field unless given), `highlighted` lit.
    void showList(std::vector<PopupListRow> rows, int highlighted, QWidget *anchor = nullptr);
    void setListHighlighted(int index);
    // The row of the current value, lit whatever the keyboard's row (PopupList::setMarked).
    void setListMarked(std::optional<int> row);
    void hideList();
    // True when this pick may go ahead; a second one within kSelectingMs is refused.
    bool beginSelecting();
    bool isSelecting() const { return selecting_; }

    // The field's events, for the picker to act on.
    virtual void onFocusIn() {}
    virtual void onFocusOut() {}
    virtual void onTextEdited(const QString &text) { (void)text; }
    virtual bool onKey(QKeyEvent *event) = 0;
    virtual void onRowPressed(int row) = 0;
    virtual void onOutsideClick() = 0;
    // A click into the focused field while its list is closed.
    virtual void onClickWhileClosed() {}
    virtual void onFieldResized() {}

    bool eventFilter(QObject *watched, QEvent *event) override;

    bool open_ = false;

private:
    QLineEdit *field_;
    DecoratedField *decorated_;
    InputDecoration decoration_;
    QAction *trailing_;
    QPointer<PopupList> list_;
    int listMaxHeight_;
    bool monospace_;
    bool selecting_ = false;
    QTimer *selectingTimer_;
};
