/*
 * Runs the uninstall steps one after another and returns at the first that fails, with a Failure
 * value telling where it stopped. Only the two consent failures carry a code; the later ones give
 * 0. A RemoveApplication failure means that the service's script has already succeeded.
 */
#include "wizard/Uninstall.h"

#include "logging/GuiLog.h"
#include "wizard/DXAuthorization.h"
#include "wizard/DXHelper.h"

#include <QCoreApplication>

namespace {

const char* const kClientPackage = "corvanti";

// Both conditions must hold: a copy started from another folder is refused even where the package
// is installed.
bool RunsFromInstalledPackage()
{
    return QCoreApplication::applicationDirPath() == QLatin1String("/usr/bin")
        && DXHelper::isPackageInstalledWithID(QLatin1String(kClientPackage));
}

} // namespace

AppDelegate::UninstallResult runUninstall()
{
    // Lives until the call returns, so both privileged steps use the same object.
    DXAuthorization authorization;
    return runUninstall(authorization);
}

AppDelegate::UninstallResult runUninstall(DXAuthorization& authorization)
{
    using Failure = AppDelegate::UninstallResult::Failure;
    const DXAuthorization::Outcome consent = authorization.obtain();
    if (consent.status == DXAuthorization::Status::CreateFailed)
        return {Failure::AuthorizationCreate, consent.code};
    if (consent.status == DXAuthorization::Status::CopyRightsFailed)
        return {Failure::AuthorizationCopyRights, consent.code};
    if (DXHelper::runServiceUninstallScript(authorization) != 0)
        return {Failure::UninstallScript, 0};
    // Only the installed package can be removed; a program run from elsewhere is not uninstalled.
    if (!RunsFromInstalledPackage()) {
        CVLogError("uninstall: this program does not run from the installed package, so it cannot remove itself");
        return {Failure::RemoveApplication, 0};
    }
    if (DXHelper::removeClientPackage(authorization) != 0)
        return {Failure::RemoveApplication, 0};
    return {};
}
