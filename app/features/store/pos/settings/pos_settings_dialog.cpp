#include "features/store/pos/settings/pos_settings_dialog.h"

#include "core/theme/app_theme.h"
#include "core/utils/crash_log.h"
#include "core/widgets/line_icons.h"
#include "core/widgets/pickers/pos_dropdown.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdlib>
#include <exception>

namespace {

using Sp = AppTheme::Spacing;
using Kind = AppTheme::ButtonKind;
using Role = AppTheme::TextRole;

QLabel *text(const QString &t, Role role, QWidget *parent, const char *name = nullptr) {
    auto *l = new QLabel(t, parent);
    l->setTextFormat(Qt::PlainText);
    AppTheme::setTextRole(l, role);
    l->setWordWrap(true);
    if (name) l->setObjectName(QString::fromLatin1(name));
    return l;
}

QLabel *muted(const QString &t, QWidget *parent, const char *name = nullptr) {
    QLabel *l = text(t, Role::caption, parent, name);
    l->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::hex(AppTheme::light().colors().onSurfaceMuted)));
    return l;
}

QPushButton *button(const QString &t, Kind kind, const char *name, QWidget *parent) {
    auto *b = new QPushButton(t, parent);
    b->setObjectName(QString::fromLatin1(name));
    AppTheme::setButtonKind(b, kind);
    b->setCursor(Qt::PointingHandCursor);
    b->setAutoDefault(false);
    b->setMinimumHeight(AppTheme::Size::control);
    return b;
}

QToolButton *iconButton(const QString &icon, const QString &tip, const char *name, QWidget *parent) {
    auto *b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setIcon(line_icons::icon(icon, AppTheme::light().colors().onSurface, 18));
    b->setIconSize(QSize(18, 18));
    b->setToolTip(tip);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

QToolButton *glyphButton(const QString &glyph, const QString &tip, const char *name, QWidget *parent) {
    auto *b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(glyph);
    b->setToolTip(tip);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setFixedSize(AppTheme::Size::control, AppTheme::Size::control);
    b->setStyleSheet(QStringLiteral("QToolButton { font-size: 18px; font-weight: 700; }"));
    return b;
}

QLineEdit *lineEdit(const QString &placeholder, const char *name, QWidget *parent) {
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setPlaceholderText(placeholder);
    e->setMinimumHeight(AppTheme::Size::control);
    return e;
}

// A text shown inside the field at one end (a unit or a currency sign).
void addAffix(QLineEdit *field, const QString &affix, bool leading) {
    auto *label = new QLabel(affix, field);
    label->setObjectName(leading ? QStringLiteral("fieldPrefix") : QStringLiteral("fieldSuffix"));
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setStyleSheet(QStringLiteral("background: transparent; border: none; font-weight: 600; color: %1;")
                             .arg(AppTheme::hex(AppTheme::light().colors().onSurfaceMuted)));
    auto *h = new QHBoxLayout(field);
    h->setContentsMargins(12, 0, 12, 0);
    if (!leading) h->addStretch(1);
    h->addWidget(label);
    if (leading) h->addStretch(1);
    const int room = label->sizeHint().width() + 6;
    if (leading) field->setTextMargins(room, 0, 0, 0);
    else field->setTextMargins(0, 0, room, 0);
}

std::vector<PosDropdownItem<QString>> items(const std::vector<PosSettingsOption<QString>> &options) {
    std::vector<PosDropdownItem<QString>> out;
    for (const auto &o : options) out.push_back({o.value, o.label});
    return out;
}

QString taxValue(const std::optional<int64_t> &id) { return id ? QString::number(*id) : QString(); }

// Radio choices of one integer field, one per line. A value that is no choice checks none.
QButtonGroup *radios(QVBoxLayout *into, QWidget *parent, const char *name,
                     const std::vector<PosSettingsOption<int64_t>> &options, int64_t value,
                     const std::function<void(int64_t)> &onChosen) {
    auto *group = new QButtonGroup(parent);
    group->setObjectName(QString::fromLatin1(name));
    for (const auto &o : options) {
        auto *r = new QRadioButton(o.label, parent);
        r->setObjectName(QString::fromLatin1(name) + QStringLiteral(":") + QString::number(o.value));
        r->setCursor(Qt::PointingHandCursor);
        group->addButton(r, static_cast<int>(o.value));
        into->addWidget(r);
        if (o.value == value) r->setChecked(true);
    }
    QObject::connect(group, &QButtonGroup::idClicked, parent, [onChosen](int id) { onChosen(id); });
    return group;
}

QCheckBox *toggle(const QString &title, const QString &line, const char *name, bool on, QVBoxLayout *into,
                  QWidget *parent) {
    auto *box = new QCheckBox(title, parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setChecked(on);
    box->setCursor(Qt::PointingHandCursor);
    box->setStyleSheet(QStringLiteral("QCheckBox { font-weight: 600; }"));
    into->addWidget(box);
    QLabel *l = muted(line, parent);
    l->setContentsMargins(26, 0, 0, 0);
    into->addWidget(l);
    return box;
}

} // namespace

PosSettingsDialog::PosSettingsDialog(PosSettingsDialogModel model, QWidget *parent)
    : QDialog(parent), model_(std::move(model)) {
    setObjectName(QStringLiteral("posSettingsDialog"));
    setWindowTitle(QString::fromLatin1(kTitle));
    const auto c = AppTheme::light().colors();

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, Sp::lg, 0, Sp::lg);
    outer->setSpacing(Sp::md);

    auto *title = new QHBoxLayout;
    title->setContentsMargins(Sp::lg, 0, Sp::md, 0);
    title->setSpacing(Sp::sm);
    auto *icon = new QLabel(this);
    icon->setPixmap(line_icons::pixmap(QStringLiteral("settings"), c.primary, 22, devicePixelRatioF()));
    title->addWidget(icon);
    QLabel *titleText = text(QString::fromLatin1(kTitle), Role::title, this, "posSettingsTitle");
    titleText->setWordWrap(false);
    title->addWidget(titleText, 1);
    close_ = iconButton(QStringLiteral("close"), QStringLiteral("Close"), "posSettingsClose", this);
    connect(close_, &QToolButton::clicked, this, &QDialog::reject);
    title->addWidget(close_);
    outer->addLayout(title);

    auto *rule = new QFrame(this);
    rule->setFrameShape(QFrame::HLine);
    rule->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::hex(c.divider)));
    outer->addWidget(rule);

    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("posSettingsScroll"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setWidgetResizable(true);
    scroll_->setFocusPolicy(Qt::NoFocus);
    content_ = buildContent();
    scroll_->setWidget(content_);
    outer->addWidget(scroll_, 1);

    auto *actions = new QHBoxLayout;
    actions->setContentsMargins(Sp::lg, 0, Sp::lg, 0);
    actions->setSpacing(Sp::sm);
    actions->addStretch(1);
    cancel_ = button(QStringLiteral("Cancel"), Kind::text, "posSettingsCancel", this);
    save_ = button(QStringLiteral("Save Settings"), Kind::filled, "posSettingsSave", this);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(save_, &QPushButton::clicked, this, [this] {
        // The two text areas are read when saving, whatever they signalled.
        model_.footerText = footer_->toPlainText();
        if (onSave_) onSave_(model_);
    });
    actions->addWidget(cancel_);
    actions->addWidget(save_);
    outer->addLayout(actions);

    // The scroll bar sits beside the 540 of content, not over it.
    const int bar = scroll_->verticalScrollBar()->sizeHint().width();
    setFixedWidth(kContentWidth + bar);
    refresh();
}

PosSettingsDialog::~PosSettingsDialog() = default;

QWidget *PosSettingsDialog::section(QVBoxLayout *into, const QString &title) {
    auto *box = new QFrame(content_);
    box->setObjectName(QStringLiteral("posSettingsBox"));
    AppTheme::setCard(box);
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(Sp::lg, Sp::md, Sp::lg, Sp::lg);
    v->setSpacing(Sp::sm);
    QLabel *t = text(title, Role::subtitle, box);
    t->setStyleSheet(QStringLiteral("font-weight: 700;"));
    v->addWidget(t);
    into->addWidget(box);
    return box;
}

QWidget *PosSettingsDialog::buildContent() {
    const auto c = AppTheme::light().colors();
    content_ = new QWidget;
    content_->setObjectName(QStringLiteral("posSettingsContent"));
    content_->setFixedWidth(kContentWidth);
    auto *col = new QVBoxLayout(content_);
    col->setContentsMargins(Sp::lg, Sp::xs, Sp::lg, Sp::sm);
    col->setSpacing(Sp::md);
    const auto boxLayout = [](QWidget *box) { return static_cast<QVBoxLayout *>(box->layout()); };

    // 1. Attached offer.
    QWidget *offer = section(col, QStringLiteral("Attached Offer"));
    QVBoxLayout *ov = boxLayout(offer);
    attachedRow_ = new QWidget(offer);
    attachedRow_->setObjectName(QStringLiteral("attachedOfferRow"));
    auto *ar = new QHBoxLayout(attachedRow_);
    ar->setContentsMargins(0, 0, 0, 0);
    ar->setSpacing(Sp::sm);
    auto *tick = new QLabel(QStringLiteral("✓"), attachedRow_);
    tick->setStyleSheet(QStringLiteral("color: %1; font-weight: 700; font-size: 16px;").arg(AppTheme::hex(c.success)));
    ar->addWidget(tick);
    attachedName_ = text(QString(), Role::body, attachedRow_, "attachedOfferName");
    attachedName_->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(AppTheme::hex(c.success)));
    ar->addWidget(attachedName_, 1);
    QPushButton *remove = button(QStringLiteral("Remove attached offer"), Kind::outlined, "removeAttachedOffer", attachedRow_);
    remove->setStyleSheet(QStringLiteral("QPushButton { color: %1; border-color: %1; }").arg(AppTheme::hex(c.error)));
    connect(remove, &QPushButton::clicked, this, [this] {
        model_.removeAttachedOffer();
        refresh();
        offerEntry_->setFocus();
    });
    ar->addWidget(remove);
    ov->addWidget(attachedRow_);
    ov->addWidget(muted(QStringLiteral("• The attached offer is a preferred coupon. POS still applies the best available "
                                       "offer for each item (product / brand / category)."),
                        offer));
    ov->addWidget(muted(QStringLiteral("• Remove the attached offer here, then click Save Settings."), offer));
    ov->addSpacing(Sp::xs);
    QLabel *attachTitle = text(QStringLiteral("Attach Offer"), Role::label, offer);
    attachTitle->setStyleSheet(QStringLiteral("font-weight: 600;"));
    ov->addWidget(attachTitle);
    ov->addWidget(muted(QStringLiteral("Enter coupon code or predefined offer name to attach to POS orders."), offer));
    auto *entryRow = new QHBoxLayout;
    entryRow->setSpacing(Sp::sm);
    offerEntry_ = lineEdit(QStringLiteral("Enter Offer Name Or Coupon Code"), "offerEntry", offer);
    connect(offerEntry_, &QLineEdit::textChanged, this, [this](const QString &t) { model_.offerEntryText = t; });
    entryRow->addWidget(offerEntry_, 1);
    QPushButton *attach = button(QStringLiteral("Attach"), Kind::tonal, "attachOffer", offer);
    connect(attach, &QPushButton::clicked, this, [this] {
        model_.attachOffer();
        offerEntry_->setText(model_.offerEntryText);
        refresh();
    });
    entryRow->addWidget(attach);
    ov->addLayout(entryRow);

    // 2. Default discount.
    QWidget *disc = section(col, QStringLiteral("Default Discount (%)"));
    QVBoxLayout *dv = boxLayout(disc);
    dv->addWidget(muted(QStringLiteral("Set a default percentage discount for items in POS. If bulk buying or an offer "
                                       "discount is higher, the higher discount will be applied automatically."),
                        disc));
    dv->addWidget(text(QStringLiteral("Default Discount"), Role::label, disc));
    discount_ = lineEdit(QString(), "defaultDiscount", disc);
    discount_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    discount_->setText(model_.discountText);
    addAffix(discount_, QStringLiteral("%"), false);
    connect(discount_, &QLineEdit::textChanged, this, [this](const QString &t) { model_.discountText = t; });
    dv->addWidget(discount_);

    // 3 to 5. Sales type, delivery type, round-off.
    QWidget *sales = section(col, QStringLiteral("Default Sales Type"));
    saleTypes_ = radios(boxLayout(sales), sales, "saleType",
                        {{1, QStringLiteral("Intra-State")}, {2, QStringLiteral("Inter-State")}}, model_.saleType,
                        [this](int64_t v) { model_.saleType = v; });
    auto *exportRadio = new QRadioButton(QStringLiteral("Export (Disabled)"), sales);
    exportRadio->setObjectName(QStringLiteral("saleType:3"));
    exportRadio->setEnabled(false);
    exportRadio->setAutoExclusive(false);
    boxLayout(sales)->addWidget(exportRadio);
    // A stored type that is no choice here shows none checked.
    if (!saleTypes_->checkedButton()) saleTypes_->setExclusive(false);
    connect(saleTypes_, &QButtonGroup::idClicked, this, [this] { saleTypes_->setExclusive(true); });

    QWidget *delivery = section(col, QStringLiteral("Default Delivery Type"));
    deliveryTypes_ = radios(boxLayout(delivery), delivery, "deliveryType",
                            {{1, QStringLiteral("Self Pickup")}, {2, QStringLiteral("Home Delivery")}},
                            model_.deliveryType, [this](int64_t v) { model_.deliveryType = v; });
    if (!deliveryTypes_->checkedButton()) deliveryTypes_->setExclusive(false);
    connect(deliveryTypes_, &QButtonGroup::idClicked, this, [this] { deliveryTypes_->setExclusive(true); });

    QWidget *round = section(col, QStringLiteral("Round Off Type"));
    roundOff_ = radios(boxLayout(round), round, "roundOff", PosSettingsDialogModel::roundOffOptions(),
                       model_.roundOffType, [this](int64_t v) { model_.roundOffType = v; });
    if (!roundOff_->checkedButton()) roundOff_->setExclusive(false);
    connect(roundOff_, &QButtonGroup::idClicked, this, [this] { roundOff_->setExclusive(true); });

    // 6. Customers' default billing.
    QWidget *billing = section(col, QStringLiteral("Customers Default Billing"));
    QVBoxLayout *bv = boxLayout(billing);
    country_ = new PosDropdownButtonFormField<QString>(InputDecoration{QStringLiteral("Select Customer Country"), {}, {}, {}},
                                                       billing);
    country_->setObjectName(QStringLiteral("defaultCountry"));
    {
        std::vector<PosDropdownItem<QString>> list;
        for (const CountryDataInfo &ci : geo_constants::countries()) list.push_back({ci.code, ci.label()});
        country_->setItems(std::move(list));
    }
    country_->setOnChanged([this](std::optional<QString> code) {
        if (!code) return;
        for (const CountryDataInfo &ci : geo_constants::countries()) {
            if (ci.code == *code) model_.chooseCountry(ci);
        }
        refresh();
    });
    bv->addWidget(country_);
    state_ = new PosDropdownButtonFormField<QString>(
        InputDecoration{QStringLiteral("Select State"), QStringLiteral("Select State"), {}, {}}, billing);
    state_->setObjectName(QStringLiteral("defaultState"));
    state_->setOnChanged([this](std::optional<QString> code) {
        std::optional<StateDataInfo> chosen;
        for (const StateDataInfo &s : model_.stateList()) {
            if (code && s.code == *code) chosen = s;
        }
        model_.chooseState(chosen);
        refresh();
    });
    bv->addWidget(state_);
    noStates_ = muted(QStringLiteral("No states list for this country"), billing, "noStatesList");
    bv->addWidget(noStates_);

    // 7. Custom payment methods.
    QWidget *custom = new QFrame(content_);
    custom->setObjectName(QStringLiteral("posSettingsBox"));
    AppTheme::setCard(static_cast<QFrame *>(custom));
    auto *cv = new QVBoxLayout(custom);
    cv->setContentsMargins(Sp::lg, Sp::md, Sp::lg, Sp::lg);
    cv->setSpacing(Sp::sm);
    auto *head = new QHBoxLayout;
    QLabel *customTitle = text(QStringLiteral("Add Predefined Custom Payment Methods."), Role::subtitle, custom);
    customTitle->setStyleSheet(QStringLiteral("font-weight: 700;"));
    head->addWidget(customTitle, 1);
    QToolButton *helpButton = glyphButton(QStringLiteral("?"), QStringLiteral("What is this?"), "customMethodsHelp", custom);
    connect(helpButton, &QToolButton::clicked, this, [this] {
        model_.helpShown = !model_.helpShown;
        refresh();
    });
    head->addWidget(helpButton);
    cv->addLayout(head);
    help_ = muted(QStringLiteral("Sometimes, you may need to add a custom payment method while creating an order. You can "
                                 "create a named template (e.g., \"My Current Account QR\", \"Employee A's Account\", "
                                 "\"Mobile Number: 98765XXXXX\", etc.) to easily remember where the payment should be "
                                 "received and how."),
                  custom, "customMethodsHelpText");
    cv->addWidget(help_);
    customRows_ = new QWidget(custom);
    customRowsLayout_ = new QVBoxLayout(customRows_);
    customRowsLayout_->setContentsMargins(0, 0, 0, 0);
    customRowsLayout_->setSpacing(Sp::sm);
    cv->addWidget(customRows_);
    col->addWidget(custom);

    // 8. Terminal and receipt.
    QWidget *terminal = section(col, QStringLiteral("Terminal & Receipt Preferences"));
    QVBoxLayout *tv = boxLayout(terminal);
    tv->setSpacing(Sp::md);
    payment_ = new PosDropdownButtonFormField<QString>(InputDecoration{QStringLiteral("Default Payment Method"), {}, {}, {}},
                                                       terminal);
    payment_->setObjectName(QStringLiteral("defaultPayment"));
    payment_->setOnChanged([this](std::optional<QString> v) {
        if (v) model_.defaultPayment = *v;
        refreshPayments();
    });
    tv->addWidget(payment_);
    tax_ = new PosDropdownButtonFormField<QString>(InputDecoration{QStringLiteral("Default Tax Slab for Items"), {}, {}, {}},
                                                   terminal);
    tax_->setObjectName(QStringLiteral("defaultTaxSlab"));
    {
        std::vector<PosDropdownItem<QString>> list;
        for (const auto &o : model_.taxOptions()) list.push_back({taxValue(o.value), o.label});
        tax_->setItems(std::move(list));
    }
    tax_->setValue(taxValue(model_.defaultTaxId));
    tax_->setOnChanged([this](std::optional<QString> v) {
        if (!v) return;
        model_.defaultTaxId = v->isEmpty() ? std::nullopt : std::optional<int64_t>(v->toLongLong());
        tax_->setValue(*v);
    });
    tv->addWidget(tax_);
    tv->addWidget(text(QStringLiteral("Default Packaging Cost (₹)"), Role::label, terminal));
    packaging_ = lineEdit(QString(), "defaultPackaging", terminal);
    packaging_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    packaging_->setText(model_.packagingText);
    addAffix(packaging_, QStringLiteral("₹ "), true);
    connect(packaging_, &QLineEdit::textChanged, this, [this](const QString &t) { model_.packagingText = t; });
    tv->addWidget(packaging_);

    QLabel *printerTitle = text(QStringLiteral("Default Invoice Printer"), Role::label, terminal);
    printerTitle->setStyleSheet(QStringLiteral("font-weight: 600;"));
    tv->addWidget(printerTitle);
    tv->addWidget(muted(QStringLiteral("Choose your preferred printer to avoid switching printers every time."), terminal));
    printer_ = new PosDropdownButtonFormField<QString>(InputDecoration{}, terminal);
    printer_->setObjectName(QStringLiteral("defaultPrinter"));
    printer_->setItems(items(model_.printerOptions()));
    printer_->setValue(model_.printerOptions()[static_cast<size_t>(model_.shownPrinterIndex())].value);
    printer_->setOnChanged([this](std::optional<QString> v) {
        if (!v) return;
        model_.choosePrinter(*v);
        printer_->setValue(*v);
    });
    tv->addWidget(printer_);
    paper_ = new PosDropdownButtonFormField<QString>(InputDecoration{QStringLiteral("Paper Size && Format"), {}, {}, {}},
                                                     terminal);
    paper_->setObjectName(QStringLiteral("paperSize"));
    paper_->setItems(items(PosSettingsDialogModel::paperOptions()));
    paper_->setValue(model_.paperSize);
    paper_->setOnChanged([this](std::optional<QString> v) {
        if (!v) return;
        model_.paperSize = *v;
        paper_->setValue(*v);
    });
    tv->addWidget(paper_);
    directPrint_ = toggle(QStringLiteral("Direct Silent Print"),
                          QStringLiteral("Instantly print to default printer without preview popup"), "directPrint",
                          model_.directPrint, tv, terminal);
    connect(directPrint_, &QCheckBox::toggled, this, [this](bool on) { model_.directPrint = on; });
    autoPrint_ = toggle(QStringLiteral("Auto-print Receipt on Sale"),
                        QStringLiteral("Automatically prints or opens in-app preview on checkout"), "autoPrint",
                        model_.autoPrint, tv, terminal);
    connect(autoPrint_, &QCheckBox::toggled, this, [this](bool on) { model_.autoPrint = on; });
    workspace_ = new PosDropdownButtonFormField<QString>(InputDecoration{QStringLiteral("Held / Floor workspace"), {}, {}, {}},
                                                         terminal);
    workspace_->setObjectName(QStringLiteral("holdWorkspace"));
    workspace_->setItems(items(PosSettingsDialogModel::workspaceOptions()));
    workspace_->setValue(model_.holdWorkspace);
    workspace_->setOnChanged([this](std::optional<QString> v) {
        if (!v) return;
        model_.holdWorkspace = *v;
        workspace_->setValue(*v);
    });
    tv->addWidget(workspace_);
    tv->addWidget(muted(QStringLiteral("Floor mode: tap Floor button for tables/seats (1 seat = 1 bill)."), terminal));
    tv->addWidget(text(QStringLiteral("Receipt Footer Message"), Role::label, terminal));
    footer_ = new QPlainTextEdit(terminal);
    footer_->setObjectName(QStringLiteral("receiptFooter"));
    footer_->setPlainText(model_.footerText);
    footer_->setTabChangesFocus(true);
    const int line = footer_->fontMetrics().lineSpacing();
    footer_->setFixedHeight(2 * line + 2 * Sp::md);
    connect(footer_, &QPlainTextEdit::textChanged, this, [this] { model_.footerText = footer_->toPlainText(); });
    tv->addWidget(footer_);

    rebuildCustomRows(-1);
    return content_;
}

std::vector<QLineEdit *> PosSettingsDialog::customRowFields() const {
    std::vector<QLineEdit *> out;
    for (int i = 0; i < customRowsLayout_->count(); ++i) {
        QWidget *row = customRowsLayout_->itemAt(i)->widget();
        if (auto *f = row ? row->findChild<QLineEdit *>(QStringLiteral("customMethod")) : nullptr) out.push_back(f);
    }
    return out;
}

QAbstractButton *PosSettingsDialog::saveButton() const { return save_; }

void PosSettingsDialog::rebuildCustomRows(int focusRow) {
    while (QLayoutItem *item = customRowsLayout_->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    const int n = static_cast<int>(model_.customMethodRows.size());
    QLineEdit *focusTarget = nullptr;
    for (int i = 0; i < n; ++i) {
        auto *row = new QWidget(customRows_);
        row->setObjectName(QStringLiteral("customMethodRow"));
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(Sp::xs);
        QLineEdit *f = lineEdit(QStringLiteral("e.g. My Current Account QR / UPI Number"), "customMethod", row);
        f->setText(model_.customMethodRows[static_cast<size_t>(i)]);
        connect(f, &QLineEdit::textEdited, this, [this, i](const QString &t) {
            if (i < static_cast<int>(model_.customMethodRows.size())) model_.customMethodRows[static_cast<size_t>(i)] = t;
            refreshPayments();
        });
        h->addWidget(f, 1);
        if (model_.rowsRemovable()) {
            QToolButton *rm = glyphButton(QStringLiteral("−"), QStringLiteral("Remove this method"), "removeCustomMethod", row);
            connect(rm, &QToolButton::clicked, this, [this, i] {
                model_.removeCustomRow(i);
                rebuildCustomRows(std::max(0, i - 1));
                refresh();
            });
            h->addWidget(rm);
        }
        // The fields line up: rows above the last leave the add button's room free.
        if (i != n - 1) h->addSpacing(AppTheme::Size::control + Sp::xs);
        if (i == n - 1) {
            QToolButton *add = glyphButton(QStringLiteral("+"), QStringLiteral("Add a method"), "addCustomMethod", row);
            connect(add, &QToolButton::clicked, this, [this] {
                model_.addCustomRow();
                rebuildCustomRows(static_cast<int>(model_.customMethodRows.size()) - 1);
                refresh();
            });
            h->addWidget(add);
        }
        customRowsLayout_->addWidget(row);
        // Shown now, not on the next turn of the loop, so the focus and Tab can reach it.
        if (customRows_->isVisible()) row->show();
        if (i == focusRow) focusTarget = f;
    }
    if (focusTarget) focusTarget->setFocus(Qt::OtherFocusReason);
}

void PosSettingsDialog::refreshPayments() {
    payment_->setItems(items(model_.paymentOptions()));
    payment_->setValue(model_.defaultPayment);
}

void PosSettingsDialog::refresh() {
    attachedRow_->setVisible(!model_.attachedOfferName.isEmpty());
    attachedName_->setText(model_.attachedOfferName);
    country_->setValue(model_.country().code);
    std::vector<PosDropdownItem<QString>> states;
    for (const StateDataInfo &s : model_.stateList()) states.push_back({s.code, s.label()});
    const bool hasStates = !states.empty();
    state_->setItems(std::move(states));
    state_->setValue(model_.state() ? std::optional<QString>(model_.state()->code) : std::nullopt);
    state_->setVisible(hasStates);
    noStates_->setVisible(!hasStates);
    help_->setVisible(model_.helpShown);
    refreshPayments();
    orderTabs();
}

void PosSettingsDialog::orderTabs() {
    if (!content_ || !content_->layout()) return;
    content_->layout()->activate();
    for (QWidget *w = customRows_; w && w != content_; w = w->parentWidget()) {
        if (w->layout()) w->layout()->activate();
    }
    std::vector<QWidget *> chain;
    chain.push_back(close_);
    std::vector<std::pair<QPoint, QWidget *>> inside;
    for (QWidget *w : content_->findChildren<QWidget *>()) {
        if (w->focusPolicy() == Qt::NoFocus || !(w->focusPolicy() & Qt::TabFocus) || w->isHidden()) continue;
        if (!w->isEnabled() || w->focusProxy() || w->testAttribute(Qt::WA_DeleteOnClose)) continue;
        bool hiddenAncestor = false;
        for (QWidget *p = w->parentWidget(); p && p != content_; p = p->parentWidget()) hiddenAncestor |= p->isHidden();
        if (hiddenAncestor) continue;
        if (qobject_cast<QScrollBar *>(w)) continue;
        inside.push_back({w->mapTo(content_, QPoint(0, 0)), w});
    }
    std::stable_sort(inside.begin(), inside.end(), [](const auto &a, const auto &b) {
        const int dy = a.first.y() - b.first.y();
        // Controls of one line (a field and its buttons) go left to right.
        if (std::abs(dy) > 8) return dy < 0;
        return a.first.x() < b.first.x();
    });
    for (const auto &[pos, w] : inside) chain.push_back(w);
    chain.push_back(cancel_);
    chain.push_back(save_);
    for (size_t i = 1; i < chain.size(); ++i) QWidget::setTabOrder(chain[i - 1], chain[i]);
}

void PosSettingsDialog::fitHeight(int available) {
    const int margin = 48;
    const int chrome = sizeHint().height() - scroll_->sizeHint().height();
    const int wanted = chrome + content_->sizeHint().height() + 4;
    setFixedHeight(std::max(320, std::min(wanted, available - margin)));
}

void PosSettingsDialog::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    if (event->spontaneous()) return;
    QWidget *host = parentWidget() ? parentWidget()->window() : nullptr;
    fitHeight(host ? host->height() : 800);
    orderTabs();
    if (host) move(host->geometry().center() - QPoint(width() / 2, height() / 2));
    discount_->setFocus(Qt::OtherFocusReason);
}

namespace pos_settings_save {

QCoro::Task<void> run(PosSettingsDialogModel model, QPointer<QDialog> dialog, Steps steps) {
    try {
        // 1. The working values into the screen's record.
        const PosSettings record = model.savedRecord(steps.currentRecord ? steps.currentRecord() : PosSettings{});
        if (steps.setRecord) steps.setRecord(record);
        // 2. The row and its backup.
        bool saved = false;
        if (steps.save) saved = co_await steps.save(record);
        // 3. The server's hold workspace; the local choice stands either way.
        if (steps.pushHoldWorkspace) {
            try {
                co_await steps.pushHoldWorkspace(record.holdWorkspace);
            } catch (...) {
            }
        }
        // 4. The print preferences.
        if (steps.savePrinterSettings) co_await steps.savePrinterSettings(model.printChoice());
        // 5. The record as stored.
        PosSettings reloaded = record;
        if (steps.load) reloaded = co_await steps.load();
        if (steps.setRecord) steps.setRecord(reloaded);
        // 6. Only for a dialog still shown.
        if (!dialog || !dialog->isVisible()) co_return;
        dialog->accept();
        if (steps.applyToBill) steps.applyToBill(reloaded);
        if (steps.showMessage) steps.showMessage(PosSettingsDialogModel::savedMessage(saved, reloaded));
    } catch (...) {
        crash_log::logUncaught(crash_log::describe(std::current_exception()));
    }
}

} // namespace pos_settings_save
