/*
 * Edits an HTML description as plain source text, with buttons that wrap the selection in tags or
 * insert a snippet, and a preview that shows the text with its tags removed. The free functions
 * work on strings and return the new text with a caret position; applyTool reduces that result to
 * the range it touches, and applyEdit carries it out on the document. The caller's QTextDocument
 * is the one store of the text, so changes made elsewhere reach an open preview too. The preview_
 * flag decides the visible page, and rebuild() brings the widgets in line with it.
 */
#include "core/widgets/html_description_editor.h"

#include "core/theme/app_theme.h"
#include "core/widgets/flow_layout.h"
#include "core/widgets/painted_icon.h"

#include <QEvent>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace html_description_editor {

// The ends may come in either order and lie beyond the text; they are sorted and clamped. For the
// text abcd, positions 1 and 3 and the tag b, the caret lands at 1 + 3 + 2 + 4 = 10, just past the
// closing tag.
Edit wrap(const QString &text, int start, int end, const QString &openTag, const QString &name) {
    // openTag may carry attributes, as the link tool's does, while the closing tag takes only the
    // bare name; that is why both are passed.
    const QString open = QLatin1Char('<') + openTag + QLatin1Char('>');
    const QString close = QStringLiteral("</") + name + QLatin1Char('>');
    // In the caret sum the 2 counts the angle brackets around openTag: with an empty text and the
    // tag b it is 0 + 1 + 2 = 3.
    if (start < 0 || end < 0) {
        // Never had a selection: append an empty element, the caret between its tags.
        return {text + open + close, static_cast<int>(text.size() + openTag.size() + 2)};
    }
    const int n = static_cast<int>(text.size());
    const int s = std::clamp(std::min(start, end), 0, n);
    const int e = std::clamp(std::max(start, end), 0, n);
    const QString selected = text.mid(s, e - s);
    return {text.left(s) + open + selected + close + text.mid(e),
            static_cast<int>(s + open.size() + selected.size() + close.size())};
}

// The snippet takes the place of the selection, and the caret goes right after it. For the text
// abcd with positions 3 and 1, the ends are swapped, bc is dropped, and a snippet of 4 characters
// leaves the caret at 5.
Edit insert(const QString &text, int start, int end, const QString &snippet) {
    if (start < 0 || end < 0) return {text + snippet, static_cast<int>(text.size() + snippet.size())};
    const int n = static_cast<int>(text.size());
    const int s = std::clamp(std::min(start, end), 0, n);
    const int e = std::clamp(std::max(start, end), 0, n);
    return {text.left(s) + snippet + text.mid(e), static_cast<int>(s + snippet.size())};
}

// Tags that end a line become newlines first, because the general tag pattern would otherwise
// remove them without a trace. Entities are decoded after the tags are gone; done earlier, escaped
// angle brackets could form something that looks like a tag and be removed with the rest.
QString previewText(const QString &html) {
    static const QRegularExpression br(QStringLiteral("<br\\s*/?>"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression pEnd(QStringLiteral("</p>"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression liEnd(QStringLiteral("</li>"), QRegularExpression::CaseInsensitiveOption);
    // The character class matches newlines too, so a tag broken over two lines is still removed,
    // while an opening bracket that is never closed stays as text.
    static const QRegularExpression tag(QStringLiteral("<[^>]+>"));
    QString s = html;
    s.replace(br, QStringLiteral("\n"));
    s.replace(pEnd, QStringLiteral("\n\n"));
    s.replace(liEnd, QStringLiteral("\n"));
    s.remove(tag);
    // "&amp;" before "&lt;": an escaped entity shows as written, not decoded twice over.
    s.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
    s.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    s.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    s.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    // Drops the newlines that a closing paragraph or list item leaves at the end. Text made of
    // nothing but tags comes out empty, which rebuild() answers with its own message.
    return s.trimmed();
}

// A tool is known by its position here: toolIcon switches on it and the button's click hands it to
// applyTool. An entry with a snippet is inserted, one without wraps the selection. Moving or
// adding an entry means adjusting the cases of toolIcon as well.
const std::vector<Tool> &tools() {
    static const std::vector<Tool> kTools = {
        {QStringLiteral("Bold"), QStringLiteral("b"), QStringLiteral("b"), {}},
        {QStringLiteral("Italic"), QStringLiteral("i"), QStringLiteral("i"), {}},
        {QStringLiteral("Underline"), QStringLiteral("u"), QStringLiteral("u"), {}},
        {QStringLiteral("Heading"), QStringLiteral("h3"), QStringLiteral("h3"), {}},
        {QStringLiteral("Paragraph"), QStringLiteral("p"), QStringLiteral("p"), {}},
        {QStringLiteral("Bullet list"), {}, {}, QStringLiteral("<ul><li>Item</li></ul>")},
        {QStringLiteral("Numbered list"), {}, {}, QStringLiteral("<ol><li>Item</li></ol>")},
        {QStringLiteral("Link"), QStringLiteral("a href=\"\""), QStringLiteral("a"), {}},
        {QStringLiteral("Line break"), {}, {}, QStringLiteral("<br>")},
    };
    return kTools;
}

} // namespace html_description_editor

namespace {

using html_description_editor::Tool;

// The tool icons in the body text colour, greyed while the buttons are disabled.
template <typename Paint> QIcon toolPainted(Paint paint) {
    const AppTheme::Colors c = AppTheme::light().colors();
    return painted_icon::make(
        18, [&](QPainter &p, qreal s, QIcon::Mode mode) { paint(p, s, mode == QIcon::Normal ? c.onSurface : c.disabled); },
        true);
}

// The mode switch's icons, in one colour.
template <typename Paint> QIcon switchPainted(const QColor &color, Paint paint) {
    return painted_icon::make(18, [&](QPainter &p, qreal s, QIcon::Mode) { paint(p, s, color); });
}

QIcon letterIcon(const QString &letter, bool bold, bool italic, bool underline) {
    return toolPainted([=](QPainter &p, qreal s, const QColor &color) {
        QFont f = AppTheme::light().font(AppTheme::TextRole::body);
        if (italic) f.setFamilies({QStringLiteral("Noto Serif"), QStringLiteral("DejaVu Serif"), QStringLiteral("Georgia")});
        f.setPixelSize(qRound(s * 0.78));
        f.setBold(bold);
        f.setItalic(italic);
        p.setFont(f);
        p.setPen(color);
        // With an underline the box is shorter, which lifts the centred letter to make room for
        // the bar. At a size of 100 the centre moves from 46 up to 39, and the bar spans 86 to 94.
        const QRectF box(0, -s * 0.04, s, underline ? s * 0.86 : s);
        p.drawText(box, Qt::AlignCenter, letter);
        if (underline) p.fillRect(QRectF(s * 0.24, s * 0.86, s * 0.52, s * 0.08), color);
    });
}

QIcon linesIcon(int kind) {  // 0 paragraph, 1 bullets, 2 numbers
    return toolPainted([=](QPainter &p, qreal s, const QColor &color) {
        p.setPen(QPen(color, s * 0.1, Qt::SolidLine, Qt::RoundCap));
        const qreal ys[] = {s * 0.26, s * 0.5, s * 0.74};
        for (int i = 0; i < 3; ++i) {
            const qreal y = ys[i];
            if (kind == 0) {
                // The third line stops at 0.6 of the width, like the short last line of a
                // paragraph.
                p.drawLine(QPointF(s * 0.14, y), QPointF(i == 2 ? s * 0.6 : s * 0.86, y));
                continue;
            }
            p.drawLine(QPointF(s * 0.4, y), QPointF(s * 0.86, y));
            if (kind == 1) {
                // The dot needs a brush and no pen. Without the save and restore, the text lines
                // of the following rows would be drawn with no pen and vanish.
                p.save();
                p.setPen(Qt::NoPen);
                p.setBrush(color);
                p.drawEllipse(QPointF(s * 0.19, y), s * 0.07, s * 0.07);
                p.restore();
            } else {
                p.save();
                QFont f = AppTheme::light().font(AppTheme::TextRole::caption);
                f.setPixelSize(qRound(s * 0.34));
                f.setBold(true);
                p.setFont(f);
                p.drawText(QRectF(s * 0.02, y - s * 0.2, s * 0.34, s * 0.4), Qt::AlignCenter, QString::number(i + 1));
                p.restore();
            }
        }
    });
}

// The two outlines span 0.08 to 0.54 and 0.46 to 0.92 of the width, so they overlap by 0.08 in the
// middle and read as linked.
QIcon linkIcon() {
    return toolPainted([](QPainter &p, qreal s, const QColor &color) {
        p.setPen(QPen(color, s * 0.1, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(s * 0.08, s * 0.34, s * 0.46, s * 0.32), s * 0.16, s * 0.16);
        p.drawRoundedRect(QRectF(s * 0.46, s * 0.34, s * 0.46, s * 0.32), s * 0.16, s * 0.16);
    });
}

QIcon returnIcon() {
    return toolPainted([](QPainter &p, qreal s, const QColor &color) {
        p.setPen(QPen(color, s * 0.1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        QPainterPath path;
        path.moveTo(s * 0.82, s * 0.2);
        path.lineTo(s * 0.82, s * 0.6);
        path.lineTo(s * 0.2, s * 0.6);
        p.drawPath(path);
        QPainterPath head;
        head.moveTo(s * 0.38, s * 0.42);
        head.lineTo(s * 0.2, s * 0.6);
        head.lineTo(s * 0.38, s * 0.78);
        p.drawPath(head);
    });
}

QIcon eyeIcon(const QColor &color) {
    return switchPainted(color, [](QPainter &p, qreal s, const QColor &color) {
        p.setPen(QPen(color, s * 0.09));
        QPainterPath eye;
        eye.moveTo(s * 0.06, s * 0.5);
        // A quadratic curve reaches only halfway to its control point: the upper lid peaks at 0.29
        // of the height, not 0.08, and the lower one at 0.71.
        eye.quadTo(s * 0.5, s * 0.08, s * 0.94, s * 0.5);
        eye.quadTo(s * 0.5, s * 0.92, s * 0.06, s * 0.5);
        p.drawPath(eye);
        p.setBrush(color);
        p.drawEllipse(QPointF(s * 0.5, s * 0.5), s * 0.12, s * 0.12);
    });
}

QIcon codeIcon(const QColor &color) {
    return switchPainted(color, [](QPainter &p, qreal s, const QColor &color) {
        p.setPen(QPen(color, s * 0.1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({QPointF(s * 0.32, s * 0.26), QPointF(s * 0.08, s * 0.5), QPointF(s * 0.32, s * 0.74)}));
        p.drawPolyline(QPolygonF({QPointF(s * 0.68, s * 0.26), QPointF(s * 0.92, s * 0.5), QPointF(s * 0.68, s * 0.74)}));
        p.drawLine(QPointF(s * 0.58, s * 0.18), QPointF(s * 0.42, s * 0.82));
    });
}

// The cases follow the order of tools(). Index 8, the line break, falls to the default, as would
// an entry added after it.
QIcon toolIcon(int index) {
    switch (index) {
    case 0: return letterIcon(QStringLiteral("B"), true, false, false);
    case 1: return letterIcon(QStringLiteral("I"), false, true, false);
    case 2: return letterIcon(QStringLiteral("U"), false, false, true);
    case 3: return letterIcon(QStringLiteral("H"), true, false, false);
    case 4: return linesIcon(0);
    case 5: return linesIcon(1);
    case 6: return linesIcon(2);
    case 7: return linkIcon();
    default: return returnIcon();
    }
}

// "Bullet list" becomes html_bullet_list, so rewording a tooltip also changes the object name that
// lookups and style sheets go by.
QString objectNameOf(const Tool &tool) {
    return QStringLiteral("html_") + tool.tooltip.toLower().replace(QLatin1Char(' '), QLatin1Char('_'));
}

} // namespace

// The document must not be null, since its layout is queried during construction. The header is
// optional; when given it becomes a child of the editor and takes its space out of the fixed
// height.
HtmlDescriptionEditor::HtmlDescriptionEditor(QTextDocument *controller, QWidget *header, int height, QWidget *parent)
    : QWidget(parent), controller_(controller) {
    using T = AppTheme;
    const AppTheme::Colors c = T::light().colors();
    setObjectName(QStringLiteral("htmlDescriptionEditor"));
    setFixedHeight(height);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    if (header) {
        outer->addWidget(header);
        outer->addSpacing(kGap);
    }

    auto *toolbar = new QWidget(this);
    toolbar->setObjectName(QStringLiteral("htmlToolbar"));
    toolbar->setAttribute(Qt::WA_StyledBackground, true);
    toolbar->setStyleSheet(QStringLiteral("#htmlToolbar { background: %1; border: 1px solid %2; border-bottom: 1px solid %3;"
                                          " border-top-left-radius: 8px; border-top-right-radius: 8px; }")
                               .arg(T::hex(c.surfaceVariant), T::hex(c.outline), T::hex(c.divider)));
    auto *flow = new FlowLayout(toolbar, T::Spacing::xs);
    flow->setContentsMargins(T::Spacing::sm, T::Spacing::xs + 2, T::Spacing::sm, T::Spacing::xs + 2);
    const auto &list = html_description_editor::tools();
    for (int i = 0; i < static_cast<int>(list.size()); ++i) {
        auto *b = new QToolButton(toolbar);
        b->setObjectName(objectNameOf(list[i]));
        b->setToolTip(list[i].tooltip);
        b->setAccessibleName(list[i].tooltip);
        b->setIcon(toolIcon(i));
        b->setIconSize(QSize(18, 18));
        b->setFixedSize(32, 32);
        b->setAutoRaise(true);
        b->setCursor(Qt::PointingHandCursor);
        connect(b, &QToolButton::clicked, this, [this, i] { applyTool(i); });
        flow->addWidget(b);
        buttons_.push_back(b);
    }
    // The gap before the switch: the buttons' own spacing plus this.
    auto *gap = new QWidget(toolbar);
    gap->setFixedSize(kGap - T::Spacing::xs, 1);
    flow->addWidget(gap);
    modeSwitch_ = new QPushButton(toolbar);
    modeSwitch_->setObjectName(QStringLiteral("html_mode_switch"));
    T::setButtonKind(modeSwitch_, T::ButtonKind::text);
    modeSwitch_->setCursor(Qt::PointingHandCursor);
    modeSwitch_->setFixedHeight(32);
    connect(modeSwitch_, &QPushButton::clicked, this, [this] { togglePreview(); });
    flow->addWidget(modeSwitch_);
    outer->addWidget(toolbar);

    body_ = new QWidget(this);
    body_->setObjectName(QStringLiteral("htmlBody"));
    body_->setAttribute(Qt::WA_StyledBackground, true);
    // The second rule applies only while the dynamic property "focused" is true; eventFilter sets
    // it as the field gains and loses the focus.
    body_->setStyleSheet(QStringLiteral("#htmlBody { background: %1; border: 1px solid %2; border-top: none;"
                                        " border-bottom-left-radius: 8px; border-bottom-right-radius: 8px; }"
                                        "#htmlBody[focused=\"true\"] { border: 1px solid %3; border-top: none; }")
                             .arg(T::hex(c.surface), T::hex(c.outline), T::hex(c.primary)));
    auto *bodyLayout = new QVBoxLayout(body_);
    // Keeps one pixel free on the left, right and bottom for the border of the body, which the
    // stack would otherwise cover. The top has no border and needs none.
    bodyLayout->setContentsMargins(1, 0, 1, 1);
    stack_ = new QStackedWidget(body_);
    bodyLayout->addWidget(stack_);

    // A plain-text field needs its own layout on the caller's document.
    if (!qobject_cast<QPlainTextDocumentLayout *>(controller_->documentLayout())) {
        // This has to come before setDocument, because QPlainTextEdit rejects a document with
        // another kind of layout. A document that already has the right layout keeps it.
        controller_->setDocumentLayout(new QPlainTextDocumentLayout(controller_));
    }
    field_ = new QPlainTextEdit(stack_);
    field_->setObjectName(QStringLiteral("html_description_field"));
    field_->setDocument(controller_);
    field_->setPlaceholderText(html_description_editor::kHint);
    field_->setFrameShape(QFrame::NoFrame);
    field_->setStyleSheet(QStringLiteral("QPlainTextEdit { border: none; background: transparent; padding: 8px; }"
                                         "QPlainTextEdit:focus { border: none; padding: 8px; }"));
    field_->installEventFilter(this);
    stack_->addWidget(field_);

    previewArea_ = new QScrollArea(stack_);
    previewArea_->setObjectName(QStringLiteral("html_preview_area"));
    previewArea_->setWidgetResizable(true);
    previewArea_->setFrameShape(QFrame::NoFrame);
    // Created without a parent: setWidget below passes it to the scroll area, which then owns it.
    previewLabel_ = new QLabel;
    previewLabel_->setObjectName(QStringLiteral("html_preview"));
    // Plain text, never rich text: what the seller wrote is shown, never interpreted.
    previewLabel_->setTextFormat(Qt::PlainText);
    previewLabel_->setWordWrap(true);
    previewLabel_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    previewLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    previewLabel_->setContentsMargins(T::Spacing::md, T::Spacing::md, T::Spacing::md, T::Spacing::md);
    previewLabel_->setFont(T::light().font(T::TextRole::body));
    previewArea_->setWidget(previewLabel_);
    stack_->addWidget(previewArea_);
    outer->addWidget(body_, 1);

    // While editing, the field shows the document itself, so typing costs no rebuild; only an open
    // preview has to be computed again.
    connect(controller_, &QTextDocument::contentsChanged, this, [this] {
        if (preview_) rebuild();
    });
    // Gives the mode switch its first text and icon, which are set nowhere else.
    rebuild();
}

void HtmlDescriptionEditor::applyTool(int index) {
    const auto &list = html_description_editor::tools();
    if (preview_ || index < 0 || index >= static_cast<int>(list.size())) return;
    const Tool &tool = list[index];
    const QString text = controller_->toPlainText();
    const QTextCursor cursor = field_->textCursor();
    // Until the field has had the focus, its cursor is not a place the user chose; -1 makes wrap
    // and insert append at the end instead.
    const int start = hasSelection_ ? cursor.selectionStart() : -1;
    const int end = hasSelection_ ? cursor.selectionEnd() : -1;
    const auto edit = tool.snippet.isEmpty()
                          ? html_description_editor::wrap(text, start, end, tool.openTag, tool.name)
                          : html_description_editor::insert(text, start, end, tool.snippet);
    // The edit as one change of the range it touches, so scrolling and undo stay put.
    const int from = start < 0 ? static_cast<int>(text.size()) : start;
    const int to = start < 0 ? from : end;
    // Wrapping bc in abcd with the tag b gives from 1, to 3 and added 7, so 2 + 7 = 9 characters
    // taken from position 1 of the new text replace the two selected ones. When appending, from
    // and to are both the old length and the slice is just the added part. A snippet shorter than
    // the selection makes added negative, and the slice shrinks to the snippet.
    const int added = static_cast<int>(edit.text.size() - text.size());
    applyEdit(from, to, edit.text.mid(from, to - from + added), edit.caret);
}

// The range counts positions in the document before the change, the caret one in the text after
// it, so the caret can be set only once the insertion is done.
void HtmlDescriptionEditor::applyEdit(int start, int end, const QString &replacement, int caret) {
    QTextCursor cursor(controller_);
    cursor.setPosition(start);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    // Replaces the selected range in a single undo step; with start equal to end it only inserts.
    cursor.insertText(replacement);
    // characterCount includes the final paragraph separator a Qt document always has, so the last
    // valid position is one less: 11 characters give a count of 12 and a limit of 11.
    cursor.setPosition(std::clamp(caret, 0, controller_->characterCount() - 1));
    field_->setTextCursor(cursor);
    // Set here and not left to the FocusIn event, which does not come while the window is
    // inactive; the next tool then acts at this caret.
    hasSelection_ = true;
    field_->setFocus(Qt::OtherFocusReason);  // typing goes on where the caret is
}

void HtmlDescriptionEditor::togglePreview() {
    preview_ = !preview_;
    rebuild();
}

void HtmlDescriptionEditor::rebuild() {
    using T = AppTheme;
    const AppTheme::Colors c = T::light().colors();
    // The tools act on the field's cursor, which is hidden in the preview; applyTool also refuses
    // to run in that mode.
    for (QToolButton *b : buttons_) b->setEnabled(!preview_);
    modeSwitch_->setText(preview_ ? QStringLiteral("Edit HTML") : QStringLiteral("Preview"));
    modeSwitch_->setIcon(preview_ ? codeIcon(c.primary) : eyeIcon(c.primary));
    modeSwitch_->setIconSize(QSize(18, 18));
    // The cast gives both branches one pointer type, which the conditional operator needs.
    stack_->setCurrentWidget(preview_ ? static_cast<QWidget *>(previewArea_) : field_);
    if (!preview_) return;
    const QString shown = html_description_editor::previewText(controller_->toPlainText());
    // The test is on the stripped text, so a document that holds only empty tags also gets the
    // message, in the muted colour set below.
    previewLabel_->setText(shown.isEmpty() ? html_description_editor::kEmptyPreview : shown);
    previewLabel_->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: 14px; }")
                                     .arg(T::hex(shown.isEmpty() ? c.onSurfaceMuted : c.onSurface)));
}

bool HtmlDescriptionEditor::eventFilter(QObject *watched, QEvent *event) {
    if (watched == field_) {
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
            // Once the field has had the focus, its caret or selection is where buttons act.
            if (event->type() == QEvent::FocusIn) hasSelection_ = true;
            body_->setProperty("focused", event->type() == QEvent::FocusIn);
            // Qt does not evaluate a property selector again when the property changes; unpolish
            // and polish make the style apply the matching border.
            body_->style()->unpolish(body_);
            body_->style()->polish(body_);
        }
    }
    // The focus events are only observed: the base class does not stop them, so the field still
    // gets them and shows its caret.
    return QWidget::eventFilter(watched, event);
}
