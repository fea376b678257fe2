#pragma once

#include "AppDelegate.h"

// The privileged part of uninstalling: the administrator's consent once, the local service's
// uninstall script through the privileged helper, then the client's own package when this
// program runs from it (otherwise a logged skip).
AppDelegate::UninstallResult runUninstall();
