/*
 * Builds the stock step of the product editor and keeps its widgets in line with a variants model
 * it owns. User actions go to the model, directly or as detached coroutines, and the model's
 * change signal comes back to one refresh that sets visibility, enabled states, axis rows and grid
 * from it. Typed stock figures go straight into strings the editor lends through the inputs, so
 * these are written only while their owner still exists. Long actions may outlive the step, which
 * is why guarded pointers are checked after each suspension that is followed by use of the step.
 */
#include "features/store/products/variants/product_variants_step.h"

#include "core/theme/app_theme.h"
#include "core/utils/async.h"
#include "core/utils/crash_log.h"
#include "core/widgets/app_navigator.h"
#include "core/widgets/busy_indicator.h"
#include "core/widgets/enter_to_next.h"
#include "core/widgets/input_decoration.h"
#include "core/widgets/line_icons.h"
#include "features/session/auth_controller.h"
#include "features/store/products/rules/product_edit_form.h"
#include "features/store/products/rules/product_edit_rules.h"
#include "features/store/products/rules/product_edit_step_names.h"
#include "features/store/products/variants/product_variants_grid.h"
#include "features/sync/app_controllers.h"
#include "platform/file_dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace pv = product_variants;
namespace step_text = product_variants_step::text;
using Field = product_variants::Field;

namespace {

// Both overloads decode UTF-8, so constants and stored names can be mixed in one label.
QString qs(const char *s) { return QString::fromUtf8(s); }
QString qs(const std::string &s) { return QString::fromStdString(s); }

// Plain text format matters because option names end up in labels: a name such as "<b>" is shown
// as typed instead of being read as markup.
QLabel *label(const QString &text, AppTheme::TextRole role, QWidget *parent) {
    auto *l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    AppTheme::setTextRole(l, role);
    l->setWordWrap(true);
    return l;
}

// The switch of the step: a track and thumb before a bold title and a grey line. Space
// (or a click anywhere on it) turns it over.
class VariantsSwitch : public QAbstractButton {
public:
    VariantsSwitch(const QString &title, const QString &line, QWidget *parent) : QAbstractButton(parent), line_(line) {
        setText(title);
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setObjectName(QString::fromLatin1(product_variants_step::kSwitchName));
        setAccessibleName(title);
    }
    QSize sizeHint() const override {
        QFont bold = font();
        bold.setWeight(QFont::DemiBold);
        const int w = std::max(QFontMetrics(bold).horizontalAdvance(text()), fontMetrics().horizontalAdvance(line_));
        return {kTextLeft + w + 16, 52};
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const auto c = AppTheme::light().colors();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool on = isChecked();
        const bool enabled = isEnabled();
        // The track is centred in the height: at 52 its top is 14. The thumb is 18 wide and keeps
        // 3 from the track's edge on both sides: off it starts at 10 + 3 = 13, on at 54 - 21 = 33
        // and so ends at 51. This relies on QRectF::right() being left plus width, which
        // QRect::right() is not.
        const QRectF track(10, (height() - 24) / 2.0, 44, 24);
        p.setPen(Qt::NoPen);
        p.setBrush(!enabled ? c.disabledFill : on ? c.primary : c.outline);
        p.drawRoundedRect(track, 12, 12);
        const qreal x = on ? track.right() - 21 : track.left() + 3;
        p.setBrush(c.surface);
        p.drawEllipse(QRectF(x, track.top() + 3, 18, 18));

        QFont bold = font();
        bold.setWeight(QFont::DemiBold);
        p.setFont(bold);
        p.setPen(enabled ? c.onSurface : c.disabled);
        // The two texts meet around the middle: at height 52 the title sits on the bottom of 0 to
        // 26 and the line hangs from 28, which leaves a gap of 2.
        const int mid = height() / 2;
        p.drawText(QRect(kTextLeft, 0, width() - kTextLeft, mid), Qt::AlignLeft | Qt::AlignBottom, text());
        p.setFont(font());
        p.setPen(enabled ? c.onSurfaceMuted : c.disabled);
        p.drawText(QRect(kTextLeft, mid + 2, width() - kTextLeft, mid - 2), Qt::AlignLeft | Qt::AlignTop, line_);
        // Painting is wholly replaced here, so the keyboard focus has to be drawn by hand. The
        // inset of 1 keeps the 2 wide pen inside the widget.
        if (hasFocus()) {
            p.setPen(QPen(c.primary, 2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), AppTheme::Radius::sm, AppTheme::Radius::sm);
        }
    }

private:
    // Where the texts begin: the track ends at 10 + 44 = 54, and 14 of space follows. Moving or
    // widening the track means changing this too.
    static constexpr int kTextLeft = 68;
    QString line_;
};

// The input hint suggests a numeric on-screen keyboard; it does not itself filter what is typed.
QLineEdit *numberField(const char *name, QWidget *parent) {
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setMinimumHeight(AppTheme::Size::control);
    edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    enter_to_next::setInputAction(edit, enter_to_next::InputAction::next);
    return edit;
}

// Any field other than highlights and specifications gets the description title, so a new text
// field with its own dialog needs a branch here.
const char *dialogTitlePrefix(Field field) {
    if (field == Field::high) return step_text::kHighlightsTitle;
    if (field == Field::spec) return step_text::kSpecificationsTitle;
    return step_text::kDescriptionTitle;
}

} // namespace

namespace product_variants_step {

// Gives each row's widgets a findable name, such as "variantAxisName:0" for the first row. The add
// button looks up the new name field this way, so both places must build the name alike.
QString axisName(const char *part, int index) { return QStringLiteral("%1:%2").arg(QString::fromLatin1(part)).arg(index); }

// Shows the dialog and suspends until it closes. None means cancelled or destroyed; an emptied
// field that was saved comes back as an empty string, which is a real answer and clears the text.
// The dialog belongs to the context's window and can be destroyed with it during the wait, hence
// the guarded pointers. The context itself is used only before the suspension.
QCoro::Task<std::optional<QString>> editText(QWidget *context, QString title, QString text) {
    QPointer<QDialog> dialog = new QDialog(context ? context->window() : nullptr);
    QDialog *raw = dialog.data();
    raw->setObjectName(QString::fromLatin1(kDialogName));
    raw->setWindowTitle(title);
    raw->setFixedWidth(480);
    auto *layout = new QVBoxLayout(raw);
    layout->setContentsMargins(AppTheme::Spacing::xl, AppTheme::Spacing::xl, AppTheme::Spacing::xl, AppTheme::Spacing::lg);
    layout->setSpacing(AppTheme::Spacing::lg);
    QLabel *heading = label(title, AppTheme::TextRole::title, raw);
    heading->setObjectName(QStringLiteral("variantTextDialogTitle"));
    layout->addWidget(heading);
    QPointer<QPlainTextEdit> field = new QPlainTextEdit(text, raw);
    field->setObjectName(QString::fromLatin1(kDialogFieldName));
    // Without this, Tab would insert a tab character and the keyboard could not step on to the
    // buttons.
    field->setTabChangesFocus(true);
    // Four lines show; more scroll.
    const int lines = field->fontMetrics().lineSpacing() * 4;
    // The fixed height covers the whole widget, so the document margin and the frame are added for
    // top and bottom. With a line spacing of 16, a margin of 4 and a frame of 1 it is 64 + 8 + 2 +
    // 10 = 84.
    field->setFixedHeight(lines + int(field->document()->documentMargin() * 2) + 2 * field->frameWidth() + 10);
    layout->addWidget(field);
    // The returned buttons are used by position: 0 saves and 1 cancels. They are added to the row
    // the other way round, which puts Cancel before Save.
    const auto buttons = enter_to_next::dialogSaveCancelActions([raw] { raw->reject(); }, [raw] { raw->accept(); },
                                                                {qs(step_text::kDialogSave), qs(step_text::kDialogCancel)}, raw);
    buttons[0]->setObjectName(QString::fromLatin1(kDialogSaveName));
    buttons[1]->setObjectName(QString::fromLatin1(kDialogCancelName));
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(buttons[1]);
    row->addWidget(buttons[0]);
    layout->addLayout(row);
    field->moveCursor(QTextCursor::End);
    field->setFocus(Qt::OtherFocusReason);
    const std::optional<int> code = co_await showAppDialog(raw);
    std::optional<QString> saved;
    // The text must be read before the dialog is handed to deleteLater, and only if both widgets
    // survived the wait.
    if (dialog && field && code && *code == QDialog::Accepted) saved = field->toPlainText();
    if (dialog) dialog->deleteLater();
    co_return saved;
}

} // namespace product_variants_step

namespace step = product_variants_step;

// The order counts. The model comes first because the grid model and the handlers use it, and the
// stock fields must exist before the inputs are taken, since that fills them. The read of the
// stored variants starts last, when the change signal is already connected, so its result reaches
// the screen; until then the axis controls stay disabled.
ProductVariantsStep::ProductVariantsStep(Inputs inputs, QWidget *parent) : QWidget(parent), inputs_(std::move(inputs)) {
    setObjectName(QStringLiteral("productEditStep:%1")
                      .arg(QString::fromLatin1(product_edit_rules::kSteps[product_edit_rules::kStockStep].id)));
    const auto c = AppTheme::light().colors();
    model_ = new ProductVariantsModel(inputs_.values, this, this);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *card = new QFrame(this);
    AppTheme::setCard(card);
    outer->addWidget(card);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(AppTheme::Spacing::xl, AppTheme::Spacing::lg, AppTheme::Spacing::xl, AppTheme::Spacing::xl);
    column->setSpacing(AppTheme::Spacing::sm);

    QLabel *title = label(qs(product_edit_rules::kSteps[product_edit_rules::kStockStep].title), AppTheme::TextRole::title, card);
    title->setObjectName(QString::fromLatin1(product_edit_steps::kTitleName));
    column->addWidget(title);
    column->addWidget(label(qs(step_text::kIntro), AppTheme::TextRole::caption, card));
    column->addSpacing(AppTheme::Spacing::sm);

    switch_ = new VariantsSwitch(qs(step_text::kSwitch), qs(step_text::kSwitchLine), card);
    column->addWidget(switch_, 0, Qt::AlignLeft);
    // Listens to clicked and not to toggled: rebuild() calls setChecked, which emits toggled, and
    // the model would then be told of its own change.
    connect(switch_, &QAbstractButton::clicked, this, [this](bool on) { model_->setHasVariants(on); });
    column->addSpacing(AppTheme::Spacing::sm);

    // Without variants: the product's own stock figures.
    plainBox_ = new QWidget(card);
    auto *plain = new QHBoxLayout(plainBox_);
    plain->setContentsMargins(0, 0, 0, 0);
    plain->setSpacing(AppTheme::Spacing::lg);
    stock_ = numberField(step::kStockName, plainBox_);
    stockAlert_ = numberField(step::kStockAlertName, plainBox_);
    plain->addWidget(new DecoratedField(stock_, {qs(step_text::kStock), {}, {}, {}}, plainBox_), 1);
    plain->addWidget(new DecoratedField(stockAlert_, {qs(step_text::kStockAlert), qs(step_text::kStockAlertHint), {}, {}}, plainBox_), 1);
    plain->addStretch(1);
    // textEdited fires for typing but not for setText, so filling the field from the inputs does
    // not write back into the editor's text.
    connect(stock_, &QLineEdit::textEdited, this, [this](const QString &t) {
        if (inputs_.textsOwner && inputs_.stockText) *inputs_.stockText = t.toStdString();
    });
    connect(stockAlert_, &QLineEdit::textEdited, this, [this](const QString &t) {
        if (inputs_.textsOwner && inputs_.stockAlertText) *inputs_.stockAlertText = t.toStdString();
    });
    column->addWidget(plainBox_);

    // With variants: the axes, the rebuild and the grid.
    variantsBox_ = new QWidget(card);
    auto *variants = new QVBoxLayout(variantsBox_);
    variants->setContentsMargins(0, 0, 0, 0);
    variants->setSpacing(AppTheme::Spacing::sm);
    QLabel *axesLabel = label(qs(step_text::kAxes), AppTheme::TextRole::subtitle, variantsBox_);
    variants->addWidget(axesLabel);
    axisRows_ = new QVBoxLayout;
    axisRows_->setSpacing(AppTheme::Spacing::sm);
    variants->addLayout(axisRows_);

    addAxis_ = new QPushButton(qs(step_text::kAddAxis), variantsBox_);
    addAxis_->setObjectName(QString::fromLatin1(step::kAddAxisName));
    AppTheme::setButtonKind(addAxis_, AppTheme::ButtonKind::text);
    addAxis_->setIcon(line_icons::icon(QStringLiteral("add"), c.primary, 18));
    connect(addAxis_, &QPushButton::clicked, this, [this] {
        // The row list is read after addAxis returns, so rows remade within that call are the ones
        // searched. With two rows the name sought is "variantAxisName:1".
        model_->addAxis();
        if (!axisRowWidgets_.empty() && axisRowWidgets_.back())
            if (auto *name = axisRowWidgets_.back()->findChild<QLineEdit *>(step::axisName("variantAxisName", int(axisRowWidgets_.size()) - 1)))
                name->setFocus(Qt::OtherFocusReason);
    });
    variants->addWidget(addAxis_, 0, Qt::AlignLeft);

    auto *rebuildRow = new QHBoxLayout;
    rebuildRow->setSpacing(AppTheme::Spacing::md);
    rebuild_ = new QPushButton(variantsBox_);
    rebuild_->setObjectName(QString::fromLatin1(step::kRebuildName));
    rebuild_->setMinimumHeight(AppTheme::Size::control);
    AppTheme::setButtonKind(rebuild_, AppTheme::ButtonKind::tonal);
    // The spinner is a child laid over the button, outside any layout, so rebuild() positions it
    // by hand. It lets mouse events through to the button.
    rebuildSpinner_ = new BusySpinner(16, rebuild_);
    rebuildSpinner_->setAttribute(Qt::WA_TransparentForMouseEvents);
    rebuildSpinner_->hide();
    connect(rebuild_, &QPushButton::clicked, this, [this] { run(model_->rebuildOptions()); });
    rebuildRow->addWidget(rebuild_);
    count_ = new QLabel(variantsBox_);
    count_->setObjectName(QString::fromLatin1(step::kCountName));
    AppTheme::setTextRole(count_, AppTheme::TextRole::body);
    rebuildRow->addWidget(count_);
    rebuildRow->addStretch(1);
    variants->addSpacing(AppTheme::Spacing::xs);
    variants->addLayout(rebuildRow);

    gridBox_ = new QWidget(variantsBox_);
    auto *gridColumn = new QVBoxLayout(gridBox_);
    gridColumn->setContentsMargins(0, AppTheme::Spacing::md, 0, 0);
    gridColumn->setSpacing(AppTheme::Spacing::sm);
    gridColumn->addWidget(label(qs(step_text::kGridLabel), AppTheme::TextRole::subtitle, gridBox_));
    grid_ = new VariantOptionsGrid(gridBox_);
    gridModel_ = new VariantOptionsTableModel(model_, app_controllers::find<AuthController>(this), this);
    grid_->setModel(gridModel_);
    connect(grid_, &VariantOptionsGrid::cellActivated, this, &ProductVariantsStep::activateCell);
    gridColumn->addWidget(grid_);
    gridColumn->addWidget(label(qs(step_text::kGridLine), AppTheme::TextRole::caption, gridBox_));
    variants->addWidget(gridBox_);
    column->addWidget(variantsBox_);
    column->addStretch(1);

    // Connected after all widgets exist, because rebuild() touches every one of them without null
    // checks.
    connect(model_, &ProductVariantsModel::changed, this, &ProductVariantsStep::rebuild);
    setInputs(inputs_);
    rebuild();
    run(model_->reload(), step_text::kLoadFailedPrefix);
}

ProductVariantsStep::~ProductVariantsStep() = default;

void ProductVariantsStep::setInputs(Inputs inputs) { takeInputs(std::move(inputs), true); }

// This is no coroutine itself: the new inputs, including a product id just given by the editor's
// save, are in place before the model's save is called.
QCoro::Task<bool> ProductVariantsStep::saveAndSync(Inputs inputs) {
    takeInputs(std::move(inputs), false);
    return model_->saveAndSync();
}

// The callbacks and stock fields are renewed before the model gets its values, so whatever that
// call sets off already meets the new callbacks.
void ProductVariantsStep::takeInputs(Inputs inputs, bool reloadForNewProduct) {
    inputs_ = std::move(inputs);
    model_->onHasVariantsChanged = inputs_.onHasVariantsChanged;
    // A save may end after the step has closed: the editor's text is still kept right.
    model_->onProductStock = [self = QPointer<ProductVariantsStep>(this), text = inputs_.stockText,
                              owner = inputs_.textsOwner](double stock) {
        // One formatted text serves both the editor and the field, so they cannot differ in how
        // the number is written. Both need their own assignment because setText does not trigger
        // the handler that copies typing to the editor.
        const std::string plain = product_edit_form::plainDecimal(stock);
        if (owner && text) *text = plain;
        if (self) self->stock_->setText(qs(plain));
    };
    // All three pointers are required together; if one is missing, both fields are emptied rather
    // than left with figures from earlier inputs.
    const bool owned = inputs_.textsOwner && inputs_.stockText && inputs_.stockAlertText;
    stock_->setText(owned ? qs(*inputs_.stockText) : QString());
    stockAlert_->setText(owned ? qs(*inputs_.stockAlertText) : QString());
    model_->setInputs(inputs_.values, reloadForNewProduct);
}

// Saves with the inputs taken last, for a caller that has nothing new to hand over.
QCoro::Task<bool> ProductVariantsStep::saveAndSync() { return model_->saveAndSync(); }

// Starts a task nobody awaits, so its exceptions end here: they are logged, and shown if the model
// still lives. The lambda takes parameters and captures nothing on purpose. The lambda object is
// gone after this statement while its coroutine may still be suspended; parameters live in the
// coroutine frame, captures would not. The prefix is copied into a string for the same reason.
void ProductVariantsStep::run(QCoro::Task<void> task, const char *failurePrefix) {
    async::detached([](QCoro::Task<void> t, QPointer<ProductVariantsModel> model, std::string prefix) -> QCoro::Task<void> {
        try {
            co_await std::move(t);
        } catch (...) {
            const std::string what = crash_log::describe(std::current_exception());
            crash_log::logUncaught(what);
            if (model) model->toast(prefix + what);
        }
    }(std::move(task), QPointer<ProductVariantsModel>(model_), std::string(failurePrefix)));
}

// Brings every widget in line with the model and can be called at any time. The cheap states are
// set on each call; axis rows and grid are remade only when their texts or the option count
// changed.
void ProductVariantsStep::rebuild() {
    const bool on = model_->inputs().hasVariants;
    const bool saving = model_->saving();
    const auto c = AppTheme::light().colors();
    // A control turned off while it has the focus hands it on to another widget: it
    // comes back after, unless the user has moved it on meanwhile.
    const bool handing = saving && !focusBeforeSaving_;
    // This must run before the setEnabled calls below, since disabling a focused control moves the
    // focus away and its origin would be lost. Once a control is noted, later refreshes during the
    // same save leave it alone.
    for (QWidget *control : {static_cast<QWidget *>(switch_), static_cast<QWidget *>(addAxis_),
                             static_cast<QWidget *>(rebuild_)})
        if (handing && control->hasFocus()) focusBeforeSaving_ = control;
    switch_->setChecked(on);
    switch_->setEnabled(!saving);
    plainBox_->setVisible(!on);
    variantsBox_->setVisible(on);
    // Remaking the rows on each change would destroy the field being typed in, with its cursor.
    // The generation counter limits that to the times when the model's texts were themselves
    // remade.
    if (shownGeneration_ != model_->textsGeneration()) {
        shownGeneration_ = model_->textsGeneration();
        rebuildAxisRows();
        gridModel_->reload();
    }
    // Until the stored variants are read, nothing can be typed that the read would replace.
    const bool reading = !model_->loaded();
    // Runs after the rows may have been remade, because new widgets start out enabled. A running
    // save locks the remove buttons but leaves the axis texts open to typing.
    for (const auto &row : axisRowWidgets_) {
        if (!row) continue;
        for (auto *remove : row->findChildren<QToolButton *>()) remove->setEnabled(!saving && !reading);
        for (auto *edit : row->findChildren<QLineEdit *>()) edit->setEnabled(!reading);
    }
    addAxis_->setEnabled(!saving && !reading);
    const size_t options = model_->options().size();
    rebuild_->setText(qs(options == 0 ? step_text::kGenerate : step_text::kRebuild));
    rebuild_->setEnabled(!saving && !reading);
    // The icon makes way for the spinner while saving. In a button 40 high, a spinner 16 high
    // lands at y = 12.
    rebuild_->setIcon(saving ? QIcon() : line_icons::icon(QStringLiteral("grid_view"), c.onPrimaryContainer, 18));
    rebuildSpinner_->setRunning(saving);
    rebuildSpinner_->setVisible(saving);
    if (saving) {
        const QSize s = rebuildSpinner_->sizeHint();
        rebuildSpinner_->move(14, (rebuild_->height() - s.height()) / 2);
    }
    count_->setText(QString::number(options) + qs(step_text::kCountSuffix));
    gridBox_->setVisible(options > 0);
    // The grid also reloads when only the count moved, say from 4 options to 6. A change that
    // keeps the count is noticed through the generation above, so the model has to raise that one.
    if (options != shownOptions_) gridModel_->reload();
    shownOptions_ = options;
    // Comes after both possible reloads, so the fit is made on the rows now in the model.
    grid_->fitRows();
    // By now the controls are disabled, so this records where the focus landed without the user's
    // doing.
    if (handing && focusBeforeSaving_) focusHandedTo_ = QApplication::focusWidget();
    if (!saving && focusBeforeSaving_) {
        // The focus goes back only if it is nowhere or still where it landed by itself. If Rebuild
        // had it and it slipped to an axis field, it returns to Rebuild; if the user has since
        // moved to another widget, it stays there. The controls were enabled again above, which
        // setFocus needs. Both notes are then cleared for the next save.
        QWidget *now = QApplication::focusWidget();
        if ((!now || now == focusHandedTo_) && focusBeforeSaving_->isVisible())
            focusBeforeSaving_->setFocus(Qt::OtherFocusReason);
        focusBeforeSaving_.clear();
        focusHandedTo_.clear();
    }
}

// Drops all rows and makes new ones, since each row's names and handlers carry its index and a
// removal shifts the indexes after it. Whether a row held the focus is asked first, while the old
// rows are still in place.
void ProductVariantsStep::rebuildAxisRows() {
    const bool hadFocus = std::any_of(axisRowWidgets_.begin(), axisRowWidgets_.end(), [](const QPointer<QWidget> &w) {
        return w && w->isAncestorOf(QApplication::focusWidget());
    });
    for (auto &row : axisRowWidgets_) {
        if (!row) continue;
        // A remove button may be running its own click: the row goes later.
        row->hide();
        // Detaching at once keeps the old row out of name lookups on the step; deleteLater alone
        // would leave two rows answering to the same object name until the event loop runs.
        row->setParent(nullptr);
        row->deleteLater();
    }
    axisRowWidgets_.clear();
    const auto c = AppTheme::light().colors();
    for (int i = 0; i < static_cast<int>(model_->axes().size()); ++i) {
        auto *row = new QWidget(variantsBox_);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(AppTheme::Spacing::md);
        auto *name = new QLineEdit(row);
        name->setObjectName(step::axisName("variantAxisName", i));
        name->setMinimumHeight(AppTheme::Size::control);
        // A missing name text falls back to the axis's own name, while a missing values text
        // leaves its field empty.
        const std::string *nameText = model_->axisNameText(i);
        name->setText(qs(nameText ? *nameText : model_->axes()[size_t(i)].name));
        enter_to_next::setInputAction(name, enter_to_next::InputAction::next);
        auto *values = new QLineEdit(row);
        values->setObjectName(step::axisName("variantAxisValues", i));
        values->setMinimumHeight(AppTheme::Size::control);
        const std::string *valuesText = model_->axisValuesText(i);
        values->setText(qs(valuesText ? *valuesText : std::string()));
        enter_to_next::setInputAction(values, enter_to_next::InputAction::next);
        // The index is fixed when the row is made, so it stays right only as long as the rows are
        // remade whenever axes are added or removed.
        connect(name, &QLineEdit::textEdited, this, [this, i](const QString &t) { model_->setAxisNameText(i, t.toStdString()); });
        connect(values, &QLineEdit::textEdited, this,
                [this, i](const QString &t) { model_->setAxisValuesText(i, t.toStdString()); });
        line->addWidget(new DecoratedField(name, {qs(step_text::kAxisName), qs(step_text::kAxisNameHint), {}, {}}, row), 1);
        line->addWidget(new DecoratedField(values, {qs(step_text::kAxisValues), qs(step_text::kAxisValuesHint), {}, {}}, row), 2);
        auto *remove = new QToolButton(row);
        remove->setObjectName(step::axisName("variantAxisRemove", i));
        remove->setToolTip(qs(step_text::kRemoveAxis));
        remove->setAccessibleName(qs(step_text::kRemoveAxis));
        remove->setIcon(line_icons::icon(QStringLiteral("delete"), c.error, 20));
        remove->setIconSize(QSize(20, 20));
        remove->setMinimumSize(AppTheme::Size::control, AppTheme::Size::control);
        remove->setCursor(Qt::PointingHandCursor);
        connect(remove, &QToolButton::clicked, this, [this, i] {
            // The button may be detached during this call, so the focus then goes to the add
            // button, which outlives the rows. This also overrides the focus that
            // rebuildAxisRows() may have given to the first row.
            model_->removeAxis(i);
            addAxis_->setFocus(Qt::OtherFocusReason);
        });
        line->addWidget(remove, 0, Qt::AlignBottom);
        axisRows_->addWidget(row);
        axisRowWidgets_.emplace_back(row);
    }
    // Keeps the keyboard within the axes when a focused row was replaced; with no rows left, the
    // focus is not set here.
    if (hadFocus && !axisRowWidgets_.empty()) axisRowWidgets_.front()->findChild<QLineEdit *>()->setFocus();
}

// The row is turned into an option id at once, and an id the model does not know is ignored. From
// there on the id is passed along, since row positions can change while a dialog is open. Columns
// not listed do nothing here.
void ProductVariantsStep::activateCell(int row, int column) {
    const int64_t id = gridModel_->optionIdAt(row);
    if (!model_->option(id)) return;
    switch (column) {
    case product_variants_grid::image: run(pickImage(id)); break;
    case product_variants_grid::description: run(editOptionText(id, Field::desc)); break;
    case product_variants_grid::highlights: run(editOptionText(id, Field::high)); break;
    case product_variants_grid::specifications: run(editOptionText(id, Field::spec)); break;
    case product_variants_grid::action:
        // A second row save is not started while one runs; the image and text dialogs may still be
        // opened.
        if (!model_->saving()) run(model_->saveOption(id));
        break;
    default: break;
    }
}

// The step can be destroyed while the file dialog is open, so the guard is checked before the
// model is touched. The dialogs object is held in the coroutine for the whole wait. No path and an
// empty path both count as cancelled.
QCoro::Task<void> ProductVariantsStep::pickImage(int64_t optionId) {
    QPointer<ProductVariantsStep> self = this;
    std::shared_ptr<platform::FileDialogs> dialogs = platform::fileDialogs();
    const std::optional<QString> path = co_await dialogs->openImage(this);
    if (!self || !path || path->isEmpty()) co_return;
    co_await model_->attachImage(optionId, path->toStdString());
}

// The option pointer points into the model's list, which can be replaced during the wait, so title
// and key are worked out beforehand and the pointer is not used after it. An option "S_Red" is
// titled with the prefix and "S / Red".
QCoro::Task<void> ProductVariantsStep::editOptionText(int64_t optionId, Field field) {
    QPointer<ProductVariantsStep> self = this;
    const LocalProductOption *o = model_->option(optionId);
    if (!o) co_return;
    const QString title = qs(dialogTitlePrefix(field)) + qs(pv::displayName(o->name));
    const std::string key = pv::fieldKey(optionId, field);
    const QString current = qs(model_->dialogText(optionId, field));
    const std::optional<QString> saved = co_await step::editText(this, title, current);
    if (!self || !saved) co_return;
    // The text goes only into the model's cell here; nothing is written to the catalog until the
    // row or the whole step is saved.
    model_->setCellText(key, saved->toStdString());
}
