#pragma once

#include <QString>

// Compares two version texts in which every run of digits counts by its numeric value
// ("1.10" is newer than "1.9", "2.010" equals "2.10"); other characters compare one by one.
// Negative, zero or positive as a is older than, equal to or newer than b.
int DXCompareVersions(const QString& a, const QString& b);
