/*
 * Builds three modal forms for finding or adding a customer and reports each outcome only through
 * the dialog result and plain getters; nothing here calls a server. The shared helpers assemble
 * the same frame every time: a scope widget fills the dialog, a content widget inside it carries
 * the column of fields, and a right-aligned button row closes it. The caller runs a dialog, checks
 * for accept or reject, and then reads the fields while the dialog object still exists. Only the
 * create form puts a check between its confirm button and accept.
 */
#include "features/store/pos/sale/dialogs/pos_customer_dialogs.h"

#include "core/theme/app_theme.h"
#include "core/widgets/enter_to_next.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

using Kind = AppTheme::ButtonKind;
using Sp = AppTheme::Spacing;

// With auto-default off, no button made here becomes the dialog's default, so QDialog does not
// turn Enter typed in a field into a click. Object names are read as Latin-1, so keep them to
// plain ASCII.
QPushButton *actionButton(const QString &text, Kind kind, const char *objectName, QWidget *parent) {
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(objectName));
    AppTheme::setButtonKind(b, kind);
    b->setCursor(Qt::PointingHandCursor);
    b->setAutoDefault(false);
    return b;
}

// A title row: an icon of the style and the title text.
QHBoxLayout *titleRow(QStyle::StandardPixmap icon, const QString &title, QWidget *parent) {
    // The layout is created without a parent; the caller's addLayout() takes ownership of it. The
    // labels belong to the given parent widget, not to the row.
    auto *row = new QHBoxLayout;
    row->setSpacing(Sp::sm);
    auto *i = new QLabel(parent);
    i->setPixmap(parent->style()->standardIcon(icon).pixmap(AppTheme::Size::icon, AppTheme::Size::icon));
    auto *t = new QLabel(title, parent);
    t->setObjectName(QStringLiteral("dialogTitle"));
    AppTheme::setTextRole(t, AppTheme::TextRole::title);
    row->addWidget(i);
    // The stretch of 1 gives the title all the spare width, so the icon keeps to the left edge.
    row->addWidget(t, 1);
    return row;
}

QLineEdit *field(const QString &placeholder, const char *objectName, QWidget *parent) {
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(objectName));
    e->setPlaceholderText(placeholder);
    e->setMinimumHeight(AppTheme::Size::control);
    return e;
}

QLabel *fieldLabel(const QString &text, QWidget *parent) {
    auto *l = new QLabel(text, parent);
    // Plain text stops QLabel from guessing the format, so a label containing tags shows them
    // literally.
    l->setTextFormat(Qt::PlainText);
    AppTheme::setTextRole(l, AppTheme::TextRole::label);
    return l;
}

// The body of a dialog inside the Enter traversal scope.
QVBoxLayout *scopedBody(QDialog *dialog, QWidget *&content) {
    // Hands back two things: the layout to fill, and through the reference the widget that must be
    // the parent of the fields. Widgets parented to the dialog itself would lie outside the scope.
    content = new QWidget;
    auto *scope = new EnterToNextScope(content, true, false, dialog);
    auto *outer = new QVBoxLayout(dialog);
    // The margins sit on the outer layout only; the inner one has none, otherwise the padding
    // would be applied twice.
    outer->setContentsMargins(Sp::xl, Sp::xl, Sp::xl, Sp::lg);
    outer->addWidget(scope);
    auto *body = new QVBoxLayout(content);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(Sp::md);
    return body;
}

QHBoxLayout *actionRow(QPushButton *cancel, QPushButton *confirm) {
    auto *row = new QHBoxLayout;
    row->setSpacing(Sp::sm);
    // The leading stretch pushes both buttons to the right, with the confirming one last.
    row->addStretch(1);
    row->addWidget(cancel);
    row->addWidget(confirm);
    return row;
}

} // namespace

// Accept means that a new customer should be created, and reject means that the sale goes on as a
// walk-in. Esc also rejects, so dismissing the dialog counts as walk-in.
PosCustomerNotFoundDialog::PosCustomerNotFoundDialog(const QString &dialingCode, const QString &digits,
                                                     QWidget *parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("customerNotFoundDialog"));
    setWindowTitle(QStringLiteral("User not found"));
    QWidget *content = nullptr;
    QVBoxLayout *body = scopedBody(this, content);
    body->addLayout(titleRow(QStyle::SP_MessageBoxWarning, QStringLiteral("User not found"), content));
    auto *text = new QLabel(bodyText(dialingCode, digits), content);
    text->setObjectName(QStringLiteral("notFoundBody"));
    text->setWordWrap(true);
    body->addWidget(text);
    auto *walkIn = actionButton(QStringLiteral("Continue walk-in"), Kind::text, "continueWalkInButton", content);
    auto *create = actionButton(QStringLiteral("Create New Customer"), Kind::filled, "createCustomerButton", content);
    create->setIcon(style()->standardIcon(QStyle::SP_FileDialogNewFolder));
    connect(walkIn, &QPushButton::clicked, this, &QDialog::reject);
    connect(create, &QPushButton::clicked, this, &QDialog::accept);
    body->addSpacing(Sp::sm);
    body->addLayout(actionRow(walkIn, create));
    setFixedWidth(440);
    // The focus starts on the create button, so Space presses it without any tabbing.
    create->setFocus();
}

// The plus sign is added here, so the dialing code must come without one: "44" and "7700" read as
// "+44 7700". Being static, the text can be had without building a dialog.
QString PosCustomerNotFoundDialog::bodyText(const QString &dialingCode, const QString &digits) {
    return QStringLiteral("No Zentora account for +") + dialingCode + QStringLiteral(" ") + digits +
           QStringLiteral(".\n\nCash / walk-in can continue.\nFor CC / Gift Wallet, create a new customer now (live API).");
}

PosCreateCustomerDialog::PosCreateCustomerDialog(const QString &dialingCode, const QString &phone, QDate today,
                                                 QWidget *parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("createCustomerDialog"));
    setWindowTitle(QStringLiteral("Create New Customer"));
    QWidget *content = nullptr;
    QVBoxLayout *body = scopedBody(this, content);
    body->addLayout(titleRow(QStyle::SP_FileDialogNewFolder, QStringLiteral("Create New Customer"), content));
    auto *caption = new QLabel(QStringLiteral("Mobile: +") + dialingCode + QStringLiteral(" ") + phone, content);
    caption->setObjectName(QStringLiteral("mobileCaption"));
    AppTheme::setTextRole(caption, AppTheme::TextRole::caption);
    body->addWidget(caption);

    // Qt's tab order follows creation order by default, so the inputs are made in the same order
    // as the loop below lays them out.
    first_ = field(QString(), "firstName", content);
    last_ = field(QString(), "lastName", content);
    gender_ = new QComboBox(content);
    gender_->setObjectName(QStringLiteral("gender"));
    // Filling an empty combo box selects its first entry, so the form opens with "Male" chosen.
    gender_->addItems({QStringLiteral("Male"), QStringLiteral("Female"), QStringLiteral("Other")});
    gender_->setMinimumHeight(AppTheme::Size::control);
    birth_ = field(QString(), "birthDate", content);
    // Counting back plain days ignores the leap days in between, so the prefill lands a few days
    // after the same calendar day 25 years ago. An invalid `today` leaves the field empty.
    birth_->setText(today.addDays(-kBirthDateDaysBack).toString(Qt::ISODate));
    for (auto [label, widget] : {std::pair<const char *, QWidget *>{"First name", first_},
                                 {"Last name", last_},
                                 {"Gender", gender_},
                                 {"Birth date (YYYY-MM-DD)", birth_}}) {
        body->addWidget(fieldLabel(QString::fromLatin1(label), content));
        body->addWidget(widget);
    }
    auto *cancel = actionButton(QStringLiteral("Cancel"), Kind::text, "cancelButton", content);
    auto *create = actionButton(QStringLiteral("Create via API"), Kind::filled, "createButton", content);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Goes through tryCreate() rather than straight to accept(), so that an incomplete form stays
    // open.
    connect(create, &QPushButton::clicked, this, &PosCreateCustomerDialog::tryCreate);
    body->addSpacing(Sp::sm);
    body->addLayout(actionRow(cancel, create));
    setFixedWidth(kWidth);
}

// Trimming here also serves tryCreate(): a name made only of spaces counts as missing.
QString PosCreateCustomerDialog::firstName() const { return first_->text().trimmed(); }
QString PosCreateCustomerDialog::lastName() const { return last_->text().trimmed(); }
QString PosCreateCustomerDialog::gender() const {
    return gender_->currentIndex() < 0 ? QStringLiteral("Male") : gender_->currentText();
}
// Returns the typed text without outer spaces, not a parsed date.
QString PosCreateCustomerDialog::birthDate() const { return birth_->text().trimmed(); }

// Both names must be non-empty after trimming. Otherwise the callback, if one was set, tells the
// caller, and the dialog stays open with its input intact.
void PosCreateCustomerDialog::tryCreate() {
    if (firstName().isEmpty() || lastName().isEmpty()) {
        if (onMissingName_) onMissingName_();
        return;
    }
    accept();
}

// Both fields start with what the caller passes in, so text already typed elsewhere can be
// completed instead of typed again.
PosAddCustomerDialog::PosAddCustomerDialog(const QString &name, const QString &mobile, QWidget *parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("addCustomerDialog"));
    setWindowTitle(QStringLiteral("Add Customer"));
    QWidget *content = nullptr;
    QVBoxLayout *body = scopedBody(this, content);
    auto *title = new QLabel(QStringLiteral("Add Customer"), content);
    AppTheme::setTextRole(title, AppTheme::TextRole::title);
    body->addWidget(title);
    name_ = field(QString(), "customerName", content);
    name_->setText(name);
    mobile_ = field(QString(), "customerMobile", content);
    mobile_->setText(mobile);
    // An input method hint only steers on-screen keyboards towards dialing characters; it does not
    // filter what a hardware keyboard types.
    mobile_->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    body->addWidget(fieldLabel(QStringLiteral("Customer name"), content));
    body->addWidget(name_);
    body->addWidget(fieldLabel(QStringLiteral("Mobile / Phone"), content));
    body->addWidget(mobile_);
    auto *cancel = actionButton(QStringLiteral("Cancel"), Kind::text, "cancelButton", content);
    // The doubled ampersand shows as a single one; a lone one would be taken as a shortcut marker.
    auto *save = actionButton(QStringLiteral("Save && Find"), Kind::filled, "saveFindButton", content);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Accepts whatever the fields hold, so the caller must be ready for an empty name or number.
    connect(save, &QPushButton::clicked, this, &QDialog::accept);
    body->addSpacing(Sp::sm);
    body->addLayout(actionRow(cancel, save));
    setFixedWidth(kWidth);
    name_->setFocus();
}

// Unlike the getters of the create form, these two return the text untrimmed.
QString PosAddCustomerDialog::name() const { return name_->text(); }
QString PosAddCustomerDialog::mobile() const { return mobile_->text(); }
