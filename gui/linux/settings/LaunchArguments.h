#pragma once

#include <QStringList>

// The process's arguments (the program's name first) ask to skip the start-up setup: at least
// two of them, and the first after the program's name is exactly "--no-setup".
bool LaunchSkipsSetup(const QStringList& processArguments);
