// The app's screens, registered by class name, and the first of them handed to the delegate.
#pragma once

namespace host {

// Once, before the launch.
void RegisterScreens();

}  // namespace host
