#pragma once
// A grid of equal tiles that flows to the width it is given: as many columns as fit
// tiles of at most `maxTileWidth`, each as wide as the row allows, `spacing` apart in
// both directions. A tile's height is fixed, or follows its width by an aspect ratio.
#include <QLayout>
#include <QList>

class TileFlowLayout : public QLayout {
    Q_OBJECT
public:
    // `height` > 0 fixes the tiles' height; else `aspectRatio` (width over height) sets it.
    TileFlowLayout(int maxTileWidth, int height, double aspectRatio, int spacing, QWidget *parent = nullptr);
    ~TileFlowLayout() override;

    // Columns and tile size for a row of `width`.
    static int columnsFor(int width, int maxTileWidth, int spacing);
    QSize tileSizeFor(int width) const;

    void addItem(QLayoutItem *item) override;
    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect &rect) override;

private:
    int layoutTiles(const QRect &rect, bool apply) const;

    QList<QLayoutItem *> items_;
    int maxTileWidth_;
    int height_;
    double aspectRatio_;
    int gap_;
};
