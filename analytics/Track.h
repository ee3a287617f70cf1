// The two hits the screens send, one line each: a screen view by screen name and an event
// (category, action, label, value). Both go to the process-wide sender's queue and return at once.
#pragma once

namespace GoogleAnalytics {

void SendScreenView(const char* screenName);
void SendEvent(const char* category, const char* action, const char* label, int value);

}  // namespace GoogleAnalytics
