// One analytics hit: a value slot for every parameter, and the typed hits the screens send.
// A hit is made with new, filled on the engine thread and then handed to the Sender, which owns it.
#pragma once

#include <cstdint>
#include <string>

#include "Params.h"

namespace GoogleAnalytics {

struct HitParam {
    PARAM id;
    int type;          // PARAM_TYPE of id
    const char* name;  // wire name
    bool set = false;  // false until a value is given
    std::string text;
    int32_t integer = 0;
    double currency = 0;
    bool boolean = false;
};

class Hit {
public:
    Hit();
    virtual ~Hit() = default;

    // Each stores the value in the matching field and marks the parameter set. An id outside the
    // enumeration is ignored.
    void SetParam(PARAM id, const char* value);
    void SetParam(PARAM id, const std::string& value) { SetParam(id, value.c_str()); }
    void SetParam(PARAM id, int32_t value);
    void SetParam(PARAM id, double value);
    void SetParam(PARAM id, bool value);

    bool IsSet(PARAM id) const;
    const HitParam& Param(PARAM id) const { return m_params[id]; }

    // The form body: every set parameter in enumeration order, "name=value" joined by "&"; text
    // percent-encoded, integers "%d", currency "%f", booleans "1" or "0".
    std::string Encode() const;

private:
    HitParam m_params[PARAM_COUNT];
};

class PageViewHit : public Hit {
public:
    void SetPageViewParam(const char* title);
};

class ScreenViewHit : public Hit {
public:
    void SetScreenViewParam(const char* screenName);
};

class EventHit : public Hit {
public:
    void SetEventParam(const char* category, const char* action, const char* label, int32_t value);
};

class SocialHit : public Hit {
public:
    void SetSocialParam(const char* network, const char* action, const char* target);
};

class ExceptionHit : public Hit {
public:
    void SetExceptionParam(const char* description, bool fatal);
};

// Percent-encoding for form values: A-Z a-z 0-9 - . _ ~ kept, every other byte %XX (upper case).
std::string FormEncode(const std::string& text);

}  // namespace GoogleAnalytics
