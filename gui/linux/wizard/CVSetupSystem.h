#pragma once

#include "wizard/DXAuthorization.h"

#include <QString>

// What the start-up setup needs of the system: the installed packages, the packages and scripts
// that the application carries, and administrator runs with the authorisation obtained once.
// Called on the main thread, except obtainAuthorization and installCorvantiPackage, which the
// installation calls on a background thread; the steps never overlap.
class CVSetupSystem
{
public:
    virtual ~CVSetupSystem() = default;

    virtual bool isPackageInstalledWithID(const QString& identifier) = 0;
    virtual bool isCorvantiPackageInstalled(const QString& name) = 0;
    // The carried package's file; empty when the application carries none.
    virtual QString bundledPackagePath(const QString& name) = 0;
    // The old driver's removal script among the resources; empty when there is none.
    virtual QString driverRemovalScriptPath() = 0;

    virtual DXAuthorization::Outcome obtainAuthorization() = 0;
    virtual void releaseAuthorization() = 0;
    // The script found by driverRemovalScriptPath, which the helper runs from there alone.
    virtual int runDriverRemovalScript() = 0;
    virtual bool installCorvantiPackage(const QString& name) = 0;
};

// The real system: Debian's packages through DXHelper, the helper through pkexec.
class DXSetupSystem : public CVSetupSystem
{
public:
    DXSetupSystem() = default;
    explicit DXSetupSystem(QStringList launcher, QString helperPath)
        : m_authorization(std::move(launcher), std::move(helperPath))
    {
    }

    bool isPackageInstalledWithID(const QString& identifier) override;
    bool isCorvantiPackageInstalled(const QString& name) override;
    QString bundledPackagePath(const QString& name) override;
    QString driverRemovalScriptPath() override;
    DXAuthorization::Outcome obtainAuthorization() override { return m_authorization.obtain(); }
    void releaseAuthorization() override { m_authorization.release(); }
    int runDriverRemovalScript() override;
    bool installCorvantiPackage(const QString& name) override;

private:
    DXAuthorization m_authorization;
};
