/*
 * Writes a value as the indented JSON text of jsoncpp's toStyledString into a buffer that each
 * thread keeps, and for message logs masks passwords and drops the protocol's members on the way.
 * Styler does the layout itself and hands reals and non-plain text to jsoncpp's writer, whose
 * stream appends to the same string, so both kinds of output stay in order. On a comment Styler
 * gives up and the text is started again by jsoncpp, for a log message from a masked copy. Both
 * public functions return the same buffer, so a second call on a thread overwrites the first
 * result.
 */
#include "JSON/StyledText.h"

#include "JSON/PasswordMasking.h"
#include "Protocol/Node.h"

#include <json/writer.h>

#include <charconv>
#include <cstring>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>

namespace corvanti { namespace JSON {

namespace {

namespace meta = protocolv3::node::meta;

// A buffer kept past this size would hold the memory of one rare huge message for good.
constexpr size_t kKeptCapacity = 256 * 1024;

// Lets an ostream append to a string. It sets up no put area, so nothing waits in the buffer:
// single characters come through overflow, blocks through xsputn, and text appended directly to
// the string in between keeps its place.
class AppendingBuffer : public std::streambuf
{
public:
    explicit AppendingBuffer(std::string& text)
        : m_text(text)
    {
    }

protected:
    int_type overflow(int_type c) override
    {
        if (!traits_type::eq_int_type(c, traits_type::eof()))
            m_text.push_back(traits_type::to_char_type(c));
        return traits_type::not_eof(c);
    }

    std::streamsize xsputn(const char* text, std::streamsize count) override
    {
        m_text.append(text, size_t(count));
        return count;
    }

private:
    std::string& m_text;
};

// What one thread keeps: the text, a stream onto it and jsoncpp's default writer.
struct ThreadText
{
    ThreadText()
        : buffer(text)
        , stream(&buffer)
        , writer(Json::StreamWriterBuilder().newStreamWriter())
    {
    }

    // Starts a new text. clear() keeps the capacity for reuse; only a buffer grown past
    // kKeptCapacity is first swapped away, which frees its memory. A reference handed out earlier
    // now sees the new text.
    std::string& Fresh()
    {
        if (text.capacity() > kKeptCapacity)
            std::string().swap(text);
        text.clear();
        return text;
    }

    // The order matters: members are built as declared here, buffer refers to text, and stream
    // refers to buffer.
    std::string text;
    AppendingBuffer buffer;
    std::ostream stream;
    const std::unique_ptr<Json::StreamWriter> writer;
};

ThreadText& Kept()
{
    thread_local ThreadText kept;
    return kept;
}

bool HasComment(const Json::Value& value)
{
    return value.hasComment(Json::commentBefore) || value.hasComment(Json::commentAfterOnSameLine) ||
           value.hasComment(Json::commentAfter);
}

// Text that jsoncpp writes between its quotes with nothing but the two-character escapes.
bool IsPlain(const char* begin, const char* end)
{
    for (const char* p = begin; p < end; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if ((c < 0x20 && c != '\b' && c != '\f' && c != '\n' && c != '\r' && c != '\t') || c >= 0x7F)
            return false;
    }
    return true;
}

// Copies runs of unescaped characters whole: for a"b the run a is appended at the quote, then the
// escape, and plain moves on to b, which the last append writes. The text must have passed
// IsPlain, since other control characters would go out raw.
void AppendPlainQuoted(const char* begin, const char* end, std::string& out)
{
    out += '"';
    const char* plain = begin;
    for (const char* p = begin; p < end; ++p) {
        const char* escape = nullptr;
        switch (*p) {
        case '"': escape = "\\\""; break;
        case '\\': escape = "\\\\"; break;
        case '\b': escape = "\\b"; break;
        case '\f': escape = "\\f"; break;
        case '\n': escape = "\\n"; break;
        case '\r': escape = "\\r"; break;
        case '\t': escape = "\\t"; break;
        default: continue;
        }
        out.append(plain, p);
        out += escape;
        plain = p + 1;
    }
    out.append(plain, end);
    out += '"';
}

template <typename Integer>
void AppendInteger(Integer number, std::string& out)
{
    // Room for any 64-bit number: the longest, -9223372036854775808, has 20 characters, so
    // to_chars does not run out of space and its error code is not looked at.
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, number);
    out.append(digits, result.ptr);
}

bool IsProtocolMember(const char* name, const char* end)
{
    const size_t length = static_cast<size_t>(end - name);
    for (const char* member : { meta::command, meta::tag, meta::error }) {
        if (std::strlen(member) == length && std::memcmp(member, name, length) == 0)
            return true;
    }
    return false;
}

// Writes what jsoncpp's default writer writes (tabs, " : ", arrays one element a line), step
// for step with its indentation state; the leaves whose text has rules of their own (reals,
// text beyond plain ASCII) are written by that writer itself. A value with a comment makes it
// give up (false): comments are rare enough to be left to jsoncpp whole.
class Styler
{
public:
    Styler(ThreadText& kept, bool masking)
        : m_kept(kept)
        , m_out(kept.text)
        , m_masking(masking)
    {
    }

    // False leaves a partial text in the buffer, which the caller must discard. Protocol members
    // are left out at the top level only: nested objects go through Value, which passes false.
    bool Write(const Json::Value& value, bool withoutProtocolMembers)
    {
        if (HasComment(value))
            return false;
        if (withoutProtocolMembers && value.isObject())
            return Object(value, true);
        return Value(value);
    }

private:
    void NewLine()
    {
        m_out += '\n';
        m_out.append(m_depth, '\t');
    }

    // Puts a bracket on a line of its own unless that line is already started. At the root
    // m_indented is true, so no newline comes first; for a member's value it is false, so
    // {"a":{"b":1}} gets its inner brace on the line below "a".
    void WithIndent(const char* text)
    {
        if (!m_indented)
            NewLine();
        m_out += text;
        m_indented = false;
    }

    // For leaves only: the writer knows nothing of m_depth, so a container written here would be
    // indented from the left margin.
    void ByJsoncpp(const Json::Value& leaf) { m_kept.writer->write(leaf, &m_kept.stream); }

    bool Value(const Json::Value& value)
    {
        switch (value.type()) {
        case Json::nullValue:
            m_out += "null";
            return true;
        case Json::booleanValue:
            m_out += value.asBool() ? "true" : "false";
            return true;
        case Json::intValue:
            AppendInteger(value.asLargestInt(), m_out);
            return true;
        case Json::uintValue:
            AppendInteger(value.asLargestUInt(), m_out);
            return true;
        case Json::realValue:
            ByJsoncpp(value);
            return true;
        case Json::stringValue: {
            const char* begin = nullptr;
            const char* end = nullptr;
            value.getString(&begin, &end);
            if (begin && IsPlain(begin, end))
                AppendPlainQuoted(begin, end, m_out);
            else
                ByJsoncpp(value);
            return true;
        }
        case Json::arrayValue:
            return Array(value);
        case Json::objectValue:
            return Object(value, false);
        }
        return true;
    }

    bool Object(const Json::Value& object, bool withoutProtocolMembers)
    {
        bool first = true;
        for (auto it = object.begin(); it != object.end(); ++it) {
            const char* end = nullptr;
            const char* name = it.memberName(&end);
            if (withoutProtocolMembers && IsProtocolMember(name, end))
                continue;
            const Json::Value& child = *it;
            if (HasComment(child))
                return false;
            // This flag, not the iterator, decides between brace and comma, because leading
            // members may have been skipped: {"cmd":"x","z":1} opens its brace at "z" and gets no
            // stray comma.
            if (first) {
                WithIndent("{");
                ++m_depth;
                first = false;
            } else {
                m_out += ',';
            }
            if (!m_indented)
                NewLine();
            m_indented = false;
            if (IsPlain(name, end))
                AppendPlainQuoted(name, end, m_out);
            else
                ByJsoncpp(Json::Value(name, end));
            m_out += " : ";
            // An object is searched, never replaced, whatever its name.
            if (m_masking && !child.isObject() && passwords::IsMaskedName(name, end)) {
                m_out += '"';
                m_out += passwords::mask;
                m_out += '"';
            } else if (!Value(child)) {
                return false;
            }
        }
        // Nothing was written, because the object is empty or its members were all skipped.
        // m_depth was not raised either, so it must not be lowered here.
        if (first) {
            m_out += "{}";
            return true;
        }
        --m_depth;
        WithIndent("}");
        return true;
    }

    bool Array(const Json::Value& array)
    {
        const Json::ArrayIndex size = array.size();
        if (size == 0) {
            m_out += "[]";
            return true;
        }
        WithIndent("[");
        ++m_depth;
        for (Json::ArrayIndex i = 0; i < size; ++i) {
            const Json::Value& element = array[i];
            if (HasComment(element))
                return false;
            if (i > 0)
                m_out += ',';
            if (!m_indented)
                NewLine();
            // True while the element is written, so that a nested container opens on this line:
            // [[1]] puts the inner bracket right after the tab. It goes back to false afterwards,
            // so the closing bracket starts a new line even when the element was a number.
            m_indented = true;
            if (!Value(element))
                return false;
            m_indented = false;
        }
        --m_depth;
        WithIndent("]");
        return true;
    }

    ThreadText& m_kept;
    std::string& m_out;
    const bool m_masking;
    bool m_indented = true;
    size_t m_depth = 0;
};

// toStyledString's text of a value, by jsoncpp itself.
void StyleByJsoncpp(const Json::Value& value, ThreadText& kept)
{
    std::string& text = kept.Fresh();
    if (value.hasComment(Json::commentBefore))
        text += '\n';
    kept.writer->write(value, &kept.stream);
    text += '\n';
}

bool NothingLeft(const Json::Value& value)
{
    return value.isNull() || ((value.isObject() || value.isArray()) && value.empty());
}

}

const std::string& StyledText(const Json::Value& value)
{
    ThreadText& kept = Kept();
    kept.Fresh();
    if (Styler(kept, false).Write(value, false))
        kept.text += '\n';
    else
        StyleByJsoncpp(value, kept);
    return kept.text;
}

const std::string& MessageLogText(const Json::Value& message)
{
    ThreadText& kept = Kept();
    kept.Fresh();
    if (NothingLeft(message))
        return kept.text;
    if (Styler(kept, true).Write(message, true)) {
        // An object of nothing but the protocol's members leaves nothing to show.
        if (kept.text != "{}")
            kept.text += '\n';
        else
            kept.text.clear();
        return kept.text;
    }
    // A message with comments: masked and styled as a copy.
    Json::Value copy = message;
    if (copy.isObject()) {
        for (const char* member : { meta::command, meta::tag, meta::error })
            copy.removeMember(member);
    }
    MaskPasswords(copy);
    // Checked again because removing the protocol's members may have emptied the object; without
    // this a commented message would be logged as {}.
    if (NothingLeft(copy)) {
        kept.Fresh();
        return kept.text;
    }
    // The reference is to the thread's buffer, not to copy, so it stays valid after copy is
    // destroyed.
    return StyledText(copy);
}

} }
