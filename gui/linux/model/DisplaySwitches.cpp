/*
 * Answers whether a display switch is on: an override wins, then the defaults, then off. Changes
 * from either source end in switchChanged, which carries the key alone, so the value has to be
 * read with isOn().
 */
#include "model/DisplaySwitches.h"

#include "settings/UserDefaults.h"

DisplaySwitches& DisplaySwitches::instance()
{
    static DisplaySwitches switches;
    return switches;
}

bool DisplaySwitches::isOn(const QString& key) const
{
    const auto found = m_overrides.constFind(key);
    if (found != m_overrides.constEnd())
        return *found;
    return m_defaults && m_defaults->boolForKey(key);
}

void DisplaySwitches::setDefaults(UserDefaults* defaults)
{
    // The old connection goes first, or a replaced source would keep announcing its changes.
    disconnect(m_followed);
    m_defaults = defaults;
    if (defaults)
        m_followed = connect(defaults, &UserDefaults::valueChanged, this, [this](const QString& key) { announceChange(key); });
}

void DisplaySwitches::setOverride(const QString& key, std::optional<bool> value)
{
    if (value)
        m_overrides.insert(key, *value);
    else
        m_overrides.remove(key);
    announceChange(key);
}

void DisplaySwitches::announceChange(const QString& key)
{
    emit switchChanged(key);
}
