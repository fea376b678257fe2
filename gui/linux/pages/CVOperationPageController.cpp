/*
 * Keeps the page's state while an operation runs and passes the operations themselves to
 * CVOperationRunner. startOperation and stopOperation are a pair around the stored name and
 * progress: the name blocks leaving the page until stopOperation clears it, so it must not be
 * empty.
 */
#include "pages/CVOperationPageController.h"

#include "text/Localizer.h"
#include "controls/CVProgressIndicator.h"

void CVOperationPageController::startOperation(const QString& name, CVProgressIndicator* progress)
{
    for (QWidget* control : controlsToDisableWhenPerformingOperation())
        control->setEnabled(false);
    m_operationProgress = progress;
    if (progress) {
        progress->setVisible(true);
        progress->start();
    }
    m_operation = name;
}

void CVOperationPageController::stopOperation()
{
    // The list is asked for again here, so it must name the same controls as at the start, or one
    // would stay disabled.
    for (QWidget* control : controlsToDisableWhenPerformingOperation())
        control->setEnabled(true);
    // Null when the operation had no progress or the indicator has been destroyed since.
    if (m_operationProgress) {
        m_operationProgress->stop();
        m_operationProgress->setVisible(false);
    }
    m_operationProgress = nullptr;
    m_operation.clear();
}

void CVOperationPageController::operation(const QString& name, CVProgressIndicator* progress,
                                          const CVOperation::Ptr& signal, CVOperation::OnValue next,
                                          CVOperation::OnError error)
{
    CVOperationRunner::run(*this, name, progress, signal, std::move(next), std::move(error));
}

void CVOperationPageController::operation(const QString& name, CVProgressIndicator* progress,
                                          const CVOperation::Ptr& corvanti, const CVResultHandlers& handlers)
{
    CVOperationRunner::run(*this, name, progress, corvanti, handlers);
}

void CVOperationPageController::notifyOperationError()
{
    notifyError(Localizer::localizedStringForKey(QStringLiteral("https-operation-error")));
}
