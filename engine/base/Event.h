// Base of every event the dispatcher delivers.
#pragma once

namespace engine {

class Node;

class Event {
public:
    enum class Type { CUSTOM, KEYBOARD, GAME_CONTROLLER, TOUCH, FOCUS };

    explicit Event(Type type) : m_type(type) {}
    virtual ~Event() = default;
    Type getType() const { return m_type; }
    // A listener may stop the event from reaching the listeners after it.
    void stopPropagation() { m_stopped = true; }
    bool isStopped() const { return m_stopped; }
    // The node of the scene-graph listener being called (null for fixed-priority listeners).
    Node* getCurrentTarget() const { return m_currentTarget; }
    void setCurrentTarget(Node* node) { m_currentTarget = node; }

private:
    Type m_type;
    bool m_stopped = false;
    Node* m_currentTarget = nullptr;
};

}  // namespace engine
