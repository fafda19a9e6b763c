/*
 * Builds the frame of a modal catalog item form and the picture field that goes in it. The picture
 * field shows the first source that loads, in the order picked file, local file, web address, and
 * otherwise a placeholder; a finished download or a new pick runs the same choice again. The
 * dialog collects labelled fields, and finish() then adds the buttons and the scroll area, so it
 * has to follow the last field. Saving checks that the item is unique and closes the dialog only
 * when that passes, with error texts and the save button's state going through redraw().
 */
#include "features/store/catalog/catalog_item_dialog.h"

#include "core/theme/app_theme.h"
#include "core/utils/async.h"
#include "core/utils/crash_log.h"
#include "core/widgets/app_navigator.h"
#include "core/widgets/enter_to_next.h"
#include "core/widgets/input_decoration.h"
#include "features/store/catalog/catalog_item_image.h"
#include "platform/file_dialogs.h"

#include <QEvent>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

// ---- The picture ---------------------------------------------------------------------

CatalogImageField::CatalogImageField(const QString &prefix, QString localImagePath, QString imageUrl,
                                     ImageFetch fetch, QWidget *parent)
    : QWidget(parent), localImagePath_(std::move(localImagePath)), imageUrl_(std::move(imageUrl)),
      fetch_(std::move(fetch)) {
    const auto c = AppTheme::light().colors();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(AppTheme::Spacing::md);
    image_ = new QLabel(this);
    const QString boxName = prefix + QStringLiteral("ImageBox");
    image_->setObjectName(boxName);
    image_->setFixedSize(kImageBox, kImageBox);
    image_->setAlignment(Qt::AlignCenter);
    // The two-argument arg() fills %1 and %2 together; the later calls each fill the lowest marker
    // left, so the radius goes to %3 and the surface colour to %4.
    image_->setStyleSheet(QStringLiteral("#%1 { border: 1px solid %2; border-radius: %3px; background: %4; "
                                         "padding: 3px; }")
                              .arg(boxName, AppTheme::hex(c.outline))
                              .arg(AppTheme::Radius::md)
                              .arg(AppTheme::hex(c.surface)));
    column->addWidget(image_, 0, Qt::AlignHCenter);
    button_ = new QPushButton(this);
    button_->setObjectName(prefix + QStringLiteral("ImageButton"));
    AppTheme::setButtonKind(button_, AppTheme::ButtonKind::outlined);
    button_->setFixedSize(kImageBox, 36);
    // Push buttons inside a QDialog are auto-default, so without this Enter could open the file
    // picker.
    button_->setAutoDefault(false);
    connect(button_, &QPushButton::clicked, this, [this] { async::detached(pick()); });
    column->addWidget(button_, 0, Qt::AlignHCenter);
    refresh();
}

// Safe to repeat at any time: it derives the button text and the picture from the current fields,
// and each early return means a source was shown.
void CatalogImageField::refresh() {
    namespace img = catalog_item_image;
    // Goes by whether a source is set, not whether it loads: a local path whose file is gone still
    // gives "Change Image" above the placeholder.
    const bool hasImage = (pickedPath_ && !pickedPath_->isEmpty()) || !localImagePath_.isEmpty() || !imageUrl_.isEmpty();
    button_->setText(hasImage ? QStringLiteral("Change Image") : QStringLiteral("Add Image"));
    const QSize size(kImageContent, kImageContent);
    // Returns false for an empty path, a missing file or an undecodable picture, so the caller
    // falls through to the next source.
    const auto fromFile = [&](const QString &path) -> bool {
        if (path.isEmpty() || !QFileInfo(path).isFile()) return false;
        const QPixmap picture(path);
        if (picture.isNull()) return false;
        image_->setPixmap(img::coverRounded(picture, size, AppTheme::Radius::sm));
        return true;
    };
    if (pickedPath_ && fromFile(*pickedPath_)) return;
    if (fromFile(localImagePath_)) return;
    if (!imageUrl_.isEmpty()) {
        if (fetched_ && fetched_->first == imageUrl_ && !fetched_->second.isNull()) {
            image_->setPixmap(img::coverRounded(fetched_->second, size, AppTheme::Radius::sm));
            return;
        }
        // One download per field: fetching_ stops a second start while the first runs, and
        // fetched_, set even after a failure, stops refresh() and fetchImage() from calling each
        // other endlessly.
        if (!fetched_ && fetching_ != imageUrl_ && fetch_ && img::isWebAddress(imageUrl_))
            async::detached(fetchImage(imageUrl_));
    }
    image_->setPixmap(img::placeholder(size, 64, false, 0));
}

QCoro::Task<void> CatalogImageField::fetchImage(QString url) {
    QPointer<CatalogImageField> self(this);
    // Set before the first suspension, so a refresh() during the download sees it and doesn't
    // start another.
    fetching_ = url;
    QPixmap picture;
    try {
        const QByteArray bytes = co_await fetch_(url);
        picture.loadFromData(bytes);
    } catch (...) {
    }
    // The field may have been destroyed while the download was awaited; no member can be touched
    // before this check.
    if (!self) co_return;
    // After an exception or undecodable bytes the picture is null. It is stored all the same,
    // marking the address as tried, and refresh() then shows the placeholder.
    fetched_ = std::make_pair(url, picture);
    refresh();
}

QCoro::Task<void> CatalogImageField::pick() {
    QPointer<CatalogImageField> self(this);
    const std::optional<QString> path = co_await platform::fileDialogs()->openImage(window());
    // Without a path the earlier pick and the shown picture stay as they were.
    if (!self || !path || path->isEmpty()) co_return;
    pickedPath_ = *path;
    refresh();
}

// ---- The frame ---------------------------------------------------------------------

CatalogItemDialog::CatalogItemDialog(const QString &prefix, const QString &title, int64_t storeId, std::string table,
                                     QWidget *parent)
    : QDialog(parent), storeId_(storeId), prefix_(prefix), table_(std::move(table)) {
    setObjectName(prefix + QStringLiteral("Dialog"));
    setWindowTitle(title);
    setModal(true);
    setFixedWidth(kWidth);

    content_ = new QWidget;
    form_ = new QVBoxLayout(content_);
    form_->setContentsMargins(AppTheme::Spacing::xl, AppTheme::Spacing::xl, AppTheme::Spacing::xl, AppTheme::Spacing::lg);
    form_->setSpacing(AppTheme::Spacing::md);
    auto *heading = new QLabel(title, content_);
    heading->setTextFormat(Qt::PlainText);
    heading->setObjectName(prefix + QStringLiteral("DialogTitle"));
    AppTheme::setTextRole(heading, AppTheme::TextRole::title);
    form_->addWidget(heading);
}

// Appends the field to the form in call order. An empty errorKey leaves it out of errorFields_, so
// redraw() never sets a message on it.
DecoratedField *CatalogItemDialog::addLineField(QLineEdit *field, const QString &label, const QString &hint,
                                                const QString &errorKey) {
    enter_to_next::setInputAction(field, enter_to_next::InputAction::next);
    auto *decorated = new DecoratedField(field, {label, hint, {}, {}}, content_);
    form_->addWidget(decorated);
    if (!errorKey.isEmpty()) {
        errorFields_.emplace_back(decorated, errorKey);
        // Typing clears that field's message.
        connect(field, &QLineEdit::textEdited, this, [this, errorKey] {
            // remove() is false when the key had no message, so ordinary typing costs no redraw.
            // textEdited fires for user edits only, not for setText().
            if (fieldErrors_.remove(errorKey)) redraw();
        });
    }
    return decorated;
}

// Call once, after the fields are added: the buttons go at the form's end, and save_ and scope_,
// which redraw() and fitHeight() rely on, are set here.
void CatalogItemDialog::finish() {
    const auto buttons = enter_to_next::dialogSaveCancelActions([this] { reject(); },
                                                                [this] { async::detached(save()); }, {}, content_);
    save_ = buttons[0];
    cancel_ = buttons[1];
    auto *actions = new QHBoxLayout;
    actions->setSpacing(AppTheme::Spacing::sm);
    actions->addStretch(1);
    actions->addWidget(save_);
    actions->addWidget(cancel_);
    form_->addSpacing(AppTheme::Spacing::xs);
    form_->addLayout(actions);

    auto *scope = new EnterToNextScope(content_, /*autofocusFirstInput=*/true, /*arrowTraversal=*/false);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(prefix_ + QStringLiteral("DialogScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(scope);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
    scope_ = scope;
    redraw();
    // fitHeight() only grows the window, so it has to start from the smallest height Qt allows.
    resize(kWidth, 0);
    fitHeight();
    // The content's hint changes after its layouts ran, so the window follows then.
    scope->installEventFilter(this);
}

bool CatalogItemDialog::eventFilter(QObject *watched, QEvent *event) {
    // The event is only observed; the base class's result is returned, so the scope still handles
    // its own layout request.
    if (watched == scope_ && event->type() == QEvent::LayoutRequest) fitHeight();
    return QDialog::eventFilter(watched, event);
}

void CatalogItemDialog::fitHeight() {
    constexpr int kTallest = 760;
    // A hint of 500 asks for 502, which is ignored if the window is already 600 high; a hint of
    // 900 is capped at 760 and the rest is reached by scrolling.
    const int wanted = std::min(scope_->sizeHint().height() + 2, kTallest);
    // Only ever taller: the window does not jump while a cleared error's line goes.
    if (wanted > height()) resize(width(), wanted);
}

void CatalogItemDialog::redraw() {
    // A key with no entry yields an empty text, which is how a removed error disappears from its
    // field.
    for (const auto &[field, key] : errorFields_) field->setErrorText(fieldErrors_.value(key));
    showOwnErrors();
    // The buttons don't exist until finish() has run; before that only the errors are updated.
    if (!save_) return;
    save_->setText(saving_ ? QStringLiteral("Saving\u2026") : QStringLiteral("Save Now"));
    save_->setEnabled(!saving_);
}

// Runs the uniqueness check and accepts the dialog if it passes. Cancel stays enabled meanwhile,
// so the dialog can be hidden or destroyed before the await returns.
QCoro::Task<void> CatalogItemDialog::save() {
    // A second trigger during a running check is dropped, so two checks never overlap.
    if (saving_) co_return;
    QPointer<CatalogItemDialog> self(this);
    Json check = checkRecord();
    saving_ = true;
    redraw();
    // Named, not a temporary of the awaited call: the compiler destroys such temporaries
    // twice, and this one holds a guarded pointer to the dialog.
    named_item_dialog::SetDialogState setState = [self](const std::function<void()> &change) {
        if (!self) return;
        change();
        self->redraw();
    };
    bool passed = false;
    try {
        passed = co_await named_item_dialog::tryAssertNamedItemUnique(std::move(check), fieldErrors_, setState, storeId_,
                                                                      table_);
    } catch (...) {
        // Not a field of the form: the dialog stays open and the error is logged.
        crash_log::logUncaught(crash_log::describe(std::current_exception()));
    }
    // Must come before any member access, as the dialog may be gone after the await.
    if (!self) co_return;
    // Reset on failure as well as success, since exceptions were caught above; otherwise the
    // button would stay disabled at "Saving…".
    saving_ = false;
    redraw();
    // A dialog cancelled during the check is already hidden, and accepting it then would turn the
    // rejection into an acceptance.
    if (passed && isVisible()) accept();
}
