#pragma once
// The orders table's column chooser: a layer over the whole window (a click on it
// closes the menu) holding a panel under the Page View button: "Page View" centred on a
// grey band, then one row per column with a green check after the shown ones, at most
// 360 px of rows. A click, Enter or Space on a row asks for the other state; Esc closes.
#include <QAbstractButton>
#include <QRect>
#include <QString>
#include <QWidget>
#include <functional>
#include <utility>
#include <vector>

class QFrame;

namespace order_page_view {

inline const QString kTitle = QStringLiteral("Page View");
inline constexpr int kListMax = 360;

// One row: the label and, when shown, the check.
class CheckRow : public QAbstractButton {
public:
    CheckRow(const QString &label, QWidget *parent);
    bool shown() const { return shown_; }
    void setShown(bool shown);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    bool shown_ = false;
};

class Menu : public QWidget {
public:
    struct Entry {
        QString key;
        QString label;
        bool shown = false;
    };
    // `anchor` is the button's rectangle in the window's coordinates.
    Menu(QWidget *window, const QRect &anchor, const std::vector<Entry> &entries,
         std::function<void(const QString &key)> toggled, std::function<void()> closeRequested);

    // The checks follow `isShown`.
    void sync(const std::function<bool(const QString &key)> &isShown);
    QFrame *panel() const { return panel_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    QFrame *panel_ = nullptr;
    std::vector<std::pair<QString, CheckRow *>> rows_;
    std::function<void()> closeRequested_;
};

} // namespace order_page_view
