/*
 * Shows the default connection parameters as three compression radio buttons and a reconnect
 * checkbox. The constructor builds the controls without texts, prepareUI fills the texts in, and
 * setupUI loads the values from the bridge. A click goes through CVPrefsPane::save to saveUI,
 * which sends both values together; if that fails, save calls setupUI again. Each button's id in
 * the group is its compression tag, which links a row to its stored value in both directions.
 */
#include "prefs-window/CVConnectionPrefsPane.h"

#include "bridge/CVJson.h"
#include "bridge/CorvantiDll.h"
#include "logging/GuiLog.h"
#include "text/Localizer.h"
#include "model/Compression.h"
#include "prefs-window/PrefsValues.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Rows from the top: none, best size, best speed.
const Compression* const* CompressionRows()
{
    // Built on the first call, so the Compression objects are not asked for during static
    // initialisation.
    static const Compression* const rows[] = {Compression::none(), Compression::bestSize(), Compression::bestSpeed()};
    return rows;
}

// Same order as CompressionRows(): prepareUI uses one index for both, so a row added or moved in
// one must change in the other, as must the loops' count of 3.
const char* const kCompressionTitleKeys[] = {"prefs-compression-none", "prefs-compression-size", "prefs-compression-speed"};

} // namespace

CVConnectionPrefsPane::CVConnectionPrefsPane(QWidget* parent)
    : CVPrefsPane(parent)
    , compressionLabel(new QLabel(this))
    , compressionRadio(new QWidget(this))
    , autoreconnectLabel(new QLabel(this))
    , autoreconnectCheckbox(new QCheckBox(this))
    , m_compressionRows(new QButtonGroup(this))
{
    setObjectName(QStringLiteral("connectionPane"));
    compressionLabel->setObjectName(QStringLiteral("compressionLabel"));
    compressionRadio->setObjectName(QStringLiteral("compressionRadio"));
    autoreconnectLabel->setObjectName(QStringLiteral("autoreconnectLabel"));
    autoreconnectCheckbox->setObjectName(QStringLiteral("autoreconnectCheckbox"));

    auto* rows = new QVBoxLayout(compressionRadio);
    rows->setContentsMargins(0, 0, 0, 0);
    for (int row = 0; row < 3; ++row) {
        auto* button = new QRadioButton(compressionRadio);
        button->setObjectName(QStringLiteral("compressionRow%1").arg(row));
        rows->addWidget(button);
        // Tags have to be distinct and not negative: button(tag) finds the row by it, and saveUI
        // reads a negative id as no choice.
        m_compressionRows->addButton(button, int(CompressionRows()[row]->tag()));
    }
    // The container itself has nothing to type into, so focus given to it goes to the first row.
    compressionRadio->setFocusProxy(m_compressionRows->buttons().first());

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(20, 20, 20, 20);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(14);
    grid->addWidget(compressionLabel, 0, 0, Qt::AlignRight | Qt::AlignTop);
    grid->addWidget(compressionRadio, 0, 1);
    grid->addWidget(autoreconnectLabel, 1, 0, Qt::AlignRight);
    grid->addWidget(autoreconnectCheckbox, 1, 1);
    grid->setColumnStretch(1, 1);

    // Only the user's own changes save; loading the controls does not.
    connect(m_compressionRows, &QButtonGroup::idClicked, this, &CVPrefsPane::save);
    // clicked, unlike toggled, is not emitted by setChecked; otherwise loading would save, and a
    // failed save would load again.
    connect(autoreconnectCheckbox, &QCheckBox::clicked, this, &CVPrefsPane::save);
}

void CVConnectionPrefsPane::prepareUI()
{
    compressionLabel->setText(Localizer::localizedStringForKey(QStringLiteral("prefs-compression")));
    for (int row = 0; row < 3; ++row) {
        // Looked up by tag, not by position, because the tag is the id the constructor gave the
        // button.
        m_compressionRows->button(int(CompressionRows()[row]->tag()))
            ->setText(Localizer::localizedStringForKey(QLatin1String(kCompressionTitleKeys[row])));
    }
    autoreconnectLabel->setText(Localizer::localizedStringForKey(QStringLiteral("prefs-autoreconnect")));
    autoreconnectCheckbox->setText(Localizer::localizedStringForKey(QStringLiteral("prefs-enabled")));
}

std::optional<DSPreferencesPane> CVConnectionPrefsPane::makeDSPane()
{
    return DSPreferencesPane(this, compressionRadio, QStringLiteral("connection"),
                             Localizer::localizedStringForKey(QStringLiteral("prefs-general")),
                             iconNamed(QStringLiteral("pref-general")));
}

void CVConnectionPrefsPane::setupUI()
{
    setupUI(bridge()->defaultConnnectionParameters());
}

void CVConnectionPrefsPane::setupUI(const std::optional<QJsonObject>& parameters)
{
    // Absent parameters are treated as an empty object, so the controls are still loaded and the
    // checkbox enabled.
    const QJsonObject dictionary = parameters.value_or(QJsonObject());
    CVLogDebug("default connection parameters: {}", QString::fromUtf8(cvJson(dictionary)));
    const ConnectionPrefsValues values = connectionValuesFromParameters(dictionary);
    if (values.compressionTag) {
        // A tag that matches no row is passed over, as is a missing one: the row checked before
        // stays, and on a first load none is checked.
        if (QAbstractButton* row = m_compressionRows->button(int(*values.compressionTag)))
            row->setChecked(true);
    }
    autoreconnectCheckbox->setChecked(values.reconnect);
    autoreconnectCheckbox->setEnabled(true);
}

bool CVConnectionPrefsPane::saveUI()
{
    const int tag = m_compressionRows->checkedId();
    // checkedId() is -1 when no row is checked. Compression is then passed on as absent, so a
    // click on the checkbox alone does not invent a choice.
    const QJsonObject parameters = parametersFromConnectionValues(tag < 0 ? std::nullopt : std::optional<qint64>(tag),
                                                                  autoreconnectCheckbox->isChecked());
    return bridge()->setDefaultConnectionParameters(parameters);
}
