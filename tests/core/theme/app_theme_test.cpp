/*
 * Checks that the light theme's colours, palette and style sheet reach the running application,
 * and that roles set on widgets become dynamic properties the sheet selects on. The tests share
 * one qApp, so a sheet applied by one is still there for the next; each calls apply itself and can
 * therefore run alone. The widgets are children of a host on the stack that is never shown, so
 * their look is read through ensurePolished and grab.
 */
#include "core/theme/app_theme.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace app_theme_test {

TEST(AppTheme, LightHasTheBrandColoursAndAppliesOnce) {
    const AppTheme t = AppTheme::light();
    EXPECT_EQ(t.colors().primary.rgba(), 0xFF1B4F72u);
    EXPECT_EQ(t.colors().secondary.rgba(), 0xFF2874A6u);
    EXPECT_EQ(t.colors().background.rgba(), 0xFFF4F6F7u);
    EXPECT_EQ(t.colors().appBar.rgba(), 0xFF154360u);
    EXPECT_EQ(t.colors().onAppBar.rgba(), 0xFFFFFFFFu);
    EXPECT_EQ(t.palette().color(QPalette::Window).rgba(), 0xFFF4F6F7u);
    // The sheet's arrow images are compiled in.
    EXPECT_TRUE(QFile::exists(QStringLiteral(":/theme/icons/chevron_down.svg")));
    // Every placeholder of the sheet was filled in.
    EXPECT_FALSE(t.styleSheet().contains(QLatin1Char('@')));

    t.apply(qApp);
    EXPECT_TRUE(AppTheme::isApplied());
    EXPECT_EQ(qApp->palette().color(QPalette::Window).rgba(), 0xFFF4F6F7u);
    const QString sheet = qApp->styleSheet();
    AppTheme::light().apply(qApp);  // a second call changes nothing
    EXPECT_EQ(qApp->styleSheet(), sheet);
}

TEST(AppTheme, RolesArePropertiesTheSheetDraws) {
    AppTheme::light().apply(qApp);
    QWidget host;
    auto *bar = new QWidget(&host);
    AppTheme::setAppBar(bar);
    auto *button = new QPushButton(QStringLiteral("Save"), &host);
    AppTheme::setButtonKind(button, AppTheme::ButtonKind::filled);
    auto *title = new QLabel(QStringLiteral("Title"), &host);
    AppTheme::setTextRole(title, AppTheme::TextRole::title);
    EXPECT_EQ(button->property("kind").toString(), QStringLiteral("filled"));
    EXPECT_EQ(title->property("textRole").toString(), QStringLiteral("title"));
    EXPECT_TRUE(bar->property("appBar").toBool());
    // The property alone changes nothing on screen: the sheet needs a selector with the same name
    // and the same value, so a renamed kind has to change in both places.
    EXPECT_TRUE(qApp->styleSheet().contains(QStringLiteral("QPushButton[kind=\"filled\"]")));
    // The sheet's title size reaches the label's font.
    title->ensurePolished();
    // Qt gives a widget its sheet font when it is polished, normally on first show; without the
    // call above the label would still have its default font.
    EXPECT_EQ(title->font().pixelSize(), AppTheme::pixelSize(AppTheme::TextRole::title));
}

// A disabled button must not look pressable: its fill or its text changes for every kind.
TEST(AppTheme, EveryButtonKindLooksDifferentWhenDisabled) {
    AppTheme::light().apply(qApp);
    using K = AppTheme::ButtonKind;
    for (K kind : {K::filled, K::tonal, K::outlined, K::text, K::danger}) {
        QWidget host;
        auto *button = new QPushButton(QStringLiteral("Load"), &host);
        AppTheme::setButtonKind(button, kind);
        // Both images are taken at this one size, so a difference can only come from the enabled
        // state and not from the layout.
        button->resize(120, 40);
        host.resize(140, 60);
        const QImage on = button->grab().toImage();
        button->setEnabled(false);
        const QImage off = button->grab().toImage();
        EXPECT_NE(on, off) << button->property("kind").toString().toStdString();
    }
}

} // namespace app_theme_test
