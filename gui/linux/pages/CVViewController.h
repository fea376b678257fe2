#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

// Owns one view, built on first use; viewDidLoad runs exactly once, right after.
class CVViewController : public QObject
{
    Q_OBJECT
public:
    explicit CVViewController(QObject* parent = nullptr);
    ~CVViewController() override;

    QWidget* view();
    bool isViewLoaded() const { return m_view != nullptr; }

protected:
    // Builds the view; the default is an empty widget.
    virtual QWidget* loadView();
    virtual void viewDidLoad() {}

private:
    QPointer<QWidget> m_view;
};
