#pragma once
// The floor's questions: a list of choices under a title (the table menu, a seat's
// actions, the seat picker), a confirmation, and the add and edit table form. Each
// closes with its result code; "Cancel", Esc or a click outside close it with none.
#include <QDialog>
#include <QString>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;

class FloorChoiceDialog : public QDialog {
    Q_OBJECT
public:
    struct Option {
        QString text;
        bool danger = false;  // drawn in red
    };
    // An option's code is this plus its index.
    static constexpr int kFirstOption = 100;
    static constexpr int kWidth = 340;

    FloorChoiceDialog(const QString &title, std::vector<Option> options, QWidget *parent = nullptr);
    const std::vector<QPushButton *> &optionButtons() const { return buttons_; }
    // The option a result code names.
    static std::optional<size_t> chosen(std::optional<int> result, size_t optionCount);

private:
    std::vector<QPushButton *> buttons_;
};

class FloorConfirmDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 420;

    // Accepted by the confirming button; `danger` draws it red.
    FloorConfirmDialog(const QString &title, const QString &text, const QString &confirmLabel, bool danger,
                       QWidget *parent = nullptr);
    QLabel *textLabel() const { return text_; }
    QPushButton *confirmButton() const { return confirm_; }
    QPushButton *cancelButton() const { return cancel_; }

private:
    QLabel *text_ = nullptr;
    QPushButton *confirm_ = nullptr;
    QPushButton *cancel_ = nullptr;
};

// "Add table" and "Edit table": name, zone and the number of virtual seats (digits only).
class FloorTableFormDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 420;

    struct Values {
        QString name, zone, seats;
    };
    // Accepted by the submit button whatever the fields hold: the caller checks them.
    FloorTableFormDialog(const QString &title, const QString &nameLabel, const QString &submitLabel, Values initial,
                         const QString &seatHelp = QString(), QWidget *parent = nullptr);
    Values values() const;
    QLineEdit *nameField() const { return name_; }
    QLineEdit *zoneField() const { return zone_; }
    QLineEdit *seatsField() const { return seats_; }
    QPushButton *submitButton() const { return submit_; }
    QPushButton *cancelButton() const { return cancel_; }

private:
    QLineEdit *name_ = nullptr;
    QLineEdit *zone_ = nullptr;
    QLineEdit *seats_ = nullptr;
    QPushButton *submit_ = nullptr;
    QPushButton *cancel_ = nullptr;
};
