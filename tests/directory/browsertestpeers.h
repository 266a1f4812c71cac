#pragma once

// A lobby list for tests of the browser, from a small HTTP server that
// answers "vl.asp" with the text it is given, and the "server" datagrams the
// lobbies send.

#include "fakelobby.h"
#include "localhttpserver.h"
#include "mscodec.h"
#include "separators.h"

namespace browsertest {

// The details of a "server" datagram (its fields from 2 on) for uid, with
// the given players ("name" or "name" SubSep "location").
inline QStringList serverFields(const QString &uid, const QString &name = QStringLiteral("Den"),
                                const QStringList &players = { QStringLiteral("Duke") },
                                const QString &numPlayers = QStringLiteral("1/8"),
                                const QString &inGame = QStringLiteral("False"))
{
    QStringList fields { uid,
                         QStringLiteral("12"),
                         QStringLiteral("2.0.13"),
                         name,
                         QStringLiteral("^4Host"),
                         QStringLiteral("1"),
                         QStringLiteral("127.0.0.1"),
                         QStringLiteral("8501"),
                         QStringLiteral("3"),
                         QString(),
                         QStringLiteral("1"),
                         QStringLiteral("2"),
                         QStringLiteral("dm.map"),
                         numPlayers,
                         inGame,
                         QStringLiteral("44") };
    fields.append(players.isEmpty() ? QStringList { QString() } : players);
    return fields;
}

inline QString player(const QString &name, int location)
{
    return name + sep::SubSep + QString::number(location);
}

using testsupport::FakeLobby;

// Answers "vl.asp" with "@@START@@" text "@@END@@" and points the program's
// directory address at itself.
class ListServer
{
public:
    explicit ListServer(const QString &text = QStringLiteral("NO LOBBIES")) { setList(text); }
    void setList(const QString &text)
    {
        m_http.serve(QStringLiteral("/masterserver/master1/asp/vl.asp"),
                     "<html>@@START@@" + text.toUtf8() + "@@END@@</html>");
        qputenv("VELKOR_DIRECTORY_URL", m_http.baseUrl().toUtf8());
    }
    // The list of the given lobbies, each "uid", "address:port", "name".
    static QString listOf(const QList<QStringList> &lobbies)
    {
        QString text = QString::number(lobbies.size());
        for (const QStringList &lobby : lobbies)
            text += u"||" + lobby.join(QStringLiteral("||"));
        return text;
    }
    testsupport::LocalHttpServer &http() { return m_http; }

private:
    testsupport::LocalHttpServer m_http;
};

} // namespace browsertest
