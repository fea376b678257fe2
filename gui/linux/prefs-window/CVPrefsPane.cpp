/*
 * The shared part of the preference panes: picks the bridge, builds the pane's record and reloads
 * the controls after a failed save.
 */
#include "prefs-window/CVPrefsPane.h"

#include "bridge/CorvantiDll.h"
#include "logging/GuiLog.h"
#include "Platform/ResourceFolder.h"

#include <QDir>

CVPrefsPane::CVPrefsPane(QWidget* parent)
    : QWidget(parent)
{
}

CorvantiDll* CVPrefsPane::bridge() const
{
    return m_bridge ? m_bridge : CorvantiDll::instance();
}

std::optional<DSPreferencesPane> CVPrefsPane::dsPane()
{
    prepareUI();
    return makeDSPane();
}

void CVPrefsPane::save()
{
    if (saveUI())
        return;
    // metaObject() is virtual, so the log names the derived pane.
    CVLogWarning("'{}': save failed.", metaObject()->className());
    setupUI();
}

QIcon CVPrefsPane::iconNamed(const QString& name)
{
    // Joined without a separator, so ResourceFolder() has to end with one.
    const QDir images(QString::fromStdString(corvanti::Platform::ResourceFolder()) + QStringLiteral("images"));
    return QIcon(images.filePath(name + QStringLiteral(".svg")));
}
