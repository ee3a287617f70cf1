// The native start hook and its steps. The engine calls the hook once, before any application
// callback (engine::setStartHook(host::ArenaStartHook) is the host's registration).
#pragma once

namespace host {

// Steps 1-2: g_clientpid and g_clientversion from "channel" and "versioncode" of
// version/version.xml; a missing table or entry keeps the built-in value.
void LoadBuildFacts();
// Steps 3-4: g_deviceuuid from the stored "deviceuuid" (when not empty); "onlycontrol" = false.
void RestoreDeviceFacts();
// The whole hook: the steps above, then the application delegate is created (it lives for the
// rest of the process).
void ArenaStartHook();

}  // namespace host
