#pragma once
// The decoration of a form field: a label above it, the field, and a helper or error
// line under it. Pickers and dropdown form fields share it.
#include <QString>
#include <QWidget>

class QLabel;

struct InputDecoration {
    QString labelText;
    QString hintText;    // the field's placeholder
    QString helperText;  // small grey line under the field (at most two lines)
    QString errorText;   // small red line under the field; replaces the helper while set
};

class DecoratedField : public QWidget {
    Q_OBJECT
public:
    DecoratedField(QWidget *field, const InputDecoration &decoration, QWidget *parent = nullptr);

    QWidget *field() const { return field_; }
    const InputDecoration &decoration() const { return decoration_; }
    void setDecoration(const InputDecoration &decoration);
    void setErrorText(const QString &text);
    QLabel *labelWidget() const { return label_; }

private:
    void refresh();

    QWidget *field_;
    InputDecoration decoration_;
    QLabel *label_;
    QLabel *below_;
};
