/*
 * Builds the customer part of the sale screen: a header that opens and closes it, a retail panel
 * that finds a customer by mobile number, and a wholesale panel that finds a buyer store. Data
 * runs in a loop: clicks and typing are passed to the shared PosSaleController, and the header,
 * the card and the section each redraw from it in refresh() when it emits changed(). Searches
 * start as detached coroutines, so their outcome is also read back from the controller and not
 * from a return value. The customer card adds one asynchronous step of its own, loading a photo,
 * and numbers its requests so that a late answer for an earlier address is dropped.
 */
#include "features/store/pos/screen/pos_customer_section.h"

#include "core/constants/geo_constants.h"
#include "core/theme/app_theme.h"
#include "core/utils/async.h"
#include "core/widgets/busy_indicator.h"
#include "core/widgets/enter_to_next.h"
#include "core/widgets/focus_keys.h"
#include "core/widgets/line_icons.h"
#include "core/widgets/pickers/pos_dropdown.h"
#include "features/store/pos/sale/pos_sale_controller.h"
#include "features/store/pos/screen/pos_address_section.h"
#include "features/store/pos/screen/pos_page_icons.h"
#include "features/store/pos/screen/pos_sale_widgets.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

using pos_page_icons::Icon;
using pos_page_icons::flatTint;
using pos_page_icons::iconLabel;

namespace {

// In logical pixels. The avatar label and the pixmap painted for it both take twice this value, 40
// by 40, so they stay the same size if it changes.
constexpr int kAvatarRadius = 20;

QLabel *caption(const QString &text, QWidget *parent) {
    return pos_sale_widgets::label(text, parent, 11, 700, AppTheme::light().colors().onSurfaceMuted);
}

bool isWebAddress(const QString &url) {
    const QString scheme = QUrl(url.trimmed()).scheme().toLower();
    return scheme == QStringLiteral("http") || scheme == QStringLiteral("https");
}

// When asText finds no text the result is an empty string, so callers can join it into a label or
// test isEmpty() without handling a missing value.
QString textAt(const Json &m, const char *key) {
    return QString::fromStdString(json_util::asText(json_util::get(m, key)).value_or(""));
}

// A square search button that turns into a small progress ring while its work runs.
QToolButton *searchButton(QWidget *parent, const QString &name, const QString &tip, BusySpinner **spinnerOut) {
    const auto c = AppTheme::light().colors();
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setToolTip(tip);
    b->setFixedSize(AppTheme::Size::control, AppTheme::Size::control);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: none; border-radius: 8px; }"
                                    "QToolButton:disabled { background: %2; }")
                         .arg(AppTheme::hex(c.primary), AppTheme::hex(c.disabledFill)));
    // The spinner sits in a layout inside the button, centred where the icon is drawn. The button
    // owns it as its parent; the caller's pointer is just for switching it on and off.
    auto *host = new QHBoxLayout(b);
    host->setContentsMargins(0, 0, 0, 0);
    *spinnerOut = new BusySpinner(18, b);
    host->addWidget(*spinnerOut, 0, Qt::AlignCenter);
    return b;
}

// Keeps the three signs of a running search in step: the button is disabled, its icon is taken
// away and the ring turns. The icon is replaced only when showsNew() answers true for the state
// "none" or "search", which spares rebuilding it on each refresh.
void setBusy(QToolButton *b, BusySpinner *spinner, bool busy) {
    b->setEnabled(!busy);
    if (pos_sale_widgets::showsNew(b, "shownIcon", busy ? QStringLiteral("none") : QStringLiteral("search")))
        b->setIcon(busy ? QIcon() : line_icons::icon(QStringLiteral("search"), AppTheme::light().colors().onPrimary, 20));
    spinner->setRunning(busy);
}

// The photo's bytes, or none when it could not be fetched.
QCoro::Task<std::optional<QByteArray>> fetchPhoto(QPointer<PosSaleController> controller, QString url) {
    // The parameters are taken by value so that the coroutine frame owns the address and the
    // guarded pointer while it is suspended; references could dangle once the caller has returned.
    // A controller already destroyed counts as no photo.
    if (!controller) co_return std::nullopt;
    try {
        co_return co_await controller->fetchCustomerImage(url);
    } catch (...) {
        // Any exception from the fetch becomes "no photo", so the card's callback has a single
        // failure case to handle.
        co_return std::nullopt;
    }
}

} // namespace

// ---- customer card --------------------------------------------------------------------

PosCustomerCard::PosCustomerCard(PosSaleController *controller, QWidget *parent) : QFrame(parent), controller_(controller) {
    setObjectName(QStringLiteral("posCustomerCard"));
    const auto c = AppTheme::light().colors();
    // The rule names this object because QLabel is itself a QFrame: a plain QFrame rule would draw
    // the border and background around the name and phone labels too. The object name set above
    // must match it.
    setStyleSheet(QStringLiteral("#posCustomerCard { background: %1; border: 1px solid %2; border-radius: 10px; }")
                      .arg(AppTheme::hex(c.surface), AppTheme::hex(c.outline)));
    auto *h = new QHBoxLayout(this);
    h->setContentsMargins(AppTheme::Spacing::md, AppTheme::Spacing::sm, AppTheme::Spacing::sm, AppTheme::Spacing::sm);
    h->setSpacing(AppTheme::Spacing::md);
    avatar_ = new QLabel(this);
    avatar_->setObjectName(QStringLiteral("posCustomerAvatar"));
    avatar_->setFixedSize(2 * kAvatarRadius, 2 * kAvatarRadius);
    h->addWidget(avatar_);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *nameRow = new QHBoxLayout;
    nameRow->setSpacing(AppTheme::Spacing::xs + 2);
    name_ = pos_sale_widgets::label(QString(), this, 14, 700);
    name_->setObjectName(QStringLiteral("posCustomerName"));
    verified_ = iconLabel(this, Icon::verified, c.primary, 16);
    verified_->setObjectName(QStringLiteral("posCustomerVerified"));
    verified_->setToolTip(QStringLiteral("Registered customer"));
    offline_ = new QLabel(QStringLiteral("Offline"), this);
    offline_->setObjectName(QStringLiteral("posCustomerOffline"));
    offline_->setStyleSheet(QStringLiteral("#posCustomerOffline { color: %1; background: %2; border-radius: 8px;"
                                           " padding: 0 6px; font-size: 10px; font-weight: 700; }")
                                .arg(AppTheme::hex(c.warning), AppTheme::hex(flatTint(c.warning, 40))));
    nameRow->addWidget(name_);
    nameRow->addWidget(verified_);
    nameRow->addWidget(offline_);
    nameRow->addStretch(1);
    texts->addLayout(nameRow);
    phone_ = pos_sale_widgets::label(QString(), this, 12, 500, c.onSurfaceMuted);
    phone_->setObjectName(QStringLiteral("posCustomerPhone"));
    texts->addWidget(phone_);
    h->addLayout(texts, 1);
    close_ = new QToolButton(this);
    close_->setObjectName(QStringLiteral("posCustomerClose"));
    close_->setIcon(line_icons::icon(QStringLiteral("close"), c.onSurfaceMuted, 18));
    close_->setAutoRaise(true);
    close_->setToolTip(QStringLiteral("Remove customer"));
    connect(close_, &QToolButton::clicked, this, [this] { if (controller_) controller_->clearCustomer(); });
    h->addWidget(close_, 0, Qt::AlignTop);
    // Without a controller there is nothing to listen to, and refresh() returns at once, leaving
    // the labels empty.
    if (controller) connect(controller, &PosSaleController::changed, this, &PosCustomerCard::refresh);
    refresh();
}

// Draws the round avatar in one of three states: the given photo, an empty circle while a web
// photo is loading or has failed, or the customer's initial when there is no web address. It reads
// imageUrl_ to tell the last two apart, so refresh() must store the new address before calling it.
void PosCustomerCard::paintAvatar(const QPixmap *photo) {
    const auto c = AppTheme::light().colors();
    const qreal dpr = devicePixelRatioF();
    const int d = 2 * kAvatarRadius;
    // The pixmap is sized in device pixels but painted in logical ones. At a ratio of 1.5 it holds
    // 60 by 60 pixels while the drawing below still uses 0 to 40, which keeps the edge sharp on
    // dense screens.
    QPixmap pm(QSize(d, d) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath circle;
    circle.addEllipse(QRectF(0, 0, d, d));
    p.fillPath(circle, c.primaryContainer);
    // An unset address and an empty one both mean that no web photo is expected.
    const bool web = imageUrl_ && !imageUrl_->isEmpty();
    if (photo) {
        // Without the clip the square picture would cover the transparent corners outside the
        // circle.
        p.setClipPath(circle);
        p.drawPixmap(QRect(0, 0, d, d), photo->scaled(QSize(d, d) * dpr, Qt::KeepAspectRatioByExpanding,
                                                      Qt::SmoothTransformation));
    } else if (!web) {
        const QString name = controller_ && controller_->customer() ? controller_->customer()->name : QString();
        // "ravi" gives "R"; a missing customer or an empty name gives "C".
        const QString initial = name.isEmpty() ? QStringLiteral("C") : name.left(1).toUpper();
        QFont f = font();
        f.setPixelSize(17);
        f.setBold(true);
        p.setFont(f);
        p.setPen(c.onPrimaryContainer);
        p.drawText(QRectF(0, 0, d, d), Qt::AlignCenter, initial);
        // Records the drawn letter on the label, because the pixmap itself cannot be asked which
        // letter it shows.
        avatar_->setProperty("initial", initial);
    } else {
        // An invalid QVariant removes the property. A photo needs no such step of its own, since
        // refresh() paints this empty state before it starts the load.
        avatar_->setProperty("initial", QVariant());
    }
    // The painter has to finish before the pixmap is handed to the label; otherwise it would still
    // be active on a pixmap that is being shared.
    p.end();
    avatar_->setPixmap(pm);
}

// Copies the current customer into the labels and starts a photo load when the address has
// changed. With no customer it returns and leaves the old texts in place, which is why the section
// hides the card in that case.
void PosCustomerCard::refresh() {
    if (!controller_) return;
    const auto &customer = controller_->customer();
    if (!customer) return;
    name_->setText(customer->name);
    // The tick and the "Offline" badge are opposites, so exactly one of them is shown for a
    // customer.
    verified_->setVisible(customer->registered);
    offline_->setVisible(!customer->registered);
    // Dialing code 91 and phone 9876543210 are shown as "+91 9876543210".
    phone_->setText(QStringLiteral("+") + customer->dialingCode + QStringLiteral(" ") + customer->phone);

    // An http or https photo fills the circle once loaded (a failed one leaves it empty);
    // anything else shows the initial.
    const QString url = customer->imageUrl.value_or(QString()).trimmed();
    // Anything that is not a web address is reduced to an empty text, so the comparison below
    // treats two such values as the same "no photo" state.
    const QString photoUrl = isWebAddress(url) ? url : QString();
    // changed() can arrive for reasons unrelated to the customer, so an unchanged address does not
    // fetch again, even after a failed load. The circle is still repainted when no photo is shown,
    // because the name and with it the initial may differ. On the first customer imageUrl_ is
    // unset, so even an empty address passes on to the code below.
    if (imageUrl_ && *imageUrl_ == photoUrl) {
        if (!showsImage_) paintAvatar(nullptr);
        return;
    }
    imageUrl_ = photoUrl;
    showsImage_ = false;
    // Each new address gets its own number. If photo A was requested as 1 and the customer then
    // changes to photo B as 2, the answer for A still carries 1 and is ignored, however late it
    // arrives.
    const int generation = ++imageGeneration_;
    // Takes the previous customer's picture away at once, so it is not seen beside the new name
    // while the next one loads.
    paintAvatar(nullptr);
    if (photoUrl.isEmpty()) return;
    QPointer<PosCustomerCard> self(this);
    QCoro::connect(fetchPhoto(controller_, photoUrl), this, [self, generation](const std::optional<QByteArray> &bytes) {
        // Three reasons to drop the answer: the card is gone, a newer address has replaced this
        // one, or the fetch failed. The card is tested first because the generation is read
        // through it.
        if (!self || generation != self->imageGeneration_ || !bytes) return;
        QPixmap photo;
        // Bytes that Qt cannot decode as an image leave the empty circle, just like a failed
        // fetch.
        if (!photo.loadFromData(*bytes)) return;
        self->showsImage_ = true;
        self->paintAvatar(&photo);
    });
}

// ---- section header -------------------------------------------------------------------

PosCustomerSectionHeader::PosCustomerSectionHeader(PosSaleController *controller, QWidget *parent)
    : QFrame(parent), controller_(controller) {
    setObjectName(QStringLiteral("posCustomerHeader"));
    setCursor(Qt::PointingHandCursor);
    // Reached by Tab; a click leaves the focus where it was.
    setFocusPolicy(Qt::TabFocus);
    // Space or Enter opens or closes the section, as a click does; taken before the
    // form's Enter-to-next.
    focus_keys::setKeyHandler(this, [this](QKeyEvent *e) {
        // Returning false passes the key on, so other keys, and Space or Enter with a modifier,
        // keep their usual meaning.
        if ((e->key() != Qt::Key_Space && !focus_keys::isEnterKey(e)) || !focus_keys::noModifiers(e)) return false;
        // Repeats from a held key are swallowed without effect; otherwise the section would flap
        // open and shut until the key is released.
        if (!e->isAutoRepeat()) toggle();
        return true;
    });
    const auto c = AppTheme::light().colors();
    auto *h = new QHBoxLayout(this);
    h->setContentsMargins(AppTheme::Spacing::lg, AppTheme::Spacing::md, AppTheme::Spacing::lg, AppTheme::Spacing::md);
    h->setSpacing(AppTheme::Spacing::md);
    auto *icon = new QLabel(this);
    icon->setPixmap(line_icons::pixmap(QStringLiteral("person"), c.primary, 20, devicePixelRatioF()));
    h->addWidget(icon);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    title_ = pos_sale_widgets::label(QString(), this, 14, 700);
    title_->setObjectName(QStringLiteral("posCustomerHeaderTitle"));
    subtitle_ = pos_sale_widgets::label(QString(), this, 12, 400, c.onSurfaceMuted);
    subtitle_->setObjectName(QStringLiteral("posCustomerHeaderSubtitle"));
    texts->addWidget(title_);
    texts->addWidget(subtitle_);
    h->addLayout(texts, 1);
    required_ = new QLabel(QStringLiteral("Mobile required"), this);
    required_->setObjectName(QStringLiteral("posMobileRequired"));
    required_->setStyleSheet(QStringLiteral("#posMobileRequired { color: %1; background: %2; border-radius: 9px;"
                                            " padding: 2px 8px; font-size: 11px; font-weight: 700; }")
                                 .arg(AppTheme::hex(c.onError), AppTheme::hex(c.error)));
    h->addWidget(required_);
    arrow_ = new QLabel(this);
    arrow_->setObjectName(QStringLiteral("posCustomerHeaderArrow"));
    arrow_->setFixedSize(20, 20);
    h->addWidget(arrow_);
    if (controller) connect(controller, &PosSaleController::changed, this, &PosCustomerSectionHeader::refresh);
    refresh();
}

void PosCustomerSectionHeader::setTexts(const QString &title, const QString &subtitle) {
    title_->setText(title);
    subtitle_->setText(subtitle);
    // The line is hidden, not just blanked, so that an open section leaves no gap under its title.
    subtitle_->setVisible(!subtitle.isEmpty());
}

// Qt sends the release to the widget that accepted the press. The default handler ignores it and
// lets it go to the parent, and then mouseReleaseEvent() below would not run.
void PosCustomerSectionHeader::mousePressEvent(QMouseEvent *event) { event->accept(); }

void PosCustomerSectionHeader::mouseReleaseEvent(QMouseEvent *event) {
    // Acts on release and only inside the header, so a press can be cancelled by dragging away
    // before letting go.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) toggle();
    QFrame::mouseReleaseEvent(event);
}

// Changes just the state kept in the controller. The arrow, the subtitle and the body are brought
// up to date by the refresh() methods, so the header holds no open or closed flag that could
// disagree with it.
void PosCustomerSectionHeader::toggle() {
    if (controller_) controller_->setCustomerSectionExpanded(!controller_->customerSectionExpanded());
}

void PosCustomerSectionHeader::refresh() {
    if (!controller_) return;
    const auto c = AppTheme::light().colors();
    const bool open = controller_->customerSectionExpanded();
    // The badge appears when ccAmount() is above 0.5 and no mobile has been entered; spaces alone
    // count as none. An amount of 0.40 or exactly 0.50 does not bring it up, 500 does.
    required_->setVisible(controller_->bill().ccAmount() > 0.5 && controller_->phoneController().trimmed().isEmpty());
    if (pos_sale_widgets::showsNew(arrow_, "shownArrow", open ? QStringLiteral("up") : QStringLiteral("down")))
        arrow_->setPixmap(pos_page_icons::pixmap(open ? Icon::chevronUp : Icon::chevronDown, c.onSurfaceMuted, 20));
    // The frame is always there, transparent, so the focus mark moves nothing.
    pos_sale_widgets::setOwnStyleSheet(
        this, QStringLiteral("#posCustomerHeader { background: transparent; border: 2px solid transparent;"
                             " border-radius: 8px; border-bottom: %1; }"
                             "#posCustomerHeader:focus { border: 2px solid %2; }")
                  .arg(open ? QStringLiteral("1px solid ") + AppTheme::hex(c.divider) : QStringLiteral("2px solid transparent"),
                       AppTheme::hex(c.primary)));
}

// ---- sale channel section ---------------------------------------------------------------

QString PosSaleChannelSection::customerSummary(const PosSaleController &c) {
    // Picks the most direct description available: the mobile entered on the bill, then the
    // customer's name, then the walk-in text. The number wins even when a customer has been found,
    // so code 91 with mobile 9876543210 reads "+91 9876543210" and not the name.
    const QString mobile = c.phoneController().trimmed();
    if (!mobile.isEmpty()) return QStringLiteral("+") + c.dialingCode() + QStringLiteral(" ") + mobile;
    if (c.customer()) return c.customer()->name;
    return QStringLiteral("Walk-in Customer");
}

PosSaleChannelSection::PosSaleChannelSection(PosSaleController *controller, QWidget *parent)
    : QFrame(parent), controller_(controller) {
    setObjectName(QStringLiteral("posSaleChannelSection"));
    AppTheme::setCard(this);
    const auto c = AppTheme::light().colors();
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    header_ = new PosCustomerSectionHeader(controller, this);
    v->addWidget(header_);

    body_ = new QWidget(this);
    body_->setObjectName(QStringLiteral("posCustomerBody"));
    auto *b = new QVBoxLayout(body_);
    b->setContentsMargins(AppTheme::Spacing::lg, AppTheme::Spacing::md, AppTheme::Spacing::lg, AppTheme::Spacing::lg);
    b->setSpacing(AppTheme::Spacing::sm);

    channelChoice_ = new QWidget(body_);
    auto *cc = new QVBoxLayout(channelChoice_);
    cc->setContentsMargins(0, 0, 0, 0);
    cc->setSpacing(2);
    auto *radios = new QHBoxLayout;
    radios->setSpacing(AppTheme::Spacing::lg);
    retail_ = new QRadioButton(QStringLiteral("Retail"), channelChoice_);
    retail_->setObjectName(QStringLiteral("posChannelRetail"));
    wholesale_ = new QRadioButton(QStringLiteral("Wholesale"), channelChoice_);
    wholesale_->setObjectName(QStringLiteral("posChannelWholesale"));
    for (QRadioButton *r : {retail_, wholesale_}) {
        // Radio buttons with the same parent normally exclude each other, and Qt then does not let
        // the checked one simply be unchecked. With that turned off, refresh() can set both
        // directly from the sale channel.
        r->setAutoExclusive(false);
        r->setCursor(Qt::PointingHandCursor);
        radios->addWidget(r);
    }
    radios->addStretch(1);
    // clicked is emitted for user actions and not for setChecked(), so the values written by
    // refresh() do not come back to the controller as a new choice. The same holds for the
    // auto-import box.
    connect(retail_, &QRadioButton::clicked, this, [this] { if (controller_) controller_->setSaleChannel(QStringLiteral("retail")); });
    connect(wholesale_, &QRadioButton::clicked, this,
            [this] { if (controller_) controller_->setSaleChannel(QStringLiteral("wholesale")); });
    cc->addLayout(radios);
    rates_ = pos_sale_widgets::label(QString(), channelChoice_, 12, 500, c.onSurfaceMuted);
    rates_->setObjectName(QStringLiteral("posChannelRates"));
    cc->addWidget(rates_);
    b->addWidget(channelChoice_);

    // Both panels are built once and then shown or hidden. They must both exist before the first
    // refresh(), which writes to the fields of each, whichever is visible.
    retailPanel_ = buildRetailPanel();
    wholesalePanel_ = buildWholesalePanel();
    b->addWidget(retailPanel_);
    b->addWidget(wholesalePanel_);
    v->addWidget(body_);

    // The header and the card connected in their own constructors, and Qt calls slots in the order
    // of connection, so both have taken in the new state before this refresh sets the titles and
    // shows or hides the card.
    if (controller) connect(controller, &PosSaleController::changed, this, &PosSaleChannelSection::refresh);
    refresh();
}

QWidget *PosSaleChannelSection::buildRetailPanel() {
    const auto c = AppTheme::light().colors();
    auto *panel = new QWidget(body_);
    panel->setObjectName(QStringLiteral("posRetailPanel"));
    auto *v = new QVBoxLayout(panel);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(AppTheme::Spacing::sm);
    auto *intro = pos_sale_widgets::label(
        QStringLiteral("Retail bill: find the customer by mobile. Address and wallet details fill below after search."), panel,
        12, 400, c.onSurfaceMuted);
    intro->setWordWrap(true);
    v->addWidget(intro);

    auto *row = new QHBoxLayout;
    row->setSpacing(AppTheme::Spacing::md);
    auto *countryCol = new QVBoxLayout;
    countryCol->setSpacing(AppTheme::Spacing::xs);
    countryCol->addWidget(caption(QStringLiteral("Select Customer Country"), panel));
    country_ = new PosDropdownButton<QString>(panel);
    country_->setObjectName(QStringLiteral("posCustomerCountry"));
    country_->setMinimumWidth(220);
    country_->setFixedHeight(AppTheme::Size::control);
    std::vector<PosDropdownItem<QString>> items;
    const QIcon globe = pos_page_icons::icon(Icon::globe, c.onSurfaceMuted, 16);
    // The label serves as both the value and the shown text of an item. The choice made here is
    // therefore passed on as a label, and refresh() selects the current item with
    // dialingCodeLabel().
    for (const CountryDataInfo &country : geo_constants::countries()) items.push_back({country.label(), country.label(), globe});
    country_->setItems(std::move(items));
    country_->setOnChanged([this](std::optional<QString> label) {
        if (controller_ && label) controller_->chooseCustomerCountry(*label);
    });
    countryCol->addWidget(country_);
    countryCol->addStretch(1);
    row->addLayout(countryCol, 2);

    auto *mobileCol = new QVBoxLayout;
    mobileCol->setSpacing(AppTheme::Spacing::xs);
    mobileCol->addWidget(caption(QStringLiteral("FIND CUSTOMER BY MOBILE / PHONE"), panel));
    auto *mobileRow = new QHBoxLayout;
    mobileRow->setSpacing(AppTheme::Spacing::sm);
    auto *phoneBox = new QFrame(panel);
    phoneBox->setObjectName(QStringLiteral("posMobileBox"));
    // The frame belongs to the box and is stripped from the line edit inside it, so the icon, the
    // dialing code and the number look like one field.
    phoneBox->setStyleSheet(QStringLiteral("#posMobileBox { background: %1; border: 1px solid %2; border-radius: 8px; }"
                                           "#posMobileBox QLineEdit { border: none; background: transparent; }")
                                .arg(AppTheme::hex(c.surface), AppTheme::hex(c.outline)));
    phoneBox->setFixedHeight(AppTheme::Size::control);
    auto *pb = new QHBoxLayout(phoneBox);
    pb->setContentsMargins(AppTheme::Spacing::sm, 0, AppTheme::Spacing::xs, 0);
    pb->setSpacing(AppTheme::Spacing::xs);
    pb->addWidget(iconLabel(phoneBox, Icon::phone, c.onSurfaceMuted, 16));
    dialCode_ = pos_sale_widgets::label(QString(), phoneBox, 13, 700);
    dialCode_->setObjectName(QStringLiteral("posDialingCode"));
    pb->addWidget(dialCode_);
    mobile_ = new QLineEdit(phoneBox);
    mobile_->setObjectName(QStringLiteral("posMobile"));
    mobile_->setPlaceholderText(QStringLiteral("XXX-XXX-XXXX"));
    // This just suggests a keypad to on-screen keyboards; it does not stop other characters from
    // being typed.
    mobile_->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    enter_to_next::setInputAction(mobile_, enter_to_next::InputAction::search);
    // textEdited reports typing but not text set by code, so filling the field in refresh() does
    // not echo back into the controller.
    connect(mobile_, &QLineEdit::textEdited, this, [this](const QString &t) { if (controller_) controller_->setPhoneController(t); });
    // Enter starts the same lookup as the button. The key is consumed by returning true, and
    // repeats from a held key are consumed too but start no further lookups.
    focus_keys::setKeyHandler(mobile_, [this](QKeyEvent *e) {
        if (!focus_keys::isEnterKey(e) || !controller_) return false;
        if (!e->isAutoRepeat()) async::detached(controller_->lookupCustomerLive());
        return true;
    });
    pb->addWidget(mobile_, 1);
    mobileRow->addWidget(phoneBox, 1);
    lookup_ = searchButton(panel, QStringLiteral("posCustomerLookup"), QStringLiteral("Find customer"), &lookupSpinner_);
    connect(lookup_, &QToolButton::clicked, this, [this] { if (controller_) async::detached(controller_->lookupCustomerLive()); });
    mobileRow->addWidget(lookup_);
    mobileCol->addLayout(mobileRow);
    mobileCol->addStretch(1);
    row->addLayout(mobileCol, 3);
    v->addLayout(row);

    // The card fills itself from the controller; this class decides just whether it is visible.
    card_ = new PosCustomerCard(controller_, panel);
    v->addWidget(card_);
    address_ = new PosAddressSection(controller_, panel);
    v->addWidget(address_);
    return panel;
}

QWidget *PosSaleChannelSection::buildWholesalePanel() {
    const auto c = AppTheme::light().colors();
    auto *panel = new QWidget(body_);
    panel->setObjectName(QStringLiteral("posWholesalePanel"));
    auto *v = new QVBoxLayout(panel);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(AppTheme::Spacing::sm);
    auto *intro = pos_sale_widgets::label(
        QStringLiteral("Wholesale rate + MOQ apply. Search buyer store by Store ID or @username only. Show the result to "
                       "the buyer and confirm. Walk-in can skip this."),
        panel, 12, 400, c.onSurfaceMuted);
    intro->setWordWrap(true);
    v->addWidget(intro);

    auto *cols = new QHBoxLayout;
    cols->setSpacing(AppTheme::Spacing::lg);
    auto *left = new QVBoxLayout;
    left->setSpacing(AppTheme::Spacing::xs);
    left->addWidget(caption(QStringLiteral("Find buyer store"), panel));
    auto *searchRow = new QHBoxLayout;
    searchRow->setSpacing(AppTheme::Spacing::sm);
    auto *qr = new QLabel(panel);
    qr->setPixmap(pos_page_icons::pixmap(Icon::qr, c.onSurfaceMuted, 20));
    searchRow->addWidget(qr);
    buyerSearch_ = new QLineEdit(panel);
    buyerSearch_->setObjectName(QStringLiteral("posBuyerStoreSearch"));
    buyerSearch_->setPlaceholderText(QStringLiteral("Store ID or @username"));
    enter_to_next::setInputAction(buyerSearch_, enter_to_next::InputAction::search);
    connect(buyerSearch_, &QLineEdit::textEdited, this,
            [this](const QString &t) { if (controller_) controller_->setBuyerStoreSearchController(t); });
    // Works like the mobile field: Enter searches once per press and goes no further, and every
    // other key is left to the line edit.
    focus_keys::setKeyHandler(buyerSearch_, [this](QKeyEvent *e) {
        if (!focus_keys::isEnterKey(e) || !controller_) return false;
        if (!e->isAutoRepeat()) async::detached(controller_->searchBuyerStore());
        return true;
    });
    searchRow->addWidget(buyerSearch_, 1);
    buyerSearchButton_ = searchButton(panel, QStringLiteral("posBuyerStoreSearchButton"), QStringLiteral("Search buyer store"),
                                      &buyerSpinner_);
    connect(buyerSearchButton_, &QToolButton::clicked, this,
            [this] { if (controller_) async::detached(controller_->searchBuyerStore()); });
    searchRow->addWidget(buyerSearchButton_);
    left->addLayout(searchRow);

    // Stays in the layout at all times and is shown by refresh() while the controller holds a
    // buyer store.
    buyerCard_ = new QFrame(panel);
    buyerCard_->setObjectName(QStringLiteral("posBuyerStoreCard"));
    buyerCard_->setStyleSheet(QStringLiteral("#posBuyerStoreCard { background: %1; border: 1px solid %2; border-radius: 10px; }")
                                  .arg(AppTheme::hex(c.primaryContainer), AppTheme::hex(flatTint(c.primary, 80))));
    auto *bc = new QHBoxLayout(buyerCard_);
    bc->setContentsMargins(AppTheme::Spacing::md, AppTheme::Spacing::sm, AppTheme::Spacing::sm, AppTheme::Spacing::sm);
    bc->setSpacing(AppTheme::Spacing::md);
    bc->addWidget(iconLabel(buyerCard_, Icon::store, c.primary, 22));
    auto *bt = new QVBoxLayout;
    bt->setSpacing(1);
    buyerName_ = pos_sale_widgets::label(QString(), buyerCard_, 14, 700, c.onPrimaryContainer);
    buyerName_->setObjectName(QStringLiteral("posBuyerStoreName"));
    buyerUsername_ = pos_sale_widgets::label(QString(), buyerCard_, 12, 500, c.onSurfaceMuted);
    buyerUsername_->setObjectName(QStringLiteral("posBuyerStoreUsername"));
    bt->addWidget(buyerName_);
    bt->addWidget(buyerUsername_);
    bc->addLayout(bt, 1);
    buyerClear_ = new QToolButton(buyerCard_);
    buyerClear_->setObjectName(QStringLiteral("posBuyerStoreClear"));
    buyerClear_->setIcon(line_icons::icon(QStringLiteral("close"), c.onSurfaceMuted, 18));
    buyerClear_->setAutoRaise(true);
    buyerClear_->setToolTip(QStringLiteral("Remove buyer store"));
    connect(buyerClear_, &QToolButton::clicked, this, [this] { if (controller_) controller_->clearBuyerStore(); });
    bc->addWidget(buyerClear_, 0, Qt::AlignTop);
    left->addWidget(buyerCard_);
    left->addStretch(1);
    cols->addLayout(left, 1);

    auto *right = new QVBoxLayout;
    right->setSpacing(AppTheme::Spacing::xs);
    right->addWidget(caption(QStringLiteral("Buyer GSTIN"), panel));
    gstin_ = new QLineEdit(panel);
    gstin_->setObjectName(QStringLiteral("posBuyerGstin"));
    gstin_->setPlaceholderText(QStringLiteral("Required for Inter-State / Export"));
    // A GSTIN has 15 characters. Qt cuts longer input, such as a pasted text with extra
    // characters, to this length.
    gstin_->setMaxLength(15);
    connect(gstin_, &QLineEdit::textEdited, this, [this](const QString &t) { if (controller_) controller_->setBuyerGstinController(t); });
    right->addWidget(gstin_);
    auto *hint = pos_sale_widgets::label(
        QStringLiteral("Leave empty for walk-in. Confirm name, @username and store ID with the buyer before billing."), panel,
        11, 400, c.onSurfaceMuted);
    hint->setWordWrap(true);
    right->addWidget(hint);
    right->addStretch(1);
    cols->addLayout(right, 1);
    v->addLayout(cols);

    auto *actions = new QHBoxLayout;
    actions->setSpacing(AppTheme::Spacing::lg);
    walkIn_ = new QPushButton(QStringLiteral("Walk-in (no Zentora store)"), panel);
    walkIn_->setObjectName(QStringLiteral("posBuyerWalkIn"));
    AppTheme::setButtonKind(walkIn_, AppTheme::ButtonKind::outlined);
    // Does exactly what the close button on the store card does: a walk-in sale is simply one
    // without a buyer store, with no separate flag set here.
    connect(walkIn_, &QPushButton::clicked, this, [this] { if (controller_) controller_->clearBuyerStore(); });
    actions->addWidget(walkIn_);
    autoImport_ = new QCheckBox(QStringLiteral("Auto-import to buyer store after delivery (needs buyer store)"), panel);
    autoImport_->setObjectName(QStringLiteral("posAutoImport"));
    connect(autoImport_, &QCheckBox::clicked, this, [this](bool on) { if (controller_) controller_->setAutoImport(on); });
    actions->addWidget(autoImport_, 1);
    v->addLayout(actions);
    return panel;
}

// Writes the controller's state into the header texts, both panels and their fields. It sets
// hidden fields as well, so a panel is already correct when it is switched to.
void PosSaleChannelSection::refresh() {
    if (!controller_) return;
    const PosSaleController &ctl = *controller_;
    const bool offered = ctl.wholesaleOffered();
    const bool open = ctl.customerSectionExpanded();
    // Any channel other than "retail" is handled as wholesale, which also makes the two radio
    // buttons exact opposites.
    const bool retail = ctl.saleChannel() == QStringLiteral("retail");
    const QString channel = retail ? QStringLiteral("Retail") : QStringLiteral("Wholesale");
    const QString type = PosSaleModel::salesTypeLabel(ctl.bill().saleType);
    const QString summary = customerSummary(ctl);
    if (offered) {
        header_->setTexts(QStringLiteral("Customer Details / Sale Channel"),
                          open ? QString() : channel + QStringLiteral(" · ") + type + QStringLiteral(" · ") + summary);
    } else {
        header_->setTexts(QStringLiteral("Customer Details"), open ? QString() : summary);
    }
    body_->setVisible(open);
    channelChoice_->setVisible(offered);
    retail_->setChecked(retail);
    wholesale_->setChecked(!retail);
    rates_->setText(channel + QStringLiteral(" rates · ") + type);
    // The retail panel is also the fallback: if wholesale is not offered, it is shown even while
    // the stored channel says wholesale. The other panel takes the negated value, so exactly one
    // of the two is visible.
    const bool showRetail = !offered || retail;
    retailPanel_->setVisible(showRetail);
    wholesalePanel_->setVisible(!showRetail);

    country_->setValue(ctl.dialingCodeLabel());
    dialCode_->setText(QStringLiteral("+") + ctl.dialingCode());
    // Text fields are updated through refreshText() and not by a plain setText(), which in Qt
    // drops the selection and the undo history and moves the cursor to the end.
    pos_sale_widgets::refreshText(mobile_, ctl.phoneController());
    setBusy(lookup_, lookupSpinner_, ctl.customerLookupBusy());
    // Hiding is required here because the card keeps its last texts when the customer is removed.
    card_->setVisible(ctl.customer().has_value());

    pos_sale_widgets::refreshText(buyerSearch_, ctl.buyerStoreSearchController());
    setBusy(buyerSearchButton_, buyerSpinner_, ctl.buyerStoreSearching());
    const auto &store = ctl.buyerStore();
    // The same approach as for the customer card: the labels keep the last store's texts, and only
    // the visibility tells that it is gone.
    buyerCard_->setVisible(store.has_value());
    if (store) {
        // A store named "Asha Traders" with id 1042 is shown as "Asha Traders (#1042)", so that
        // the buyer can confirm both.
        buyerName_->setText(textAt(*store, "name") + QStringLiteral(" (#") + textAt(*store, "id") + QStringLiteral(")"));
        const QString username = textAt(*store, "username");
        buyerUsername_->setText(username);
        buyerUsername_->setVisible(!username.isEmpty());
    }
    pos_sale_widgets::refreshText(gstin_, ctl.buyerGstinController());
    autoImport_->setChecked(ctl.autoImport());
}
