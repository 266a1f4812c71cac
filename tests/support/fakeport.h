#pragma once

// The stand-in game port of the tests (fakeport.cpp): how to put it into a
// port folder, read what it recorded and end it.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

namespace fakeport {

// What one start of the fake port saw.
struct Record
{
    bool found = false;
    QString folder; // its working folder
    QString program; // argv[0]
    QStringList arguments;
    bool hasConfig = false;
    QByteArray config; // "VLCfg.txt" in its working folder
};

// Copies the fake port into folder as name, runnable.
inline bool install(const QString &folder, const QString &name)
{
    QDir().mkpath(folder);
    const QString target = folder + u'/' + name;
    QFile::remove(target);
    if (!QFile::copy(QStringLiteral(VELKOR_FAKEPORT), target))
        return false;
    return QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

inline QString recordPath(const QString &folder)
{
    return folder + QStringLiteral("/fakeport.record");
}

inline Record read(const QString &folder)
{
    Record record;
    QFile file(recordPath(folder));
    if (!file.open(QIODevice::ReadOnly))
        return record;
    record.found = true;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QByteArray value = QByteArray::fromHex(line.mid(4));
        if (line.startsWith("cwd "))
            record.folder = QString::fromUtf8(value);
        else if (line.startsWith("exe "))
            record.program = QString::fromUtf8(value);
        else if (line.startsWith("arg "))
            record.arguments.append(QString::fromUtf8(value));
        else if (line.startsWith("cfg ")) {
            record.hasConfig = true;
            record.config = value;
        }
    }
    return record;
}

// Tells the fake port in folder to end, and forgets what it recorded.
inline void quit(const QString &folder)
{
    QFile::remove(recordPath(folder));
    QFile quitFile(folder + QStringLiteral("/fakeport.quit"));
    quitFile.open(QIODevice::WriteOnly);
}

// Makes folder ready for the next start.
inline void reset(const QString &folder)
{
    QFile::remove(recordPath(folder));
    QFile::remove(folder + QStringLiteral("/fakeport.quit"));
}

} // namespace fakeport
