// Named custom events carrying one pointer of user data, valid only during the dispatch.
#pragma once

#include <string>

#include "base/Event.h"

namespace engine {

class EventCustom : public Event {
public:
    explicit EventCustom(const std::string& name, void* userData = nullptr)
        : Event(Type::CUSTOM), m_name(name), m_userData(userData) {}
    const std::string& getEventName() const { return m_name; }
    void* getUserData() const { return m_userData; }
    void setUserData(void* data) { m_userData = data; }

private:
    std::string m_name;
    void* m_userData;
};

}  // namespace engine
