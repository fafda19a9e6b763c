/*
 * Builds the offers page and the posts page, their entry dialogs and the JSON payloads these send.
 * The shared base page puts a "New" button over a record list and, on a click, starts the derived
 * page's add() as a detached coroutine. add() shows its dialog, awaits the close, reads the fields
 * into a payload, releases the dialog and, only if it was accepted, hands the payload to
 * MutationHelper. Page and dialog can each be destroyed during that wait, so both are held in
 * QPointers and checked again afterwards.
 */
#include "features/store/marketing/offer_pages.h"

#include "core/theme/app_theme.h"
#include "core/utils/async.h"
#include "core/widgets/app_navigator.h"
#include "core/widgets/enter_to_next.h"
#include "core/widgets/input_decoration.h"
#include "core/widgets/line_icons.h"
#include "features/store/pos/bill/pos_money.h"
#include "features/store/records/record_list_page.h"
#include "features/sync/mutation_helper.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace offer_pages {

// Text that gives no number becomes a discount of 0.0 instead of stopping the save: "abc" yields
// discount_value 0.0, "10" yields 10. A blank name is passed on as an empty string.
Json offerPayload(const QString &name, const QString &discountText) {
    Json p = Json::object();
    p["name"] = name.trimmed().toStdString();
    p["discount_type"] = 1;
    // "nan" and "inf" are no decimal numbers: they count as none, like any other text.
    p["discount_value"] = pos_money::readReal(discountText).value_or(0.0);
    p["pos"] = 1;
    p["online"] = 1;
    p["is_active"] = true;
    return p;
}

// Trimming strips line breaks at both ends too: " Hi\nall \n" becomes "Hi\nall". A blank message
// gives an empty body.
Json postPayload(const QString &text) {
    Json p = Json::object();
    p["body"] = text.trimmed().toStdString();
    return p;
}

namespace {

constexpr int kDialogWidth = 420;

// The dialog's frame: a title, the fields' column, then the action pair on the right.
QVBoxLayout *dialogColumn(QDialog *dialog, const QString &title, QWidget *&content) {
    // The caller adds its fields to the returned column, then passes `content` and the column to
    // finish(). Until then `content` has no parent and is not part of the dialog.
    dialog->setWindowTitle(title);
    dialog->setModal(true);
    dialog->setFixedWidth(kDialogWidth);
    content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(AppTheme::Spacing::xl, AppTheme::Spacing::xl, AppTheme::Spacing::xl, AppTheme::Spacing::lg);
    column->setSpacing(AppTheme::Spacing::md);
    auto *heading = new QLabel(title, content);
    heading->setObjectName(QStringLiteral("offerDialogTitle"));
    AppTheme::setTextRole(heading, AppTheme::TextRole::title);
    column->addWidget(heading);
    return column;
}

// Call this last, once the fields are in the column: it appends the button row below them and then
// mounts the content in the dialog. Returns the button the dialogs keep as their save button.
QPushButton *finish(QDialog *dialog, QWidget *content, QVBoxLayout *column, const QString &saveLabel) {
    enter_to_next::SaveCancelOptions options;
    options.saveLabel = saveLabel;
    // accept() and reject() set the result code that confirmed() tests later.
    const auto buttons = enter_to_next::dialogSaveCancelActions([dialog] { dialog->reject(); },
                                                                [dialog] { dialog->accept(); }, options, content);
    auto *actions = new QHBoxLayout;
    actions->setSpacing(AppTheme::Spacing::sm);
    actions->addStretch(1);
    actions->addWidget(buttons[0]);
    actions->addWidget(buttons[1]);
    column->addSpacing(AppTheme::Spacing::xs);
    column->addLayout(actions);
    auto *scope = new EnterToNextScope(content, /*autofocusFirstInput=*/true, /*arrowTraversal=*/false);
    // The layout makes the scope a child of the dialog. It has no margins because the content
    // column already brings its own.
    auto *outer = new QVBoxLayout(dialog);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scope);
    return buttons[0];
}

} // namespace

OfferDialog::OfferDialog(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("newOfferDialog"));
    QWidget *content = nullptr;
    QVBoxLayout *column = dialogColumn(this, QStringLiteral("New offer"), content);
    name_ = new QLineEdit(content);
    name_->setObjectName(QStringLiteral("offerName"));
    enter_to_next::setInputAction(name_, enter_to_next::InputAction::next);
    column->addWidget(new DecoratedField(name_, {QStringLiteral("Name"), {}, {}, {}}, content));
    // Prefilled, so an untouched field sends a discount of 10.
    discount_ = new QLineEdit(QStringLiteral("10"), content);
    discount_->setObjectName(QStringLiteral("offerDiscount"));
    // A hint for on-screen keyboards only: what is typed is read as it stands.
    discount_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    enter_to_next::setInputAction(discount_, enter_to_next::InputAction::next);
    column->addWidget(new DecoratedField(discount_, {QStringLiteral("Discount %"), {}, {}, {}}, content));
    save_ = finish(this, content, column, QStringLiteral("Save"));
}

PostDialog::PostDialog(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("newPostDialog"));
    QWidget *content = nullptr;
    QVBoxLayout *column = dialogColumn(this, QStringLiteral("New post"), content);
    message_ = new QPlainTextEdit(content);
    message_->setObjectName(QStringLiteral("postMessage"));
    // Enter breaks the line; Tab moves on to the buttons.
    message_->setTabChangesFocus(true);
    const QFontMetrics fm(message_->font());
    // Five text lines plus 18 pixels: a line spacing of 16 gives 98. Measured once, from the font
    // the field has at construction.
    message_->setFixedHeight(fm.lineSpacing() * 5 + 18);
    column->addWidget(new DecoratedField(message_, {QStringLiteral("Message"), {}, {}, {}}, content));
    post_ = finish(this, content, column, QStringLiteral("Post"));
}

} // namespace offer_pages

namespace {

// Opens `dialog`, awaited; true when it closed by its save button. Any other close is no.
QCoro::Task<bool> confirmed(QDialog *dialog) {
    const std::optional<int> code = co_await showAppDialog(dialog);
    // An empty result means the dialog closed without a code; it is tested first so that it is not
    // dereferenced.
    co_return code && *code == QDialog::Accepted;
}

} // namespace

using namespace offer_pages;

RecordPageWithNew::RecordPageWithNew(int64_t storeId, const char *pageKey, const std::string &entity,
                                     const std::string &title, const std::string &titleKey,
                                     std::vector<std::string> subtitleKeys, const QString &newLabel, QWidget *parent)
    : QWidget(parent), storeId_(storeId) {
    setObjectName(QString::fromLatin1(pageKey));
    list_ = new RecordListPage(storeId, {entity, title, titleKey, std::move(subtitleKeys)}, this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, AppTheme::Spacing::lg, 0, 0);
    column->setSpacing(0);
    new_ = new QPushButton(newLabel, this);
    new_->setObjectName(QStringLiteral("recordNew"));
    AppTheme::setButtonKind(new_, AppTheme::ButtonKind::filled);
    new_->setIcon(line_icons::icon("add", AppTheme::light().colors().onPrimary, 18));
    // Keeps Enter from pressing this button if the page sits inside a dialog.
    new_->setAutoDefault(false);
    new_->setCursor(Qt::PointingHandCursor);
    auto *top = new QHBoxLayout;
    top->setContentsMargins(AppTheme::Spacing::xl, 0, AppTheme::Spacing::xl, 0);
    top->addStretch(1);
    top->addWidget(new_);
    column->addLayout(top);
    column->addWidget(list_, 1);
    QPointer<RecordPageWithNew> self(this);
    // add() is virtual and runs only on a click, when the derived page is fully constructed.
    connect(new_, &QPushButton::clicked, this, [self] {
        if (self) async::detached(self->add());
    });
}

OffersPage::OffersPage(int64_t storeId, QWidget *parent)
    : RecordPageWithNew(storeId, kPageKey, "offers", "Offers", "name", {"discount_value", "end_date"},
                        QStringLiteral("New offer"), parent) {}

// The order after the wait matters: check the dialog, read its fields, schedule its deletion, then
// decide whether to send. Deleting before the decision also frees a cancelled dialog, whose
// payload is dropped.
QCoro::Task<void> OffersPage::add() {
    QPointer<OffersPage> self(this);
    // The parent is the top-level window, not this page, so the dialog can outlive the page and
    // must be released even when `self` is gone.
    auto *dialog = new OfferDialog(window());
    QPointer<OfferDialog> d(dialog);
    const bool yes = co_await confirmed(dialog);
    if (!d) co_return;
    auto payload = std::make_shared<Json>(offerPayload(d->nameField()->text(), d->discountField()->text()));
    d->deleteLater();
    if (!self || !yes) co_return;
    co_await MutationHelper::apply(self.data(), "offer.upsert", payload);
}

// A post's payload has no name, so its body serves as the title key.
PostsPage::PostsPage(int64_t storeId, QWidget *parent)
    : RecordPageWithNew(storeId, kPageKey, "posts", "Posts", "body", {"likes", "comments"}, QStringLiteral("New post"),
                        parent) {}

// Follows the same order as OffersPage::add(): the message is read while the dialog still exists,
// and the page is checked before it is used for sending.
QCoro::Task<void> PostsPage::add() {
    QPointer<PostsPage> self(this);
    auto *dialog = new PostDialog(window());
    QPointer<PostDialog> d(dialog);
    const bool yes = co_await confirmed(dialog);
    if (!d) co_return;
    auto payload = std::make_shared<Json>(postPayload(d->messageField()->toPlainText()));
    d->deleteLater();
    if (!self || !yes) co_return;
    co_await MutationHelper::apply(self.data(), "post.create", payload);
}
