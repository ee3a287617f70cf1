// Scoped lock over a plain mutex: locks on construction, unlocks on destruction. A null mutex
// makes both a no-op, so optional guards need no branch at the call site.
#pragma once

#include <mutex>

class CAutoLock {
public:
    explicit CAutoLock(std::mutex* mutex) : m_mutex(mutex) {
        if (m_mutex) m_mutex->lock();
    }
    ~CAutoLock() {
        if (m_mutex) m_mutex->unlock();
    }
    CAutoLock(const CAutoLock&) = delete;
    CAutoLock& operator=(const CAutoLock&) = delete;

private:
    std::mutex* m_mutex;
};
