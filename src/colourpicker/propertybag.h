#pragma once

#include "prismel_export.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <utility>

class QSettings;

// Where a host keeps a control's properties between sessions: named values,
// each written with its default so that a store may leave defaults out. A
// control reads and writes its properties in its own fixed order.
class PRISMEL_EXPORT PropertyBag
{
public:
    virtual ~PropertyBag();

    // The stored value, or defaultValue when none is stored.
    [[nodiscard]] virtual QVariant readProperty(const QString &name,
                                                const QVariant &defaultValue) const = 0;
    virtual void writeProperty(const QString &name, const QVariant &value,
                               const QVariant &defaultValue)
        = 0;
};

// A bag in memory that keeps values in the order they were written.
class PRISMEL_EXPORT MemoryPropertyBag final : public PropertyBag
{
public:
    MemoryPropertyBag() = default;
    explicit MemoryPropertyBag(QList<std::pair<QString, QVariant>> values);

    [[nodiscard]] QVariant readProperty(const QString &name,
                                        const QVariant &defaultValue) const override;
    void writeProperty(const QString &name, const QVariant &value,
                       const QVariant &defaultValue) override;

    [[nodiscard]] const QList<std::pair<QString, QVariant>> &values() const { return m_values; }
    [[nodiscard]] QStringList names() const;

private:
    QList<std::pair<QString, QVariant>> m_values;
};

// A bag over the current group of a QSettings, for hosts that keep their
// forms in settings files.
class PRISMEL_EXPORT SettingsPropertyBag final : public PropertyBag
{
public:
    explicit SettingsPropertyBag(QSettings &settings);

    [[nodiscard]] QVariant readProperty(const QString &name,
                                        const QVariant &defaultValue) const override;
    void writeProperty(const QString &name, const QVariant &value,
                       const QVariant &defaultValue) override;

private:
    QSettings &m_settings;
};
