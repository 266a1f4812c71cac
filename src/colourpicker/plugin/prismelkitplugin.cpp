/*
 * Lets hosts that load controls at run time create a Prismel without linking its library. The
 * plugin offers one class identifier; for that identifier, create builds a Prismel and hands it
 * the host's stored values through a bag that only reads. Any other identifier gets null.
 */
#include "controlfactory.h"
#include "prismel.h"
#include "propertybag.h"

#include <QObject>

namespace {

const QString kClassId = QStringLiteral("PrismelKit.Prismel");

// A bag over the host's stored values; reads only.
class HashBag final : public PropertyBag
{
public:
    explicit HashBag(const QVariantHash &values)
        : m_values { values }
    {
    }
    [[nodiscard]] QVariant readProperty(const QString &name,
                                        const QVariant &defaultValue) const override
    {
        // A missing name gives the caller's default.
        return m_values.value(name, defaultValue);
    }
    // Writes are dropped.
    void writeProperty(const QString &, const QVariant &, const QVariant &) override { }

private:
    // The bag holds a reference, so it must not outlive the hash it was given.
    const QVariantHash &m_values;
};

} // namespace

// The PrismelKit controls for hosts that find them at run time.
class PrismelKitPlugin final : public QObject, public ControlFactory
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID ControlFactory_iid FILE "prismelkit.json")
    Q_INTERFACES(ControlFactory)

public:
    [[nodiscard]] QStringList classIds() const override { return { kClassId }; }

    [[nodiscard]] QWidget *create(const QString &classId, QWidget *parent,
                                  const QVariantHash &storedProperties) override
    {
        if (classId != kClassId)
            return nullptr;
        auto *control = new Prismel(parent);
        // The temporary bag lives until the end of this statement, so its reference to
        // storedProperties stays valid throughout readProperties.
        control->readProperties(HashBag(storedProperties));
        return control;
    }
};

#include "prismelkitplugin.moc"
