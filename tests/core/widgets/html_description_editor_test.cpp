/*
 * Checks an HTML editor with tag buttons and a plain text preview, first through its free
 * functions and then through real widgets. The logic tests feed text and selection offsets to
 * wrap, insert and previewText and compare the text and caret that come back. The widget tests
 * place EditorFixture's editor in a form that moves on with Enter, then click, type and read the
 * result from the QTextDocument. That document belongs to the caller and is shared with the
 * editor, so a change made on either side shows on the other.
 */
#include "core/widgets/enter_to_next.h"
#include "core/widgets/html_description_editor.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace html_description_editor_test {

using namespace html_description_editor;

namespace {

// The order must match tools() and toolButtons(), since the values index both. The enum is
// unscoped so that they convert to int without a cast.
enum ToolIndex { bold, italic, underline, heading, paragraph, bullets, numbers, linkTool, lineBreak };

// The editor inside a form, as the product editor's description step has it.
struct EditorFixture {
    QTextDocument html;  // the caller's, outliving the editor
    QWidget window;
    HtmlDescriptionEditor *editor;
    QLineEdit *before;

    explicit EditorFixture(const QString &text = {}) {
        html.setPlainText(text);
        auto *content = new QWidget;
        auto *form = new QVBoxLayout(content);
        before = new QLineEdit(content);
        // The number is the editor's height, which the last test reads back as 420.
        editor = new HtmlDescriptionEditor(&html, new QLabel(QStringLiteral("Description")), 420, content);
        form->addWidget(before);
        form->addWidget(editor);
        (new QVBoxLayout(&window))->addWidget(new EnterToNextScope(content, false, false));
        window.resize(720, 560);
        window.show();
        // Keyboard focus is given only inside the active window, so the fixture waits for
        // activation before it sets any.
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        // Focus goes to the other field on purpose: the editor's own field has then never been
        // focused, which is the case where a button appends at the end of the text.
        before->setFocus();
    }
    QPlainTextEdit *field() const { return editor->textField(); }
    // Equal offsets give a bare caret, different ones a selection running from start to end.
    // Focusing the field first ends its never-focused state. textCursor() returns a copy, so the
    // change takes effect only through setTextCursor.
    void placeCaret(int start, int end) {
        field()->setFocus();
        QTextCursor c = field()->textCursor();
        c.setPosition(start);
        c.setPosition(end, QTextCursor::KeepAnchor);
        field()->setTextCursor(c);
    }
    void press(ToolIndex i) { QTest::mouseClick(editor->toolButtons()[i], Qt::LeftButton); }
    int caret() const { return field()->textCursor().position(); }
};

} // namespace

TEST(HtmlDescriptionEditorLogic, WrapAndInsertOnTextAndSelection) {
    struct Case {
        const char *text;
        int start, end;
        int tool;
        const char *expected;
        int caret;
    };
    // Wrapping without a known selection leaves the caret after the opening tag: 5 + 3 = 8 for
    // "Hello". With a known position it lands after the closing tag: 2 + 3 + 4 = 9 for the italic
    // row. An inserted snippet is passed over whole: the list is 22 characters long, so 2 + 22 =
    // 24.
    const std::vector<Case> cases = {
        {"Hello", -1, -1, bold, "Hello<b></b>", 8},                    // never a selection: appended, caret inside
        {"Hello", 2, 2, italic, "He<i></i>llo", 9},                    // a bare caret: an empty element there
        {"Tea leaves", 4, 10, underline, "Tea <u>leaves</u>", 17},     // a selection is wrapped
        {"Tea", 3, 0, heading, "<h3>Tea</h3>", 12},                    // a selection made backwards
        {"Visit", 0, 5, linkTool, "<a href=\"\">Visit</a>", 20},
        {"", -1, -1, linkTool, "<a href=\"\"></a>", 11},                   // the caret between the tags
        {"a word b", 2, 6, bullets, "a <ul><li>Item</li></ul> b", 24}, // the selection is replaced
        {"x", -1, -1, numbers, "x<ol><li>Item</li></ol>", 23},
        {"ab", 1, 1, lineBreak, "a<br>b", 5},
        {"p", 0, 1, paragraph, "<p>p</p>", 8},
    };
    for (const Case &c : cases) {
        const Tool &tool = tools()[c.tool];
        const QString text = QString::fromUtf8(c.text);
        // A tool with a snippet puts it in place of the selection; one without keeps the selection
        // between its tags.
        const Edit e = tool.snippet.isEmpty() ? wrap(text, c.start, c.end, tool.openTag, tool.name)
                                              : insert(text, c.start, c.end, tool.snippet);
        EXPECT_EQ(e.text, QString::fromUtf8(c.expected)) << c.text << " / " << tool.tooltip.toStdString();
        EXPECT_EQ(e.caret, c.caret) << c.text << " / " << tool.tooltip.toStdString();
    }
}

TEST(HtmlDescriptionEditorLogic, PreviewDropsTagsAndDecodesFourEntities) {
    struct Case {
        const char *html;
        const char *shown;
    };
    // Tags go before entities are decoded, or the decoded <b> in the last row would vanish. &amp;
    // is decoded before &lt;, so "&amp;lt;" becomes "&lt;" and then "<". Tags match in either
    // case, &quot; is left as it is, and blank ends are trimmed.
    const std::vector<Case> cases = {
        {"<p>Hi</p><ul><li>a</li><li>b</li></ul>", "Hi\n\na\nb"},
        {"&amp;lt;", "<"},
        {"One<BR/>Two<br >Three</P>", "One\nTwo\nThree"},
        {"<h3>Title</h3><b>5&nbsp;kg</b> &gt; 4 &quot;", "Title5 kg > 4 &quot;"},
        {"  <p> </p><br> &nbsp; ", ""},
        {"&lt;b&gt;bold&lt;/b&gt;", "<b>bold</b>"},
    };
    for (const Case &c : cases) EXPECT_EQ(previewText(QString::fromUtf8(c.html)), QString::fromUtf8(c.shown)) << c.html;
}

TEST(HtmlDescriptionEditor, BoldInANeverFocusedFieldAppendsAndPutsTheCaretInside) {
    EditorFixture f(QStringLiteral("Fresh"));
    // Built after the fixture, because setting the initial text also emits contentsChanged and
    // would be counted.
    QSignalSpy changed(&f.html, &QTextDocument::contentsChanged);
    f.press(bold);
    EXPECT_EQ(f.html.toPlainText(), QStringLiteral("Fresh<b></b>"));
    EXPECT_EQ(f.caret(), 8);
    EXPECT_EQ(changed.count(), 1);  // one change, as the caller sees it
    // Typing goes on between the tags.
    EXPECT_TRUE(f.field()->hasFocus());
    QTest::keyClicks(f.field(), QStringLiteral("new"));
    EXPECT_EQ(f.html.toPlainText(), QStringLiteral("Fresh<b>new</b>"));
}

TEST(HtmlDescriptionEditor, ButtonsActOnTheCaretAndTheSelection) {
    EditorFixture f(QStringLiteral("Masala chai"));
    f.placeCaret(3, 3);
    f.press(italic);
    EXPECT_EQ(f.html.toPlainText(), QStringLiteral("Mas<i></i>ala chai"));
    // The caret ends after the closing tag: 3 + 3 + 4 = 10.
    EXPECT_EQ(f.caret(), 10);

    // Replacing the text from the caller's side discards the old caret position, so each step
    // places it again.
    f.html.setPlainText(QStringLiteral("Masala chai"));
    f.placeCaret(7, 11);
    f.press(bullets);
    EXPECT_EQ(f.html.toPlainText(), QStringLiteral("Masala <ul><li>Item</li></ul>"));

    f.html.setPlainText(QStringLiteral("Masala chai"));
    f.placeCaret(0, 6);
    f.press(linkTool);
    EXPECT_EQ(f.html.toPlainText(), QStringLiteral("<a href=\"\">Masala</a> chai"));
    // The opening tag has 11 characters, the word 6 and the closing tag 4, which makes 21.
    EXPECT_EQ(f.caret(), 21);

    // Offset 0 is a real caret, unlike the -1 of a field never focused, so the break goes in front
    // instead of being appended.
    f.placeCaret(0, 0);
    f.press(lineBreak);
    EXPECT_EQ(f.html.toPlainText(), QStringLiteral("<br><a href=\"\">Masala</a> chai"));
    EXPECT_EQ(f.caret(), 4);
}

TEST(HtmlDescriptionEditor, PreviewShowsPlainTextAndDisablesTheButtons) {
    EditorFixture f(QStringLiteral("<p>&lt;b&gt;Hot&lt;/b&gt;</p><ul><li>a</li></ul>"));
    // The switch is labelled with the mode a click leads to, not the current one.
    EXPECT_EQ(f.editor->modeSwitch()->text(), QStringLiteral("Preview"));
    QTest::mouseClick(f.editor->modeSwitch(), Qt::LeftButton);
    ASSERT_TRUE(f.editor->isPreview());
    EXPECT_EQ(f.editor->modeSwitch()->text(), QStringLiteral("Edit HTML"));
    // Asserted before the loop, which would pass without checking anything on an empty list.
    ASSERT_EQ(f.editor->toolButtons().size(), 9u);
    for (QToolButton *b : f.editor->toolButtons()) EXPECT_FALSE(b->isEnabled()) << b->toolTip().toStdString();
    QLabel *shown = f.editor->previewLabel();
    EXPECT_TRUE(shown->isVisible());
    EXPECT_FALSE(f.field()->isVisible());
    EXPECT_EQ(shown->textFormat(), Qt::PlainText);  // a decoded tag is shown, never applied
    EXPECT_EQ(shown->text(), QStringLiteral("<b>Hot</b>\n\na"));
    EXPECT_TRUE(shown->textInteractionFlags() & Qt::TextSelectableByMouse);

    // The document changes while the preview is open, and the label must follow without another
    // switch. Markup that leaves only blanks shows the placeholder text instead of an empty label.
    f.html.setPlainText(QStringLiteral("<p> </p>"));
    EXPECT_EQ(shown->text(), kEmptyPreview);

    QTest::mouseClick(f.editor->modeSwitch(), Qt::LeftButton);
    EXPECT_FALSE(f.editor->isPreview());
    EXPECT_TRUE(f.field()->isVisible());
    EXPECT_EQ(f.html.toPlainText(), QStringLiteral("<p> </p>"));  // the text survives the switch
    for (QToolButton *b : f.editor->toolButtons()) EXPECT_TRUE(b->isEnabled());
}

TEST(HtmlDescriptionEditor, EnterMakesANewLineInsideAForm) {
    EditorFixture f(QStringLiteral("one"));
    f.placeCaret(3, 3);
    // The surrounding EnterToNextScope handles Enter for the form, so the field has to keep the
    // key for itself: focus stays and the document gains a line.
    QTest::keyClick(f.field(), Qt::Key_Return);
    QTest::keyClicks(f.field(), QStringLiteral("two"));
    EXPECT_EQ(f.html.toPlainText(), QStringLiteral("one\ntwo"));
    EXPECT_TRUE(f.field()->hasFocus());
    EXPECT_EQ(f.field()->placeholderText(), kHint);
    EXPECT_EQ(f.editor->height(), 420);
    QStringList tips;
    for (QToolButton *b : f.editor->toolButtons()) tips << b->toolTip();
    // This list pins the button order that ToolIndex relies on.
    EXPECT_EQ(tips, (QStringList{"Bold", "Italic", "Underline", "Heading", "Paragraph", "Bullet list", "Numbered list",
                                 "Link", "Line break"}));
}

} // namespace html_description_editor_test
