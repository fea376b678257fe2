#pragma once

#include <QString>

// Debian's order of package versions ("[epoch:]upstream[-revision]", "~" before everything, even
// the end), as dpkg --compare-versions has it: negative when a is older than b, 0 when equal,
// positive when newer.
int compareDebianVersions(const QString& a, const QString& b);
