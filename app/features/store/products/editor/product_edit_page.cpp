/*
 * Drives the product editor: one form object is filled from the opened product, edited step by
 * step and saved as a payload. Showing a step builds fresh content for it in the host, and
 * updateFrame then derives the bars from step_ and saving_. The first show starts the opening
 * loads, which fill lists and flags into the form and rebuild the step after each one. Forward
 * checks the step, saves the product where the step asks for it, then saves the variants, which
 * need the product's id. savedPayload_ is the baseline for unsaved changes, and saving_ keeps a
 * second save from starting.
 */
#include "features/store/products/editor/product_edit_page.h"

#include "core/theme/app_theme.h"
#include "core/utils/async.h"
#include "core/utils/crash_log.h"
#include "core/widgets/busy_indicator.h"
#include "core/widgets/enter_to_next.h"
#include "core/widgets/line_icons.h"
#include "core/widgets/responsive_page_body.h"
#include "data/local/app_database.h"
#include "data/local/catalog_repository.h"
#include "data/local/product_variant_service.h"
#include "features/session/auth_controller.h"
#include "features/session/store_session_controller.h"
#include "features/store/products/editor/product_edit_description_step.h"
#include "features/store/products/editor/product_edit_photos_step.h"
#include "features/store/products/editor/product_edit_step_body.h"
#include "features/store/products/editor/product_publish_step.h"
#include "features/store/products/variants/product_variants_step.h"
#include "features/sync/app_controllers.h"
#include "features/sync/mutation_helper.h"

#include <QAbstractButton>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace rules = product_edit_rules;
namespace txt = product_edit_rules::text;

namespace {

// A step chip: the step number above its label, highlighted when its step is shown.
// Mouse only: the keyboard moves through the steps with the forward and Back buttons.
class StepChip : public QAbstractButton {
public:
    // `step` is zero-based and indexes kSteps directly, so it must lie below kStepCount. The shown
    // number and the object name count from one: step 0 is drawn as 1 and named
    // "productEditChip:1".
    StepChip(int step, QWidget *parent) : QAbstractButton(parent), step_(step) {
        setText(QString::fromUtf8(rules::kSteps[step].chip));
        setCheckable(true);
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        setToolTip(QString::fromUtf8(rules::kSteps[step].title));
        setObjectName(QStringLiteral("productEditChip:%1").arg(step + 1));
    }
    QSize sizeHint() const override { return {76, 46}; }

protected:
    void paintEvent(QPaintEvent *) override {
        const auto &c = AppTheme::light().colors();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The inset leaves room for the outline, which is drawn centred on the edge. At 76 pixels
        // wide the rectangle runs from 1.5 to 74.5, so the 2 pixel pen of a checked chip reaches
        // 0.5 and 75.5 and is not clipped.
        const QRectF r = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
        const bool on = isChecked();
        p.setPen(QPen(on ? c.primary : (underMouse() ? c.primary : c.outline), on ? 2 : 1));
        p.setBrush(on ? c.primaryContainer : c.surface);
        p.drawRoundedRect(r, AppTheme::Radius::md, AppTheme::Radius::md);
        const QColor ink = on ? c.onPrimaryContainer : c.onSurface;
        QFont number = font();
        number.setPixelSize(11);
        number.setBold(true);
        p.setFont(number);
        p.setPen(on ? c.primary : c.onSurfaceMuted);
        // Number and label meet near the middle. At the hinted height of 46 the number's box runs
        // from 5.5 to 25 with its text at the bottom, and the label's box starts at 24 with its
        // text at the top.
        p.drawText(QRectF(r.left(), r.top() + 4, r.width(), r.height() / 2 - 2), Qt::AlignHCenter | Qt::AlignBottom,
                   QString::number(step_ + 1));
        QFont label = font();
        label.setPixelSize(12);
        label.setBold(on);
        p.setFont(label);
        p.setPen(ink);
        p.drawText(QRectF(r.left(), r.center().y() + 1, r.width(), r.height() / 2 - 4), Qt::AlignHCenter | Qt::AlignTop,
                   text());
    }
    void enterEvent(QEnterEvent *e) override {
        // paintEvent picks the outline colour from underMouse(), so entering and leaving must each
        // ask for a repaint. update() only schedules it, so the painting sees the new hover state.
        update();
        QAbstractButton::enterEvent(e);
    }
    void leaveEvent(QEvent *e) override {
        update();
        QAbstractButton::leaveEvent(e);
    }

private:
    int step_;
};

QPushButton *button(const QString &text, AppTheme::ButtonKind kind, const char *name, QWidget *parent) {
    auto *b = new QPushButton(text, parent);
    AppTheme::setButtonKind(b, kind);
    b->setObjectName(QString::fromLatin1(name));
    b->setMinimumHeight(AppTheme::Size::control);
    return b;
}

// A button text shows '&' only doubled (a single one marks a shortcut).
QString buttonText(const std::string &s) { return QString::fromUtf8(s).replace(QStringLiteral("&"), QStringLiteral("&&")); }

// The product values that variant options fall back to, read from the current texts.
VariantProductDefaults variantDefaults(const ProductEditForm &f) {
    using product_edit_form::parseNumber;
    // The values are positional: their order must match the members of VariantProductDefaults. Two
    // swapped lines would still compile, as they are all parsed the same way, and would give
    // variants the wrong fallback.
    return {parseNumber(f.priceText),       parseNumber(f.compareAtPriceText), parseNumber(f.costPriceText),
            parseNumber(f.packagingCostText), parseNumber(f.weightText),       parseNumber(f.lengthText),
            parseNumber(f.widthText),        parseNumber(f.heightText)};
}

// What the variants step is given: the id saved under, else the opened product's.
ProductVariantsStep::Inputs variantsStepInputs(ProductEditPage *page) {
    // Called when the step is built, when it is refreshed and again at its save, so that the step
    // works with the form's current texts and id and not those of the moment it was opened.
    ProductEditForm &form = page->form();
    ProductVariantsStep::Inputs in;
    in.values.storeId = page->storeId();
    in.values.productId = form.effectiveId();
    // The constructor copies only a positive id into form_.productId. When the form yields no id,
    // the opened product's own id is used, whatever its sign; for a new product both are missing
    // and productId stays empty.
    if (!in.values.productId && page->product()) in.values.productId = page->product()->id;
    in.values.productName = json_util::trim(form.nameText);
    in.values.defaults = variantDefaults(form);
    in.values.hasVariants = form.hasVariants;
    // The callback is handed to the step and may be called after the page is gone, so it holds a
    // guarded pointer and then does nothing. It sets the flag only and rebuilds nothing.
    QPointer<ProductEditPage> self = page;
    in.onHasVariantsChanged = [self](bool on) {
        if (self) self->form().hasVariants = on;
    };
    // These point straight at the strings inside the page's form, so they are valid only as long
    // as the page lives; textsOwner names the page as the object they belong to.
    in.stockText = &form.stockText;
    in.stockAlertText = &form.stockAlertText;
    in.textsOwner = page;
    return in;
}

// A ready "false" as a task, for a plain lambda that has to return a task but is no coroutine
// itself.
QCoro::Task<bool> notSaved() { co_return false; }

} // namespace

ProductEditPage::ProductEditPage(int64_t storeId, std::optional<LocalProduct> product, QWidget *parent)
    : QWidget(parent), storeId_(storeId), product_(std::move(product)) {
    setObjectName(QString::fromLatin1(kPageKey));
    form_.storeId = storeId_;
    // The page background also in a dialog, whose own fill is the card colour.
    setAttribute(Qt::WA_StyledBackground);
    if (product_) {
        form_.fillFrom(*product_);
        // Only a positive id counts as the form's product id. An id of 0 or below stays in
        // product_ alone, where the variants code looks for it when the form has none.
        if (product_->id > 0) form_.productId = product_->id;
    }
    // Taken after the form is filled, so a product just opened compares equal to its baseline and
    // does not count as changed.
    savedPayload_ = form_.buildPayload();
    photos_ = new ProductEditPhotos(this);
    description_ = new ProductEditDescription(this);
    const auto &c = AppTheme::light().colors();

    // Created without a parent: the scope made further down wraps it, and the page's outer layout
    // takes the scope.
    auto *inner = new QWidget;
    auto *column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Title bar.
    auto *titleBar = new QFrame;
    titleBar->setObjectName(QStringLiteral("productEditTitleBar"));
    titleBar->setStyleSheet(QStringLiteral("QFrame#productEditTitleBar { background: %1; border-bottom: 1px solid %2; }")
                                .arg(AppTheme::hex(c.surface), AppTheme::hex(c.divider)));
    auto *titleRow = new QHBoxLayout(titleBar);
    titleRow->setContentsMargins(AppTheme::Spacing::lg, AppTheme::Spacing::sm, AppTheme::Spacing::lg, AppTheme::Spacing::sm);
    title_ = new QLabel(QString::fromUtf8(product_ ? txt::kEditTitle : txt::kAddTitle));
    title_->setObjectName(QStringLiteral("productEditTitle"));
    AppTheme::setTextRole(title_, AppTheme::TextRole::headline);
    titleRow->addWidget(title_);
    titleRow->addStretch(1);
    saveButton_ = button(QString::fromUtf8(txt::kSave), AppTheme::ButtonKind::tonal, "productEditSave", titleBar);
    titleRow->addWidget(saveButton_);
    column->addWidget(titleBar);

    // Banner.
    auto *banner = new QLabel(QString::fromUtf8(txt::kBanner));
    banner->setObjectName(QStringLiteral("productEditBanner"));
    banner->setWordWrap(true);
    banner->setStyleSheet(QStringLiteral("QLabel#productEditBanner { background: #FFF8E1; color: #5D4037; "
                                         "border-bottom: 1px solid #FFE082; padding: 8px 16px; }"));
    column->addWidget(banner);

    // The shown step.
    stepHost_ = new QWidget;
    stepHost_->setObjectName(QStringLiteral("productEditStepHost"));
    stepHostLayout_ = new QVBoxLayout(stepHost_);
    stepHostLayout_->setContentsMargins(0, 0, 0, 0);
    auto *body = new ResponsivePageBody(stepHost_, QMargins(16, 16, 16, 16), 1200);
    body_ = body;
    body->setObjectName(QStringLiteral("productEditBody"));
    body->setStyleSheet(QStringLiteral("QScrollArea#productEditBody, QScrollArea#productEditBody > QWidget > QWidget "
                                       "{ background: %1; }")
                            .arg(AppTheme::hex(c.background)));
    column->addWidget(body, 1);

    // Bottom bar: Back, the chips, the forward button.
    auto *bottom = new QFrame;
    bottom->setObjectName(QStringLiteral("productEditBottomBar"));
    bottom->setStyleSheet(QStringLiteral("QFrame#productEditBottomBar { background: %1; border-top: 1px solid %2; }")
                              .arg(AppTheme::hex(c.surface), AppTheme::hex(c.divider)));
    auto *bottomRow = new QHBoxLayout(bottom);
    bottomRow->setContentsMargins(AppTheme::Spacing::lg, AppTheme::Spacing::sm, AppTheme::Spacing::lg, AppTheme::Spacing::sm);
    bottomRow->setSpacing(AppTheme::Spacing::md);
    backButton_ = button(QString::fromUtf8(txt::kBack), AppTheme::ButtonKind::outlined, "productEditBack", bottom);
    backButton_->setMinimumWidth(96);
    bottomRow->addWidget(backButton_);

    chipScroll_ = new QScrollArea;
    chipScroll_->setObjectName(QStringLiteral("productEditChipScroll"));
    chipScroll_->setFrameShape(QFrame::NoFrame);
    chipScroll_->setFocusPolicy(Qt::NoFocus);
    chipScroll_->setWidgetResizable(true);
    chipScroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    chipScroll_->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto *chipRow = new QWidget;
    chipRow->setObjectName(QStringLiteral("productEditChipRow"));
    chipRow->setStyleSheet(QStringLiteral("QWidget#productEditChipRow { background: transparent; }"));
    auto *chips = new QHBoxLayout(chipRow);
    chips->setContentsMargins(0, 0, 0, 0);
    chips->setSpacing(AppTheme::Spacing::xs + 2);
    // This stretch and the one after the chips centre the row when there is room. When there is
    // not, the chips keep their size and the row scrolls sideways.
    chips->addStretch(1);
    for (int i = 0; i < rules::kStepCount; ++i) {
        auto *chip = new StepChip(i, chipRow);
        chips_[i] = chip;
        chips->addWidget(chip);
        // `i` is captured by value, so each chip opens its own step. A chip goes to its step
        // directly, without the check and the save that the forward button runs.
        connect(chip, &QAbstractButton::clicked, this, [this, i] { showStep(i); });
    }
    chips->addStretch(1);
    chipScroll_->setWidget(chipRow);
    chipScroll_->setMinimumHeight(chips_[0]->sizeHint().height() + 4);
    chipScroll_->setMinimumWidth(200);
    bottomRow->addWidget(chipScroll_, 1);

    forwardButton_ = button(QString(), AppTheme::ButtonKind::filled, "productEditForward", bottom);
    forwardButton_->setMinimumWidth(150);
    forwardButton_->setLayoutDirection(Qt::RightToLeft);  // the arrow after the text
    // A child of the button but in no layout: updateFrame places it by hand where the arrow was.
    // It lets the mouse through so that it does not cover part of the button.
    forwardSpinner_ = new BusySpinner(16, forwardButton_);
    forwardSpinner_->setAttribute(Qt::WA_TransparentForMouseEvents);
    forwardSpinner_->hide();
    bottomRow->addWidget(forwardButton_);
    column->addWidget(bottom);

    auto *scope = new EnterToNextScope(inner, /*autofocusFirstInput=*/true, /*arrowTraversal=*/false);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scope);

    connect(saveButton_, &QPushButton::clicked, this, [this] { async::detached(saveDraft(false, true)); });
    connect(backButton_, &QPushButton::clicked, this, [this] { back(); });
    // Connected once for all steps: step_ is read at the click, so the same button goes on to the
    // next step or, on the publish step, saves and closes.
    connect(forwardButton_, &QPushButton::clicked, this, [this] {
        if (step_ >= rules::kPublishStep)
            async::detached(finish());
        else
            async::detached(next());
    });

    // Last in the constructor, as the rebuild needs the host's layout and links the step to
    // backButton_ and forwardButton_ in the Tab order, and updateFrame touches the chips and the
    // spinner too.
    rebuildStepBody();
    updateFrame();
}

ProductEditPage::~ProductEditPage() = default;

// Null for a step outside the range, such as -1 or kStepCount, so callers must test the result.
QAbstractButton *ProductEditPage::chip(int step) const {
    return step >= 0 && step < rules::kStepCount ? chips_[step] : nullptr;
}

bool ProductEditPage::forwardSpinnerShown() const { return forwardSpinner_->isRunning() && !forwardSpinner_->isHidden(); }

// Step and save function are set or dropped together: without a step the save is cleared, even if
// one was passed.
void ProductEditPage::setVariantsStep(QWidget *step, std::function<QCoro::Task<bool>()> save) {
    variantsStep_ = step;
    variantsSave_ = step ? std::move(save) : nullptr;
}

// All three must hold. The step widget can be destroyed on its own, which empties variantsStep_
// while the save function is still set.
bool ProductEditPage::variantsStepShown() const { return step_ == rules::kStockStep && variantsStep_ && variantsSave_; }

void ProductEditPage::setHostDialog(QDialog *dialog) { hostDialog_ = dialog; }

void ProductEditPage::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // A page that is hidden and shown again gets another show event. opened_ keeps the loads from
    // running twice and writing over what the form holds by then.
    if (opened_) return;
    opened_ = true;
    // After the first frame: the page shows at once, its lists fill in when read.
    QTimer::singleShot(0, this, [this] { async::detached(runOpeningLoads()); });
}

// Runs the loads one after the other, so each sees what the ones before it put in the form. A
// failed load is logged and the next one still runs; openingLoadsDone_ therefore means that all
// were tried, not that all succeeded.
QCoro::Task<void> ProductEditPage::runOpeningLoads() {
    // The page can be destroyed while a load is waiting. The guarded pointer is a local of the
    // coroutine, so it can still be tested after `this` has become invalid.
    QPointer<ProductEditPage> self = this;
    using Load = QCoro::Task<void> (ProductEditPage::*)();
    for (Load load : {&ProductEditPage::loadLookups, &ProductEditPage::loadWholesaleFlag, &ProductEditPage::loadImages,
                      &ProductEditPage::detectHasVariants}) {
        if (!self) co_return;
        // What a load fills in is not the user's typing.
        const bool untouched = !hasUnsavedChanges();
        try {
            co_await (this->*load)();
        } catch (...) {
            // The lists stay as they were; the failure is kept for the crash log.
            crash_log::logUncaught(crash_log::describe(std::current_exception()));
        }
        if (self && untouched) savedPayload_ = form_.buildPayload();
        // The step shows what the load brought (the pickers fill in).
        if (self) rebuild();
    }
    if (!self) co_return;
    openingLoadsDone_ = true;
    updateFrame();
}

QCoro::Task<void> ProductEditPage::loadLookups() {
    QPointer<ProductEditPage> self = this;
    // A local copy, because the four table reads follow each other with the page tested only after
    // the last. In between nothing may be read through `this`.
    const int64_t store = storeId_;
    std::vector<Json> categories, brands, units, taxes;
    // A second pass when a choice moved after its table was read: the lists then name
    // it by its server id too, so the form never holds an id its lists lack (the save
    // would send the choice without its name).
    for (int pass = 0; pass < 2; ++pass) {
        categories = co_await CatalogRepository::tableRows("catalog_categories", store);
        brands = co_await CatalogRepository::tableRows("catalog_brands", store);
        units = co_await CatalogRepository::tableRows("catalog_units", store);
        taxes = co_await CatalogRepository::tableRows("catalog_taxes", store);
        if (!self) co_return;
        // Gives the rows just read for a table name. It refers to the local lists, so it must not
        // be used after they are moved into applyLookups.
        const auto rowsOf = [&](const std::string &table) -> const std::vector<Json> & {
            if (table == "catalog_categories") return categories;
            if (table == "catalog_brands") return brands;
            return units;
        };
        bool movedAfterRead = false;
        // A brand, category or unit made here may have moved to its server id meanwhile:
        // the form follows it instead of losing the choice.
        for (const rules::NamedChoice &choice : rules::kNamedChoices) {
            const std::optional<int64_t> id = form_.*choice.field;
            // Only negative ids, those of items made on this device, can move to a server id. An
            // empty choice or one with a server id needs no lookup.
            if (!id || *id >= 0) continue;
            std::string table = choice.table;
            std::vector<int64_t> ids{*id};
            const std::vector<int64_t> followed =
                co_await CatalogRepository::followNamedItemMoves(std::move(table), std::move(ids), store);
            if (!self) co_return;
            // The user may have picked something else during the wait; that newer choice wins. An
            // empty answer or the same id means that nothing moved.
            if (form_.*choice.field != id || followed.empty() || followed.front() == *id) continue;
            // Example: the form holds brand -5 and the item is now 812. The form takes 812, and if
            // the brands read above have no row 812, a second pass reads the tables again. In that
            // pass 812 is not negative, so it is skipped and the loop ends.
            form_.*choice.field = followed.front();
            const auto &rows = rowsOf(choice.table);
            movedAfterRead = movedAfterRead || std::none_of(rows.begin(), rows.end(), [&](const Json &row) {
                                 return json_util::asInt(json_util::get(row, "id")) == followed.front();
                             });
        }
        if (!movedAfterRead) break;
    }
    leafCategories_ = rules::applyLookups(form_, std::move(categories), std::move(brands), std::move(units),
                                          std::move(taxes));
}

QCoro::Task<void> ProductEditPage::loadWholesaleFlag() {
    QPointer<ProductEditPage> self = this;
    // The flags from the signed-in user's store list are the fallback. Without an auth controller,
    // or when this store is not in its list, the default flags go on to flagsFromStoreInfo.
    rules::SellingFlags flags;
    if (AuthController *auth = app_controllers::find<AuthController>(this)) {
        for (const SellerStore &s : auth->stores()) {
            if (s.id != storeId_) continue;
            flags = {s.supportsWholesale, s.supportsRetail};
            break;
        }
    }
    std::optional<std::string> meta;
    try {
        meta = co_await AppDatabase::getMeta("store_info_" + std::to_string(storeId_));
    } catch (...) {
        meta.reset();  // the store list's flags stand
    }
    if (!self) co_return;
    flags_ = rules::flagsFromStoreInfo(meta, flags);
    const std::vector<std::string> allowed = rules::allowedListingTypes(flags_);
    // A listing type the store does not allow is replaced by the first allowed one, while an
    // allowed one is kept. front() needs at least one allowed type.
    if (std::find(allowed.begin(), allowed.end(), form_.listingType) == allowed.end()) form_.listingType = allowed.front();
}

QCoro::Task<void> ProductEditPage::loadImages() { co_await photos_->loadImages(); }

QCoro::Task<void> ProductEditPage::detectHasVariants() {
    QPointer<ProductEditPage> self = this;
    std::optional<int64_t> id = form_.effectiveId();
    if (!id && product_) id = product_->id;
    if (!id) co_return;
    ProductVariantService variants;
    const auto axes = co_await variants.loadAxes(*id, storeId_);
    const auto options = co_await variants.loadOptions(*id, storeId_);
    if (!self) co_return;
    // The flag is only ever turned on here. Finding no axes and no options does not clear it, so a
    // tick the user set while the loads ran survives.
    if (!axes.empty() || !options.empty() || (product_ && product_->hasVariants)) form_.hasVariants = true;
    refreshVariantsStep();
}

void ProductEditPage::refreshVariantsStep() {
    // The cast gives null when no variants step is shown or another widget was registered as the
    // step; then there is nothing to refresh, and the next build reads the form anyway.
    if (auto *shown = qobject_cast<ProductVariantsStep *>(variantsStep_.data())) shown->setInputs(variantsStepInputs(this));
}

QWidget *ProductEditPage::buildVariantsStep() {
    auto *shown = new ProductVariantsStep(variantsStepInputs(this));
    QPointer<ProductVariantsStep> guard = shown;
    // The step saves under the id the product's own save has just given it.
    setVariantsStep(shown, [this, guard]() -> QCoro::Task<bool> {
        // The step can be gone by the time its save is called, as every rebuild replaces it. That
        // counts as not saved, so the editor does not move on as if the variants were stored.
        if (!guard) return notSaved();
        return guard->saveAndSync(variantsStepInputs(this));
    });
    return shown;
}

// The one way to change steps. Numbers out of range are clamped, so -1 opens the first step, and
// asking for the step already shown neither rebuilds it nor moves the focus.
void ProductEditPage::showStep(int step) {
    step = std::clamp(step, 0, rules::kStepCount - 1);
    if (step == step_) return;
    step_ = step;
    // Leaving the stock step drops its save function before the content is replaced. On the way
    // in, the rebuild registers the new step and its save itself.
    if (step_ != rules::kStockStep) setVariantsStep(nullptr, nullptr);
    rebuildStepBody();
    // Has to follow the rebuild: on the publish step it updates buttons inside stepContent_, which
    // must already be that step's content.
    updateFrame();
    // A step opens at its top, not where the last one was scrolled to; the control that
    // took the focus (a field the step was opened to show) is brought into view once the
    // new step is laid out.
    body_->verticalScrollBar()->setValue(0);
    body_->horizontalScrollBar()->setValue(0);
    QTimer::singleShot(0, this, [this] {
        QWidget *focus = window()->focusWidget();
        if (focus && stepContent_ && stepContent_->isAncestorOf(focus)) body_->ensureWidgetVisible(focus);
    });
}

void ProductEditPage::back() {
    if (step_ > 0) showStep(step_ - 1);
}

bool ProductEditPage::validateCurrentStep() {
    if (const auto failure = rules::checkStep(form_, step_)) {
        toast(*failure);
        return false;
    }
    return true;
}

QCoro::Task<void> ProductEditPage::next() {
    if (saving_) co_return;
    QPointer<ProductEditPage> self = this;
    // The step is remembered because a chip can change step_ during either save. What gets saved
    // and whether the editor moves on depend on the step the button was pressed on.
    const int from = step_;
    if (!validateCurrentStep()) co_return;
    // saving_ is not set here: saveDraft sets it itself and returns false at once when it finds it
    // set. The product goes first, so that a new product has an id when the variants are saved.
    if (rules::forwardSaves(from)) {
        const bool saved = co_await saveDraft(false, true);
        if (!self || !saved) co_return;
    }
    if (from == rules::kStockStep) {
        // saveVariants does not touch saving_, so it is held here and released on each way out, a
        // thrown error included. Left set, it would keep the buttons disabled and refuse every
        // later save.
        saving_ = true;
        updateFrame();
        bool saved = false;
        try {
            saved = co_await saveVariants();
        } catch (...) {
            if (self) {
                saving_ = false;
                updateFrame();
            }
            throw;
        }
        if (!self) co_return;
        saving_ = false;
        updateFrame();
        if (!saved) co_return;
    }
    // A chip pressed during the save has already moved the editor elsewhere.
    if (step_ == from && step_ < rules::kPublishStep) showStep(step_ + 1);
}

// Compares what would be sent, not single edits: text typed and then taken back counts as
// unchanged.
bool ProductEditPage::hasUnsavedChanges() const { return form_.buildPayload() != savedPayload_; }

// The product save behind the Save button, forward, finish and publish. True means that the change
// was applied and the form has adopted the result; false means a save was already running, the
// draft check failed, the change was not applied or the page is gone. An error is passed on after
// saving_ is released. With `publish` false, form_.published is left as it is.
QCoro::Task<bool> ProductEditPage::saveDraft(bool publish, bool showSnackBar) {
    if (saving_) co_return false;
    QPointer<ProductEditPage> self = this;
    if (const auto failure = rules::checkDraft(form_)) {
        toast(*failure);
        // The toast names the problem and the editor goes back to the first step. This happens
        // before saving_ is set, so there is nothing to release.
        showStep(0);
        co_return false;
    }
    saving_ = true;
    if (publish) form_.published = true;
    updateFrame();
    // Shared, because the mutation is handed the same object that adoptSaved reads once the call
    // is back.
    auto payload = std::make_shared<Json>(form_.buildPayload());
    if (publish) (*payload)["published"] = 1;
    bool ok = false;
    try {
        // A publish shows its message even if the caller asked for none.
        ok = co_await MutationHelper::apply(QPointer<QWidget>(this), "product.upsert", payload,
                                            {.resync = false, .showSnackBar = showSnackBar || publish});
    } catch (...) {
        if (self) {
            saving_ = false;
            updateFrame();
        }
        throw;
    }
    if (!self) co_return false;
    saving_ = false;
    if (ok) {
        // The adoption comes before the new baseline. The other way round, whatever adoptSaved
        // changes in the form would show up as an unsaved change.
        rules::adoptSaved(form_, *payload);
        savedPayload_ = form_.buildPayload();
    }
    updateFrame();
    // A choice the save found moved to its server id is read again with that id, so the
    // picker keeps showing it and the next save sends its name.
    if (ok && choiceMissingFromLists()) {
        // The product is already saved here, so a failed reload is only logged and the result
        // stays true.
        try {
            co_await reloadLookups();
        } catch (...) {
            crash_log::logUncaught(crash_log::describe(std::current_exception()));
        }
    }
    co_return ok;
}

// Example: the form holds brand 812 but its list still has the row under -5, so the answer is
// true. An empty choice is never missing.
bool ProductEditPage::choiceMissingFromLists() const {
    for (const rules::NamedChoice &choice : rules::kNamedChoices) {
        const std::optional<int64_t> id = form_.*choice.field;
        if (!id) continue;
        const std::string table = choice.table;
        const std::vector<Json> &rows = table == "catalog_categories" ? form_.categories
                                        : table == "catalog_brands"   ? form_.brands
                                                                      : form_.units;
        if (!product_edit_form::rowById(rows, id)) return true;
    }
    return false;
}

// Three cases: a shown step saves itself, a product without variants has nothing to save and
// passes, and a product with variants whose step is not shown is stopped with a message. The last
// can happen from next() when a chip left the stock step while the product was being saved.
QCoro::Task<bool> ProductEditPage::saveVariants() {
    if (variantsStepShown()) co_return co_await variantsSave_();
    if (form_.hasVariants) {
        toast(txt::kVariantsNotOpened);
        co_return false;
    }
    co_return true;
}

QCoro::Task<void> ProductEditPage::finish() {
    if (saving_) co_return;
    QPointer<ProductEditPage> self = this;
    // Passes the current flag on, so finishing keeps a published product published and a draft a
    // draft.
    const bool saved = co_await saveDraft(form_.published, true);
    if (!self || !saved) co_return;
    // The page is the timer's context, so a page destroyed during the delay is not closed a second
    // time.
    QTimer::singleShot(kCloseDelayMs, this, [this] { closeAfterFinish(); });
}

QCoro::Task<void> ProductEditPage::publish() {
    if (saving_) co_return;
    QPointer<ProductEditPage> self = this;
    form_.published = true;
    // Shows the step with the flag already on while the save runs. If the save returns false or
    // throws, the flag is turned off and the step rebuilt, so it does not go on showing a product
    // as published that was not.
    rebuild();
    bool saved = false;
    try {
        saved = co_await saveDraft(true, true);
    } catch (...) {
        // Not published after all: the flag goes off before the failure is reported.
        if (self) {
            form_.published = false;
            rebuild();
        }
        throw;
    }
    if (!self) co_return;
    if (!saved) {
        form_.published = false;
        rebuild();
        co_return;
    }
    rebuild();
    QTimer::singleShot(kCloseDelayMs, this, [this] { closeAfterFinish(); });
}

QCoro::Task<void> ProductEditPage::saveAsDraft() {
    if (saving_) co_return;
    co_await saveDraft(false, true);
}

void ProductEditPage::closeAfterFinish() {
    // In a dialog, closing means accepting it. As a page of the main window, the editor is left by
    // opening the products section; without a session controller nothing happens.
    if (hostDialog_) {
        hostDialog_->accept();
        return;
    }
    if (auto *session = app_controllers::find<StoreSessionController>(this))
        session->openSection(StoreNavSection::products);
}

void ProductEditPage::toast(const std::string &text) { MutationHelper::showAppSnackBar(this, text); }

// Refers to the form's own list, so the result must not be kept longer than the page.
const std::vector<Json> &ProductEditPage::lookupRows(CatalogLookup table) const {
    switch (table) {
    case CatalogLookup::units: return form_.units;
    case CatalogLookup::brands: return form_.brands;
    case CatalogLookup::categories: return form_.categories;
    }
    return form_.units;
}

// Passes a read error on to the caller; the step is rebuilt only after a successful read.
QCoro::Task<void> ProductEditPage::reloadLookups() {
    QPointer<ProductEditPage> self = this;
    co_await loadLookups();
    if (self) rebuild();
}

void ProductEditPage::rebuild() { rebuildStepBody(true); }

// Replaces the step's content with a new build from the form. The old content stays until the
// focus has moved to the new one, as its widgets are still needed to find where the focus was.
// With `keepFocus` the same control is looked for again; without it the new step's first field is
// taken.
void ProductEditPage::rebuildStepBody(bool keepFocus) {
    // The window's focus child: it holds the focus back while a dialog of ours is on top.
    QWidget *focus = window()->focusWidget();
    QPointer<QWidget> old = stepContent_;
    // False on the first build, when there is no old content, and when the focus is in the title
    // bar or the bottom bar. A rebuild then leaves the focus where it is.
    const bool hadFocus = old && old->isAncestorOf(focus);
    const QString focusedName = hadFocus ? focus->objectName() : QString();
    if (step_ == rules::kStockStep)
        stepContent_ = buildVariantsStep();
    else if (step_ == rules::kPhotosStep)
        stepContent_ = photos_->buildStep();
    else if (step_ == rules::kDescStep)
        stepContent_ = description_->buildStep();
    else
        stepContent_ = product_edit_steps::buildStepBody(step_, *this);
    stepHostLayout_->addWidget(stepContent_);
    // Shown now, not on the layout's next turn: the focus moves over before the old
    // content goes, so it never jumps elsewhere in between.
    if (stepHost_->isVisible()) stepContent_->show();
    // The step joined the end of the focus chain: Tab runs title bar, step, bottom bar.
    QWidget *lastOfStep = nullptr;
    // The focus chain is a ring through the whole window, so the walk ends at the first widget
    // outside the step. The last one that Tab can reach is linked to Back; a step without any
    // leaves the order alone.
    for (QWidget *w = stepContent_->nextInFocusChain(); stepContent_->isAncestorOf(w); w = w->nextInFocusChain())
        if (w->focusPolicy() & Qt::TabFocus) lastOfStep = w;
    if (lastOfStep) {
        QWidget::setTabOrder(lastOfStep, backButton_);
        QWidget::setTabOrder(backButton_, forwardButton_);
    }
    QWidget *target = nullptr;
    if (keepFocus && hadFocus) {
        // Old and new controls are matched by object name, so a control without a name cannot get
        // its focus back this way.
        if (!focusedName.isEmpty()) target = stepContent_->findChild<QWidget *>(focusedName);
        // When the focused control goes with the rebuild (a "Remove" that removes itself),
        // the focus moves on to the control after it, not back to the top of the step.
        for (QWidget *w = focus->nextInFocusChain(); !target && w && w != focus && old->isAncestorOf(w);
             w = w->nextInFocusChain()) {
            // Candidates are the old controls after the focused one. Each needs a name and a
            // visible, enabled twin in the new content, which is why the new content was shown
            // beforehand.
            if (!(w->focusPolicy() & Qt::TabFocus) || w->objectName().isEmpty()) continue;
            QWidget *next = stepContent_->findChild<QWidget *>(w->objectName());
            if (next && next->isVisible() && next->isEnabled()) target = next;
        }
    }
    // The keyboard stays in the form: a new step's first field (or the control its card
    // names) takes the focus.
    if (!target && (!keepFocus || hadFocus) && (hadFocus || isVisible())) {
        // Reached for a new step on a visible page, or when the focus was in the old content and
        // no match was found. During construction the page is not visible yet, so the focus stays
        // untouched. Without a named control, or if it is not found, the first line edit is taken.
        const QString named = stepContent_->property(product_edit_steps::kFirstFocusProperty).toString();
        target = named.isEmpty() ? nullptr : stepContent_->findChild<QWidget *>(named);
        if (!target) target = stepContent_->findChild<QLineEdit *>();
    }
    if (target) target->setFocus(Qt::OtherFocusReason);
    if (old) {
        // Out of the tree at once; deleted later, as a handler of its own may be running.
        old->hide();
        old->setParent(nullptr);
        old->deleteLater();
    }
}

// Derives both bars from step_ and saving_ alone, so it must be called after each change of
// either. Calling it once too often does no harm.
void ProductEditPage::updateFrame() {
    saveButton_->setEnabled(!saving_);
    backButton_->setEnabled(step_ > 0 && !saving_);
    for (int i = 0; i < rules::kStepCount; ++i) chips_[i]->setChecked(i == step_);
    const auto &c = AppTheme::light().colors();
    const bool last = step_ >= rules::kPublishStep;
    forwardButton_->setText(buttonText(rules::forwardLabel(step_)));
    forwardButton_->setEnabled(!saving_);
    // The ring takes the arrow's place while saving, except on the publish step, where the button
    // is disabled but keeps its arrow.
    const bool ring = saving_ && !last;
    forwardButton_->setIcon(ring ? QIcon() : line_icons::icon(QStringLiteral("chevron_right"), c.onPrimary, 18));
    forwardSpinner_->setRunning(ring);
    forwardSpinner_->setVisible(ring);
    if (ring) {
        const QSize s = forwardSpinner_->sizeHint();
        // Sits 14 pixels from the right edge and centred in height. In a button of 150 by 40 with
        // a ring of 16 by 16, that is x 120 and y 12.
        forwardSpinner_->move(forwardButton_->width() - s.width() - 14, (forwardButton_->height() - s.height()) / 2);
    }
    // Scrolls the chip row so that the current chip can be seen in a narrow window, with 8 pixels
    // to spare at the sides.
    if (QWidget *current = chip(step_)) chipScroll_->ensureWidgetVisible(current, 8, 0);
    if (step_ == rules::kPublishStep) product_publish_step::updateButtons(stepContent_, *this);
}
