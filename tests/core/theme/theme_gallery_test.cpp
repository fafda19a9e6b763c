// Renders the themed controls side by side into the temp folder (a cheap check that the
// sheet draws; the PNGs are for a person to look at).
#include "core/theme/app_theme.h"
#include "../widgets/render_util.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QHeaderView>
#include <QToolButton>
#include <QVBoxLayout>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace theme_gallery_test {

namespace {

// Builds one page with a form card on the left and buttons above a table on the right. Each widget
// gets a parent, in its constructor or through its layout, so deleting the root frees them all;
// the caller owns the root.
QWidget *gallery() {
    using T = AppTheme;
    auto *root = new QWidget;
    QHBoxLayout *barLayout = nullptr;
    // This call fills in barLayout through its address, so the button can only be added to the bar
    // afterwards.
    QVBoxLayout *outer = render_util::pageWithAppBar(root, QStringLiteral("Demo Store · Dashboard"), &barLayout);
    auto *barButton = new QToolButton(root);
    barButton->setText(QStringLiteral("Sync All"));
    barLayout->addWidget(barButton);

    auto *body = new QWidget(root);
    auto *grid = new QHBoxLayout(body);
    grid->setContentsMargins(T::Spacing::xl, T::Spacing::xl, T::Spacing::xl, T::Spacing::xl);
    grid->setSpacing(T::Spacing::xl);
    outer->addWidget(body, 1);

    auto *card = new QFrame(body);
    T::setCard(card);
    auto *form = new QVBoxLayout(card);
    form->setContentsMargins(T::Spacing::xl, T::Spacing::xl, T::Spacing::xl, T::Spacing::xl);
    form->setSpacing(T::Spacing::md);
    auto *h = new QLabel(QStringLiteral("Edit Brand"), card);
    T::setTextRole(h, T::TextRole::headline);
    form->addWidget(h);
    auto *cap = new QLabel(QStringLiteral("Brands group products on the shelf and in reports."), card);
    T::setTextRole(cap, T::TextRole::caption);
    form->addWidget(cap);
    auto *l1 = new QLabel(QStringLiteral("Name *"), card);
    T::setTextRole(l1, T::TextRole::label);
    form->addWidget(l1);
    auto *e1 = new QLineEdit(QStringLiteral("Dairyfield"), card);
    form->addWidget(e1);
    auto *l2 = new QLabel(QStringLiteral("Code"), card);
    T::setTextRole(l2, T::TextRole::label);
    form->addWidget(l2);
    auto *e2 = new QLineEdit(card);
    e2->setPlaceholderText(QStringLiteral("Optional short code"));
    form->addWidget(e2);
    auto *e3 = new QLineEdit(QStringLiteral("Dairyfield"), card);
    // The sheet reads a dynamic property when the widget is polished; set before the page is first
    // shown, it needs no second polish. The text repeats that of the valid field, so the two looks
    // can be compared.
    e3->setProperty("invalid", true);
    form->addWidget(e3);
    auto *err = new QLabel(QStringLiteral("A brand with this name already exists"), card);
    T::setErrorText(err);
    form->addWidget(err);
    auto *combo = new QComboBox(card);
    combo->addItems({QStringLiteral("Cash"), QStringLiteral("Card"), QStringLiteral("Cheque")});
    form->addWidget(combo);
    auto *spin = new QSpinBox(card);
    spin->setValue(12);
    form->addWidget(spin);
    auto *notes = new QPlainTextEdit(QStringLiteral("Multi-line notes"), card);
    notes->setFixedHeight(70);
    form->addWidget(notes);
    auto *checks = new QHBoxLayout;
    checks->addWidget(new QCheckBox(QStringLiteral("Active"), card));
    // Radio buttons with the same parent exclude one another, so having the card as parent is
    // enough to make Veg and Non-veg one group.
    auto *rb = new QRadioButton(QStringLiteral("Veg"), card);
    rb->setChecked(true);
    checks->addWidget(rb);
    checks->addWidget(new QRadioButton(QStringLiteral("Non-veg"), card));
    checks->addStretch();
    form->addLayout(checks);
    auto *pb = new QProgressBar(card);
    // The default range is 0 to 100, so 62 fills 62 % of the bar.
    pb->setValue(62);
    pb->setTextVisible(false);
    pb->setFixedHeight(8);
    form->addWidget(pb);
    // Takes up the spare height, which keeps the fields together at the top and the action row at
    // the bottom of the card.
    form->addStretch();
    auto *actions = new QHBoxLayout;
    actions->addStretch();
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), card);
    T::setButtonKind(cancel, T::ButtonKind::text);
    auto *save = new QPushButton(QStringLiteral("Save Now"), card);
    T::setButtonKind(save, T::ButtonKind::filled);
    // The order of these two calls decides the order on screen, not the order of creation: Save
    // Now stands left of Cancel, both pushed to the right by the stretch.
    actions->addWidget(save);
    actions->addWidget(cancel);
    form->addLayout(actions);
    grid->addWidget(card, 1);

    auto *right = new QVBoxLayout;
    right->setSpacing(T::Spacing::md);
    auto *kinds = new QHBoxLayout;
    for (auto [text, kind] : std::initializer_list<std::pair<const char *, T::ButtonKind>>{
             {"Filled", T::ButtonKind::filled}, {"Tonal", T::ButtonKind::tonal},
             {"Outlined", T::ButtonKind::outlined}, {"Text", T::ButtonKind::text}, {"Delete", T::ButtonKind::danger}}) {
        auto *b = new QPushButton(QString::fromLatin1(text), body);
        T::setButtonKind(b, kind);
        kinds->addWidget(b);
    }
    auto *disabled = new QPushButton(QStringLiteral("Disabled"), body);
    T::setButtonKind(disabled, T::ButtonKind::filled);
    disabled->setEnabled(false);
    kinds->addWidget(disabled);
    kinds->addStretch();
    right->addLayout(kinds);
    auto *table = new QTableWidget(4, 3, body);
    table->setHorizontalHeaderLabels({QStringLiteral("Product"), QStringLiteral("Qty"), QStringLiteral("Price")});
    const char *names[] = {"Milk 500 ml", "Bread", "Butter 100 g", "Paneer 200 g"};
    for (int r = 0; r < 4; ++r) {
        table->setItem(r, 0, new QTableWidgetItem(QString::fromLatin1(names[r])));
        table->setItem(r, 1, new QTableWidgetItem(QString::number(r + 1)));
        // The table owns its items. Prices are 30 + r × 25, so ₹30.00, ₹55.00, ₹80.00 and ₹105.00;
        // only %1 is replaced and .00 is plain text.
        table->setItem(r, 2, new QTableWidgetItem(QStringLiteral("₹%1.00").arg(30 + r * 25)));
    }
    table->horizontalHeader()->setStretchLastSection(true);
    table->verticalHeader()->hide();
    table->selectRow(1);
    right->addWidget(table, 1);
    grid->addLayout(right, 1);
    // The page is not visible yet, so the focus is only remembered here and takes effect once the
    // window is shown and active.
    e1->setFocus();
    return root;
}

} // namespace

TEST(AppThemeGallery, RendersAtBothWindowSizes) {
    AppTheme::light().apply(qApp);
    for (QSize size : {QSize(1280, 800), QSize(1920, 1080)}) {
        QMainWindow window;
        // The window takes ownership of the page and deletes it at the end of the pass, so each
        // size starts from a fresh gallery.
        window.setCentralWidget(gallery());
        window.resize(size);
        window.show();
        // Without an active window no field has the focus, and the focused look of the first field
        // would be missing from the picture.
        window.activateWindow();
        const QString path = render_util::saveComposite(
            &window, {}, QStringLiteral("theme_gallery_%1x%2").arg(size.width()).arg(size.height()));
        // Only the file's existence is checked, not its look. The name carries the size, such as
        // theme_gallery_1280x800, so the second pass does not overwrite the first.
        EXPECT_TRUE(QFileInfo::exists(path));
    }
}

} // namespace theme_gallery_test
