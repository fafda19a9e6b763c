/*
 * Builds the placeholder for one store's sale screen: a themed card holding a title and a note,
 * with the store id kept for the page's accessor. The constructor does all the work.
 */
#include "features/store/pos/pos_page.h"

#include "core/theme/app_theme.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

PosPage::PosPage(int64_t storeId, QWidget *parent) : QWidget(parent), storeId_(storeId) {
    // The object name is the section key itself, "pos", so a lookup by that name finds this page.
    setObjectName(QString::fromLatin1(kPageKey));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(AppTheme::Spacing::xl, AppTheme::Spacing::xl, AppTheme::Spacing::xl,
                              AppTheme::Spacing::xl);
    auto *card = new QFrame(this);
    AppTheme::setCard(card);
    auto *inner = new QVBoxLayout(card);
    inner->setContentsMargins(AppTheme::Spacing::xxl, AppTheme::Spacing::xxl, AppTheme::Spacing::xxl,
                              AppTheme::Spacing::xxl);
    inner->setSpacing(AppTheme::Spacing::sm);
    auto *title = new QLabel(QStringLiteral("Point of Sale"), card);
    AppTheme::setTextRole(title, AppTheme::TextRole::headline);
    auto *note = new QLabel(QStringLiteral("The sale screen of this store is not built yet."), card);
    note->setObjectName(QStringLiteral("posPlaceholderNote"));
    AppTheme::setTextRole(note, AppTheme::TextRole::body);
    inner->addWidget(title);
    inner->addWidget(note);
    // Stretch 0 and top alignment keep the card at its own height; the stretch added next takes
    // the space left below it.
    outer->addWidget(card, 0, Qt::AlignTop);
    outer->addStretch();
}
