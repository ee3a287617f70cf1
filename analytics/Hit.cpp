/*
 * Gathers parameter values in an array indexed by PARAM and writes those that were set as a form
 * body. The constructor gives each slot its type and wire name, a SetParam overload fills the
 * field for its C++ type, and Encode reads the field named by the slot's type. The overload used
 * must therefore match the parameter's type. The typed hits set "t" and the fields belonging to
 * that kind of hit.
 */
#include "Hit.h"

#include <cstdio>

namespace GoogleAnalytics {

Hit::Hit() {
    for (int i = 0; i < PARAM_COUNT; ++i) {
        m_params[i].id = static_cast<PARAM>(i);
        m_params[i].type = PARAMTYPE_MAP[i];
        m_params[i].name = PARAMNAME_MAP[i];
    }
}

namespace {
// PARAM_COUNT itself is rejected, as it is one past the last slot.
bool Valid(PARAM id) { return id >= 0 && id < PARAM_COUNT; }
}  // namespace

void Hit::SetParam(PARAM id, const char* value) {
    if (!Valid(id)) return;
    // Null is stored as empty text and still counts as set, so a null title is sent as "dt=".
    m_params[id].text = value ? value : "";
    m_params[id].set = true;
}

// The slot's type is not checked: an integer given to a text parameter leaves its text as it was,
// and Encode writes that text.
void Hit::SetParam(PARAM id, int32_t value) {
    if (!Valid(id)) return;
    m_params[id].integer = value;
    m_params[id].set = true;
}

void Hit::SetParam(PARAM id, double value) {
    if (!Valid(id)) return;
    m_params[id].currency = value;
    m_params[id].set = true;
}

void Hit::SetParam(PARAM id, bool value) {
    if (!Valid(id)) return;
    m_params[id].boolean = value;
    m_params[id].set = true;
}

bool Hit::IsSet(PARAM id) const { return Valid(id) && m_params[id].set; }

std::string FormEncode(const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    // Unsigned, so that c >> 4 stays within 0-15 as an index into kHex. "a&b" becomes "a%26b",
    // which keeps "&" free as the separator.
    for (unsigned char c : text) {
        bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '.' || c == '_' || c == '~';
        if (keep) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
    return out;
}

std::string Hit::Encode() const {
    std::string payload;
    char number[64];
    for (const HitParam& p : m_params) {
        if (!p.set) continue;
        // Testing the payload rather than the index avoids a leading "&" when the first slots are
        // unset.
        if (!payload.empty()) payload += '&';
        payload += p.name;
        payload += '=';
        switch (p.type) {
            case PARAM_TYPE_INTEGER:
                std::snprintf(number, sizeof number, "%d", p.integer);
                payload += number;
                break;
            case PARAM_TYPE_CURRENCY:
                // Six decimals: 1.5 is written "1.500000". The decimal mark follows the C locale.
                std::snprintf(number, sizeof number, "%f", p.currency);
                payload += number;
                break;
            case PARAM_TYPE_BOOLEAN: payload += p.boolean ? '1' : '0'; break;
            default: payload += FormEncode(p.text); break;
        }
    }
    return payload;
}

void PageViewHit::SetPageViewParam(const char* title) {
    SetParam(PARAM_T, "pageview");
    SetParam(PARAM_DT, title);
}

void ScreenViewHit::SetScreenViewParam(const char* screenName) {
    SetParam(PARAM_T, "screenview");
    SetParam(PARAM_CD, screenName);
}

// On an otherwise empty hit, ("ui", "tap", "ok", 3) encodes to "t=event&ec=ui&ea=tap&el=ok&ev=3".
// A value of 0 is sent too, as "ev=0".
void EventHit::SetEventParam(const char* category, const char* action, const char* label, int32_t value) {
    SetParam(PARAM_T, "event");
    SetParam(PARAM_EC, category);
    SetParam(PARAM_EA, action);
    SetParam(PARAM_EL, label);
    SetParam(PARAM_EV, value);
}

void SocialHit::SetSocialParam(const char* network, const char* action, const char* target) {
    SetParam(PARAM_T, "social");
    SetParam(PARAM_SN, network);
    SetParam(PARAM_SA, action);
    SetParam(PARAM_ST, target);
}

void ExceptionHit::SetExceptionParam(const char* description, bool fatal) {
    SetParam(PARAM_T, "exception");
    SetParam(PARAM_EXD, description);
    // Set even when false, so the body then carries "exf=0".
    SetParam(PARAM_EXF, fatal);
}

}  // namespace GoogleAnalytics
