/*
 * Finds and builds a control from a plugin library by its class identifier. searchFolders turns
 * the identifier's first dot-separated part into one folder under each of several base folders.
 * create walks those folders and reads each library's metadata without loading it. It asks the
 * first plugin whose interface id and ClassIds match to build the control. Matching libraries that
 * fail are collected into the problem text; when none matched, the problem lists the folders
 * searched.
 */
#include "controlloader.h"

#include "controlfactory.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QLibrary>
#include <QPluginLoader>
#include <QWidget>

namespace controlloader {

namespace {

bool offers(const QJsonObject &metaData, const QString &classId)
{
    // A missing key yields an empty value, so metadata without the factory interface id never
    // matches.
    if (metaData.value(u"IID").toString() != QLatin1String(ControlFactory_iid))
        return false;
    const QJsonArray ids = metaData.value(u"MetaData").toObject().value(u"ClassIds").toArray();
    // The match is exact and case-sensitive against the ClassIds array; a missing array is empty
    // and matches nothing.
    return ids.contains(classId);
}

} // namespace

QStringList searchFolders(const QString &classId)
{
    // "Kit.Control" gives "kit"; an identifier with no dot uses the whole of it, lower-cased.
    const QString kit = classId.section(u'.', 0, 0).toLower();
    // A rejected kit yields no folders, so create reports an empty search list.
    if (kit.isEmpty() || kit.contains(u'/') || kit.contains(u'\\') || kit == u"..")
        return {};
    const QString program = QCoreApplication::applicationDirPath();
    // Order matters: "plugins" beside the program is searched before the program's own folder, and
    // Qt's library paths come last.
    QStringList bases { program + u"/plugins", program };
#ifdef VELKOR_INSTALLED_PLUGIN_DIR
    bases.append(program + u'/' + QStringLiteral(VELKOR_INSTALLED_PLUGIN_DIR));
#endif
    bases += QCoreApplication::libraryPaths();
    QStringList folders;
    for (const QString &base : std::as_const(bases)) {
        // cleanPath makes equivalent spellings of one folder compare equal, so only its first
        // appearance is kept.
        const QString folder = QDir::cleanPath(base + u'/' + kit);
        if (!folders.contains(folder))
            folders.append(folder);
    }
    return folders;
}

Created create(const QString &classId, QWidget *parent, const QVariantHash &storedProperties)
{
    QStringList failures;
    const QStringList folders = searchFolders(classId);
    for (const QString &folder : folders) {
        const QDir dir(folder);
        // Files are sorted by name, so within a folder the alphabetically first matching library
        // wins.
        const QStringList files = dir.entryList(QDir::Files | QDir::Readable, QDir::Name);
        for (const QString &file : files) {
            const QString path = dir.filePath(file);
            if (!QLibrary::isLibrary(path))
                continue;
            // The metadata is read without loading the library.
            QPluginLoader loader(path);
            if (!offers(loader.metaData(), classId))
                continue;
            // instance() loads the library; the result is null when loading or instantiation fails
            // or the plugin is not a ControlFactory.
            auto *factory = qobject_cast<ControlFactory *>(loader.instance());
            if (factory == nullptr) {
                failures.append(QDir::toNativeSeparators(path) + u": " + loader.errorString());
                continue;
            }
            // The library stays loaded: the control's code lives there.
            if (QWidget *control = factory->create(classId, parent, storedProperties))
                return { control, {} };
            // A factory that offers the class but returns no control is recorded, and the search
            // goes on.
            failures.append(QDir::toNativeSeparators(path) + u": no control " + classId);
        }
    }
    // Collected failures take precedence over the "no plugin offers" message.
    if (!failures.isEmpty())
        return { nullptr, failures.join(u'\n') };
    QStringList shown;
    for (const QString &folder : folders)
        shown.append(QDir::toNativeSeparators(folder));
    return { nullptr, u"No plugin offers " + classId + u". Looked in: " + shown.join(u", ") };
}

} // namespace controlloader
