/*
 * Runs the one-page form that creates a product, either as a page of its own or inside the sale
 * screen's dialog. Inputs write into form_, and rebuild() carries form_, lookups_, errors_ and
 * saving_ to the widgets, so code that changes these calls rebuild() afterwards. save() checks the
 * form and then takes one of two paths: savePos stores the product together with its queued create
 * and hands it to the bill, while saveCatalog goes through the mutation helper and then offers a
 * label. The page can be destroyed during a wait, so its coroutines hold a QPointer to it and test
 * that before touching members again.
 */
#include "features/store/products/quick_add/product_quick_add_page.h"

#include "core/theme/app_theme.h"
#include "core/utils/async.h"
#include "core/utils/errors.h"
#include "core/widgets/app_navigator.h"
#include "core/widgets/app_snack_bar.h"
#include "core/widgets/busy_indicator.h"
#include "core/widgets/pickers/catalog_add_icon_button.h"
#include "core/widgets/enter_to_next.h"
#include "core/widgets/flow_layout.h"
#include "core/widgets/focus_keys.h"
#include "core/widgets/line_icons.h"
#include "core/widgets/pickers/popup_list.h"
#include "core/widgets/pickers/pos_dropdown.h"
#include "core/widgets/product_image_editor.h"
#include "core/widgets/responsive_page_body.h"
#include "core/widgets/pickers/searchable_id_picker.h"
#include "data/local/app_database.h"
#include "data/local/catalog_category_helpers.h"
#include "data/local/catalog_repository.h"
#include "data/local/product_image_service.h"
#include "data/sync/catalog_sync_service.h"
#include "features/session/auth_controller.h"
#include "features/session/store_session_controller.h"
#include "features/store/catalog/category_leaf_picker.h"
#include "features/store/labels/product_label_print_helper.h"
#include "features/store/products/editor/product_edit_fields.h"
#include "features/store/products/editor/product_named_add_dialog.h"
#include "features/sync/app_controllers.h"
#include "features/sync/mutation_helper.h"
#include "platform/file_dialogs.h"
#include "platform/platform_services.h"

#include <QDateTime>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace fields = product_edit_fields;
namespace quick = product_quick_add;

namespace {

// One function for the whole process, shared by every page. While it is empty it tests as false,
// and printLabel uses the real helper.
ProductQuickAddPage::LabelPrint &labelPrintOverride() {
    static ProductQuickAddPage::LabelPrint print;
    return print;
}

// The override replaces the helper entirely: the early co_return keeps a label from being printed
// by both.
QCoro::Task<void> printLabel(QPointer<QWidget> context, LocalProduct product, int64_t storeId, QString storeName) {
    if (const auto &print = labelPrintOverride()) {
        co_await print(std::move(context), std::move(product), storeId, std::move(storeName));
        co_return;
    }
    co_await ProductLabelPrintHelper::printForProduct(std::move(context), std::move(product), storeId,
                                                      std::move(storeName));
}

QLabel *cardTitle(const QString &text) {
    auto *label = new QLabel(text);
    // Plain text keeps Qt from reading markup into a title.
    label->setTextFormat(Qt::PlainText);
    AppTheme::setTextRole(label, AppTheme::TextRole::subtitle);
    return label;
}

// A white card with its numbered title over `body`.
QFrame *card(const char *name, const QString &title, QLayout *body, QWidget *titleTrailing = nullptr) {
    // Made without a parent, like the widgets inside it; the layouts they are added to reparent
    // them once the whole tree hangs under the page.
    auto *frame = new QFrame;
    frame->setObjectName(QString::fromLatin1(name));
    AppTheme::setCard(frame);
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(AppTheme::Spacing::lg, AppTheme::Spacing::md, AppTheme::Spacing::lg, AppTheme::Spacing::lg);
    column->setSpacing(AppTheme::Spacing::md);
    auto *head = new QHBoxLayout;
    head->addWidget(cardTitle(title));
    head->addStretch(1);
    if (titleTrailing) head->addWidget(titleTrailing);
    column->addLayout(head);
    column->addLayout(body);
    return frame;
}

QHBoxLayout *row() {
    auto *line = new QHBoxLayout;
    line->setSpacing(AppTheme::Spacing::md);
    return line;
}

// A picker with its add button level with the picker's field (below the label).
QWidget *withAddButton(QWidget *picker, CatalogAddIconButton *button) {
    auto *holder = new QWidget;
    auto *line = new QHBoxLayout(holder);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(AppTheme::Spacing::sm);
    line->addWidget(picker, 1, Qt::AlignTop);
    auto *column = new QVBoxLayout;
    // The top margin steps over the picker's label, by the label font's pixel size plus the medium
    // spacing, so the button starts about where the input does. It depends on the picker being
    // aligned to the top.
    column->setContentsMargins(0, AppTheme::pixelSize(AppTheme::TextRole::label) + AppTheme::Spacing::md, 0, 0);
    column->addWidget(button);
    column->addStretch(1);
    line->addLayout(column);
    return holder;
}

// Enter or Return on a focused button presses it (the form's buttons are no defaults).
void pressOnEnter(QAbstractButton *button) {
    // Strong focus lets both Tab and a click reach the button, which the key handler below needs.
    button->setFocusPolicy(Qt::StrongFocus);
    // Inside a QDialog a push button is an auto-default button unless told otherwise, and Enter in
    // a text field could then press it. Clearing both flags leaves Enter in the fields free for
    // moving on to the next one.
    if (auto *push = qobject_cast<QPushButton *>(button)) {
        push->setAutoDefault(false);
        push->setDefault(false);
    }
    QPointer<QAbstractButton> guard(button);
    focus_keys::setKeyHandler(button, [guard](QKeyEvent *e) {
        if (!guard || (e->key() != Qt::Key_Return && e->key() != Qt::Key_Enter)) return false;
        // A disabled button is not clicked, yet the key still counts as handled, so Enter on it
        // triggers nothing else.
        if (guard->isEnabled()) guard->click();
        return true;
    });
}

bool hasRowWithId(const std::vector<Json> &rows, std::optional<int64_t> id) {
    // Needed because two empty optionals compare equal: without this line a missing id would match
    // any row whose own id cannot be read.
    if (!id) return false;
    for (const Json &r : rows)
        if (json_util::asIntLoose(json_util::get(r, "id")) == id) return true;
    return false;
}

// Gives the empty text when there is no controller, when no store has this id and when the store
// has no name, so callers need no separate error path.
QString storeNameOf(AuthController *auth, int64_t storeId) {
    if (!auth) return {};
    for (const SellerStore &s : auth->stores())
        if (s.id == storeId) return QString::fromStdString(s.name.value_or(std::string()));
    return {};
}

// The product an id of the catalog went to after pushes moved it; the id itself otherwise.
QCoro::Task<int64_t> followedProductId(int64_t storeId, int64_t id) {
    auto job = AppDatabase::instance().run(
        [storeId, id](sqldb::SqlExec &ex) { return CatalogRepository::followProductMoveIn(ex, storeId, id); });
    co_return co_await job;
}

// Started detached, so it may run after the page is gone. It takes its arguments by value and
// touches no page member, and it reads auth once, before its first wait.
QCoro::Task<void> uploadPhotosInBackground(QPointer<AuthController> auth, int64_t storeId, int64_t productId) {
    try {
        if (!auth) co_return;
        CatalogSyncService sync{DesktopStoreApi(auth->api())};
        co_await sync.uploadPhotos(storeId, productId);
    } catch (...) {
        // The photos stay pending; the next sync uploads them.
    }
}

// Copies each photo into the product's folder; one that fails is skipped.
QCoro::Task<int> attachPhotos(int64_t productId, QStringList paths, int64_t storeId) {
    ProductImageService service;
    int added = 0;
    for (const QString &path : paths) {
        try {
            co_await service.addLocalFile(productId, path.toStdString(), storeId);
            // Counted after the wait, so a photo that throws is not included: three paths with a
            // failing second one return 2. Callers use the count to decide whether there is
            // anything to upload.
            ++added;
        } catch (...) {
        }
    }
    co_return added;
}

} // namespace

// The click starts addNamed without anyone waiting for it. The closure holds a QPointer and not a
// bare `this`, so a call after the page's end does nothing.
CatalogAddIconButton *ProductQuickAddPage::addButton(CatalogLookup table, const QString &label, const char *name) {
    QPointer<ProductQuickAddPage> self(this);
    auto *button = new CatalogAddIconButton(label, [self, table] {
        if (self) async::detached(self->addNamed(table));
    });
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

// Acts on the whole process and not on one page. Passing an empty function brings the real label
// helper back.
void ProductQuickAddPage::setLabelPrint(LabelPrint print) { labelPrintOverride() = std::move(print); }

ProductQuickAddPage::ProductQuickAddPage(int64_t storeId, Options options, QWidget *parent)
    : QWidget(parent), storeId_(storeId), options_(std::move(options)) {
    setObjectName(QString::fromLatin1(kPageKey));
    // A blank name or barcode from the caller is ignored and the form's own default stays;
    // otherwise the trimmed text is used, so "  Tea " opens as "Tea".
    if (options_.initialName && !options_.initialName->trimmed().isEmpty())
        form_.name = options_.initialName->trimmed();
    if (options_.initialBarcode && !options_.initialBarcode->trimmed().isEmpty())
        form_.sku = options_.initialBarcode->trimmed();
    // The snapshot hasUnsavedChanges() compares with. Taken after the prefill, so a name or
    // barcode handed in by the sale screen does not count as something the user typed.
    opened_ = form_;

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(AppTheme::Spacing::lg);
    // A braced list is evaluated from left to right, so the cards are built and stacked in the
    // order written here.
    for (QWidget *c : {buildItemDetailsCard(), buildPricingCard(), buildTaxCard(), buildInventoryCard(),
                       buildImagesCard()})
        column->addWidget(c);

    auto *outer = new QVBoxLayout;
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    QWidget *body = nullptr;
    // In the dialog only the cards scroll; the title line and the save bar sit outside the scroll
    // area and stay in view. On the page the title, cards and large button form one body.
    if (fromPos()) {
        auto *inner = new QWidget;
        auto *innerColumn = new QVBoxLayout(inner);
        innerColumn->setContentsMargins(0, 0, 0, 0);
        innerColumn->setSpacing(0);
        auto *title = buildTitleLine();
        innerColumn->addWidget(title);
        auto *scroll = new QScrollArea;
        scroll->setObjectName(QStringLiteral("quickAddScroll"));
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        // Replaces the zero margins set above, because the scroll area reaches the dialog's edges
        // and the cards need their own distance from them.
        column->setContentsMargins(AppTheme::Spacing::lg, AppTheme::Spacing::md, AppTheme::Spacing::lg,
                                   AppTheme::Spacing::lg);
        scroll->setWidget(content);
        innerColumn->addWidget(scroll, 1);
        auto *bar = new QWidget;
        bar->setObjectName(QStringLiteral("quickAddPosBar"));
        bar->setAttribute(Qt::WA_StyledBackground);
        // Selecting by object name keeps the bar's colour from spreading to the button inside it.
        bar->setStyleSheet(QStringLiteral("QWidget#quickAddPosBar { background: %1; }")
                               .arg(AppTheme::hex(AppTheme::light().colors().appBar)));
        auto *barLine = new QHBoxLayout(bar);
        barLine->setContentsMargins(AppTheme::Spacing::lg, AppTheme::Spacing::md, AppTheme::Spacing::lg,
                                    AppTheme::Spacing::md);
        barLine->addWidget(buildLargeSaveButton());
        innerColumn->addWidget(bar);
        body = inner;
    } else {
        auto *inner = new QWidget;
        auto *innerColumn = new QVBoxLayout(inner);
        innerColumn->setContentsMargins(0, 0, 0, 0);
        innerColumn->setSpacing(AppTheme::Spacing::lg);
        innerColumn->addWidget(buildTitleLine());
        innerColumn->addWidget(content);
        innerColumn->addWidget(buildLargeSaveButton());
        innerColumn->addStretch(1);
        body = new ResponsivePageBody(inner, QMargins(AppTheme::Spacing::xl, AppTheme::Spacing::lg, AppTheme::Spacing::xl,
                                                      AppTheme::Spacing::xl));
    }
    outer->addWidget(new EnterToNextScope(body, /*autofocusFirstInput=*/true, /*arrowTraversal=*/false));
    setLayout(outer);
    // Must come after all the builders: rebuild() uses the pickers, checked fields, tax radios and
    // save buttons without testing them for null.
    rebuild();
    // A constructor cannot wait, so the lists load in the background; the form is already usable,
    // and loadLookups() calls rebuild() when it ends.
    async::detached(loadLookups());
}

ProductQuickAddPage::~ProductQuickAddPage() = default;

const std::vector<Json> &ProductQuickAddPage::lookupRows(CatalogLookup table) const {
    switch (table) {
    case CatalogLookup::units: return lookups_.units;
    case CatalogLookup::brands: return lookups_.brands;
    case CatalogLookup::categories: return lookups_.categories;
    }
    // Reached only by a value outside the three lookups above; it gives the function a return on
    // every path.
    return lookups_.units;
}

// ---- Building ---------------------------------------------------------------------------

QWidget *ProductQuickAddPage::buildTitleLine() {
    const auto &c = AppTheme::light().colors();
    auto *line = new QWidget;
    line->setObjectName(QStringLiteral("quickAddTitleLine"));
    auto *layout = new QHBoxLayout(line);
    layout->setContentsMargins(fromPos() ? AppTheme::Spacing::md : 0, AppTheme::Spacing::sm,
                               fromPos() ? AppTheme::Spacing::lg : 0, AppTheme::Spacing::sm);
    layout->setSpacing(AppTheme::Spacing::sm);
    // Only the dialog has a close button, which is why rebuild() tests close_ before using it.
    if (fromPos()) {
        close_ = new QToolButton;
        close_->setObjectName(QStringLiteral("quickAddClose"));
        close_->setToolTip(QStringLiteral("Close"));
        close_->setIcon(line_icons::icon(QStringLiteral("close"), c.onSurface, AppTheme::Size::icon));
        close_->setAutoRaise(true);
        pressOnEnter(close_);
        QPointer<ProductQuickAddPage> self(this);
        // The page does not close anything itself: it reports "no result" through onClose and
        // leaves the closing to its owner.
        connect(close_, &QToolButton::clicked, this, [self] {
            if (self && self->options_.onClose) self->options_.onClose(std::nullopt);
        });
        layout->addWidget(close_);
    }
    auto *bolt = new QLabel;
    // Drawn at the screen's pixel ratio, so the icon stays sharp on high-density displays.
    bolt->setPixmap(line_icons::pixmap(QStringLiteral("bolt"), c.warning, 24, devicePixelRatioF()));
    layout->addWidget(bolt);
    auto *title = new QLabel(fromPos() ? QStringLiteral("Quick Add New Item") : QStringLiteral("Quick Add a Product (Offline)"));
    title->setObjectName(QStringLiteral("quickAddTitle"));
    AppTheme::setTextRole(title, AppTheme::TextRole::title);
    layout->addWidget(title);
    layout->addStretch(1);

    titleSave_ = new QPushButton(fromPos() ? QStringLiteral("Add to bill") : QStringLiteral("Save Product"));
    titleSave_->setObjectName(QStringLiteral("quickAddSave"));
    titleSave_->setIcon(line_icons::icon(QStringLiteral("check"), c.onPrimary, 18));
    titleSave_->setMinimumHeight(AppTheme::Size::control);
    AppTheme::setButtonKind(titleSave_, AppTheme::ButtonKind::filled);
    pressOnEnter(titleSave_);
    // A child of the button, placed by hand and outside any layout. The vertical position centres
    // 16 pixels in the control height: a height of 40 would put it 12 from the top. rebuild()
    // takes the check icon away while the spinner runs.
    titleSpinner_ = new BusySpinner(16, titleSave_);
    titleSpinner_->move(AppTheme::Spacing::md, (AppTheme::Size::control - 16) / 2);
    titleSpinner_->hide();
    // Both save buttons come here. A second press during a save ends at the saving_ test at the
    // top of save().
    connect(titleSave_, &QPushButton::clicked, this, [this] { async::detached(save()); });
    layout->addWidget(titleSave_);
    return line;
}

// Returns the bare input for further settings, while `decorated` receives the wrapper with label
// and error line; it is the wrapper that the caller must lay out. `value` is kept by reference in
// the typing handler, so it has to be a member of form_, which lives as long as the page.
QLineEdit *ProductQuickAddPage::textField(const char *name, const QString &label, const QString &hint, QString &value,
                                          DecoratedField **decorated, const QString &prefix, bool unitSuffix) {
    auto *edit = new QLineEdit(value);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setMinimumHeight(AppTheme::Size::control);
    fields::nextField(edit);
    fields::setFieldPrefix(edit, prefix);
    if (unitSuffix) {
        // The unit name is a label lying inside the input. It lets mouse events through, so a
        // click on it still lands in the input.
        auto *suffix = new QLabel(form_.unitName, edit);
        suffix->setTextFormat(Qt::PlainText);
        suffix->setObjectName(QStringLiteral("fieldSuffix"));
        suffix->setAttribute(Qt::WA_TransparentForMouseEvents);
        suffix->setStyleSheet(QStringLiteral("QLabel { color: %1; background: transparent; }")
                                  .arg(AppTheme::hex(AppTheme::light().colors().onSurfaceMuted)));
        auto *inside = new QHBoxLayout(edit);
        inside->setContentsMargins(0, 0, AppTheme::Spacing::md, 0);
        inside->addStretch(1);
        inside->addWidget(suffix);
        // Remembered so that rebuild() can change the text and the room kept for it when another
        // unit is chosen.
        unitSuffixes_.push_back(suffix);
    }
    // textEdited reports typing and not setText, so the form changes here only through the user.
    connect(edit, &QLineEdit::textEdited, this, [this, &value](const QString &t) {
        value = t;
        // Typing in a checked field removes the message shown under it; the next save
        // checks it again.
        const auto clearShown = [](QString &error, DecoratedField *field) {
            // Nothing is shown, so the field is left untouched; this is the usual case on each
            // keystroke.
            if (error.isEmpty()) return;
            error.clear();
            if (field) field->setErrorText(error);
        };
        // Compares addresses and not texts, because price and quantity may both read "1" and only
        // the edited one should lose its message.
        if (&value == &form_.name) clearShown(errors_.name, nameField_);
        else if (&value == &form_.quantity) clearShown(errors_.quantity, quantityField_);
        else if (&value == &form_.price) clearShown(errors_.price, priceField_);
        // The margin is the one derived text that follows each keystroke. The full rebuild() is
        // left to other changes, as it also recreates the photo tiles.
        refreshMargin();
    });
    auto *field = new DecoratedField(edit, {label, hint, {}, {}});
    field->setObjectName(QString::fromLatin1(name) + QStringLiteral("Field"));
    if (decorated) *decorated = field;
    return edit;
}

QWidget *ProductQuickAddPage::buildItemDetailsCard() {
    auto *body = new QVBoxLayout;
    body->setSpacing(AppTheme::Spacing::md);
    textField("quickAddName", fields::reqLabel(QStringLiteral("Item Name")), QStringLiteral("e.g. Cotton T-Shirt"),
              form_.name, &nameField_);
    body->addWidget(nameField_);

    auto *line = row();
    unitPicker_ = new SearchableIdPicker;
    unitPicker_->setObjectName(QStringLiteral("quickAddUnit"));
    unitPicker_->setLabelText(fields::reqLabel(QStringLiteral("Unit")));
    unitPicker_->setHintText(QStringLiteral("Type symbol or name\u2026"));
    // save() refuses a product without a unit, so the picker offers no way to empty it.
    unitPicker_->setAllowClear(false);
    QPointer<ProductQuickAddPage> self(this);
    unitPicker_->setOnChanged([self](std::optional<int64_t> id) {
        if (!self) return;
        // The rebuild after this brings the "Per 1" text and the suffixes inside the price inputs
        // in line with the form's unit name.
        quick::chooseUnit(self->form_, self->lookups_, id);
        self->rebuild();
    });
    line->addWidget(withAddButton(unitPicker_, addButton(CatalogLookup::units, QStringLiteral("Add Unit"), "quickAddAddUnit")),
                    3);
    QLineEdit *quantity = textField("quickAddQuantity", fields::reqLabel(QStringLiteral("Quantity")), QString(),
                                    form_.quantity, &quantityField_);
    // The hint only chooses an on-screen keyboard and does not stop other characters; checkFields
    // judges the text when saving.
    quantity->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    line->addWidget(quantityField_, 2, Qt::AlignTop);
    body->addLayout(line);
    return card("quickAddItemCard", QStringLiteral("1. Item Details"), body);
}

QWidget *ProductQuickAddPage::buildPricingCard() {
    perUnit_ = new QLabel;
    perUnit_->setTextFormat(Qt::PlainText);
    perUnit_->setObjectName(QStringLiteral("quickAddPerUnit"));
    AppTheme::setTextRole(perUnit_, AppTheme::TextRole::caption);
    auto *body = new QVBoxLayout;
    auto *first = row();
    textField("quickAddPrice", fields::reqLabel(QStringLiteral("Selling Price")), QStringLiteral("0.00"), form_.price,
              &priceField_, QStringLiteral("\u20b9 "), true);
    first->addWidget(priceField_, 1, Qt::AlignTop);
    // Kept in a local variable, as no check reports an error for this field. Price, quantity and
    // name keep theirs in members so that messages can be shown under them.
    DecoratedField *compare = nullptr;
    textField("quickAddCompareAt", QStringLiteral("Compare at price / MRP"), QStringLiteral("Optional"),
              form_.compareAtPrice, &compare, QStringLiteral("\u20b9 "), true);
    first->addWidget(compare, 1, Qt::AlignTop);
    body->addLayout(first);

    auto *second = row();
    DecoratedField *discount = nullptr;
    textField("quickAddDiscount", QStringLiteral("Product Discount (%)"), QStringLiteral("e.g. 10 (Optional)"),
              form_.discountPercent, &discount, QStringLiteral("% "));
    second->addWidget(discount, 1, Qt::AlignTop);
    auto *right = new QVBoxLayout;
    right->setSpacing(AppTheme::Spacing::xs);
    margin_ = new QLabel;
    margin_->setObjectName(QStringLiteral("quickAddMargin"));
    margin_->setAlignment(Qt::AlignRight);
    margin_->setStyleSheet(QStringLiteral("QLabel#quickAddMargin { color: %1; font-weight: 600; }")
                               .arg(AppTheme::hex(AppTheme::light().colors().success)));
    // Its line is kept while it is hidden, so the cards below stay put while prices are typed.
    QSizePolicy keep = margin_->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    margin_->setSizePolicy(keep);
    margin_->setText(QStringLiteral(" "));
    right->addWidget(margin_);
    DecoratedField *cost = nullptr;
    textField("quickAddCost", QStringLiteral("Cost per item"), QStringLiteral("Optional"), form_.costPrice, &cost,
              QStringLiteral("\u20b9 "), true);
    right->addWidget(cost);
    second->addLayout(right, 1);
    body->addLayout(second);
    return card("quickAddPricingCard", QStringLiteral("2. Product Pricing"), body, perUnit_);
}

QWidget *ProductQuickAddPage::buildTaxCard() {
    auto *body = new QVBoxLayout;
    auto *modes = row();
    // The position is the value stored in form_.taxMode: 0 no tax, 1 inclusive, 2 exclusive.
    // Labels and object names must keep the same order.
    const QString labels[3] = {QStringLiteral("No Tax (Default)"), QStringLiteral("Tax Inclusive"),
                               QStringLiteral("Tax Exclusive")};
    const char *names[3] = {"quickAddTaxNone", "quickAddTaxInclusive", "quickAddTaxExclusive"};
    QPointer<ProductQuickAddPage> self(this);
    for (int mode = 0; mode < 3; ++mode) {
        auto *radio = new QRadioButton(labels[mode]);
        radio->setObjectName(QString::fromLatin1(names[mode]));
        // Set before the handler is connected, so the initial state does not run it.
        radio->setChecked(form_.taxMode == mode);
        connect(radio, &QRadioButton::toggled, this, [self, mode](bool on) {
            // toggled fires for the radio going off as well as for the one going on, and only the
            // latter counts. The last test ends the call when rebuild() itself checks the button,
            // which would otherwise start another rebuild. Going from 0 to 2, the off signal of 0
            // is dropped and the on signal of 2 stores the mode.
            if (!self || !on || self->form_.taxMode == mode) return;
            self->form_.taxMode = mode;
            self->rebuild();
        });
        taxModes_[mode] = radio;
        modes->addWidget(radio);
    }
    modes->addStretch(1);
    body->addLayout(modes);
    taxPack_ = new PosDropdownButtonFormField<int64_t>({QStringLiteral("GST % Rate"), {}, {}, {}});
    taxPack_->setObjectName(QStringLiteral("quickAddTaxPack"));
    taxPack_->button()->setMinimumHeight(AppTheme::Size::control);
    taxPack_->setOnChanged([self](std::optional<int64_t> value) {
        if (!self) return;
        // The dropdown needs a real value for its "0% / Tax Free" row, while the form keeps "no
        // pack" as an empty optional. This turns the one into the other, and rebuild() turns it
        // back with value_or.
        self->form_.taxPackId = value && *value != kNoTaxPack ? value : std::nullopt;
        self->rebuild();
    });
    body->addWidget(taxPack_);
    return card("quickAddTaxCard", QStringLiteral("3. Tax Settings"), body);
}

QWidget *ProductQuickAddPage::buildInventoryCard() {
    auto *body = new QVBoxLayout;
    auto *first = row();
    DecoratedField *stock = nullptr;
    textField("quickAddStock", QStringLiteral("Stock Level"), QStringLiteral("0"), form_.stock, &stock)
        ->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    first->addWidget(stock, 1, Qt::AlignTop);
    DecoratedField *sku = nullptr;
    textField("quickAddSku", QStringLiteral("Barcode / SKU"), QStringLiteral("Auto-generated if empty"), form_.sku, &sku);
    first->addWidget(sku, 1, Qt::AlignTop);
    body->addLayout(first);

    QPointer<ProductQuickAddPage> self(this);
    auto *second = row();
    categoryPicker_ = new CategoryLeafPicker;
    categoryPicker_->setObjectName(QStringLiteral("quickAddCategory"));
    categoryPicker_->setLabelText(QStringLiteral("Category"));
    categoryPicker_->setHintText(QStringLiteral("Final sub-category only\u2026"));
    categoryPicker_->setHelperText(QStringLiteral("Tree view \u00b7 only last-level (sub) categories can be selected"));
    categoryPicker_->field()->setProperty("dense", false);
    categoryPicker_->setOnChanged([self](std::optional<int64_t> id) {
        if (!self) return;
        // Stored without checking that it is a last-level category; save() does that before
        // anything is written.
        self->form_.categoryId = id;
        self->rebuild();
    });
    second->addWidget(withAddButton(categoryPicker_, addButton(CatalogLookup::categories, QStringLiteral("Add Category"),
                                                               "quickAddAddCategory")),
                      1);

    brandPicker_ = new SearchableIdPicker;
    brandPicker_->setObjectName(QStringLiteral("quickAddBrand"));
    brandPicker_->setLabelText(QStringLiteral("Brand"));
    brandPicker_->setHintText(QStringLiteral("Type to search\u2026"));
    // The brand is optional: clearing the picker hands over an empty id, which the form stores as
    // it is.
    brandPicker_->setAllowClear(true);
    brandPicker_->setOnChanged([self](std::optional<int64_t> id) {
        if (!self) return;
        self->form_.brandId = id;
        self->rebuild();
    });
    second->addWidget(
        withAddButton(brandPicker_, addButton(CatalogLookup::brands, QStringLiteral("Add Brand"), "quickAddAddBrand")), 1);
    body->addLayout(second);
    return card("quickAddInventoryCard", QStringLiteral("4. Inventory & Details (Optional)"), body);
}

QWidget *ProductQuickAddPage::buildImagesCard() {
    auto *body = new QVBoxLayout;
    auto *note = new QLabel(QStringLiteral("Add photos \u2192 crop / edit (rotate, filters, text) \u2192 then they save "
                                           "offline and sync online. Tap a photo to edit again."));
    note->setWordWrap(true);
    AppTheme::setTextRole(note, AppTheme::TextRole::caption);
    body->addWidget(note);
    images_ = new QWidget;
    images_->setObjectName(QStringLiteral("quickAddImages"));
    // The layout installs itself on images_ and no pointer to it is kept; rebuildImages() finds it
    // again through images_->layout() and fills it.
    new FlowLayout(images_, AppTheme::Spacing::sm);
    body->addWidget(images_);
    return card("quickAddImagesCard", QStringLiteral("5. Images (Optional)"), body);
}

QPushButton *ProductQuickAddPage::buildLargeSaveButton() {
    const auto &c = AppTheme::light().colors();
    // A doubled ampersand shows as one; a single one would turn the next character into a keyboard
    // shortcut.
    largeSave_ = new QPushButton(fromPos() ? QStringLiteral("Save && add to POS bill")
                                           : QStringLiteral("Save Product to Local Catalog && Sync"));
    largeSave_->setObjectName(QStringLiteral("quickAddLargeSave"));
    largeSave_->setIcon(line_icons::icon(fromPos() ? QStringLiteral("cart") : QStringLiteral("save"), c.onPrimary, 20));
    largeSave_->setMinimumHeight(AppTheme::Size::control + AppTheme::Spacing::md);
    largeSave_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    AppTheme::setButtonKind(largeSave_, AppTheme::ButtonKind::filled);
    pressOnEnter(largeSave_);
    connect(largeSave_, &QPushButton::clicked, this, [this] { async::detached(save()); });
    return largeSave_;
}

// ---- Showing the state ------------------------------------------------------------------

void ProductQuickAddPage::rebuild() {
    // rebuild() only shows state and leaves form_ alone, so it can be called after any change. It
    // does not refill the text inputs: their content comes from typing, so code that changes such
    // a text in form_ must also set it in the input.
    nameField_->setErrorText(errors_.name);
    quantityField_->setErrorText(errors_.quantity);
    priceField_->setErrorText(errors_.price);

    unitPicker_->setItems(lookups_.units);
    // An id is shown only when its row is in the list. An id of 7 without a row leaves the picker
    // blank while form_ keeps the 7, so the choice appears again once a later read brings the row.
    // Category and brand follow the same rule.
    unitPicker_->setValue(hasRowWithId(lookups_.units, form_.unitId) ? form_.unitId : std::nullopt);
    categoryPicker_->setCategories(lookups_.categories);
    // A category counts as known when either list has it, so a row present only among the leaf
    // categories is still shown as chosen.
    categoryPicker_->setValue(hasRowWithId(lookups_.categories, form_.categoryId) ||
                                      hasRowWithId(lookups_.leafCategories, form_.categoryId)
                                  ? form_.categoryId
                                  : std::nullopt);
    brandPicker_->setItems(lookups_.brands);
    brandPicker_->setValue(hasRowWithId(lookups_.brands, form_.brandId) ? form_.brandId : std::nullopt);

    perUnit_->setText(QStringLiteral("Per 1 ") + form_.unitName);
    for (QLabel *suffix : unitSuffixes_) {
        suffix->setText(form_.unitName);
        if (auto *edit = qobject_cast<QLineEdit *>(suffix->parentWidget())) {
            const QMargins m = edit->textMargins();
            // Keeps typed text from running under the unit name: a name 30 pixels wide reserves 30
            // plus twice the medium spacing. The left margin is kept as found, and top and bottom
            // become 0.
            edit->setTextMargins(m.left(), 0, suffix->fontMetrics().horizontalAdvance(form_.unitName) +
                                                  AppTheme::Spacing::md * 2, 0);
        }
    }
    refreshMargin();

    for (int mode = 0; mode < 3; ++mode) {
        // Exclusive radios cannot simply be switched off; checking the right one takes the mark
        // from the other. Going from 0 to 2, the attempt to clear 0 has no effect, and checking 2
        // then clears it.
        if (taxModes_[mode]->isChecked() != (form_.taxMode == mode)) taxModes_[mode]->setChecked(form_.taxMode == mode);
        taxModes_[mode]->setEnabled(!saving_);
    }
    // The tax-free row comes first and is there even when no tax packs are loaded, so the dropdown
    // has a valid value in every case.
    std::vector<PosDropdownItem<int64_t>> packs{{kNoTaxPack, QStringLiteral("0% / Tax Free")}};
    for (const Json &r : lookups_.taxPacks) {
        const std::optional<int64_t> id = json_util::asIntLoose(json_util::get(r, "id"));
        // Without a readable id a pack could not be stored in the form, so it is not offered.
        if (!id) continue;
        const Json &rate = json_util::get(r, "rate");
        // The rate may be stored as a number or as text: 18 and "18" both read "18", 2.5 reads
        // "2.5", and a missing rate reads "0". A pack named GST then shows as "GST (18%)".
        QString rateText = QStringLiteral("0");
        if (rate.is_number()) rateText = QString::number(rate.get<double>());
        else if (auto t = json_util::asText(rate)) rateText = QString::fromStdString(*t);
        packs.push_back({*id, QString::fromStdString(json_util::asText(json_util::get(r, "name")).value_or("")) +
                                  QStringLiteral(" (") + rateText + QStringLiteral("%)")});
    }
    taxPack_->setItems(std::move(packs));
    // Set after the items, so that the chosen pack has its row in the list by then.
    taxPack_->setValue(form_.taxPackId.value_or(kNoTaxPack));
    // Choosing "No Tax" hides the dropdown but leaves taxPackId in the form, so going back to a
    // taxed mode shows the earlier rate again.
    taxPack_->setVisible(form_.taxMode != 0);

    if (close_) close_->setEnabled(!saving_);
    titleSave_->setEnabled(!saving_);
    largeSave_->setEnabled(!saving_);
    titleSpinner_->setVisible(saving_);
    titleSpinner_->setRunning(saving_);
    // The icon makes way for the spinner, which sits at the left edge of the button.
    titleSave_->setIcon(saving_ ? QIcon()
                                : line_icons::icon(QStringLiteral("check"), AppTheme::light().colors().onPrimary, 18));
    if (saving_) titleSpinner_->raise();
    rebuildImages();
}

void ProductQuickAddPage::refreshMargin() {
    const std::optional<QString> margin = quick::projectedMarginText(form_.price, form_.costPrice);
    margin_->setText(margin.value_or(QString()));
    // An empty margin hides the label, whose size policy keeps its line, so nothing below moves.
    margin_->setVisible(margin.has_value());
}

void ProductQuickAddPage::rebuildImages() {
    const auto &c = AppTheme::light().colors();
    QLayout *flow = images_->layout();
    // takeAt hands over the layout item, which has to be deleted here. The widget goes by
    // deleteLater because a tile's own click can lead here: the remove button calls
    // removePendingImage, which calls rebuild(), and deleting at once would destroy the button
    // while its signal is still running.
    while (QLayoutItem *item = flow->takeAt(0)) {
        if (QWidget *w = item->widget()) w->deleteLater();
        delete item;
    }
    constexpr int kThumb = 88;
    QPointer<ProductQuickAddPage> self(this);
    // Each tile's handlers keep its position in pendingImages_, so the tiles must be made anew
    // after every change of the list; picking, editing and removing all end in rebuild() for this.
    for (int i = 0; i < pendingImages_.size(); ++i) {
        auto *tile = new QToolButton(images_);
        tile->setObjectName(QStringLiteral("quickAddPhoto%1").arg(i));
        tile->setFixedSize(kThumb, kThumb);
        const QPixmap picture(pendingImages_[i]);
        // A file that cannot be read as a picture still gets a tile, with a broken-image icon, so
        // the user can see and remove it. A readable one is scaled to cover 176 by 176, twice the
        // tile, which leaves detail for high-density screens: 400 by 200 becomes 352 by 176.
        const QPixmap shown = picture.isNull()
                                  ? line_icons::pixmap(QStringLiteral("broken_image"), c.onSurfaceMuted, 40, devicePixelRatioF())
                                  : picture.scaled(kThumb * 2, kThumb * 2, Qt::KeepAspectRatioByExpanding,
                                                   Qt::SmoothTransformation);
        tile->setIcon(QIcon(shown));
        tile->setIconSize(picture.isNull() ? QSize(40, 40) : QSize(kThumb - 4, kThumb - 4));
        tile->setStyleSheet(QStringLiteral("QToolButton { border: 1px solid %1; border-radius: %2px; background: %3; }")
                                .arg(AppTheme::hex(c.outline))
                                .arg(AppTheme::Radius::md)
                                .arg(AppTheme::hex(c.surfaceVariant)));
        tile->setEnabled(!saving_);
        connect(tile, &QToolButton::clicked, this, [self, i] {
            if (self) async::detached(self->editPendingImage(i));
        });
        const auto roundButton = [&](const char *name, const QString &icon, const QString &tip, QPoint at) {
            auto *b = new QToolButton(tile);
            b->setObjectName(QString::fromLatin1(name));
            b->setToolTip(tip);
            b->setFixedSize(24, 24);
            b->setIcon(line_icons::icon(icon, c.onPrimary, 14));
            b->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 12px; background: %1; }")
                                 .arg(AppTheme::hex(icon == QLatin1String("close") ? c.error : c.primary)));
            b->move(at);
            return b;
        };
        // The round buttons are 24 wide and sit 4 pixels from the edges: 88 - 28 gives 60, so crop
        // is at (4, 60) at the bottom left and remove at (60, 4) at the top right.
        QToolButton *crop = roundButton("quickAddPhotoCrop", QStringLiteral("crop"), QStringLiteral("Crop & rotate"),
                                        QPoint(4, kThumb - 28));
        crop->setEnabled(!saving_);
        connect(crop, &QToolButton::clicked, this, [self, i] {
            if (self) async::detached(self->editPendingImage(i));
        });
        QToolButton *remove = roundButton("quickAddPhotoRemove", QStringLiteral("close"), QStringLiteral("Remove"),
                                          QPoint(kThumb - 28, 4));
        // Needs no setEnabled of its own: it is a child of the tile, and Qt disables children
        // together with their parent.
        connect(remove, &QToolButton::clicked, this, [self, i] {
            if (self) self->removePendingImage(i);
        });
        flow->addWidget(tile);
    }
    // Added after the photos, so it stays the last tile; with no photos it is the only one.
    auto *add = new QToolButton(images_);
    add->setObjectName(QStringLiteral("quickAddPhotoAdd"));
    add->setText(QStringLiteral("Add"));
    add->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    add->setIcon(line_icons::icon(QStringLiteral("add_photo"), c.primary, 28));
    add->setIconSize(QSize(28, 28));
    add->setFixedSize(kThumb, kThumb);
    add->setStyleSheet(QStringLiteral("QToolButton { border: 1px dashed %1; border-radius: %2px; color: %1; }")
                           .arg(AppTheme::hex(c.primary))
                           .arg(AppTheme::Radius::md));
    add->setEnabled(!saving_);
    connect(add, &QToolButton::clicked, this, [self] {
        if (self) async::detached(self->pickImages());
    });
    flow->addWidget(add);
}

void ProductQuickAddPage::setSaving(bool on) {
    // A save that leaves the page alive must come back here with false. Otherwise the buttons stay
    // disabled and save() keeps returning at its first line.
    saving_ = on;
    rebuild();
}

void ProductQuickAddPage::showBar(const QString &text, QRgb colour) {
    // In a dialog the bar goes over the screen behind it: the dialog may close at once.
    QWidget *context = this;
    // When the dialog has no parent window, the bar falls back to the page itself.
    if (fromPos() && window() && window()->parentWidget()) context = window()->parentWidget();
    showAppSnackBar(context, text.toStdString(), QColor::fromRgba(colour), app_snack_bar::kDefaultDuration);
}

// ---- Lookups and the add dialogs --------------------------------------------------------

QCoro::Task<void> ProductQuickAddPage::loadLookups() {
    QPointer<ProductQuickAddPage> self(this);
    // Copied before the first wait, so the reads below need no page member.
    const int64_t store = storeId_;
    // The four lists are read into locals and applied together further down. A failure at the
    // third read therefore leaves the old set complete instead of mixing new units with old
    // brands.
    std::vector<Json> units, categories, brands, taxes;
    try {
        units = co_await CatalogRepository::tableRows("catalog_units", store);
        categories = co_await CatalogRepository::tableRows("catalog_categories", store);
        brands = co_await CatalogRepository::tableRows("catalog_brands", store);
        taxes = co_await CatalogRepository::tableRows("catalog_taxes", store);
    } catch (...) {
        if (self) {
            // Set after a failed read too: the flag says that the read has ended, not that it
            // brought rows.
            self->lookupsLoaded_ = true;
            self->rebuild();
        }
        co_return;  // the lists shown stay
    }
    if (!self) co_return;
    // A unit, brand or category made here may have moved to its server id meanwhile:
    // the choice follows it.
    struct Choice {
        // A pointer to a member lets one loop read and write three different fields of the form.
        std::optional<int64_t> quick::Form::*field;
        const char *table;
    };
    for (const Choice &choice : {Choice{&quick::Form::unitId, "catalog_units"},
                                 Choice{&quick::Form::brandId, "catalog_brands"},
                                 Choice{&quick::Form::categoryId, "catalog_categories"}}) {
        const std::optional<int64_t> id = form_.*choice.field;
        // Only a negative id is looked up; an empty choice or an id of 0 and above is left as it
        // is.
        if (!id || *id >= 0) continue;
        std::string table = choice.table;
        std::vector<int64_t> ids{*id};
        std::vector<int64_t> followed;
        try {
            followed = co_await CatalogRepository::followNamedItemMoves(std::move(table), std::move(ids), store);
        } catch (...) {
            // A failed lookup counts as "not moved": the choice keeps its id, and the next choice
            // is still tried.
            followed.clear();
        }
        if (!self) co_return;
        // The user may have picked something else during the wait, so the new id is written only
        // over the one that was looked up. If -3 moved to 41, a field still at -3 becomes 41, but
        // a field now at 7 stays at 7.
        if (form_.*choice.field == id && !followed.empty()) form_.*choice.field = followed.front();
    }
    // Has to be worked out before applyLookups, which receives form_ and can fill it in. If the
    // user had changed nothing, the snapshot moves along with the form, so values set by loading
    // do not count as unsaved changes.
    const bool untouched = !hasUnsavedChanges();
    quick::applyLookups(form_, lookups_, std::move(units), std::move(categories), std::move(brands), std::move(taxes));
    if (untouched) opened_ = form_;
    lookupsLoaded_ = true;
    rebuild();
}

QCoro::Task<void> ProductQuickAddPage::addNamed(CatalogLookup table) {
    QPointer<ProductQuickAddPage> self(this);
    const QString title = table == CatalogLookup::units    ? QStringLiteral("Add Unit")
                          : table == CatalogLookup::brands ? QStringLiteral("Add Brand")
                                                           : QStringLiteral("Add Category");
    // The add dialog gets the page through its lookups interface, so it works with the page's
    // lists without knowing the page itself.
    ProductLookupsTarget *target = this;
    const std::optional<Json> saved = co_await product_named_add::quickAddNamedRow(target, table, title);
    // Ends when the dialog brought no row as well as when the page has gone; the earlier choice
    // stays.
    if (!self || !saved) co_return;
    const std::optional<int64_t> id = json_util::asIntLoose(json_util::get(*saved, "id"));
    if (!id) co_return;
    // The reload brings the new row; a read that failed leaves it out until the next one,
    // so the row goes in as it was written.
    if (!hasRowWithId(lookupRows(table), id) ||
        (table == CatalogLookup::categories && !hasRowWithId(lookups_.leafCategories, id))) {
        // Tells a missing text from an empty one, so an absent full name reaches the lookup row as
        // absent.
        const auto text = [&](const char *key) -> std::optional<QString> {
            const auto t = json_util::asText(json_util::get(*saved, key));
            return t ? std::optional<QString>(QString::fromStdString(*t)) : std::nullopt;
        };
        // The parent belongs to categories and the full name and decimal places to units, so the
        // three start empty and are filled below only for their own table.
        quick::NamedRow row{*id, text("name").value_or(QString()), std::nullopt, std::nullopt, std::nullopt};
        if (table == CatalogLookup::categories) row.parentId = json_util::asIntLoose(json_util::get(*saved, "parent_id"));
        if (table == CatalogLookup::units) {
            row.fullName = text("full_name");
            row.decimalPlaces = json_util::asIntLoose(json_util::get(*saved, "decimal_places"));
        }
        quick::ensureNamedInLookups(lookups_, table, row, storeId_);
    }
    switch (table) {
    case CatalogLookup::units: {
        form_.unitId = id;
        // The default name is set first, so if the new unit has no row in the list, the suffixes
        // do not go on showing the previous unit's name.
        form_.unitName = quick::kDefaultUnitName;
        for (const Json &r : lookups_.units)
            if (json_util::asIntLoose(json_util::get(r, "id")) == id) form_.unitName = quick::unitNameOf(r);
        break;
    }
    case CatalogLookup::brands: form_.brandId = id; break;
    case CatalogLookup::categories: form_.categoryId = id; break;
    }
    // The new row is already the chosen one in form_, so this shows it in its picker without
    // another click.
    rebuild();
}

// ---- Photos -----------------------------------------------------------------------------

QCoro::Task<void> ProductQuickAddPage::pickImages() {
    QPointer<ProductQuickAddPage> self(this);
    // No photo may join once a save is running, as both save paths work from a copy of the list
    // taken at their start.
    if (saving_) co_return;
    auto dialogs = platform::fileDialogs();
    QStringList chosen = co_await dialogs->openImages(this);
    if (!self) co_return;
    // Blank paths are dropped before the editor opens, and if nothing remains it does not open.
    chosen.erase(std::remove_if(chosen.begin(), chosen.end(), [](const QString &p) { return p.trimmed().isEmpty(); }),
                 chosen.end());
    if (chosen.isEmpty()) co_return;
    // A second wait, so the page is tested again below. An empty result adds nothing and leaves
    // the photos already there alone.
    const QStringList edited = co_await product_image_editor::editPickedImagePaths(this, chosen);
    if (!self || edited.isEmpty()) co_return;
    // A path already in the list is skipped, so picking the same file twice does not attach it
    // twice.
    for (const QString &path : edited)
        if (!pendingImages_.contains(path)) pendingImages_.append(path);
    rebuild();
}

QCoro::Task<void> ProductQuickAddPage::editPendingImage(int index) {
    QPointer<ProductQuickAddPage> self(this);
    if (saving_ || index < 0 || index >= pendingImages_.size()) co_return;
    // Copied because the index may point at another photo after the wait.
    const QString path = pendingImages_[index];
    const std::optional<QString> edited = co_await product_image_editor::openProductImageEditor(this, path);
    if (!self || !edited || edited->isEmpty()) co_return;
    // The list may have changed meanwhile: the photo edited is the one replaced.
    const qsizetype at = pendingImages_.indexOf(path);
    if (at < 0) co_return;
    pendingImages_[at] = *edited;
    rebuild();
}

void ProductQuickAddPage::removePendingImage(int index) {
    if (index < 0 || index >= pendingImages_.size()) return;
    pendingImages_.removeAt(index);
    // The later photos have moved down by one, so their tiles need new positions in their
    // handlers.
    rebuild();
}

// ---- Saving -----------------------------------------------------------------------------

bool ProductQuickAddPage::hasUnsavedChanges() const {
    // After a successful save nothing counts as unsaved, although form_ still differs from the
    // snapshot.
    if (saved_) return false;
    const quick::Form &a = form_;
    const quick::Form &b = opened_;
    // Compares the fields one by one, so a field added to the form has to be added here too. Texts
    // are compared as typed: "10" and "10.0" differ, and typing the first text back counts as
    // unchanged. unitName is not compared; unitId covers a change of unit. One pending photo is
    // enough to count as a change.
    return a.name != b.name || a.quantity != b.quantity || a.price != b.price || a.compareAtPrice != b.compareAtPrice ||
           a.discountPercent != b.discountPercent || a.costPrice != b.costPrice || a.stock != b.stock || a.sku != b.sku ||
           a.unitId != b.unitId || a.categoryId != b.categoryId || a.brandId != b.brandId ||
           a.taxPackId != b.taxPackId || a.taxMode != b.taxMode || !pendingImages_.isEmpty();
}

QCoro::Task<void> ProductQuickAddPage::save() {
    // Nothing waits between this test and setSaving(true), so two quick presses cannot both get
    // through.
    if (saving_) co_return;
    QPointer<ProductQuickAddPage> self(this);
    errors_ = quick::checkFields(form_);
    if (errors_.any()) {
        rebuild();
        co_return;
    }
    // Takes away the messages of an earlier attempt, now that errors_ is empty.
    rebuild();
    // A category is optional, but a chosen one must be a last-level one. This check and the next
    // come before setSaving(true), so leaving here needs nothing undone.
    if (form_.categoryId && !catalog_category_helpers::isLeafCatalogCategory(lookups_.categories, form_.categoryId)) {
        showBar(quick::text::kParentCategory, app_snack_bar::kWarning);
        co_return;
    }
    if (!form_.unitId) {
        showBar(quick::text::kNoUnit, app_snack_bar::kWarning);
        co_return;
    }
    setSaving(true);
    // Built before the first wait, so what is typed during the save does not get into it. It is
    // shared because the save fills in values that are needed later: savePos writes the stored row
    // back, and saveCatalog reads the product's id from it.
    auto payload = std::make_shared<Json>(quick::buildPayload(form_, lookups_, fromPos()));
    try {
        if (fromPos())
            co_await savePos(payload);
        else
            co_await saveCatalog(payload);
    } catch (...) {
        // Never past an event boundary: the form stays with what was typed.
        if (self) {
            setSaving(false);
            showBar(quick::text::kSaveFailed, app_snack_bar::kError);
        }
    }
}

QCoro::Task<void> ProductQuickAddPage::savePos(std::shared_ptr<Json> payload) {
    QPointer<ProductQuickAddPage> self(this);
    const int64_t store = storeId_;
    // Held apart from the form: once the product is stored it reaches the bill and the
    // outbox even when the dialog is closed meanwhile.
    const PosQuickAddForm::OnSaved onSaved = options_.onSaved;
    // Copies taken before the first wait; from here on the product, its photos and the bill line
    // depend on them and not on the page.
    const QStringList photos = pendingImages_;
    const quick::Form typed = form_;
    // Looked up through the page, so this has to happen while the page is known to exist.
    const AppControllers controllers = AppControllers::of(this);

    // The product and its queued create are one transaction: no pull page can land
    // between them, and a stop keeps both or neither.
    LocalProduct product;
    try {
        // Carries the saved product out of the write closure; both sides share it, so neither
        // depends on how long the other lives.
        auto stored = std::make_shared<LocalProduct>();
        CatalogSyncService::LocalWrite write = [store, stored](sqldb::SqlExec &ex, Json &written) {
            *stored = CatalogRepository::saveProductIn(ex, written, store);
            // The id and SKUs of the stored row go back into the payload, so the queued create
            // describes the same product as the local row. client_local_id gets that same id, and
            // a missing SKU is written as null.
            written["id"] = stored->id;
            written["client_local_id"] = stored->id;
            written["sku"] = json_util::orNull(stored->sku);
            written["sku_custom"] = json_util::orNull(stored->skuCustom);
        };
        CatalogRepository::markProductsChanged(store);
        CatalogSyncService sync;
        Json written = co_await sync.writeAndEnqueue("product.upsert", *payload, store, std::move(write));
        *payload = std::move(written);
        product = *stored;
    } catch (const StateError &e) {
        // Nothing was stored, so there is nothing for the bill, and if the page has gone there is
        // nobody left to tell. A StateError shows its own text, while other errors get the general
        // message.
        if (!self) co_return;
        setSaving(false);
        showBar(QString::fromUtf8(e.what()), app_snack_bar::kError);
        co_return;
    } catch (...) {
        if (!self) co_return;
        setSaving(false);
        showBar(quick::text::kSaveFailed, app_snack_bar::kError);
        co_return;
    }

    // A push running meanwhile may already have moved the product to its server id.
    int64_t current = product.id;
    try {
        current = co_await followedProductId(store, product.id);
    } catch (...) {
    }
    int added = 0;
    // Attached under the id found above. The count covers the photos that were copied; the others
    // are skipped without stopping the save.
    if (!photos.isEmpty()) added = co_await attachPhotos(current, photos, store);
    // The list is read again only when something changed: photos were added, or the product has a
    // new id. A product stored as -12 and since moved to 345 then reaches the bill as 345.
    if (added > 0 || current != product.id) {
        try {
            for (const LocalProduct &p : co_await CatalogRepository::products(store))
                if (p.id == current) product = p;
        } catch (...) {
            // The product as stored before its photos stands.
        }
    }
    // Uses the form as it was when the save began, so typing during the waits does not alter what
    // goes on the bill.
    ProductQuickAddResult result = quick::resultFor(product, typed);
    // Runs before the page is tested, so the product reaches the bill even after the dialog has
    // closed. An error from the bill is swallowed here: the product is already stored, and its
    // push must still start.
    if (onSaved) {
        try {
            co_await onSaved(result);
        } catch (...) {
        }
    }
    mutation_detail::startBackgroundPush(store, controllers.auth, controllers.connectivity);
    // Uploads only for a positive id. A product still under a negative one keeps its photos
    // pending for a later sync.
    if (added > 0 && current > 0) async::detached(uploadPhotosInBackground(controllers.auth, store, current));
    if (!self) co_return;
    // Set before onClose, so the form no longer reports unsaved changes when the dialog closes.
    saved_ = true;
    setSaving(false);
    // Last, because it closes the dialog this page sits in, and because it moves the result away.
    if (options_.onClose) options_.onClose(std::move(result));
}

QCoro::Task<void> ProductQuickAddPage::saveCatalog(std::shared_ptr<Json> payload) {
    QPointer<ProductQuickAddPage> self(this);
    const int64_t store = storeId_;
    const QStringList photos = pendingImages_;
    // The helper shows the outcome in the message bar itself, which is why an unsaved result
    // further down returns without another message.
    const MutationOptions options{.resync = false, .showSnackBar = true};
    const bool saved = co_await MutationHelper::apply(QPointer<QWidget>(this), "product.upsert", payload, options);
    if (saved && !photos.isEmpty()) {
        // Attached under the id the product has by now: a push may have moved it.
        if (const std::optional<int64_t> id = json_util::asIntLoose(json_util::get(*payload, "id"))) {
            const int added = co_await attachPhotos(*id, photos, store);
            if (added > 0 && self) {
                // Copying the photos took time in which a push may have moved the product again,
                // so the id is followed once more just before the upload. If the page has gone by
                // then, the photos stay attached and no upload starts from here.
                const int64_t current = co_await followedProductId(store, *id);
                if (self) async::detached(uploadPhotosInBackground(AppControllers::of(self).auth, store, current));
            }
        }
    }
    if (!self) co_return;
    // Done for both outcomes: after a failure the form is ready for another try with everything
    // still in it.
    setSaving(false);
    if (!saved) co_return;
    // From here on the product exists; whatever happens with the label, the form has nothing left
    // to lose.
    saved_ = true;

    const bool yes = co_await askLabel();
    if (!self) co_return;
    if (yes) {
        const std::optional<LocalProduct> product = co_await productAfterSave(*payload);
        if (!self) co_return;
        // No label is printed without a product, but the user still gets to the product list
        // below.
        if (!product) {
            showBar(quick::text::kLabelFailed, app_snack_bar::kWarning);
        } else {
            QString storeName = storeNameOf(AppControllers::of(self).auth, store);
            try {
                co_await printLabel(QPointer<QWidget>(this), *product, store, std::move(storeName));
            } catch (...) {
                // The product is saved already, so a failed print is only a warning and does not
                // reach the catch in save(), which would report the save itself as failed.
                if (self) showBar(quick::text::kLabelFailed, app_snack_bar::kWarning);
            }
        }
    }
    if (!self) co_return;
    // The last step, as it leaves this section and may take the page with it. Without a session
    // controller above the page, the form simply stays open.
    if (auto *session = app_controllers::find<StoreSessionController>(this))
        session->openSection(StoreNavSection::products);
}

QCoro::Task<bool> ProductQuickAddPage::askLabel() {
    // A child of the page, so it is destroyed together with it; the QPointer then keeps the
    // clean-up after the wait from deleting it a second time.
    QPointer<QDialog> dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("quickAddLabelQuestion"));
    dialog->setWindowTitle(quick::text::kLabelTitle);
    auto *inner = new QWidget;
    auto *column = new QVBoxLayout(inner);
    column->setContentsMargins(AppTheme::Spacing::xl, AppTheme::Spacing::lg, AppTheme::Spacing::xl, AppTheme::Spacing::lg);
    column->setSpacing(AppTheme::Spacing::md);
    auto *title = new QLabel(quick::text::kLabelTitle);
    AppTheme::setTextRole(title, AppTheme::TextRole::title);
    column->addWidget(title);
    auto *question = new QLabel(quick::text::kLabelQuestion);
    question->setObjectName(QStringLiteral("quickAddLabelText"));
    question->setWordWrap(true);
    column->addWidget(question);
    QDialog *d = dialog.data();
    // The bare pointer is enough in these closures: they belong to buttons inside the dialog and
    // end with it.
    const auto buttons = enter_to_next::dialogSaveCancelActions(
        [d] { d->reject(); }, [d] { d->accept(); },
        {.saveLabel = QStringLiteral("Yes"), .cancelLabel = QStringLiteral("No"), .autofocusSave = true}, inner);
    // Lets Enter press whichever of the two has the focus; with the focus starting on "Yes", Enter
    // alone prints the label.
    for (QPushButton *b : buttons) pressOnEnter(b);
    fields::addActionRow(column, buttons);
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new EnterToNextScope(inner, /*autofocusFirstInput=*/false, /*arrowTraversal=*/false));
    dialog->setFixedWidth(420);
    dialog->adjustSize();
    // Esc and a click outside do not answer the question, so the user has to choose a button.
    const RouteOptions route{.arguments = EscNoHide::arguments(), .barrierDismissible = false};
    const std::optional<int> code = co_await showAppDialog(d, route);
    if (dialog) dialog->deleteLater();
    // Only "Yes" gives true; "No" and a dialog that ended without a code both count as no.
    co_return code && *code == QDialog::Accepted;
}

QCoro::Task<std::optional<LocalProduct>> ProductQuickAddPage::productAfterSave(Json payload) {
    const int64_t store = storeId_;
    const std::optional<int64_t> id = json_util::asIntLoose(json_util::get(payload, "id"));
    // The trimmed name is a further way to find the product, besides its id and the id it moved
    // to.
    const QString name =
        QString::fromStdString(json_util::asText(json_util::get(payload, "name")).value_or("")).trimmed();
    std::vector<LocalProduct> products;
    std::optional<int64_t> moved;
    try {
        // Read before the id is followed, so if only the second step fails, the list is still
        // there to be searched.
        products = co_await CatalogRepository::products(store);
        if (id) moved = co_await followedProductId(store, *id);
    } catch (...) {
        // Counts as no match: the product is built from the payload.
    }
    if (auto found = quick::labelProductAmong(products, id, moved, name)) co_return found;
    // Without a match the product is made from the payload just saved, with the current time as
    // its timestamps, so a label does not depend on reading the list.
    co_return quick::productFromPayload(payload, store, QDateTime::currentMSecsSinceEpoch(),
                                        QDateTime::currentDateTime().toString(Qt::ISODateWithMs).toStdString());
}
