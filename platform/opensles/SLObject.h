// Private base of the stand-in's objects. Every interface handed out is the address of a Slot's
// first member (the function table pointer), so `(*itf)->Method(itf, ...)` works as on the device
// and the implementation finds its object again from `itf` alone.
#pragma once

#include <SLES/OpenSLES.h>

namespace sles {

class Object;

struct Slot {
    const void* table;  // first member: an interface points here
    Object* owner;
};

template <class Itf>
Itf interfaceOf(Slot& slot) {
    return reinterpret_cast<Itf>(&slot.table);
}

template <class T>
T* ownerOf(const void* itf) {
    return static_cast<T*>(reinterpret_cast<const Slot*>(itf)->owner);
}

enum class Kind { Engine, OutputMix, Player };

class Object {
public:
    explicit Object(Kind kind);
    virtual ~Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    SLObjectItf self() { return interfaceOf<SLObjectItf>(m_objectSlot); }
    Kind kind() const { return m_kind; }
    bool realized() const { return m_state == SL_OBJECT_STATE_REALIZED; }

    // Looks an object up from its interface; null when it is not one of ours.
    static Object* fromItf(SLObjectItf itf);

protected:
    virtual SLresult onRealize() { return SL_RESULT_SUCCESS; }
    // Writes the interface for iid into *out, or fails with SL_RESULT_FEATURE_UNSUPPORTED.
    virtual SLresult onGetInterface(SLInterfaceID iid, void* out) = 0;

private:
    static SLresult Realize(SLObjectItf self, SLboolean async);
    static SLresult GetState(SLObjectItf self, SLuint32* pState);
    static SLresult GetInterface(SLObjectItf self, const SLInterfaceID iid, void* pInterface);
    static void Destroy(SLObjectItf self);
    static const SLObjectItf_ kTable;

    Slot m_objectSlot;
    Kind m_kind;
    SLuint32 m_state = SL_OBJECT_STATE_UNREALIZED;  // engine thread only
};

// Checks a creation request against the interfaces an object kind can have: a required unknown
// interface fails the creation, an optional one is ignored. `requested` reports whether iid was
// asked for.
SLresult checkInterfaces(SLuint32 count, const SLInterfaceID* ids, const SLboolean* required,
                         const SLInterfaceID* supported, int supportedCount);
bool wasRequested(SLuint32 count, const SLInterfaceID* ids, SLInterfaceID iid);

}  // namespace sles
