// libFuzzer target: any bytes as a string or version table, through XMLParser and the engine's
// SAX parser. Every stored text must be non-blank and every lookup safe.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "XMLParser.h"
#include "base/Ref.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    shell::XMLParser* table = shell::XMLParser::parseWithData(reinterpret_cast<const char*>(data), size);
    if (table) {
        for (const char* key : {"channel", "versioncode", "login_timeout", "", "string"}) {
            const char* text = table->getString(key);
            if (text && std::strspn(text, " \t\n") == std::strlen(text) && std::strlen(text) > 0) __builtin_trap();
        }
    }
    engine::AutoreleasePool::getInstance()->clear();
    return 0;
}
