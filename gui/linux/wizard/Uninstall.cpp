#include "wizard/Uninstall.h"

#include "GuiLog.h"
#include "wizard/DXAuthorization.h"
#include "wizard/DXHelper.h"

#include <QCoreApplication>

namespace {

// Installed by the local service's package (under the dpkg root in use); the helper runs nothing
// else under this name.
const char* const kServiceUninstallScript = "/Library/Frameworks/Corvanti.framework/Resources/uninstall.sh";
const char* const kClientPackage = "corvanti";

bool RunsFromInstalledPackage()
{
    return QCoreApplication::applicationDirPath() == QLatin1String("/usr/bin")
        && DXHelper::isPackageInstalledWithID(QLatin1String(kClientPackage));
}

} // namespace

AppDelegate::UninstallResult runUninstall()
{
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
    if (DXHelper::runServiceUninstallScript(DXHelper::dpkgRoot() + QLatin1String(kServiceUninstallScript), authorization) != 0)
        return {Failure::UninstallScript, 0};
    if (!RunsFromInstalledPackage()) {
        CVLogInfo("uninstall: this program does not run from the installed package; it stays in place");
        return {};
    }
    if (DXHelper::removeClientPackage(authorization) != 0)
        return {Failure::RemoveApplication, 0};
    return {};
}
