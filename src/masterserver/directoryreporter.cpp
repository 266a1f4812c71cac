#include "directoryreporter.h"

#include "addresshelpers.h"
#include "mscodec.h"
#include "webfetch.h"

#include <QPointer>
#include <QTimer>
#include <QUrl>

namespace directory {

namespace {

// Every value encoded, so that a name holding "&" or "=" stays one value.
QString detailsPart(const LobbyDetails &details)
{
    return LobbyDetailsQuery(details.name, details.ip, details.port);
}

QString modePart(QStringView mode)
{
    return u"mode=" + mode.toString() + u"&pwd=" + DirectoryPassword;
}

} // namespace

QString createQuery(const LobbyDetails &details)
{
    return modePart(u"create") + detailsPart(details);
}

QString updateQuery(int lobbyId, const LobbyDetails &details)
{
    return modePart(u"update") + u"&id=" + QString::number(lobbyId) + detailsPart(details);
}

QString destroyQuery(int lobbyId)
{
    return modePart(u"destroy") + u"&id=" + QString::number(lobbyId);
}

QString heartbeatQuery(int lobbyId)
{
    return modePart(u"heartbeat") + u"&id=" + QString::number(lobbyId);
}

QString answerOf(const QString &page)
{
    return GetBetween(QStringLiteral("@@START@@"), QStringLiteral("@@END@@"), page);
}

int lobbyIdOf(const QString &answer)
{
    return ms::number(answer, 32767).value_or(0);
}

} // namespace directory

DirectoryReporter::DirectoryReporter(QObject *parent)
    : QObject(parent)
    , m_fetch(new WebFetch(this))
{
    connect(m_fetch, &WebFetch::finished, this, [this](const QString &body, bool ok) {
        Answer answer = std::exchange(m_answer, Answer());
        if (answer)
            answer(ok ? directory::answerOf(body) : QString());
    });
}

DirectoryReporter::~DirectoryReporter()
{
    // An answer must not reach an owner that is going away with us.
    m_answer = {};
    m_fetch->disconnect(this);
}

bool DirectoryReporter::isBusy() const
{
    return bool(m_answer);
}

void DirectoryReporter::setTimeoutMs(int milliseconds)
{
    m_timeoutMs = milliseconds;
}

void DirectoryReporter::request(const QString &query, Answer answer)
{
    if (isBusy() || !answer) {
        // Callers wait for each answer; a second request at once is a bug,
        // and it fails rather than taking over the first one's answer.
        if (answer)
            QTimer::singleShot(0, this, [answer] { answer(QString()); });
        return;
    }
    m_fetch->setRequestTimeoutMs(m_timeoutMs);
    const QUrl url = DirectoryRequestURL(u"vl.asp?" + query);
    m_answer = std::move(answer);
    if (!url.isValid() || !m_fetch->get(url)) {
        // Not an address the fetch can use: a failed request, told later
        // like every other answer.
        QTimer::singleShot(0, this, [this] {
            Answer pending = std::exchange(m_answer, Answer());
            if (pending)
                pending(QString());
        });
    }
}
