/*
 * Builds, as plain strings, everything a game start writes. planLaunch() checks the port, folder
 * and map name and takes the game switches from gameSwitches(). For a game of several it adds the
 * network part from networkArguments(); for a game of one it adds the host's switches filtered by
 * filterPeerSwitches(). SetFinalPath() and GenerateBAT() later turn the resulting CommandLine into
 * a batch or shell script. Each value is stripped of control characters and either left bare as a
 * plain token or quoted for its interpreter, and a batch line is escaped once more for the command
 * interpreter.
 */
#include "launchcommand.h"

#include "addresshelpers.h"
#include "paths.h"
#include "tables.h"

#include <QRegularExpression>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace launch {
namespace {

// Batch scripts and the network file use CR LF line ends on every platform the text is built on.
const QString CrLf = QStringLiteral("\r\n");

bool isControl(QChar c)
{
    const char16_t u = c.unicode();
    // Covers C0 controls (below 32), DEL (127) and C1 controls (128 to 159); this includes CR and
    // LF, which would end a script line.
    return u < 32 || (u >= 127 && u < 160);
}

// A value that must stay on its line of the script.
QString withoutControls(QString text)
{
    // Removed, not replaced: a value holding "a", LF, "b" becomes "ab".
    text.removeIf(isControl);
    return text;
}

// Tokens made of these characters mean the same to every interpreter and
// are written as they stand.
bool isPlainToken(QStringView token)
{
    // An empty token is not plain, so token() quotes it and the argument still appears: '' for the
    // shell, "" for batch.
    if (token.isEmpty())
        return false;
    for (QChar c : token) {
        const char16_t u = c.unicode();
        // Example: "/t2", "-map" and "E1L1.MAP" are plain, while "my map.map" (space) and "it's"
        // (quote) are quoted.
        const bool plain = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z')
            || (u >= u'0' && u <= u'9') || QStringView(u"._:/=+,@-").contains(c);
        if (!plain)
            return false;
    }
    return true;
}

// One argument as the C runtime of a Windows program splits its command
// line: in double quotes, with a quote and the backslashes before it
// escaped.
QString runtimeQuoted(QStringView value)
{
    QString quoted = QStringLiteral("\"");
    qsizetype backslashes = 0;
    for (QChar c : value) {
        if (c == u'\\') {
            ++backslashes;
            continue;
        }
        if (c == u'"')
            quoted += QString(backslashes * 2 + 1, u'\\');
        else
            quoted += QString(backslashes, u'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted += QString(backslashes * 2, u'\\');
    quoted += u'"';
    return quoted;
}

// A line of a batch file that the command interpreter passes on as it was
// meant: "%" doubled everywhere, and outside quotes (which every '"'
// opens or closes, escaped for the runtime or not) its own operators
// escaped with "^". The script runs with delayed expansion off, so "!" is
// plain.
QString batchLine(QStringView line)
{
    QString escaped;
    escaped.reserve(line.size() + 8);
    bool quoted = false;
    for (QChar c : line) {
        if (c == u'"') {
            // Example: echo a&b "c&d" 50% becomes echo a^&b "c&d" 50%%. The & outside quotes is
            // escaped, the one inside is not, and % doubles in both places.
            quoted = !quoted;
        } else if (c == u'%') {
            escaped += u'%';
        } else if (!quoted && QStringView(u"^&|<>()").contains(c)) {
            escaped += u'^';
        }
        escaped += c;
    }
    return escaped;
}

QString shellQuoted(QStringView value)
{
    // Inside single quotes sh takes every character literally; a single quote is written as a
    // close, an escaped quote and a reopen, so it's becomes 'it'\''s'.
    QString quoted = QStringLiteral("'");
    for (QChar c : value) {
        if (c == u'\'')
            quoted += QStringLiteral("'\\''");
        else
            quoted += c;
    }
    quoted += u'\'';
    return quoted;
}

QString token(const QString &value, ScriptKind kind)
{
    // token() leaves plain tokens bare; quoted() below always quotes, which keeps the player name
    // one argument whatever it holds.
    const QString clean = withoutControls(value);
    if (isPlainToken(clean))
        return clean;
    return kind == ScriptKind::Batch ? runtimeQuoted(clean) : shellQuoted(clean);
}

QString quoted(const QString &value, ScriptKind kind)
{
    const QString clean = withoutControls(value);
    return kind == ScriptKind::Batch ? runtimeQuoted(clean) : shellQuoted(clean);
}

bool isSwitchNumber(QStringView token, QStringView letters)
{
    static const QRegularExpression number(QStringLiteral("^/[a-z][0-9]{1,3}$"));
    // size() >= 3 guards token.at(1) before the letter test; the expression then demands one to
    // three digits after a lower-case letter. Example with "cslvq": /c1, /l10 and /q8 pass, while
    // /x1 and /c1234 do not.
    return token.size() >= 3 && letters.contains(token.at(1)) && number.match(token).hasMatch();
}

} // namespace

ScriptKind nativeScriptKind()
{
#ifdef Q_OS_WIN
    return ScriptKind::Batch;
#else
    return ScriptKind::Shell;
#endif
}

QString scriptFileName(ScriptKind kind)
{
    return kind == ScriptKind::Batch ? QStringLiteral("VL2.bat") : QStringLiteral("VL2.sh");
}

bool isSafeFileName(QStringView name)
{
    if (name.isEmpty() || name.size() > 255 || name == u"." || name == u"..")
        return false;
    for (QChar c : name) {
        // Separators, the drive colon, quotes and the characters special to sh or cmd are refused.
        // A name used as one token then can neither leave its folder nor be read as syntax.
        // Example: "e1l1.map" passes, while "a;b.map" and "..\x.map" fail.
        if (isControl(c) || QStringView(u"/\\:\"&|<>^%!$;`*?").contains(c))
            return false;
    }
    return true;
}

bool isSafeMapName(QStringView name)
{
    // More than four characters, so ".map" alone is refused; the extension test ignores case, so
    // "E1L1.MAP" passes.
    return isSafeFileName(name) && name.size() > 4 && name.endsWith(u".map", Qt::CaseInsensitive);
}

QStringList gameSwitches(const VLSession &session, const HrpPacks &hrp)
{
    QStringList switches;
    // A zero value produces no switch here, and neither do Difficulty and Episode below.
    if (session.Mode != 0)
        switches.append(u"/c" + QString::number(session.Mode));
    if (session.Difficulty != 0)
        switches.append(u"/s" + QString::number(session.Difficulty));
    if (!session.CurrentMap.isEmpty())
        switches << QStringLiteral("-map") << session.CurrentMap;
    if (session.Episode != 0)
        switches.append(u"/v" + QString::number(session.Episode));
    // Level 1 and below give no /l switch.
    if (session.Level > 1)
        switches.append(u"/l" + QString::number(session.Level));
    if (!session.Monsters)
        switches.append(QStringLiteral("/m"));
    // /q carries one more than Bots: Bots 3 gives /q4.
    if (session.Bots != 0)
        switches.append(u"/q" + QString::number(session.Bots + 1));
    if (session.AI)
        switches.append(QStringLiteral("/a"));
    // RespawnVal 0, 1, 2 and 3 give /tx, /t2, /t1 and /t3 in that order; any other value gives no
    // such switch.
    switch (session.RespawnVal) {
    case 0:
        switches.append(QStringLiteral("/tx"));
        break;
    case 1:
        switches.append(QStringLiteral("/t2"));
        break;
    case 2:
        switches.append(QStringLiteral("/t1"));
        break;
    case 3:
        switches.append(QStringLiteral("/t3"));
        break;
    default:
        break;
    }
    // Only JFDuke3D and EDuke32 take packs; both are always given.
    if (hrp.enabled && (session.CurrentPort == 2 || session.CurrentPort == 3))
        switches << u"/g" + hrp.pack1 << u"/g" + hrp.pack2;
    return switches;
}

QString GetArgs(const VLSession &session, const HrpPacks &hrp)
{
    QString args;
    // Each switch gets a leading space, so a non-empty list yields text that starts with a space,
    // and an empty list yields empty text.
    for (const QString &part : gameSwitches(session, hrp))
        args += u' ' + part;
    return args;
}

PeerSwitches filterPeerSwitches(const QString &arguments)
{
    PeerSwitches result;
    // Empty parts are skipped, so a run of spaces separates tokens like a single space.
    const QStringList tokens = arguments.split(u' ', Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        const QString &part = tokens.at(i);
        if (part == u"-map") {
            // -map keeps its name only when the name is a safe .map name. Otherwise -map alone is
            // dropped and the following token is judged by itself on the next pass.
            if (i + 1 < tokens.size() && isSafeMapName(tokens.at(i + 1))) {
                result.kept << part << tokens.at(i + 1);
                ++i;
            } else {
                result.dropped.append(part);
            }
            continue;
        }
        // Kept: /c /s /l /v /q with one to three digits, the listed flags, and /g alone or
        // followed by a safe file name. Example: "/g" and "/gpack.zip" pass, while "/g../x" is
        // dropped.
        static const QStringList flags { u"/m"_s, u"/a"_s, u"/tx"_s, u"/t1"_s, u"/t2"_s, u"/t3"_s };
        const bool allowed = isSwitchNumber(part, u"cslvq") || flags.contains(part)
            || (part.startsWith(u"/g") && (part.size() == 2 || isSafeFileName(part.mid(2))));
        (allowed ? result.kept : result.dropped).append(part);
    }
    return result;
}

NetworkArguments networkArguments(int currentPort, bool isHost, int numPlayers,
                                  const SessionPlayers &me, const QString &hostAddress)
{
    NetworkArguments result;
    // A game of one needs no network part, so every field stays empty.
    if (numPlayers <= 1)
        return result;
    // Port 2 uses switches alone; ports 1, 3 and 4 write a peer file; any other port gets nothing.
    switch (currentPort) {
    case 2:
        if (isHost) {
            // Example: a host of 4 players gets -net /n0:4, and a client gets -net /n0 and the
            // host's address followed by :23513.
            result.switches << QStringLiteral("-net") << u"/n0:" + QString::number(numPlayers);
        } else if (ValidateIP(hostAddress)) {
            result.switches << QStringLiteral("-net") << QStringLiteral("/n0")
                            << hostAddress + u':' + JfDukeHostPort;
        } else {
            result.problem = u"The host's address [" + withoutControls(hostAddress)
                + u"] cannot be given to the game.";
        }
        return result;
    case 1:
    case 3:
    case 4:
        break;
    default:
        return result;
    }

    const QString ownAddress = me.LocalIP == u"0.0.0.0" ? me.IPAddress : me.LocalIP;
    if (!ValidateIP(ownAddress) || !ValidatePort(me.PortNumber)) {
        result.problem = QStringLiteral(
            "Your network address and game port are not set. Please enter them in the main "
            "options first.");
        return result;
    }
    // The file starts with this peer's own interface line and "mode peer", then holds one allow
    // line for each valid IPArray entry.
    QStringList lines { u"interface " + ownAddress + u':' + me.PortNumber,
                        QStringLiteral("mode peer") };
    // IPArray entries are separated by %. An entry that is no valid address and port goes into
    // leftOut instead of stopping the start.
    for (const QString &entry : me.IPArray.split(u'%', Qt::SkipEmptyParts)) {
        const QString address = GetIPfromPort(entry);
        const QString port = GetPortfromIP(entry);
        if (ValidateIP(address) && ValidatePort(port))
            lines.append(u"allow " + address + u':' + port);
        else
            result.leftOut.append(withoutControls(entry));
    }
    // CR LF follows every line, the last one included.
    result.configText = lines.join(CrLf) + CrLf;
    // Port 3 takes the file with -rmnet; ports 1 and 4 take it with -net.
    result.switches << (currentPort == 3 ? QStringLiteral("-rmnet") : QStringLiteral("-net"))
                    << NetworkFileName.toString();
    return result;
}

QString SetFinalPath(const CommandLine &line, ScriptKind kind)
{
    QString text;
    // The runner comes first, so it receives the executable as its argument.
    if (!line.runner.isEmpty())
        text += token(line.runner, kind) + u' ';
    // A script runs the port from its own folder, not one on the search path.
    text += token(kind == ScriptKind::Shell ? u"./" + line.executable : line.executable, kind);
    // quoted, not token: the name is in quotes even when it is plain. This trailing space plus the
    // space before each switch gives the two spaces before the first switch.
    text += u" -name " + quoted(line.playerName, kind) + u' ';
    for (const QString &part : line.switches)
        text += u' ' + token(part, kind);
    // A batch line is escaped as a whole after quoting, so the runtime's quotes stay and cmd
    // operators outside them get ^.
    return kind == ScriptKind::Batch ? batchLine(text) : text;
}

QString folderProblem(const QString &portFolder, ScriptKind kind)
{
    // A double quote would end the batch script's cd "..." early. A shell folder must be absolute,
    // so that cd does not depend on where the script starts.
    const bool usable = !portFolder.isEmpty() && !portFolder.contains(u'"')
        && std::none_of(portFolder.begin(), portFolder.end(), isControl)
        && (kind == ScriptKind::Batch || portFolder.startsWith(u'/'));
    if (usable)
        return QString();
    return u"The port folder [" + withoutControls(portFolder)
        + u"] cannot be used to start the game.";
}

QString GenerateBAT(ScriptKind kind, const QString &portFolder, const CommandLine &line)
{
    const QString folder = withoutControls(portFolder);
    // || exit 1 stops the script when cd fails, so the port never runs from another folder; exec
    // then replaces sh with the game.
    if (kind == ScriptKind::Shell) {
        return u"#!/bin/sh\n"_s + u"cd " + shellQuoted(folder) + u" || exit 1\n" + u"exec "
            + SetFinalPath(line, kind) + u'\n';
    }
    QString drive = GetDrive(folder);
    // The drive line needs a single ASCII letter; when GetDrive gives anything else, C is used.
    if (drive.size() != 1 || !(drive.at(0).isLetter() && drive.at(0).unicode() < 128))
        drive = QStringLiteral("C");
    QString quotedFolder = folder;
    // The folder sits inside quotes in the cd line, so only % needs doubling; folderProblem
    // refuses a folder that holds a double quote.
    quotedFolder.replace(u'%', u"%%"_s);
    const QStringList lines {
        QStringLiteral("@echo off"),    drive + u':',
        u"cd \"" + quotedFolder + u'"', SetFinalPath(line, kind),
        QStringLiteral("echo."),        QStringLiteral("echo."),
        QStringLiteral("@echo on"),
    };
    return lines.join(CrLf) + CrLf;
}

LaunchPlan planLaunch(const LaunchInput &input)
{
    LaunchPlan plan;
    const VLSession &session = input.session;
    const PortSetup &setup = input.setup;
    // Only ports 1 to 4 pass; gameSwitches and networkArguments depend on that number.
    if (session.CurrentPort < 1 || session.CurrentPort > 4) {
        plan.problem = QStringLiteral("No game port is chosen for this game.");
        return plan;
    }
    if (setup.executable.isEmpty() || setup.portFolder.isEmpty()) {
        plan.problem = tables::PortNames(session.CurrentPort)
            + u" has not been configured yet. Please configure in the main options first.";
        return plan;
    }
    plan.problem = folderProblem(setup.portFolder, input.kind);
    if (!plan.problem.isEmpty())
        return plan;
    // The map name may come from a peer, so only a safe .map name reaches currentMap, where it is
    // joined to folders and passed with -map.
    if (!session.CurrentMap.isEmpty() && !isSafeMapName(session.CurrentMap)) {
        plan.problem = u"The map [" + withoutControls(session.CurrentMap)
            + u"] cannot be played: its name is not a plain usermap file name.";
        return plan;
    }

    LaunchRequest &request = plan.request;
    request.kind = input.kind;
    request.portFolder = setup.portFolder;
    request.usermapFolder = setup.usermapFolder;
    request.currentMap = session.CurrentMap;
    request.line.executable = setup.executable;
    request.line.playerName = FixedName(input.me.PlayerName);
    request.line.switches = gameSwitches(session, setup.hrp);

    // For several players the network part is added and SessionArgs are ignored; for one player
    // SessionArgs are filtered and appended.
    if (session.NumPlayers > 1) {
        const NetworkArguments network = networkArguments(
            session.CurrentPort, session.isHost, session.NumPlayers, input.me, input.hostAddress);
        if (!network.problem.isEmpty()) {
            plan.problem = network.problem;
            return plan;
        }
        // Entries left out become notes, not problems: the game still starts with the entries that
        // were valid.
        for (const QString &entry : network.leftOut) {
            plan.notes.append(u"Left out of " + NetworkFileName + u": [" + entry
                              + u"] is not an address and port.");
        }
        request.line.switches += network.switches;
        request.networkConfig = network.configText;
    } else {
        const PeerSwitches peer = filterPeerSwitches(session.SessionArgs);
        request.line.switches += peer.kept;
        if (!peer.dropped.isEmpty())
            plan.notes.append(u"Launch switches not passed to the game: "
                              + peer.dropped.join(u' '));
    }
    return plan;
}

} // namespace launch
