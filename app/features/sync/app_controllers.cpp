/*
 * Looks up the four controllers one by one, starting from the widget, and holds them in QPointers,
 * so one destroyed later reads as null instead of dangling.
 */
#include "features/sync/app_controllers.h"

#include "core/network/connectivity_service.h"
#include "features/session/auth_controller.h"
#include "features/session/store_session_controller.h"
#include "features/sync/sync_controller.h"

AppControllers AppControllers::of(const QWidget *context) {
    AppControllers c;
    c.auth = app_controllers::find<AuthController>(context);
    c.session = app_controllers::find<StoreSessionController>(context);
    c.connectivity = app_controllers::find<ConnectivityService>(context);
    c.sync = app_controllers::find<SyncController>(context);
    return c;
}
