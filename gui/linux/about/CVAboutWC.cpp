/*
 * Builds the About window and keeps its version text current. The constructor makes the labels,
 * layout and keys, then windowDidLoad fills in the notice and observes the model's server version.
 * From there updateVersion rebuilds the whole version text, which copy later reads back from the
 * label.
 */
#include "about/CVAboutWC.h"

#include "text/Localizer.h"
#include "Platform/InfoDictionary.h"
#include "text/StringExtras.h"
#include "about/AboutText.h"
#include "model/Model.h"
#include "model/ModelKeys.h"
#include "platform/CloseKeys.h"
#include "platform/WindowPlacement.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QVBoxLayout>

#include <json/value.h>

namespace {

// A missing key or a value that is not a string gives an empty text.
QString InfoText(const Json::Value& info, const char* key)
{
    const Json::Value& value = info[key];
    return value.isString() ? QString::fromStdString(value.asString()) : QString();
}

} // namespace

CVAboutWC::CVAboutWC(Model* model, QWidget* parent)
    : QWidget(parent)
    , versionTextField(new QLabel(this))
    , copyrightTextField(new QLabel(this))
    , m_model(model ? model : Model::model())
{
    // Keeps this a window of its own even when it has a parent, which would otherwise embed it.
    setWindowFlag(Qt::Window);
    setObjectName(QStringLiteral("CVAboutWC"));
    setWindowTitle(
        withoutAccessKey(Localizer::localizedStringForKey(QStringLiteral("MainMenu_Corvanti_About"), QStringLiteral("MainMenu"))));
    versionTextField->setObjectName(QStringLiteral("versionTextField"));
    copyrightTextField->setObjectName(QStringLiteral("copyrightTextField"));
    for (QLabel* field : {versionTextField, copyrightTextField}) {
        // The version texts come partly from the service.
        field->setTextFormat(Qt::PlainText);
        field->setTextInteractionFlags(Qt::TextSelectableByMouse);
        field->setAlignment(Qt::AlignHCenter);
        field->setWordWrap(true);
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(16);
    layout->addWidget(versionTextField);
    layout->addWidget(copyrightTextField);
    setMinimumWidth(320);

    auto* copyAction = new QAction(this);
    copyAction->setObjectName(QStringLiteral("copyAction"));
    copyAction->setShortcut(QKeySequence::Copy);
    // The shortcut works wherever the focus is within this window, and not in the application's
    // other windows.
    copyAction->setShortcutContext(Qt::WindowShortcut);
    connect(copyAction, &QAction::triggered, this, &CVAboutWC::copy);
    addAction(copyAction);
    AddCloseKeys(this, [this] { close(); });

    // Must come last, since it uses the labels and m_model.
    windowDidLoad();
}

void CVAboutWC::showWindow()
{
    // A window already on screen keeps its place and is only brought forward.
    if (!isVisible()) {
        // Sized to its texts as the first showing would size it, so that it is placed at that size.
        if (!testAttribute(Qt::WA_Resized))
            adjustSize();
        placeOverMainWindow(*this);
    }
    show();
    raise();
    activateWindow();
}

void CVAboutWC::windowDidLoad()
{
    copyrightTextField->setText(Localizer::localizedStringForKey(QStringLiteral("about-(c)")));
    // Within this class only updateVersion fills the version label, so its text depends on this
    // observation.
    m_model->observe(ModelKey::serverVersion, this, [this] { updateVersion(); }, ModelObject::ObserveStart::Now);
}

void CVAboutWC::updateVersion()
{
    // Read afresh at each update. With the word "Version", "2.1" and "57" the label shows "Version
    // 2.1 (57)", and a server version adds its own line.
    Json::Value info;
    corvanti::Platform::LoadBundleInfo(info);
    versionTextField->setText(AboutVersionText(Localizer::localizedStringForKey(QStringLiteral("about-version")),
                                               InfoText(info, "CFBundleShortVersionString"),
                                               InfoText(info, "CFBundleVersion"), m_model->serverVersion()));
}

void CVAboutWC::copy()
{
    QClipboard* clipboard = QApplication::clipboard();
    clipboard->clear();
    // Takes the whole label text, line break included, whatever part is selected.
    clipboard->setText(versionTextField->text());
}
