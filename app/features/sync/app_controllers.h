#pragma once
// The controllers a change of a screen needs, found from its widget through
// app_controllers::find.
#include "features/session/app_controller_lookup.h"

#include <QPointer>

class AuthController;
class ConnectivityService;
class StoreSessionController;
class SyncController;

struct AppControllers {
    QPointer<AuthController> auth;
    QPointer<StoreSessionController> session;
    QPointer<ConnectivityService> connectivity;
    QPointer<SyncController> sync;

    static AppControllers of(const QWidget *context);
};
