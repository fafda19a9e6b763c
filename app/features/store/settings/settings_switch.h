#pragma once
// The on/off control of the settings pages: a small track and thumb before its text.
// Space or a click anywhere on it turns it over; it takes the focus by Tab.
#include <QAbstractButton>
#include <QString>

class SettingsSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit SettingsSwitch(const QString &text, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
};
