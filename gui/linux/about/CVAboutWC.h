#pragma once

#include <QWidget>

class Model;
class QLabel;

// The About window: the application's version and build, the server's version once known,
// and the notice text. Copy puts the version text on the clipboard; Escape and Ctrl+W close it.
class CVAboutWC : public QWidget
{
    Q_OBJECT

public:
    // model: the one whose server version is shown; the application's when null.
    explicit CVAboutWC(Model* model = nullptr, QWidget* parent = nullptr);

    // Shows the window, placed over its parent's window when it was hidden, and activates it.
    void showWindow();

    QLabel* versionTextField;
    QLabel* copyrightTextField;

public slots:
    // Replaces the clipboard's content with the version text.
    void copy();

private:
    void windowDidLoad();
    void updateVersion();

    Model* m_model;
};
