/*
 * Gives Qt Designer what it needs to offer Prismel in its widget box: a name and group, tooltip
 * and help text, the header that generated forms include, an icon painted at run time, the XML a
 * newly dropped instance starts from, and a factory that builds the widget. Designer calls
 * initialize before use, and isInitialized only reports the flag that call sets.
 */
#include "prismel.h"

#include <QIcon>
#include <QObject>
#include <QPainter>
#include <QPixmap>
#include <QtUiPlugin/QDesignerCustomWidgetInterface>

// Places Prismel in Qt Designer's widget box, so that any Qt program's forms
// can hold one.
class PrismelDesignerPlugin final : public QObject, public QDesignerCustomWidgetInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.qt-project.Qt.QDesignerCustomWidgetInterface")
    Q_INTERFACES(QDesignerCustomWidgetInterface)

public:
    explicit PrismelDesignerPlugin(QObject *parent = nullptr)
        : QObject { parent }
    {
    }

    [[nodiscard]] QString name() const override { return QStringLiteral("Prismel"); }
    [[nodiscard]] QString group() const override { return QStringLiteral("PrismelKit"); }
    [[nodiscard]] QString toolTip() const override
    {
        return QStringLiteral("Drop-down colour picker");
    }
    [[nodiscard]] QString whatsThis() const override
    {
        return QStringLiteral("A colour swatch with a drop button that opens a palette of 2 to "
                              "256 colours, a Default box, custom colours and the colour dialog.");
    }
    [[nodiscard]] QString includeFile() const override { return QStringLiteral("prismel.h"); }
    // False, so Designer does not let other widgets be dropped inside a Prismel.
    [[nodiscard]] bool isContainer() const override { return false; }
    [[nodiscard]] bool isInitialized() const override { return m_initialized; }
    void initialize(QDesignerFormEditorInterface *) override { m_initialized = true; }

    [[nodiscard]] QIcon icon() const override
    {
        // A 22 by 22 pixmap holding four 8-pixel squares at 2 and 11 on each axis, with one-pixel
        // gaps between them, framed by a rectangle running from 1 to 19.
        QPixmap pixmap(22, 22);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        const QColor cells[] = { Qt::red, Qt::yellow, Qt::green, Qt::blue };
        for (int i = 0; i < 4; ++i)
            painter.fillRect(2 + (i % 2) * 9, 2 + (i / 2) * 9, 8, 8, cells[i]);
        painter.setPen(Qt::black);
        painter.drawRect(1, 1, 18, 18);
        return QIcon(pixmap);
    }

    [[nodiscard]] QString domXml() const override
    {
        // The class attribute must match name(); the geometry gives each new instance a 64 by 21
        // starting size.
        return QStringLiteral(R"(<ui language="c++">
 <widget class="Prismel" name="prismel">
  <property name="geometry"><rect><x>0</x><y>0</y><width>64</width><height>21</height></rect></property>
 </widget>
</ui>
)");
    }

    // The parent passed in takes ownership under Qt's parent-child rules.
    [[nodiscard]] QWidget *createWidget(QWidget *parent) override { return new Prismel(parent); }

private:
    bool m_initialized = false;
};

#include "prismeldesignerplugin.moc"
