// Notify interfaces: how a connection reports protocol events to the system.
//
// Threading contract: OnPostMessage is called on one of the connection's own threads, one call at
// a time per connection, never after that connection's Stop has returned. `data` (its form depends
// on the message type; see the connection's header) is valid only during the call: copy the values
// into whatever is handed to the main thread. Return quickly and do not call Stop of the same
// connection from inside it.
#pragma once

#include "OstrelTypes.h"

namespace Ostrel {

class I_Notify {
public:
    virtual ~I_Notify() = default;
    // A message that needs no answer.
    virtual void OnPostMessage(MSG_DATA_TYPE type, const void* data) = 0;
    // Reserved for messages that would want an answer; the library sends none today and the system
    // ignores it.
    virtual void OnSendMessage(MSG_DATA_TYPE type, const void* data) = 0;
};

// Notify of a GsConnect (game stream); message numbers in GsConnect.h.
class I_GsNotify : public I_Notify {};

// Notify of an AlsConnect (arena live server); message numbers in AlsConnect.h.
class I_AlsNotify : public I_Notify {};

}  // namespace Ostrel
