#pragma once

#include "AppDelegate.h"

class DXAuthorization;

// The privileged part of uninstalling: the administrator's consent once, the local service's
// uninstall script through the privileged helper, then the client's own package, which fails
// when this program does not run from it.
AppDelegate::UninstallResult runUninstall();
AppDelegate::UninstallResult runUninstall(DXAuthorization& authorization);
