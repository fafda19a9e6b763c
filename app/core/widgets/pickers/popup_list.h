#pragma once
// The drop-down list of the type-ahead pickers: a frameless panel above pages and
// dialogs that never takes the focus (typing stays in the field). While it is shown, a
// press anywhere outside it, on the field too, is swallowed as by a transparent layer
// and reported through onOutsideClick. The press that opened the list, on its way to the
// field, is not one of them.
#include <QIcon>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QScrollArea;

struct PopupListRow {
    QString text;
    bool muted = false;       // grey text
    bool selectable = true;   // false: reacts to no pointer and is never drawn highlighted
    QIcon icon = {};          // before the text
    QString tag = {};         // a small tag after the text
};

class PopupList : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDefaultMaxHeight = 260;
    static constexpr int kGap = 2;  // between the field's bottom and the panel

    // `owner` is the field the list belongs to; the panel floats over its window.
    explicit PopupList(QWidget *owner);
    ~PopupList() override;

    void setRows(std::vector<PopupListRow> rows);
    const std::vector<PopupListRow> &rows() const { return rows_; }
    void setHighlighted(int index);  // clamped into the rows; scrolled into view
    int highlighted() const { return highlighted_; }
    // A list that marks the current value lights that row (none: -1) and only outlines the
    // keyboard's row; unset, the keyboard's row is the lit one.
    void setMarked(std::optional<int> row);
    std::optional<int> marked() const { return marked_; }
    void setMaxHeight(int height);
    void setEmptyText(const QString &text);
    void setMonospace(bool on);

    // Shows (or moves) the panel under `field`: its left edge, kGap below its bottom, as
    // wide; above it when the window leaves more room there than below, and never past
    // the window's edge; at left 0, top 40, width 240 of the owner's window when it cannot
    // be measured.
    void showUnder(QWidget *field);
    void hideList();
    // The list was opened by the focus a press gave the field: that press, delivered
    // next, is let through instead of closing the list.
    void letOpeningPressThrough();
    bool isOpen() const { return isVisible(); }

    // The panel's rectangle in global coordinates (without the shadow margin).
    QRect panelGlobalRect() const;
    QPoint rowCenterGlobal(int index) const;
    int rowHeight() const;

    std::function<void(int row)> onRowPressed;  // a press on a selectable row, and the tap's release
    std::function<void()> onOutsideClick;

    QString emptyText() const { return emptyText_; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class Rows;
    void relayout();
    int contentHeight() const;
    void watchOutside(bool on);

    QPointer<QWidget> owner_;
    std::vector<PopupListRow> rows_;
    int highlighted_ = 0;
    std::optional<int> marked_;
    int maxHeight_ = kDefaultMaxHeight;
    int roomLimit_ = 1 << 30;  // the room the window leaves beside the field
    int width_ = 240;
    QString emptyText_ = QStringLiteral("No matches");
    bool monospace_ = false;
    bool watching_ = false;
    bool swallowRelease_ = false;
    bool openedByPress_ = false;
    QScrollArea *scroll_;
    Rows *rowsWidget_;
};
