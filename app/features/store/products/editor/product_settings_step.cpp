/*
 * Builds the settings page of the product editor as a fresh widget tree drawn from the editor's
 * form. Controls write into that form and then ask the page to rebuild, so the screen is a
 * snapshot and conditional cards come and go with the next build. Settings that are edited
 * elsewhere show a card whose button goes through openOnlineEditor, which turns the store and
 * product ids into an address and opens it, or shows a toast. Click handlers outlive the build and
 * reach the page through a QPointer.
 */
#include "features/store/products/editor/product_settings_step.h"

#include "core/theme/app_theme.h"
#include "core/widgets/line_icons.h"
#include "features/session/website_address.h"
#include "features/store/products/editor/product_edit_fields.h"
#include "features/store/products/editor/product_edit_page.h"
#include "features/store/products/editor/product_edit_step_body.h"
#include "features/store/products/editor/product_price_step.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace fields = product_edit_fields;

namespace product_settings_step {

namespace {

// The wording of one card, held as pointers to string literals, so the constants below can be
// constexpr and nothing has to be freed.
struct OnlineCard {
    const char *title;
    const char *text;
    const char *icon;
};

// The title is also part of the card's object name, so rewording it changes what a lookup by name
// has to ask for: this one becomes "onlineCard:Manage collections on website".
constexpr OnlineCard kCollections{"Manage collections on website",
                                  "Collection lists need the live website. Open Step 7 online, then Sync All.",
                                  "grid_view"};
constexpr OnlineCard kRelated{"Manage related products on website",
                              "Related product picker needs live catalog search on the website.", "swap"};
constexpr OnlineCard kBulk{"Manage bulk discounts on website",
                           "Bulk discount bands are edited on the website Step 7, then synced.", "percent"};
constexpr OnlineCard kSchedule{"Available from (schedule)",
                               "Coming Soon / Unavailable schedule + return/age/documents still sync from website Step 7.",
                               "clock"};
constexpr OnlineCard kReturns{"Return / replacement / age / documents",
                              "Return period, restocking/cancellation charges, age restriction, and required documents "
                              "are managed on the website (same as Form 7).",
                              "settings"};

// Pale yellow with an amber border: the icon, the title and the "Online required" badge,
// the text, and "Open on website".
QWidget *onlineOnlyCard(ProductEditPage &editor, const OnlineCard &card) {
    const QString title = QString::fromUtf8(card.title);
    // Two nested frames because a widget has one object name: the outer one carries the name made
    // from the title, the inner one the fixed name that the style sheet selects on.
    auto *frame = new QFrame;
    frame->setObjectName(onlineCardName(title));
    frame->setAttribute(Qt::WA_StyledBackground);
    auto *inner = new QFrame(frame);
    inner->setObjectName(QStringLiteral("onlineOnlyCard"));
    // Selecting by object name keeps the background and border on this frame; a bare QFrame rule
    // would also hit the labels inside, since QLabel derives from QFrame.
    inner->setStyleSheet(QStringLiteral("QFrame#onlineOnlyCard { background: #FFFDE7; border: 1px solid #FFB300; "
                                        "border-radius: %1px; } QFrame#onlineOnlyCard QLabel { color: #5D4037; }"
                                        "QLabel#onlineBadge { background: %2; color: white; border-radius: 9px; "
                                        "padding: 1px 8px; font-weight: 600; }")
                             .arg(AppTheme::Radius::md)
                             .arg(AppTheme::hex(AppTheme::light().colors().warning)));
    auto *outer = new QVBoxLayout(frame);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(inner);
    auto *column = new QVBoxLayout(inner);
    column->setContentsMargins(AppTheme::Spacing::md, AppTheme::Spacing::md, AppTheme::Spacing::md, AppTheme::Spacing::md);
    column->setSpacing(AppTheme::Spacing::sm);
    auto *head = new QHBoxLayout;
    head->setSpacing(AppTheme::Spacing::sm);
    auto *icon = new QLabel;
    icon->setPixmap(line_icons::pixmap(QString::fromLatin1(card.icon), QColor(0xE6, 0x51, 0x00), 20));
    head->addWidget(icon);
    auto *heading = fields::boldLabel(title);
    heading->setObjectName(QStringLiteral("onlineCardTitle"));
    head->addWidget(heading, 1);
    auto *badge = new QLabel(QStringLiteral("Online required"));
    badge->setObjectName(QStringLiteral("onlineBadge"));
    head->addWidget(badge, 0, Qt::AlignVCenter);
    column->addLayout(head);
    column->addWidget(fields::caption(QString::fromUtf8(card.text)));
    auto *open = new QPushButton(line_icons::icon(QStringLiteral("open_in_browser"), AppTheme::light().colors().primary, 18),
                                 QStringLiteral("Open on website"));
    open->setObjectName(QString::fromLatin1(kOpenOnWebsite));
    AppTheme::setButtonKind(open, AppTheme::ButtonKind::outlined);
    QPointer<ProductEditPage> page(&editor);
    QObject::connect(open, &QPushButton::clicked, open, [page] {
        if (page) openOnlineEditor(*page);
    });
    auto *buttonRow = new QHBoxLayout;
    buttonRow->addWidget(open);
    buttonRow->addStretch(1);
    column->addLayout(buttonRow);
    return frame;
}

// Returns a box without a parent; it gets its owner when it is added to a layout that belongs to a
// widget. Both boxes of the step share one object name, which is what the border rule matches.
QFrame *borderedBox() {
    auto *box = new QFrame;
    box->setObjectName(QStringLiteral("settingsBox"));
    box->setStyleSheet(QStringLiteral("QFrame#settingsBox { border: 1px solid %1; border-radius: %2px; }")
                           .arg(AppTheme::hex(AppTheme::light().colors().outline))
                           .arg(AppTheme::Radius::md));
    return box;
}

} // namespace

QString statusRadioName(int status) { return QStringLiteral("settingsStatus_%1").arg(status); }
QString onlineCardName(const QString &title) { return QStringLiteral("onlineCard:") + title; }

// Takes plain values instead of the editor. A missing id, 0 and -5 give no address; the test for a
// value comes first because the comparison dereferences the optional.
std::optional<std::string> onlineEditorAddress(const std::string &baseOrigin, int64_t storeId,
                                               std::optional<int64_t> productId) {
    // A product saved only here carries a local id the website has never heard of.
    if (!productId || *productId < 1) return std::nullopt;
    // For product 42 the part added to the store's dashboard path is "/Edit-Product/42/7"; the
    // final 7 picks the step.
    return website_address::join(
        baseOrigin, website_address::storeDashboardPath(storeId, "/Edit-Product/" + std::to_string(*productId) + "/7"));
}

// Both failures end in a toast and leave the form as it is: without an address nothing is opened,
// and if opening fails the message ends with the address, so the user can still read it.
void openOnlineEditor(ProductEditPage &editor) {
    const std::optional<std::string> address =
        onlineEditorAddress(website_address::baseOriginFor(&editor), editor.storeId(), editor.effectiveId());
    if (!address) {
        editor.toast(kSaveFirst);
        return;
    }
    // A browser that declines and one that cannot start look the same from here.
    if (!website_address::open(*address)) editor.toast(kCouldNotOpen + *address);
}

QWidget *buildSettingsStep(ProductEditPage &editor) {
    ProductEditForm &form = editor.form();
    QPointer<ProductEditPage> page(&editor);
    // Filled in by stepColumn through its last argument, so it can be used from that call on.
    QVBoxLayout *column = nullptr;
    QWidget *content = fields::stepColumn(
        "productSettingsStep",
        QStringLiteral("Optional: collections, related products, return policy, age filter, and more."), "settingsIntro",
        &column);
    // Refers to the widget by object name and not by pointer, because the tick box does not exist
    // yet at this point; toggleRow gives it the same name further down.
    content->setProperty(product_edit_steps::kFirstFocusProperty, QString::fromLatin1(kHideOnOutOfStockBox));

    // One tick-box row: the title in bold with its info under it, a divider after it, and
    // under a ticked row its online-only card.
    auto *rows = borderedBox();
    auto *rowColumn = new QVBoxLayout(rows);
    rowColumn->setContentsMargins(AppTheme::Spacing::md, AppTheme::Spacing::sm, AppTheme::Spacing::md, AppTheme::Spacing::sm);
    rowColumn->setSpacing(AppTheme::Spacing::sm);
    // The pointer to member lets one lambda serve five different flags. The lambda itself captures
    // by reference and ends with this function; the click handler inside it lives longer, so it
    // copies the page pointer and the member pointer.
    const auto toggleRow = [&](const QString &title, const QString &info, bool ProductEditForm::*field,
                               const OnlineCard *card, const char *name) {
        QCheckBox *box = fields::tickBox(title, form.*field,
                                         [page, field](bool on) {
                                             if (!page) return;
                                             // The form is written before the rebuild, because the
                                             // rebuild reads the tick and the card from it.
                                             page->form().*field = on;
                                             page->rebuild();
                                         },
                                         name);
        QFont bold = box->font();
        bold.setBold(true);
        box->setFont(bold);
        rowColumn->addWidget(box);
        QLabel *line = fields::caption(info);
        line->setContentsMargins(26, 0, 0, 0);
        rowColumn->addWidget(line);
        // A row passed without a card stays plain even when ticked. With one, ticking "Add Related
        // Products" sets addRelatedProducts, the rebuild comes through here again and the kRelated
        // card now appears under the row.
        if (card && form.*field) rowColumn->addWidget(onlineOnlyCard(editor, *card));
        rowColumn->addWidget(fields::divider());
    };
    toggleRow(QStringLiteral("Hide On Out Of Stock"),
              QStringLiteral("When enabled this product is hidden from your store when stock is 0."),
              &ProductEditForm::hideOnOutOfStock, nullptr, kHideOnOutOfStockBox);
    toggleRow(QStringLiteral("Add To Showcase"), QStringLiteral("Shown on store home under Showcase as a featured product."),
              &ProductEditForm::showcase, nullptr, kShowcaseBox);
    toggleRow(QStringLiteral("Add to Collections"),
              QStringLiteral("Show this product in a collection on your store home page (optional)."),
              &ProductEditForm::addToCollections, &kCollections, kCollectionsBox);
    toggleRow(QStringLiteral("Add Related Products"), QStringLiteral("Show related products on this product page."),
              &ProductEditForm::addRelatedProducts, &kRelated, kRelatedBox);
    toggleRow(QStringLiteral("Add Bulk Buying Discounts"),
              QStringLiteral("Discounts based on how many items the customer purchases."),
              &ProductEditForm::addBulkDiscounts, &kBulk, kBulkDiscountsBox);
    column->addWidget(rows);

    auto *status = borderedBox();
    auto *statusColumn = new QVBoxLayout(status);
    statusColumn->setContentsMargins(AppTheme::Spacing::md, AppTheme::Spacing::md, AppTheme::Spacing::md, AppTheme::Spacing::md);
    statusColumn->setSpacing(AppTheme::Spacing::sm);
    statusColumn->addWidget(fields::boldLabel(QStringLiteral("Product Status")));
    struct Status {
        int value;
        const char *title, *line;
    };
    // The values are what productStatus stores and also the suffix of the radio's name. A stored
    // value outside 0 to 2 would leave the three radios unselected, since each is compared with
    // the form.
    const Status statuses[] = {{0, "None", ""},
                               {1, "Mark as Coming Soon", "Buyers can see but cannot order"},
                               {2, "Mark as temporarily unavailable", "Visible but not orderable until turned off"}};
    for (const Status &s : statuses) {
        // A copy of the number for the handler, which is still there after the statuses array has
        // gone out of scope.
        const int value = s.value;
        statusColumn->addWidget(product_price_step::radioTile(QString::fromUtf8(s.title), QString::fromUtf8(s.line),
                                                              form.productStatus == value,
                                                              [page, value] {
                                                                  if (!page) return;
                                                                  page->form().productStatus = value;
                                                                  page->rebuild();
                                                              },
                                                              statusRadioName(value)));
    }
    // Any status other than 0 brings up the schedule card, so choosing 1 adds it on the rebuild
    // and going back to 0 removes it.
    if (form.productStatus != 0) statusColumn->addWidget(onlineOnlyCard(editor, kSchedule));
    column->addWidget(status);
    // Added whatever the form holds, because no field of this step governs it.
    column->addWidget(onlineOnlyCard(editor, kReturns));
    return content;
}

} // namespace product_settings_step
