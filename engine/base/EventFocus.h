// The engine's keyboard focus moved from one node to another (either may be null).
#pragma once

#include "base/Event.h"

namespace engine {

class EventFocus : public Event {
public:
    EventFocus(Node* lost, Node* gained) : Event(Type::FOCUS), m_lost(lost), m_gained(gained) {}
    Node* getLostFocus() const { return m_lost; }
    Node* getGainedFocus() const { return m_gained; }

private:
    Node* m_lost;
    Node* m_gained;
};

}  // namespace engine
