// Named custom events carrying one pointer of user data, valid only during the dispatch.
#pragma once

#include <string>

namespace engine {

class EventCustom {
public:
    explicit EventCustom(const std::string& name, void* userData = nullptr)
        : m_name(name), m_userData(userData) {}
    const std::string& getEventName() const { return m_name; }
    void* getUserData() const { return m_userData; }
    void setUserData(void* data) { m_userData = data; }
    // A listener may stop the event from reaching the listeners after it.
    void stopPropagation() { m_stopped = true; }
    bool isStopped() const { return m_stopped; }

private:
    std::string m_name;
    void* m_userData;
    bool m_stopped = false;
};

}  // namespace engine
