#pragma once
// The small add button beside the unit, brand and category pickers: a blue outlined
// plus in a circle; Alt+Enter presses it while it has the focus.
#include <QColor>
#include <QToolButton>
#include <functional>

class CatalogAddIconButton : public QToolButton {
    Q_OBJECT
public:
    // `label` names what the button adds ("Add Brand"); an invalid colour gives the theme's blue.
    CatalogAddIconButton(const QString &label, std::function<void()> onPressed, QColor color = QColor(),
                         QWidget *parent = nullptr);

    QString label() const { return label_; }
    // Changes the tooltip; the button keeps the object name it was created with.
    void setLabel(const QString &label);

    static QIcon plusCircleIcon(const QColor &color, int size);

private:
    bool onKey(class QKeyEvent *event);

    QString label_;
    std::function<void()> onPressed_;
};
