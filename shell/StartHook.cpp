/*
 * Fills the build and device facts at start, then creates the application delegate, so the facts
 * are in place before its constructor runs. Texts from the file and the store are copied into
 * fixed buffers.
 */
#include "StartHook.h"

#include <string>

#include "DeviceFacts.h"
#include "FixedText.h"
#include "XMLParser.h"
#include "storage/UserDefault.h"

#ifdef ARENA_HAVE_APPLICATION
#include "AppDelegate.h"
#endif

namespace shell {

void LoadBuildFacts() {
    XMLParser* table = XMLParser::parseWithFile("version.xml", "version/");
    if (!table) return;
    // The text belongs to the autoreleased table, so it is copied here rather than kept by
    // pointer.
    if (const char* channel = table->getString("channel")) CopyFixedText(g_clientpid, channel);
    if (const char* version = table->getString("versioncode")) CopyFixedText(g_clientversion, version);
}

void RestoreDeviceFacts() {
    engine::UserDefault* store = engine::UserDefault::getInstance();
    std::string uuid = store->getStringForKey("deviceuuid", "");
    if (!uuid.empty()) CopyFixedText(g_deviceuuid, uuid.c_str());
    store->setBoolForKey("onlycontrol", false);
}

void ArenaStartHook() {
    LoadBuildFacts();
    RestoreDeviceFacts();
#ifdef ARENA_HAVE_APPLICATION
    new AppDelegate();  // registers itself as the engine's application; never deleted
#endif
}

}  // namespace shell
