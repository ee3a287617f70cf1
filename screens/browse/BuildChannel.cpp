/*
 * Reads the version table on each call and compares exactly, case included; a missing table, value
 * or argument is no match.
 */
#include "BuildChannel.h"

#include <cstring>

#include "XMLParser.h"

namespace browse {

bool BuildChannelIs(const char* channel) {
    shell::XMLParser* table = shell::XMLParser::parseWithFile("version.xml", "version/");
    const char* value = table ? table->getString("channel") : nullptr;
    return value && channel && std::strcmp(value, channel) == 0;
}

}  // namespace browse
