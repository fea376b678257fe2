/*
 * Translates JSON from one member layout to another, reading a source and writing a destination
 * through pointers. The copy methods write nothing when the source lacks the member, so absent
 * input leaves the destination as it was. map_child and add_array_item return Mappers over nested
 * values, so a caller can descend both trees together. With a null destination, writes are dropped
 * without an error.
 */
#include "Mapper.h"

#include "JSON/ValueText.h"

#include <cstring>

namespace corvanti { namespace control {

JsonBools false_true_pair(const Json::Value& falseValue, const Json::Value& trueValue)
{
    return JsonBools(falseValue, trueValue);
}

const JsonBools old_bools = false_true_pair(Json::Value("false"), Json::Value("true"));
const JsonBools new_bools = false_true_pair(Json::Value(false), Json::Value(true));

namespace {

const Json::Value* Find(const Json::Value* object, const char* key)
{
    if (!object || !object->isObject())
        return nullptr;
    // Looks up without inserting. A member that holds null is still found, so has() is true for
    // it.
    return object->find(key, key + std::strlen(key));
}

// Whether the value's text is exactly the expected one; a string is compared in place.
bool TextEquals(const Json::Value& value, const std::string& expected)
{
    if (value.isString()) {
        const char* begin = nullptr;
        const char* end = nullptr;
        if (!value.getString(&begin, &end) || !begin)
            return expected.empty();
        return static_cast<size_t>(end - begin) == expected.size() &&
               std::memcmp(begin, expected.data(), expected.size()) == 0;
    }
    return JSON::AnyValueText(value) == expected;
}

}

Mapper::Mapper(const Json::Value* source, Json::Value* destination)
    : m_source(source), m_destination(destination)
{
}

bool Mapper::has(const char* from) const
{
    return Find(m_source, from) != nullptr;
}

// The reference points into the source or to the shared null value, so it must not be used after
// the source is gone.
const Json::Value& Mapper::get(const char* from) const
{
    const Json::Value* found = Find(m_source, from);
    return found ? *found : Json::Value::nullSingleton();
}

const Json::Value& Mapper::source() const
{
    return m_source ? *m_source : Json::Value::nullSingleton();
}

void Mapper::set(const char* to, const Json::Value& value)
{
    set(to, Json::Value(value));
}

void Mapper::set(const char* to, Json::Value&& value)
{
    if (!m_destination)
        return;
    // Indexing by key turns a null destination into an object; an array or scalar cannot be
    // indexed so and is left alone.
    if (!m_destination->isObject() && !m_destination->isNull())
        return;
    (*m_destination)[to].swap(value);
}

void Mapper::copy(const char* to, const char* from)
{
    if (const Json::Value* found = Find(m_source, from))
        set(to, *found);
}

void Mapper::copy(const char* to, const char* from, const ValueTable& table)
{
    const Json::Value* found = Find(m_source, from);
    if (!found)
        return;
    // A container's text never names an entry: skip writing it out.
    if (found->isObject() || found->isArray())
        return;
    auto entry = table.find(JSON::AnyValueText(*found));
    // A value that the table does not list is dropped, not copied as it is.
    if (entry != table.end())
        set(to, Json::Value(entry->second));
}

// Numbers are true when non-zero, so 2 is true. Of the strings just "true" counts: "True" and "1"
// are false.
bool Mapper::ReadBool(const Json::Value& value)
{
    switch (value.type()) {
    case Json::nullValue:
        return false;
    case Json::booleanValue:
        return value.asBool();
    case Json::intValue:
        return value.asLargestInt() != 0;
    case Json::uintValue:
        return value.asLargestUInt() != 0;
    case Json::realValue:
        return value.asDouble() != 0.0;
    case Json::stringValue: {
        const char* begin = nullptr;
        const char* end = nullptr;
        value.getString(&begin, &end);
        return begin && end - begin == 4 && std::memcmp(begin, "true", 4) == 0;
    }
    default:
        return false;
    }
}

void Mapper::copy_bool(const char* to, const char* from, const JsonBools& bools)
{
    // A missing member writes nothing, whereas one holding null writes the false value.
    if (const Json::Value* found = Find(m_source, from))
        set(to, ReadBool(*found) ? bools.second : bools.first);
}

void Mapper::copy_equal(const char* to, const char* from, const std::string& expected, const JsonBools& bools)
{
    if (const Json::Value* found = Find(m_source, from))
        set(to, TextEquals(*found, expected) ? bools.second : bools.first);
}

Mapper Mapper::map_child(const char* to, const char* from, const Json::Value& init)
{
    const Json::Value* child = Find(m_source, from);
    // The target is still created from init; copies through the returned Mapper then find no
    // source members.
    if (!child)
        child = &Json::Value::nullSingleton();
    if (!m_destination || (!m_destination->isObject() && !m_destination->isNull()))
        return Mapper(child, nullptr);
    Json::Value& target = (*m_destination)[to];
    // Replaces whatever stood under this name. The returned Mapper points at this member, which
    // must stay in place while it is used.
    target = init;
    return Mapper(child, &target);
}

std::optional<Mapper> Mapper::map_opt_child(const char* to, const char* from, const Json::Value& init)
{
    const Json::Value* child = Find(m_source, from);
    // Unlike map_child, this leaves the destination untouched unless the source member is an
    // object.
    if (!child || !child->isObject())
        return std::nullopt;
    return map_child(to, from, init);
}

// Keeps the address of item, which must therefore outlive the returned Mapper.
Mapper Mapper::add_array_item(const Json::Value& item)
{
    if (!m_destination || (!m_destination->isArray() && !m_destination->isNull()))
        return Mapper(&item, nullptr);
    Json::Value& element = m_destination->append(Json::Value(Json::objectValue));
    return Mapper(&item, &element);
}

// The base receives the address of m_root before m_root is constructed, so its constructor may
// store the pointer but not use it.
RootMapper::RootMapper(const Json::Value& source)
    : Mapper(&source, &m_root), m_root(Json::objectValue)
{
}

} }
