// Typed custom events. Every event name is declared once, with the type of its payload:
//
//   EventDecl<void>              no payload (null)
//   EventDecl<int>               an integer carried in the pointer
//   EventDecl<const T*>          a pointer to T (const char* for a text), valid during the dispatch
//   EventDecl<Unread<A, B...>>   posted with an A* or a B*; listeners get nothing, so no listener can
//                                read it as the wrong one
//
// Listening goes through an EventListeners set with a handler of the declared type, so a handler
// for another payload type does not compile; the set removes exactly its own listeners (an incoming
// screen's listeners of the same name survive an outgoing screen's exit during a transition).
//
// Dispatch() is main-thread only. Post() may be called from any thread: the payload copy travels
// with the function queued on the scheduler's main-thread queue and is freed after the dispatch.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/Director.h"
#include "base/EventCustom.h"
#include "base/EventDispatcher.h"
#include "base/EventListener.h"
#include "base/Scheduler.h"

namespace events {

// A payload of one of several record types that listeners must not read.
template <typename... Kinds>
struct Unread {};

template <typename P>
struct EventDecl {
    using Payload = P;
    const char* name;
};

namespace detail {

template <typename P>
struct Payload;

template <>
struct Payload<void> {
    using Handler = std::function<void()>;
    static void Call(const Handler& h, void*) { h(); }
};

template <>
struct Payload<int> {
    using Handler = std::function<void(int)>;
    static void Call(const Handler& h, void* data) { h(static_cast<int>(reinterpret_cast<intptr_t>(data))); }
    static void* Wrap(int value) { return reinterpret_cast<void*>(static_cast<intptr_t>(value)); }
};

template <typename T>
struct Payload<const T*> {
    using Handler = std::function<void(const T*)>;
    static void Call(const Handler& h, void* data) { h(static_cast<const T*>(data)); }
};

template <typename... Kinds>
struct Payload<Unread<Kinds...>> {
    using Handler = std::function<void()>;
    static void Call(const Handler& h, void*) { h(); }
    template <typename T>
    static constexpr bool Carries() {
        return (std::is_same<T, Kinds>::value || ...);
    }
};

inline void RawDispatch(const char* name, void* data) {
    engine::Director::getInstance()->getEventDispatcher()->dispatchCustomEvent(name, data);
}

// Runs on the main thread, keeping `copy` alive until the dispatch has returned.
template <typename T>
void RawPost(const char* name, std::shared_ptr<T> copy) {
    engine::Director::getInstance()->getScheduler()->performFunctionInMainThread([name, copy]() mutable {
        RawDispatch(name, const_cast<void*>(static_cast<const void*>(copy.get())));
        copy.reset();
    });
}

}  // namespace detail

template <typename P>
using Handler = typename detail::Payload<P>::Handler;

// --- Dispatch on the main thread -------------------------------------------------------------------

inline void Dispatch(const EventDecl<void>& e) { detail::RawDispatch(e.name, nullptr); }
inline void Dispatch(const EventDecl<int>& e, int value) { detail::RawDispatch(e.name, detail::Payload<int>::Wrap(value)); }
template <typename T>
void Dispatch(const EventDecl<const T*>& e, const T* payload) {
    detail::RawDispatch(e.name, const_cast<void*>(static_cast<const void*>(payload)));
}
template <typename T, typename... Kinds>
void Dispatch(const EventDecl<Unread<Kinds...>>& e, const T* payload) {
    static_assert(detail::Payload<Unread<Kinds...>>::template Carries<T>(), "this event does not carry that type");
    detail::RawDispatch(e.name, const_cast<void*>(static_cast<const void*>(payload)));
}

// --- Post from any thread --------------------------------------------------------------------------

inline void Post(const EventDecl<void>& e) { detail::RawPost<int>(e.name, nullptr); }
inline void Post(const EventDecl<int>& e, int value) {
    const char* name = e.name;
    engine::Director::getInstance()->getScheduler()->performFunctionInMainThread(
        [name, value] { detail::RawDispatch(name, detail::Payload<int>::Wrap(value)); });
}
template <typename T>
void Post(const EventDecl<const T*>& e, std::unique_ptr<T> copy) {
    detail::RawPost(e.name, std::shared_ptr<T>(std::move(copy)));
}
// A text: the copy is a std::string whose characters the listeners see.
inline void Post(const EventDecl<const char*>& e, std::string text) {
    auto copy = std::make_shared<std::string>(std::move(text));
    const char* name = e.name;
    engine::Director::getInstance()->getScheduler()->performFunctionInMainThread([name, copy]() mutable {
        detail::RawDispatch(name, const_cast<char*>(copy->c_str()));
        copy.reset();
    });
}
template <typename T, typename... Kinds>
void Post(const EventDecl<Unread<Kinds...>>& e, std::unique_ptr<T> copy) {
    static_assert(detail::Payload<Unread<Kinds...>>::template Carries<T>(), "this event does not carry that type");
    detail::RawPost(e.name, std::shared_ptr<T>(std::move(copy)));
}

// --- Listening -------------------------------------------------------------------------------------

// A screen's custom-event listeners. Main-thread only.
class EventListeners {
public:
    EventListeners() = default;
    EventListeners(const EventListeners&) = delete;
    EventListeners& operator=(const EventListeners&) = delete;
    ~EventListeners() { RemoveAll(); }

    template <typename P>
    void Listen(const EventDecl<P>& e, Handler<P> handler) {
        auto* listener = engine::EventListenerCustom::create(
            e.name, [handler = std::move(handler)](engine::EventCustom* event) {
                detail::Payload<P>::Call(handler, event ? event->getUserData() : nullptr);
            });
        if (!listener) return;
        listener->retain();
        engine::Director::getInstance()->getEventDispatcher()->addEventListenerWithFixedPriority(listener, 1);
        m_listeners.push_back(listener);
    }

    // Removes every listener this set added; safe inside one of their handlers.
    void RemoveAll() {
        std::vector<engine::EventListenerCustom*> listeners;
        listeners.swap(m_listeners);
        engine::EventDispatcher* dispatcher = engine::Director::getInstance()->getEventDispatcher();
        for (engine::EventListenerCustom* l : listeners) {
            dispatcher->removeEventListener(l);
            l->release();
        }
    }

    size_t Count() const { return m_listeners.size(); }

private:
    std::vector<engine::EventListenerCustom*> m_listeners;  // retained while held
};

}  // namespace events
