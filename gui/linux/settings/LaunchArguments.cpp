/*
 * Compares only the second list entry, after checking that it exists.
 */
#include "settings/LaunchArguments.h"

bool LaunchSkipsSetup(const QStringList& processArguments)
{
    return processArguments.size() >= 2 && processArguments.at(1) == QLatin1String("--no-setup");
}
