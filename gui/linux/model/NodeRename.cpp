// Renaming a computer through the bridge.

#include "model/Node.h"

#include "bridge/CorvantiDll.h"
#include "bridge/CorvantiKeys.h"
#include "logging/GuiLog.h"
#include "text/Localizer.h"
#include "model/Model.h"
#include "model/ModelKeys.h"

void Node::setDisplayedName(const QString& name)
{
    Model* owner = m_model;
    if (!owner)
        return;
    // A null name is passed on as an empty, non-null string.
    const QString newName = name.isNull() ? QStringLiteral("") : name;
    owner->bridge()->setNameForComputer(newName, m_nodeId)->subscribe(
        this,
        [this](const QJsonValue& result) {
            // m_model is tested afresh instead of keeping owner: the QPointer turns null if the
            // model is destroyed before the result comes. The name is announced below even then,
            // as it is after an operation error.
            if (cvError(result.toObject()).toString() == CorvantiError_NameExist && m_model) {
                emit m_model->pageErrorRequested(
                    Localizer::localizedStringForKey(QStringLiteral("rename-node-name-exists-error")));
            }
            changeValueForKey(ModelKey::name);
        },
        [this](const CVOperationError&) { changeValueForKey(ModelKey::name); });
}
