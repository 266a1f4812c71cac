#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantHash>
#include <QtPlugin>

class QWidget;

// What a control plugin offers a host that does not link the control's
// library: controls created by class identifier. The plugin's metadata
// lists the identifiers under "ClassIds", so that a host can choose a
// plugin without loading it.
class ControlFactory
{
public:
    virtual ~ControlFactory() = default;

    [[nodiscard]] virtual QStringList classIds() const = 0;

    // A new control of classId with its stored properties read (missing
    // ones at their defaults), or null for an identifier not offered. The
    // parent owns it.
    [[nodiscard]] virtual QWidget *create(const QString &classId, QWidget *parent,
                                          const QVariantHash &storedProperties)
        = 0;
};

#define ControlFactory_iid "PrismelKit.ControlFactory/1.0"
Q_DECLARE_INTERFACE(ControlFactory, ControlFactory_iid)
