/*
 * Implements the calls that an object answers through its object interface, plus the checks on
 * interface lists at creation. Each call finds its Object again through fromItf, rejects bad
 * arguments and leaves the kind-specific part to the virtual onRealize or onGetInterface. An
 * object starts unrealized, and GetInterface refuses to hand anything out until Realize has
 * succeeded.
 */
#include "SLObject.h"

#include <SLES/OpenSLES_Android.h>

namespace sles {

const SLObjectItf_ Object::kTable = {&Object::Realize, &Object::GetState, &Object::GetInterface,
                                     &Object::Destroy};

Object::Object(Kind kind) : m_objectSlot{&kTable, this}, m_kind(kind) {}

Object* Object::fromItf(SLObjectItf itf) {
    // The table address serves as a type tag: a play or volume interface points at another table,
    // so it gives null here instead of a wrongly cast owner.
    if (!itf || *itf != &kTable) return nullptr;
    return ownerOf<Object>(itf);
}

SLresult Object::Realize(SLObjectItf self, SLboolean async) {
    Object* o = fromItf(self);
    if (!o) return SL_RESULT_PARAMETER_INVALID;
    if (async != SL_BOOLEAN_FALSE) return SL_RESULT_FEATURE_UNSUPPORTED;
    if (o->m_state == SL_OBJECT_STATE_REALIZED) return SL_RESULT_PRECONDITIONS_VIOLATED;
    const SLresult r = o->onRealize();
    // A failed onRealize leaves the object unrealized, so the caller may try Realize again or
    // destroy it.
    if (r == SL_RESULT_SUCCESS) o->m_state = SL_OBJECT_STATE_REALIZED;
    return r;
}

SLresult Object::GetState(SLObjectItf self, SLuint32* pState) {
    Object* o = fromItf(self);
    if (!o || !pState) return SL_RESULT_PARAMETER_INVALID;
    *pState = o->m_state;
    return SL_RESULT_SUCCESS;
}

SLresult Object::GetInterface(SLObjectItf self, const SLInterfaceID iid, void* pInterface) {
    Object* o = fromItf(self);
    if (!o || !iid || !pInterface) return SL_RESULT_PARAMETER_INVALID;
    if (o->m_state != SL_OBJECT_STATE_REALIZED) return SL_RESULT_PRECONDITIONS_VIOLATED;
    if (iid == SL_IID_OBJECT) {
        *static_cast<SLObjectItf*>(pInterface) = self;
        return SL_RESULT_SUCCESS;
    }
    return o->onGetInterface(iid, pInterface);
}

// An interface with another table gives null, and deleting null does nothing.
void Object::Destroy(SLObjectItf self) { delete fromItf(self); }

SLresult checkInterfaces(SLuint32 count, const SLInterfaceID* ids, const SLboolean* required,
                         const SLInterfaceID* supported, int supportedCount) {
    if (count > 0 && (!ids || !required)) return SL_RESULT_PARAMETER_INVALID;
    for (SLuint32 i = 0; i < count; ++i) {
        if (!ids[i]) return SL_RESULT_PARAMETER_INVALID;
        // The object interface counts as known even when the caller's supported list leaves it
        // out.
        bool known = ids[i] == SL_IID_OBJECT;
        for (int k = 0; k < supportedCount && !known; ++k) known = ids[i] == supported[k];
        if (!known && required[i] != SL_BOOLEAN_FALSE) return SL_RESULT_FEATURE_UNSUPPORTED;
    }
    return SL_RESULT_SUCCESS;
}

bool wasRequested(SLuint32 count, const SLInterfaceID* ids, SLInterfaceID iid) {
    for (SLuint32 i = 0; ids && i < count; ++i)
        if (ids[i] == iid) return true;
    return false;
}

}  // namespace sles

// Interface identifiers: one distinct object each, compared by address.
namespace {
const SLInterfaceID_ kNull{"null"}, kObject{"object"}, kEngine{"engine"}, kPlay{"play"},
    kVolume{"volume"}, kEffectSend{"effectsend"}, kReverb{"environmentalreverb"},
    kSimpleQueue{"androidsimplebufferqueue"};
}  // namespace

extern "C" {
// These const pointers have external linkage because the headers declare them extern first;
// without that they would be local to this file.
const SLInterfaceID SL_IID_NULL = &kNull;
const SLInterfaceID SL_IID_OBJECT = &kObject;
const SLInterfaceID SL_IID_ENGINE = &kEngine;
const SLInterfaceID SL_IID_PLAY = &kPlay;
const SLInterfaceID SL_IID_VOLUME = &kVolume;
const SLInterfaceID SL_IID_EFFECTSEND = &kEffectSend;
const SLInterfaceID SL_IID_ENVIRONMENTALREVERB = &kReverb;
const SLInterfaceID SL_IID_ANDROIDSIMPLEBUFFERQUEUE = &kSimpleQueue;
}
