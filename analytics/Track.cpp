/*
 * Wraps a screen view or an event in a heap-allocated hit and hands it to the shared sender, which
 * owns it even when Send fails.
 */
#include "Track.h"

#include "Hit.h"
#include "Sender.h"

namespace GoogleAnalytics {

void SendScreenView(const char* screenName) {
    auto* hit = new ScreenViewHit();
    hit->SetScreenViewParam(screenName);
    Sender::GetInstance()->Send(hit);
}

void SendEvent(const char* category, const char* action, const char* label, int value) {
    auto* hit = new EventHit();
    hit->SetEventParam(category, action, label, value);
    Sender::GetInstance()->Send(hit);
}

}  // namespace GoogleAnalytics
