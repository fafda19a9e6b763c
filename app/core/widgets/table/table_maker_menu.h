#pragma once
// The choice menus of the table maker's toolbar: a popup under its button, headed by a
// disabled caption, one entry per choice (an icon when given, and the label) and a green
// check on the current one. Arrows move, Enter or a click chooses, Esc or a click
// outside closes; choosing closes the menu first, then reports.
#include <QFrame>
#include <QIcon>
#include <QPointer>
#include <QString>
#include <functional>
#include <vector>

class TableMakerChoiceMenu : public QFrame {
    Q_OBJECT
public:
    static constexpr int kCaptionHeight = 30;
    static constexpr int kRowHeight = 32;
    static constexpr int kGap = 2;  // between the button's bottom and the menu

    struct Entry {
        QString label;
        QIcon icon = {};
    };

    TableMakerChoiceMenu(QWidget *anchor, const QString &caption, std::vector<Entry> entries, int current,
                         std::function<void(int)> chosen);

    // Shows the menu with its left edge at the anchor's and its top kGap below it.
    void popup();
    void choose(int index);

    QString caption() const { return caption_; }
    const std::vector<Entry> &entries() const { return entries_; }
    int current() const { return current_; }
    int highlighted() const { return highlighted_; }
    // Where an entry sits, in the menu's own coordinates.
    QRect entryRect(int index) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    QSize sizeHint() const override;

private:
    int entryAt(const QPoint &pos) const;

    QPointer<QWidget> anchor_;
    QString caption_;
    std::vector<Entry> entries_;
    int current_;
    int highlighted_;
    bool withIcons_ = false;
    std::function<void(int)> chosen_;
};
