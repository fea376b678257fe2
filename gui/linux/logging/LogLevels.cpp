/*
 * Looks a level name up in a fixed table whose masks are cumulative (info is 1 + 2 + 4 = 7), with
 * the info row's values as fallback.
 */
#include "logging/LogLevels.h"

LogLevels LogLevelsForName(const QString& name)
{
    struct Row
    {
        const char* name;
        LogLevels levels;
    };
    static const Row kTable[] = {
        {"off", {0, 0}},     {"error", {1, 1}},  {"warning", {3, 2}},
        {"info", {7, 3}},    {"debug", {15, 4}}, {"verbose", {31, 5}},
    };
    for (const Row& row : kTable) {
        if (name == QLatin1String(row.name))
            return row.levels;
    }
    return {7, 3};
}
