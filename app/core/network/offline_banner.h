#pragma once
// The orange strip the store shell shows above its content while offline.
#include <QWidget>

class QLabel;

class OfflineBanner : public QWidget {
    Q_OBJECT
public:
    static constexpr const char *kText = "You are offline. Live actions need internet.";
    static constexpr unsigned kBackground = 0xFFEF6C00;

    explicit OfflineBanner(QWidget *parent = nullptr);

    // The white "Wi-Fi off" glyph at `size` logical pixels.
    static QPixmap wifiOffIcon(int size, qreal devicePixelRatio = 1.0);

protected:
    void paintEvent(QPaintEvent *event) override;
};
