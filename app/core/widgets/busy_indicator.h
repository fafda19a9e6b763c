#pragma once
// Indeterminate progress: a turning arc for a body or a button that waits, and a thin
// moving line under a header while a load runs. Both animate only while running.
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

// A turning arc in the theme's accent colour; hidden while it does not run.
class BusySpinner : public QWidget {
    Q_OBJECT
public:
    explicit BusySpinner(int diameter = 18, QWidget *parent = nullptr);
    void setRunning(bool running);
    bool isRunning() const { return running_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int diameter_;
    bool running_ = false;
    int angle_ = 0;
    QTimer *timer_;
};

// A segment crossing a thin track, in the theme's accent colours.
class ProgressLine : public QWidget {
    Q_OBJECT
public:
    explicit ProgressLine(QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void showEvent(QShowEvent *) override;
    void hideEvent(QHideEvent *) override;

private:
    QTimer tick_;
    QElapsedTimer clock_;
};
