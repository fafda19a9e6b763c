#pragma once
// The three small customer dialogs of the sale screen: "User not found" after a lookup,
// "Create New Customer" and the keyboard-first layout's "Add Customer". Enter moves
// through their fields; the controller awaits them through its dialog port.
#include <QDate>
#include <QDialog>
#include <QString>
#include <functional>

class QComboBox;
class QLineEdit;

class PosCustomerNotFoundDialog : public QDialog {
public:
    PosCustomerNotFoundDialog(const QString &dialingCode, const QString &digits, QWidget *parent = nullptr);
    static QString bodyText(const QString &dialingCode, const QString &digits);
};

class PosCreateCustomerDialog : public QDialog {
public:
    static constexpr int kWidth = 420;
    static constexpr int kBirthDateDaysBack = 9125;  // 25 x 365 days
    // `today` is the local calendar date the birth date is prefilled from.
    PosCreateCustomerDialog(const QString &dialingCode, const QString &phone, QDate today, QWidget *parent = nullptr);

    QString firstName() const;
    QString lastName() const;
    QString gender() const;  // "Male" when nothing is chosen
    QString birthDate() const;
    // "Create via API": accepts with both names filled, else calls this and stays open.
    void setOnMissingName(std::function<void()> onMissing) { onMissingName_ = std::move(onMissing); }
    void tryCreate();

private:
    QLineEdit *first_;
    QLineEdit *last_;
    QComboBox *gender_;
    QLineEdit *birth_;
    std::function<void()> onMissingName_;
};

class PosAddCustomerDialog : public QDialog {
public:
    static constexpr int kWidth = 360;
    PosAddCustomerDialog(const QString &name, const QString &mobile, QWidget *parent = nullptr);
    QString name() const;
    QString mobile() const;

private:
    QLineEdit *name_;
    QLineEdit *mobile_;
};
