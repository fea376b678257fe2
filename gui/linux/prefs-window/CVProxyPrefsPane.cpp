/*
 * Fills a set of widgets from the proxy settings the bridge reports and turns the user's edits
 * back into a settings object. A read goes through setupUI, which keeps the object in m_read and
 * the values put on screen in m_shown. Later, editedValues collects the controls' state, and
 * saveUI compares it with m_shown and sends the merged result. An empty m_read means that no
 * settings are known: the controls are then disabled, a timer keeps asking, and saving writes
 * nothing. The checkbox and port signals re-evaluate enabling and the port message from this same
 * state.
 */
#include "prefs-window/CVProxyPrefsPane.h"

#include "bridge/CorvantiDll.h"
#include "logging/GuiLog.h"
#include "text/Localizer.h"
#include "controls/CVProgress.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Joins a tag, which doubles as the button's id in the group, to the key of its localized title.
struct TypeRow
{
    int tag;
    const char* titleKey;
};

// Drives both the creation of the buttons and their labelling, in on-screen order. It must cover
// each tag that proxyValuesFromSettings can return, because setupUI uses the button looked up by
// tag without a null check.
const TypeRow kTypeRows[] = {
    {ProxyTypeTag::http, "prefs-http-proxy"},
    {ProxyTypeTag::socks4, "prefs-socks4-proxy"},
    {ProxyTypeTag::socks5, "prefs-socks5-proxy"},
};

// Returns the widget it was given, so a member can be created and named within one initializer.
template <typename Widget>
Widget* named(Widget* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

} // namespace

// Each widget gets a parent here, so Qt deletes it with the pane. The labels stay without text
// until prepareUI.
CVProxyPrefsPane::CVProxyPrefsPane(QWidget* parent)
    : CVPrefsPane(parent)
    , proxySettingsLabel(named(new QLabel(this), "proxySettingsLabel"))
    , proxyCheckbox(named(new QCheckBox(this), "proxyCheckbox"))
    , addressLabel(named(new QLabel(this), "addressLabel"))
    , addressTextField(named(new QLineEdit(this), "addressTextField"))
    , portLabel(named(new QLabel(this), "portLabel"))
    , portTextField(named(new QLineEdit(this), "portTextField"))
    , portErrorLabel(named(new QLabel(this), "portErrorLabel"))
    , typeLabel(named(new QLabel(this), "typeLabel"))
    , proxyTypeRadio(named(new QWidget(this), "proxyTypeRadio"))
    , authorizationLabel(named(new QLabel(this), "authorizationLabel"))
    , authorizationCheckbox(named(new QCheckBox(this), "authorizationCheckbox"))
    , loginLabel(named(new QLabel(this), "loginLabel"))
    , loginTextField(named(new QLineEdit(this), "loginTextField"))
    , passwordLabel(named(new QLabel(this), "passwordLabel"))
    , passwordTextField(named(new QLineEdit(this), "passwordTextField"))
    , unreadLabel(named(new QLabel(this), "unreadLabel"))
    , unreadProgress(named(new CVProgress(this), "unreadProgress"))
    , m_typeRows(new QButtonGroup(this))
    , m_retry(new QTimer(this))
{
    setObjectName(QStringLiteral("proxyPane"));
    passwordTextField->setEchoMode(QLineEdit::Password);
    addressTextField->setMinimumWidth(220);

    auto* rows = new QVBoxLayout(proxyTypeRadio);
    rows->setContentsMargins(0, 0, 0, 0);
    // The tag serves as the button id, so checkedId() later yields the tag with no lookup. For
    // http the tag is 72, giving the object name proxyTypeRow72 and the id 72.
    for (const TypeRow& row : kTypeRows) {
        auto* button = new QRadioButton(proxyTypeRadio);
        button->setObjectName(QStringLiteral("proxyTypeRow%1").arg(row.tag));
        rows->addWidget(button);
        m_typeRows->addButton(button, row.tag);
    }

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(20, 20, 20, 20);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(10);
    const Qt::Alignment labels = Qt::AlignRight | Qt::AlignVCenter;
    grid->addWidget(proxySettingsLabel, 0, 0, labels);
    grid->addWidget(proxyCheckbox, 0, 1);
    grid->addWidget(addressLabel, 1, 0, labels);
    grid->addWidget(addressTextField, 1, 1);
    grid->addWidget(portLabel, 2, 0, labels);
    grid->addWidget(portTextField, 2, 1);
    grid->addWidget(portErrorLabel, 3, 1);
    grid->addWidget(typeLabel, 4, 0, Qt::AlignRight | Qt::AlignTop);
    grid->addWidget(proxyTypeRadio, 4, 1);
    grid->addWidget(authorizationLabel, 5, 0, labels);
    grid->addWidget(authorizationCheckbox, 5, 1);
    grid->addWidget(loginLabel, 6, 0, labels);
    grid->addWidget(loginTextField, 6, 1);
    grid->addWidget(passwordLabel, 7, 0, labels);
    grid->addWidget(passwordTextField, 7, 1);
    grid->addWidget(unreadProgress, 8, 0, Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(unreadLabel, 8, 1);
    grid->setColumnStretch(1, 1);

    // The pane keeps its size, message shown or not: the window is sized to the pane once.
    for (QWidget* message : {static_cast<QWidget*>(portErrorLabel), static_cast<QWidget*>(unreadLabel),
                             static_cast<QWidget*>(unreadProgress)}) {
        QSizePolicy policy = message->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        message->setSizePolicy(policy);
    }
    portErrorLabel->setTextFormat(Qt::PlainText);
    portErrorLabel->setStyleSheet(QStringLiteral("color: #d0021b"));
    portErrorLabel->hide();
    unreadLabel->setTextFormat(Qt::PlainText);
    unreadLabel->hide();
    unreadProgress->stop();
    // textChanged and toggled also fire when setupUI fills the controls, so updatePortError can
    // run while only some of them hold new values. The call at the end of setupUI settles the
    // result.
    connect(portTextField, &QLineEdit::textChanged, this, &CVProxyPrefsPane::updatePortError);
    connect(proxyCheckbox, &QCheckBox::toggled, this, &CVProxyPrefsPane::updatePortError);

    m_retry->setInterval(kReadRetryMs);
    // Only a successful read is passed on. A failed one leaves the controls and the running
    // progress as they are, and the timer simply fires again.
    connect(m_retry, &QTimer::timeout, this, [this] {
        // Polling ends with the window hidden. The next setupUI that finds no settings starts the
        // timer again.
        if (!window()->isVisible()) {
            m_retry->stop();
            return;
        }
        if (std::optional<QJsonObject> settings = bridge()->proxySettings(kReadWaitMs))
            setupUI(settings);
    });
}

// The first call happens before the connection is made, so the observer sees the current state
// even if the box is never toggled. The lambda keeps its own copy of the observer, and Qt drops
// the connection when context is destroyed.
void CVProxyPrefsPane::signalForCheckbox(QCheckBox* checkbox, QObject* context, std::function<void(int)> observer)
{
    observer(checkbox->isChecked() ? 1 : 0);
    QObject::connect(checkbox, &QCheckBox::toggled, context, [observer](bool on) { observer(on ? 1 : 0); });
}

// Both signalForCheckbox calls run updateEnabling at once, so the controls start out disabled
// while nothing has been read. Each run adds two more connections, so refilling the controls
// belongs in setupUI, not here.
void CVProxyPrefsPane::prepareUI()
{
    proxySettingsLabel->setText(Localizer::localizedStringForKey(QStringLiteral("prefs-proxy-enable")));
    proxyCheckbox->setText(Localizer::localizedStringForKey(QStringLiteral("prefs-enabled")));
    signalForCheckbox(proxyCheckbox, this, [this](int) { updateEnabling(); });
    addressLabel->setText(Localizer::localizedStringForKey(QStringLiteral("prefs-proxy-address")));
    addressTextField->setPlaceholderText(Localizer::localizedStringForKey(QStringLiteral("prefs-proxy-address-placeholder")));
    portLabel->setText(Localizer::localizedStringForKey(QStringLiteral("prefs-proxy-port")));
    typeLabel->setText(Localizer::localizedStringForKey(QStringLiteral("prefs-proxy-type")));
    for (const TypeRow& row : kTypeRows)
        m_typeRows->button(row.tag)->setText(Localizer::localizedStringForKey(QLatin1String(row.titleKey)));
    authorizationLabel->setText(Localizer::localizedStringForKey(QStringLiteral("prefs-proxy-auth")));
    signalForCheckbox(authorizationCheckbox, this, [this](int) { updateEnabling(); });
    loginLabel->setText(Localizer::localizedStringForKey(QStringLiteral("prefs-proxy-login")));
    passwordLabel->setText(Localizer::localizedStringForKey(QStringLiteral("prefs-proxy-password")));
    portErrorLabel->setText(Localizer::localizedStringForKey(QStringLiteral("prefs-proxy-port-invalid")));
    unreadLabel->setText(Localizer::localizedStringForKey(QStringLiteral("prefs-proxy-unread")));
}

// Without the m_read test, the port would be judged against values that were never read. The
// message can stay hidden for a refused port: with no port stored, switching the proxy on is
// refused, but the message waits for an edit of the port or for readyToClose.
void CVProxyPrefsPane::updatePortError()
{
    portErrorLabel->setVisible(m_read && showsProxyPortMessage(m_shown, editedValues(), m_closingStopped));
}

// Only checks; saving is left to saveUI. An unread pane may close, since it has no edits to lose.
bool CVProxyPrefsPane::readyToClose()
{
    if (!m_read || !proxyPortRefused(m_shown, editedValues()))
        return true;
    // Set before updatePortError, which reads it. It stays set until the next setupUI, so the
    // message then follows the port's validity even when the typed text equals the one read.
    m_closingStopped = true;
    updatePortError();
    return false;
}

// Works from the live checkbox states, so it has to run after both are set. The proxy checkbox
// itself depends only on whether settings were read; otherwise a proxy that is off could not be
// switched on.
void CVProxyPrefsPane::updateEnabling()
{
    proxyCheckbox->setEnabled(m_read.has_value());
    ProxyControlsEnabling enabling =
        proxyControlsEnabling(proxyCheckbox->isChecked(), authorizationCheckbox->isChecked());
    // Overrides what the checkboxes say: a default ProxyControlsEnabling has both flags false.
    if (!m_read)
        enabling = ProxyControlsEnabling{};
    for (QWidget* control : {static_cast<QWidget*>(addressTextField), static_cast<QWidget*>(portTextField),
                             static_cast<QWidget*>(typeLabel), proxyTypeRadio,
                             static_cast<QWidget*>(authorizationCheckbox)})
        control->setEnabled(enabling.proxyFields);
    loginTextField->setEnabled(enabling.credentials);
    passwordTextField->setEnabled(enabling.credentials);
}

// Hands out the pane itself as the content and its first checkbox as the focus target. The result
// holds them through QPointer, so it owns neither.
std::optional<DSPreferencesPane> CVProxyPrefsPane::makeDSPane()
{
    return DSPreferencesPane(this, proxyCheckbox, QStringLiteral("proxy"),
                             Localizer::localizedStringForKey(QStringLiteral("prefs-proxy")),
                             iconNamed(QStringLiteral("pref-proxy")));
}

// Waits up to 50 ms for the service. If that brings nothing, the timer repeats the same short wait
// every 500 ms.
void CVProxyPrefsPane::setupUI()
{
    setupUI(bridge()->proxySettings(kReadWaitMs));
    // Once per opening; the reads that follow until the service answers are not logged.
    if (!m_read)
        CVLogWarning("the service has not reported its proxy settings; asking again every {} ms while the window is open",
                     kReadRetryMs);
}

// m_read and m_shown are assigned before the controls, because the setters below emit signals
// whose handlers read both.
void CVProxyPrefsPane::setupUI(const std::optional<QJsonObject>& settings)
{
    m_read = settings;
    m_closingStopped = false;
    // No settings become an empty object, which maps to blank texts, both checkboxes off and the
    // http row.
    const ProxyPrefsValues values = proxyValuesFromSettings(settings.value_or(QJsonObject()));
    m_shown = values;
    proxyCheckbox->setChecked(values.proxyEnabled);
    addressTextField->setText(values.host);
    portTextField->setText(values.port);
    m_typeRows->button(values.typeTag)->setChecked(true);
    authorizationCheckbox->setChecked(values.authEnabled);
    loginTextField->setText(values.user);
    passwordTextField->setText(values.password);
    // Needed even though toggling calls it too. If the first successful read says "off" and the
    // box was already off, no signal fires, yet the proxy checkbox must now become enabled.
    updateEnabling();
    updatePortError();
    unreadLabel->setVisible(!m_read);
    if (m_read) {
        unreadProgress->stop();
        m_retry->stop();
    } else {
        unreadProgress->start();
        m_retry->start();
    }
}

// Takes the texts exactly as typed, without trimming. Once setupUI has checked a row, the
// exclusive group keeps one checked, so checkedId() is a tag and not -1.
ProxyPrefsValues CVProxyPrefsPane::editedValues() const
{
    ProxyPrefsValues values;
    values.proxyEnabled = proxyCheckbox->isChecked();
    values.host = addressTextField->text();
    values.port = portTextField->text();
    values.typeTag = m_typeRows->checkedId();
    values.authEnabled = authorizationCheckbox->isChecked();
    values.user = loginTextField->text();
    values.password = passwordTextField->text();
    return values;
}

// Returns true when nothing is left to write and false when edits remain unsaved, through a
// refused port or a failed write.
bool CVProxyPrefsPane::saveUI()
{
    if (!m_read) {
        CVLogInfo("the proxy settings were never read; nothing is written");
        return true;
    }
    const ProxyPrefsValues edited = editedValues();
    if (edited == m_shown)
        return true;
    // Repeats the test of readyToClose, so a caller that did not ask first still cannot write a
    // refused port.
    if (proxyPortRefused(m_shown, edited)) {
        CVLogWarning("proxy port '{}' is not a port; nothing is written", edited.port);
        return false;
    }
    // Starts from the object as read. If only the host was edited, only the host member differs in
    // what is sent.
    const QJsonObject settings = settingsWithChanges(*m_read, m_shown, edited);
    if (!bridge()->setProxySettings(settings))
        return false;
    // The baseline moves only after a successful write. A failed one leaves the edits different
    // from m_shown, so another saveUI tries them again, while after a success it finds nothing to
    // do.
    m_read = settings;
    m_shown = edited;
    return true;
}
