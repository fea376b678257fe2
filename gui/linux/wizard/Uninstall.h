#pragma once

#include "AppDelegate.h"

class DXAuthorization;

// The privileged part of uninstalling: the administrator's consent once, the local service's
// uninstall script through the privileged helper, then the client's own package when this
// program runs from it (otherwise a logged skip). The script is looked for under the package
// layer's dpkg root, where the local service's package put it.
AppDelegate::UninstallResult runUninstall();
AppDelegate::UninstallResult runUninstall(DXAuthorization& authorization);
