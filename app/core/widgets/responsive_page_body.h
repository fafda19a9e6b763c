#pragma once
// The body of the long forms: a scrolling column of at most `maxWidth` logical pixels,
// centred at the top, with `padding` around it inside the scroll view.
#include <QMargins>
#include <QScrollArea>
#include <limits>

class ResponsivePageBody : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int kUnbounded = std::numeric_limits<int>::max();

    ResponsivePageBody(QWidget *child, QMargins padding, int maxWidth = 1200, QWidget *parent = nullptr);

    QWidget *child() const { return child_; }
    QMargins padding() const { return padding_; }
    int maxWidth() const { return maxWidth_; }

private:
    QWidget *child_;
    QMargins padding_;
    int maxWidth_;
};
