// Copied into an installed tree's program folder, looks for the colour
// picker's plugin exactly as the installed velkor does, creates the control
// by its class identifier, and loads any further plugin files it is given.

#include "controlloader.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QPluginLoader>
#include <QWidget>

#include <cstdio>

namespace {

const QString kClassId = QStringLiteral("PrismelKit.Prismel");

void say(const QString &line)
{
    std::fputs(qPrintable(line + u'\n'), stdout);
}

// The first folder searched that holds a library at all: where the program
// would load the plugin from.
QString firstFolderWithLibrary()
{
    for (const QString &folder : controlloader::searchFolders(kClassId)) {
        const QDir dir(folder);
        for (const QString &file : dir.entryList(QDir::Files)) {
            if (QLibrary::isLibrary(dir.filePath(file)))
                return QFileInfo(folder).canonicalFilePath();
        }
    }
    return {};
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments.isEmpty()) {
        say(QStringLiteral("usage: plugincheck EXPECTED-FOLDER [PLUGIN-FILE...]"));
        return 2;
    }
    int failures = 0;

    const QString expected = QFileInfo(arguments.constFirst()).canonicalFilePath();
    const QString found = firstFolderWithLibrary();
    say(u"plugin folder: " + found);
    if (expected.isEmpty() || found != expected) {
        say(u"FAIL: expected the plugin in " + arguments.constFirst());
        ++failures;
    }

    QWidget host;
    const controlloader::Created created = controlloader::create(kClassId, &host);
    if (created.control == nullptr
        || qstrcmp(created.control->metaObject()->className(), "Prismel") != 0) {
        say(u"FAIL: no " + kClassId + u": " + created.problem);
        ++failures;
    }

    for (const QString &file : arguments.mid(1)) {
        QPluginLoader loader(file);
        if (loader.instance() == nullptr) {
            say(u"FAIL: " + file + u": " + loader.errorString());
            ++failures;
        } else {
            say(u"loaded: " + file);
        }
    }
    return failures == 0 ? 0 : 1;
}
