#pragma once
// Offscreen renders of shared controls, written into a temp folder for a person to look at.
#include "core/theme/app_theme.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <QPainter>
#include <QPixmap>
#include <QWidget>
#include <QApplication>
#include <QString>

namespace render_util {

// A page root with a themed app bar on top; the caller adds the body to the returned layout.
inline QVBoxLayout *pageWithAppBar(QWidget *root, const QString &title, QHBoxLayout **barLayout = nullptr) {
    auto *outer = new QVBoxLayout(root);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *bar = new QWidget(root);
    AppTheme::setAppBar(bar);
    bar->setFixedHeight(AppTheme::Size::appBar);
    auto *layout = new QHBoxLayout(bar);
    layout->setContentsMargins(AppTheme::Spacing::lg, 0, AppTheme::Spacing::lg, 0);
    auto *label = new QLabel(title, bar);
    AppTheme::setTextRole(label, AppTheme::TextRole::title);
    layout->addWidget(label);
    layout->addStretch();
    outer->addWidget(bar);
    if (barLayout) *barLayout = layout;
    return outer;
}

inline QString renderDir() {
    const QString dir = QDir(QDir::tempPath()).filePath(QStringLiteral("zentora_renders"));
    QDir().mkpath(dir);
    return dir;
}

// Grabs `window` and paints each extra top-level (a dialog, a list panel) over it at its
// place on screen, as the desktop would show them.
inline QString saveComposite(QWidget *window, const QList<QWidget *> &overlays, const QString &name) {
    QApplication::processEvents();
    QPixmap base = window->grab();
    QPainter p(&base);
    const QPoint origin = window->mapToGlobal(QPoint(0, 0));
    p.setRenderHint(QPainter::Antialiasing);
    for (QWidget *w : overlays) {
        if (!w || !w->isVisible()) continue;
        const QPoint at = w->mapToGlobal(QPoint(0, 0)) - origin;
        if (w->windowType() == Qt::Dialog) {
            // The window manager's frame: a soft shadow and a hairline border.
            const QRect r(at, w->size());
            for (int i = 12; i > 0; --i) {
                p.setPen(Qt::NoPen);
                p.setBrush(QColor(0, 0, 0, 3 + (12 - i)));
                p.drawRoundedRect(QRectF(r).adjusted(-i, -i + 4, i, i + 4), 8 + i, 8 + i);
            }
        }
        p.drawPixmap(at, w->grab());
        if (w->windowType() == Qt::Dialog) {
            p.setPen(QColor(0, 0, 0, 40));
            p.setBrush(Qt::NoBrush);
            p.drawRect(QRectF(QRect(at, w->size())).adjusted(-0.5, -0.5, 0.5, 0.5));
        }
    }
    p.end();
    const QString path = QDir(renderDir()).filePath(name + QStringLiteral(".png"));
    base.save(path);
    return path;
}

} // namespace render_util
