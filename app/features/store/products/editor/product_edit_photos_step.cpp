#include "features/store/products/editor/product_edit_photos_step.h"
#include "core/utils/plain_text.h"

#include "core/theme/app_theme.h"
#include "core/utils/async.h"
#include "core/widgets/app_snack_bar.h"
#include "core/widgets/busy_indicator.h"
#include "core/widgets/flow_layout.h"
#include "core/widgets/line_icons.h"
#include "core/widgets/product_image_editor.h"
#include "data/api/desktop_store_api.h"
#include "data/sync/catalog_sync_service.h"
#include "features/session/auth_controller.h"
#include "features/store/catalog/catalog_item_image.h"
#include "features/store/products/editor/product_edit_page.h"
#include "features/store/products/rules/product_edit_rules.h"
#include "features/store/products/editor/product_edit_step_body.h"
#include "features/sync/app_controllers.h"
#include "features/sync/mutation_helper.h"
#include "platform/file_dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace photo_text = product_edit_photos::text;
namespace img = catalog_item_image;

namespace product_edit_photos {

QString tileName(int index) { return QStringLiteral("productPhoto:%1").arg(index); }
QString editName(int index) { return QStringLiteral("productPhotoEdit:%1").arg(index); }
QString removeName(int index) { return QStringLiteral("productPhotoRemove:%1").arg(index); }

Json removePayload(int64_t productId, const std::string &name) {
    Json payload = Json::object();
    payload["product_id"] = productId;
    payload["image"] = name;
    return payload;
}

} // namespace product_edit_photos

namespace {

using namespace product_edit_photos;

constexpr int kRadius = AppTheme::Radius::md;

bool fileExists(const std::optional<std::string> &path) {
    return path && !path->empty() && QFileInfo(QString::fromStdString(*path)).isFile();
}

// Inside the app's one push: a sync starting meanwhile never posts a photo twice.
QCoro::Task<void> uploadInBackground(QPointer<AuthController> auth, int64_t storeId, int64_t productId) {
    if (!auth) co_return;
    CatalogSyncService sync{DesktopStoreApi(auth->api())};
    co_await sync.uploadPhotos(storeId, productId);
}

// The change is sent at once when online, else queued; the step reports nothing of it.
QCoro::Task<void> sendRemoval(QPointer<QWidget> context, int64_t productId, std::string name) {
    auto payload = std::make_shared<Json>(removePayload(productId, name));
    const MutationOptions quiet{.resync = false, .showSnackBar = false};
    co_await MutationHelper::apply(std::move(context), "product.image.remove", payload, quiet);
}

void showError(QWidget *context, const char *text) {
    MutationHelper::showAppSnackBar(context, text, QColor::fromRgba(app_snack_bar::kError));
}

// A small round button drawn over a photo: a filled circle with an icon, and the focus
// ring around it while it has the keyboard.
class RoundIconButton : public QAbstractButton {
public:
    RoundIconButton(int diameter, QColor fill, const QString &icon, const QString &label, QWidget *parent)
        : QAbstractButton(parent), diameter_(diameter), fill_(std::move(fill)), icon_(icon) {
        setFixedSize(diameter + 4, diameter + 4);  // room for the ring
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setToolTip(label);
        setAccessibleName(label);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const auto &c = AppTheme::light().colors();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF disc(2, 2, diameter_, diameter_);
        QColor fill = fill_;
        if (!isEnabled()) fill.setAlphaF(fill.alphaF() * 0.45);
        else if (isDown()) fill = fill.darker(125);
        else if (underMouse()) fill = fill.lighter(115);
        p.setPen(QPen(QColor(255, 255, 255, 220), 1.2));
        p.setBrush(fill);
        p.drawEllipse(disc.adjusted(0.6, 0.6, -0.6, -0.6));
        const int glyph = diameter_ * 6 / 10;
        p.drawPixmap(QPointF(2 + (diameter_ - glyph) / 2.0, 2 + (diameter_ - glyph) / 2.0),
                     line_icons::pixmap(icon_, Qt::white, glyph, devicePixelRatioF()));
        if (hasFocus()) {
            p.setPen(QPen(c.primary, 2));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        }
    }
    void enterEvent(QEnterEvent *e) override {
        update();
        QAbstractButton::enterEvent(e);
    }
    void leaveEvent(QEvent *e) override {
        update();
        QAbstractButton::leaveEvent(e);
    }

private:
    int diameter_;
    QColor fill_;
    QString icon_;
};

// One photo: its picture (or a grey box), the "Pending sync" badge, the edit button on
// the bottom-left corner and the remove button on the top-right one. A click on the
// picture edits it too; the keyboard reaches the two buttons.
class PhotoTile : public QAbstractButton {
public:
    PhotoTile(const ProductImageRef &photo, std::optional<QPixmap> picture, int index, QWidget *parent)
        : QAbstractButton(parent), pending_(photo.pending), picture_(std::move(picture)) {
        setObjectName(tileName(index));
        setFixedSize(kTileSize, kTileSize);
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        setToolTip(plain_text::toolTip(photo.name));
        const auto &c = AppTheme::light().colors();
        edit = new RoundIconButton(26, QColor(0x21, 0x21, 0x21, 200), QStringLiteral("crop"),
                                   QString::fromUtf8(photo_text::kEditPhoto), this);
        edit->setObjectName(editName(index));
        edit->move(2, kTileSize - edit->height() - 2);
        remove = new RoundIconButton(20, c.error, QStringLiteral("close"), QString::fromUtf8(photo_text::kRemovePhoto), this);
        remove->setObjectName(removeName(index));
        remove->move(kTileSize - remove->width() - 1, 1);
    }

    RoundIconButton *edit;
    RoundIconButton *remove;

protected:
    void paintEvent(QPaintEvent *) override {
        const auto &c = AppTheme::light().colors();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QSize size(kTileSize, kTileSize);
        if (!picture_) {
            p.drawPixmap(0, 0, img::placeholder(size, 36, true, kRadius));
        } else if (picture_->isNull()) {
            p.setPen(QPen(c.outline, 1));
            p.setBrush(c.surfaceVariant);
            p.drawRoundedRect(QRectF(0.5, 0.5, kTileSize - 1, kTileSize - 1), kRadius, kRadius);
            const int glyph = 36;
            p.drawPixmap((kTileSize - glyph) / 2, (kTileSize - glyph) / 2,
                         line_icons::pixmap(QStringLiteral("broken_image"), c.onSurfaceMuted, glyph, devicePixelRatioF()));
        } else {
            p.drawPixmap(0, 0, *picture_);
            p.setPen(QPen(c.outline, 1));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(0.5, 0.5, kTileSize - 1, kTileSize - 1), kRadius, kRadius);
        }
        if (underMouse() && isEnabled()) {
            p.setPen(QPen(c.primary, 2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(1, 1, kTileSize - 2, kTileSize - 2), kRadius, kRadius);
        }
        if (pending_) paintBadge(p);
    }
    void enterEvent(QEnterEvent *e) override {
        update();
        QAbstractButton::enterEvent(e);
    }
    void leaveEvent(QEvent *e) override {
        update();
        QAbstractButton::leaveEvent(e);
    }

private:
    void paintBadge(QPainter &p) {
        const auto &c = AppTheme::light().colors();
        QFont f = font();
        f.setPixelSize(9);
        f.setWeight(QFont::DemiBold);
        p.setFont(f);
        const QFontMetrics fm(f);
        // Clear of the remove button on the right.
        const int room = remove->x() - 3 - 6 - 2;
        const QString label = fm.elidedText(QString::fromUtf8(photo_text::kPending), Qt::ElideRight, room);
        const QRectF badge(3, 4, fm.horizontalAdvance(label) + 6, fm.height() + 2);
        p.setPen(Qt::NoPen);
        p.setBrush(c.warning);
        p.drawRoundedRect(badge, badge.height() / 2, badge.height() / 2);
        p.setPen(Qt::white);
        p.drawText(badge, Qt::AlignCenter, label);
    }

    bool pending_;
    std::optional<QPixmap> picture_;
};

// The last tile: an add-photo icon above "Add", or a progress ring while a photo is
// being added, replaced or removed.
class AddTile : public QAbstractButton {
public:
    explicit AddTile(bool busy, QWidget *parent) : QAbstractButton(parent), busy_(busy) {
        setObjectName(QString::fromLatin1(kAddTileName));
        setFixedSize(kTileSize, kTileSize);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setText(QString::fromUtf8(photo_text::kAdd));
        setToolTip(QStringLiteral("Add photos"));
        setAccessibleName(QStringLiteral("Add photos"));
        spinner_ = new BusySpinner(28, this);
        spinner_->setAttribute(Qt::WA_TransparentForMouseEvents);
        const QSize s = spinner_->sizeHint();
        spinner_->setGeometry((kTileSize - s.width()) / 2, (kTileSize - s.height()) / 2, s.width(), s.height());
        spinner_->setRunning(busy);
        spinner_->setVisible(busy);
    }
    bool busy() const { return busy_; }

protected:
    void paintEvent(QPaintEvent *) override {
        const auto &c = AppTheme::light().colors();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool live = isEnabled();
        QPen border(hasFocus() ? c.primary : (underMouse() && live ? c.primary : c.outline), hasFocus() ? 2 : 1.2);
        if (!hasFocus()) border.setStyle(Qt::DashLine);
        p.setPen(border);
        p.setBrush(underMouse() && live ? c.primaryContainer : c.surface);
        p.drawRoundedRect(QRectF(1, 1, kTileSize - 2, kTileSize - 2), kRadius, kRadius);
        if (busy_) return;
        const QColor ink = live ? c.primary : c.disabled;
        const int glyph = 30;
        p.drawPixmap((kTileSize - glyph) / 2, 22, line_icons::pixmap(QStringLiteral("add_photo"), ink, glyph, devicePixelRatioF()));
        QFont f = font();
        f.setPixelSize(AppTheme::pixelSize(AppTheme::TextRole::label));
        f.setBold(true);
        p.setFont(f);
        p.setPen(ink);
        p.drawText(QRectF(0, 56, kTileSize, 20), Qt::AlignHCenter | Qt::AlignTop, text());
    }
    void enterEvent(QEnterEvent *e) override {
        update();
        QAbstractButton::enterEvent(e);
    }
    void leaveEvent(QEvent *e) override {
        update();
        QAbstractButton::leaveEvent(e);
    }

private:
    bool busy_;
    BusySpinner *spinner_;
};

// The step's card. Its controls (the tiles and the add button) are made anew whenever
// the photo state changes; the keyboard keeps its place (the same control of the same
// photo, else the Add tile).
class PhotosStepView : public QFrame {
public:
    explicit PhotosStepView(ProductEditPhotos &photos) : photos_(&photos) {
        AppTheme::setCard(this);
        setObjectName(QString::fromLatin1(kStepName));
        setProperty(product_edit_steps::kFirstFocusProperty, QString::fromLatin1(kAddTileName));
        column_ = new QVBoxLayout(this);
        column_->setContentsMargins(AppTheme::Spacing::xl, AppTheme::Spacing::lg, AppTheme::Spacing::xl,
                                    AppTheme::Spacing::xl);
        column_->setSpacing(AppTheme::Spacing::sm);
        auto *title = new QLabel(QString::fromUtf8(product_edit_rules::kSteps[product_edit_rules::kPhotosStep].title));
        title->setObjectName(QStringLiteral("productEditStepTitle"));
        AppTheme::setTextRole(title, AppTheme::TextRole::title);
        column_->addWidget(title);
        auto *help = new QLabel(QString::fromUtf8(photo_text::kHelp));
        help->setObjectName(QStringLiteral("productPhotosHelp"));
        help->setWordWrap(true);
        AppTheme::setTextRole(help, AppTheme::TextRole::caption);
        column_->addWidget(help);
        column_->addSpacing(AppTheme::Spacing::sm);
        column_->addStretch(1);

        connect(photos_, &ProductEditPhotos::changed, this, [this] { refresh(); });
        refresh();
    }

private:
    void pick() {
        if (photos_) async::detached(photos_->pickPhotos());
    }

    // The tiles, then the outlined add button, made in reading order.
    QWidget *buildControls(std::vector<QWidget *> &order) {
        const bool busy = photos_->photoBusy();
        auto *controls = new QWidget;
        controls->setObjectName(QStringLiteral("productPhotoControls"));
        auto *column = new QVBoxLayout(controls);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(AppTheme::Spacing::md);
        auto *tiles = new QWidget(controls);
        tiles->setObjectName(QStringLiteral("productPhotoTiles"));
        auto *flow = new FlowLayout(tiles, kTileGap);
        flow->setContentsMargins(0, 0, 0, 0);
        column->addWidget(tiles);

        const auto &list = photos_->images();
        for (int i = 0; i < static_cast<int>(list.size()); ++i) {
            const ProductImageRef photo = list[i];
            auto *tile = new PhotoTile(photo, photos_->pictureOf(photo), i, tiles);
            tile->setEnabled(!busy);
            QPointer<ProductEditPhotos> state = photos_;
            auto edit = [state, photo] {
                if (state) async::detached(state->editPhoto(photo));
            };
            connect(tile, &QAbstractButton::clicked, tile, edit);
            connect(tile->edit, &QAbstractButton::clicked, tile, edit);
            connect(tile->remove, &QAbstractButton::clicked, tile, [state, photo] {
                if (state) async::detached(state->removePhoto(photo));
            });
            flow->addWidget(tile);
            order.push_back(tile->edit);
            order.push_back(tile->remove);
        }
        auto *add = new AddTile(busy, tiles);
        add->setEnabled(!busy);
        connect(add, &QAbstractButton::clicked, this, [this] { pick(); });
        flow->addWidget(add);
        order.push_back(add);

        const auto &c = AppTheme::light().colors();
        auto *button = new QPushButton(QString::fromUtf8(photo_text::kAddAndEdit).replace(QStringLiteral("&"), QStringLiteral("&&")),
                                       controls);
        button->setObjectName(QString::fromLatin1(kAddButtonName));
        AppTheme::setButtonKind(button, AppTheme::ButtonKind::outlined);
        button->setIcon(line_icons::icon(QStringLiteral("crop"), busy ? c.disabled : c.primary, 18));
        button->setMinimumHeight(AppTheme::Size::control);
        button->setCursor(Qt::PointingHandCursor);
        button->setEnabled(!busy);
        connect(button, &QPushButton::clicked, this, [this] { pick(); });
        auto *row = new QHBoxLayout;
        row->addWidget(button);
        row->addStretch(1);
        column->addLayout(row);
        order.push_back(button);
        return controls;
    }

    void refresh() {
        if (!photos_) return;
        // Where the keyboard was, to put it back on the new controls. While they wait,
        // the keyboard waits on their container.
        QString focused;
        QWidget *focus = QApplication::focusWidget();
        if (focus && controls_ && focus == controls_) focused = waitingFocus_;
        else if (focus && controls_ && controls_->isAncestorOf(focus)) focused = focus->objectName();
        // The control before this step in Tab order: new widgets join the end of the
        // window's focus chain and are put back after it.
        QWidget *before = nullptr;
        if (!order_.empty() && order_.front()) {
            for (QWidget *w = order_.front()->previousInFocusChain(); w && w != order_.front();
                 w = w->previousInFocusChain()) {
                if (isAncestorOf(w) || !(w->focusPolicy() & Qt::TabFocus)) continue;
                before = w;
                break;
            }
        }
        int at = column_->count() - 1;  // before the closing stretch
        if (controls_) {
            at = column_->indexOf(controls_);
            // Out of the card at once; deleted later, as its own click may be what runs now.
            controls_->hide();
            controls_->setParent(nullptr);
            controls_->deleteLater();
        }
        std::vector<QWidget *> order;
        controls_ = buildControls(order);
        column_->insertWidget(at, controls_);
        controls_->show();  // at once, so the keyboard can be put back on it
        order_.assign(order.begin(), order.end());
        QWidget *previous = before;
        for (QWidget *w : order) {
            if (previous) QWidget::setTabOrder(previous, w);
            previous = w;
        }

        waitingFocus_.clear();
        if (focused.isEmpty()) return;
        auto *again = controls_->findChild<QWidget *>(focused);
        if (!again) again = controls_->findChild<QWidget *>(QString::fromLatin1(kAddTileName));
        if (again && again->isEnabled()) {
            again->setFocus(Qt::OtherFocusReason);
        } else {
            waitingFocus_ = focused;
            controls_->setFocus(Qt::OtherFocusReason);
        }
    }

    QPointer<ProductEditPhotos> photos_;
    QVBoxLayout *column_;
    QPointer<QWidget> controls_;
    std::vector<QPointer<QWidget>> order_;
    QString waitingFocus_;
};

} // namespace

// --- The photo state -------------------------------------------------------------------

class ProductEditPhotos::BusyScope {
public:
    explicit BusyScope(ProductEditPhotos *photos) : photos_(photos) {
        if (photos_) photos_->setBusy(true);
    }
    ~BusyScope() { release(); }
    BusyScope(const BusyScope &) = delete;
    BusyScope &operator=(const BusyScope &) = delete;
    void release() {
        if (photos_) photos_->setBusy(false);
        photos_ = nullptr;
    }

private:
    QPointer<ProductEditPhotos> photos_;
};

ProductEditPhotos::ProductEditPhotos(ProductEditPage *page) : QObject(page), page_(page) {
    setObjectName(QStringLiteral("productEditPhotosState"));
    // Uploads and a product's move to its server id rename its photo files, always inside
    // a push: the list follows, so no tile is left on a file that is gone.
    connect(&PushEvents::instance(), &PushEvents::batchEnded, this, [this] { async::detached(loadImages()); });
}

QWidget *ProductEditPhotos::buildStep() { return new PhotosStepView(*this); }

void ProductEditPhotos::setBusy(bool busy) {
    if (photoBusy_ == busy) return;
    photoBusy_ = busy;
    emit changed();
}

std::optional<QPixmap> ProductEditPhotos::pictureOf(const ProductImageRef &photo) {
    const QSize size(kTileSize, kTileSize);
    if (fileExists(photo.local)) {
        const QString path = QString::fromStdString(*photo.local);
        auto it = files_.find(path);
        if (it == files_.end()) {
            // Read at about the tile's size: a camera photo decodes in a fraction of the time.
            QImageReader reader(path);
            reader.setAutoTransform(true);
            const QSize full = reader.size();
            if (full.isValid() && (full.width() > 4 * kTileSize || full.height() > 4 * kTileSize))
                reader.setScaledSize(full.scaled(4 * kTileSize, 4 * kTileSize, Qt::KeepAspectRatioByExpanding));
            const QImage image = reader.read();
            QPixmap shown = image.isNull() ? QPixmap() : img::coverRounded(QPixmap::fromImage(image), size, kRadius);
            it = files_.emplace(path, std::move(shown)).first;
        }
        return it->second;
    }
    const QString url = photo.url ? QString::fromStdString(*photo.url).trimmed() : QString();
    if (url.isEmpty()) return std::nullopt;
    auto it = remote_.find(url);
    if (it == remote_.end()) {
        // Only web addresses are fetched: a file: or other address never reads anything.
        if (!img::isWebAddress(url)) return QPixmap();
        remote_.emplace(url, std::nullopt);
        async::detached(fetchRemote(url));
        return std::nullopt;
    }
    return it->second;
}

QCoro::Task<void> ProductEditPhotos::fetchRemote(QString url) {
    QPointer<ProductEditPhotos> self = this;
    QPointer<AuthController> auth = app_controllers::find<AuthController>(page_);
    QPixmap picture;
    try {
        if (auth) {
            const ApiClient::RawReply reply = co_await auth->api().fetchBytes(url.toStdString());
            if (reply.status >= 200 && reply.status < 300) picture.loadFromData(reply.body);
        }
    } catch (...) {
        // Not reachable: the tile shows the broken picture.
    }
    if (!self) co_return;
    remote_[url] = picture.isNull() ? QPixmap() : img::coverRounded(picture, QSize(kTileSize, kTileSize), kRadius);
    emit changed();
}

QCoro::Task<void> ProductEditPhotos::loadImages() {
    QPointer<ProductEditPhotos> self = this;
    const ProductEditForm &form = page_->form();
    std::optional<int64_t> id = form.effectiveId();
    if (!id && page_->product()) id = page_->product()->id;
    if (!id) {
        images_.clear();
        emit changed();
        co_return;
    }
    ProductImageService service;
    std::vector<ProductImageRef> list = co_await service.loadForProduct(*id, page_->storeId());
    if (!self) co_return;
    images_ = std::move(list);
    emit changed();
}

QCoro::Task<bool> ProductEditPhotos::ensureProductSavedForPhotos() {
    if (page_->form().effectiveId()) co_return true;
    if (!json_util::trim(page_->form().nameText).empty()) {
        const bool saved = co_await page_->saveDraft(false, false);
        co_return saved;
    }
    page_->toast(photo_text::kSaveFirst);
    page_->showStep(0);
    co_return false;
}

void ProductEditPhotos::startUpload(int64_t productId) {
    async::detached(uploadInBackground(app_controllers::find<AuthController>(page_), page_->storeId(), productId));
}

QCoro::Task<void> ProductEditPhotos::pickPhotos() {
    if (photoBusy_) co_return;
    QPointer<ProductEditPhotos> self = this;
    QPointer<ProductEditPage> page = page_;
    const bool saved = co_await ensureProductSavedForPhotos();
    if (!self || !saved) co_return;
    const std::optional<int64_t> id = page_->form().effectiveId();
    if (!id) co_return;
    const int64_t storeId = page_->storeId();

    auto dialogs = platform::fileDialogs();
    QStringList chosen = co_await dialogs->openImages(page_);
    if (!self) co_return;
    chosen.erase(std::remove_if(chosen.begin(), chosen.end(), [](const QString &p) { return p.trimmed().isEmpty(); }),
                 chosen.end());
    if (chosen.isEmpty()) co_return;
    const QStringList edited = co_await product_image_editor::editPickedImagePaths(page_, chosen);
    if (!self || edited.isEmpty()) co_return;

    BusyScope busy(this);
    int added = 0;
    ProductImageService service;
    // The photos edited are stored even when the editor closes meanwhile.
    for (const QString &path : edited) {
        try {
            co_await service.addLocalFile(*id, path.toStdString(), storeId);
            ++added;
        } catch (...) {
            // This one is skipped; the others are still added.
        }
    }
    if (!self) co_return;
    if (added > 0) startUpload(*id);
    co_await loadImages();
    if (!self) co_return;
    busy.release();
    if (added > 0)
        page_->toast(photo_text::kSaved);
    else
        showError(page_, photo_text::kAddFailed);
}

QCoro::Task<void> ProductEditPhotos::editPhoto(ProductImageRef photo) {
    if (photoBusy_) co_return;
    QPointer<ProductEditPhotos> self = this;
    if (!fileExists(photo.local)) {
        page_->toast(photo_text::kLocalMissing);
        co_return;
    }
    if (!page_->form().effectiveId()) {
        // Known only by the local id it was opened with: saved first, as adding does.
        const bool saved = co_await ensureProductSavedForPhotos();
        if (!self || !saved) co_return;
    }
    const std::optional<int64_t> id = page_->form().effectiveId();
    if (!id) co_return;
    const int64_t storeId = page_->storeId();
    const std::optional<QString> edited =
        co_await product_image_editor::openProductImageEditor(page_, QString::fromStdString(*photo.local));
    if (!self || !edited || edited->isEmpty()) co_return;

    BusyScope busy(this);
    // The edited copy first: the old photo goes only once its replacement is stored.
    bool replaced = false;
    ProductImageService service;
    try {
        co_await service.addLocalFile(*id, edited->toStdString(), storeId);
        replaced = true;
    } catch (...) {
        replaced = false;
    }
    if (!self) co_return;
    if (replaced) {
        bool removed = false;
        try {
            co_await service.removeLocal(photo.name, *id, storeId);
            removed = true;
        } catch (...) {
            // The old photo stays beside the new one.
        }
        if (!self) co_return;
        if (removed && !photo.pending && *id > 0) {
            co_await sendRemoval(page_, *id, photo.name);
            if (!self) co_return;
        }
        startUpload(*id);
    }
    co_await loadImages();
    if (!self) co_return;
    busy.release();
    if (replaced)
        page_->toast(photo_text::kUpdated);
    else
        showError(page_, photo_text::kUpdateFailed);
}

QCoro::Task<void> ProductEditPhotos::removePhoto(ProductImageRef photo) {
    if (photoBusy_) co_return;
    QPointer<ProductEditPhotos> self = this;
    if (!page_->form().effectiveId()) {
        const bool saved = co_await ensureProductSavedForPhotos();
        if (!self || !saved) co_return;
    }
    const std::optional<int64_t> id = page_->form().effectiveId();
    if (!id) co_return;
    const int64_t storeId = page_->storeId();

    BusyScope busy(this);
    bool removed = false;
    ProductImageService service;
    try {
        co_await service.removeLocal(photo.name, *id, storeId);
        removed = true;
    } catch (...) {
        removed = false;
    }
    if (!self) co_return;
    if (removed && !photo.pending && *id > 0) {
        co_await sendRemoval(page_, *id, photo.name);
        if (!self) co_return;
    }
    co_await loadImages();
    if (!self) co_return;
    busy.release();
    if (!removed) showError(page_, photo_text::kRemoveFailed);
}
