/*
 * Reads the web directory's answer: readReply takes the text between the page markers and
 * classifies it, and entries splits that text on "||" into lobby groups, normalises each queryable
 * address and builds the ten details AddLobby takes.
 */
#include "lobbylist.h"

#include "addresshelpers.h"
#include "mscodec.h"

#include <QStringTokenizer>

namespace lobbylist {

QString requestQuery()
{
    return u"mode=request&pwd=" + DirectoryPassword;
}

Reply readReply(const QString &page)
{
    const QString data = GetBetween(QStringLiteral("@@START@@"), QStringLiteral("@@END@@"), page);
    if (data == u"NO LOBBIES")
        return { StatusNoLobbies, {} };
    if (data.isEmpty())
        return { StatusNotFound, {} };
    return { StatusOk, data };
}

QList<Entry> entries(const QString &data)
{
    QList<Entry> found;
    // A hostile list may hold a megabyte of separators: only the elements
    // of the groups kept are made.
    QStringList elements;
    // Element 0 plus three per lobby: with MaxLobbies at 4096, tokenizing stops after 12289
    // elements.
    const qsizetype wanted = 1 + 3 * qsizetype(MaxLobbies);
    for (const QStringView element : QStringView(data).tokenize(u"||")) {
        elements.append(element.toString());
        if (elements.size() == wanted)
            break;
    }
    // Only complete groups count: with 8 elements, groups start at 1 and 4, and element 7 is
    // dropped.
    for (qsizetype i = 1; i + 2 < elements.size(); i += 3) {
        const QString endpoint = ms::keptText(elements.at(i + 1), 2 * MaxNameLength);
        Entry entry;
        entry.address = GetIPfromPort(endpoint).left(MaxNameLength);
        entry.port = GetPortfromIP(endpoint).left(MaxNameLength);
        entry.queryable = ValidateIP(entry.address) && ValidatePort(entry.port);
        if (entry.queryable) {
            // "010.0.0.1" is 10.0.0.1 here, never an octal number.
            QStringList parts;
            // Each part goes through toInt and back, and so does the port, so port "08080" becomes
            // "8080".
            for (const QString &part : entry.address.split(u'.'))
                parts.append(QString::number(part.toInt()));
            entry.address = parts.join(u'.');
            entry.port = QString::number(entry.port.toInt());
        }
        // Identifier, address, port and name, an empty host, then five "0" values for the server
        // and player counts and the location, in AddLobby's order.
        entry.details = { elements.at(i).trimmed().left(MaxNameLength),
                          entry.address,
                          entry.port,
                          ms::keptText(elements.at(i + 2), MaxNameLength),
                          QString(),
                          QStringLiteral("0"),
                          QStringLiteral("0"),
                          QStringLiteral("0"),
                          QStringLiteral("0"),
                          QStringLiteral("0") };
        found.append(entry);
    }
    return found;
}

} // namespace lobbylist
