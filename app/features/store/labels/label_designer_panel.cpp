/*
 * Builds a scrolling side panel of fields that edits a label draft directly: template settings
 * above, the selected object's properties below. Typing, picks and clicks write into the draft at
 * once, and most then call the changed hook so that the owner can refresh. In the other direction
 * rebuild() copies the draft back into the widgets. Two pieces of state keep these directions
 * apart: follows_ remembers what each object field last showed, and following_ is set while the
 * panel itself fills a field. The draft is held by plain pointer and has to outlive the panel.
 */
#include "features/store/labels/label_designer_panel.h"

#include "core/theme/app_theme.h"
#include "core/widgets/enter_to_next.h"
#include "core/widgets/input_decoration.h"
#include "core/widgets/pickers/pos_dropdown.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace label_designer {

using T = AppTheme;
using label_template_designer::LabelTemplateDraft;
using label_template_designer::detail::hexToColor;

namespace {

// Shorthand for the many std::string values of the draft that Qt widgets show.
QString qs(const std::string &s) { return QString::fromStdString(s); }
// A number field shows one decimal; its key holds the value itself.
QString oneDecimal(double v) { return QString::number(v, 'f', 1); }
// Seventeen significant digits tell any two doubles apart, so values that look alike in a field
// still get different keys: 12.375 and 12.4 both show as 12.4, but their keys differ.
QString exact(double v) { return QString::number(v, 'g', 17); }

// A round colour swatch: a thick blue ring when it is the object's colour.
class Swatch : public QAbstractButton {
public:
    // The object name drops the leading #, so #D32F2F becomes labelSwatch_D32F2F.
    Swatch(const std::string &hex, QWidget *parent) : QAbstractButton(parent), colour_(hexToColor(hex)) {
        setObjectName(QStringLiteral("labelSwatch_") + qs(hex).mid(1));
        setToolTip(qs(hex));
        setFixedSize(22, 22);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }
    // refreshObject calls this for every swatch at each refresh; the early return saves a repaint
    // where nothing changed. It emits no signal, so marking a swatch does not count as an edit.
    void setChosen(bool chosen) {
        if (chosen == chosen_) return;
        chosen_ = chosen;
        update();
    }
    bool chosen() const { return chosen_; }

protected:
    void paintEvent(QPaintEvent *) override {
        const auto c = T::light().colors();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The 22 px widget less 3.5 px on each side leaves a disc of 15 px, with room around it
        // for the ring.
        const QRectF r = QRectF(rect()).adjusted(3.5, 3.5, -3.5, -3.5);
        p.setPen(Qt::NoPen);
        p.setBrush(colour_);
        p.drawEllipse(r);
        p.setBrush(Qt::NoBrush);
        p.setPen(chosen_ ? QPen(c.secondary, 3) : QPen(c.outline, 1));
        // A pen straddles its outline, so the ellipse grows by half the pen width: 1.5 for the 3
        // px ring, 0.5 for the 1 px line. Either way the line touches the disc without covering
        // it, and the thick ring ends 0.5 px inside the widget.
        p.drawEllipse(chosen_ ? r.adjusted(-1.5, -1.5, 1.5, 1.5) : r.adjusted(-0.5, -0.5, 0.5, 0.5));
        if (hasFocus()) {
            p.setPen(QPen(c.primary, 1.5));
            // The inset is again half the pen width, which keeps the whole focus frame inside the
            // widget.
            p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 6, 6);
        }
    }

private:
    QColor colour_;
    bool chosen_ = false;
};

// One flag picks the look of the glyph: true gives a bold upright letter, false an italic one of
// normal weight.
QToolButton *styleToggle(const QString &glyph, const QString &tip, const QString &name, bool bold, QWidget *parent) {
    const auto c = T::light().colors();
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(glyph);
    b->setToolTip(tip);
    b->setCheckable(true);
    b->setFixedSize(28, 28);
    b->setCursor(Qt::PointingHandCursor);
    QFont f = b->font();
    f.setBold(bold);
    f.setItalic(!bold);
    f.setPixelSize(15);
    b->setFont(f);
    // The focus rule stands last because it has the same weight as the checked rule; a button that
    // is both keeps its checked fill but takes the 2 px border.
    b->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: 1px solid %2; }"
                                    "QToolButton:checked { background: %3; border: 1px solid %4; color: %5; }"
                                    "QToolButton:focus { border: 2px solid %4; }")
                         .arg(T::hex(c.onSurface), T::hex(c.outline), T::hex(c.primaryContainer), T::hex(c.secondary),
                              T::hex(c.onPrimaryContainer)));
    return b;
}

// Two fields side by side, each half the width.
QWidget *pair(QWidget *a, QWidget *b, QWidget *parent) {
    auto *row = new QWidget(parent);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(T::Spacing::sm);
    // Equal stretch factors give the halves, and the top alignment keeps a short field level with
    // a taller neighbour instead of centring it.
    line->addWidget(a, 1, Qt::AlignTop);
    if (b) {
        line->addWidget(b, 1, Qt::AlignTop);
    } else {
        // Without a second field the stretch takes its half, so a lone field lines up with the
        // left fields of the rows above.
        line->addStretch(1);
    }
    return row;
}

// The object name goes on the inner button, not on the form field around it, so a lookup by name
// finds the button.
template <typename V>
PosDropdownButtonFormField<V> *dropdown(const QString &label, const QString &name,
                                        std::vector<PosDropdownItem<V>> items, QWidget *parent) {
    auto *d = new PosDropdownButtonFormField<V>(InputDecoration{label, {}, {}, {}}, parent);
    d->button()->setObjectName(name);
    d->setItems(std::move(items));
    return d;
}

// The value shown when it is one of the items, else `fallback`.
QString oneOf(const std::string &value, std::initializer_list<const char *> values, const char *fallback) {
    // This only chooses what to display. An align of "justify" would show as Left, and nothing is
    // written to the object here.
    for (const char *v : values)
        if (value == v) return qs(value);
    return QString::fromLatin1(fallback);
}

// The focus moves before the row is hidden, while the row still contains it. A row that is already
// invisible is left alone, so rows nested in a hidden group do not ask for the focus a second
// time.
void setShownKeepingFocus(QWidget *row, bool shown, const std::function<void()> &focusDesigner) {
    // A focused field that disappears would hand the focus to whichever field is next.
    if (!shown && row->isVisible() && row->isAncestorOf(QApplication::focusWidget()) && focusDesigner) focusDesigner();
    row->setVisible(shown);
}

} // namespace

// Upper case is required, since refreshObject compares these with the object's colour in upper
// case. The order matters too: the swatch buttons are created in it and later matched to it by
// index.
const std::vector<std::string> &swatchColours() {
    static const std::vector<std::string> colours = {"#000000", "#D32F2F", "#1565C0", "#2E7D32",
                                                     "#F57C00", "#6A1B9A", "#455A64"};
    return colours;
}

LabelDesignerPanel::LabelDesignerPanel(LabelTemplateDraft *draft, label_canvas::CanvasHooks hooks, QWidget *parent)
    : QScrollArea(parent), draft_(draft), hooks_(std::move(hooks)) {
    setObjectName(QStringLiteral("labelDesignerPanel"));
    setFixedWidth(kWidth);
    // A scroll area takes the focus by default, which would add a stop between the fields when
    // tabbing.
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    // The content is resized to the fixed panel width, so only vertical scrolling is offered.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget(this);
    content->setObjectName(QStringLiteral("labelDesignerPanelContent"));
    // The layout must be on the content before the sections are built, because both fetch it back
    // with content->layout() and cast it to QVBoxLayout.
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(T::Spacing::lg, T::Spacing::lg, T::Spacing::lg, T::Spacing::lg);
    column->setSpacing(T::Spacing::md);
    buildTemplateSection(content);
    auto *divider = new QFrame(content);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: %1;").arg(T::hex(T::light().colors().divider)));
    column->addWidget(divider);
    buildObjectSection(content);
    column->addStretch(1);
    setWidget(content);
    // This first fill comes last because it touches the widgets of both sections.
    rebuild();
}

QLineEdit *LabelDesignerPanel::lineField(const QString &name, QWidget *parent) {
    auto *f = new QLineEdit(parent);
    f->setObjectName(name);
    enter_to_next::setInputAction(f, enter_to_next::InputAction::next);
    return f;
}

DecoratedField *LabelDesignerPanel::decorated(QWidget *field, const QString &label, QWidget *parent,
                                              const QString &hint) {
    return new DecoratedField(field, InputDecoration{label, hint, {}, {}}, parent);
}

void LabelDesignerPanel::buildTemplateSection(QWidget *content) {
    auto *column = static_cast<QVBoxLayout *>(content->layout());
    auto *heading = new QLabel(text::kTemplate, content);
    T::setTextRole(heading, T::TextRole::subtitle);
    column->addWidget(heading);

    name_ = lineField(QStringLiteral("labelTemplateName"), content);
    column->addWidget(decorated(name_, text::kName, content));

    std::vector<PosDropdownItem<QString>> presets;
    for (const LabelSizePreset &p : label_template_designer::sizePresets())
        presets.push_back({qs(p.key), label_template_designer::presetItemText(p)});
    // The custom entry is added after the real presets; rebuild() falls back to it when the
    // draft's preset key is not a known size.
    presets.push_back({QString::fromLatin1(label_template_designer::kCustomPreset),
                       QString::fromLatin1(label_template_designer::kCustomPresetLabel)});
    preset_ = dropdown<QString>(text::kLabelSize, QStringLiteral("labelSizePreset"), presets, content);
    column->addWidget(preset_);
    printOn_ = dropdown<QString>(text::kPrintOn, QStringLiteral("labelPrintOn"),
                                 {{QStringLiteral("label"), text::kLabelPrinter}, {QStringLiteral("sheet"), text::kA4Sheet}},
                                 content);
    column->addWidget(printOn_);

    // The validator below limits the characters, not their form: empty text and 1.2.3 both pass,
    // so whatever reads these two texts has to cope with them.
    width_ = lineField(QStringLiteral("labelWidth"), content);
    height_ = lineField(QStringLiteral("labelHeight"), content);
    // Only digits and the point: the size is read at every keystroke.
    for (QLineEdit *f : {width_, height_})
        f->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]*")), f));
    column->addWidget(pair(decorated(width_, QStringLiteral("Width mm"), content),
                           decorated(height_, QStringLiteral("Height mm"), content), content));
    perRow_ = lineField(QStringLiteral("labelPerRow"), content);
    hGap_ = lineField(QStringLiteral("labelHGap"), content);
    column->addWidget(pair(decorated(perRow_, QStringLiteral("Per row"), content),
                           decorated(hGap_, QStringLiteral("H gap"), content), content));
    vGap_ = lineField(QStringLiteral("labelVGap"), content);
    tMargin_ = lineField(QStringLiteral("labelTopMargin"), content);
    column->addWidget(pair(decorated(vGap_, QStringLiteral("V gap"), content),
                           decorated(tMargin_, QStringLiteral("Top margin"), content), content));
    lMargin_ = lineField(QStringLiteral("labelLeftMargin"), content);
    column->addWidget(pair(decorated(lMargin_, QStringLiteral("Left margin"), content), nullptr, content));

    auto &t = draft_->texts;
    // The target points straight into draft_->texts, so those strings must stay at the same
    // address while the panel lives. textEdited fires for the user's typing but not for setText,
    // so rebuild() does not trigger it. Only the fields bound with resizes report the change.
    const auto bind = [this](QLineEdit *f, std::string *target, bool resizes) {
        connect(f, &QLineEdit::textEdited, this, [this, target, resizes](const QString &typed) {
            *target = typed.toStdString();
            if (resizes) stored();
        });
    };
    bind(name_, &t.name, false);
    bind(width_, &t.width, true);
    bind(height_, &t.height, true);
    bind(perRow_, &t.perRow, false);
    bind(hGap_, &t.hGap, false);
    bind(vGap_, &t.vGap, false);
    bind(tMargin_, &t.tMargin, false);
    bind(lMargin_, &t.lMargin, false);
    preset_->setOnChanged([this](std::optional<QString> key) {
        // An empty choice leaves the draft as it is and reports nothing.
        if (!key) return;
        draft_->choosePreset(key->toStdString());
        stored();
    });
    printOn_->setOnChanged([this](std::optional<QString> mode) {
        if (!mode) return;
        draft_->printMode = mode->toStdString();
        stored();
    });
}

void LabelDesignerPanel::buildObjectSection(QWidget *content) {
    auto *column = static_cast<QVBoxLayout *>(content->layout());
    // The hint and the object_ group exclude each other: rebuild() shows the hint without a
    // selection and the group with one.
    hint_ = new QLabel(text::kNothingSelected, content);
    hint_->setObjectName(QStringLiteral("labelPanelHint"));
    T::setTextRole(hint_, T::TextRole::caption);
    column->addWidget(hint_);

    object_ = new QWidget(content);
    object_->setObjectName(QStringLiteral("labelPanelObject"));
    auto *rows = new QVBoxLayout(object_);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(T::Spacing::md);
    column->addWidget(object_);

    selectedLine_ = new QLabel(object_);
    selectedLine_->setObjectName(QStringLiteral("labelPanelSelected"));
    // Rich text is needed for the bold title, and it is why refreshObject escapes that title
    // before putting it in.
    selectedLine_->setTextFormat(Qt::RichText);
    selectedLine_->setWordWrap(true);
    rows->addWidget(selectedLine_);

    text_ = new QPlainTextEdit(object_);
    text_->setObjectName(QStringLiteral("labelObjectText"));
    // Tab moves on to the next field, as in the single-line fields, instead of typing a tab
    // character into the label text.
    text_->setTabChangesFocus(true);
    // Room for three lines of the field's font, plus 18 px for what surrounds them.
    text_->setFixedHeight(QFontMetrics(text_->font()).lineSpacing() * 3 + 18);
    textRow_ = decorated(text_, QStringLiteral("Text"), object_);
    rows->addWidget(textRow_);
    // This field and title_ below both edit the object's title. refreshObject shows at most one of
    // them, depending on the kind of object.
    titleOpt_ = lineField(QStringLiteral("labelObjectTitleOpt"), object_);
    titleOptRow_ = decorated(titleOpt_, QStringLiteral("Title (optional, not printed)"), object_);
    rows->addWidget(titleOptRow_);
    title_ = lineField(QStringLiteral("labelObjectTitle"), object_);
    titleRow_ = decorated(title_, QStringLiteral("Title (printed before value)"), object_);
    rows->addWidget(titleRow_);

    x_ = lineField(QStringLiteral("labelObjectX"), object_);
    y_ = lineField(QStringLiteral("labelObjectY"), object_);
    rows->addWidget(
        pair(decorated(x_, QStringLiteral("X mm"), object_), decorated(y_, QStringLiteral("Y mm"), object_), object_));
    w_ = lineField(QStringLiteral("labelObjectW"), object_);
    h_ = lineField(QStringLiteral("labelObjectH"), object_);
    rows->addWidget(
        pair(decorated(w_, QStringLiteral("W mm"), object_), decorated(h_, QStringLiteral("H mm"), object_), object_));

    // The text styling sits in one container so that it can be hidden as a whole for objects whose
    // canStyleText() is false. The border row further down stays outside it and is there for every
    // object.
    styleRows_ = new QWidget(object_);
    auto *style = new QVBoxLayout(styleRows_);
    style->setContentsMargins(0, 0, 0, 0);
    style->setSpacing(T::Spacing::md);
    font_ = lineField(QStringLiteral("labelObjectFont"), styleRows_);
    align_ = dropdown<QString>(QStringLiteral("Align"), QStringLiteral("labelObjectAlign"),
                               {{QStringLiteral("left"), QStringLiteral("Left")},
                                {QStringLiteral("center"), QStringLiteral("Center")},
                                {QStringLiteral("right"), QStringLiteral("Right")}},
                               styleRows_);
    style->addWidget(pair(decorated(font_, QStringLiteral("Font mm"), styleRows_), align_, styleRows_));
    auto *toggles = new QWidget(styleRows_);
    auto *toggleLine = new QHBoxLayout(toggles);
    toggleLine->setContentsMargins(0, 0, 0, 0);
    toggleLine->setSpacing(2);
    bold_ = styleToggle(QStringLiteral("B"), QStringLiteral("Bold"), QStringLiteral("labelObjectBold"), true, toggles);
    italic_ =
        styleToggle(QStringLiteral("I"), QStringLiteral("Italic"), QStringLiteral("labelObjectItalic"), false, toggles);
    toggleLine->addWidget(bold_);
    toggleLine->addWidget(italic_);
    toggleLine->addSpacing(T::Spacing::xs);
    for (const std::string &hex : swatchColours()) {
        auto *s = new Swatch(hex, toggles);
        // Adding in list order keeps swatches_[i] and swatchColours()[i] the same colour.
        swatches_.push_back(s);
        toggleLine->addWidget(s);
        connect(s, &QAbstractButton::clicked, this,
                [this, hex] { editSelected([&](LabelCanvasObject &o) { o.color = hex; }); });
    }
    toggleLine->addStretch(1);
    style->addWidget(toggles);
    colorHex_ = lineField(QStringLiteral("labelObjectColorHex"), styleRows_);
    style->addWidget(decorated(colorHex_, QStringLiteral("Color hex"), styleRows_, QStringLiteral("#000000")));
    rows->addWidget(styleRows_);

    border_ = lineField(QStringLiteral("labelObjectBorder"), object_);
    borderStyle_ = dropdown<QString>(QStringLiteral("Border style"), QStringLiteral("labelObjectBorderStyle"),
                                     {{QStringLiteral("none"), QStringLiteral("None")},
                                      {QStringLiteral("solid"), QStringLiteral("Solid")},
                                      {QStringLiteral("dashed"), QStringLiteral("Dashed")},
                                      {QStringLiteral("dotted"), QStringLiteral("Dotted")}},
                                     object_);
    rows->addWidget(pair(decorated(border_, QStringLiteral("Border mm"), object_), borderStyle_, object_));

    // Everything about codes hides together. The custom code row and the value gap row inside have
    // conditions of their own on top of that.
    codeRows_ = new QWidget(object_);
    auto *code = new QVBoxLayout(codeRows_);
    code->setContentsMargins(0, 0, 0, 0);
    code->setSpacing(T::Spacing::md);
    codeSource_ = dropdown<QString>(QStringLiteral("Code source"), QStringLiteral("labelObjectCodeSource"),
                                    {{QStringLiteral("SKU"), QStringLiteral("Product SKU")},
                                     {QStringLiteral("CUSTOM_SKU"), QStringLiteral("Custom SKU")},
                                     {QStringLiteral("PRODUCT_ID"), QStringLiteral("Product ID")},
                                     {QStringLiteral("HSN_SAC"), QStringLiteral("HSN / SAC")},
                                     {QStringLiteral("URL"), QStringLiteral("Product URL")},
                                     {QStringLiteral("CUSTOM_TEXT"), QStringLiteral("Custom text")}},
                                    codeRows_);
    code->addWidget(codeSource_);
    customCode_ = lineField(QStringLiteral("labelObjectCustomCode"), codeRows_);
    customCodeRow_ = decorated(customCode_, QStringLiteral("Custom code"), codeRows_);
    code->addWidget(customCodeRow_);
    showValue_ = new QCheckBox(codeRows_);
    showValue_->setObjectName(QStringLiteral("labelObjectShowValue"));
    code->addWidget(showValue_);
    valueGap_ = lineField(QStringLiteral("labelObjectValueGap"), codeRows_);
    valueGapRow_ = new DecoratedField(
        valueGap_, InputDecoration{QStringLiteral("Value gap mm"), {}, QStringLiteral("Space between bars and value text"), {}},
        codeRows_);
    code->addWidget(valueGapRow_);
    rows->addWidget(codeRows_);

    deleteObject_ = new QPushButton(QStringLiteral("Delete object"), object_);
    deleteObject_->setObjectName(QStringLiteral("labelDeleteObject"));
    T::setButtonKind(deleteObject_, T::ButtonKind::danger);
    // In a dialog a push button is auto-default, so Enter in a field could press it and delete the
    // object.
    deleteObject_->setAutoDefault(false);
    rows->addWidget(deleteObject_);

    // Every field of the object stores into the selected object as it is typed.
    connect(text_, &QPlainTextEdit::textChanged, this, [this] {
        // Unlike textEdited, textChanged also fires when follow() fills the box. The following_
        // check in editSelected stops that fill from being stored as an edit.
        const std::string typed = text_->toPlainText().toStdString();
        editSelected([&](LabelCanvasObject &o) { o.customText = typed; });
    });
    for (QLineEdit *f : {titleOpt_, title_})
        connect(f, &QLineEdit::textEdited, this, [this](const QString &t) {
            editSelected([&](LabelCanvasObject &o) { o.title = t.toStdString(); });
        });
    connect(customCode_, &QLineEdit::textEdited, this, [this](const QString &t) {
        editSelected([&](LabelCanvasObject &o) { o.createFromText = t.toStdString(); });
    });
    // Pairs each number field with the value it stands for, so that one handler serves them all. A
    // new number field also needs a line in refreshObject and a place in the event filter list
    // below.
    const std::vector<std::pair<QLineEdit *, LabelPanelNumber>> numbers = {
        {x_, LabelPanelNumber::x},       {y_, LabelPanelNumber::y},          {w_, LabelPanelNumber::w},
        {h_, LabelPanelNumber::h},       {font_, LabelPanelNumber::font},    {border_, LabelPanelNumber::border},
        {valueGap_, LabelPanelNumber::valueGap}};
    for (const auto &[field, which] : numbers) {
        // A plain copy, because a structured binding cannot be captured by a lambda in every C++
        // standard.
        const LabelPanelNumber n = which;
        connect(field, &QLineEdit::textEdited, this, [this, n](const QString &t) {
            // storeNumber decides what becomes of the typed text; the hook runs only when it
            // returns true.
            if (draft_->storeNumber(n, t.toStdString())) stored();
        });
    }
    connect(colorHex_, &QLineEdit::textEdited, this, [this](const QString &t) {
        if (draft_->storeColorHex(t.toStdString())) stored();
    });
    connect(bold_, &QToolButton::clicked, this, [this] {
        // The new state comes from the stored value, not from the button: anything other than
        // "bold" turns into "bold", and "bold" into "normal". Italic works the same way.
        editSelected([](LabelCanvasObject &o) { o.fontWeight = o.fontWeight == "bold" ? "normal" : "bold"; });
    });
    connect(italic_, &QToolButton::clicked, this, [this] {
        editSelected([](LabelCanvasObject &o) { o.fontStyle = o.fontStyle == "italic" ? "normal" : "italic"; });
    });
    // clicked reports the user's action but not setChecked, so showing another object's setting
    // does not write it back.
    connect(showValue_, &QCheckBox::clicked, this,
            [this](bool on) { editSelected([on](LabelCanvasObject &o) { o.showCodeText = on; }); });
    // Makes the callback for a dropdown that stores into one string member of the object. The
    // member pointer is copied into the callback, which therefore stays valid after this function
    // returns.
    const auto choice = [this](std::string LabelCanvasObject::*member) {
        return [this, member](std::optional<QString> v) {
            if (v) editSelected([&](LabelCanvasObject &o) { o.*member = v->toStdString(); });
        };
    };
    align_->setOnChanged(choice(&LabelCanvasObject::align));
    borderStyle_->setOnChanged(choice(&LabelCanvasObject::borderStyle));
    codeSource_->setOnChanged(choice(&LabelCanvasObject::createFrom));
    connect(deleteObject_, &QPushButton::clicked, this, [this] {
        // The focus leaves first because deleting clears the selection and the next rebuild()
        // hides this button along with its group.
        if (hooks_.focusDesigner) hooks_.focusDesigner();
        draft_->deleteSelected();
        stored();
    });

    // A field left after typing shows the stored value again.
    for (QWidget *f : std::initializer_list<QWidget *>{text_, titleOpt_, title_, x_, y_, w_, h_, font_, colorHex_,
                                                        border_, customCode_, valueGap_})
        f->installEventFilter(this);
}

// The event is only observed and then passed on. The base class must still get it, since
// QScrollArea uses its own event filter to notice when its content widget changes size.
bool LabelDesignerPanel::eventFilter(QObject *watched, QEvent *event) {
    // Only fields that follow() has filled at least once count here, so a loss of focus elsewhere
    // causes no rebuild.
    if (event->type() == QEvent::FocusOut && follows_.contains(static_cast<QWidget *>(watched))) {
        // Once the focus has settled elsewhere.
        QTimer::singleShot(0, this, [this] { rebuild(); });
    }
    return QScrollArea::eventFilter(watched, event);
}

// The single way in for edits that set a member of the selected object directly. It does nothing
// while the panel fills a field itself or when nothing is selected; otherwise it applies the
// change first and reports it second, so the hook sees the new value.
void LabelDesignerPanel::editSelected(const std::function<void(LabelCanvasObject &)> &apply) {
    if (following_) return;
    if (LabelCanvasObject *o = draft_->selected()) {
        apply(*o);
        stored();
    }
}

// The hook is optional; without one the draft is still changed, but nobody is told.
void LabelDesignerPanel::stored() {
    if (hooks_.changed) hooks_.changed();
}

// Shows text in a field unless that would disturb the user. The key stands for the content last
// written, the owner for the object it came from. If x goes from 5 to 12.375 while its field is
// being typed in, the key differs but the text stays. Once the focus has left, the next rebuild()
// finds the old key still recorded and writes 12.4.
void LabelDesignerPanel::follow(QWidget *field, const QString &owner, const QString &key, const QString &text) {
    auto it = follows_.find(field);
    if (it != follows_.end()) {
        if (it->key == key) return;
        // Focus protects a field only within the same object. When the selection moves to another
        // one the text is replaced even under the cursor, or typing would put the old object's
        // text into the new one.
        if (it->owner == owner && field->hasFocus()) return;
    }
    // The earlier value is put back afterwards instead of false, so a nested call does not lift
    // the guard of an outer one.
    const bool was = following_;
    following_ = true;
    if (auto *line = qobject_cast<QLineEdit *>(field)) {
        line->setText(text);
    } else if (auto *plain = qobject_cast<QPlainTextEdit *>(field)) {
        plain->setPlainText(text);
    }
    following_ = was;
    // Recorded only after a write. A refresh skipped because of the focus leaves the old key in
    // place, which makes a later call try again.
    follows_[field] = {owner, key};
}

// Safe to repeat at any time, even in the middle of typing: template fields are set only when they
// differ, and object fields go through follow().
void LabelDesignerPanel::rebuild() {
    const auto &t = draft_->texts;
    const std::vector<std::pair<QLineEdit *, const std::string *>> templateTexts = {
        {name_, &t.name},   {width_, &t.width}, {height_, &t.height},   {perRow_, &t.perRow},
        {hGap_, &t.hGap},   {vGap_, &t.vGap},   {tMargin_, &t.tMargin}, {lMargin_, &t.lMargin}};
    // Setting an equal text would still move the cursor to the end, which would disrupt typing in
    // the middle of a field.
    for (const auto &[field, value] : templateTexts)
        if (field->text().toStdString() != *value) field->setText(qs(*value));
    preset_->setValue(label_template_designer::sizePreset(draft_->preset)
                          ? qs(draft_->preset)
                          : QString::fromLatin1(label_template_designer::kCustomPreset));
    // Any mode other than "sheet" is shown as the label printer.
    printOn_->setValue(draft_->printMode == "sheet" ? QStringLiteral("sheet") : QStringLiteral("label"));

    const LabelCanvasObject *o = draft_->selected();
    hint_->setVisible(!o);
    setShownKeepingFocus(object_, o != nullptr, hooks_.focusDesigner);
    // Without a selection the hidden fields keep their old content and keys; follow() sorts that
    // out at the next selection.
    if (o) refreshObject(*o);
}

// Sets which rows suit this kind of object, then their contents. The object is only read here;
// edits come back through the handlers connected in buildObjectSection.
void LabelDesignerPanel::refreshObject(const LabelCanvasObject &o) {
    const QString id = qs(o.id);
    selectedLine_->setText(text::kSelected + QStringLiteral("<b>") + qs(o.title).toHtmlEscaped() +
                           QStringLiteral("</b>"));
    const bool isText = o.token == "text";
    // What remains after text, codes, images and the {varient_details} token is a value with a
    // title printed before it, so only those objects get the titleRow_ field.
    const bool isValue = !isText && !o.isCode() && !o.isImage() && o.token != "{varient_details}";
    const auto &focusDesigner = hooks_.focusDesigner;
    setShownKeepingFocus(textRow_, isText, focusDesigner);
    setShownKeepingFocus(titleOptRow_, isText, focusDesigner);
    setShownKeepingFocus(titleRow_, isValue, focusDesigner);
    setShownKeepingFocus(styleRows_, o.canStyleText(), focusDesigner);
    setShownKeepingFocus(codeRows_, o.isCode(), focusDesigner);
    setShownKeepingFocus(customCodeRow_, o.isCode() && o.createFrom == "CUSTOM_TEXT", focusDesigner);
    setShownKeepingFocus(valueGapRow_, o.isCode() && o.showCodeText, focusDesigner);

    // The keys of these four hold the object's id but not its value, so they are written when
    // another object is selected and not after each keystroke.
    follow(text_, id, QStringLiteral("txt_") + id, qs(o.customText));
    follow(titleOpt_, id, QStringLiteral("title_opt_") + id, qs(o.title));
    follow(title_, id, QStringLiteral("title_") + id, qs(o.title));
    follow(customCode_, id, QStringLiteral("cft_") + id, qs(o.createFromText));
    // Here the key includes the exact value, so a change made outside the field, such as a drag on
    // the canvas, refreshes it even when the rounded text would look the same.
    const auto number = [&](QLineEdit *f, const char *prefix, double v) {
        follow(f, id, QLatin1String(prefix) + id + QLatin1Char('_') + exact(v), oneDecimal(v));
    };
    number(x_, "x_", o.x);
    number(y_, "y_", o.y);
    number(w_, "w_", o.w);
    number(h_, "h_", o.h);
    number(font_, "font_", o.fontMm);
    number(border_, "bw_", o.borderMm);
    number(valueGap_, "ctp_", o.codeTextPaddingMm);
    // With the colour in the key, a click on a swatch also updates the hex field.
    follow(colorHex_, id, QStringLiteral("color_hex_") + id + QLatin1Char('_') + qs(o.color), qs(o.color));

    // Values outside the lists fall back to the named default on screen, for instance an unknown
    // code source to SKU.
    align_->setValue(oneOf(o.align, {"left", "center", "right"}, "left"));
    borderStyle_->setValue(oneOf(o.borderStyle, {"none", "solid", "dashed", "dotted"}, "none"));
    codeSource_->setValue(
        oneOf(o.createFrom, {"SKU", "CUSTOM_SKU", "PRODUCT_ID", "HSN_SAC", "URL", "CUSTOM_TEXT"}, "SKU"));
    {
        const QSignalBlocker blockBold(bold_), blockItalic(italic_), blockValue(showValue_);
        bold_->setChecked(o.fontWeight == "bold");
        italic_->setChecked(o.fontStyle == "italic");
        showValue_->setChecked(o.showCodeText);
    }
    showValue_->setText(o.token == "{qr}" ? QStringLiteral("Print value under QR")
                                          : QStringLiteral("Print value under barcode"));
    // Upper case matches the spelling in swatchColours(), so a stored #d32f2f still marks the
    // #D32F2F swatch. A colour that is not in the list leaves every swatch unmarked.
    const QString colour = qs(o.color).toUpper();
    // The cast relies on swatches_ holding nothing but Swatch objects, in the order of
    // swatchColours(), as buildObjectSection fills it.
    for (size_t i = 0; i < swatches_.size(); ++i)
        static_cast<Swatch *>(swatches_[i])->setChosen(qs(swatchColours()[i]) == colour);
}

} // namespace label_designer
