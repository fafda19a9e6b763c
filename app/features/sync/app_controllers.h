#pragma once
// Finding the app-wide controllers from a widget: the root view owns them as its QObject
// children, so they are looked up along the widget's ancestors, and for a window outside
// the root view's tree, among the children of the application's windows.
#include <QApplication>
#include <QPointer>
#include <QWidget>

class AuthController;
class ConnectivityService;
class StoreSessionController;
class SyncController;

namespace app_controllers {

template <typename T> T *find(const QWidget *context) {
    for (const QWidget *w = context; w; w = w->parentWidget())
        if (T *found = w->findChild<T *>(QString(), Qt::FindDirectChildrenOnly)) return found;
    for (QWidget *top : QApplication::topLevelWidgets())
        if (T *found = top->findChild<T *>(QString(), Qt::FindDirectChildrenOnly)) return found;
    return nullptr;
}

} // namespace app_controllers

// The controllers a change of a screen needs, as found from its widget.
struct AppControllers {
    QPointer<AuthController> auth;
    QPointer<StoreSessionController> session;
    QPointer<ConnectivityService> connectivity;
    QPointer<SyncController> sync;

    static AppControllers of(const QWidget *context);
};
