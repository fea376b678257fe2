#include "JSON/StyledText.h"

#include <json/writer.h>

#include <memory>
#include <ostream>
#include <streambuf>
#include <string>

namespace corvanti { namespace JSON {

namespace {

// A buffer kept past this size would hold the memory of one rare huge message for good.
constexpr size_t kKeptCapacity = 256 * 1024;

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

}

const std::string& StyledText(const Json::Value& value)
{
    thread_local std::string text;
    if (text.capacity() > kKeptCapacity)
        std::string().swap(text);
    text.clear();
    // As toStyledString: the default builder's writer, a line break before a leading comment
    // and one at the end.
    if (value.hasComment(Json::commentBefore))
        text += '\n';
    AppendingBuffer buffer(text);
    std::ostream stream(&buffer);
    const std::unique_ptr<Json::StreamWriter> writer(Json::StreamWriterBuilder().newStreamWriter());
    writer->write(value, &stream);
    text += '\n';
    return text;
}

} }
