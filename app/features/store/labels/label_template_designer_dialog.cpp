/*
 * Puts up the modal editor for a label template and hands the edited row back to an awaiting
 * caller. `open` turns away an unreadable row, shows the dialog, waits for its exit code and reads
 * the saved row before disposing of the dialog. The palette, canvas, panel and key handler all
 * work on one shared draft, so a change made here is followed by `rebuild` to bring the canvas and
 * the panel in line with it. The typing focus decides whether a key edits a field or acts on the
 * selected object. While shown, the dialog follows its host window's place and size.
 */
#include "features/store/labels/label_template_designer_dialog.h"

#include "core/theme/app_theme.h"
#include "core/utils/async.h"
#include "core/widgets/app_navigator.h"
#include "core/widgets/app_snack_bar.h"
#include "core/widgets/enter_to_next.h"
#include "core/widgets/focus_keys.h"
#include "core/widgets/line_icons.h"
#include "features/store/labels/label_designer_canvas.h"
#include "features/store/labels/label_designer_panel.h"
#include "features/store/labels/product_label_print_helper.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <chrono>

using T = AppTheme;
using label_template_designer::LabelTemplateDraft;
namespace text = label_designer::text;

namespace {

// One pixel thick across its orientation; `QWIDGETSIZE_MAX` on the other axis leaves that length
// unfixed, so the layout can stretch the line.
QFrame *rule(Qt::Orientation orientation, QWidget *parent) {
    auto *line = new QFrame(parent);
    line->setFrameShape(orientation == Qt::Vertical ? QFrame::VLine : QFrame::HLine);
    line->setFixedSize(orientation == Qt::Vertical ? QSize(1, QWIDGETSIZE_MAX) : QSize(QWIDGETSIZE_MAX, 1));
    line->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(T::hex(T::light().colors().divider)));
    return line;
}

// The focus sits in a place that takes typed text: the designer's keys stay out of it.
bool isTypingInField(const QWidget *within) {
    // Climbs from the focused widget through its parents, because the focus may sit on an inner
    // part of a composite input. The climb stops at `within`, which is itself not tested; with no
    // focus at all the answer is false.
    for (const QWidget *w = QApplication::focusWidget(); w && w != within; w = w->parentWidget()) {
        if (qobject_cast<const QLineEdit *>(w) || qobject_cast<const QTextEdit *>(w) ||
            qobject_cast<const QPlainTextEdit *>(w) || qobject_cast<const QAbstractSpinBox *>(w))
            return true;
        // A combo box counts when it is editable; a plain drop-down takes no typed text.
        if (auto *combo = qobject_cast<const QComboBox *>(w); combo && combo->isEditable()) return true;
    }
    return false;
}

// Delete and Backspace both give `erase`; a key outside this list gives none, so the caller leaves
// it alone.
std::optional<label_canvas::DesignerKey> designerKeyOf(const QKeyEvent *e) {
    using K = label_canvas::DesignerKey;
    switch (e->key()) {
    case Qt::Key_Escape: return K::escape;
    case Qt::Key_Delete:
    case Qt::Key_Backspace: return K::erase;
    case Qt::Key_Left: return K::left;
    case Qt::Key_Right: return K::right;
    case Qt::Key_Up: return K::up;
    case Qt::Key_Down: return K::down;
    default: return std::nullopt;
    }
}

// "{product_name}" -> "product_name".
QString tokenName(const std::string &token) {
    QString t = QString::fromStdString(token);
    t.remove(QLatin1Char('{')).remove(QLatin1Char('}'));
    return t;
}

} // namespace

// The parameters are taken by value so that they live on in the coroutine while it is suspended.
// None comes back for a lost context, a refused row, or a dialog closed without saving.
QCoro::Task<std::optional<Json>> LabelTemplateDesignerDialog::open(QPointer<QWidget> context, std::optional<Json> row) {
    if (!context) co_return std::nullopt;
    // Tested before the dialog is built, as the constructor loads the row into the draft at once.
    // A new template has no row and skips the test.
    if (row && label_template_designer::unreadableTemplate(*row)) {
        showAppSnackBar(context, label_template_designer::kUnreadableTemplate, QColor::fromRgb(app_snack_bar::kError),
                        std::chrono::milliseconds(4000));
        co_return std::nullopt;
    }
    // The dialog is a child of the context's window and can be destroyed with it during the wait
    // below; the `QPointer` then turns null instead of dangling.
    QPointer<LabelTemplateDesignerDialog> dialog = new LabelTemplateDesignerDialog(std::move(row), context->window());
    RouteOptions options;
    options.barrierDismissible = false;
    QCoro::Task<std::optional<int>> shown = showAppDialog(dialog.data(), std::move(options));
    const std::optional<int> code = co_await std::move(shown);
    std::optional<Json> result;
    if (dialog) {
        // The row must be read before the deletion is scheduled. A cancelled dialog leaves
        // `result` empty, and so does a missing exit code.
        if (code && *code == QDialog::Accepted) result = dialog->savedRow();
        dialog->deleteLater();
    }
    co_return result;
}

// `existing` is read twice, for the draft and for the title, so it must not be moved into the
// draft. The host is the parent's top-level window, or null without a parent.
LabelTemplateDesignerDialog::LabelTemplateDesignerDialog(std::optional<Json> existing, QWidget *parent)
    : QDialog(parent), draft_(LabelTemplateDraft::open(existing)), host_(parent ? parent->window() : nullptr) {
    setObjectName(QStringLiteral("labelTemplateDesigner"));
    // Must come before `buildTopBar`, which copies the window title into its heading label.
    setWindowTitle(existing ? text::kEditTitle : text::kAddTitle);
    setModal(true);
    // Both hooks reach members that are set further down: `rebuild` uses `canvas_` and `panel_`,
    // `focusDesigner` uses `focusNode_`. They must not be called until those exist.
    const label_canvas::CanvasHooks hooks{[this] { rebuild(); }, [this] { focusDesigner(); }};

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("labelDesignerContent"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildTopBar());
    column->addWidget(rule(Qt::Horizontal, content));
    auto *body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    body->addWidget(buildPalette());
    body->addWidget(rule(Qt::Vertical, content));
    canvas_ = new label_canvas::LabelDesignerCanvas(&draft_, hooks, content);
    body->addWidget(canvas_, 1);
    body->addWidget(rule(Qt::Vertical, content));
    panel_ = new label_designer::LabelDesignerPanel(&draft_, hooks, content);
    body->addWidget(panel_);
    column->addLayout(body, 1);

    // Enter walks the panel's fields; the keys nobody inside took are the designer's.
    auto *scope = new EnterToNextScope(content, /*autofocusFirstInput=*/false, /*arrowTraversal=*/false);
    // Wraps the whole content, so a key left unused by an inner widget travels up to it. `NoFocus`
    // keeps Tab and clicks from landing here, while `setFocus` from code still works.
    focusNode_ = new QWidget(this);
    focusNode_->setObjectName(QStringLiteral("labelDesignerFocus"));
    focusNode_->setFocusPolicy(Qt::NoFocus);
    auto *nodeLayout = new QVBoxLayout(focusNode_);
    nodeLayout->setContentsMargins(0, 0, 0, 0);
    nodeLayout->addWidget(scope);
    focus_keys::setKeyHandler(focusNode_, [this](QKeyEvent *e) { return onDesignerKey(e); });
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(focusNode_);

    const QSize inset(2 * kInset, 2 * kInset);
    // The same size that `placeInWindow` gives: the host less one inset on each side. Without a
    // host, 1280 by 800 stands in for it.
    resize(host_ ? host_->size() - inset : QSize(1280, 800) - inset);
    if (host_) host_->installEventFilter(this);
    rebuild();
}

LabelTemplateDesignerDialog::~LabelTemplateDesignerDialog() = default;

QWidget *LabelTemplateDesignerDialog::buildTopBar() {
    const auto c = T::light().colors();
    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("labelDesignerTopBar"));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(T::Spacing::xl, T::Spacing::md, T::Spacing::lg, T::Spacing::md);
    row->setSpacing(T::Spacing::sm);
    auto *title = new QLabel(windowTitle(), bar);
    title->setObjectName(QStringLiteral("labelDesignerTitle"));
    T::setTextRole(title, T::TextRole::title);
    row->addWidget(title);
    row->addStretch(1);
    const std::array<QPushButton *, 2> actions =
        enter_to_next::dialogSaveCancelActions([this] { reject(); }, [this] { save(); }, {}, bar);
    QPushButton *saveButton = actions[0];
    QPushButton *cancelButton = actions[1];
    auto *test = new QPushButton(line_icons::icon(QStringLiteral("print"), c.primary, 18), text::kTestPrint, bar);
    test->setObjectName(QStringLiteral("labelDesignerTestPrint"));
    T::setButtonKind(test, T::ButtonKind::outlined);
    // A push button in a `QDialog` is auto-default unless told otherwise, and Enter in a field
    // could then start a print.
    test->setAutoDefault(false);
    connect(test, &QPushButton::clicked, this, [this] { testPrint(); });
    // The keyboard belongs to the canvas and the panel.
    for (QPushButton *b : {cancelButton, test, saveButton}) {
        // A click leaves the focus where it was, on the field or the designer's focus widget.
        b->setFocusPolicy(Qt::NoFocus);
        row->addWidget(b);
    }
    return bar;
}

QWidget *LabelTemplateDesignerDialog::buildPalette() {
    auto *area = new QScrollArea;
    area->setObjectName(QStringLiteral("labelDesignerPalette"));
    area->setFixedWidth(kPaletteWidth);
    area->setFocusPolicy(Qt::NoFocus);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *list = new QWidget(area);
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(T::Spacing::md, T::Spacing::lg, T::Spacing::md, T::Spacing::lg);
    column->setSpacing(T::Spacing::xs + 2);
    auto *heading = new QLabel(text::kAddToLabel, list);
    T::setTextRole(heading, T::TextRole::subtitle);
    column->addWidget(heading);
    auto *hint = new QLabel(text::kPaletteHint, list);
    T::setTextRole(hint, T::TextRole::caption);
    hint->setWordWrap(true);
    column->addWidget(hint);
    std::string group;
    for (const LabelFieldDef &def : label_template_designer::fieldPalette()) {
        // A heading is written whenever the group differs from the previous entry's, so entries of
        // one group must stand together in the palette or their heading appears twice.
        if (def.group != group) {
            group = def.group;
            column->addSpacing(T::Spacing::sm);
            auto *name = new QLabel(QString::fromStdString(group).toUpper(), list);
            name->setObjectName(QStringLiteral("labelPaletteGroup"));
            T::setTextRole(name, T::TextRole::caption);
            QFont f = name->font();
            f.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
            f.setWeight(QFont::DemiBold);
            name->setFont(f);
            column->addWidget(name);
        }
        auto *button = new QPushButton(QString::fromStdString(def.label), list);
        button->setObjectName(QStringLiteral("labelPalette_") + tokenName(def.token));
        T::setButtonKind(button, T::ButtonKind::outlined);
        button->setFocusPolicy(Qt::NoFocus);
        button->setAutoDefault(false);
        button->setCursor(Qt::PointingHandCursor);
        // The column's width whatever the label: the longest entries fit with less padding.
        button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        button->setStyleSheet(QStringLiteral("QPushButton { padding: 6px 6px; }"));
        button->setToolTip(QString::fromStdString(def.label));
        // The handler keeps its own copy of the entry, as the loop's reference is gone by the time
        // of a click.
        const LabelFieldDef entry = def;
        connect(button, &QPushButton::clicked, this, [this, entry] {
            draft_.addField(entry);
            rebuild();
        });
        column->addWidget(button);
    }
    column->addStretch(1);
    area->setWidget(list);
    return area;
}

void LabelTemplateDesignerDialog::rebuild() {
    canvas_->rebuild();
    panel_->rebuild();
}

void LabelTemplateDesignerDialog::focusDesigner() { focusNode_->setFocus(Qt::OtherFocusReason); }

// True means the key changed something and the views were redrawn. Auto-repeat is dropped, so a
// held arrow key acts once per press, and while a text field has the focus Backspace and the
// arrows stay with the text.
bool LabelTemplateDesignerDialog::onDesignerKey(QKeyEvent *event) {
    if (event->isAutoRepeat() || isTypingInField(this)) return false;
    const std::optional<label_canvas::DesignerKey> key = designerKeyOf(event);
    if (!key) return false;
    if (!label_canvas::designerKey(draft_, *key, event->modifiers().testFlag(Qt::ShiftModifier))) return false;
    rebuild();
    return true;
}

void LabelTemplateDesignerDialog::save() {
    // Trimming serves the test alone: a name of blanks is refused like an empty one, and the
    // dialog stays open with the draft untouched.
    if (json_util::trim(draft_.texts.name).empty()) {
        showAppSnackBar(this, text::kNameMissing.toStdString(), QColor::fromRgba(app_snack_bar::kWarning),
                        std::chrono::milliseconds(4000));
        return;
    }
    // Stored before `accept`, since `open` reads it once the dialog reports acceptance.
    saved_ = draft_.buildResult();
    accept();
}

void LabelTemplateDesignerDialog::testPrint() {
    // Prints the draft as it stands, without saving or asking for a name. The task runs detached,
    // so the click returns at once and the dialog stays open.
    async::detached(ProductLabelPrintHelper::printTestLabel(QPointer<QWidget>(this), draft_.testPrintRow()));
}

void LabelTemplateDesignerDialog::placeInWindow() {
    if (!host_) return;
    // A dialog is a top-level window placed in screen coordinates, so the host's corner is mapped
    // to the screen first. The host may have moved or been resized since construction, which is
    // why this is computed anew.
    const QRect area(host_->mapToGlobal(QPoint(0, 0)), host_->size());
    setGeometry(area.adjusted(kInset, kInset, -kInset, -kInset));
}

void LabelTemplateDesignerDialog::showEvent(QShowEvent *event) {
    placeInWindow();
    QDialog::showEvent(event);
    // The designer's keys work from the start: the new template's barcode is selected.
    QTimer::singleShot(0, this, [this] { focusDesigner(); });
}

bool LabelTemplateDesignerDialog::eventFilter(QObject *watched, QEvent *event) {
    // Before the dialog is visible the host's changes can be ignored, because `showEvent` places
    // it anyway. The event is just observed and goes on to the host.
    if (watched == host_ && (event->type() == QEvent::Resize || event->type() == QEvent::Move) && isVisible())
        placeInWindow();
    return QDialog::eventFilter(watched, event);
}
