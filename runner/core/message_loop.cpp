/*
 * Translates each message before dispatching it, until getMessage returns zero or less.
 */
#include "core/message_loop.h"

namespace runner {

void pumpMessages(MessagePump &pump) {
    while (pump.getMessage() > 0) {
        pump.translateMessage();
        pump.dispatchMessage();
    }
}

} // namespace runner
