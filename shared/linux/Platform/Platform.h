#pragma once

#include <string>
#include <sys/types.h>

namespace Json { class Value; }

// Facts about the product and the machine it runs on. Problems go to the standard error
// stream with the prefix "platform: ".

namespace corvanti { namespace Platform {

// "<CFBundleShortVersionString>.<CFBundleVersion>" of the embedded information dictionary
// (else the resource folder's), or "0"; computed once per process.
std::string GetProductVersion();

// The user agent of web requests: "Corvanti/<version> (Macintosh; Intel Mac OS X)". The web
// service knows clients by this text, so it stays as the service expects it.
std::string GetUserAgent();

// The "platform" that the web service expects from this client: "OSX".
std::string GetSystemType();

// The user of the active session on the first of logind's seats that has one (the person at
// this machine's display or console), or "root" when there is none, or no seat at all.
std::string GetConsoleUser();

bool IsLaunchedAsRoot();

// The rules behind the functions above, for a given dictionary, version or user id.
std::string ProductVersionFromInfo(const Json::Value* info);
std::string UserAgentForVersion(const std::string& version);
// The account name of a user id; empty when the id has none.
std::string UserName(uid_t uid);

} }
