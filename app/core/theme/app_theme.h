#pragma once
// The application's one look: colour roles, type scale, spacing and the style sheet
// that draws every control. Screens take their colours and sizes from here.
#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>

class QAbstractButton;
class QApplication;
class QFrame;
class QLabel;
class QWidget;

class AppTheme {
public:
    struct Colors {
        QColor primary;             // brand blue: filled buttons, focus rings, links
        QColor onPrimary;           // text and icons on primary
        QColor primaryHover;
        QColor primaryPressed;
        QColor primaryContainer;    // tonal buttons, chips, selected rows
        QColor onPrimaryContainer;
        QColor secondary;           // accents, text selection, progress
        QColor onSecondary;
        QColor background;          // page background
        QColor surface;             // cards, dialogs, fields
        QColor surfaceVariant;      // quiet fills: table headers, hovered rows
        QColor onSurface;           // body text
        QColor onSurfaceMuted;      // secondary text, captions, placeholders
        QColor disabled;            // disabled text
        QColor disabledFill;        // disabled button fill
        QColor outline;             // field and card borders
        QColor divider;             // hairlines between rows and sections
        QColor appBar;              // top bars
        QColor onAppBar;
        QColor highlightRow;        // the highlighted row of a list (light blue)
        QColor focusOnDark;         // the focus ring on dark fills: app bars, filled buttons
        QColor error;
        QColor onError;
        QColor errorContainer;
        QColor success;
        QColor warning;
        QColor tooltip;
        QColor scrim;               // dimming behind overlays
        // The store sidebar: a dark column on which in-app entries read sky blue and
        // website entries green.
        QColor sidebar;
        QColor onSidebar;
        QColor onSidebarMuted;
        QColor sidebarDivider;
        QColor offlineAccent;       // in-app entries (they work offline)
        QColor onlineAccent;        // website entries
    };

    enum class ButtonKind { filled, tonal, outlined, text, danger };
    enum class TextRole { display, headline, title, subtitle, body, label, caption };

    // Spacing scale in logical pixels: every margin and gap is one of these.
    struct Spacing {
        static constexpr int xs = 4;
        static constexpr int sm = 8;
        static constexpr int md = 12;
        static constexpr int lg = 16;
        static constexpr int xl = 24;
        static constexpr int xxl = 32;
    };
    struct Radius {
        static constexpr int sm = 6;   // list panels, menus, small buttons
        static constexpr int md = 8;   // fields and buttons
        static constexpr int lg = 12;  // cards and dialogs
    };
    struct Size {
        static constexpr int control = 38;       // field and button height
        static constexpr int denseControl = 32;  // dense fields, table cells
        static constexpr int appBar = 56;
        static constexpr int icon = 20;
        static constexpr int listRow = 34;       // rows of drop-down lists
    };

    static AppTheme light();

    const Colors &colors() const & { return colors_; }
    // A temporary theme hands out a copy, so `const auto &c = AppTheme::light().colors()` cannot dangle.
    Colors colors() const && { return colors_; }
    // Pixel size of a text role, and a font of that role in the app's family.
    static int pixelSize(TextRole role);
    QFont font(TextRole role) const;
    QPalette palette() const;
    QString styleSheet() const;

    // Fusion, the palette, the font and the style sheet, for the whole application.
    // Runs once per process; later calls do nothing.
    void apply(QApplication *app) const;
    static bool isApplied();

    // Roles that the style sheet draws; each sets a dynamic property and re-polishes.
    static void setButtonKind(QAbstractButton *button, ButtonKind kind);
    static void setTextRole(QLabel *label, TextRole role);
    static void setCard(QFrame *frame);        // white rounded card with a hairline border
    static void setAppBar(QWidget *bar);       // app-bar colour, white text and icons
    static void setErrorText(QLabel *label);   // small red text under a field
    // A focusable control drawn by its own code (no button or field underneath): the
    // 2 px ring while it has the focus, in primary, or light on a dark bar.
    static void setFocusRing(QWidget *control, bool onDark = false);

    static QString hex(const QColor &c);       // "#rrggbb" or "rgba(...)" for style sheets
    // A categorical accent (icons of tiles and counters), repeating after eight.
    static QColor accent(int index);

private:
    Colors colors_;
    QStringList families_;
};
