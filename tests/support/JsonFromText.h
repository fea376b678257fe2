#pragma once

#include <gtest/gtest.h>
#include <json/json.h>

#include <memory>
#include <string>

// JSON text (a test's literal or what a program wrote) as a value, its comments dropped; text
// that is not JSON fails the test and gives null.
inline Json::Value JsonFromText(const std::string& text)
{
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value value;
    std::string errors;
    if (!reader->parse(text.data(), text.data() + text.size(), &value, &errors)) {
        ADD_FAILURE() << "not JSON: " << text << ": " << errors;
        return Json::Value();
    }
    return value;
}
