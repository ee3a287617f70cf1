// Reference counting: retain/release/autorelease, with a pool the director drains at the end of
// every frame. Objects made by create() start with one reference that the pool owns.
#pragma once

#include <atomic>
#include <cstddef>
#include <new>
#include <vector>

namespace engine {

class Ref {
public:
    void retain();
    // Deletes the object when the count reaches zero.
    void release();
    // Hands one reference to the current autorelease pool; returns this.
    Ref* autorelease();
    unsigned getReferenceCount() const { return m_referenceCount.load(std::memory_order_relaxed); }
    virtual ~Ref();

protected:
    Ref() = default;
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;

private:
    // Atomic: a request handed to a worker is retained on one thread and released on another.
    std::atomic<unsigned> m_referenceCount{1};
};

// Main-thread only.
class AutoreleasePool {
public:
    static AutoreleasePool* getInstance();
    void addObject(Ref* object);
    // Releases every object added since the last clear (objects added while clearing wait for the next).
    void clear();
    bool contains(const Ref* object) const;
    size_t size() const { return m_objects.size(); }

private:
    std::vector<Ref*> m_objects;
};

// Two-phase creation helper: new T, init(), autorelease; null when init fails.
#define ENGINE_CREATE_FUNC(T)              \
    static T* create() {                   \
        T* obj = new (std::nothrow) T();   \
        if (obj && obj->init()) {          \
            obj->autorelease();            \
            return obj;                    \
        }                                  \
        delete obj;                        \
        return nullptr;                    \
    }

}  // namespace engine
