// Easing: wraps an interval action and reshapes its progress curve.
#pragma once

#include "2d/Action.h"

namespace engine {

class ActionEase : public ActionInterval {
public:
    void startWithTarget(Node* target) override;
    void stop() override;
    ActionInterval* getInnerAction() const { return m_inner; }
    ~ActionEase() override;

protected:
    bool initWithAction(ActionInterval* action);
    ActionInterval* m_inner = nullptr;  // retained
};

// Starts slowly: progress 1 - cos(t * pi / 2).
class EaseSineIn : public ActionEase {
public:
    static EaseSineIn* create(ActionInterval* action);
    EaseSineIn* clone() const override;
    void update(float t) override;
};

// Ends slowly: progress sin(t * pi / 2).
class EaseSineOut : public ActionEase {
public:
    static EaseSineOut* create(ActionInterval* action);
    EaseSineOut* clone() const override;
    void update(float t) override;
};

// Slow at both ends: progress (1 - cos(t * pi)) / 2.
class EaseSineInOut : public ActionEase {
public:
    static EaseSineInOut* create(ActionInterval* action);
    EaseSineInOut* clone() const override;
    void update(float t) override;
};

}  // namespace engine
