/*
 * Builds a card with the section's label and a fixed note at the top of an otherwise empty page.
 */
#include "features/store/section_placeholder.h"

#include "core/theme/app_theme.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

SectionPlaceholder::SectionPlaceholder(int64_t storeId, const QString &pageKey, const QString &label, QWidget *parent)
    : QWidget(parent), storeId_(storeId), label_(label) {
    // The page key is not stored in a member; it lives on as the object name, by which findChild()
    // can locate the page.
    setObjectName(pageKey);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *card = new QFrame(this);
    AppTheme::setCard(card);
    auto *inner = new QVBoxLayout(card);
    inner->setContentsMargins(AppTheme::Spacing::xxl, AppTheme::Spacing::xxl, AppTheme::Spacing::xxl,
                              AppTheme::Spacing::xxl);
    inner->setSpacing(AppTheme::Spacing::sm);
    auto *title = new QLabel(label, card);
    title->setObjectName(QStringLiteral("sectionPlaceholderTitle"));
    AppTheme::setTextRole(title, AppTheme::TextRole::headline);
    auto *note = new QLabel(QString::fromLatin1(kNote), card);
    note->setObjectName(QStringLiteral("sectionPlaceholderNote"));
    AppTheme::setTextRole(note, AppTheme::TextRole::body);
    inner->addWidget(title);
    inner->addWidget(note);
    // Top alignment and the stretch below keep the card at its natural height instead of filling
    // the page.
    outer->addWidget(card, 0, Qt::AlignTop);
    outer->addStretch();
}
