/*
 * Builds the sign-in card, checks what was typed and hands it to the auth controller. The button
 * and Enter in either field lead to submit, which validates, awaits the login and reports the
 * outcome through the submitted signal. The busy state and the error text belong to the
 * controller: its changed signal runs refreshFromController, which copies both into the widgets.
 * The free functions at the top hold the text rules without touching widgets, and the drawing
 * helpers paint the icons in code.
 */
#include "features/shell/login_screen.h"

#include "core/theme/app_theme.h"
#include "core/utils/async.h"
#include "core/widgets/app_snack_bar.h"
#include "core/widgets/busy_indicator.h"
#include "core/widgets/enter_to_next.h"
#include "core/widgets/input_decoration.h"
#include "core/widgets/line_icons.h"
#include "features/session/auth_controller.h"
#include "features/sync/app_controllers.h"
#include "platform/platform_services.h"
#include "platform/url_launcher.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace login_screen {

// Text made only of digits is treated as a phone number, and anything else must contain an @.
// After trimming, " 0123456789 " passes, "12345" fails on length, "12345a" fails for want of an @,
// and "a@b" passes, since the address is not checked further.
std::optional<QString> validateIdentifier(const QString &text) {
    const QString v = text.trimmed();
    if (v.isEmpty()) return QStringLiteral("Required");
    static const QRegularExpression digits(QStringLiteral("^\\d+$"));
    const bool onlyDigits = digits.match(v).hasMatch();
    if (onlyDigits && v.size() != 10) return QStringLiteral("Phone must be 10 digits");
    if (!onlyDigits && !v.contains(QLatin1Char('@'))) return QStringLiteral("Enter a valid email or phone");
    return std::nullopt;
}

std::optional<QString> validatePassword(const QString &text) {
    if (text.isEmpty()) return QStringLiteral("Required");  // blanks count as a password
    return std::nullopt;
}

// Version "1.2.0" with build "7" gives "v1.2.0+7 · Windows", and without a build "v1.2.0 ·
// Windows". Missing info or an empty version gives the bare "v1.0.0", so the result is never
// empty.
QString versionLine(const std::optional<platform::ProgramInfo> &info) {
    if (!info || info->version.empty()) return QStringLiteral("v1.0.0");
    QString line = QStringLiteral("v") + QString::fromStdString(info->version);
    if (!info->buildNumber.empty()) line += QStringLiteral("+") + QString::fromStdString(info->buildNumber);
    return line + QStringLiteral(" · Windows");
}

} // namespace login_screen

namespace {

// The small field glyphs: a person, a lock, and an eye (crossed when the text shows).
QIcon glyph(const char *kind, const QColor &color) {
    // The pixmap holds 40 by 40 pixels but reports a ratio of 2, so all coordinates below are in a
    // 20 by 20 space and the lines stay sharp on dense screens.
    const qreal dpr = 2.0;
    QPixmap pm(QSize(20, 20) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    const QByteArray k(kind);
    if (k == "person") {
        p.drawEllipse(QPointF(10, 7), 3.5, 3.5);
        QPainterPath body;
        body.moveTo(3.5, 17.5);
        body.cubicTo(4.5, 12.5, 15.5, 12.5, 16.5, 17.5);
        p.drawPath(body);
    } else if (k == "lock") {
        p.drawRoundedRect(QRectF(4, 9, 12, 8.5), 2, 2);
        QPainterPath shackle;
        shackle.moveTo(6.5, 9);
        shackle.lineTo(6.5, 6.5);
        // Starts at the left end of the circle around (10, 6.5) and sweeps clockwise over the top
        // to (13.5, 6.5), which makes the arch between the two straight legs.
        shackle.arcTo(QRectF(6.5, 3, 7, 7), 180, -180);
        shackle.lineTo(13.5, 9);
        p.drawPath(shackle);
        p.drawPoint(QPointF(10, 13.2));
    } else {
        // Any kind other than the two above is drawn as an eye. The curves only reach halfway to
        // their control points, so the lids peak at y 6.25 and 13.75.
        QPainterPath eye;
        eye.moveTo(2.5, 10);
        eye.quadTo(10, 2.5, 17.5, 10);
        eye.quadTo(10, 17.5, 2.5, 10);
        p.drawPath(eye);
        p.drawEllipse(QPointF(10, 10), 2.6, 2.6);
        if (k == "eye_off") p.drawLine(QPointF(4, 16), QPointF(16, 4));
    }
    return QIcon(pm);
}

QPixmap roundedIcon(int size) {
    const qreal dpr = 2.0;
    QPixmap out(QSize(size, size) * dpr);
    out.setDevicePixelRatio(dpr);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The corner radius grows with the size: 64 gives about 14. The same path serves as the clip
    // for the image and as the shape filled with the primary colour when the image cannot be
    // loaded.
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, size, size), size * 0.22, size * 0.22);
    p.setClipPath(clip);
    const QPixmap source(QStringLiteral(":/assets/app_icon.png"));
    if (!source.isNull()) p.drawPixmap(QRectF(0, 0, size, size), source, source.rect());
    else p.fillPath(clip, AppTheme::light().colors().primary);
    return out;
}

} // namespace

LoginScreen::LoginScreen(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("loginScreen"));
    // A plain QWidget subclass does not paint a style sheet background without this attribute. The
    // selector names the object, so the rule does not spread to the child widgets.
    setAttribute(Qt::WA_StyledBackground);
    const auto &colors = AppTheme::light().colors();
    setStyleSheet(QStringLiteral("QWidget#loginScreen { background: %1; }").arg(AppTheme::hex(colors.background)));
    auth_ = app_controllers::find<AuthController>(this);

    auto *card = new QFrame;
    card->setObjectName(QStringLiteral("loginCard"));
    AppTheme::setCard(card);
    card->setMaximumWidth(login_screen::kCardMaxWidth);
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(AppTheme::Spacing::xl + 4, AppTheme::Spacing::xl + 4, AppTheme::Spacing::xl + 4,
                               AppTheme::Spacing::xl);
    column->setSpacing(AppTheme::Spacing::md);

    auto *icon = new QLabel(card);
    icon->setObjectName(QStringLiteral("loginIcon"));
    icon->setPixmap(roundedIcon(64));
    icon->setFixedSize(64, 64);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    auto *title = new QLabel(QStringLiteral("Zentora - Sellers App"), card);
    title->setObjectName(QStringLiteral("loginTitle"));
    AppTheme::setTextRole(title, AppTheme::TextRole::headline);
    title->setAlignment(Qt::AlignHCenter);
    auto *subtitle = new QLabel(QStringLiteral("Same seller account as the website"), card);
    subtitle->setObjectName(QStringLiteral("loginSubtitle"));
    AppTheme::setTextRole(subtitle, AppTheme::TextRole::body);
    subtitle->setAlignment(Qt::AlignHCenter);
    column->addWidget(title);
    column->addWidget(subtitle);
    column->addSpacing(AppTheme::Spacing::sm);

    identifier_ = new QLineEdit;
    identifier_->setObjectName(QStringLiteral("loginIdentifier"));
    identifier_->addAction(glyph("person", colors.onSurfaceMuted), QLineEdit::LeadingPosition);
    identifier_->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    identifierBox_ = new DecoratedField(identifier_, {QStringLiteral("Email or 10-digit phone"), {}, {}, {}}, card);
    column->addWidget(identifierBox_);

    password_ = new QLineEdit;
    password_->setObjectName(QStringLiteral("loginPassword"));
    password_->setEchoMode(QLineEdit::Password);
    password_->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    password_->addAction(glyph("lock", colors.onSurfaceMuted), QLineEdit::LeadingPosition);
    eye_ = password_->addAction(glyph("eye", colors.onSurfaceMuted), QLineEdit::TrailingPosition);
    eye_->setObjectName(QStringLiteral("loginPasswordEye"));
    eye_->setToolTip(QStringLiteral("Show password"));
    connect(eye_, &QAction::triggered, this, &LoginScreen::togglePasswordHidden);
    passwordBox_ = new DecoratedField(password_, {QStringLiteral("Password"), {}, {}, {}}, card);
    column->addWidget(passwordBox_);

    error_ = new QLabel(card);
    // Shows the controller's message literally, so markup characters in it are not rendered as
    // rich text.
    error_->setTextFormat(Qt::PlainText);
    error_->setObjectName(QStringLiteral("loginError"));
    error_->setWordWrap(true);
    AppTheme::setErrorText(error_);
    error_->hide();
    column->addWidget(error_);

    signIn_ = new QPushButton(QStringLiteral("Sign in"), card);
    signIn_->setObjectName(QStringLiteral("loginSignIn"));
    AppTheme::setButtonKind(signIn_, AppTheme::ButtonKind::filled);
    signIn_->setMinimumHeight(40);
    // The layout sits inside the button, which centres the spinner over it. refreshFromController
    // empties the button's text while the spinner runs, so the two do not overlap.
    auto *spinnerRow = new QHBoxLayout(signIn_);
    spinnerRow->setContentsMargins(0, 0, 0, 0);
    signInSpinner_ = new BusySpinner(20, signIn_);
    spinnerRow->addWidget(signInSpinner_, 0, Qt::AlignCenter);
    connect(signIn_, &QPushButton::clicked, this, [this] { async::detached(submit()); });
    column->addSpacing(AppTheme::Spacing::xs);
    column->addWidget(signIn_);

    register_ = new QPushButton(QStringLiteral("Create seller account (website)"), card);
    register_->setObjectName(QStringLiteral("loginRegister"));
    AppTheme::setButtonKind(register_, AppTheme::ButtonKind::text);
    connect(register_, &QPushButton::clicked, this, &LoginScreen::openRegister);
    column->addWidget(register_);

    version_ = new QLabel(card);
    version_->setTextFormat(Qt::PlainText);
    version_->setObjectName(QStringLiteral("loginVersion"));
    AppTheme::setTextRole(version_, AppTheme::TextRole::caption);
    version_->setAlignment(Qt::AlignHCenter);
    version_->hide();
    column->addWidget(version_);

    connect(identifier_, &QLineEdit::returnPressed, this, [this] { async::detached(submit()); });
    connect(password_, &QLineEdit::returnPressed, this, [this] { async::detached(submit()); });

    auto *centre = new QWidget;
    auto *centreLayout = new QVBoxLayout(centre);
    centreLayout->setContentsMargins(AppTheme::Spacing::lg, AppTheme::Spacing::lg, AppTheme::Spacing::lg,
                                     AppTheme::Spacing::lg);
    centreLayout->addStretch();
    centreLayout->addWidget(card, 0, Qt::AlignHCenter);
    centreLayout->addStretch();
    auto *scope = new EnterToNextScope(centre, /*autofocusFirstInput=*/true, /*arrowTraversal=*/false, this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scope);
    // A layout item with an alignment gets its size hint instead of the free width. Setting the
    // minimum to the same value as the maximum above fixes the card at exactly that width.
    card->setMinimumWidth(login_screen::kCardMaxWidth);

    if (auth_) connect(auth_, &AuthController::changed, this, &LoginScreen::refreshFromController);
    // Run once by hand, so a screen created while a sign-in is running or an error is standing
    // shows it without waiting for the next signal.
    refreshFromController();
    loadVersion();
}

LoginScreen::~LoginScreen() = default;

// An exception while reading the version leaves info empty, and the line falls back to "v1.0.0"
// instead of stopping the screen from being built.
void LoginScreen::loadVersion() {
    std::optional<platform::ProgramInfo> info;
    try {
        info = platform::Registry::programVersion()->current();
    } catch (...) {
    }
    versionLine_ = login_screen::versionLine(info);
    version_->setText(versionLine_);
    version_->setVisible(!versionLine_.isEmpty());
}

// Safe to call repeatedly, because each widget is set from the controller's present state and
// nothing is toggled. Without a controller the screen counts as idle and without error.
void LoginScreen::refreshFromController() {
    const bool busy = auth_ && auth_->busy();
    signIn_->setEnabled(!busy);
    register_->setEnabled(!busy);
    signIn_->setText(busy ? QString() : QStringLiteral("Sign in"));
    signInSpinner_->setRunning(busy);
    const auto error = auth_ ? auth_->error() : std::nullopt;
    error_->setText(error ? QString::fromStdString(*error) : QString());
    error_->setVisible(error.has_value());
}

// The icon shows the present state and the tooltip names what the next click does: hidden text has
// the plain eye and "Show password". The typed text is kept.
void LoginScreen::togglePasswordHidden() {
    passwordHidden_ = !passwordHidden_;
    password_->setEchoMode(passwordHidden_ ? QLineEdit::Password : QLineEdit::Normal);
    eye_->setIcon(glyph(passwordHidden_ ? "eye" : "eye_off", AppTheme::light().colors().onSurfaceMuted));
    eye_->setToolTip(passwordHidden_ ? QStringLiteral("Show password") : QStringLiteral("Hide password"));
}

// Both fields are checked before the results are combined, so two mistakes show together. A field
// that passes is given an empty text in place of its earlier message.
bool LoginScreen::validate() {
    const auto idError = login_screen::validateIdentifier(identifier_->text());
    const auto pwError = login_screen::validatePassword(password_->text());
    identifierBox_->setErrorText(idError.value_or(QString()));
    passwordBox_->setErrorText(pwError.value_or(QString()));
    return !idError && !pwError;
}

QCoro::Task<void> LoginScreen::submit() {
    QPointer<LoginScreen> self = this;
    // Validation runs first, so the field messages are updated even when the attempt then ends for
    // lack of a controller or because a sign-in is already running. The busy check keeps a second
    // Enter or click from starting another login.
    if (!validate() || !auth_ || auth_->busy()) co_return;
    QPointer<AuthController> auth = auth_;
    const bool ok = co_await auth->login(identifier_->text().toStdString(), password_->text().toStdString());
    // A successful login can make AuthGate delete this screen before the coroutine resumes, so no
    // member may be touched until this check has passed. In that case submitted is not emitted.
    if (!self) co_return;
    if (!ok) {
        const auto error = auth ? auth->error() : std::nullopt;
        showAppSnackBar(this, error ? *error : std::string("Login failed"));
    }
    emit submitted(ok);
}

// A missing launcher, a refusal and an exception all end in the same message, which carries the
// address so it can still be opened by hand.
void LoginScreen::openRegister() {
    const std::string url = auth_ ? auth_->registerUrl() : std::string();
    bool opened = false;
    try {
        auto launcher = platform::Registry::urlLauncher();
        opened = launcher && launcher->openWebPage(url);
    } catch (...) {
    }
    if (!opened) showAppSnackBar(this, "Could not open " + url);
}
