#pragma once
#include <QWidget>

// The root view: it stays mounted for the whole run.
class CorvanaWindowsApp : public QWidget {
    Q_OBJECT
public:
    explicit CorvanaWindowsApp(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool firstFrameSeen = false;
};
