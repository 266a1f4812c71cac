/*
 * Checks how a LaunchInput becomes a launch: planLaunch turns the session, the player's own
 * record, the port setup and the script kind into a LaunchPlan, and GenerateBAT and SetFinalPath
 * render the plan's command line as a batch or shell script. Most rows start from game() and
 * change a few fields. The hostile-value rows don't compare text. They parse the rendered line
 * back with batchArguments and shellWords, and they require exactly the intended arguments. Other
 * slots cover the drive and cd lines, usermap name checks, the filtering of switches sent by a
 * host, and inputs that planLaunch refuses with a problem text.
 */
#include "launchcommand.h"
#include "sessionplayers.h"
#include "tables.h"
#include "vlsession.h"

#include <QTest>

#include <optional>

using namespace Qt::StringLiterals;
using launch::ScriptKind;

// Lets QTest data columns carry a LaunchInput by value, as commandLines_data and network_data
// need.
Q_DECLARE_METATYPE(launch::LaunchInput)

namespace {

// A default deathmatch on game port port with players players: Bob on the
// Internet at 203.0.113.1:23513.
launch::LaunchInput game(int port, int players, bool host = true)
{
    launch::LaunchInput input;
    VLSession &s = input.session;
    // The narrowing quint8 casts are harmless here because every caller passes small port and
    // player counts.
    s.CurrentPort = quint8(port);
    s.NumPlayers = quint8(players);
    s.isHost = host;
    s.Mode = 1;
    s.Difficulty = 2;
    s.Episode = 1;
    s.Level = 1;
    s.Monsters = false;
    s.RespawnVal = 0;
    input.me.PlayerName = u"Bob"_s;
    input.me.IPAddress = u"203.0.113.1"_s;
    input.me.PortNumber = u"23513"_s;
    input.me.LocalIP = u"0.0.0.0"_s;
    // Peers are address:port entries joined by '%'. When a network config is expected, each entry
    // becomes one allow line, in the same order.
    input.me.IPArray = u"203.0.113.2:23513%198.51.100.3:23520"_s;
    const QString exes[]
        = { u"duke3d_w32.exe"_s, u"duke3d.exe"_s, u"eduke32.exe"_s, u"duke3d_w32.exe"_s };
    // qBound keeps the index in 1..4, so port 0 (the "no game port" row) still picks the first
    // entry. Ports 1 and 4 share an executable name.
    input.setup.executable = exes[qBound(1, port, 4) - 1];
    input.setup.portFolder = u"/games/duke"_s;
    input.setup.usermapFolder = u"/games/maps"_s;
    // The braces give the enabled flag first, then two pack names. Packs stay off until a row sets
    // enabled.
    input.setup.hrp = { false, u"pack1.zip"_s, u"pack2.zip"_s };
    return input;
}

// How the command interpreter and then a Windows program's C runtime read
// a batch file's command line: "%%" is "%", a "^" outside quotes takes the
// next character as it is, and an operator outside quotes would start
// another command (no arguments then). Then the runtime's rules for quotes
// and backslashes split the arguments.
std::optional<QStringList> batchArguments(QStringView line)
{
    QString passed;
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        // A lone '%' would start a variable expansion, so it fails the check. Only "%%" passes, as
        // one '%'. For example, "50%%Duke" reaches the runtime as "50%Duke".
        if (c == u'%') {
            if (i + 1 >= line.size() || line.at(i + 1) != u'%')
                return std::nullopt; // would expand a variable
            passed += u'%';
            ++i;
            continue;
        }
        if (c == u'"') {
            // The quote character is still appended below, because the runtime's splitting in the
            // second stage needs it.
            quoted = !quoted;
        } else if (!quoted && c == u'^') {
            // A caret at the very end has nothing to escape, so the line is rejected.
            if (++i >= line.size())
                return std::nullopt;
            passed += line.at(i);
            continue;
        } else if (!quoted && QStringView(u"&|<>()").contains(c)) {
            return std::nullopt;
        }
        passed += c;
    }

    // Second stage: split the passed text the way the C runtime does.
    QStringList arguments;
    qsizetype i = 0;
    const auto skipBlanks = [&] {
        while (i < passed.size() && (passed.at(i) == u' ' || passed.at(i) == u'\t'))
            ++i;
    };
    skipBlanks();
    while (i < passed.size()) {
        QString argument;
        bool inQuotes = false;
        while (i < passed.size()) {
            const QChar c = passed.at(i);
            if (!inQuotes && (c == u' ' || c == u'\t'))
                break;
            // A run of backslashes counts only before a quote. For 2n backslashes it yields n and
            // the quote toggles quoting. For 2n+1 it yields n and a literal quote. Elsewhere the
            // run is kept whole. For example, a\\\"b (three backslashes) gives a\"b.
            if (c == u'\\') {
                qsizetype count = 0;
                while (i < passed.size() && passed.at(i) == u'\\') {
                    ++count;
                    ++i;
                }
                if (i < passed.size() && passed.at(i) == u'"') {
                    argument += QString(count / 2, u'\\');
                    if (count % 2 == 1) {
                        argument += u'"';
                        ++i;
                    }
                } else {
                    argument += QString(count, u'\\');
                }
                // For an even count, i still points at the quote, so the next pass toggles
                // inQuotes.
                continue;
            }
            if (c == u'"') {
                inQuotes = !inQuotes;
                ++i;
                continue;
            }
            argument += c;
            ++i;
        }
        // An empty pair of quotes still yields one empty argument. The "empty" hostile-value row
        // needs this because its expected name is an empty string.
        arguments.append(argument);
        skipBlanks();
    }
    return arguments;
}

// How /bin/sh splits a line of single-quoted and plain words.
QStringList shellWords(QStringView line)
{
    QStringList words;
    QString word;
    bool inWord = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        // Copies a single-quoted span unchanged up to the next quote. Setting inWord lets '' count
        // as an empty word.
        if (c == u'\'') {
            inWord = true;
            const qsizetype end = line.indexOf(u'\'', i + 1);
            word += line.mid(i + 1, end - i - 1);
            i = end;
        } else if (c == u'\\') {
            // A backslash takes the next character as it is. This is how a quote can sit inside a
            // word, as in 'it'\''s'.
            inWord = true;
            word += line.at(++i);
        } else if (c == u' ') {
            if (inWord)
                words.append(word);
            word.clear();
            inWord = false;
        } else {
            inWord = true;
            word += c;
        }
    }
    if (inWord)
        words.append(word);
    return words;
}

} // namespace

// Data-driven checks of planLaunch, GenerateBAT, SetFinalPath, isSafeMapName and
// filterPeerSwitches. Each _data slot builds named rows, and the slot of the same name fetches and
// compares them.
class TestLaunchCommand : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Filled once before any row runs. The expected problem texts in network_data carry a
        // port's name.
        tables::FillLevelTable();
        tables::FillPortNames();
    }

    void commandLines_data()
    {
        QTest::addColumn<launch::LaunchInput>("input");
        QTest::addColumn<QString>("batch");
        QTest::addColumn<QString>("shell");
        QTest::addColumn<QString>("config");

        // The expected config: the own public address and game port as the interface, then one
        // allow line per peer, each ending in CRLF.
        const QString peers = u"interface 203.0.113.1:23513\r\nmode peer\r\n"
                              u"allow 203.0.113.2:23513\r\nallow 198.51.100.3:23520\r\n"_s;

        // Port 2 as host: "-net /n0:3" carries the player count, and no config file is written.
        QTest::newRow("JFDuke3D host of three")
            << game(2, 3) << u"duke3d.exe -name \"Bob\"  /c1 /s2 /v1 /m /tx -net /n0:3"_s
            << u"./duke3d.exe -name 'Bob'  /c1 /s2 /v1 /m /tx -net /n0:3"_s << QString();

        // Port 3 takes "-rmnet VLCfg.txt", and the peers go into the config instead of the command
        // line.
        QTest::newRow("EDuke32 with its network file")
            << game(3, 3) << u"eduke32.exe -name \"Bob\"  /c1 /s2 /v1 /m /tx -rmnet VLCfg.txt"_s
            << u"./eduke32.exe -name 'Bob'  /c1 /s2 /v1 /m /tx -rmnet VLCfg.txt"_s << peers;

        launch::LaunchInput mordane = game(1, 2);
        mordane.me.LocalIP = u"192.168.1.20"_s;
        mordane.me.IPArray = u"192.168.1.21:23514"_s;
        QTest::newRow("Mordane on a local network")
            << mordane << u"duke3d_w32.exe -name \"Bob\"  /c1 /s2 /v1 /m /tx -net VLCfg.txt"_s
            << u"./duke3d_w32.exe -name 'Bob'  /c1 /s2 /v1 /m /tx -net VLCfg.txt"_s
            << u"interface 192.168.1.20:23513\r\nmode peer\r\nallow 192.168.1.21:23514\r\n"_s;

        launch::LaunchInput client = game(2, 3, false);
        // A client names the host as "/n0 <address>:23513" in place of the player count.
        client.hostAddress = u"10.0.0.5"_s;
        QTest::newRow("client on JFDuke3D")
            << client << u"duke3d.exe -name \"Bob\"  /c1 /s2 /v1 /m /tx -net /n0 10.0.0.5:23513"_s
            << u"./duke3d.exe -name 'Bob'  /c1 /s2 /v1 /m /tx -net /n0 10.0.0.5:23513"_s
            << QString();

        launch::LaunchInput level7 = game(2, 1);
        level7.session.Level = 7;
        level7.session.Bots = 3;
        level7.session.AI = true;
        level7.session.Monsters = true;
        level7.session.RespawnVal = 1;
        // A game of one gets no network switches. Here Episode 1 and Level 7 give "/v1 /l7", while
        // the Level 1 rows show no /l switch. Three bots give "/q4", AI gives "/a", and Monsters
        // true drops "/m".
        QTest::newRow("level 7, three bots with AI, alone")
            << level7 << u"duke3d.exe -name \"Bob\"  /c1 /s2 /v1 /l7 /q4 /a /t2"_s
            << u"./duke3d.exe -name 'Bob'  /c1 /s2 /v1 /l7 /q4 /a /t2"_s << QString();

        launch::LaunchInput single = game(4, 1);
        single.session.Mode = 3;
        // Across these rows, RespawnVal 0, 1, 2, 3 and 4 give /tx, /t2, /t1, /t3 and no /t switch.
        // Mode 3 gives /c3.
        single.session.RespawnVal = 4;
        // "^" followed by a digit is dropped from the name, so "^1Du^9ke" is passed as "Duke".
        single.me.PlayerName = u"^1Du^9ke"_s;
        QTest::newRow("single player, colour codes in the name")
            << single << u"duke3d_w32.exe -name \"Duke\"  /c3 /s2 /v1 /m"_s
            << u"./duke3d_w32.exe -name 'Duke'  /c3 /s2 /v1 /m"_s << QString();

        launch::LaunchInput usermap = game(2, 1);
        usermap.session.CurrentMap = u"dukedome.map"_s;
        // With Episode and Level at 0, CurrentMap gives "-map dukedome.map" in place of /v and /l.
        usermap.session.Episode = 0;
        usermap.session.Level = 0;
        usermap.session.RespawnVal = 2;
        QTest::newRow("usermap") << usermap
                                 << u"duke3d.exe -name \"Bob\"  /c1 /s2 -map dukedome.map /m /t1"_s
                                 << u"./duke3d.exe -name 'Bob'  /c1 /s2 -map dukedome.map /m /t1"_s
                                 << QString();

        // Only ports 2 and 3 take packs. The first pack becomes "/gpack1.zip", and the cleared
        // second pack still gives a bare "/g". Ports 1 and 4 get no pack switches.
        for (int port = 1; port <= 4; ++port) {
            launch::LaunchInput hrp = game(port, 1);
            hrp.setup.hrp.enabled = true;
            hrp.setup.hrp.pack2.clear();
            hrp.session.RespawnVal = 3;
            const QString exe = hrp.setup.executable;
            const QString packs = port == 2 || port == 3 ? u" /gpack1.zip /g"_s : QString();
            QTest::addRow("packs on port %d", port)
                << hrp << exe + u" -name \"Bob\"  /c1 /s2 /v1 /m /t3"_s + packs
                << u"./"_s + exe + u" -name 'Bob'  /c1 /s2 /v1 /m /t3"_s + packs << QString();
        }
    }
    void commandLines()
    {
        QFETCH(launch::LaunchInput, input);
        QFETCH(QString, batch);
        QFETCH(QString, shell);
        QFETCH(QString, config);

        // The same input runs twice, because the line's quoting depends on the script kind.
        input.kind = ScriptKind::Batch;
        const launch::LaunchPlan plan = launch::planLaunch(input);
        QCOMPARE(plan.problem, QString());
        QVERIFY(plan.notes.isEmpty());
        QCOMPARE(plan.request.networkConfig, config);
        const QStringList bat
            = launch::GenerateBAT(ScriptKind::Batch, u"C:\\Games\\Duke 3D"_s, plan.request.line)
                  .split(u"\r\n"_s);
        // The expected batch script: echo off, the folder's drive, a quoted cd, the command, two
        // blank echoes and echo on. The last empty element comes from the final CRLF.
        QCOMPARE(bat,
                 QStringList({ u"@echo off"_s, u"C:"_s, u"cd \"C:\\Games\\Duke 3D\""_s, batch,
                               u"echo."_s, u"echo."_s, u"@echo on"_s, QString() }));

        input.kind = ScriptKind::Shell;
        const launch::LaunchPlan shellPlan = launch::planLaunch(input);
        const QStringList sh
            = launch::GenerateBAT(ScriptKind::Shell, u"/games/duke 3d"_s, shellPlan.request.line)
                  .split(u'\n');
        // The shell script: the interpreter line, a single-quoted cd that exits on failure, and
        // exec of the command. The trailing "\n" gives the final empty element.
        QCOMPARE(sh,
                 QStringList({ u"#!/bin/sh"_s, u"cd '/games/duke 3d' || exit 1"_s,
                               u"exec "_s + shell, QString() }));
        // The network config is the same whichever script kind is asked for.
        QCOMPARE(shellPlan.request.networkConfig, config);
    }

    // Whatever a name holds, both interpreters hand the port that name
    // (without colour codes and control characters) as one argument, and
    // nothing else runs.
    void hostileValues_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("pack");
        QTest::addColumn<QString>("expected");
        // Each row gives a name, a pack name, and the name as the game must receive it.
        QTest::newRow("quotes") << u"Bo\"b \"x"_s << u"a\"b.zip"_s << u"Bo\"b \"x"_s;
        QTest::newRow("percent") << u"50%Duke%PATH%"_s << u"%TEMP%.zip"_s << u"50%Duke%PATH%"_s;
        QTest::newRow("ampersand and pipes")
            << u"a & calc | x > y < z"_s << u"a&b.zip"_s << u"a & calc | x > y < z"_s;
        QTest::newRow("quote then operator")
            << u"\"& calc & \""_s << u"\"&\".zip"_s << u"\"& calc & \""_s;
        QTest::newRow("shell substitutions") << u"$(touch pwned) `id` ${HOME}"_s << u"$(id).zip"_s
                                             << u"$(touch pwned) `id` ${HOME}"_s;
        QTest::newRow("single quotes") << u"it's 'quoted'"_s << u"o'k.zip"_s << u"it's 'quoted'"_s;
        QTest::newRow("backslashes before quotes")
            << u"a\\\\\"b\\"_s << u"c:\\x\\.zip"_s << u"a\\\\\"b\\"_s;
        // "^1" is removed as a colour code, leaving "^x" from "^^1x". A caret before a non-digit
        // stays.
        QTest::newRow("carets and brackets") << u"^^1x^(y)!z!"_s << u"^x.zip"_s << u"^x^(y)!z!"_s;
        // CR and LF are dropped from the name. For the pack, the slot below removes them itself to
        // build cleanPack.
        QTest::newRow("line break") << u"a\r\necho pwned"_s << u"b\n.zip"_s << u"aecho pwned"_s;
        // An empty name must still arrive as one empty argument after -name, and an empty pack as
        // a bare "/g".
        QTest::newRow("empty") << QString() << QString() << QString();
    }
    void hostileValues()
    {
        QFETCH(QString, name);
        QFETCH(QString, pack);
        QFETCH(QString, expected);
        // Port 3 is one of the ports that take packs, so both /g switches appear.
        launch::LaunchInput input = game(3, 1);
        input.me.PlayerName = name;
        input.setup.hrp = { true, pack, u"plain.zip"_s };
        QString cleanPack = pack;
        // The expected pack argument assumes the generator removes CR and LF from pack names too.
        cleanPack.remove(u'\r').remove(u'\n');

        input.kind = ScriptKind::Batch;
        const launch::LaunchRequest request = launch::planLaunch(input).request;
        // The line as it will stand in the script. A CR or LF there would split it into two
        // commands.
        const QString line = launch::SetFinalPath(request.line, ScriptKind::Batch);
        QVERIFY2(!line.contains(u'\r') && !line.contains(u'\n'), qPrintable(line));
        const std::optional<QStringList> batch = batchArguments(line);
        // nullopt would mean a bare '%', an unquoted operator or a trailing caret reached the
        // interpreter.
        QVERIFY2(batch.has_value(), qPrintable(line));
        const QStringList wanted { u"eduke32.exe"_s, u"-name"_s, expected,
                                   u"/c1"_s,         u"/s2"_s,   u"/v1"_s,
                                   u"/m"_s,          u"/tx"_s,   u"/g"_s + cleanPack,
                                   u"/gplain.zip"_s };
        QCOMPARE(*batch, wanted);

        QStringList shellWanted = wanted;
        // In the shell script the program is started from the current folder, so the first word
        // gains "./".
        shellWanted.first() = u"./eduke32.exe"_s;
        input.kind = ScriptKind::Shell;
        const QString shellLine
            = launch::SetFinalPath(launch::planLaunch(input).request.line, ScriptKind::Shell);
        QCOMPARE(shellWords(shellLine), shellWanted);
    }

    void batchFolderAndDrive_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("drive");
        QTest::addColumn<QString>("cd");
        QTest::newRow("plain") << u"D:\\Games\\JF"_s << u"D:"_s << u"cd \"D:\\Games\\JF\""_s;
        // Inside the quoted cd, '%' is doubled and '&' is left as it is.
        QTest::newRow("percent and ampersand")
            << u"E:\\100% & more"_s << u"E:"_s << u"cd \"E:\\100%% & more\""_s;
        // Without a drive letter, such as a UNC path, the drive line falls back to "C:".
        QTest::newRow("no drive") << u"\\\\server\\games"_s << u"C:"_s
                                  << u"cd \"\\\\server\\games\""_s;
        // A colon after a non-letter is not taken as a drive, so "C:" is used.
        QTest::newRow("no letter before the colon") << u"&:\\x"_s << u"C:"_s << u"cd \"&:\\x\""_s;
    }
    void batchFolderAndDrive()
    {
        QFETCH(QString, folder);
        QFETCH(QString, drive);
        QFETCH(QString, cd);
        // The switches and other parts of the command line are left empty here. Only the drive and
        // cd lines are checked.
        const QStringList lines
            = launch::GenerateBAT(ScriptKind::Batch, folder,
                                  launch::CommandLine { {}, u"x.exe"_s, {}, {} })
                  .split(u"\r\n"_s);
        // Eight elements, as in commandLines: seven script lines plus the empty one after the
        // final CRLF.
        QCOMPARE(lines.size(), 8);
        QCOMPARE(lines.at(1), drive);
        QCOMPARE(lines.at(2), cd);
    }

    void safeNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("map");
        QTest::newRow("plain") << u"dukedome.map"_s << true;
        QTest::newRow("upper case") << u"DUKEDOME.MAP"_s << true;
        // Spaces, brackets, an apostrophe and upper case are accepted. Separators, a drive prefix
        // and the listed characters are not.
        QTest::newRow("spaces and brackets") << u"my map (v2).map"_s << true;
        QTest::newRow("apostrophe") << u"duke's.map"_s << true;
        QTest::newRow("not a map") << u"dukedome.grp"_s << false;
        QTest::newRow("only the extension") << u".map"_s << false;
        QTest::newRow("folder") << u"maps/x.map"_s << false;
        QTest::newRow("up") << u"..\\x.map"_s << false;
        QTest::newRow("drive") << u"c:x.map"_s << false;
        // Each listed character, placed between "a" and "b", makes the name fail. The row is named
        // after the character.
        for (const QChar c : u"\"&|<>^%!$;`*?"_s)
            QTest::addRow("with %c", char(c.unicode())) << u"a"_s + c + u"b.map"_s << false;
        QTest::newRow("control character") << u"a\tb.map"_s << false;
        QTest::newRow("C1 control character") << u"a\u0085b.map"_s << false;
        // 252 x's plus ".map" make 256 characters, and that name is rejected.
        QTest::newRow("too long") << QString(252, u'x') + u".map"_s << false;
    }
    void safeNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, map);
        QCOMPARE(launch::isSafeMapName(name), map);
    }

    void peerSwitches_data()
    {
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<QStringList>("kept");
        QTest::addColumn<QStringList>("dropped");
        // Every switch of the host's own form is kept in order, including -map with its name and a
        // bare /g.
        QTest::newRow("the host's switches")
            << u" /c1 /s2 -map dome.map /v1 /l7 /m /q4 /a /tx /gpack.zip /g"_s
            << QStringList { u"/c1"_s, u"/s2"_s, u"-map"_s,       u"dome.map"_s,
                             u"/v1"_s, u"/l7"_s, u"/m"_s,         u"/q4"_s,
                             u"/a"_s,  u"/tx"_s, u"/gpack.zip"_s, u"/g"_s }
            << QStringList();
        // Only "/c1" survives. Command separators, substitutions and the network switches with an
        // address are all dropped.
        QTest::newRow("commands and substitutions")
            << u" /c1 ; touch pwned $(id) `id` -net /n0 1.2.3.4:23513"_s << QStringList { u"/c1"_s }
            << QStringList { u";"_s,    u"touch"_s, u"pwned"_s, u"$(id)"_s,
                             u"`id`"_s, u"-net"_s,  u"/n0"_s,   u"1.2.3.4:23513"_s };
        // A -map whose name fails the checks is dropped together with its name, as is a trailing
        // -map with nothing after it. Pack switches with a path or '$' are dropped too.
        QTest::newRow("bad map and pack")
            << u"-map ../../x.map /g../x /g$HOME -map"_s << QStringList()
            << QStringList { u"-map"_s, u"../../x.map"_s, u"/g../x"_s, u"/g$HOME"_s, u"-map"_s };
        // "/c1" is not taken as the map's name: -map alone is dropped and /c1 kept.
        QTest::newRow("map followed by a switch")
            << u"-map /c1"_s << QStringList { u"/c1"_s } << QStringList { u"-map"_s };
        // Each is off the accepted form: a missing digit, too many digits, an unknown letter,
        // upper case, /t4, or letters after /m.
        QTest::newRow("numbers out of form")
            << u"/c /s1234 /x1 /C1 /t4 /ma"_s << QStringList()
            << QStringList { u"/c"_s, u"/s1234"_s, u"/x1"_s, u"/C1"_s, u"/t4"_s, u"/ma"_s };
    }
    void peerSwitches()
    {
        QFETCH(QString, arguments);
        QFETCH(QStringList, kept);
        QFETCH(QStringList, dropped);
        const launch::PeerSwitches result = launch::filterPeerSwitches(arguments);
        QCOMPARE(result.kept, kept);
        QCOMPARE(result.dropped, dropped);

        // A game of one takes what the host sent as far as it may pass.
        launch::LaunchInput input = game(2, 1, false);
        input.session.SessionArgs = arguments;
        const launch::LaunchPlan plan = launch::planLaunch(input);
        // The kept switches must form the tail of the line's switches, after those the plan builds
        // itself.
        QCOMPARE(plan.request.line.switches.mid(plan.request.line.switches.size() - kept.size()),
                 kept);
        // One note reports whatever was dropped, however many words were dropped. No note is made
        // when nothing was dropped.
        QCOMPARE(plan.notes.size(), dropped.isEmpty() ? 0 : 1);
    }

    void network_data()
    {
        QTest::addColumn<launch::LaunchInput>("input");
        QTest::addColumn<QString>("problem");
        QTest::addColumn<QString>("config");
        QTest::addColumn<int>("notes");

        launch::LaunchInput badPeers = game(4, 4);
        // Of the four peers, only the first is an address and port. The host name, the port above
        // 65535 and the entry without a port each drop out with one note, three in all.
        badPeers.me.IPArray = u"203.0.113.2:23513%host.example:23513%1.2.3.4:99999%5.6.7.8"_s;
        QTest::newRow("peers that are no address and port")
            << badPeers << QString()
            << u"interface 203.0.113.1:23513\r\nmode peer\r\nallow 203.0.113.2:23513\r\n"_s << 3;

        launch::LaunchInput noAddress = game(1, 2);
        noAddress.me.IPAddress.clear();
        QTest::newRow("own address not set")
            << noAddress
            << u"Your network address and game port are not set. Please enter them in the main "
               u"options first."_s
            << QString() << 0;

        launch::LaunchInput forged = game(3, 2);
        // A LocalIP holding a line break gets the same refusal as a missing address, so no extra
        // allow line can reach the config.
        forged.me.LocalIP = u"10.0.0.1\r\nallow 6.6.6.6"_s;
        QTest::newRow("own address with a line break")
            << forged
            << u"Your network address and game port are not set. Please enter them in the main "
               u"options first."_s
            << QString() << 0;

        launch::LaunchInput odd = game(2, 2, false);
        // An IPv6 host address is refused for a client, and the address appears in brackets in the
        // message.
        odd.hostAddress = u"::1"_s;
        QTest::newRow("client of a host without an IPv4 address")
            << odd << u"The host's address [::1] cannot be given to the game."_s << QString() << 0;

        // Port 0 still picks an executable through game()'s qBound, but the plan refuses it.
        launch::LaunchInput noPort = game(0, 2);
        QTest::newRow("no game port")
            << noPort << u"No game port is chosen for this game."_s << QString() << 0;

        launch::LaunchInput unset = game(3, 1);
        unset.setup.portFolder.clear();
        QTest::newRow("port without a folder")
            << unset
            << u"EDuke32 has not been configured yet. Please configure in the main options "
               u"first."_s
            << QString() << 0;

        launch::LaunchInput relative = game(3, 1);
        // A folder that is not absolute is refused, and it is quoted in the message.
        relative.setup.portFolder = u"games/duke"_s;
        QTest::newRow("relative folder")
            << relative << u"The port folder [games/duke] cannot be used to start the game."_s
            << QString() << 0;

        launch::LaunchInput badMap = game(3, 1);
        // This map name fails isSafeMapName, so planning stops before any config is built.
        badMap.session.CurrentMap = u"x&calc.map"_s;
        QTest::newRow("usermap name that is not plain")
            << badMap
            << u"The map [x&calc.map] cannot be played: its name is not a plain usermap file "
               u"name."_s
            << QString() << 0;
    }
    void network()
    {
        QFETCH(launch::LaunchInput, input);
        QFETCH(QString, problem);
        QFETCH(QString, config);
        QFETCH(int, notes);
        // Every row is planned for the shell. When a problem is reported, the request carries no
        // config and no notes.
        input.kind = ScriptKind::Shell;
        const launch::LaunchPlan plan = launch::planLaunch(input);
        QCOMPARE(plan.problem, problem);
        QCOMPARE(plan.request.networkConfig, config);
        QCOMPARE(plan.notes.size(), notes);
    }
};

QTEST_GUILESS_MAIN(TestLaunchCommand)
#include "tst_launchcommand.moc"
