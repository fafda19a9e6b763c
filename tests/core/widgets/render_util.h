#pragma once
// Offscreen renders of shared controls, written into a temp folder for a person to look at.
#include <QDir>
#include <QPainter>
#include <QPixmap>
#include <QWidget>
#include <QApplication>
#include <QString>

namespace render_util {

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
    for (QWidget *w : overlays) {
        if (!w || !w->isVisible()) continue;
        p.drawPixmap(w->mapToGlobal(QPoint(0, 0)) - origin, w->grab());
    }
    p.end();
    const QString path = QDir(renderDir()).filePath(name + QStringLiteral(".png"));
    base.save(path);
    return path;
}

} // namespace render_util
