#pragma once

#include "pages/CVPageController.h"
#include "pages/CVQueryPage.h"

#include <QUrl>

// A page with a centred title on a light grey background.
class CVQueryPageController : public CVPageController
{
    Q_OBJECT
public:
    using CVPageController::CVPageController;

    CVQueryPage* page() { return static_cast<CVQueryPage*>(view()); }
    QString title() { return page()->title(); }
    void setTitle(const QString& title) { page()->setTitle(title); }

    // Escape on the page.
    virtual void cancel();
    // Moves the keyboard focus to the next view after this one that can take it.
    virtual void focusNextView(QWidget* view);
    // A link of the page was clicked; pages with links act on it.
    virtual void linkClicked(QWidget* field, const QUrl& url);

protected:
    void viewDidLoad() override;
    CVPage* createPage() override;
};
