/*
 * Builds the description step of the product editor and runs the request that has the server
 * rewrite the text. The page's form holds the description; the text document mirrors it, and the
 * state object holds the busy flag and signals its changes. A click on the bar checks the
 * connection, the text and the name, saves the draft, sends the description and writes the answer
 * into the form. Clearing the busy flag then emits the signal on which the card copies the form
 * into the document and the bar enables its button again. The text therefore has to be in the form
 * before the flag is cleared.
 */
#include "features/store/products/editor/product_edit_description_step.h"

#include "core/network/connectivity_service.h"
#include "core/theme/app_theme.h"
#include "core/utils/async.h"
#include "core/utils/errors.h"
#include "core/widgets/app_snack_bar.h"
#include "core/widgets/busy_indicator.h"
#include "core/widgets/html_description_editor.h"
#include "core/widgets/line_icons.h"
#include "data/api/desktop_store_api.h"
#include "features/session/auth_controller.h"
#include "features/store/products/editor/product_edit_page.h"
#include "features/store/products/rules/product_edit_rules.h"
#include "features/store/products/editor/product_edit_step_body.h"
#include "features/sync/app_controllers.h"
#include "features/sync/mutation_helper.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

namespace desc_text = product_edit_description::text;

namespace product_edit_description {

// Judges by visible text: "<p>&nbsp;</p>" becomes nothing but spaces and is blank. Markup without
// text, such as a lone image tag, counts as blank too.
bool isBlankDescription(const std::string &html) {
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    QString text = QString::fromStdString(html);
    text.replace(tag, QStringLiteral(" "));
    text.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
    return text.trimmed().isEmpty();
}

// The id is left out, not sent as null or 0, when the product has none or it is not positive.
Json beautifyPayload(std::optional<int64_t> productId, const std::string &description) {
    Json payload = Json::object();
    if (productId && *productId > 0) payload["product_id"] = *productId;
    payload["description"] = description;
    return payload;
}

} // namespace product_edit_description

namespace {

using namespace product_edit_description;

void showError(QWidget *context, const std::string &text) {
    MutationHelper::showAppSnackBar(context, text, QColor::fromRgba(app_snack_bar::kError));
}

// A button whose content is a row of its own: it is as wide as that row.
class RowButton : public QPushButton {
public:
    // QPushButton measures its own text and icon, which stay unset here, so the width comes from
    // the layout; the button's own height remains the lower limit.
    QSize sizeHint() const override {
        const QSize own = QPushButton::sizeHint();
        return layout() ? layout()->sizeHint().expandedTo(QSize(0, own.height())) : own;
    }
    QSize minimumSizeHint() const override { return sizeHint(); }
};

// The bar above the editor's toolbar: one tonal button, "Beautify with AI" with its
// sparkle, or a progress ring and "Working…" while the request runs; offline it is
// disabled and a red line says why.
class BeautifyBar : public QWidget {
public:
    BeautifyBar(ProductEditDescription &state, QPointer<ConnectivityService> connectivity)
        : state_(&state), connectivity_(std::move(connectivity)) {
        setObjectName(QStringLiteral("productBeautifyBar"));
        const auto &c = AppTheme::light().colors();
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(AppTheme::Spacing::xs);

        button_ = new RowButton;
        button_->setObjectName(QString::fromLatin1(kBeautifyButton));
        AppTheme::setButtonKind(button_, AppTheme::ButtonKind::tonal);
        button_->setMinimumHeight(AppTheme::Size::control);
        button_->setCursor(Qt::PointingHandCursor);
        button_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // The content is the button's own row: the ring takes the icon's place.
        auto *inside = new QHBoxLayout(button_);
        inside->setContentsMargins(16, 0, 18, 0);
        inside->setSpacing(AppTheme::Spacing::sm);
        icon_ = new QLabel;
        icon_->setFixedSize(18, 18);
        spinner_ = new BusySpinner(16);
        label_ = new QLabel;
        label_->setObjectName(QString::fromLatin1(kBeautifyLabel));
        // Mouse events pass through the row's widgets, so a press on the icon or the label is a
        // press on the button.
        for (QWidget *w : {static_cast<QWidget *>(icon_), static_cast<QWidget *>(spinner_), static_cast<QWidget *>(label_)})
            w->setAttribute(Qt::WA_TransparentForMouseEvents);
        inside->addWidget(icon_);
        inside->addWidget(spinner_);
        inside->addWidget(label_);
        auto *row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(button_);
        row->addStretch(1);
        column->addLayout(row);

        offline_ = new QLabel(QString::fromUtf8(desc_text::kInternetRequired));
        offline_->setObjectName(QString::fromLatin1(kOfflineNotice));
        offline_->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: 13px; }").arg(AppTheme::hex(c.error)));
        column->addWidget(offline_);

        connect(button_, &QPushButton::clicked, this, [this] {
            // The click handler returns at once and the task runs on by itself; progress comes
            // back through the state's changed signal.
            if (state_) async::detached(state_->beautifyDescription());
        });
        connect(state_, &ProductEditDescription::changed, this, [this] { refresh(); });
        if (connectivity_) connect(connectivity_, &ConnectivityService::changed, this, [this] { refresh(); });
        // As wide as "Beautify with AI" also while it says "Working…".
        label_->setText(QString::fromUtf8(desc_text::kBeautify));
        label_->setMinimumWidth(label_->sizeHint().width());
        refresh();
    }

private:
    // Recomputes the whole bar from the state and the connection, so it can run after either
    // signal in any order. Without a connectivity service the bar counts as online.
    void refresh() {
        if (!state_) return;
        const auto &c = AppTheme::light().colors();
        const bool online = !connectivity_ || connectivity_->isOnline();
        const bool working = state_->beautifying();
        const bool enabled = online && !working;
        // A pressed button that waits keeps the keyboard near: the bar holds it meanwhile.
        if (!enabled && button_->hasFocus()) {
            setFocus(Qt::OtherFocusReason);
            keyboardWaits_ = true;
        }
        button_->setEnabled(enabled);
        if (enabled && keyboardWaits_) {
            // The focus goes back only if the bar still holds it. A user who has moved to the
            // editor meanwhile keeps typing there.
            if (hasFocus()) button_->setFocus(Qt::OtherFocusReason);
            keyboardWaits_ = false;
        }
        const QString text = QString::fromUtf8(working ? desc_text::kWorking : desc_text::kBeautify);
        label_->setText(text);
        // The button has no text of its own, the words being in a child label, so assistive tools
        // need the name set here.
        button_->setAccessibleName(text);
        const QColor ink = enabled ? c.onPrimaryContainer : c.disabled;
        label_->setStyleSheet(QStringLiteral("QLabel { color: %1; font-weight: 600; background: transparent; }")
                                  .arg(AppTheme::hex(ink)));
        // The icon is drawn again on each refresh because its colour follows the enabled state and
        // its sharpness the screen's pixel ratio.
        icon_->setPixmap(line_icons::pixmap(QStringLiteral("sparkle"), ink, 18, devicePixelRatioF()));
        icon_->setVisible(!working);
        spinner_->setRunning(working);
        spinner_->setVisible(working);
        offline_->setVisible(!online);
    }

    // Both pointers turn null when their object is destroyed, which the click handler and
    // refresh() check before use.
    QPointer<ProductEditDescription> state_;
    QPointer<ConnectivityService> connectivity_;
    QPushButton *button_;
    QLabel *icon_;
    BusySpinner *spinner_;
    QLabel *label_;
    QLabel *offline_;
    bool keyboardWaits_ = false;
};

// The step's card. Its document mirrors the form's description: typing writes the form,
// and a description replaced from outside (a beautify answer) is put into the document.
class DescriptionStepView : public QFrame {
public:
    DescriptionStepView(ProductEditDescription &state, ProductEditPage &page) : state_(&state), page_(&page) {
        AppTheme::setCard(this);
        setObjectName(QString::fromLatin1(kStepName));
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(AppTheme::Spacing::xl, AppTheme::Spacing::lg, AppTheme::Spacing::xl,
                                   AppTheme::Spacing::xl);
        column->setSpacing(AppTheme::Spacing::sm);
        auto *title = new QLabel(QString::fromUtf8(product_edit_rules::kSteps[product_edit_rules::kDescStep].title));
        title->setObjectName(QStringLiteral("productEditStepTitle"));
        AppTheme::setTextRole(title, AppTheme::TextRole::title);
        column->addWidget(title);
        auto *help = new QLabel(QString::fromUtf8(desc_text::kHelp));
        help->setObjectName(QStringLiteral("productDescriptionHelp"));
        help->setWordWrap(true);
        AppTheme::setTextRole(help, AppTheme::TextRole::caption);
        column->addWidget(help);
        column->addSpacing(AppTheme::Spacing::sm);

        document_ = new QTextDocument(this);
        // Filled before contentsChanged is connected, so loading the text does not write it back
        // to the form. As plain text, the HTML tags stay visible and editable.
        document_->setPlainText(QString::fromStdString(page.form().descriptionText));
        auto *bar = new BeautifyBar(state, AppControllers::of(&page).connectivity);
        editor_ = new HtmlDescriptionEditor(document_, bar, kEditorHeight);
        // Gone after the field that shows it, as the editor asks.
        document_->setParent(editor_);
        column->addWidget(editor_);
        column->addStretch(1);
        setProperty(product_edit_steps::kFirstFocusProperty, editor_->textField()->objectName());

        // Each edit copies the whole document into the form, so code that reads the form sees the
        // latest typing without asking the editor.
        connect(document_, &QTextDocument::contentsChanged, this, [this] {
            if (page_) page_->form().descriptionText = document_->toPlainText().toStdString();
        });
        connect(state_, &ProductEditDescription::changed, this, [this] { follow(); });
    }

private:
    void follow() {
        if (!page_) return;
        const QString wanted = QString::fromStdString(page_->form().descriptionText);
        // The signal also fires when only the busy flag changed, as at the start of a run. Leaving
        // equal text alone keeps the caret and the undo history.
        if (document_->toPlainText() == wanted) return;
        // One edit of the whole text: Ctrl+Z brings the text before it back.
        QTextCursor cursor(document_);
        // setPlainText() would clear the undo history, hence the cursor edit. The insert triggers
        // contentsChanged, which writes the form but emits no signal of the state, so the two do
        // not loop.
        cursor.beginEditBlock();
        cursor.select(QTextCursor::Document);
        cursor.insertText(wanted);
        cursor.endEditBlock();
    }

    QPointer<ProductEditDescription> state_;
    QPointer<ProductEditPage> page_;
    QTextDocument *document_;
    HtmlDescriptionEditor *editor_;
};

} // namespace

// The page is the parent and deletes this object with itself. The coroutine relies on that: while
// this object lives, so does the page.
ProductEditDescription::ProductEditDescription(ProductEditPage *page) : QObject(page), page_(page) {
    setObjectName(QStringLiteral("productEditDescriptionState"));
}

// Each call makes a new card without a parent, so the caller has to place it in a widget that owns
// it.
QWidget *ProductEditDescription::buildStep() { return new DescriptionStepView(*this, *page_); }

// Signals real changes only; setting the same value again does not make the card and the bar
// refresh.
void ProductEditDescription::setBeautifying(bool on) {
    if (beautifying_ == on) return;
    beautifying_ = on;
    emit changed();
}

QCoro::Task<void> ProductEditDescription::beautifyDescription() {
    if (beautifying_) co_return;
    // The page can be closed during any wait below, which destroys this object, so members are
    // touched after a wait only once this pointer has been checked.
    QPointer<ProductEditDescription> self = this;
    const AppControllers controllers = AppControllers::of(page_);
    bool online = true;
    try {
        // Without a connectivity service the run goes on as if online, matching what the bar
        // shows.
        if (controllers.connectivity) online = co_await controllers.connectivity->ensureOnline();
    } catch (...) {
        online = false;  // a monitor that cannot answer: no request
    }
    if (!self) co_return;
    if (!online) {
        showError(page_, desc_text::kInternetRequired);
        co_return;
    }
    ProductEditForm &form = page_->form();
    if (isBlankDescription(form.descriptionText)) {
        page_->toast(desc_text::kWriteFirst);
        co_return;
    }
    // A product without a name is neither saved nor sent; the user is taken to step 0 instead.
    if (json_util::trim(form.nameText).empty()) {
        page_->toast(desc_text::kSaveFirst);
        page_->showStep(0);
        co_return;
    }
    // Each return below that still has the object clears the flag first. A new return without that
    // would leave the button disabled and the spinner turning.
    setBeautifying(true);
    const bool saved = co_await page_->saveDraft(false, false);
    if (!self) co_return;
    if (!saved) {
        setBeautifying(false);
        co_return;
    }
    const QPointer<AuthController> auth = controllers.auth;
    try {
        // Read after the save, so an id that saving put into the form is used. The loaded
        // product's id is the fallback, and with neither the payload carries no id.
        std::optional<int64_t> id = page_->form().effectiveId();
        if (!id && page_->product()) id = page_->product()->id;
        // Caught below like a failed request, so the flag is cleared and the user sees the reason.
        // The pointer is checked here because the controller may have gone during the save.
        if (!auth) throw StateError("Not signed in");
        DesktopStoreApi api(auth->api());
        // The form is read again here, so text typed while the draft was being saved is part of
        // the request.
        const Json payload = beautifyPayload(id, page_->form().descriptionText);
        const ApiResponse reply = co_await api.syncPush(page_->storeId(), kOp, payload);
        if (!self) co_return;
        if (!reply.ok) {
            const std::string first = json_util::trim(reply.firstError());
            setBeautifying(false);
            // A blank server error would show an empty bar, so the general text replaces it.
            showError(page_, first.empty() ? std::string(desc_text::kFailed) : reply.firstError());
            co_return;
        }
        const std::optional<std::string> html =
            reply.data ? json_util::asText(json_util::get(*reply.data, "html")) : std::nullopt;
        // Missing data, a missing html field and a blank one end alike: the form keeps its
        // description and the user gets a message.
        if (!html || json_util::trim(*html).empty()) {
            setBeautifying(false);
            showError(page_, desc_text::kEmptyAnswer);
            co_return;
        }
        // The form is written before the flag is cleared, because clearing it makes the card read
        // the form. The other way round, the document would keep the old text and the next
        // keystroke would write that over the answer.
        page_->form().descriptionText = *html;
        setBeautifying(false);
        page_->toast(desc_text::kDone);
    } catch (...) {
        // The error may arrive after the page was closed; then there is nothing left to reset or
        // to show it on.
        if (!self) co_return;
        setBeautifying(false);
        showError(page_, std::string(desc_text::kFailedPrefix) + crash_log::describe(std::current_exception()));
    }
}
