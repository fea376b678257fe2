#pragma once

#include <set>
#include <string>

// The package files that the application carries: "<name>.deb" for the "name" of every entry of
// "Installers" in Info.json of the open resource folder (checked as root's alone). False with
// problem when Info.json cannot be read or parsed.
bool ReadInstallerFiles(int resourceFolder, const std::string& resourcePath, std::set<std::string>& files, std::string& problem);
