#pragma once

#include <fstream>
#include <sstream>
#include <string>

// A file's whole text, or "<missing>" when there is none: an empty file and no file differ.
inline std::string FileText(const std::string& path)
{
    std::ifstream file(path);
    if (!file)
        return "<missing>";
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}
