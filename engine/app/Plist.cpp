/*
 * Builds a PlistValue tree from property list XML and converts single values to numbers or text.
 * parseFile loads the bytes and parseData runs the SAX parser, whose callbacks drive PlistBuilder.
 * Containers get their place in the tree at the start tag, so that children can attach to them,
 * and scalars at the end tag, when their text is complete. Errors raised in the callbacks are
 * remembered in the builder and checked after parsing.
 */
#include "app/Plist.h"

#include <cstdlib>
#include <cstring>
#include <sstream>

#include "app/FileUtils.h"
#include "app/SAXParser.h"

namespace engine {

double PlistValue::asNumber(double fallback) const {
    switch (type) {
        case Type::NUMBER: return number;
        case Type::BOOLEAN: return boolean ? 1 : 0;
        case Type::STRING: {
            const char* begin = string.c_str();
            char* end = nullptr;
            double v = std::strtod(begin, &end);
            // strtod stops at the first character it can't use, so "12px" gives 12, while "abc"
            // consumes nothing and gives the fallback.
            return end != begin ? v : fallback;
        }
        default: return fallback;
    }
}

std::string PlistValue::asString(const std::string& fallback) const {
    switch (type) {
        case Type::STRING: return string;
        case Type::BOOLEAN: return boolean ? "true" : "false";
        case Type::NUMBER: {
            std::ostringstream out;
            // Default stream formatting keeps six significant digits: 0.5 gives "0.5" and 1234567
            // gives "1.23457e+06".
            out << number;
            return out.str();
        }
        default: return fallback;
    }
}

// The result points into this value's own dict, so it must not be used after this value is
// destroyed.
const PlistValue* PlistValue::find(const std::string& key) const {
    if (type != Type::DICT) return nullptr;
    auto it = dict.find(key);
    return it == dict.end() ? nullptr : &it->second;
}

namespace {

// The top of m_stack is the innermost open container, and an empty stack means the document's top
// level. The builder writes straight into the caller's root, which must outlive it.
class PlistBuilder : public SAXDelegator {
public:
    explicit PlistBuilder(PlistValue& root) : m_root(root) {}

    // A document that held no value at all also counts as failed.
    bool failed() const { return m_failed || !m_haveRoot; }

    void startElement(void*, const char* name, const char**) override {
        if (m_failed) return;
        if (++m_elements > Plist::kMaxElements) return fail();
        // Drops the whitespace between tags so it doesn't end up in the next value's text.
        m_text.clear();
        if (std::strcmp(name, "plist") == 0) return;
        if (std::strcmp(name, "dict") == 0 || std::strcmp(name, "array") == 0) {
            if (int(m_stack.size()) >= Plist::kMaxDepth) return fail();
            // Uses up the pending key now, before keys inside the new container overwrite m_key.
            PlistValue* slot = newSlot();
            if (!slot) return;
            slot->type = name[0] == 'd' ? PlistValue::Type::DICT : PlistValue::Type::ARRAY;
            m_stack.push_back(slot);
        }
    }

    void endElement(void*, const char* name) override {
        if (m_failed) return;
        if (std::strcmp(name, "plist") == 0) return;
        if (std::strcmp(name, "dict") == 0 || std::strcmp(name, "array") == 0) {
            if (m_stack.empty()) return fail();
            m_stack.pop_back();
            return;
        }
        if (std::strcmp(name, "key") == 0) {
            if (m_stack.empty() || m_stack.back()->type != PlistValue::Type::DICT) return fail();
            m_key = m_text;
            m_haveKey = true;
            return;
        }
        PlistValue value;
        // Dates and data stay as their raw text; nothing is decoded.
        if (std::strcmp(name, "string") == 0 || std::strcmp(name, "date") == 0 || std::strcmp(name, "data") == 0) {
            value.type = PlistValue::Type::STRING;
            value.string = m_text;
        } else if (std::strcmp(name, "real") == 0 || std::strcmp(name, "integer") == 0) {
            value.type = PlistValue::Type::NUMBER;
            value.number = std::strtod(m_text.c_str(), nullptr);
        } else if (std::strcmp(name, "true") == 0 || std::strcmp(name, "false") == 0) {
            value.type = PlistValue::Type::BOOLEAN;
            value.boolean = name[0] == 't';
        } else {
            return;  // unknown elements are skipped
        }
        // The slot is requested only for a recognised element, so an unknown one neither uses up
        // the key nor adds an array element.
        if (PlistValue* slot = newSlot()) *slot = std::move(value);
        m_text.clear();
    }

    void textHandler(void*, const char* text, int length) override {
        if (m_failed || length <= 0) return;
        // A parser may deliver one text in several pieces, so the limit applies to the accumulated
        // length and is tested before appending.
        if (m_text.size() + size_t(length) > Plist::kMaxText) return fail();
        m_text.append(text, size_t(length));
    }

private:
    // There is no way back from a failure: the callbacks return early from then on, leaving the
    // tree as it is until parseData clears it.
    void fail() { m_failed = true; }

    // Where the next value goes: the root, the next array element, or the dict member named by the last key.
    PlistValue* newSlot() {
        if (m_stack.empty()) {
            // Only one top-level value is accepted.
            if (m_haveRoot) {
                fail();
                return nullptr;
            }
            m_haveRoot = true;
            return &m_root;
        }
        PlistValue* parent = m_stack.back();
        if (parent->type == PlistValue::Type::ARRAY) {
            // Growth may move earlier elements, but those are already closed and no longer on
            // m_stack.
            parent->array.emplace_back();
            return &parent->array.back();
        }
        if (!m_haveKey) {
            fail();
            return nullptr;
        }
        // A key serves one value; a second value without a new key fails.
        m_haveKey = false;
        return &parent->dict[m_key];
    }

    PlistValue& m_root;
    std::vector<PlistValue*> m_stack;  // open containers (pointers stay valid: only the innermost grows)
    std::string m_text, m_key;
    bool m_haveKey = false, m_haveRoot = false, m_failed = false;
    size_t m_elements = 0;
};

}  // namespace

bool Plist::parseData(const char* data, size_t length, PlistValue& root) {
    root = PlistValue();
    PlistBuilder builder(root);
    SAXParser parser;
    parser.init("UTF-8");
    parser.setDelegator(&builder);
    // Well-formed XML can still break the builder's rules, so both results count. The reset keeps
    // a half-built tree from the caller.
    if (!parser.parse(data, length) || builder.failed()) {
        root = PlistValue();
        return false;
    }
    return true;
}

bool Plist::parseFile(const std::string& filename, PlistValue& root) {
    std::vector<unsigned char> data;
    // An unreadable file leaves `root` untouched, whereas a parse failure resets it.
    if (!FileUtils::getInstance()->readFile(filename, data)) return false;
    return parseData(reinterpret_cast<const char*>(data.data()), data.size(), root);
}

}  // namespace engine
