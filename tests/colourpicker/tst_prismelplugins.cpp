/*
 * Tests that the colour picker can be created by class identifier through controlloader, which
 * searches a kit folder under the application's library paths and applies a stored set of
 * properties, and that a missing kit or class yields no control and a problem text. The tests
 * change the library paths, so the defaults are saved once and restored after each test. When
 * built with it, the designer plugin is also loaded and checked.
 */
#include "controlloader.h"

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPluginLoader>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#ifdef PRISMEL_DESIGNER_PLUGIN
#include <QtUiPlugin/QDesignerCustomWidgetInterface>
#endif

using namespace Qt::StringLiterals;

class TestPrismelPlugins : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_defaultPaths = QCoreApplication::libraryPaths();
        // The built kit must sit in a prismelkit folder under the plugin directory for the loading
        // tests to mean anything.
        QVERIFY(QDir(QStringLiteral(VELKOR_PLUGIN_DIR) + u"/prismelkit"_s).exists());
    }

    void cleanup() { QCoreApplication::setLibraryPaths(m_defaultPaths); }

    // Found by class identifier on the plugin path, without linking the
    // library, and set up from the host's stored form.
    void createdByClassId()
    {
        QCoreApplication::addLibraryPath(QStringLiteral(VELKOR_PLUGIN_DIR));
        QWidget host;
        const controlloader::Created created
            = controlloader::create(u"PrismelKit.Prismel"_s, &host,
                                    { { u"FullOpenDialog"_s, false },
                                      { u"PopupNbColors"_s, 48 },
                                      { u"PopupCustomColors"_s, false },
                                      { u"SelectedColor"_s, 255 } });
        // On failure the loader's problem text is printed with the check.
        QVERIFY2(created.control != nullptr, qPrintable(created.problem));
        QWidget *picker = created.control;
        QCOMPARE(picker->parent(), &host);
        QCOMPARE(picker->metaObject()->className(), "Prismel");
        QCOMPARE(picker->property("PopupNbColors").toInt(), 48);
        QCOMPARE(picker->property("PopupCustomColors").toBool(), false);
        QCOMPARE(picker->property("FullOpenDialog").toBool(), false);
        // This property is not in the stored form, so the value is the picker's own default.
        QCOMPARE(picker->property("AllowCustomColors").toBool(), true);
        // The stored integer 255 is read as a colour and gives pure red.
        QCOMPARE(picker->property("SelectedColor").value<QColor>(), QColor(255, 0, 0));
        QVERIFY(picker->metaObject()->indexOfSignal("Click()") >= 0);
    }

    void notFound()
    {
        QTemporaryDir empty;
        // Only the empty directory is searched, so the kit cannot be found; the problem text names
        // both the identifier and the folder that was searched.
        QCoreApplication::setLibraryPaths({ empty.path() });
        QWidget host;
        controlloader::Created created = controlloader::create(u"PrismelKit.Prismel"_s, &host);
        QVERIFY(created.control == nullptr);
        QVERIFY(created.problem.contains(u"PrismelKit.Prismel"_s));
        QVERIFY(
            created.problem.contains(QDir::toNativeSeparators(empty.path() + u"/prismelkit"_s)));

        // A kit folder with a file that only looks like a library.
        QVERIFY(QDir(empty.path()).mkdir(u"prismelkit"_s));
        QFile junk(empty.filePath(u"prismelkit/libjunk.so"_s));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write("not a library");
        junk.close();
        // A file that cannot be loaded yields no control, but still a problem text.
        created = controlloader::create(u"PrismelKit.Prismel"_s, &host);
        QVERIFY(created.control == nullptr);
        QVERIFY(!created.problem.isEmpty());

        // The right kit, a class it does not offer; and identifiers that
        // would name folders elsewhere.
        QCoreApplication::addLibraryPath(QStringLiteral(VELKOR_PLUGIN_DIR));
        QVERIFY(controlloader::create(u"PrismelKit.Other"_s, &host).control == nullptr);
        // An identifier whose kit part climbs out with .. or is empty gives no folders to search.
        QVERIFY(controlloader::searchFolders(u"../x.Prismel"_s).isEmpty());
        QVERIFY(controlloader::searchFolders(u".Prismel"_s).isEmpty());
        // Failed creations leave nothing parented to the host.
        QVERIFY(host.children().isEmpty());
    }

#ifdef PRISMEL_DESIGNER_PLUGIN
    void designerPlugin()
    {
        QPluginLoader loader(QStringLiteral(VELKOR_PLUGIN_DIR)
                             + u"/designer/libprismeldesigner.so"_s);
        auto *plugin = qobject_cast<QDesignerCustomWidgetInterface *>(loader.instance());
        QVERIFY2(plugin != nullptr, qPrintable(loader.errorString()));
        QCOMPARE(plugin->name(), u"Prismel"_s);
        QCOMPARE(plugin->includeFile(), u"prismel.h"_s);
        QVERIFY(plugin->domXml().contains(u"class=\"Prismel\""_s));
        QVERIFY(!plugin->icon().isNull());
        QWidget host;
        QWidget *picker = plugin->createWidget(&host);
        QVERIFY(picker != nullptr);
        QCOMPARE(picker->metaObject()->className(), "Prismel");
        // Created without a stored form, the picker shows its default of 16 popup colours.
        QCOMPARE(picker->property("PopupNbColors").toInt(), 16);
    }
#endif

private:
    QStringList m_defaultPaths;
};

QTEST_MAIN(TestPrismelPlugins)
#include "tst_prismelplugins.moc"
