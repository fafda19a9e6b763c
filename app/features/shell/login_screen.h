#pragma once
// The sign-in screen: one card with the application's icon, the identifier (e-mail or
// 10-digit phone) and password fields, the error line, "Sign in", the link to create a
// seller account on the website, and the version line. Filled from the keyboard: Enter
// moves on field by field and presses the focused button.
#include "platform/program_version.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

class AuthController;
class BusySpinner;
class DecoratedField;
class QAction;
class QLabel;
class QLineEdit;
class QPushButton;

namespace login_screen {
inline constexpr int kCardMaxWidth = 420;
// None when valid.
std::optional<QString> validateIdentifier(const QString &text);
std::optional<QString> validatePassword(const QString &text);
// "v1.0.0+229 · Windows"; "v1.0.0" when the version could not be read.
QString versionLine(const std::optional<platform::ProgramInfo> &info);
} // namespace login_screen

class LoginScreen : public QWidget {
    Q_OBJECT
public:
    explicit LoginScreen(QWidget *parent = nullptr);
    ~LoginScreen() override;

    QLineEdit *identifierField() const { return identifier_; }
    QLineEdit *passwordField() const { return password_; }
    QPushButton *signInButton() const { return signIn_; }
    QPushButton *registerButton() const { return register_; }
    bool passwordHidden() const { return passwordHidden_; }
    QString versionText() const { return versionLine_; }

    // The actions, public for the buttons' tests.
    QCoro::Task<void> submit();
    void openRegister();

signals:
    // A sign-in attempt ended (true: the server accepted it).
    void submitted(bool ok);

private:
    bool validate();
    void refreshFromController();
    void togglePasswordHidden();
    void loadVersion();

    QPointer<AuthController> auth_;
    QLineEdit *identifier_ = nullptr;
    QLineEdit *password_ = nullptr;
    DecoratedField *identifierBox_ = nullptr;
    DecoratedField *passwordBox_ = nullptr;
    QAction *eye_ = nullptr;
    QLabel *error_ = nullptr;
    QPushButton *signIn_ = nullptr;
    BusySpinner *signInSpinner_ = nullptr;
    QPushButton *register_ = nullptr;
    QLabel *version_ = nullptr;
    bool passwordHidden_ = true;
    QString versionLine_;
};
