/*
 * Fills the global client and device texts from the version table and the key-value store, then
 * creates the application delegate. The store must already point at the data folder when the hook
 * runs.
 */
#include "StartHook.h"

#include <string>

#include "DeviceFacts.h"
#include "FixedText.h"
#include "XMLParser.h"
#include "storage/UserDefault.h"
#include "AppDelegate.h"

namespace host {

void LoadBuildFacts() {
    shell::XMLParser* table = shell::XMLParser::parseWithFile("version.xml", "version/");
    if (!table) return;
    if (const char* channel = table->getString("channel")) shell::CopyFixedText(g_clientpid, channel);
    if (const char* version = table->getString("versioncode")) shell::CopyFixedText(g_clientversion, version);
}

void RestoreDeviceFacts() {
    engine::UserDefault* store = engine::UserDefault::getInstance();
    std::string uuid = store->getStringForKey("deviceuuid", "");
    if (!uuid.empty()) shell::CopyFixedText(g_deviceuuid, uuid.c_str());
    // Written at every start, whether or not an identifier was stored, so an earlier run's value
    // never carries over.
    store->setBoolForKey("onlycontrol", false);
}

void ArenaStartHook() {
    LoadBuildFacts();
    RestoreDeviceFacts();
    new AppDelegate();  // registers itself as the engine's application; never deleted
}

}  // namespace host
