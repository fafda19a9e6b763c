/*
 * Takes typed or scanned text, passes it to the sale controller, and lists the products the
 * controller suggests. The controller owns the search text and the suggestions; the bar mirrors
 * both and sends back changes, submissions and clicked products. Its signals lead to refresh(),
 * which corrects the field at once but queues the list, so several signals in one turn of the
 * event loop cost one rebuild. The suggestion entries live in a pool that grows as needed and is
 * reused, with surplus entries hidden.
 */
#include "features/store/pos/screen/pos_product_search_bar.h"

#include "core/theme/app_theme.h"
#include "core/utils/money_format.h"
#include "core/widgets/enter_to_next.h"
#include "features/store/pos/sale/pos_sale_controller.h"
#include "features/store/pos/screen/pos_sale_widgets.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

using SaleIcon = pos_sale_widgets::Icon;

namespace {

// One suggestion: pressed with the pointer only.
class SuggestionEntry : public QFrame {
public:
    SuggestionEntry(std::function<void()> onClick, QWidget *parent) : QFrame(parent), onClick_(std::move(onClick)) {
        // Without a focus policy a click leaves the focus in the search field, so typing or
        // scanning can go on.
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        setObjectName(QStringLiteral("posSuggestion"));
    }

protected:
    void mouseReleaseEvent(QMouseEvent *e) override {
        // Acts on release, and only with the pointer still over the entry, so a press can be
        // cancelled by dragging away.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onClick_) {
            // The callback is copied to the stack because deleting the entry would destroy the
            // member while it runs. No member may be touched after the call, hence the immediate
            // return.
            auto click = onClick_;
            click();  // may delete this entry
            return;
        }
        QFrame::mouseReleaseEvent(e);
    }

private:
    std::function<void()> onClick_;
};

} // namespace

// Writes a number with at least one decimal place: 12 becomes "12.0" and 2.5 stays "2.5". Fifteen
// significant digits hide binary noise, so 0.1 + 0.2 reads "0.3". Very large values keep their
// exponent, as in "1e+20", and infinity or NaN gives "0.0".
QString PosProductSearchBar::shortReal(double value) {
    if (!std::isfinite(value)) return QStringLiteral("0.0");
    QString s = QString::number(value, 'g', 15);
    if (!s.contains(QLatin1Char('.')) && !s.contains(QLatin1Char('e'))) s += QStringLiteral(".0");
    return s;
}

PosProductSearchBar::PosProductSearchBar(PosSaleController *controller, QWidget *parent)
    : QWidget(parent), controller_(controller) {
    setObjectName(QStringLiteral("posProductSearchBar"));
    const auto colors = AppTheme::light().colors();
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(AppTheme::Spacing::xs);

    auto *row = new QHBoxLayout;
    row->setSpacing(AppTheme::Spacing::sm);
    scanButton_ = new QToolButton(this);
    scanButton_->setObjectName(QStringLiteral("posScanButton"));
    scanButton_->setIcon(pos_sale_widgets::icon(SaleIcon::scan, colors.primary, 22));
    scanButton_->setIconSize(QSize(22, 22));
    scanButton_->setFixedSize(AppTheme::Size::control + 4, AppTheme::Size::control + 4);
    scanButton_->setToolTip(QStringLiteral("Scan Barcode or QR (or type directly)"));
    scanButton_->setStyleSheet(QStringLiteral("QToolButton { background: %1; border-radius: 8px; }"
                                              "QToolButton:focus { border: 2px solid %2; }")
                                   .arg(AppTheme::hex(colors.primaryContainer), AppTheme::hex(colors.primary)));

    field_ = new QLineEdit(this);
    field_->setObjectName(QStringLiteral("std_barcode_scan"));
    field_->setPlaceholderText(QStringLiteral("Enter Product Name, Barcode or QR code... (F1)"));
    field_->setMinimumHeight(AppTheme::Size::control + 4);
    field_->setClearButtonEnabled(true);
    enter_to_next::setInputAction(field_, enter_to_next::InputAction::search);

    addButton_ = new QToolButton(this);
    addButton_->setObjectName(QStringLiteral("posScanAdd"));
    addButton_->setIcon(pos_sale_widgets::icon(SaleIcon::add, colors.onPrimary, 20));
    addButton_->setIconSize(QSize(20, 20));
    addButton_->setToolTip(QStringLiteral("Add"));
    addButton_->setFixedSize(AppTheme::Size::control + 4, AppTheme::Size::control + 4);
    addButton_->setStyleSheet(QStringLiteral("QToolButton { background: %1; border-radius: 8px; }"
                                             "QToolButton:hover { background: %2; }"
                                             "QToolButton:focus { border: 2px solid %3; }")
                                  .arg(AppTheme::hex(colors.primary), AppTheme::hex(colors.primaryHover),
                                       AppTheme::hex(colors.secondary)));

    addNew_ = new QPushButton(QStringLiteral("+ Add new item"), this);
    addNew_->setObjectName(QStringLiteral("posAddNewItem"));
    addNew_->setMinimumHeight(AppTheme::Size::control + 4);
    AppTheme::setButtonKind(addNew_, AppTheme::ButtonKind::tonal);
    // Keeps Enter in the search field from also pressing this button when the bar sits in a
    // dialog.
    addNew_->setAutoDefault(false);

    row->addWidget(scanButton_);
    row->addWidget(field_, 1);
    row->addWidget(addButton_);
    row->addWidget(addNew_);
    outer->addLayout(row);

    // The list is part of the bar's own layout, not a popup, so showing it makes the bar taller
    // and moves what is below.
    list_ = new QFrame(this);
    list_->setObjectName(QStringLiteral("posSuggestionList"));
    list_->setFocusPolicy(Qt::NoFocus);
    list_->setStyleSheet(QStringLiteral("#posSuggestionList { background: %1; border: 1px solid %2; border-radius: 8px; }"
                                        "#posSuggestion { background: transparent; border: none; border-radius: 6px; }"
                                        "#posSuggestion:hover { background: %3; }"
                                        "#posSuggestionDivider { background: %4; border: none; }")
                             .arg(AppTheme::hex(colors.surface), AppTheme::hex(colors.outline),
                                  AppTheme::hex(colors.highlightRow), AppTheme::hex(colors.divider)));
    listLayout_ = new QVBoxLayout(list_);
    listLayout_->setContentsMargins(AppTheme::Spacing::xs, AppTheme::Spacing::xs, AppTheme::Spacing::xs,
                                    AppTheme::Spacing::xs);
    listLayout_->setSpacing(0);
    list_->hide();
    outer->addWidget(list_);

    // The button starts no scan of its own: it puts the cursor in the field, where a scanner that
    // types like a keyboard delivers its code.
    connect(scanButton_, &QToolButton::clicked, this, [this] { field_->setFocus(Qt::OtherFocusReason); });
    // textChanged also fires for text set by code, so the comparison passes on just what the
    // controller does not already hold. Without it, a text coming from the controller could start
    // a new search.
    connect(field_, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (controller_ && text != controller_->scanController()) controller_->onSearchChanged(text);
    });
    // Enter submits the field's text as it stands, whereas the add button trims it and ignores a
    // blank field.
    connect(field_, &QLineEdit::returnPressed, this, [this] {
        if (!controller_) return;
        controller_->handleBarcodeOrQuickSubmit(field_->text());
        // An addition clears the field; a code that found nothing stays, selected, so the
        // scanner's next code replaces it instead of joining it.
        if (!field_->text().isEmpty()) field_->selectAll();
    });
    // Unlike Enter, the button leaves the text unselected when the submission does not clear it.
    connect(addButton_, &QToolButton::clicked, this, [this] {
        const QString t = field_->text().trimmed();
        if (controller_ && !t.isEmpty()) controller_->handleBarcodeOrQuickSubmit(t);
    });
    connect(addNew_, &QPushButton::clicked, this, [this] {
        if (!controller_) return;
        const QString t = field_->text().trimmed();
        // Text already typed is handed to the form; a blank field is passed as no value at all,
        // not as an empty string.
        controller_->showQuickAddDialog(t.isEmpty() ? std::nullopt : std::optional<QString>(t));
    });

    // The field is watched, not assumed: while the bar is torn down, a child deleted after
    // the field still moves the focus, which this hears.
    scanFocus_ = new PosScanFocus(
        controller,
        [this, field = QPointer<QWidget>(field_)]() -> QWidget * {
            // While the controller directs scans to the legacy layout, the bar offers no target,
            // so it does not claim the focus for its own field.
            if (controller_ && controller_->scanFocusTargetsLegacy()) return nullptr;
            return field.data();
        },
        this);

    // Both signals use the same slot. It is cheap to run twice, because the field is written only
    // on a difference and the list rebuild is merged.
    if (controller) {
        connect(controller, &PosSaleController::changed, this, &PosProductSearchBar::refresh);
        connect(controller, &PosSaleController::scanEntryChanged, this, &PosProductSearchBar::refresh);
    }
    setTabOrder(scanButton_, field_);
    setTabOrder(field_, addButton_);
    setTabOrder(addButton_, addNew_);
    // Brings in any text and suggestions the controller already holds when the bar is created.
    refresh();
}

void PosProductSearchBar::refresh() {
    if (!controller_) return;
    // The controller clears the text after an addition; while typing both agree.
    if (field_->text() != controller_->scanController()) {
        // Signals are blocked so that this write is not reported back as typing. It is also
        // skipped when the texts agree, since setText() would move the cursor to the end and drop
        // the selection.
        const QSignalBlocker block(field_);
        field_->setText(controller_->scanController());
    }
    addNew_->setVisible(controller_->hasQuickAddForm());
    scheduleSuggestions();
}

// The list follows the suggestions once per turn of the event loop: a scanner's burst of
// digits and its Enter come in one turn, and the list shown for the first digit would
// push the page down only to pull it up again at the Enter.
void PosProductSearchBar::scheduleSuggestions() {
    // One queued call serves any number of requests: three refreshes in the same turn lead to a
    // single rebuild, which reads the controller's state at the time it runs.
    if (suggestionsQueued_) return;
    suggestionsQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the rebuild, so that a request made while it runs queues another pass
            // and is not lost.
            suggestionsQueued_ = false;
            // The controller may have gone between queuing and running. rebuildSuggestions() uses
            // it without a check of its own, so this test has to stay.
            if (controller_) rebuildSuggestions();
        },
        Qt::QueuedConnection);
}

// The entries are made once and filled afresh: a scanner changes the list at every
// digit it types.
void PosProductSearchBar::rebuildSuggestions() {
    // The list needs both the controller's permission and something to show, so an empty result
    // hides the frame instead of leaving an empty box.
    const bool show = controller_->suggestionsVisible() && !controller_->suggestions().empty();
    std::vector<int64_t> ids;
    if (show) {
        for (const LocalProduct &p : controller_->suggestions()) ids.push_back(p.id);
    }
    if (ids == shownIds_) {
        list_->setVisible(show);
        return;
    }
    // A hidden list is recorded as no ids, so opening the same suggestions again does not count as
    // unchanged and fills the entries afresh.
    shownIds_ = ids;
    const std::vector<LocalProduct> &products = controller_->suggestions();
    // A hidden list counts as zero, which sends every pooled entry down the hiding path. With 8
    // entries in the pool and 3 products, the first three are filled and the other five hidden.
    const size_t count = show ? products.size() : 0;
    while (pool_.size() < count) makeEntry();
    // Holds the frames now in use, in display order, while the pool also keeps the spare ones.
    entries_.clear();
    for (size_t i = 0; i < pool_.size(); ++i) {
        Entry &e = pool_[i];
        const bool used = i < count;
        if (used) {
            const LocalProduct &p = products[i];
            e.productId = p.id;
            e.name->setText(QString::fromStdString(p.name));
            // A missing code and an empty one are both shown as dashes, so the line keeps its
            // shape.
            const QString sku = p.sku && !p.sku->empty() ? QString::fromStdString(*p.sku) : QStringLiteral("--");
            e.meta->setText(QStringLiteral("SKU: %1 | Stock: %2 | Tax: %3%")
                                .arg(sku, shortReal(p.stock), shortReal(p.taxRate.value_or(0))));
            e.price->setText(MoneyFormat::inr(p.price.value_or(0)));
            entries_.push_back(e.frame);
        }
        e.frame->setVisible(used);
        // A divider belongs to the entry below it, so hiding the two together leaves no line under
        // the last visible entry. The first entry has none.
        if (e.divider) e.divider->setVisible(used);
    }
    list_->setVisible(show);
}

// Adds one blank entry to the end of the pool and the layout. Its texts are set later by
// rebuildSuggestions(), so it must not be shown before that.
void PosProductSearchBar::makeEntry() {
    const auto colors = AppTheme::light().colors();
    Entry e;
    if (!pool_.empty()) {
        e.divider = new QFrame(list_);
        e.divider->setObjectName(QStringLiteral("posSuggestionDivider"));
        e.divider->setFixedHeight(1);
        listLayout_->addWidget(e.divider);
    }
    // The click handler keeps the position and not a pointer to the entry, because the local entry
    // is copied into the pool at the end. The position is right only because nothing is added to
    // the pool before that copy and entries are never reordered.
    const size_t at = pool_.size();
    auto *entry = new SuggestionEntry(
        [this, at] {
            // The product shown in this entry, as the controller holds it now.
            if (!controller_ || at >= pool_.size()) return;
            const std::vector<LocalProduct> &now = controller_->suggestions();
            // The suggestions can change before the queued rebuild has updated the entries. If
            // position 2 still shows product 7 but the controller now has product 9 there, the ids
            // differ and the click does nothing, so a product other than the one on screen is not
            // added.
            if (at < now.size() && now[at].id == pool_[at].productId) controller_->addProductToCart(now[at]);
        },
        list_);
    entry->setObjectName(QStringLiteral("posSuggestion"));
    auto *h = new QHBoxLayout(entry);
    h->setContentsMargins(AppTheme::Spacing::md, 6, AppTheme::Spacing::md, 6);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    e.name = pos_sale_widgets::label(QString(), entry, 14, 600, colors.onSurface);
    e.name->setObjectName(QStringLiteral("posSuggestionName"));
    e.meta = pos_sale_widgets::label(QString(), entry, 12, 400, colors.onSurfaceMuted);
    e.meta->setObjectName(QStringLiteral("posSuggestionMeta"));
    texts->addWidget(e.name);
    texts->addWidget(e.meta);
    e.price = pos_sale_widgets::label(QString(), entry, 14, 600, colors.primary);
    e.price->setObjectName(QStringLiteral("posSuggestionPrice"));
    h->addLayout(texts, 1);
    h->addWidget(e.price, 0, Qt::AlignRight | Qt::AlignVCenter);
    // The labels inside get the same treatment as the entry, so no part of it can take the focus
    // from the search field.
    for (QWidget *w : entry->findChildren<QWidget *>()) w->setFocusPolicy(Qt::NoFocus);
    listLayout_->addWidget(entry);
    e.frame = entry;
    pool_.push_back(e);
}
