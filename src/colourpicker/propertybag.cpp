/*
 * Keeps named property values behind the PropertyBag interface, either as pairs in a list in
 * memory or in the current group of a QSettings. A read falls back to the caller's default. The
 * memory bag keeps every write, while the settings bag removes a value that equals its default.
 */
#include "propertybag.h"

#include <QSettings>

PropertyBag::~PropertyBag() = default;

MemoryPropertyBag::MemoryPropertyBag(QList<std::pair<QString, QVariant>> values)
    : m_values { std::move(values) }
{
}

QVariant MemoryPropertyBag::readProperty(const QString &name, const QVariant &defaultValue) const
{
    // A linear scan with an exact, case-sensitive match. If the constructor was given duplicate
    // names, the earlier pair is the one read.
    for (const auto &[stored, value] : m_values) {
        if (stored == name)
            return value;
    }
    return defaultValue;
}

void MemoryPropertyBag::writeProperty(const QString &name, const QVariant &value, const QVariant &)
{
    // An existing name is overwritten in place and keeps its position, and a new name is appended,
    // so names() lists names in first-write order. The default is ignored, so this bag stores
    // defaults too.
    for (auto &[stored, old] : m_values) {
        if (stored == name) {
            old = value;
            return;
        }
    }
    m_values.append({ name, value });
}

QStringList MemoryPropertyBag::names() const
{
    QStringList names;
    for (const auto &entry : m_values)
        names.append(entry.first);
    return names;
}

SettingsPropertyBag::SettingsPropertyBag(QSettings &settings)
    : m_settings { settings }
{
}

QVariant SettingsPropertyBag::readProperty(const QString &name, const QVariant &defaultValue) const
{
    return m_settings.value(name, defaultValue);
}

void SettingsPropertyBag::writeProperty(const QString &name, const QVariant &value,
                                        const QVariant &defaultValue)
{
    // Defaults are left out, so a later default change reaches old forms.
    if (value == defaultValue)
        m_settings.remove(name);
    else
        m_settings.setValue(name, value);
}
