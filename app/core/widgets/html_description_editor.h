#pragma once
// Writes a product's long description as HTML in a plain multi-line field. The toolbar
// wraps the selection in a tag or inserts a snippet at the caret; the preview shows the
// text without its tags. There is no rich-text model: the field's text is the HTML.
#include <QString>
#include <QWidget>
#include <vector>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QTextDocument;
class QToolButton;

namespace html_description_editor {

inline const QString kHint = QStringLiteral("Type text, then use toolbar for bold / lists / headings…");
inline const QString kEmptyPreview = QStringLiteral("Nothing to preview yet.");

// The text after an edit and where the caret goes.
struct Edit {
    QString text;
    int caret = 0;
};

// `start` and `end` are the selection (equal for a bare caret), or -1 when the field has
// never had one: then the element is appended and the caret goes between its tags.
// Otherwise the selection is wrapped and the caret goes after the closing tag.
Edit wrap(const QString &text, int start, int end, const QString &openTag, const QString &name);
// Replaces the selection with `snippet` (or appends it when there never was one); the
// caret goes after it.
Edit insert(const QString &text, int start, int end, const QString &snippet);
// The text the preview shows: line breaks for br, paragraph ends and list items, no tags,
// four entities decoded, trimmed. Empty when nothing is left.
QString previewText(const QString &html);

// One toolbar button: its tooltip, and the tag it wraps in or the snippet it inserts.
struct Tool {
    QString tooltip;
    QString openTag;   // wrap: the opening tag's text
    QString name;      // wrap: the element name
    QString snippet;   // insert: the text put at the caret
};
const std::vector<Tool> &tools();

} // namespace html_description_editor

class HtmlDescriptionEditor : public QWidget {
    Q_OBJECT
public:
    static constexpr int kGap = 8;

    // `controller` holds the HTML and stays the caller's (it must outlive the editor);
    // every edit, typed or made by a button, changes it and nothing else. `header` (may be null) is shown above the
    // toolbar. `height` is the editor's whole height.
    HtmlDescriptionEditor(QTextDocument *controller, QWidget *header, int height, QWidget *parent = nullptr);

    bool isPreview() const { return preview_; }
    QPlainTextEdit *textField() const { return field_; }
    QLabel *previewLabel() const { return previewLabel_; }
    QPushButton *modeSwitch() const { return modeSwitch_; }
    const std::vector<QToolButton *> &toolButtons() const { return buttons_; }
    // Runs the toolbar button `index` (in the order of tools()).
    void applyTool(int index);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void togglePreview();
    void rebuild();
    void applyEdit(int start, int end, const QString &replacement, int caret);

    QTextDocument *controller_;
    bool preview_ = false;
    // A Qt field always has a cursor; this tells whether the user ever placed one.
    bool hasSelection_ = false;
    QPlainTextEdit *field_;
    QWidget *body_;
    QStackedWidget *stack_;
    QScrollArea *previewArea_;
    QLabel *previewLabel_;
    QPushButton *modeSwitch_;
    std::vector<QToolButton *> buttons_;
};
