#pragma once
// The host's message loop over the system's message queue.
namespace runner {

class MessagePump {
public:
    virtual ~MessagePump() = default;
    // Waits for the next message: above 0 for a message, 0 for the quit message, -1 for
    // an error.
    virtual int getMessage() = 0;
    virtual void translateMessage() = 0;
    virtual void dispatchMessage() = 0;
};

// Dispatches messages until the quit message; an error ends the loop as well, since
// asking again would fail again for ever.
void pumpMessages(MessagePump &pump);

} // namespace runner
