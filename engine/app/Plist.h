// A small property-list (XML plist) reader on the SAX parser: dict, array, key, string, real,
// integer, true, false (date and data are kept as strings). Enough for particle descriptions and
// similar configuration files. Nesting, element count and text sizes are bounded; a document that
// breaks a bound or is not well-formed is refused.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace engine {

struct PlistValue {
    enum class Type { NONE, STRING, NUMBER, BOOLEAN, DICT, ARRAY };
    Type type = Type::NONE;
    std::string string;
    double number = 0;
    bool boolean = false;
    std::map<std::string, PlistValue> dict;
    std::vector<PlistValue> array;

    // Numbers, numeric strings and booleans read as numbers; anything else gives `fallback`.
    double asNumber(double fallback = 0) const;
    // Strings as they are; numbers and booleans printed; anything else gives `fallback`.
    std::string asString(const std::string& fallback = std::string()) const;
    // A member of a dict, or null.
    const PlistValue* find(const std::string& key) const;
};

class Plist {
public:
    static constexpr int kMaxDepth = 32;
    static constexpr size_t kMaxElements = 100000;
    static constexpr size_t kMaxText = 4u * 1024u * 1024u;

    // Through the file utilities' search paths. False when missing, malformed or out of bounds.
    static bool parseFile(const std::string& filename, PlistValue& root);
    static bool parseData(const char* data, size_t length, PlistValue& root);
};

}  // namespace engine
