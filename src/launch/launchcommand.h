#pragma once

#include "sessionplayers.h"
#include "vlsession.h"

#include <QString>
#include <QStringList>
#include <QStringView>

// How a game start is put together: the game-option switches, the network
// part, the port's command line, the launch script and the network file.
// Plain functions over values; nothing here touches a file or a process.
//
// Everything that ends up in a script may come from a peer or from the
// settings. Values are quoted for the interpreter that reads the script, a
// peer's switches pass only in their documented forms, and a map or pack
// name from a peer is used only when it is a plain file name.
namespace launch {

// "VL2.bat" run by the command interpreter on Windows, "VL2.sh" run by
// /bin/sh elsewhere.
enum class ScriptKind { Batch, Shell };

[[nodiscard]] ScriptKind nativeScriptKind();
[[nodiscard]] QString scriptFileName(ScriptKind kind);

inline constexpr QStringView NetworkFileName = u"VLCfg.txt";
// Where JFDuke3D's clients find their host.
inline constexpr QStringView JfDukeHostPort = u"23513";

struct HrpPacks
{
    bool enabled = false;
    QString pack1; // file names, no folder
    QString pack2;
};

// What this machine holds for one game port.
struct PortSetup
{
    QString executable; // the executable's file name, e.g. "duke3d.exe"
    QString portFolder; // its folder, without a trailing separator
    QString usermapFolder; // where usermaps are looked for
    HrpPacks hrp;
};

// A file name that can only mean a file inside one folder and that no
// interpreter reads as anything but text: no folder part, no drive, not "."
// or "..", no control character and none of " & | < > ^ % ! $ ; ` * ?.
[[nodiscard]] bool isSafeFileName(QStringView name);
// A safe file name ending in ".map".
[[nodiscard]] bool isSafeMapName(QStringView name);

// The game-option switches of a session's settings, one token each, in the
// port's order: /cN /sN -map NAME /vN /lN /m /qN /a /t.. and, for the ports
// that take high-resolution packs (2 and 3), /g with each pack.
[[nodiscard]] QStringList gameSwitches(const VLSession &session, const HrpPacks &hrp);
// The same as one text, each switch with a leading space.
[[nodiscard]] QString GetArgs(const VLSession &session, const HrpPacks &hrp);

// A peer's launch arguments split into the switches that may pass and the
// ones dropped.
struct PeerSwitches
{
    QStringList kept;
    QStringList dropped;
};
[[nodiscard]] PeerSwitches filterPeerSwitches(const QString &arguments);

// The network part of a multiplayer start on this peer.
struct NetworkArguments
{
    QStringList switches;
    QString configText; // "VLCfg.txt" (CR LF lines); empty when none is written
    QStringList leftOut; // peer list entries that are no address:port
    QString problem; // set when the game cannot be started
};

// me is this peer's own slot (addresses, game port, IPArray); hostAddress
// is the host as a client's connection sees it. Nothing for a game of one.
[[nodiscard]] NetworkArguments networkArguments(int currentPort, bool isHost, int numPlayers,
                                                const SessionPlayers &me,
                                                const QString &hostAddress);

// The port's command line.
struct CommandLine
{
    QString runner; // a program that runs the executable (Wine); empty: none
    QString executable;
    QString playerName; // without colour codes
    QStringList switches; // the game's, then the network's
};

// The command line as the script writes it: the executable, -name and the
// name in quotes, then every switch after a space (two spaces before the
// first, as the port has always been given them).
[[nodiscard]] QString SetFinalPath(const CommandLine &line, ScriptKind kind);

// Why a port folder cannot be written into a script of that kind; empty
// when it can.
[[nodiscard]] QString folderProblem(const QString &portFolder, ScriptKind kind);

// The launch script: change into the port's folder and run the command
// line there. Batch: "@echo off", the drive, cd, the line, two "echo." and
// "@echo on", CR LF each. Shell: a /bin/sh script that runs the line with
// exec, so that the game is the process that is watched.
[[nodiscard]] QString GenerateBAT(ScriptKind kind, const QString &portFolder,
                                  const CommandLine &line);

// What a start needs to know of the session and this machine.
struct LaunchInput
{
    VLSession session; // CurrentPort, the options, NumPlayers, isHost, SessionArgs
    SessionPlayers me; // the own slot
    PortSetup setup;
    QString hostAddress; // client: the host's address
    ScriptKind kind = nativeScriptKind();
};

// What a start will write and run.
struct LaunchRequest
{
    ScriptKind kind = nativeScriptKind();
    QString portFolder;
    QString usermapFolder;
    CommandLine line;
    QString currentMap; // a usermap to put into the port folder; empty: none
    QString networkConfig; // "VLCfg.txt"; empty: none written
};

struct LaunchPlan
{
    LaunchRequest request;
    QStringList notes; // system lines: peers left out, switches dropped
    QString problem; // set when nothing may start
};

// Builds a start from the session: the game's switches, and for a game of
// more than one the network part; a game of one takes the switches the
// host sent (SessionArgs) as far as they are allowed.
[[nodiscard]] LaunchPlan planLaunch(const LaunchInput &input);

} // namespace launch
