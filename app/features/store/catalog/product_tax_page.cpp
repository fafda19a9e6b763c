/*
 * Shows a store's tax packs as cards and lets the user apply a pack, take it off products or ask
 * for a custom one. loadPacks fills packs_, loadError_ and loading_, and rebuild turns that state
 * into a fresh widget tree, so cards are replaced and not edited. A card's button starts a
 * coroutine that opens a dialog, waits, writes through CatalogRepository, announces the queued
 * rows and loads again. After a wait the flows test a QPointer before they touch the page, and
 * loadSerial_ lets only the newest load publish its result. The functions of product_tax_detail
 * work without widgets.
 */
#include "features/store/catalog/product_tax_page.h"

#include "core/theme/app_theme.h"
#include "core/utils/async.h"
#include "core/utils/crash_log.h"
#include "core/widgets/app_navigator.h"
#include "core/widgets/app_snack_bar.h"
#include "core/widgets/busy_indicator.h"
#include "core/widgets/enter_to_next.h"
#include "core/widgets/focus_keys.h"
#include "core/widgets/input_decoration.h"
#include "core/widgets/line_icons.h"
#include "core/widgets/pickers/pos_dropdown.h"
#include "data/local/catalog_repository.h"
#include "data/sync/catalog_sync_service.h"
#include "features/sync/app_controllers.h"
#include "features/sync/sync_controller.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <memory>

namespace product_tax_detail {

namespace {

QString textOf(const Json &row, const char *key) {
    return QString::fromStdString(json_util::asText(json_util::get(row, key)).value_or(""));
}

// A missing, infinite or NaN amount prints as 0.00; 12.5 prints as 12.50.
QString moneyText(std::optional<double> amount) {
    double a = amount.value_or(0.0);
    if (!std::isfinite(a)) a = 0;
    if (a == 0) a = 0;  // no "-0.00"
    return QString::number(a, 'f', 2);
}

} // namespace

QString packName(const Json &pack) {
    const auto name = json_util::asText(json_util::get(pack, "name"));
    return name ? QString::fromStdString(*name) : kDefaultPackName;
}

// The fallback applies only when the field gives no text at all. A stored empty code stays empty,
// and buildCard then hides the chip.
QString countryCode(const Json &pack) {
    const auto code = json_util::asText(json_util::get(pack, "country_code"));
    return code ? QString::fromStdString(*code) : QStringLiteral("IN");
}

int64_t productCount(const Json &pack) { return json_util::asIntLoose(json_util::get(pack, "product_count")).value_or(0); }

// Takes a number, or a string that reads as one after trimming; anything else counts as 0. 18
// gives "18%", 2.5 gives "2.50%" and "abc" gives "0%".
QString rateText(const Json &rate) {
    double r = 0;
    if (const auto d = json_util::asDouble(rate)) {
        r = *d;
    } else if (rate.is_string()) {
        bool ok = false;
        const double parsed = QString::fromStdString(rate.get<std::string>()).trimmed().toDouble(&ok);
        if (ok) r = parsed;
    }
    if (!std::isfinite(r)) r = 0;
    if (r == 0) r = 0;  // no "-0%"
    // Whole rates are printed without decimals, all others with exactly two.
    if (std::floor(r) == r) return QString::number(r, 'f', 0) + QLatin1Char('%');
    return QString::number(r, 'f', 2) + QLatin1Char('%');
}

QString storedText(const Json &value) {
    return QString::fromStdString(json_util::asText(value).value_or(""));
}

// The components may be stored as an array or as JSON text of one. Rates "9" named CGST and SGST,
// the second with the trade case intra_state, give "CGST 9%, SGST 9% (intra_state)". Input that
// does not come out as an array falls back to the pack's full name.
QString componentsLine(const Json &pack) {
    const QString fullName = textOf(pack, "full_name");
    const Json &stored = json_util::get(pack, "components");
    Json list;
    if (stored.is_string()) {
        const std::string text = stored.get<std::string>();
        if (text.empty()) return fullName;
        list = json_util::decodeLimited(text);
    } else {
        list = stored;
    }
    if (!list.is_array()) return fullName;
    QStringList parts;
    for (const Json &item : list) {
        // An element that is not an object cannot be written: the full name stays.
        if (!item.is_object()) return fullName;
        // A missing or null rate is written as 0, so the part still reads as a percentage.
        const Json &rate = json_util::get(item, "rate");
        QString part = storedText(json_util::get(item, "name")) + QLatin1Char(' ') +
                       (rate.is_null() ? QStringLiteral("0") : storedText(rate)) + QLatin1Char('%');
        const QString tradeCase = storedText(json_util::get(item, "trade_case"));
        if (!tradeCase.isEmpty()) part += QStringLiteral(" (") + tradeCase + QLatin1Char(')');
        parts << part;
    }
    // An empty array gives empty text here, not the full name, and buildCard then leaves the line
    // out.
    return parts.join(QStringLiteral(", "));
}

QString usageText(int64_t count) {
    // A negative count is shown as 0, so -3 reads "Used on 0 product(s)".
    return QStringLiteral("Used on %1 product(s)").arg(std::max<int64_t>(count, 0));
}

QString productSubtitle(const LocalProduct &product, const QString &pricePrefix) {
    // A missing and an empty SKU both read N/A. With the prefix "Price: " and a price of 40 the
    // line becomes "SKU: N/A · Price: ₹40.00".
    const QString sku = product.sku && !product.sku->empty() ? QString::fromStdString(*product.sku) : QStringLiteral("N/A");
    return QStringLiteral("SKU: ") + sku + QStringLiteral(" \u00b7 ") + pricePrefix + QStringLiteral("\u20b9") +
           moneyText(product.price);
}

// A blank search matches every product. Otherwise the trimmed text may stand anywhere in the name
// or the SKU, in any letter case.
bool ApplySelection::matches(const LocalProduct &product) const {
    const QString query = search_.trimmed().toLower();
    if (query.isEmpty()) return true;
    return QString::fromStdString(product.name).toLower().contains(query) ||
           QString::fromStdString(product.sku.value_or("")).toLower().contains(query);
}

// The pointers lead into products_, so they hold only as long as this selection lives and its list
// is left unchanged.
std::vector<const LocalProduct *> ApplySelection::filtered() const {
    std::vector<const LocalProduct *> out;
    for (const LocalProduct &p : products_)
        if (matches(p)) out.push_back(&p);
    return out;
}

bool ApplySelection::isTicked(int64_t id) const { return std::find(ticked_.begin(), ticked_.end(), id) != ticked_.end(); }

// Keeps each id at most once, in the order of ticking. Setting a state that already holds changes
// nothing, so repeated signals do no harm.
void ApplySelection::setTicked(int64_t id, bool ticked) {
    const auto at = std::find(ticked_.begin(), ticked_.end(), id);
    if (ticked && at == ticked_.end()) ticked_.push_back(id);
    if (!ticked && at != ticked_.end()) ticked_.erase(at);
}

// An empty list is ambiguous, since nothing ticked gives one as well, so the caller must pass the
// applyAll flag along with it. The ticks survive while the flag is on and count again once it is
// off.
std::vector<int64_t> ApplySelection::productIdsToSend() const { return applyAll_ ? std::vector<int64_t>{} : ticked_; }

// The first of each pair is the value that is sent, the second the caption. The order matters: the
// request dialog starts on the first entry and the flow falls back to it.
const std::vector<std::pair<QString, QString>> &tradeCases() {
    static const std::vector<std::pair<QString, QString>> cases = {
        {QStringLiteral("intra_state"), QStringLiteral("Intra-state (Within State)")},
        {QStringLiteral("inter_state"), QStringLiteral("Inter-state (Between States)")},
        {QStringLiteral("export"), QStringLiteral("Export (International)")},
        {QStringLiteral("import"), QStringLiteral("Import")},
    };
    return cases;
}

// Only a blank name refuses the request. A rate that is blank, unreadable or not finite becomes 0,
// and " in " as the country is sent as "IN".
std::optional<CustomRequest> buildRequest(const QString &name, const QString &rateText, const QString &countryText,
                                          const QString &reason, const QString &tradeCase) {
    const QString trimmedName = name.trimmed();
    if (trimmedName.isEmpty()) return std::nullopt;
    bool ok = false;
    double rate = rateText.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(rate)) rate = 0.0;
    CustomRequest r;
    r.countryCode = countryText.trimmed().toUpper().toStdString();
    r.name = trimmedName.toStdString();
    r.reason = reason.trimmed().toStdString();
    r.tradeCase = tradeCase.toStdString();
    r.rate = rate;
    return r;
}

} // namespace product_tax_detail

using namespace product_tax_detail;

namespace {

AppTheme::Colors colors() { return AppTheme::light().colors(); }

// Green in place of the theme's blue fill.
void makeGreen(QPushButton *b) {
    // The rules below select on the kind property, so the green shows only while that property
    // reads "filled".
    AppTheme::setButtonKind(b, AppTheme::ButtonKind::filled);
    const QColor green = colors().success;
    b->setStyleSheet(QStringLiteral("QPushButton[kind=\"filled\"] { background: %1; border-color: %1; color: white; }"
                                    "QPushButton[kind=\"filled\"]:hover { background: %2; border-color: %2; }"
                                    "QPushButton[kind=\"filled\"]:focus { border-color: %3; }")
                         .arg(AppTheme::hex(green), AppTheme::hex(green.darker(115)), AppTheme::hex(green.lighter(170))));
}

// The parent must not be null: its pixel ratio decides the resolution of the pixmap, which keeps
// the icon sharp on scaled screens.
QLabel *iconLabel(const QString &icon, const QColor &colour, int size, QWidget *parent) {
    auto *l = new QLabel(parent);
    l->setPixmap(line_icons::pixmap(icon, colour, size, parent->devicePixelRatioF()));
    l->setFixedSize(size, size);
    return l;
}

// A dialog of the page: a heading over the content, the actions in a row at the bottom.
struct DialogFrame {
    // The dialog owns both layouts, so body and actions must not be used once it is deleted.
    QDialog *dialog;
    QVBoxLayout *body;
    QHBoxLayout *actions;
};

DialogFrame newDialog(QWidget *context, const char *name, const QString &title) {
    focus_keys::install();
    // The parent is the window and not the page, so a dialog can still be open after its page is
    // gone. That is why the flows check the page again after the wait.
    auto *dialog = new QDialog(context ? context->window() : nullptr);
    dialog->setObjectName(QString::fromLatin1(name));
    dialog->setWindowTitle(title);
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(AppTheme::Spacing::xl, AppTheme::Spacing::xl, AppTheme::Spacing::xl, AppTheme::Spacing::lg);
    layout->setSpacing(AppTheme::Spacing::md);
    auto *heading = new QLabel(title, dialog);
    heading->setObjectName(QStringLiteral("taxDialogTitle"));
    heading->setTextFormat(Qt::PlainText);
    heading->setWordWrap(true);
    AppTheme::setTextRole(heading, AppTheme::TextRole::title);
    layout->addWidget(heading);
    auto *body = new QVBoxLayout;
    body->setSpacing(AppTheme::Spacing::md);
    // The body takes all spare height, which keeps the actions at the bottom edge.
    layout->addLayout(body, 1);
    auto *actions = new QHBoxLayout;
    actions->setSpacing(AppTheme::Spacing::sm);
    // The leading stretch pushes buttons added later to the right side.
    actions->addStretch(1);
    layout->addSpacing(AppTheme::Spacing::xs);
    layout->addLayout(actions);
    return {dialog, body, actions};
}

// "Cancel", then the dialog's yes button; Enter presses only the focused one, and never
// with a modifier held.
QPushButton *addCancelAndYes(const DialogFrame &f, const QString &yes) {
    QDialog *d = f.dialog;
    const auto buttons = enter_to_next::dialogSaveCancelActions([d] { d->reject(); }, [d] { d->accept(); },
                                                                {yes, QStringLiteral("Cancel")}, d);
    // The list holds the yes button first and Cancel second. They are added in reverse so that
    // Cancel stands on the left, and the tab order is set to follow what the screen shows.
    f.actions->addWidget(buttons[1]);
    f.actions->addWidget(buttons[0]);
    QWidget::setTabOrder(buttons[1], buttons[0]);
    return buttons[0];
}

QFrame *divider(QWidget *parent) {
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(AppTheme::hex(colors().divider)));
    return line;
}

QLabel *mutedLabel(const QString &text, QWidget *parent) {
    auto *l = new QLabel(text, parent);
    // QLabel would otherwise guess the format, and a name that looks like markup would be rendered
    // instead of shown as written.
    l->setTextFormat(Qt::PlainText);
    l->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(AppTheme::hex(colors().onSurfaceMuted)));
    return l;
}

// The apply dialog over `selection`: the flag, and while it is off the search and the
// ticked rows of the loaded products.
QDialog *applyDialog(QWidget *context, const QString &name, std::shared_ptr<ApplySelection> selection) {
    DialogFrame f = newDialog(context, "taxApplyDialog", QStringLiteral("Apply ") + name);
    QDialog *d = f.dialog;
    d->setFixedWidth(520);

    auto *all = new QCheckBox(QStringLiteral("All products in this store"), d);
    all->setObjectName(QStringLiteral("taxApplyAll"));
    // Set before the signal is connected, so showing the stored flag does not count as a change by
    // the user.
    all->setChecked(selection->applyAll());
    f.body->addWidget(all);

    // Divider, search field and list share one container, so a single visibility change hides or
    // shows them together.
    auto *chosen = new QWidget(d);
    chosen->setObjectName(QStringLiteral("taxApplyChosen"));
    auto *chosenLayout = new QVBoxLayout(chosen);
    chosenLayout->setContentsMargins(0, 0, 0, 0);
    chosenLayout->setSpacing(AppTheme::Spacing::md);
    chosenLayout->addWidget(divider(chosen));
    auto *search = new QLineEdit(chosen);
    search->setObjectName(QStringLiteral("taxApplySearch"));
    search->setPlaceholderText(QStringLiteral("Search product name or SKU..."));
    search->addAction(line_icons::icon(QStringLiteral("search"), colors().onSurfaceMuted, 18), QLineEdit::LeadingPosition);
    chosenLayout->addWidget(search);

    auto *list = new QScrollArea(chosen);
    list->setObjectName(QStringLiteral("taxApplyList"));
    list->setFixedHeight(240);
    list->setWidgetResizable(true);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setFocusPolicy(Qt::NoFocus);
    list->setStyleSheet(QStringLiteral("#taxApplyList { border: 1px solid %1; border-radius: 8px; }")
                            .arg(AppTheme::hex(colors().divider)));
    auto *rows = new QWidget(list);
    rows->setObjectName(QStringLiteral("taxApplyRows"));
    auto *rowsLayout = new QVBoxLayout(rows);
    rowsLayout->setContentsMargins(AppTheme::Spacing::sm, AppTheme::Spacing::sm, AppTheme::Spacing::sm, AppTheme::Spacing::sm);
    rowsLayout->setSpacing(AppTheme::Spacing::xs);
    auto *empty = new QLabel(QStringLiteral("No products found"), rows);
    empty->setObjectName(QStringLiteral("taxApplyEmpty"));
    empty->setAlignment(Qt::AlignCenter);
    empty->setStyleSheet(QStringLiteral("color: %1; padding: 24px;").arg(AppTheme::hex(colors().onSurfaceMuted)));
    rowsLayout->addWidget(empty);

    // Every loaded product gets its row once; the search only hides and shows rows, so a
    // ticked product stays ticked while the filter hides it.
    std::vector<std::pair<QWidget *, const LocalProduct *>> rowWidgets;
    for (const LocalProduct &p : selection->products()) {
        auto *row = new QWidget(rows);
        row->setObjectName(QStringLiteral("taxApplyRow"));
        row->setProperty("productId", QVariant::fromValue<qlonglong>(p.id));
        auto *rowLayout = new QVBoxLayout(row);
        rowLayout->setContentsMargins(0, 2, 0, 2);
        rowLayout->setSpacing(0);
        auto *tick = new QCheckBox(QString::fromStdString(p.name), row);
        tick->setObjectName(QStringLiteral("taxApplyTick"));
        tick->setProperty("productId", QVariant::fromValue<qlonglong>(p.id));
        // The stored tick is restored before the connection below, so filling the list does not
        // write back into the selection.
        tick->setChecked(selection->isTicked(p.id));
        // The handler captures the id and the shared selection, not the loop's product reference,
        // so it does not depend on this function's locals.
        const int64_t id = p.id;
        QObject::connect(tick, &QCheckBox::toggled, tick, [selection, id](bool on) { selection->setTicked(id, on); });
        rowLayout->addWidget(tick);
        auto *subtitle = mutedLabel(productSubtitle(p), row);
        subtitle->setObjectName(QStringLiteral("taxApplySubtitle"));
        subtitle->setContentsMargins(30, 0, 0, 0);
        rowLayout->addWidget(subtitle);
        rowsLayout->addWidget(row);
        // The pointer leads into the selection's own product list, which must not change while the
        // dialog is open. The lambda below holds the shared selection and so keeps that list
        // alive.
        rowWidgets.emplace_back(row, &p);
    }
    rowsLayout->addStretch(1);
    list->setWidget(rows);
    chosenLayout->addWidget(list);
    f.body->addWidget(chosen);

    // Goes through all rows on each change of the text. The "No products found" label shows when
    // no row is visible, be it that nothing matches or that the store has no products.
    const auto refilter = [selection, rowWidgets, empty] {
        bool any = false;
        for (const auto &[row, product] : rowWidgets) {
            const bool shown = selection->matches(*product);
            row->setVisible(shown);
            any = any || shown;
        }
        empty->setVisible(!any);
    };
    // Needed once at the start, as the empty label would otherwise stand above the product rows
    // until the first search.
    refilter();
    const auto showChosen = [d, chosen, selection] {
        chosen->setVisible(!selection->applyAll());
        d->adjustSize();
    };
    // The first state is set without a resize, because the buttons are not there yet; the
    // adjustSize at the end covers it.
    chosen->setVisible(!selection->applyAll());
    QObject::connect(all, &QCheckBox::toggled, d, [selection, showChosen](bool on) {
        selection->setApplyAll(on);
        showChosen();
    });
    QObject::connect(search, &QLineEdit::textChanged, d, [selection, refilter](const QString &text) {
        // The text must be stored before refilter runs, since matches reads the search from the
        // selection.
        selection->setSearch(text);
        refilter();
    });

    makeGreen(addCancelAndYes(f, QStringLiteral("Apply Pack")));
    d->adjustSize();
    return d;
}

// The products carrying the pack; a row's close icon leaves its id in `chosen` and closes
// the dialog at once.
QDialog *assignedDialog(QWidget *context, const QString &name, const std::vector<LocalProduct> &products,
                        std::shared_ptr<std::optional<int64_t>> chosen) {
    // The number in the title is the size of the list passed in, not the pack's stored product
    // count, so it agrees with the rows below.
    DialogFrame f = newDialog(context, "taxAssignedDialog",
                              QStringLiteral("Products using %1 (%2)").arg(name).arg(products.size()));
    QDialog *d = f.dialog;
    auto *area = new QScrollArea(d);
    area->setObjectName(QStringLiteral("taxAssignedList"));
    area->setFixedSize(480, 320);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setFrameShape(QFrame::NoFrame);
    area->setFocusPolicy(Qt::NoFocus);
    auto *rows = new QWidget(area);
    auto *rowsLayout = new QVBoxLayout(rows);
    rowsLayout->setContentsMargins(0, 0, 0, 0);
    rowsLayout->setSpacing(0);
    if (products.empty()) {
        auto *none = new QLabel(QStringLiteral("No products currently assigned to this pack."), rows);
        none->setObjectName(QStringLiteral("taxAssignedEmpty"));
        none->setAlignment(Qt::AlignCenter);
        none->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::hex(colors().onSurfaceMuted)));
        rowsLayout->addWidget(none, 1);
    }
    for (size_t i = 0; i < products.size(); ++i) {
        const LocalProduct &p = products[i];
        // Lines go between rows only: three products get two dividers.
        if (i > 0) rowsLayout->addWidget(divider(rows));
        auto *row = new QWidget(rows);
        row->setObjectName(QStringLiteral("taxAssignedRow"));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(AppTheme::Spacing::sm, AppTheme::Spacing::sm, AppTheme::Spacing::xs, AppTheme::Spacing::sm);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *title = new QLabel(QString::fromStdString(p.name), row);
        title->setObjectName(QStringLiteral("taxAssignedName"));
        title->setTextFormat(Qt::PlainText);
        texts->addWidget(title);
        auto *subtitle = mutedLabel(productSubtitle(p, QStringLiteral("Price: ")), row);
        subtitle->setObjectName(QStringLiteral("taxAssignedSubtitle"));
        texts->addWidget(subtitle);
        line->addLayout(texts, 1);
        auto *remove = new QToolButton(row);
        remove->setObjectName(QStringLiteral("taxAssignedRemove"));
        // The buttons of all rows share one object name; this property tells which product a
        // button belongs to.
        remove->setProperty("productId", QVariant::fromValue<qlonglong>(p.id));
        remove->setIcon(line_icons::icon(QStringLiteral("close"), colors().error, 18));
        remove->setIconSize(QSize(18, 18));
        remove->setToolTip(QStringLiteral("Remove from this product"));
        remove->setAccessibleName(remove->toolTip());
        remove->setFixedSize(32, 32);
        remove->setAutoRaise(true);
        remove->setFocusPolicy(Qt::StrongFocus);
        remove->setCursor(Qt::PointingHandCursor);
        const int64_t id = p.id;
        QObject::connect(remove, &QToolButton::clicked, d, [d, chosen, id] {
            *chosen = id;
            // The id is stored before the dialog closes, so showAssignedProducts finds it as soon
            // as its wait ends.
            d->accept();
        });
        line->addWidget(remove);
        rowsLayout->addWidget(row);
    }
    // Keeps a short list at the top. Without products the stretch would share the height with the
    // empty text and push it out of the middle.
    if (!products.empty()) rowsLayout->addStretch(1);
    area->setWidget(rows);
    f.body->addWidget(area);

    auto *close = new QPushButton(QStringLiteral("Close"), d);
    close->setObjectName(QStringLiteral("taxAssignedClose"));
    AppTheme::setButtonKind(close, AppTheme::ButtonKind::text);
    // Qt makes push buttons in a dialog auto-default, so without this Enter could press Close from
    // elsewhere in the dialog.
    close->setAutoDefault(false);
    close->setDefault(false);
    // Closing this way leaves `chosen` empty, which the flow takes as nothing to do.
    QObject::connect(close, &QPushButton::clicked, d, &QDialog::reject);
    f.actions->addWidget(close);
    d->adjustSize();
    return d;
}

// The inputs of the request dialog, handed out so the flow can read them after closing. The dialog
// owns the widgets, so the pointers are good only while it exists.
struct RequestForm {
    QLineEdit *name = nullptr;
    QLineEdit *rate = nullptr;
    QLineEdit *country = nullptr;
    PosDropdownButtonFormField<QString> *tradeCase = nullptr;
    QPlainTextEdit *reason = nullptr;
};

QDialog *requestDialog(QWidget *context, RequestForm &form) {
    DialogFrame f = newDialog(context, "taxRequestDialog", QStringLiteral("Request Custom Tax Pack"));
    QDialog *d = f.dialog;
    d->setFixedWidth(480);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, AppTheme::Spacing::xs, 0);
    column->setSpacing(AppTheme::Spacing::md);
    auto *intro = new QLabel(QStringLiteral("If the official catalog does not contain your required tax slab, request a "
                                            "custom tax pack from administrator."),
                             content);
    intro->setObjectName(QStringLiteral("taxRequestIntro"));
    intro->setWordWrap(true);
    column->addWidget(intro);

    // Gives back both the bare input, which is read later, and its decorated wrapper, which goes
    // into the layout. Enter in such a field is set to move on to the next one.
    const auto lineField = [&](const char *objectName, const QString &label) {
        auto *edit = new QLineEdit;
        edit->setObjectName(QString::fromLatin1(objectName));
        enter_to_next::setInputAction(edit, enter_to_next::InputAction::next);
        auto *decorated = new DecoratedField(edit, {label, {}, {}, {}}, content);
        return std::make_pair(edit, decorated);
    };
    auto [name, nameField] = lineField("taxRequestName", QStringLiteral("Tax Pack Name (e.g. Special Cess 1%)"));
    column->addWidget(nameField);
    auto [rate, rateField] = lineField("taxRequestRate", QStringLiteral("Rate %"));
    // This is only a hint for on-screen keyboards; other text can still be typed, and buildRequest
    // turns what it cannot read into 0.
    rate->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    auto [country, countryField] = lineField("taxRequestCountry", QStringLiteral("Country Code (e.g. IN)"));
    // Only a starting value that the user may overwrite.
    country->setText(QStringLiteral("IN"));
    auto *pair = new QHBoxLayout;
    pair->setSpacing(AppTheme::Spacing::md);
    pair->addWidget(rateField, 1);
    pair->addWidget(countryField, 1);
    column->addLayout(pair);

    auto *trade = new PosDropdownButtonFormField<QString>({QStringLiteral("Trade Case"), {}, {}, {}}, content);
    trade->setObjectName(QStringLiteral("taxRequestTradeCase"));
    std::vector<PosDropdownItem<QString>> items;
    for (const auto &[value, label] : tradeCases()) items.push_back({value, label});
    trade->setItems(std::move(items));
    // Starting on the first entry means the form has a trade case even when the user leaves the
    // field alone.
    trade->setValue(tradeCases().front().first);
    // The choice is written back into the field here so that value() returns it later. A report of
    // none is ignored and the last choice stands.
    trade->setOnChanged([trade](std::optional<QString> v) {
        if (v) trade->setValue(*v);
    });
    column->addWidget(trade);

    auto *reason = new QPlainTextEdit;
    reason->setObjectName(QStringLiteral("taxRequestReason"));
    // Tab leaves the field instead of typing a tab character, so the keyboard can reach the
    // buttons.
    reason->setTabChangesFocus(true);
    // Room for two lines of the current font plus 22 pixels: a line spacing of 16 gives 2 × 16 +
    // 22 = 54.
    reason->setFixedHeight(2 * reason->fontMetrics().lineSpacing() + 22);
    column->addWidget(new DecoratedField(reason, {QStringLiteral("Reason / Business justification"), {}, {}, {}}, content));

    auto *scope = new EnterToNextScope(content, /*autofocusFirstInput=*/true, /*arrowTraversal=*/false);
    auto *scroll = new QScrollArea(d);
    scroll->setObjectName(QStringLiteral("taxRequestScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidget(scope);
    // Shows the whole form when it fits and scrolls beyond the cap: a height hint of 430 gives
    // 432, one of 700 gives 520.
    scroll->setMinimumHeight(std::min(scope->sizeHint().height() + 2, 520));
    f.body->addWidget(scroll, 1);

    addCancelAndYes(f, QStringLiteral("Submit Request"));
    // The order must follow the fields of RequestForm. The first three have the same type, so a
    // swap would compile and send the values under the wrong names.
    form = {name, rate, country, trade, reason};
    d->adjustSize();
    return d;
}

// Shows the dialog and lets it go once closed; true when it closed with yes. Its
// children stay readable until the event loop turns.
QCoro::Task<bool> closedWithYes(QDialog *shown) {
    // The dialog can be destroyed while it is shown, for example with its window, and the QPointer
    // then turns null instead of dangling.
    QPointer<QDialog> dialog = shown;
    const std::optional<int> code = co_await showAppDialog(dialog.data());
    if (dialog) dialog->deleteLater();
    // A dialog that is gone or that closed without a code counts as no. The pointer can still be
    // tested here because deleteLater has not run yet.
    co_return dialog && code && *code == QDialog::Accepted;
}

// The pack's id and name as a flow keeps them while it waits.
struct PackRef {
    int64_t id = 0;
    QString name;
};
// A pack without a readable id gets 0.
PackRef refOf(const Json &pack) { return {json_util::asIntLoose(json_util::get(pack, "id")).value_or(0), packName(pack)}; }

} // namespace

// Builds the parts that stay for the page's lifetime, the title bar and the scroll area. What
// stands inside the scroll area belongs to rebuild.
ProductTaxPage::ProductTaxPage(int64_t storeId, QWidget *parent) : QWidget(parent), storeId_(storeId) {
    setObjectName(QString::fromLatin1(kPageKey));
    const auto c = colors();
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("taxPageTitleBar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(QStringLiteral("#taxPageTitleBar { background: %1; border-bottom: 1px solid %2; }")
                           .arg(AppTheme::hex(c.surface), AppTheme::hex(c.divider)));
    bar->setFixedHeight(AppTheme::Size::appBar);
    auto *barLine = new QHBoxLayout(bar);
    barLine->setContentsMargins(AppTheme::Spacing::xl, 0, AppTheme::Spacing::lg, 0);
    barLine->setSpacing(AppTheme::Spacing::sm);
    barLine->addWidget(iconLabel(QStringLiteral("percent"), c.primary, 22, bar));
    auto *title = new QLabel(QStringLiteral("Manage Product Taxes"), bar);
    title->setObjectName(QStringLiteral("taxPageTitle"));
    AppTheme::setTextRole(title, AppTheme::TextRole::title);
    barLine->addWidget(title);
    barLine->addStretch(1);
    sync_ = new QToolButton(bar);
    sync_->setObjectName(QStringLiteral("taxPageSync"));
    sync_->setIcon(line_icons::icon(QStringLiteral("sync"), c.primary, 20));
    sync_->setIconSize(QSize(20, 20));
    sync_->setToolTip(QStringLiteral("Sync Taxes from Server"));
    // The button has no caption, so the tooltip doubles as the name a screen reader speaks.
    sync_->setAccessibleName(sync_->toolTip());
    sync_->setFixedSize(36, 36);
    sync_->setAutoRaise(true);
    sync_->setFocusPolicy(Qt::StrongFocus);
    sync_->setCursor(Qt::PointingHandCursor);
    barLine->addWidget(sync_);
    outer->addWidget(bar);

    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("taxPageScroll"));
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll_, 1);

    QPointer<ProductTaxPage> self(this);
    // The button stays enabled while a run goes on: the controller ignores a second start.
    connect(sync_, &QToolButton::clicked, this, [self] {
        if (self) async::detached(self->syncFromServer());
    });

    // Must stay last: a QCoro task starts running at once, and loadPacks calls rebuild, which
    // needs scroll_, before its first wait.
    async::detached(loadPacks());
}

void ProductTaxPage::setStoreId(int64_t storeId) {
    // Setting the same store again does not reload. A new store starts another load, and the
    // higher serial makes one still running for the old store drop its result.
    if (storeId == storeId_) return;
    storeId_ = storeId;
    async::detached(loadPacks());
}

// The bars and the dashboard count the store's waiting rows as soon as a pack's change
// is queued, though it goes out with the next full sync.
namespace {
// The callers pass the store they wrote to, which may no longer be the one the page shows.
void tellQueued(int64_t storeId) { emit PushEvents::instance().rowsQueued(storeId); }
} // namespace

QCoro::Task<void> ProductTaxPage::loadPacks() {
    QPointer<ProductTaxPage> self(this);
    // Identifies this load. If load 5 is waiting when load 6 starts, 5 finds the serial changed
    // and leaves without touching the state, and 6 ends the spinner.
    const uint64_t serial = ++loadSerial_;
    const int64_t storeId = storeId_;
    loading_ = true;
    // Draws the spinner before the first wait, so the old cards cannot be pressed while the load
    // runs.
    rebuild();
    std::vector<Json> rows;
    std::optional<QString> error;
    // The cards' usage agrees with the products this device holds, which the pack's list
    // of products shows; a failed recount leaves the counts as they were.
    try {
        // Must come before the rows are read, as they carry the recounted product_count.
        co_await CatalogRepository::recountTaxPackProductCounts(storeId);
    } catch (...) {
    }
    // The page may be gone or a newer load may have begun during the wait, so members are reached
    // through self and only after this test, which is repeated after the second wait.
    if (!self || serial != self->loadSerial_) co_return;
    try {
        rows = co_await CatalogRepository::tableRows(kTable, storeId);
    } catch (...) {
        const std::string text = crash_log::describe(std::current_exception());
        crash_log::logUncaught(text);
        // The failure is both logged and kept as text for the page, while `rows` stays empty.
        error = QString::fromStdString(text);
    }
    if (!self || serial != self->loadSerial_) co_return;
    // Rows, error and flag are replaced together, with no wait in between, so rebuild sees one
    // consistent state. A good load also clears the error of an earlier one.
    self->packs_ = std::move(rows);
    self->loadError_ = error;
    self->loading_ = false;
    self->rebuild();
}

QCoro::Task<void> ProductTaxPage::syncFromServer() {
    QPointer<ProductTaxPage> self(this);
    // Without a sync controller the button still reloads the page from the local tables.
    QPointer<SyncController> sync = AppControllers::of(this).sync;
    if (sync) {
        try {
            co_await sync->syncAll();
        } catch (...) {
            // The run reports itself in the bars; the page shows what the tables hold now.
            crash_log::logUncaught(crash_log::describe(std::current_exception()));
        }
    }
    if (!self) co_return;
    // Runs after a failed sync as well. loadPacks reads storeId_ afresh, so a store change during
    // the sync is respected.
    co_await self->loadPacks();
}

// The pack comes by value because the card and the handler holding it may be replaced by a rebuild
// while this flow waits.
QCoro::Task<void> ProductTaxPage::showApplyDialog(Json pack) {
    QPointer<ProductTaxPage> self(this);
    const PackRef ref = refOf(pack);
    // Fixed for the whole flow: the products offered belong to this store, so a later setStoreId
    // must not redirect the write.
    const int64_t storeId = storeId_;
    std::vector<LocalProduct> products = co_await CatalogRepository::products(storeId);
    if (!self) co_return;
    // Shared between this flow and the dialog's handlers, so the ticks can be read here after the
    // dialog has closed.
    auto selection = std::make_shared<ApplySelection>(std::move(products));
    const bool yes = co_await closedWithYes(applyDialog(self, ref.name, selection));
    if (!self || !yes) co_return;
    // Ticks on 4 and 9 with the flag off send false and the ids 4 and 9; with the flag on, true
    // and an empty list are sent.
    co_await CatalogRepository::applyTaxPack(selection->applyAll(), ref.id, selection->productIdsToSend(), storeId);
    // Comes before the page check, since the change is queued even if the page has gone in the
    // meantime.
    tellQueued(storeId);
    if (!self) co_return;
    showAppSnackBar(self, (QStringLiteral("Applied ") + ref.name + QStringLiteral(" successfully.")).toStdString());
    co_await self->loadPacks();
}

QCoro::Task<void> ProductTaxPage::showRemoveDialog(Json pack) {
    QPointer<ProductTaxPage> self(this);
    const PackRef ref = refOf(pack);
    const int64_t storeId = storeId_;
    DialogFrame f = newDialog(this, "taxRemoveDialog", QStringLiteral("Remove Tax Pack"));
    // The wrapped text may widen the dialog for a long pack name, but only up to the maximum set
    // below.
    f.dialog->setMinimumWidth(400);
    f.dialog->setMaximumWidth(560);
    auto *text = new QLabel(QStringLiteral("Remove \"%1\" from all products currently using it?").arg(ref.name), f.dialog);
    text->setObjectName(QStringLiteral("taxRemoveText"));
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    f.body->addWidget(text);
    AppTheme::setButtonKind(addCancelAndYes(f, QStringLiteral("Remove")), AppTheme::ButtonKind::danger);
    const bool yes = co_await closedWithYes(f.dialog);
    if (!self || !yes) co_return;
    // The empty list goes with removeAll, which makes the call cover every product using the pack;
    // showAssignedProducts uses the same call with a single id.
    co_await CatalogRepository::unassignTaxPack(ref.id, storeId, std::vector<int64_t>(), /*removeAll=*/true);
    tellQueued(storeId);
    if (!self) co_return;
    showAppSnackBar(self, (QStringLiteral("Removed ") + ref.name + QStringLiteral(" from products.")).toStdString());
    co_await self->loadPacks();
}

QCoro::Task<void> ProductTaxPage::showAssignedProducts(Json pack) {
    QPointer<ProductTaxPage> self(this);
    const PackRef ref = refOf(pack);
    const int64_t storeId = storeId_;
    // Stays in this coroutine's frame until the dialog has closed, so the rows are built from a
    // list that does not move.
    const std::vector<LocalProduct> products = co_await CatalogRepository::productsUsingTaxPack(storeId, ref.id);
    if (!self) co_return;
    auto chosen = std::make_shared<std::optional<int64_t>>();
    // The yes or no is ignored on purpose: only a row's remove button fills `chosen`, so the id
    // alone decides.
    co_await closedWithYes(assignedDialog(self, ref.name, products, chosen));
    if (!self || !*chosen) co_return;
    std::vector<int64_t> one;
    // The first star goes through the shared pointer, the second through the optional, which was
    // tested just above.
    one.push_back(**chosen);
    co_await CatalogRepository::unassignTaxPack(ref.id, storeId, std::move(one));
    tellQueued(storeId);
    if (!self) co_return;
    // One product is removed per opening of the dialog; the reload then brings the card's new
    // count.
    co_await self->loadPacks();
}

QCoro::Task<void> ProductTaxPage::showCustomRequestDialog() {
    QPointer<ProductTaxPage> self(this);
    const int64_t storeId = storeId_;
    RequestForm form;
    // Held as a QPointer because the pointers in `form` lead into this dialog and are void once it
    // is deleted.
    QPointer<QDialog> dialog = requestDialog(this, form);
    const bool yes = co_await closedWithYes(dialog.data());
    // The dialog must be tested before the form is read, and no wait may come between
    // closedWithYes and the reads, because the dialog is already marked for deletion.
    if (!dialog || !self || !yes) co_return;
    const QString tradeCase = form.tradeCase->value().value_or(tradeCases().front().first);
    const std::optional<CustomRequest> request = buildRequest(form.name->text(), form.rate->text(), form.country->text(),
                                                              form.reason->toPlainText(), tradeCase);
    // A blank name ends the flow here, with nothing queued and no message.
    if (!request) co_return;
    co_await CatalogRepository::requestCustomTaxPack(request->countryCode, request->name, request->reason,
                                                     request->tradeCase, request->rate, storeId);
    tellQueued(storeId);
    if (!self) co_return;
    showAppSnackBar(self, "Tax pack request submitted to admin.", std::nullopt, std::chrono::seconds(4));
}

// Builds one card from a pack row. The handlers take their own copy of the pack, so they do not
// depend on packs_, which a later load replaces.
QWidget *ProductTaxPage::buildCard(const Json &pack, QWidget *parent) {
    const auto c = colors();
    const int64_t count = productCount(pack);
    // Together with the object name this id lets rebuild find the same button again in a new set
    // of cards.
    const QVariant packId = QVariant::fromValue<qlonglong>(json_util::asIntLoose(json_util::get(pack, "id")).value_or(0));
    auto *card = new QFrame(parent);
    card->setObjectName(QStringLiteral("taxPackCard"));
    card->setProperty("packId", packId);
    AppTheme::setCard(card);
    auto *line = new QHBoxLayout(card);
    line->setContentsMargins(AppTheme::Spacing::lg, AppTheme::Spacing::md, AppTheme::Spacing::lg, AppTheme::Spacing::md);
    line->setSpacing(AppTheme::Spacing::lg);

    auto *left = new QVBoxLayout;
    left->setSpacing(AppTheme::Spacing::xs);
    auto *first = new QHBoxLayout;
    first->setSpacing(AppTheme::Spacing::sm);
    auto *name = new QLabel(packName(pack), card);
    name->setObjectName(QStringLiteral("taxPackName"));
    name->setTextFormat(Qt::PlainText);
    name->setStyleSheet(QStringLiteral("font-weight: 700; font-size: 15px;"));
    first->addWidget(name);
    auto *chip = new QLabel(countryCode(pack), card);
    chip->setObjectName(QStringLiteral("taxPackCountry"));
    chip->setTextFormat(Qt::PlainText);
    chip->setStyleSheet(QStringLiteral("QLabel#taxPackCountry { background: %1; color: %2; border-radius: 4px; "
                                       "padding: 1px 6px; font-size: 11px; font-weight: 600; }")
                            .arg(AppTheme::hex(c.surfaceVariant), AppTheme::hex(c.onSurfaceMuted)));
    // An empty chip would still show as a small coloured box because of its padding.
    chip->setVisible(!chip->text().isEmpty());
    first->addWidget(chip);
    auto *rate = new QLabel(rateText(json_util::get(pack, "rate")), card);
    rate->setObjectName(QStringLiteral("taxPackRate"));
    rate->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(AppTheme::hex(c.primary)));
    first->addWidget(rate);
    first->addStretch(1);
    left->addLayout(first);

    const QString second = componentsLine(pack);
    if (!second.isEmpty()) {
        auto *components = mutedLabel(second, card);
        components->setObjectName(QStringLiteral("taxPackComponents"));
        components->setWordWrap(true);
        left->addWidget(components);
    }

    // A used pack gets a link-like button that opens its product list, an unused one a plain
    // label. Both have the same object name, but only the button carries the pack id.
    if (count >= 1) {
        auto *usage = new QPushButton(usageText(count), card);
        usage->setObjectName(QStringLiteral("taxPackUsage"));
        usage->setProperty("packId", packId);
        usage->setCursor(Qt::PointingHandCursor);
        usage->setAutoDefault(false);
        usage->setFlat(true);
        usage->setStyleSheet(QStringLiteral("QPushButton { color: %1; text-decoration: underline; background: transparent; "
                                            "border: 2px solid transparent; border-radius: 4px; padding: 0 2px; "
                                            "min-height: 0; font-size: 12px; text-align: left; }"
                                            "QPushButton:focus { border-color: %1; }")
                                 .arg(AppTheme::hex(c.primary)));
        QPointer<ProductTaxPage> self(this);
        connect(usage, &QPushButton::clicked, this, [self, pack] {
            if (self) async::detached(self->showAssignedProducts(pack));
        });
        auto *usageLine = new QHBoxLayout;
        usageLine->addWidget(usage);
        usageLine->addStretch(1);
        left->addLayout(usageLine);
    } else {
        auto *usage = mutedLabel(usageText(count), card);
        usage->setObjectName(QStringLiteral("taxPackUsage"));
        left->addWidget(usage);
    }
    // The texts take all spare width, which keeps the buttons at the right edge.
    line->addLayout(left, 1);

    QPointer<ProductTaxPage> self(this);
    auto *apply = new QPushButton(QStringLiteral("Apply"), card);
    apply->setObjectName(QStringLiteral("taxPackApply"));
    apply->setProperty("packId", packId);
    apply->setAutoDefault(false);
    makeGreen(apply);
    connect(apply, &QPushButton::clicked, this, [self, pack] {
        if (self) async::detached(self->showApplyDialog(pack));
    });
    line->addWidget(apply, 0, Qt::AlignVCenter);
    // Remove is offered only while products carry the pack, so the button disappears with the
    // reload after the last one is taken off.
    if (count >= 1) {
        auto *remove = new QPushButton(QStringLiteral("Remove"), card);
        remove->setObjectName(QStringLiteral("taxPackRemove"));
        remove->setProperty("packId", packId);
        remove->setAutoDefault(false);
        AppTheme::setButtonKind(remove, AppTheme::ButtonKind::danger);
        connect(remove, &QPushButton::clicked, this, [self, pack] {
            if (self) async::detached(self->showRemoveDialog(pack));
        });
        line->addWidget(remove, 0, Qt::AlignVCenter);
    }
    return card;
}

// Replaces the whole content of the scroll area from loading_, loadError_ and packs_. A load calls
// it twice, first for the spinner and then for the result.
void ProductTaxPage::rebuild() {
    const auto c = colors();
    // A rebuilt card takes the focus its old button had, so the keyboard stays in place
    // across the load in between.
    if (QWidget *focus = QApplication::focusWidget(); focus && scroll_->widget() && scroll_->widget()->isAncestorOf(focus)) {
        // Recorded when the spinner replaces the cards and kept until they return. The second
        // rebuild finds no focus inside the spinner page, so the noted button is not overwritten.
        focusName_ = focus->objectName();
        focusPack_ = focus->property("packId");
    }

    // Created without a parent; the scroll area becomes its owner in setWidget below.
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("taxPageBody"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(AppTheme::Spacing::xl, AppTheme::Spacing::xl, AppTheme::Spacing::xl, AppTheme::Spacing::xl);
    column->setSpacing(AppTheme::Spacing::lg);

    if (loading_) {
        auto *spinner = new BusySpinner(32, content);
        spinner->setObjectName(QStringLiteral("taxPageLoading"));
        spinner->setRunning(true);
        // Equal stretches above and below the spinner keep it in the middle.
        column->addStretch(1);
        column->addWidget(spinner, 0, Qt::AlignCenter);
        column->addStretch(1);
    } else {
        auto *banner = new QFrame(content);
        banner->setObjectName(QStringLiteral("taxPageBanner"));
        banner->setStyleSheet(QStringLiteral("#taxPageBanner { background: %1; border: 1px solid %2; border-radius: 8px; }")
                                  .arg(AppTheme::hex(c.primaryContainer), AppTheme::hex(c.primaryContainer.darker(110))));
        auto *bannerLine = new QHBoxLayout(banner);
        bannerLine->setContentsMargins(AppTheme::Spacing::md, AppTheme::Spacing::md, AppTheme::Spacing::md, AppTheme::Spacing::md);
        bannerLine->setSpacing(AppTheme::Spacing::sm);
        bannerLine->addWidget(iconLabel(QStringLiteral("lightbulb"), c.warning, 20, banner), 0, Qt::AlignTop);
        auto *bannerText = new QLabel(QStringLiteral("Apply a tax pack from the catalog. You cannot create tax rates here "
                                                     "\u2014 request a custom pack if you need one."),
                                      banner);
        bannerText->setObjectName(QStringLiteral("taxPageBannerText"));
        bannerText->setWordWrap(true);
        bannerText->setStyleSheet(QStringLiteral("background: transparent; color: %1;").arg(AppTheme::hex(c.onPrimaryContainer)));
        bannerLine->addWidget(bannerText, 1);
        column->addWidget(banner);

        auto *request = new QPushButton(line_icons::icon(QStringLiteral("add_circle"), c.primary, 18),
                                        QStringLiteral("Request custom tax"), content);
        request->setObjectName(QStringLiteral("taxPageRequest"));
        request->setAutoDefault(false);
        AppTheme::setButtonKind(request, AppTheme::ButtonKind::outlined);
        QPointer<ProductTaxPage> self(this);
        connect(request, &QPushButton::clicked, this, [self] {
            if (self) async::detached(self->showCustomRequestDialog());
        });
        column->addWidget(request, 0, Qt::AlignLeft);

        // The error is tested first: a failed load also leaves packs_ empty and would otherwise
        // read as if no packs had been synced.
        if (loadError_) {
            auto *error = new QLabel(*loadError_, content);
            error->setObjectName(QStringLiteral("taxPageError"));
            error->setTextFormat(Qt::PlainText);
            error->setWordWrap(true);
            error->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::hex(c.error)));
            column->addWidget(error);
        } else if (packs_.empty()) {
            auto *notice = new QFrame(content);
            notice->setObjectName(QStringLiteral("taxPageEmpty"));
            auto *noticeLine = new QHBoxLayout(notice);
            noticeLine->setContentsMargins(0, AppTheme::Spacing::lg, 0, 0);
            noticeLine->setSpacing(AppTheme::Spacing::sm);
            noticeLine->addWidget(iconLabel(QStringLiteral("info"), c.onSurfaceMuted, 20, notice), 0, Qt::AlignTop);
            auto *noticeText = new QLabel(QStringLiteral("No tax packs synced for this country yet. Click the sync icon "
                                                         "above to fetch official tax packs."),
                                          notice);
            noticeText->setObjectName(QStringLiteral("taxPageEmptyText"));
            noticeText->setWordWrap(true);
            noticeText->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::hex(c.onSurfaceMuted)));
            noticeLine->addWidget(noticeText, 1);
            column->addWidget(notice);
        } else {
            auto *cards = new QVBoxLayout;
            cards->setSpacing(10);
            for (const Json &pack : packs_) cards->addWidget(buildCard(pack, content));
            column->addLayout(cards);
        }
        // Takes the spare height, so a few cards stay at the top instead of spreading over the
        // page.
        column->addStretch(1);
    }

    // setWidget alone would delete the old content at once. Taking it out and using deleteLater
    // lets a widget that is still handling an event finish first.
    if (QWidget *old = scroll_->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    scroll_->setWidget(content);
    // While loading there is nothing to focus yet, so the noted name is kept for the rebuild that
    // brings the cards.
    if (loading_ || focusName_.isEmpty()) return;
    // The name alone fits one button per card, so the pack id must agree as well. The request
    // button has no such property, and there two invalid values compare equal.
    for (QWidget *w : content->findChildren<QWidget *>(focusName_))
        if (w->property("packId") == focusPack_) {
            w->setFocus(Qt::OtherFocusReason);
            break;
        }
    // Cleared even when nothing was found, for instance when the Remove button is gone at a count
    // of 0, so a later rebuild does not pull the focus back.
    focusName_.clear();
}
