// Small helpers over rapidjson for the simulator: a writer that builds a text, and type-checked
// readers for untrusted documents (control requests).
#pragma once

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <string>

namespace sim {

using JsonWriter = rapidjson::Writer<rapidjson::StringBuffer>;

inline void jsonKeyInt(JsonWriter& w, const char* key, long long v) { w.Key(key); w.Int64(v); }
inline void jsonKeyStr(JsonWriter& w, const char* key, const std::string& v) {
    w.Key(key);
    w.String(v.c_str(), static_cast<rapidjson::SizeType>(v.size()));
}

// Readers: true and the value when the member exists with the right type; the output is untouched otherwise.
inline bool jsonInt(const rapidjson::Value& obj, const char* key, int* out) {
    if (!obj.IsObject()) return false;
    auto it = obj.FindMember(key);
    if (it == obj.MemberEnd() || !it->value.IsInt()) return false;
    *out = it->value.GetInt();
    return true;
}
inline bool jsonInt64(const rapidjson::Value& obj, const char* key, long long* out) {
    if (!obj.IsObject()) return false;
    auto it = obj.FindMember(key);
    if (it == obj.MemberEnd() || !it->value.IsInt64()) return false;
    *out = it->value.GetInt64();
    return true;
}
inline bool jsonBool(const rapidjson::Value& obj, const char* key, bool* out) {
    if (!obj.IsObject()) return false;
    auto it = obj.FindMember(key);
    if (it == obj.MemberEnd() || !it->value.IsBool()) return false;
    *out = it->value.GetBool();
    return true;
}
inline bool jsonStr(const rapidjson::Value& obj, const char* key, std::string* out, size_t maxBytes) {
    if (!obj.IsObject()) return false;
    auto it = obj.FindMember(key);
    if (it == obj.MemberEnd() || !it->value.IsString()) return false;
    out->assign(it->value.GetString(), std::min<size_t>(it->value.GetStringLength(), maxBytes));
    return true;
}
inline const rapidjson::Value* jsonMember(const rapidjson::Value& obj, const char* key) {
    if (!obj.IsObject()) return nullptr;
    auto it = obj.FindMember(key);
    return it == obj.MemberEnd() ? nullptr : &it->value;
}

}  // namespace sim
