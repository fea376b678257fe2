/*
 * Forwards the setup's questions and installations to DXHelper's static functions, passing along
 * the one m_authorization where administrator rights are needed, so that a permission obtained
 * earlier serves the later runs.
 */
#include "wizard/CVSetupSystem.h"

#include "wizard/DXHelper.h"

#include <QDir>
#include <QFileInfo>

bool DXSetupSystem::isPackageInstalledWithID(const QString& identifier)
{
    return DXHelper::isPackageInstalledWithID(identifier);
}

bool DXSetupSystem::isCorvantiPackageInstalled(const QString& name)
{
    return DXHelper::isCorvantiPackageInstalled(name);
}

QString DXSetupSystem::bundledPackagePath(const QString& name)
{
    return DXHelper::bundledPackagePath(name);
}

QString DXSetupSystem::driverRemovalScriptPath()
{
    const QFileInfo script(QDir(DXHelper::resourceFolder()).filePath(QStringLiteral("uninstall_dornix2_kext.sh")));
    // A folder or a missing file at that place gives the empty path.
    return script.isFile() ? script.absoluteFilePath() : QString();
}

int DXSetupSystem::runDriverRemovalScript()
{
    return DXHelper::runDriverRemovalScript(m_authorization);
}

bool DXSetupSystem::installCorvantiPackage(const QString& name)
{
    return DXHelper::installCorvantiPackage(name, m_authorization);
}
