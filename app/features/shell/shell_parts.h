#pragma once
// Pieces the top and bottom bars share: our line icons from assets/icons, tinted to one
// colour, and a one-line label that cuts its text with an ellipsis.
#include <QColor>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QString>

namespace shell_icons {

// The icon "assets/icons/<name>.svg" in `colour`, `size` logical pixels, sharp at 1x and 2x.
QIcon icon(const QString &name, const QColor &colour, int size);
QPixmap pixmap(const QString &name, const QColor &colour, int size, qreal devicePixelRatio = 1.0);
// "assets/app_icon.png" as a square of `size` with rounded corners.
QPixmap appIcon(int size, qreal devicePixelRatio = 1.0);

} // namespace shell_icons

// One line; a text that does not fit ends in an ellipsis, and the full text is the tooltip.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget *parent = nullptr);
    void setFullText(const QString &text);
    const QString &fullText() const { return fullText_; }
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refit();
    QString fullText_;
};
