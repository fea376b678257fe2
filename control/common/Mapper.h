#pragma once

#include <json/value.h>

#include <map>
#include <optional>
#include <string>
#include <utility>

namespace corvanti { namespace control {

// The values written for false (first) and for true (second).
typedef std::pair<Json::Value, Json::Value> JsonBools;
JsonBools false_true_pair(const Json::Value& falseValue, const Json::Value& trueValue);

// The strings "false" and "true", and the booleans false and true.
extern const JsonBools old_bools;
extern const JsonBools new_bools;

// A value table: a source value's text to the destination's string.
typedef std::map<std::string, std::string> ValueTable;

// Rebuilds an object of one vocabulary in another, key by key. The source is outside input:
// anything that is not an object has no members, so a member of the wrong type reads as
// missing and is left out of the destination; no accessor that throws is ever reached.
// Owns neither side. A Mapper without a destination writes nothing.
class Mapper
{
public:
    Mapper(const Json::Value* source, Json::Value* destination);

    // destination[to] = source[from], unchanged.
    void copy(const char* to, const char* from);
    // The source's text looked up in the table; left out when the table does not know it.
    void copy(const char* to, const char* from, const ValueTable& table);
    // The source read as a boolean (see ReadBool), written as the pair's value.
    void copy_bool(const char* to, const char* from, const JsonBools& bools);
    // The pair's true value when the source's text is exactly the expected one.
    void copy_equal(const char* to, const char* from, const std::string& expected, const JsonBools& bools);

    // destination[to] = init; maps from source[from] (null when missing) into it.
    Mapper map_child(const char* to, const char* from, const Json::Value& init);
    // As map_child when source[from] is an object; otherwise writes nothing.
    std::optional<Mapper> map_opt_child(const char* to, const char* from, const Json::Value& init);
    // Appends an empty object to the destination array and maps from item into it.
    Mapper add_array_item(const Json::Value& item);

    // destination[to] = value, whatever the source holds.
    void set(const char* to, const Json::Value& value);
    void set(const char* to, Json::Value&& value);

    // Whether the source is an object with the member.
    bool has(const char* from) const;
    // The source's member, or null when it has none.
    const Json::Value& get(const char* from) const;

    const Json::Value& source() const;
    Json::Value* destination() const { return m_destination; }

    // Null, booleans and numbers as such (a number is true when it is not 0), a string true
    // exactly when it is "true", anything else false.
    static bool ReadBool(const Json::Value& value);

private:
    const Json::Value* m_source;
    Json::Value* m_destination;
};

// A Mapper that owns its destination: an empty object to start with.
class RootMapper : public Mapper
{
public:
    explicit RootMapper(const Json::Value& source);
    RootMapper(const RootMapper&) = delete;
    RootMapper& operator=(const RootMapper&) = delete;

    const Json::Value& root() const { return m_root; }
    // Hands the built object out; the RootMapper must not be used afterwards.
    Json::Value release() { return std::move(m_root); }

private:
    Json::Value m_root;
};

} }
