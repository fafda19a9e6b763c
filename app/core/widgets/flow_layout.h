#pragma once
// Lays its items out in rows at their size hints, wrapping onto the next row when the
// width runs out; the same gap between items and between rows.
#include <QLayout>
#include <vector>

class FlowLayout : public QLayout {
public:
    FlowLayout(QWidget *parent, int spacing);
    ~FlowLayout() override;

    void addItem(QLayoutItem *item) override;
    int count() const override;
    QLayoutItem *itemAt(int i) const override;
    QLayoutItem *takeAt(int i) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    void setGeometry(const QRect &rect) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;

private:
    int place(const QRect &rect, bool apply) const;

    std::vector<QLayoutItem *> items_;
    int spacing_;
};
