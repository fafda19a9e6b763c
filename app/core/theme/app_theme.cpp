/*
 * Builds a light colour scheme and turns it into what Qt can use: a palette, a font per text role
 * and an application style sheet. apply() installs these once per process, guarded by a flag
 * shared between theme objects. Single widgets are then styled through dynamic properties: a
 * setter stores a value such as kind or textRole, the sheet has attribute selectors for it, and a
 * repolish makes Qt match them again. Property names and values set here must therefore agree
 * letter for letter with the selectors in styleSheet().
 */
#include "core/theme/app_theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QStyle>
#include <QStyleFactory>

namespace {

// One flag for the whole process, not one per theme object: the first apply() with an application
// sets it, and later calls change nothing.
bool applied = false;

// Qt matches attribute selectors when a widget is polished, so a property changed afterwards does
// not show by itself. Taking the style off and putting it on again forces a new match, and
// update() schedules the repaint. The widget must not be null.
void repolish(QWidget *w) {
    w->style()->unpolish(w);
    w->style()->polish(w);
    w->update();
}

// These strings are the values the kind selectors in styleSheet() look for. "outlined" has no
// selector of its own and falls to the plain QPushButton rules, which also serve a value outside
// the enum.
const char *kindName(AppTheme::ButtonKind kind) {
    switch (kind) {
    case AppTheme::ButtonKind::filled: return "filled";
    case AppTheme::ButtonKind::tonal: return "tonal";
    case AppTheme::ButtonKind::outlined: return "outlined";
    case AppTheme::ButtonKind::text: return "text";
    case AppTheme::ButtonKind::danger: return "danger";
    }
    return "outlined";
}

// Each string has a matching QLabel[textRole] rule in styleSheet(). A new role needs an entry
// here, in pixelSize() and in the sheet.
const char *roleName(AppTheme::TextRole role) {
    switch (role) {
    case AppTheme::TextRole::display: return "display";
    case AppTheme::TextRole::headline: return "headline";
    case AppTheme::TextRole::title: return "title";
    case AppTheme::TextRole::subtitle: return "subtitle";
    case AppTheme::TextRole::body: return "body";
    case AppTheme::TextRole::label: return "label";
    case AppTheme::TextRole::caption: return "caption";
    }
    return "body";
}

} // namespace

// fromRgba reads 0xAARRGGBB and keeps the alpha byte, so an opaque colour has to start with FF; 00
// in that place would make it fully transparent. The constructors with separate numbers take red,
// green, blue and an optional alpha last.
AppTheme AppTheme::light() {
    AppTheme t;
    Colors &c = t.colors_;
    c.primary = QColor::fromRgba(0xFF1B4F72);
    c.onPrimary = QColor(0xFF, 0xFF, 0xFF);
    c.primaryHover = QColor::fromRgba(0xFF21618C);
    c.primaryPressed = QColor::fromRgba(0xFF154360);
    c.primaryContainer = QColor::fromRgba(0xFFD6EAF8);
    c.onPrimaryContainer = QColor::fromRgba(0xFF0E2F44);
    c.secondary = QColor::fromRgba(0xFF2874A6);
    c.onSecondary = QColor(0xFF, 0xFF, 0xFF);
    c.background = QColor::fromRgba(0xFFF4F6F7);
    c.surface = QColor(0xFF, 0xFF, 0xFF);
    c.surfaceVariant = QColor::fromRgba(0xFFEEF2F4);
    c.onSurface = QColor::fromRgba(0xFF1C2833);
    c.onSurfaceMuted = QColor::fromRgba(0xFF5D6D7E);
    c.disabled = QColor::fromRgba(0xFF99A3AD);
    c.disabledFill = QColor::fromRgba(0xFFE1E6EA);
    c.outline = QColor::fromRgba(0xFFC3CCD3);
    c.divider = QColor::fromRgba(0xFFE3E8EB);
    c.appBar = QColor::fromRgba(0xFF154360);
    c.onAppBar = QColor(0xFF, 0xFF, 0xFF);
    c.highlightRow = QColor::fromRgba(0xFFE3F2FD);
    c.focusOnDark = QColor::fromRgba(0xFF85C1E9);
    c.error = QColor::fromRgba(0xFFC0392B);
    c.onError = QColor(0xFF, 0xFF, 0xFF);
    c.errorContainer = QColor::fromRgba(0xFFFDEDEC);
    c.success = QColor::fromRgba(0xFF1E8449);
    c.warning = QColor::fromRgba(0xFFB9770E);
    c.tooltip = QColor::fromRgba(0xFF1C2833);
    // Alpha 0x8A is 138 of 255, black at about 54 percent, so what lies beneath still shows
    // through.
    c.scrim = QColor(0, 0, 0, 0x8A);
    c.sidebar = QColor::fromRgba(0xFF0F2638);
    c.onSidebar = QColor::fromRgba(0xFFE2E8F0);
    c.onSidebarMuted = QColor::fromRgba(0xFF8BA3B8);
    // White at 26 of 255, about 10 percent, so the result depends mostly on the colour beneath.
    c.sidebarDivider = QColor(0xFF, 0xFF, 0xFF, 0x1A);
    c.offlineAccent = QColor::fromRgba(0xFF38BDF8);
    c.onlineAccent = QColor::fromRgba(0xFF4ADE80);
    // Segoe UI on Windows; Noto Sans (shipped by the install script) elsewhere.
    t.families_ = {QStringLiteral("Segoe UI"), QStringLiteral("Noto Sans"), QStringLiteral("DejaVu Sans")};
    return t;
}

// The same sizes are written as font-size in the textRole rules of styleSheet(), from 28 for
// display down to 12 for caption. Change both together, or a label styled by the sheet and text
// using font() will differ.
int AppTheme::pixelSize(TextRole role) {
    switch (role) {
    case TextRole::display: return 28;
    case TextRole::headline: return 22;
    case TextRole::title: return 18;
    case TextRole::subtitle: return 15;
    case TextRole::body: return 14;
    case TextRole::label: return 13;
    case TextRole::caption: return 12;
    }
    return 14;
}

// Gives the QFont counterpart of the sheet's textRole rules: DemiBold is 600 and Medium is 500
// there. Body and caption keep the default weight, as their rules name none.
QFont AppTheme::font(TextRole role) const {
    QFont f;
    f.setFamilies(families_);
    f.setPixelSize(pixelSize(role));
    switch (role) {
    case TextRole::display:
    case TextRole::headline:
    case TextRole::title: f.setWeight(QFont::DemiBold); break;
    case TextRole::subtitle:
    case TextRole::label: f.setWeight(QFont::Medium); break;
    default: break;
    }
    return f;
}

// Writes a colour in a form the style sheet parser accepts. Opaque colours become #rrggbb; others
// need rgba() because that short form would drop the alpha. Alpha stays on the 0-255 scale, so the
// hover tint becomes rgba(27,79,114,20).
QString AppTheme::hex(const QColor &c) {
    if (c.alpha() == 255) return c.name(QColor::HexRgb);
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

QColor AppTheme::accent(int index) {
    static constexpr QRgb kAccents[] = {0xFF2874A6, 0xFF1E8449, 0xFFCA6F1E, 0xFF7D3C98,
                                        0xFF117A65, 0xFFB03A2E, 0xFF1B4F72, 0xFFB9770E};
    constexpr int n = int(sizeof(kAccents) / sizeof(kAccents[0]));
    // In C++ the remainder of a negative number is negative, hence the added n and second modulo.
    // Index 9 gives entry 1; index -1 gives -1, then 7, the last entry, so any int is a valid
    // index.
    return QColor::fromRgba(kAccents[((index % n) + n) % n]);
}

// Carries the scheme to what is painted from the palette instead of the sheet. setColor without a
// group writes the active, inactive and disabled groups alike, so the disabled overrides have to
// come after the general colours or they would be overwritten.
QPalette AppTheme::palette() const {
    const Colors &c = colors_;
    QPalette p;
    p.setColor(QPalette::Window, c.background);
    p.setColor(QPalette::WindowText, c.onSurface);
    p.setColor(QPalette::Base, c.surface);
    // Same value as alternate-background-color in the item view rule of the sheet; keep the two
    // equal.
    p.setColor(QPalette::AlternateBase, QColor::fromRgba(0xFFF8FAFB));
    p.setColor(QPalette::Text, c.onSurface);
    p.setColor(QPalette::PlaceholderText, c.onSurfaceMuted);
    p.setColor(QPalette::Button, c.surface);
    p.setColor(QPalette::ButtonText, c.onSurface);
    p.setColor(QPalette::BrightText, c.onPrimary);
    p.setColor(QPalette::Highlight, c.secondary);
    p.setColor(QPalette::HighlightedText, c.onSecondary);
    p.setColor(QPalette::Link, c.secondary);
    p.setColor(QPalette::LinkVisited, c.primary);
    p.setColor(QPalette::ToolTipBase, c.tooltip);
    p.setColor(QPalette::ToolTipText, c.onPrimary);
    p.setColor(QPalette::Light, c.surface);
    p.setColor(QPalette::Midlight, c.divider);
    p.setColor(QPalette::Mid, c.outline);
    p.setColor(QPalette::Dark, c.onSurfaceMuted);
    p.setColor(QPalette::Shadow, QColor(0, 0, 0, 60));
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        p.setColor(QPalette::Disabled, role, c.disabled);
    }
    // Matches the @surfaceVariant background that the sheet gives disabled input fields.
    p.setColor(QPalette::Disabled, QPalette::Base, c.surfaceVariant);
    return p;
}

// Fills a template: the sheet below holds @names in place of scheme colours, and each is replaced
// by its text from hex(). A name without a rep() line would stay in the sheet as text that Qt
// cannot read as a colour. Some colours are written directly, such as the danger button's hover
// shade, and do not follow a change of the scheme.
QString AppTheme::styleSheet() const {
    const Colors &c = colors_;
    // Focus borders are paid for with padding so that a control keeps its size: a plain button
    // goes from 1px border and 18px side padding to 2px and 17px, 19px both times. Other controls
    // either do the same or reserve a transparent or same-coloured 2px border from the start.
    // Between rules of equal weight the later one wins, which is why the button rules for pressed
    // follow those for hover: a button under the mouse is usually in both states.
    QString s = QStringLiteral(R"(
QDialog { background: @surface; }
QToolTip { background: @tooltip; color: #ffffff; border: none; padding: 5px 8px; font-size: 12px; }

QLabel[textRole="display"] { font-size: 28px; font-weight: 600; }
QLabel[textRole="headline"] { font-size: 22px; font-weight: 600; }
QLabel[textRole="title"] { font-size: 18px; font-weight: 600; }
QLabel[textRole="subtitle"] { font-size: 15px; font-weight: 500; }
QLabel[textRole="body"] { font-size: 14px; }
QLabel[textRole="label"] { font-size: 13px; font-weight: 500; color: @muted; }
QLabel[textRole="caption"] { font-size: 12px; color: @muted; }
QLabel[errorText="true"] { font-size: 12px; color: @error; }

QFrame[card="true"] { background: @surface; border: 1px solid @divider; border-radius: 12px; }
QFrame[card="true"] > QLabel { background: transparent; border: none; }
QWidget[appBar="true"] { background: @appBar; color: @onAppBar; border: none; }
QWidget[appBar="true"] QLabel { color: @onAppBar; background: transparent; }
QWidget[appBar="true"] QToolButton { color: @onAppBar; background: transparent; border: none;
    border-radius: 6px; padding: 6px; }
QWidget[appBar="true"] QToolButton:hover { background: rgba(255,255,255,30); }
QWidget[appBar="true"] QToolButton:pressed { background: rgba(255,255,255,55); }
QWidget[appBar="true"] QToolButton:focus { border: 2px solid @focusOnDark; padding: 4px; }
QWidget[focusRing="light"], QWidget[focusRing="dark"] { border: 2px solid transparent; border-radius: 6px; }
QWidget[focusRing="light"]:focus { border-color: @primary; }
QWidget[focusRing="dark"]:focus { border-color: @focusOnDark; }

QPushButton { min-height: 22px; padding: 6px 18px; border-radius: 8px; font-weight: 600;
    background: @surface; color: @primary; border: 1px solid @outline; }
QPushButton:hover { background: @hoverTint; }
QPushButton:pressed { background: @pressTint; }
QPushButton:focus { border: 2px solid @primary; padding: 5px 17px; }
QPushButton:disabled { color: @disabled; border-color: @divider; background: @surface; }
QPushButton[kind="filled"] { background: @primary; color: @onPrimary; border: 2px solid @primary; padding: 5px 17px; }
QPushButton[kind="filled"]:hover { background: @primaryHover; border-color: @primaryHover; }
QPushButton[kind="filled"]:pressed { background: @primaryPressed; border-color: @primaryPressed; }
QPushButton[kind="filled"]:focus { border: 2px solid @focusOnDark; }
QPushButton[kind="filled"]:disabled { background: @disabledFill; border-color: @disabledFill; color: @disabled; }
QPushButton[kind="danger"] { background: @error; color: @onError; border: 2px solid @error; padding: 5px 17px; }
QPushButton[kind="danger"]:hover { background: #a93226; border-color: #a93226; }
QPushButton[kind="danger"]:focus { border: 2px solid #f1948a; }
QPushButton[kind="danger"]:disabled { background: @disabledFill; border-color: @disabledFill; color: @disabled; }
QPushButton[kind="tonal"] { background: @primaryContainer; color: @onPrimaryContainer; border: 2px solid @primaryContainer; padding: 5px 17px; }
QPushButton[kind="tonal"]:hover { background: #c4dff3; border-color: #c4dff3; }
QPushButton[kind="tonal"]:focus { border: 2px solid @primary; }
QPushButton[kind="tonal"]:disabled { background: @disabledFill; border-color: @disabledFill; color: @disabled; }
QPushButton[kind="text"] { background: transparent; color: @primary; border: 2px solid transparent; padding: 5px 13px; }
QPushButton[kind="text"]:hover { background: @hoverTint; }
QPushButton[kind="text"]:pressed { background: @pressTint; }
QPushButton[kind="text"]:focus { border: 2px solid @primary; }
QPushButton[kind="text"]:disabled { color: @disabled; background: transparent; }

QToolButton { background: transparent; border: 2px solid transparent; border-radius: 8px; padding: 4px; color: @primary; }
QToolButton:hover { background: @hoverTint; }
QToolButton:pressed { background: @pressTint; }
QToolButton:focus { border: 2px solid @primary; }

QLineEdit, QAbstractSpinBox, QDateTimeEdit {
    background: @surface; color: @text; border: 1px solid @outline; border-radius: 8px;
    padding: 7px 10px; min-height: 20px; selection-background-color: @secondary; selection-color: #ffffff; }
QLineEdit:hover, QAbstractSpinBox:hover { border-color: @muted; }
QLineEdit:focus, QAbstractSpinBox:focus { border: 2px solid @primary; padding: 6px 9px; }
QLineEdit:disabled, QAbstractSpinBox:disabled { background: @surfaceVariant; color: @disabled; border-color: @divider; }
QLineEdit[dense="true"] { padding: 4px 8px; }
QLineEdit[dense="true"]:focus { padding: 3px 7px; }
QLineEdit[invalid="true"], QComboBox[invalid="true"] { border: 1px solid @error; }
QLineEdit[invalid="true"]:focus { border: 2px solid @error; }
QAbstractSpinBox::up-button, QAbstractSpinBox::down-button { width: 20px; border: none; background: transparent; }
QAbstractSpinBox::up-arrow { image: url(:/theme/icons/spin_up.svg); width: 10px; height: 10px; }
QAbstractSpinBox::down-arrow { image: url(:/theme/icons/spin_down.svg); width: 10px; height: 10px; }

QTextEdit, QPlainTextEdit {
    background: @surface; color: @text; border: 1px solid @outline; border-radius: 8px; padding: 4px;
    selection-background-color: @secondary; selection-color: #ffffff; }
QTextEdit:focus, QPlainTextEdit:focus { border: 2px solid @primary; padding: 3px; }

QComboBox { background: @surface; color: @text; border: 1px solid @outline; border-radius: 8px;
    padding: 7px 10px; min-height: 20px; combobox-popup: 0; }
QComboBox:hover { border-color: @muted; }
QComboBox::drop-down { subcontrol-origin: border; subcontrol-position: center right; width: 30px; border: none; background: transparent; }
QComboBox::down-arrow { image: url(:/theme/icons/chevron_down.svg); width: 12px; height: 12px; }
QComboBox::down-arrow:on { image: url(:/theme/icons/chevron_up.svg); }
QComboBox::down-arrow:disabled { image: url(:/theme/icons/chevron_down_disabled.svg); }
QComboBox:focus { border: 2px solid @primary; padding: 6px 9px; }
QComboBox:disabled { background: @surfaceVariant; color: @disabled; border-color: @divider; }
QComboBox[flat="true"] { border: 1px solid transparent; background: transparent; padding: 4px 6px; }
QComboBox[flat="true"]:hover { background: @hoverTint; }
QComboBox[flat="true"]:focus { border: 2px solid @primary; padding: 3px 5px; background: @surface; }
QComboBox[dense="true"] { padding: 4px 8px; }
QComboBox[dense="true"]:focus { padding: 3px 7px; }
QComboBox QAbstractItemView { background: @surface; color: @text; border: 1px solid @divider; outline: 0;
    padding: 4px; selection-background-color: @highlightRow; selection-color: @text; }
QComboBox QAbstractItemView::item { min-height: 30px; padding: 0 8px; border-radius: 4px; }
QComboBox QAbstractItemView::item:hover { background: @surfaceVariant; }
QComboBox QAbstractItemView::item:selected { background: @highlightRow; color: @text; }

QCheckBox, QRadioButton { spacing: 8px; color: @text; border: 2px solid transparent; border-radius: 6px; padding: 0 2px; }
QCheckBox:focus, QRadioButton:focus { border-color: @primary; }

QMenu { background: @surface; border: 1px solid @divider; padding: 6px 0; }
QMenu::item { padding: 7px 28px 7px 16px; color: @text; }
QMenu::item:selected { background: @highlightRow; }
QMenu::item:disabled { color: @disabled; }
QMenu::separator { height: 1px; background: @divider; margin: 4px 8px; }

QTabBar::tab { background: transparent; color: @muted; padding: 9px 18px; border: none;
    border-bottom: 2px solid transparent; font-weight: 600; }
QTabBar::tab:selected { color: @primary; border-bottom: 2px solid @primary; }
QTabBar::tab:hover { color: @text; }
QTabWidget::pane { border: none; }

QTableView, QTreeView, QListView { background: @surface; alternate-background-color: #f8fafb;
    border: 1px solid @divider; border-radius: 8px; gridline-color: @divider;
    selection-background-color: @highlightRow; selection-color: @text; outline: 0; }
QTableView::item { padding: 0 6px; }
QHeaderView::section { background: @surfaceVariant; color: @muted; border: none;
    border-bottom: 1px solid @divider; padding: 8px 10px; font-weight: 600; font-size: 13px; }

QProgressBar { background: @surfaceVariant; border: none; border-radius: 4px; height: 8px;
    text-align: center; color: @text; font-size: 12px; }
QProgressBar::chunk { background: @secondary; border-radius: 4px; }

QScrollArea { background: transparent; border: none; }
QScrollArea > QWidget > QWidget { background: transparent; }
QScrollBar:vertical { background: transparent; width: 10px; margin: 2px; }
QScrollBar:horizontal { background: transparent; height: 10px; margin: 2px; }
QScrollBar::handle { background: #c5cdd3; border-radius: 3px; min-height: 28px; min-width: 28px; }
QScrollBar::handle:hover { background: #99a3ad; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }
QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }
)");
    // Plain, case-sensitive text replacement over the whole sheet. The inserted text holds no @
    // sign, so a later call cannot alter an earlier result.
    const auto rep = [&s](const char *name, const QColor &col) { s.replace(QLatin1String(name), hex(col)); };
    // Longer names first so that "@primary" does not eat "@primaryHover".
    rep("@primaryContainer", c.primaryContainer);
    // Has to precede @onPrimary for the same reason. It need not precede @primary, since the @
    // sign stands before "on" and that name does not occur inside it.
    rep("@onPrimaryContainer", c.onPrimaryContainer);
    rep("@primaryHover", c.primaryHover);
    rep("@primaryPressed", c.primaryPressed);
    rep("@onPrimary", c.onPrimary);
    rep("@primary", c.primary);
    rep("@secondary", c.secondary);
    // If @surface went first, @surfaceVariant would turn into "#ffffffVariant", which is no
    // colour.
    rep("@surfaceVariant", c.surfaceVariant);
    rep("@surface", c.surface);
    // This name and @muted are short forms for the onSurface colours, so searching the sheet for
    // the field names finds nothing.
    rep("@text", c.onSurface);
    rep("@muted", c.onSurfaceMuted);
    // Must stay ahead of @disabled, which is the beginning of this name.
    rep("@disabledFill", c.disabledFill);
    rep("@disabled", c.disabled);
    rep("@outline", c.outline);
    rep("@divider", c.divider);
    rep("@onAppBar", c.onAppBar);
    rep("@appBar", c.appBar);
    rep("@highlightRow", c.highlightRow);
    rep("@onError", c.onError);
    rep("@error", c.error);
    rep("@tooltip", c.tooltip);
    rep("@focusOnDark", c.focusOnDark);
    // Both tints repeat the RGB of the primary colour as fixed numbers, so a new primary needs a
    // change here too. Alpha 0x14 is 20 of 255, about 8 percent, and 0x29 is 41, about 16 percent,
    // which makes pressed twice as strong as hover.
    rep("@hoverTint", QColor(0x1B, 0x4F, 0x72, 0x14));
    rep("@pressTint", QColor(0x1B, 0x4F, 0x72, 0x29));
    return s;
}

// Installs the theme on the application; the first call wins, even if a later one comes from a
// theme with other colours.
void AppTheme::apply(QApplication *app) const {
    // A null application returns before the flag is set, so a later call with a real one still
    // takes effect.
    if (applied || !app) return;
    applied = true;
    // Fusion draws its controls from the palette on each platform, where native styles may ignore
    // it. The style goes in before the palette because a change of style can reset the palette.
    // The application takes ownership of the created style.
    app->setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    app->setPalette(palette());
    // The default for widgets that no rule or explicit font changes, so plain text matches the
    // body role.
    app->setFont(font(TextRole::body));
    app->setStyleSheet(styleSheet());
}

// Answers for the process, not for one theme object.
bool AppTheme::isApplied() { return applied; }

// The kind selectors name QPushButton, so another button class stores the property but keeps the
// look of its own rules. May be called again to switch the kind, since the repolish drops the
// former match.
void AppTheme::setButtonKind(QAbstractButton *button, ButtonKind kind) {
    button->setProperty("kind", QString::fromLatin1(kindName(kind)));
    repolish(button);
}

// Stores just the role name; size, weight and colour come from the sheet, so the label looks
// different only where that sheet is installed.
void AppTheme::setTextRole(QLabel *label, TextRole role) {
    label->setProperty("textRole", QString::fromLatin1(roleName(role)));
    repolish(label);
}

// The boolean property matches card="true" because Qt compares its text form. Labels that are
// direct children of the frame also lose their own background and border through the sheet; labels
// nested deeper are not covered by that rule.
void AppTheme::setCard(QFrame *frame) {
    frame->setProperty("card", true);
    frame->setAttribute(Qt::WA_StyledBackground, true);
    repolish(frame);
}

// The bar's rules reach down to labels and tool buttons at any depth inside it, giving them the
// light text colour and a transparent background. Such children need no property of their own.
void AppTheme::setAppBar(QWidget *bar) {
    bar->setProperty("appBar", true);
    bar->setAttribute(Qt::WA_StyledBackground, true);
    bar->setAutoFillBackground(true);
    repolish(bar);
}

// Chooses the ring colour by what lies behind the control: "dark" gives the pale focusOnDark,
// "light" the primary colour. The sheet reserves a transparent 2px border while unfocused, so the
// ring appears without moving the content. The control must be able to take focus, as the colour
// hangs on the :focus state.
void AppTheme::setFocusRing(QWidget *control, bool onDark) {
    control->setProperty("focusRing", onDark ? QStringLiteral("dark") : QStringLiteral("light"));
    // A plain QWidget subclass does not paint the border and background from a sheet unless this
    // attribute is set.
    control->setAttribute(Qt::WA_StyledBackground, true);
    repolish(control);
}

// Can be combined with a text role, as it uses a separate property. The errorText rule stands
// after the role rules and has equal weight, so its size and colour win: a "title" label keeps
// weight 600 but shrinks from 18px to 12px and takes the error colour.
void AppTheme::setErrorText(QLabel *label) {
    label->setProperty("errorText", true);
    repolish(label);
}
