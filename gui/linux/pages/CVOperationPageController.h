#pragma once

#include "pages/CVOperationRunner.h"
#include "controls/CVProgressIndicator.h"
#include "pages/CVQueryPageController.h"

#include <QList>


// A page that runs one bridge operation at a time: while it runs, the page's controls that
// could start another are disabled, its progress indicator turns, and the page cannot be left.
class CVOperationPageController : public CVQueryPageController, public CVOperationHost
{
    Q_OBJECT
public:
    using CVQueryPageController::CVQueryPageController;

    // The name of the running operation; empty while idle.
    QString operation() const { return m_operation; }
    CVProgressIndicator* operationProgress() const { return m_operationProgress; }

    virtual QList<QWidget*> controlsToDisableWhenPerformingOperation() { return {}; }
    bool canHidePage() const override { return m_operation.isEmpty(); }

    void startOperation(const QString& name, CVProgressIndicator* progress) override;
    void stopOperation() override;
    void notifyError(const QString& text) override { CVQueryPageController::notifyError(text); }
    QObject* operationContext() override { return this; }

    void operation(const QString& name, CVProgressIndicator* progress, const CVOperation::Ptr& signal,
                   CVOperation::OnValue next, CVOperation::OnError error);
    void operation(const QString& name, CVProgressIndicator* progress, const CVOperation::Ptr& corvanti,
                   const CVResultHandlers& handlers);
    void notifyOperationError();

private:
    QString m_operation;
    QPointer<CVProgressIndicator> m_operationProgress;
};
