#include "pages/CVViewController.h"

CVViewController::CVViewController(QObject* parent) : QObject(parent) {}

CVViewController::~CVViewController()
{
    // A view that no container adopted is ours to delete.
    if (m_view && !m_view->parent())
        delete m_view;
}

QWidget* CVViewController::view()
{
    if (!m_view) {
        m_view = loadView();
        viewDidLoad();
    }
    return m_view;
}

QWidget* CVViewController::loadView()
{
    return new QWidget;
}
