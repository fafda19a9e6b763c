#include "features/store/catalog/store_brand_dialog.h"

#include "core/theme/app_theme.h"
#include "core/utils/async.h"
#include "core/widgets/app_navigator.h"
#include "core/widgets/enter_to_next.h"
#include "core/widgets/focus_keys.h"
#include "core/widgets/input_decoration.h"
#include "features/store/catalog/catalog_item_image.h"
#include "platform/file_dialogs.h"

#include <QFileInfo>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTextBlock>
#include <QVBoxLayout>

namespace {

QString textOf(const std::optional<Json> &row, const char *key) {
    if (!row) return {};
    return QString::fromStdString(json_util::asText(json_util::get(*row, key)).value_or(""));
}

// Up to three lines, then it scrolls.
class DescriptionEdit : public QPlainTextEdit {
public:
    explicit DescriptionEdit(QWidget *parent) : QPlainTextEdit(parent) {
        setTabChangesFocus(true);
        const QFontMetrics fm(font());
        setFixedHeight(fm.lineSpacing() * 3 + 18);
    }
};

} // namespace

BrandDialog::BrandDialog(int64_t storeId, std::optional<Json> row, ImageFetch fetch, QWidget *parent)
    : QDialog(parent), storeId_(storeId), row_(std::move(row)), fetch_(std::move(fetch)) {
    setObjectName(QStringLiteral("brandDialog"));
    const QString title = editing() ? QStringLiteral("Edit Product Brand") : QStringLiteral("Add Product Brand");
    setWindowTitle(title);
    setModal(true);
    setFixedWidth(kWidth);
    localImagePath_ = textOf(row_, "local_image_path");
    imageUrl_ = textOf(row_, "image_url");

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(AppTheme::Spacing::xl, AppTheme::Spacing::xl, AppTheme::Spacing::xl, AppTheme::Spacing::lg);
    column->setSpacing(AppTheme::Spacing::md);

    auto *heading = new QLabel(title, content);
    heading->setObjectName(QStringLiteral("brandDialogTitle"));
    AppTheme::setTextRole(heading, AppTheme::TextRole::title);
    column->addWidget(heading);

    const auto c = AppTheme::light().colors();
    image_ = new QLabel(content);
    image_->setObjectName(QStringLiteral("brandImageBox"));
    image_->setFixedSize(kImageBox, kImageBox);
    image_->setAlignment(Qt::AlignCenter);
    image_->setStyleSheet(QStringLiteral("#brandImageBox { border: 1px solid %1; border-radius: %2px; background: %3; "
                                         "padding: 3px; }")
                              .arg(AppTheme::hex(c.outline))
                              .arg(AppTheme::Radius::md)
                              .arg(AppTheme::hex(c.surface)));
    column->addWidget(image_, 0, Qt::AlignHCenter);
    imageButton_ = new QPushButton(content);
    imageButton_->setObjectName(QStringLiteral("brandImageButton"));
    AppTheme::setButtonKind(imageButton_, AppTheme::ButtonKind::outlined);
    imageButton_->setFixedSize(kImageBox, 36);
    imageButton_->setAutoDefault(false);
    connect(imageButton_, &QPushButton::clicked, this, [this] { async::detached(pickImage()); });
    column->addWidget(imageButton_, 0, Qt::AlignHCenter);

    const auto nextOnSubmit = [](QLineEdit *field) {
        enter_to_next::setInputAction(field, enter_to_next::InputAction::next);
    };
    name_ = new QLineEdit(textOf(row_, "name"), content);
    name_->setObjectName(QStringLiteral("brandName"));
    nextOnSubmit(name_);
    nameField_ = new DecoratedField(name_, {QStringLiteral("Brand Name *"), QStringLiteral("Eg: Samsung, Apple"), {}, {}},
                                    content);
    column->addWidget(nameField_);
    nameLocal_ = new QLineEdit(textOf(row_, "name_local"), content);
    nameLocal_->setObjectName(QStringLiteral("brandNameLocal"));
    nextOnSubmit(nameLocal_);
    nameLocalField_ = new DecoratedField(
        nameLocal_, {QStringLiteral("Local Name"), QStringLiteral("Brand name in local language"), {}, {}}, content);
    column->addWidget(nameLocalField_);
    description_ = new DescriptionEdit(content);
    description_->setObjectName(QStringLiteral("brandDescription"));
    description_->setPlainText(textOf(row_, "description"));
    description_->setPlaceholderText(QStringLiteral("Optional brand description"));
    // Enter submits the field like the others; Shift+Enter starts a new line.
    focus_keys::setKeyHandler(description_, [this](QKeyEvent *e) {
        if (!focus_keys::isEnterKey(e) || !focus_keys::noModifiers(e)) return false;
        enter_to_next::focusNextField(description_);
        return true;
    });
    column->addWidget(new DecoratedField(description_, {QStringLiteral("Description"), {}, {}, {}}, content));

    // Typing clears that field's message.
    connect(name_, &QLineEdit::textEdited, this, [this] {
        if (fieldErrors_.remove(QStringLiteral("name"))) redraw();
    });
    connect(nameLocal_, &QLineEdit::textEdited, this, [this] {
        if (fieldErrors_.remove(QStringLiteral("name_local"))) redraw();
    });

    const auto buttons = enter_to_next::dialogSaveCancelActions([this] { reject(); },
                                                                [this] { async::detached(save()); }, {}, content);
    save_ = buttons[0];
    cancel_ = buttons[1];
    auto *actions = new QHBoxLayout;
    actions->setSpacing(AppTheme::Spacing::sm);
    actions->addStretch(1);
    actions->addWidget(save_);
    actions->addWidget(cancel_);
    column->addSpacing(AppTheme::Spacing::xs);
    column->addLayout(actions);

    auto *scope = new EnterToNextScope(content, /*autofocusFirstInput=*/true, /*arrowTraversal=*/false);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("brandDialogScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(scope);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
    scope_ = scope;
    redraw();
    resize(kWidth, 0);
    fitHeight();
    // The content's hint changes after its layouts ran, so the window follows then.
    scope->installEventFilter(this);
}

bool BrandDialog::eventFilter(QObject *watched, QEvent *event) {
    if (watched == scope_ && event->type() == QEvent::LayoutRequest) fitHeight();
    return QDialog::eventFilter(watched, event);
}

void BrandDialog::fitHeight() {
    constexpr int kTallest = 760;
    const int wanted = std::min(scope_->sizeHint().height() + 2, kTallest);
    // Only ever taller: the window does not jump while a cleared error's line goes.
    if (wanted > height()) resize(width(), wanted);
}

QString BrandDialog::nameText() const { return name_->text(); }
QString BrandDialog::nameLocalText() const { return nameLocal_->text(); }
QString BrandDialog::descriptionText() const { return description_->toPlainText(); }

void BrandDialog::redraw() {
    nameField_->setErrorText(fieldErrors_.value(QStringLiteral("name")));
    nameLocalField_->setErrorText(fieldErrors_.value(QStringLiteral("name_local")));
    const bool hasImage = (pickedPath_ && !pickedPath_->isEmpty()) || !localImagePath_.isEmpty() || !imageUrl_.isEmpty();
    imageButton_->setText(hasImage ? QStringLiteral("Change Image") : QStringLiteral("Add Image"));
    save_->setText(saving_ ? QStringLiteral("Saving\u2026") : QStringLiteral("Save Now"));
    save_->setEnabled(!saving_);
    showImage();
}

void BrandDialog::showImage() {
    namespace img = catalog_item_image;
    const QSize size(kImageContent, kImageContent);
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
        if (!fetched_ && fetching_ != imageUrl_ && fetch_ && img::isWebAddress(imageUrl_))
            async::detached(fetchImage(imageUrl_));
    }
    image_->setPixmap(img::placeholder(size, 64, false, 0));
}

QCoro::Task<void> BrandDialog::fetchImage(QString url) {
    QPointer<BrandDialog> self(this);
    fetching_ = url;
    QPixmap picture;
    try {
        const QByteArray bytes = co_await fetch_(url);
        picture.loadFromData(bytes);
    } catch (...) {
    }
    if (!self) co_return;
    fetched_ = std::make_pair(url, picture);
    showImage();
}

QCoro::Task<void> BrandDialog::pickImage() {
    QPointer<BrandDialog> self(this);
    const std::optional<QString> path = co_await platform::fileDialogs()->openImage(this);
    if (!self || !path || path->isEmpty()) co_return;
    pickedPath_ = *path;
    redraw();
}

QCoro::Task<void> BrandDialog::save() {
    if (saving_) co_return;
    QPointer<BrandDialog> self(this);
    Json check = Json::object();
    if (row_) check["id"] = json_util::get(*row_, "id");
    check["name"] = name_->text().trimmed().toStdString();
    const QString local = nameLocal_->text().trimmed();
    check["name_local"] = local.isEmpty() ? Json(nullptr) : Json(local.toStdString());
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
                                                                      "catalog_brands");
    } catch (...) {
        // Not a field of the form: the dialog stays open and the error is logged.
        crash_log::logUncaught(crash_log::describe(std::current_exception()));
    }
    if (!self) co_return;
    saving_ = false;
    redraw();
    if (passed && isVisible()) accept();
}
