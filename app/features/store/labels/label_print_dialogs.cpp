/*
 * Takes the user from a list of stored templates to a quantity, and passes both to the print
 * preview. The choosing dialog keeps its full input apart from the filtered rows, and builds one
 * list item for each filtered row in the same order, so a list row number is also an index into
 * shown_. Its selection is a copy of a row, not an index, so a new search does not disturb it. The
 * quantity dialog hides while its preview runs in a coroutine; an accepted preview accepts the
 * dialog too, and another ending brings it back with its values intact.
 */
#include "features/store/labels/label_print_dialogs.h"

#include "core/theme/app_theme.h"
#include "core/utils/async.h"
#include "core/widgets/app_navigator.h"
#include "core/widgets/app_snack_bar.h"
#include "core/widgets/enter_to_next.h"
#include "core/widgets/input_decoration.h"
#include "core/widgets/line_icons.h"
#include "features/store/labels/label_preview_modal.h"
#include "features/store/pos/print/pos_print_preview_pane.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace label_print {

using T = AppTheme;

namespace {

QString textOf(const Json &row, const char *key) {
    const auto v = json_util::asText(json_util::get(row, key));
    return v ? QString::fromStdString(*v) : QString();
}

QString sizeText(const Json &row, const char *key) {
    const auto v = json_util::asDouble(json_util::get(row, key));
    // Zero decimals round the size for display, so a width of 38.4 reads "38"; the row keeps its
    // exact value.
    return v ? QString::number(*v, 'f', 0) : QStringLiteral("?");
}

// A dialog's title, then its content inside the Enter traversal scope, then its actions.
QVBoxLayout *dialogBody(QDialog *dialog, const QString &title, QWidget *&content) {
    // The heading sits outside the traversal scope. `content` is an output: it is set here, so
    // callers must build their controls on it after this call, and what they add to the returned
    // layout lands inside the scope.
    auto *outer = new QVBoxLayout(dialog);
    outer->setContentsMargins(T::Spacing::xl, T::Spacing::xl, T::Spacing::xl, T::Spacing::lg);
    outer->setSpacing(T::Spacing::md);
    auto *heading = new QLabel(title, dialog);
    heading->setObjectName(QStringLiteral("dialogTitle"));
    T::setTextRole(heading, T::TextRole::title);
    outer->addWidget(heading);
    content = new QWidget;
    // Arrow keys stay with the controls: the template list moves its selection with them.
    auto *scope = new EnterToNextScope(content, /*autofocusFirstInput=*/true, /*arrowTraversal=*/false, dialog);
    outer->addWidget(scope, 1);
    auto *body = new QVBoxLayout(content);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(T::Spacing::md);
    return body;
}

QHBoxLayout *actionRow(const std::vector<QPushButton *> &buttons) {
    auto *row = new QHBoxLayout;
    row->setSpacing(T::Spacing::sm);
    // The stretch comes first, so the buttons gather at the right in the order given.
    row->addStretch(1);
    for (QPushButton *b : buttons) row->addWidget(b);
    return row;
}

// One template in the list: its name over its sizes.
QWidget *templateRowWidget(const Json &row, QWidget *parent) {
    auto *w = new QWidget(parent);
    // rebuild() finds the row by this name in its style sheet; renaming it here alone would lose
    // the highlight.
    w->setObjectName(QStringLiteral("labelTemplateRow"));
    // The row widget covers its list item, so mouse events must pass through it to the list, or
    // the click and double-click signals would not fire.
    w->setAttribute(Qt::WA_TransparentForMouseEvents);
    w->setAttribute(Qt::WA_StyledBackground);
    auto *col = new QVBoxLayout(w);
    col->setContentsMargins(T::Spacing::md, T::Spacing::sm, T::Spacing::md, T::Spacing::sm);
    col->setSpacing(2);
    auto *title = new QLabel(templateTitle(row), w);
    title->setObjectName(QStringLiteral("templateTitle"));
    // A transparent background lets the highlight of the row widget show behind the text.
    title->setStyleSheet(QStringLiteral("font-weight: 600; background: transparent;"));
    auto *sub = new QLabel(templateSubtitle(row), w);
    sub->setObjectName(QStringLiteral("templateSubtitle"));
    sub->setStyleSheet(QStringLiteral("color: %1; background: transparent;")
                           .arg(T::hex(T::light().colors().onSurfaceMuted)));
    col->addWidget(title);
    col->addWidget(sub);
    return w;
}

} // namespace

std::vector<Json> filterTemplates(const std::vector<Json> &rows, const QString &query) {
    // Only the name is searched. A row without a name reads as empty text, so it is listed for a
    // blank query and drops out as soon as something is typed.
    const QString q = query.trimmed().toLower();
    if (q.isEmpty()) return rows;
    std::vector<Json> out;
    for (const Json &row : rows)
        if (textOf(row, "name").toLower().contains(q)) out.push_back(row);
    return out;
}

QString templateTitle(const Json &row) {
    const QString name = textOf(row, "name");
    // The fallback is for a null name; a stored empty name stays empty.
    return json_util::get(row, "name").is_null() ? text::kTemplateFallback : name;
}

QString templateSubtitle(const Json &row) {
    // A fractional count is cut, not rounded: 2.9 shows as 2.
    const auto perRow = json_util::asDouble(json_util::get(row, "labels_per_row"));
    return sizeText(row, "width") + QStringLiteral("×") + sizeText(row, "height") + QStringLiteral(" mm · ") +
           QString::number(perRow ? int64_t(*perRow) : 1) + QStringLiteral(" / row");
}

bool sameTemplate(const Json &row, const Json &chosen) {
    // The whole-row comparison comes first so that a row without an id can still match itself.
    // Past it a null id matches nothing, or else two different rows without ids would count as the
    // same.
    if (row == chosen) return true;
    const Json &a = json_util::get(row, "id");
    return !a.is_null() && a == json_util::get(chosen, "id");
}

int readQuantity(const QString &text) {
    bool ok = false;
    // Text that is not a whole number gives 1: "12.5", an empty field, and also digits too long
    // for 64 bits. The bounds are applied before narrowing to int, so "900" gives 500 and "-3"
    // gives 1.
    const qlonglong n = text.trimmed().toLongLong(&ok);
    if (!ok) return 1;
    return int(std::clamp<qlonglong>(n, 1, kMaxQuantity));
}

QString productLine(const LocalProduct &product) {
    const QString sku = product.sku ? QString::fromStdString(*product.sku) : QStringLiteral("—");
    // A product without a price is shown as ₹0.00.
    return QStringLiteral("SKU: ") + sku + QStringLiteral(" · ₹") + QString::number(product.price.value_or(0), 'f', 2);
}

// ---- Choosing the template ----

ChooseLabelTemplateDialog::ChooseLabelTemplateDialog(std::vector<Json> rows, QWidget *parent)
    : QDialog(parent), rows_(std::move(rows)) {
    setObjectName(QStringLiteral("chooseLabelTemplateDialog"));
    setWindowTitle(text::kChooseTitle);
    QWidget *content = nullptr;
    QVBoxLayout *outerBody = dialogBody(this, text::kChooseTitle, content);
    auto *main = new QWidget(content);
    // The fixed size keeps the dialog from jumping when a search swaps the list for the no-match
    // text.
    main->setFixedSize(420, 380);
    auto *body = new QVBoxLayout(main);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(T::Spacing::md);
    outerBody->addWidget(main);

    search_ = new QLineEdit(content);
    search_->setObjectName(QStringLiteral("labelTemplateSearch"));
    search_->setPlaceholderText(text::kSearchHint);
    search_->setMinimumHeight(T::Size::control);
    search_->addAction(line_icons::icon(QStringLiteral("search"), T::light().colors().onSurfaceMuted, 18),
                       QLineEdit::LeadingPosition);
    body->addWidget(new DecoratedField(search_, InputDecoration{text::kSearchLabel, text::kSearchHint, {}, {}}, content));

    body_ = new QStackedWidget(content);
    list_ = new QListWidget(body_);
    list_->setObjectName(QStringLiteral("labelTemplateList"));
    // The list draws no selection of its own, since the highlight belongs to the row widgets. It
    // still has a current row, which the arrow keys move.
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setStyleSheet(QStringLiteral("QListWidget::item { border-bottom: 1px solid %1; }")
                             .arg(T::hex(T::light().colors().divider)));
    empty_ = new QLabel(text::kNoMatch, body_);
    empty_->setObjectName(QStringLiteral("labelTemplateNoMatch"));
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setStyleSheet(QStringLiteral("color: %1;").arg(T::hex(T::light().colors().onSurfaceMuted)));
    body_->addWidget(list_);
    body_->addWidget(empty_);
    body->addWidget(body_, 1);

    auto [cont, cancel] = enter_to_next::dialogSaveCancelActions([this] { reject(); }, [this] { onContinue(); },
                                                                 {text::kContinue, text::kCancel, false}, content);
    cont->setObjectName(QStringLiteral("labelTemplateContinue"));
    cancel->setObjectName(QStringLiteral("labelTemplateCancel"));
    outerBody->addLayout(actionRow({cont, cancel}));
    QWidget::setTabOrder(search_, list_);
    QWidget::setTabOrder(list_, cont);
    QWidget::setTabOrder(cont, cancel);

    connect(search_, &QLineEdit::textChanged, this, [this](const QString &t) {
        searchText_ = t;
        refilter();
    });
    // This is the arrow-key path. The row is -1 when the list has no current item, and that must
    // not reach the selection.
    connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0) select(row);
    });
    // A click on the row that is already current does not change the current row, so clicks need
    // their own connection.
    connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) { select(list_->row(item)); });
    // A double click picks the row and closes the dialog, with no need for Continue.
    connect(list_, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem *item) { finishWith(list_->row(item)); });
    // The first fill comes last because it uses the list and the stack built above.
    refilter();
}

void ChooseLabelTemplateDialog::refilter() {
    shown_ = filterTemplates(rows_, searchText_);
    // Clearing and refilling can move the current row, and that signal would select a row the user
    // did not pick. The block lasts until the function returns.
    const QSignalBlocker block(list_);
    list_->clear();
    for (const Json &row : shown_) {
        auto *item = new QListWidgetItem(list_);
        QWidget *w = templateRowWidget(row, list_);
        // The list does not size an item from the widget placed on it, so the height has to be
        // handed over.
        item->setSizeHint(w->sizeHint());
        list_->setItemWidget(item, w);
    }
    // Page 0 is the list and page 1 the no-match text, in the order the constructor added them.
    body_->setCurrentIndex(shown_.empty() ? 1 : 0);
    // The row widgets are new and start without a highlight, so it is applied again for a
    // selection that is still listed.
    rebuild();
}

void ChooseLabelTemplateDialog::rebuild() {
    // The row's own widget carries the highlight: the list's item style paints over an
    // item's background.
    const QString on = QStringLiteral("#labelTemplateRow { background: %1; }").arg(T::hex(T::light().colors().highlightRow));
    // Every row is restyled, as the empty sheet is what takes the highlight off the row selected
    // before.
    for (int i = 0; i < list_->count(); ++i)
        if (QWidget *w = list_->itemWidget(list_->item(i))) w->setStyleSheet(isHighlighted(i) ? on : QString());
}

bool ChooseLabelTemplateDialog::isHighlighted(int index) const {
    return selected_ && index >= 0 && index < int(shown_.size()) && sameTemplate(shown_[size_t(index)], *selected_);
}

void ChooseLabelTemplateDialog::select(int index) {
    if (index < 0 || index >= int(shown_.size())) return;
    // A copy is kept because the next search replaces shown_.
    selected_ = shown_[size_t(index)];
    rebuild();
}

void ChooseLabelTemplateDialog::finishWith(int index) {
    if (index < 0 || index >= int(shown_.size())) return;
    chosen_ = shown_[size_t(index)];
    accept();
}

void ChooseLabelTemplateDialog::onContinue() {
    // The selected row may be hidden by the current search; refilter() leaves selected_ alone, so
    // Continue still takes it.
    if (!selected_) {
        showAppSnackBar(this, text::kPleaseSelect.toStdString());
        return;
    }
    chosen_ = selected_;
    accept();
}

// ---- The quantity ----

PrintLabelDialog::PrintLabelDialog(LocalProduct product, Json templateRow, QString storeName, QWidget *parent)
    : QDialog(parent), product_(std::move(product)), templateRow_(std::move(templateRow)),
      storeName_(std::move(storeName)) {
    setObjectName(QStringLiteral("printLabelDialog"));
    setWindowTitle(text::kPrintTitle);
    const auto &c = T::light().colors();
    QWidget *content = nullptr;
    QVBoxLayout *body = dialogBody(this, text::kPrintTitle, content);
    content->setFixedWidth(440);

    auto *name = new QLabel(QString::fromStdString(product_.name), content);
    // A label guesses from its content whether it is rich text; a product name with markup in it
    // must show letter for letter.
    name->setTextFormat(Qt::PlainText);
    name->setObjectName(QStringLiteral("printLabelProductName"));
    name->setWordWrap(true);
    name->setStyleSheet(QStringLiteral("font-weight: 700; font-size: 16px;"));
    auto *line = new QLabel(productLine(product_), content);
    line->setTextFormat(Qt::PlainText);
    line->setObjectName(QStringLiteral("printLabelProductLine"));
    line->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(T::hex(c.onSurfaceMuted)));
    auto *framed = new QLabel(QStringLiteral("Template: ") + templateTitle(templateRow_), content);
    framed->setObjectName(QStringLiteral("printLabelTemplate"));
    framed->setStyleSheet(QStringLiteral("border: 1px solid %1; border-radius: 6px; padding: 8px 10px;")
                              .arg(T::hex(c.outline)));
    body->addWidget(name);
    body->addWidget(line);
    body->addWidget(framed);

    quantity_ = new QLineEdit(QStringLiteral("1"), content);
    quantity_->setObjectName(QStringLiteral("printLabelQuantity"));
    quantity_->setMinimumHeight(T::Size::control);
    body->addWidget(new DecoratedField(quantity_, InputDecoration{text::kQuantity, text::kQuantityHint, {}, {}}, content));
    fill_ = new QCheckBox(text::kFillEachRow, content);
    fill_->setObjectName(QStringLiteral("printLabelFillEachRow"));
    fill_->setChecked(true);
    body->addWidget(fill_);

    auto *cancel = new QPushButton(text::kCancel, content);
    cancel->setObjectName(QStringLiteral("printLabelCancel"));
    T::setButtonKind(cancel, T::ButtonKind::text);
    // "&&": a lone ampersand would mark a shortcut letter instead of showing.
    preview_ = new QPushButton(whitePrintIcon(18), QString(text::kPreviewPrint).replace(u'&', QStringLiteral("&&")), content);
    preview_->setObjectName(QStringLiteral("printLabelPreview"));
    T::setButtonKind(preview_, T::ButtonKind::filled);
    // Push buttons in a dialog are auto-default, so Enter in the quantity field would click one of
    // them. Turning that off leaves Enter to the traversal order set below.
    for (QPushButton *b : {cancel, preview_}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    body->addSpacing(T::Spacing::sm);
    body->addLayout(actionRow({cancel, preview_}));

    // From the quantity straight to Preview & Print, by Tab and by Enter.
    QWidget::setTabOrder(quantity_, preview_);
    QWidget::setTabOrder(preview_, fill_);
    QWidget::setTabOrder(fill_, cancel);
    enter_to_next::setTraversalOrder(quantity_, 1);
    enter_to_next::setTraversalOrder(preview_, 2);

    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(preview_, &QPushButton::clicked, this, [this] { async::detached(openPreview()); });
}

QCoro::Task<void> PrintLabelDialog::openPreview() {
    // A second click while a preview is being awaited must not open another one.
    if (previewOpen_) co_return;
    // The quantity and the checkbox are read once here, so the preview works on fixed values.
    LabelPreviewArgs args{product_, templateRow_, storeName_, readQuantity(quantity_->text()), fill_->isChecked(), false};
    // The dialog can be destroyed during the await; the guarded pointer then turns null.
    QPointer<PrintLabelDialog> self = this;
    // The quantity dialog makes way for the preview, which opens over the window at its
    // own size, and comes back with its values when the preview closes without printing.
    QWidget *host = parentWidget() ? parentWidget()->window() : nullptr;
    QPointer<LabelPreviewModal> preview = new LabelPreviewModal(std::move(args), host ? host : this);
    previewOpen_ = true;
    hide();
    const std::optional<int> result = co_await showAppDialog(preview, RouteOptions{{}, false});
    // The preview may already have gone with its parent, so it is checked before it is released.
    if (preview) preview->deleteLater();
    // No member may be touched between the await and this check.
    if (!self) co_return;
    previewOpen_ = false;
    // No result, or one other than accepted, means nothing was printed, and the dialog is shown
    // again below.
    if (result && *result == QDialog::Accepted) {
        accept();
        co_return;
    }
    show();
    raise();
    activateWindow();
    quantity_->setFocus(Qt::OtherFocusReason);
    // Emitted last, when the dialog is visible again and previewOpen() already returns false.
    emit previewClosed();
}

} // namespace label_print
