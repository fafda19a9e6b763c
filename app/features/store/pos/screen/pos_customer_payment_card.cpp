/*
 * Lays out the payment side of a bill once, in the constructor, and from then on keeps it current
 * from the controller's bill. Data goes round in one direction: an edit by the cashier goes to the
 * controller, its changed() signal runs refresh(), and refresh() writes the bill back into the
 * widgets. The edits listen to clicked and textEdited, which Qt sends for user actions and not for
 * setChecked() or setText(), so a refresh cannot start another edit. Payment splits are rows by
 * position, and refreshSplits() adds or drops rows at the end until their number matches the bill.
 */
#include "features/store/pos/screen/pos_customer_payment_card.h"

#include "core/theme/app_theme.h"
#include "core/utils/async.h"
#include "core/utils/money_format.h"
#include "core/widgets/enter_to_next.h"
#include "core/widgets/pickers/pos_dropdown.h"
#include "features/store/pos/bill/pos_money.h"
#include "features/store/pos/sale/pos_sale_controller.h"
#include "features/store/pos/screen/pos_sale_widgets.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

using SaleIcon = pos_sale_widgets::Icon;

namespace {

// Serves both as the method stored in a split and as the dropdown entry for it. The name the
// cashier types is kept apart, in the split's customName.
const QString kCustom = QStringLiteral("Custom");

// The style is bound to the object name, so the border and fill stay on this frame and are not
// inherited by the labels and ticks inside it.
QFrame *tintedBox(QWidget *parent, const QString &name, const QColor &border, const QColor &fill) {
    auto *f = new QFrame(parent);
    f->setObjectName(name);
    f->setStyleSheet(QStringLiteral("#%1 { background: %2; border: 1px solid %3; border-radius: 8px; }")
                         .arg(name, AppTheme::hex(fill), AppTheme::hex(border)));
    return f;
}

// Gives an opaque colour: alpha 0 is white, 255 is the colour itself, and values between mix the
// two. A channel of 55 with alpha 51 becomes 255 - 200 * 51 / 255 = 215.
QColor tint(const QColor &c, int alpha) {
    QColor out = c;
    out.setAlpha(alpha);
    // Flattened on white, so nested widgets do not darken it twice.
    return QColor(255 - (255 - c.red()) * alpha / 255, 255 - (255 - c.green()) * alpha / 255,
                  255 - (255 - c.blue()) * alpha / 255);
}

} // namespace

// The widgets of one payment split. The pointers do not own anything: Qt deletes the widgets
// through their parents, and the editors go with frame. The first row has no rule, so that pointer
// stays null there. methodValues remembers the entries last given to the dropdown, so they are set
// again only when the list differs.
struct PosCustomerPaymentCard::SplitRow {
    QWidget *frame = nullptr;
    QFrame *rule = nullptr;
    PosDropdownButton<QString> *method = nullptr;
    QLineEdit *customName = nullptr;
    QLineEdit *amount = nullptr;
    QToolButton *remove = nullptr;
    std::vector<QString> methodValues;
};

QString PosCustomerPaymentCard::placeOrderText(double netPayable, bool placing) {
    if (placing) return QStringLiteral("PROCESSING SALE...");
    return QStringLiteral("PLACE ORDER (") + MoneyFormat::inr(netPayable) + QStringLiteral(")  [F8]");
}

// With paymentOnly the second strip line and the two buttons are not built, so code that touches
// them has to check the mode first. A null controller is allowed: nothing is connected, refresh()
// returns at once and the value labels stay empty.
PosCustomerPaymentCard::PosCustomerPaymentCard(PosSaleController *controller, bool paymentOnly, QWidget *parent)
    : QFrame(parent), controller_(controller), paymentOnly_(paymentOnly) {
    setObjectName(QStringLiteral("posCustomerPaymentCard"));
    AppTheme::setCard(this);
    const auto colors = AppTheme::light().colors();
    // Set on the card and not on each rule, so separators made later for new split rows pick up
    // the style by their object name.
    setStyleSheet(QStringLiteral("#posSplitRule { background: %1; border: none; }"
                                 "QCheckBox { font-size: 13px; font-weight: 600; }")
                      .arg(AppTheme::hex(colors.divider)));
    auto *outer = new QVBoxLayout(this);
    const int pad = paymentOnly ? AppTheme::Spacing::md : AppTheme::Spacing::lg;
    outer->setContentsMargins(pad, pad, pad, pad);
    outer->setSpacing(AppTheme::Spacing::sm + 2);

    // 1. The strip.
    QFrame *strip = tintedBox(this, QStringLiteral("posBilledStrip"), tint(colors.primary, 60), colors.primaryContainer);
    auto *sl = new QVBoxLayout(strip);
    sl->setContentsMargins(AppTheme::Spacing::md, AppTheme::Spacing::sm, AppTheme::Spacing::md, AppTheme::Spacing::sm);
    sl->setSpacing(2);
    if (paymentOnly) {
        sl->addWidget(pos_sale_widgets::label(QStringLiteral("PAYMENT"), strip, 12, 700, colors.onPrimaryContainer));
        strip1_ = pos_sale_widgets::label(QString(), strip, 13, 600, colors.onPrimaryContainer);
        sl->addWidget(strip1_);
    } else {
        strip1_ = pos_sale_widgets::label(QString(), strip, 14, 700, colors.onPrimaryContainer);
        strip2_ = pos_sale_widgets::label(QString(), strip, 12, 500, colors.onSurfaceMuted);
        sl->addWidget(strip1_);
        sl->addWidget(strip2_);
    }
    strip1_->setObjectName(QStringLiteral("posBilledTo"));
    strip1_->setWordWrap(true);
    outer->addWidget(strip);
    // An empty place between the strip and the wallet. It takes no widget until setCustomerCard()
    // hands one in.
    customerHost_ = new QVBoxLayout;
    customerHost_->setContentsMargins(0, 0, 0, 0);
    outer->addLayout(customerHost_);

    // 2. Gift wallet.
    walletCard_ = tintedBox(this, QStringLiteral("posGiftWalletCard"), tint(colors.success, 90), tint(colors.success, 18));
    auto *wl = new QHBoxLayout(walletCard_);
    wl->setContentsMargins(AppTheme::Spacing::md, AppTheme::Spacing::sm, AppTheme::Spacing::md, AppTheme::Spacing::sm);
    walletTick_ = new QCheckBox(walletCard_);
    walletTick_->setObjectName(QStringLiteral("posUseGiftWallet"));
    auto *wt = new QVBoxLayout;
    wt->setSpacing(1);
    wt->addWidget(pos_sale_widgets::label(QStringLiteral("Gift Wallet Available"), walletCard_, 13, 700, colors.success));
    walletBalance_ = pos_sale_widgets::label(QString(), walletCard_, 12, 500, colors.onSurfaceMuted);
    wt->addWidget(walletBalance_);
    walletApplied_ = pos_sale_widgets::label(QString(), walletCard_, 14, 700, colors.success);
    wl->addWidget(walletTick_);
    wl->addLayout(wt, 1);
    wl->addWidget(walletApplied_);
    outer->addWidget(walletCard_);

    // 3. Customer credit.
    ccCard_ = tintedBox(this, QStringLiteral("posCreditCard"), colors.outline, colors.surfaceVariant);
    auto *cl = new QVBoxLayout(ccCard_);
    cl->setContentsMargins(AppTheme::Spacing::md, AppTheme::Spacing::sm, AppTheme::Spacing::md, AppTheme::Spacing::sm);
    cl->setSpacing(3);
    cl->addWidget(pos_sale_widgets::label(QStringLiteral("CC (Customer Credit)"), ccCard_, 13, 700, colors.onSurface));
    auto *ccRow = new QHBoxLayout;
    ccLimit_ = pos_sale_widgets::label(QString(), ccCard_, 12, 600, colors.onSurface);
    ccAvailable_ = pos_sale_widgets::label(QString(), ccCard_, 12, 600, colors.success);
    ccOutstanding_ = pos_sale_widgets::label(QString(), ccCard_, 12, 600, colors.error);
    ccRow->addWidget(ccLimit_);
    ccRow->addStretch(1);
    ccRow->addWidget(ccAvailable_);
    ccRow->addStretch(1);
    ccRow->addWidget(ccOutstanding_);
    cl->addLayout(ccRow);
    cl->addWidget(pos_sale_widgets::label(QStringLiteral("Uncheck 100% Advance below to sell on credit."), ccCard_, 11,
                                          400, colors.onSurfaceMuted));
    outer->addWidget(ccCard_);

    // 4. Advance and credit.
    auto *adv = new QWidget(this);
    auto *al = new QVBoxLayout(adv);
    al->setContentsMargins(0, 0, 0, 0);
    al->setSpacing(AppTheme::Spacing::xs);
    fullAdvance_ = new QCheckBox(QStringLiteral("100% Full Payment / Advance"), adv);
    fullAdvance_->setObjectName(QStringLiteral("posFullAdvance"));
    al->addWidget(fullAdvance_);
    auto *advHint = pos_sale_widgets::label(QStringLiteral("Uncheck if customer wants to pay partially or buy on credit"),
                                            adv, 11, 400, colors.onSurfaceMuted);
    advHint->setContentsMargins(26, 0, 0, 0);
    al->addWidget(advHint);
    // Groups all that matters only when the bill is not paid in full, so refresh() can hide the
    // credit tick and both money boxes with one call.
    partial_ = new QWidget(adv);
    auto *pl = new QVBoxLayout(partial_);
    pl->setContentsMargins(0, AppTheme::Spacing::xs, 0, 0);
    pl->setSpacing(AppTheme::Spacing::xs);
    onCredit_ = new QCheckBox(QStringLiteral("Put remaining on CC (udhari)"), partial_);
    onCredit_->setObjectName(QStringLiteral("posRemainingOnCredit"));
    pl->addWidget(onCredit_);
    auto *creditHint = pos_sale_widgets::label(
        QStringLiteral("Off = COD / collect later (no handshake). On = customer credit (handshake or OTP)."), partial_,
        11, 400, colors.onSurfaceMuted);
    creditHint->setWordWrap(true);
    creditHint->setContentsMargins(26, 0, 0, 0);
    pl->addWidget(creditHint);
    auto *boxes = new QHBoxLayout;
    boxes->setSpacing(AppTheme::Spacing::sm);
    // Made without a parent. The layout of advContent takes it over, and moneyBox() then moves
    // advContent into its box, which settles ownership.
    advance_ = new QLineEdit;
    advance_->setObjectName(QStringLiteral("posAdvance"));
    advance_->setValidator(pos_sale_widgets::unsignedDecimalValidator(advance_));
    advance_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // The surrounding box draws the border, so the field gives up its own. The focus state is
    // named as well, otherwise a themed focus border could come back inside the box.
    advance_->setStyleSheet(QStringLiteral("QLineEdit, QLineEdit:focus { border: none; background: transparent;"
                                           " padding: 0; font-size: 15px; font-weight: 700; }"));
    enter_to_next::bindArrowFieldTraversal(advance_);
    auto *advContent = new QWidget;
    auto *acl = new QHBoxLayout(advContent);
    acl->setContentsMargins(0, 0, 0, 0);
    acl->setSpacing(2);
    acl->addWidget(pos_sale_widgets::label(QStringLiteral("₹ "), advContent, 15, 700, colors.onSurfaceMuted));
    acl->addWidget(advance_, 1);
    QFrame *advanceBox = nullptr;
    boxes->addWidget(moneyBox(QStringLiteral("Paying Amount Now (Advance)"), nullptr, advContent, &advanceBox), 1);
    // Both money boxes share one object name, which works because each carries its own style
    // sheet. This one has fixed colours; the remainder box gets its colours in refresh(), as they
    // follow the credit tick.
    advanceBox->setStyleSheet(QStringLiteral("#posMoneyBox { background: %1; border: 1px solid %2; border-radius: 8px; }")
                                  .arg(AppTheme::hex(colors.surface), AppTheme::hex(colors.primary)));
    remainderValue_ = pos_sale_widgets::label(QString(), nullptr, 15, 700);
    remainderValue_->setObjectName(QStringLiteral("posRemainderValue"));
    // The title starts empty and its label is kept, because refresh() words it by whether the
    // remainder goes on credit or is collected later.
    boxes->addWidget(moneyBox(QString(), &remainderLabel_, remainderValue_, &remainderBox_), 1);
    pl->addLayout(boxes);
    al->addWidget(partial_);
    outer->addWidget(adv);

    // 5. Payment splits.
    auto *splits = tintedBox(this, QStringLiteral("posSplitsTable"), colors.divider, colors.surface);
    auto *spl = new QVBoxLayout(splits);
    spl->setContentsMargins(AppTheme::Spacing::md, AppTheme::Spacing::sm, AppTheme::Spacing::md, AppTheme::Spacing::sm);
    spl->setSpacing(AppTheme::Spacing::xs);
    auto *sh = new QHBoxLayout;
    payableNow_ = pos_sale_widgets::label(QString(), splits, 13, 700, colors.onSurface);
    payableNow_->setObjectName(QStringLiteral("posPayableNow"));
    addMethod_ = new QPushButton(QStringLiteral("Add More Method"), splits);
    addMethod_->setObjectName(QStringLiteral("posAddMethod"));
    AppTheme::setButtonKind(addMethod_, AppTheme::ButtonKind::text);
    addMethod_->setIcon(pos_sale_widgets::icon(SaleIcon::add, colors.primary, 14));
    // In a dialog a push button is auto-default, and Enter in a field could press it. Turning that
    // off keeps Enter from adding a split; the two large buttons below do the same.
    addMethod_->setAutoDefault(false);
    sh->addWidget(payableNow_);
    sh->addStretch(1);
    sh->addWidget(addMethod_);
    spl->addLayout(sh);
    splitsLayout_ = new QVBoxLayout;
    // No spacing here, since every row brings its own 5 pixel margins above and below, and the
    // separators sit directly between them.
    splitsLayout_->setSpacing(0);
    spl->addLayout(splitsLayout_);
    outer->addWidget(splits);

    // 6, 7. Delivered and the note.
    delivered_ = new QCheckBox(QStringLiteral("Mark As Delivered"), this);
    delivered_->setObjectName(QStringLiteral("posMarkAsDelivered"));
    outer->addWidget(delivered_);
    note_ = new QLineEdit(this);
    note_->setObjectName(QStringLiteral("posOrderNote"));
    note_->setPlaceholderText(QStringLiteral("Order Note / Remarks (Optional)"));
    outer->addWidget(note_);

    // 8. The buttons.
    if (!paymentOnly) {
        auto *buttons = new QHBoxLayout;
        buttons->setSpacing(AppTheme::Spacing::sm);
        estimate_ = new QPushButton(QStringLiteral("ESTIMATE"), this);
        estimate_->setObjectName(QStringLiteral("posEstimate"));
        AppTheme::setButtonKind(estimate_, AppTheme::ButtonKind::outlined);
        estimate_->setMinimumHeight(46);
        estimate_->setAutoDefault(false);
        placeOrder_ = new QPushButton(this);
        placeOrder_->setObjectName(QStringLiteral("posPlaceOrder"));
        AppTheme::setButtonKind(placeOrder_, AppTheme::ButtonKind::filled);
        placeOrder_->setMinimumHeight(46);
        placeOrder_->setIconSize(QSize(18, 18));
        placeOrder_->setAutoDefault(false);
        placeOrder_->setStyleSheet(QStringLiteral("QPushButton { font-size: 14px; }"));
        buttons->addWidget(estimate_, 1);
        buttons->addWidget(placeOrder_, 2);
        outer->addLayout(buttons);
        connect(estimate_, &QPushButton::clicked, this, [this] {
            // The hook is asked again at the click, because the button's visibility only reflects
            // the last refresh.
            if (controller_ && controller_->companionHooks().hasSaveEstimate()) {
                async::detached(controller_->companionHooks().confirmSaveEstimate(controller_));
            }
        });
        connect(placeOrder_, &QPushButton::clicked, this, [this] {
            if (controller_) async::detached(controller_->placeOrder());
        });
    }
    outer->addStretch(1);

    // Edits.
    connect(walletTick_, &QCheckBox::clicked, this, [this](bool on) {
        if (!controller_) return;
        // Flag and payment amount change within one edit, and the flag goes first so that
        // syncPaymentAmount() works on the new state.
        controller_->editBill([on](PosSaleModel &m) {
            m.useGiftWallet = on;
            m.syncPaymentAmount();
        });
    });
    connect(fullAdvance_, &QCheckBox::clicked, this, [this](bool on) {
        if (!controller_) return;
        // Turning it off starts from paying the whole remainder now.
        controller_->editBill([on](PosSaleModel &m) {
            m.fullAdvance = on;
            // This runs for ticking as well as unticking. With 1000 payable and 250 taken from the
            // gift wallet the advance becomes 750; the lower bound of 0 keeps it from going
            // negative should the wallet part exceed the payable amount.
            m.advanceController = pos_money::fixed2(std::max(0.0, m.netPayable() - m.giftWalletApplied()));
            m.syncPaymentAmount();
        });
        if (!on) controller_->setCustomerSectionExpanded(true);
    });
    connect(onCredit_, &QCheckBox::clicked, this, [this](bool on) {
        if (!controller_) return;
        controller_->editBill([on](PosSaleModel &m) {
            m.remainingOnCredit = on;
            m.syncPaymentAmount();
        });
    });
    // The advance travels as typed text and is not parsed here, unlike the split amounts, which
    // are stored as numbers.
    connect(advance_, &QLineEdit::textEdited, this, [this](const QString &t) {
        if (controller_) controller_->setAdvanceController(t);
    });
    connect(addMethod_, &QPushButton::clicked, this, [this] {
        if (!controller_) return;
        // The new split starts with amount 0, so the sum of the splits stays as it was until the
        // cashier types an amount. The other splits are not rebalanced.
        controller_->editBill([](PosSaleModel &m) { m.paymentSplits.push_back(PaymentSplit{QStringLiteral("UPI"), 0, {}}); });
    });
    connect(delivered_, &QCheckBox::clicked, this, [this](bool on) {
        if (controller_) controller_->setMarkAsDelivered(on);
    });
    connect(note_, &QLineEdit::textEdited, this, [this](const QString &t) {
        if (controller_) controller_->setOrderNoteController(t);
    });

    // The explicit refresh() after this is needed because the bill may already hold data, and no
    // changed() has arrived yet to show it.
    if (controller) connect(controller, &PosSaleController::changed, this, &PosCustomerPaymentCard::refresh);
    refresh();
}

// Defaulted here and not in the class, because the rows are held by unique_ptr and SplitRow is a
// complete type only in this file.
PosCustomerPaymentCard::~PosCustomerPaymentCard() = default;

// Builds a small title above a bordered box and puts content into that box, which becomes its
// parent, so content must not be null and may arrive without a parent. titleOut and boxOut are
// optional and hand back the parts a caller wants to change later. The returned wrapper still has
// to be added to a layout.
QWidget *PosCustomerPaymentCard::moneyBox(const QString &title, QLabel **titleOut, QWidget *content, QFrame **boxOut) {
    const auto colors = AppTheme::light().colors();
    auto *w = new QWidget(this);
    auto *l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(3);
    auto *t = pos_sale_widgets::label(title, w, 11, 700, colors.onSurfaceMuted);
    l->addWidget(t);
    if (titleOut) *titleOut = t;
    auto *box = new QFrame(w);
    box->setObjectName(QStringLiteral("posMoneyBox"));
    box->setFixedHeight(40);
    auto *bl = new QHBoxLayout(box);
    bl->setContentsMargins(AppTheme::Spacing::sm, 0, AppTheme::Spacing::sm, 0);
    content->setParent(box);
    bl->addWidget(content);
    l->addWidget(box);
    if (boxOut) *boxOut = box;
    return w;
}

// Handing in the same card again does nothing. A replaced card is only hidden: it keeps its place
// in the layout, where a hidden widget takes no room, and is not deleted. Adding a card makes this
// widget its parent. Null just hides the current one. The closing refresh() settles whether the
// new card shows, which in the full layout depends on the bill having a customer.
void PosCustomerPaymentCard::setCustomerCard(QWidget *card) {
    if (customerCard_ == card) return;
    if (customerCard_) customerCard_->hide();
    customerCard_ = card;
    if (card) customerHost_->addWidget(card);
    refresh();
}

// This and the three getters below return null for an index outside the current rows. Do not keep
// the pointers: refreshSplits() deletes the widgets of rows that are no longer needed.
PosDropdownButton<QString> *PosCustomerPaymentCard::splitMethod(int i) const {
    return i >= 0 && i < splitRowCount() ? splits_[i]->method : nullptr;
}
QLineEdit *PosCustomerPaymentCard::splitCustomName(int i) const {
    return i >= 0 && i < splitRowCount() ? splits_[i]->customName : nullptr;
}
QLineEdit *PosCustomerPaymentCard::splitAmount(int i) const {
    return i >= 0 && i < splitRowCount() ? splits_[i]->amount : nullptr;
}
QToolButton *PosCustomerPaymentCard::splitRemove(int i) const {
    return i >= 0 && i < splitRowCount() ? splits_[i]->remove : nullptr;
}

// Can be called at any time and repeatedly, as it derives everything from the current bill and
// changes nothing in it. Without a controller the widgets keep what they last showed.
void PosCustomerPaymentCard::refresh() {
    if (!controller_) return;
    const auto colors = AppTheme::light().colors();
    const PosSaleModel &m = controller_->bill();
    const auto &customer = m.customer;

    if (paymentOnly_) {
        strip1_->setVisible(customer.has_value());
        strip1_->setText(customer ? QStringLiteral("Billed To: ") + customer->name : QString());
    } else {
        const bool wholesale = controller_->saleChannel() == QStringLiteral("wholesale");
        if (wholesale) {
            const auto &store = controller_->buyerStore();
            // A store whose name is absent or not text still counts as a store: the prefix is
            // shown with nothing after it, not the walk-in wording.
            strip1_->setText(store ? QStringLiteral("Buyer Store: ") + QString::fromStdString(json_util::asText(json_util::get(*store, "name")).value_or(""))
                                   : QStringLiteral("Buyer Store: Walk-in (No Zentora Store)"));
        } else {
            strip1_->setText(customer ? QStringLiteral("Billed To: %1 (+%2 %3)")
                                            .arg(customer->name, customer->dialingCode, customer->phone)
                                      : QStringLiteral("Billed To: Walk-in Customer"));
        }
        strip2_->setText((wholesale ? QStringLiteral("Wholesale") : QStringLiteral("Retail")) + QStringLiteral(" · ") +
                         PosSaleModel::salesTypeLabel(m.saleType) + QStringLiteral(" · ") +
                         (m.deliveryType == 1 ? QStringLiteral("Self Pickup") : QStringLiteral("Home Delivery")));
        if (customerCard_) customerCard_->setVisible(customer.has_value());
    }

    // Needs a customer and a balance above zero, so a wallet with exactly 0 hides the whole
    // section, tick included.
    walletCard_->setVisible(customer && customer->walletBalance > 0);
    // The labels are left alone without a customer. Their old figures are not visible then, as
    // both surrounding cards are hidden in that case.
    if (customer) {
        walletBalance_->setText(QStringLiteral("Available Balance: ") + MoneyFormat::inr(customer->walletBalance));
        ccLimit_->setText(QStringLiteral("LIMIT: ") + MoneyFormat::inr(customer->ccLimit));
        ccAvailable_->setText(QStringLiteral("AVAILABLE: ") + MoneyFormat::inr(customer->ccAvailable));
        ccOutstanding_->setText(QStringLiteral("OUTSTANDING: ") + MoneyFormat::inr(customer->ccOutstanding));
    }
    walletTick_->setChecked(m.useGiftWallet);
    walletApplied_->setVisible(m.useGiftWallet);
    walletApplied_->setText(QStringLiteral("- ") + MoneyFormat::inr(m.giftWalletApplied()));
    ccCard_->setVisible(customer && customer->ccEnabled);

    fullAdvance_->setChecked(m.fullAdvance);
    partial_->setVisible(!m.fullAdvance);
    onCredit_->setChecked(m.remainingOnCredit);
    pos_sale_widgets::refreshText(advance_, m.advanceController);
    // One box stands for two kinds of remainder. On credit it takes the error colour and
    // ccAmount(), otherwise the warning colour and codAmount(); title, value and frame must all
    // follow the same flag.
    const QColor accent = m.remainingOnCredit ? colors.error : colors.warning;
    remainderLabel_->setText(m.remainingOnCredit ? QStringLiteral("Paid via CC (Cash Credit debit)")
                                                 : QStringLiteral("COD / Remaining (collect later)"));
    remainderValue_->setText(MoneyFormat::inr(m.remainingOnCredit ? m.ccAmount() : m.codAmount()));
    pos_sale_widgets::setLabelStyle(remainderValue_, 15, 700, accent);
    // The same accent gives a pale fill and a stronger border: a channel of 0 becomes 233 with
    // alpha 22 and 135 with alpha 120.
    pos_sale_widgets::setOwnStyleSheet(
        remainderBox_, QStringLiteral("#posMoneyBox { background: %1; border: 1px solid %2; border-radius: 8px; }")
                           .arg(AppTheme::hex(tint(accent, 22)), AppTheme::hex(tint(accent, 120))));

    payableNow_->setText(QStringLiteral("Payable Now: ") + MoneyFormat::inr(m.payableNow()));
    refreshSplits();

    delivered_->setChecked(controller_->markAsDelivered());
    pos_sale_widgets::refreshText(note_, controller_->orderNoteController());

    // The estimate button is built together with this one, so the single test covers both; in the
    // payment-only layout neither exists.
    if (placeOrder_) {
        const bool placing = controller_->placing();
        placeOrder_->setText(placeOrderText(m.netPayable(), placing));
        // Keeps a second click from starting another order while the first is still being placed.
        placeOrder_->setEnabled(!placing);
        // The tag names the icon now wanted, so the icon is rendered again only when placing
        // starts or ends and not on every refresh.
        if (pos_sale_widgets::showsNew(placeOrder_, "shownIcon", placing ? QStringLiteral("ring") : QStringLiteral("tick")))
            placeOrder_->setIcon(pos_sale_widgets::icon(placing ? SaleIcon::ring : SaleIcon::tick,
                                                        placing ? colors.disabled : colors.onPrimary, 18));
        estimate_->setVisible(controller_->companionHooks().hasSaveEstimate());
        estimate_->setEnabled(!placing && !m.cart.empty());
    }
}

// Appends one row of widgets for the split at index, which must equal the current number of rows.
// The handlers and object names keep that index for good. This holds because rows are added and
// dropped only at the end, so a row never changes position; what moves is the data shown in it.
PosCustomerPaymentCard::SplitRow *PosCustomerPaymentCard::makeSplitRow(int index) {
    const auto colors = AppTheme::light().colors();
    auto row = std::make_unique<SplitRow>();
    SplitRow *r = row.get();
    // The separator belongs to the row below it and so disappears with that row. The first row
    // needs none.
    if (index > 0) {
        r->rule = new QFrame(this);
        r->rule->setObjectName(QStringLiteral("posSplitRule"));
        r->rule->setFixedHeight(1);
        splitsLayout_->addWidget(r->rule);
        r->rule->show();
    }
    r->frame = new QWidget(this);
    auto *h = new QHBoxLayout(r->frame);
    h->setContentsMargins(0, 5, 0, 5);
    h->setSpacing(AppTheme::Spacing::sm);
    r->method = new PosDropdownButton<QString>(r->frame);
    r->method->setObjectName(QStringLiteral("pos_pay_method_%1").arg(index));
    r->method->setDense(true);
    r->method->setMinimumWidth(150);
    r->customName = new QLineEdit(r->frame);
    r->customName->setObjectName(QStringLiteral("pos_pay_custom_%1").arg(index));
    r->customName->setProperty("dense", true);
    r->customName->setPlaceholderText(QStringLiteral("Method name"));
    r->customName->setFixedWidth(100);
    r->amount = pos_sale_widgets::prefixedMoneyField(r->frame, QStringLiteral("pos_pay_%1").arg(index));
    r->amount->setFixedWidth(110);
    r->amount->setValidator(pos_sale_widgets::unsignedDecimalValidator(r->amount));
    // Down and Right to the next field, Up and Left to the previous one.
    enter_to_next::bindArrowFieldTraversal(r->amount);
    r->remove = new QToolButton(r->frame);
    r->remove->setObjectName(QStringLiteral("pos_pay_remove_%1").arg(index));
    r->remove->setIcon(pos_sale_widgets::icon(SaleIcon::remove, colors.error, 16));
    r->remove->setToolTip(QStringLiteral("Remove"));
    r->remove->setFixedSize(28, 28);
    h->addWidget(r->method, 1);
    h->addWidget(r->customName);
    h->addWidget(r->amount);
    h->addWidget(r->remove);
    splitsLayout_->addWidget(r->frame);
    // Rows are often made while the card is already on screen, and Qt does not make a child added
    // to a visible parent visible by itself at once.
    r->frame->show();

    // The bounds check here and in the handlers below covers a row whose split has already left
    // the bill. A cleared choice is stored as CASH, so the method does not become empty.
    r->method->setOnChanged([this, index](std::optional<QString> method) {
        if (!controller_) return;
        controller_->editBill([&](PosSaleModel &m) {
            if (index < static_cast<int>(m.paymentSplits.size())) {
                m.paymentSplits[index].method = method.value_or(QStringLiteral("CASH"));
            }
        });
    });
    connect(r->customName, &QLineEdit::textEdited, this, [this, index](const QString &t) {
        if (!controller_) return;
        controller_->editBill([&](PosSaleModel &m) {
            if (index < static_cast<int>(m.paymentSplits.size())) m.paymentSplits[index].customName = t;
        });
    });
    connect(r->amount, &QLineEdit::textEdited, this, [this, index](const QString &t) {
        if (!controller_) return;
        controller_->editBill([&](PosSaleModel &m) {
            if (index < static_cast<int>(m.paymentSplits.size())) m.paymentSplits[index].amount = MoneyFormat::parse(t);
        });
    });
    // The last split cannot be removed, so a bill that has one keeps at least one. Only the model
    // changes here. Removing the middle one of CASH, UPI and CARD leaves CASH and CARD: the
    // refresh then drops the third row, and the second row shows CARD.
    connect(r->remove, &QToolButton::clicked, this, [this, index] {
        if (!controller_) return;
        controller_->editBill([&](PosSaleModel &m) {
            if (m.paymentSplits.size() > 1 && index < static_cast<int>(m.paymentSplits.size())) {
                m.paymentSplits.erase(m.paymentSplits.begin() + index);
            }
        });
    });
    // The row moves into the list but the object itself stays where it is, so r remains valid for
    // the caller.
    splits_.push_back(std::move(row));
    return r;
}

// Works in three steps: match the number of rows to the bill, fill every row, then renew the Tab
// order if rows came or went. It uses the controller unchecked, so it relies on refresh() having
// tested it.
void PosCustomerPaymentCard::refreshSplits() {
    const PosSaleModel &m = controller_->bill();
    const int n = static_cast<int>(m.paymentSplits.size());
    bool changed = false;
    while (splitRowCount() > n) {
        std::unique_ptr<SplitRow> last = std::move(splits_.back());
        splits_.pop_back();
        // Deleting the separator and the frame is enough, as the editors are children of the
        // frame. deleteLater() is needed because this can run inside the click of the very remove
        // button being deleted; hiding first takes the row off the screen at once.
        for (QWidget *w : {static_cast<QWidget *>(last->rule), last->frame}) {
            if (!w) continue;
            w->hide();
            w->deleteLater();
        }
        changed = true;
    }
    while (splitRowCount() < n) {
        makeSplitRow(splitRowCount());
        changed = true;
    }

    // Put together on each call because the custom methods come from the bill's settings and may
    // change. The order here is the order in the dropdown, with the custom entry last.
    std::vector<PosDropdownItem<QString>> items{{QStringLiteral("CASH"), QStringLiteral("Cash")},
                                                {QStringLiteral("UPI"), QStringLiteral("QR / UPI")},
                                                {QStringLiteral("CARD"), QStringLiteral("Credit/Debit Card")}};
    for (const std::string &name : m.settings.customPaymentMethods) {
        const QString q = QString::fromStdString(name);
        items.push_back({q, q});
    }
    items.push_back({kCustom, QStringLiteral("+ Custom")});
    std::vector<QString> values;
    for (const auto &it : items) values.push_back(it.value);

    for (int i = 0; i < n; ++i) {
        SplitRow &r = *splits_[i];
        const PaymentSplit &s = m.paymentSplits[i];
        // A new row has an empty list and therefore always gets its entries. For the others an
        // unchanged list is skipped, which spares the dropdown a rebuild on every keystroke
        // elsewhere in the bill.
        if (r.methodValues != values) {
            r.method->setItems(items);
            r.methodValues = values;
        }
        // A method that is not among the entries, say "Voucher" after it was taken out of the
        // settings, is displayed as the custom entry while the split keeps its own value. The name
        // field goes by the stored method, not by what the dropdown displays.
        const bool known = std::find(values.begin(), values.end(), s.method) != values.end();
        r.method->setValue(known ? s.method : kCustom);
        r.customName->setVisible(s.method == kCustom);
        pos_sale_widgets::refreshText(r.customName, s.customName);
        pos_sale_widgets::refreshText(r.amount, pos_money::fixed2(s.amount));
        // Mirrors the rule in the click handler: with a single split there is nothing to remove.
        r.remove->setVisible(n >= 2);
    }
    if (changed) {
        // Qt puts new widgets at the end of the Tab chain, so a later row would otherwise come
        // after the note and the buttons. The chain is rebuilt link by link from the add button,
        // each call placing one widget right behind the previous one, so the order of the calls
        // matters. Tab skips hidden fields such as an unused method name.
        QWidget *previous = addMethod_;
        for (auto &r : splits_) {
            for (QWidget *w : {static_cast<QWidget *>(r->method), static_cast<QWidget *>(r->customName),
                               static_cast<QWidget *>(r->amount), static_cast<QWidget *>(r->remove)}) {
                QWidget::setTabOrder(previous, w);
                previous = w;
            }
        }
        // The controls below the splits are linked again behind the last row. With no rows at all,
        // previous is still the add button and the chain stays whole.
        QWidget::setTabOrder(previous, delivered_);
        QWidget::setTabOrder(delivered_, note_);
        if (estimate_) {
            QWidget::setTabOrder(note_, estimate_);
            QWidget::setTabOrder(estimate_, placeOrder_);
        }
    }
}
