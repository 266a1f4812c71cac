#!/usr/bin/env bash
# Remakes the pictures of the user guide (docs/guide/) and the AppStream
# screenshots (docs/screenshots/) from the real programs of a build.
#
# Everything runs on a private X display with openbox: the web directory
# (velkor-directory), a lobby (velkor -ms, the master server console), and
# two players, each with a settings folder of its own that starts empty, so
# the first picture is a real first run. The players are driven with the
# keyboard and the mouse as a person would drive them: first run, hosting,
# the browser, joining, chat, the colour picker, the map and the usermap
# download. A game port is only chosen, never started: a small shell script
# stands in for it.
#
#   tools/screenshots.sh
#
# Needs the Debian packages xvfb, openbox, xdotool, x11-utils and imagemagick. Builds
# velkor, velkor-master and velkor-directory in $VELKOR_BUILD_DIR (default
# build/) first. The display and ports can be changed where the defaults
# are taken: VELKOR_SHOTS_DISPLAY (90), VELKOR_SHOTS_DIRECTORY_PORT (8490),
# VELKOR_SHOTS_LOBBY_PORT (UDP, 7990) and VELKOR_SHOTS_SESSION_PORT (TCP,
# 8591). Set VELKOR_SHOTS_KEEP=1 to keep the temporary folder and its logs.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD
build_dir=${VELKOR_BUILD_DIR:-$source_dir/build}
display_number=${VELKOR_SHOTS_DISPLAY:-90}
directory_port=${VELKOR_SHOTS_DIRECTORY_PORT:-8490}
lobby_port=${VELKOR_SHOTS_LOBBY_PORT:-7990}
session_port=${VELKOR_SHOTS_SESSION_PORT:-8591}
guide_dir=$source_dir/docs/guide
appstream_dir=$source_dir/docs/screenshots

fail() {
    echo "screenshots: $*" >&2
    # What the screen showed, for whoever looks into it.
    if [[ -n ${work:-} && -n ${DISPLAY:-} ]]; then
        import -window root "$work/failure.png" 2>/dev/null || true
    fi
    exit 1
}
say() { echo "screenshots: $*"; }

for tool in Xvfb openbox xdotool xwininfo xprop import identify cmake; do
    command -v "$tool" >/dev/null \
        || fail "$tool is needed: apt install xvfb openbox xdotool x11-utils imagemagick"
done

# ---- A display and ports of our own -------------------------------------------

[[ -e /tmp/.X11-unix/X$display_number || -e /tmp/.X$display_number-lock ]] \
    && fail "display :$display_number is taken; choose another with VELKOR_SHOTS_DISPLAY"
tcp_taken() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
udp_taken() {
    local hex
    hex=$(printf '%04X' "$1")
    grep -qi "^ *[0-9]*: [0-9A-F]*:$hex " /proc/net/udp /proc/net/udp6 2>/dev/null
}
tcp_taken "$directory_port" && fail "TCP port $directory_port is taken (VELKOR_SHOTS_DIRECTORY_PORT)"
tcp_taken "$session_port" && fail "TCP port $session_port is taken (VELKOR_SHOTS_SESSION_PORT)"
udp_taken "$lobby_port" && fail "UDP port $lobby_port is taken (VELKOR_SHOTS_LOBBY_PORT)"

# ---- The programs --------------------------------------------------------------

if [[ ! -f $build_dir/CMakeCache.txt ]]; then
    cmake -S "$source_dir" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug
fi
cmake --build "$build_dir" --target velkor velkor-master velkor-directory
velkor=$build_dir/src/app/velkor
directory=$build_dir/src/webdirectory/velkor-directory

# A fixed folder, so that the paths the pictures show stay the same from
# run to run; the display, which is ours now, keeps it ours.
work=${TMPDIR:-/tmp}/velkor-guide-$display_number
rm -rf "$work"
mkdir -p "$work/run" "$work/shots"
chmod 700 "$work/run"

pids=()
cleanup() {
    local status=$?
    # Newest first: the players before the lobby, the lobby before the
    # directory, the display last.
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        kill -CONT "${pids[i]}" 2>/dev/null || true
        kill -TERM "${pids[i]}" 2>/dev/null || true
    done
    for pid in "${pids[@]}"; do
        for _ in $(seq 50); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        kill -KILL "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    if [[ $status -ne 0 ]]; then
        echo "screenshots: logs and pictures so far are in $work" >&2
    elif [[ -z ${VELKOR_SHOTS_KEEP:-} ]]; then
        rm -rf "$work"
    fi
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

export DISPLAY=:$display_number
export XDG_RUNTIME_DIR=$work/run
# The same look on every machine: no desktop theme, no input method.
unset QT_QPA_PLATFORMTHEME QT_STYLE_OVERRIDE QT_IM_MODULE QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS \
    QT_AUTO_SCREEN_SCALE_FACTOR QT_FONT_DPI VELKOR_DIRECTORY_URL
export QT_QPA_PLATFORM=xcb LANG=C.UTF-8 LC_ALL=C.UTF-8

Xvfb ":$display_number" -screen 0 1280x960x24 -nolisten tcp -dpi 96 >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
    xwininfo -root >/dev/null 2>&1 && break
    kill -0 "${pids[0]}" 2>/dev/null || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
    sleep 0.1
done
xwininfo -root >/dev/null 2>&1 || fail "Xvfb did not answer on :$display_number"
openbox --config-file /dev/null >"$work/openbox.log" 2>&1 &
pids+=($!)
sleep 1

# ---- Helpers -------------------------------------------------------------------

# The first visible window of a process whose title matches, waited for;
# with a third argument, only one of that window type (DIALOG, SPLASH...).
window_of() {
    local pid=$1 title=$2 type=${3:-} id
    for _ in $(seq 200); do
        for id in $(xdotool search --all --onlyvisible --pid "$pid" --name "$title" 2>/dev/null); do
            if [[ -z $type ]] || xprop -id "$id" _NET_WM_WINDOW_TYPE 2>/dev/null \
                | grep -q "_NET_WM_WINDOW_TYPE_$type"; then
                echo "$id"
                return 0
            fi
        done
        sleep 0.1
    done
    fail "the window \"$title\" did not appear"
}

# Waits until a window is closed or hidden.
window_gone() {
    local id=$1 what=$2
    for _ in $(seq 100); do
        xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable' || return 0
        sleep 0.1
    done
    fail "the window \"$what\" did not close"
}

focus() {
    xdotool windowactivate --sync "$1" >/dev/null 2>&1 || xdotool windowfocus --sync "$1"
    sleep 0.3
}

# Keys and text for the window in front.
keys() {
    xdotool key --clearmodifiers "$@"
    sleep 0.3
}
write() {
    xdotool type --delay 15 -- "$1"
    sleep 0.2
}

# The window manager's frame around a client window (the client itself
# when it has none, like a popup).
frame_of() {
    local parent
    parent=$(xwininfo -tree -id "$1" | awk '/Parent window id/ { print $4 }')
    if [[ -z $parent ]] || xwininfo -id "$parent" | grep -q 'Window id: .* (the root window)'; then
        echo "$1"
    else
        echo "$parent"
    fi
}

# Saves the screen's area that holds the given windows (with their frames),
# as docs/guide/NAME.png. The first window is raised first.
shoot() {
    local name=$1
    shift
    focus "$1"
    sleep 0.7
    local left=99999 top=99999 right=0 bottom=0 id frame x y w h
    for id in "$@"; do
        frame=$(frame_of "$id")
        read -r x y w h < <(xwininfo -id "$frame" | awk '
            /Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 }
            /Width:/ { w = $2 } /Height:/ { h = $2 } END { print x, y, w, h }')
        ((x < left)) && left=$x
        ((y < top)) && top=$y
        ((x + w > right)) && right=$((x + w))
        ((y + h > bottom)) && bottom=$((y + h))
    done
    import -window root -crop "$((right - left))x$((bottom - top))+$left+$top" +repage \
        "$work/shots/$name.png"
    say "took $name.png ($((right - left))x$((bottom - top)))"
}

# Waits until a file of the log matches.
log_says() {
    local file=$1 pattern=$2 what=$3
    for _ in $(seq 200); do
        grep -q -- "$pattern" "$file" 2>/dev/null && return 0
        sleep 0.1
    done
    fail "$what (see $file)"
}

# Starts velkor for a player whose settings live in $work/NAME.
start_velkor() {
    local name=$1
    shift
    mkdir -p "$work/$name/config" "$work/$name/data"
    (cd "$work/$name" && exec env XDG_CONFIG_HOME="$work/$name/config" \
        XDG_DATA_HOME="$work/$name/data" HOME="$work/$name" \
        VELKOR_DIRECTORY_URL="http://127.0.0.1:$directory_port" \
        "$velkor" "$@" >"$work/$name.log" 2>&1) &
    pids+=($!)
    started_pid=$!
}

# ---- The directory and the lobby -------------------------------------------------

say "starting the web directory on port $directory_port"
"$directory" --port "$directory_port" --database "$work/directory.sqlite" >"$work/directory.log" 2>&1 &
pids+=($!)
log_says "$work/directory.log" "listening on" "velkor-directory did not start"

# The lobby runs the recommended start script, on a port of our own.
mkdir -p "$work/lobby/data/Tarnwick/Velkor/VL Scripts"
sed "s/^port .*/port $lobby_port/" "$source_dir/src/masterserver/start.txt" \
    >"$work/lobby/data/Tarnwick/Velkor/VL Scripts/lobby.txt"
start_velkor lobby -ms
lobby_pid=$started_pid
console=$(window_of "$lobby_pid" '^Velkor - Master Server')
focus "$console"
write "exec lobby"
keys Return
window_of "$lobby_pid" 'Master Server \*Running\*' >/dev/null

# ---- The first run ---------------------------------------------------------------

# Makes the stand-in game port of a player: a script with the name the
# options' Mordane Port filter looks for.
make_port() {
    local folder=$work/$1/Games/Duke3D
    mkdir -p "$folder"
    printf '#!/bin/sh\n# Stands in for the game in the guide pictures.\nexit 0\n' >"$folder/duke3d_w32"
    chmod +x "$folder/duke3d_w32"
    echo "$folder"
}

# Goes through the first run of a player as the guide tells it: the
# notice, the options (port and name), Save, then the update check.
# With pictures when the third argument is set.
first_run() {
    local name=$1 player=$2 pictures=${3:-} port pid box options chooser updates
    port=$(make_port "$name")
    start_velkor "$name"
    pid=$started_pid
    box=$(window_of "$pid" '^Velkor$' DIALOG)
    sleep 1
    [[ -n $pictures ]] && shoot first-run-notice "$box"
    focus "$box"
    keys Return
    options=$(window_of "$pid" '^Velkor - Main Options$')
    focus "$options"
    keys alt+u
    keys alt+b
    chooser=$(window_of "$pid" 'Choose Port')
    focus "$chooser"
    write "$port/duke3d_w32"
    keys Return
    window_gone "$chooser" 'Choose Port'
    focus "$options"
    [[ -n $pictures ]] && shoot first-run-options "$options"
    keys ctrl+Tab
    keys alt+n
    write "$player"
    [[ -n $pictures ]] && shoot first-run-player "$options"
    keys alt+s
    updates=$(window_of "$pid" '^Velkor - Checking for Updates$')
    window_of "$pid" '^Velkor - Preview Release$' >/dev/null
    sleep 1
    focus "$updates"
    keys Escape
    window_gone "$updates" 'Velkor - Checking for Updates'
    player_pid=$pid
}

say "first run of the host"
first_run host Kestrel pictures
host_pid=$player_pid
host_main=$(window_of "$host_pid" '^Velkor - Preview Release$')


# A popup of the process (a palette, a drop-down list), waited for: a
# window of its own, placed by the program, not by the window manager.
popup_of() {
    local pid=$1 id info
    for _ in $(seq 100); do
        for id in $(xwininfo -root -children | awk '/^ +0x/ { print $1 }'); do
            info=$(xwininfo -id "$id" 2>/dev/null) || continue
            grep -q 'Map State: IsViewable' <<<"$info" || continue
            grep -q 'Override Redirect State: yes' <<<"$info" || continue
            grep -Eq 'Width: ([0-9]{2,})' <<<"$info" || continue
            xprop -id "$id" _NET_WM_PID 2>/dev/null | grep -q "= $pid\$" || continue
            echo "$id"
            return 0
        done
        sleep 0.1
    done
    fail "no popup appeared"
}

# x y width height of a window on the screen.
geometry_of() {
    xwininfo -id "$1" | awk '
        /Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 }
        /Width:/ { w = $2 } /Height:/ { h = $2 } END { print x, y, w, h }'
}

# ---- Hosting ---------------------------------------------------------------------

# The host's usermap: big enough that its download can be seen under way.
map_size=$((96 * 1024 * 1024))
truncate -s "$map_size" "$work/host/Games/Duke3D/highrise.map"

say "hosting a session"
focus "$host_main"
keys alt+s
keys h
hosting=$(window_of "$host_pid" '^Velkor - Server and Hosting Options$')
focus "$hosting"
keys alt+p ctrl+a
write "$session_port"
keys alt+h
write "Friday Night Dukematch"
shoot hosting-options "$hosting"
keys alt+s
host_session=$(window_of "$host_pid" '^Velkor - Session')
sleep 2

# ---- The second player: joining ---------------------------------------------------

say "first run of the guest"
first_run guest Marlow
guest_pid=$player_pid
guest_main=$(window_of "$guest_pid" '^Velkor - Preview Release$')

say "joining by address (shown, then cancelled)"
focus "$guest_main"
keys alt+s
keys j
join=$(window_of "$guest_pid" '^Join a Game$')
focus "$join"
keys alt+a
write "127.0.0.1"
keys alt+p ctrl+a
write "$session_port"
shoot join-by-address "$join"
keys Escape
window_gone "$join" 'Join a Game'

say "the lobby browser"
focus "$guest_main"
# Wide enough for every column, as a player would make it.
xdotool windowsize --sync "$guest_main" 940 560 || true
sleep 0.5
# The first row of Game Servers, below the search box and the header.
read -r mx my mw mh < <(geometry_of "$guest_main")
row_x=$((mx + 260))
row_y=$((my + 146))
xdotool mousemove "$row_x" "$row_y" click 1
sleep 1
shoot lobby-browser "$guest_main"
xdotool mousemove "$row_x" "$row_y" click --repeat 2 --delay 100 1
guest_session=$(window_of "$guest_pid" '^Velkor - Session')
sleep 2

# ---- Chat colours --------------------------------------------------------------------

say "choosing a chat colour"
focus "$host_session"
keys alt+o
keys f
font=$(window_of "$host_pid" '^Velkor - Change Session Font$')
focus "$font"
keys alt+c
keys space
palette=$(popup_of "$host_pid")
read -r px py pw ph < <(geometry_of "$palette")
pick_x=$((px + pw * 3 / 10))
pick_y=$((py + ph * 4 / 10))
xdotool mousemove "$pick_x" "$pick_y"
sleep 0.5
shoot chat-font "$font" "$palette"
xdotool click 1
sleep 0.5
focus "$font"
keys Return
window_gone "$font" 'Velkor - Change Session Font'

say "chatting"
focus "$host_session"
write "Welcome, Marlow! Hollywood Holocaust, or my new map?"
keys Return
focus "$guest_session"
write "Your new map, of course."
keys Return
focus "$host_session"
write "Psst: there is a secret room behind the first door."
keys alt+t
recipients=$(window_of "$host_pid" '^Velkor - Player List$')
focus "$recipients"
read -r rx ry rw rh < <(geometry_of "$recipients")
xdotool mousemove "$((rx + 60))" "$((ry + 45))" click 1
sleep 0.3
shoot private-line "$recipients"
keys alt+s
sleep 1

# ---- The map, and its download --------------------------------------------------------

say "choosing the map"
focus "$host_session"
keys alt+s
keys g
game=$(window_of "$host_pid" '^Velkor - Game and Map Options$')
focus "$game"
keys alt+y Down
keys shift+Tab Down
shoot game-options "$game"
keys alt+o
window_gone "$game" 'Velkor - Game and Map Options'

say "downloading the usermap"
offer=$(window_of "$guest_pid" '^Download Usermap$' DIALOG)
shoot usermap-offer "$offer"
focus "$offer"
keys alt+y
transfers=$(window_of "$guest_pid" '^Velkor - File Transfer Queue$')
part=$work/guest/Games/Duke3D/highrise.map.part
for _ in $(seq 600); do
    size=$(stat -c %s "$part" 2>/dev/null || echo 0)
    ((size * 100 >= map_size * 40)) && break
    sleep 0.05
done
((size * 100 >= map_size * 40)) || fail "the usermap download did not get under way"
# Holding the host still for a moment holds the download at that point,
# long enough for a picture of it under way.
kill -STOP "$host_pid"
sleep 1.5
shoot usermap-download "$transfers"
kill -CONT "$host_pid"
for _ in $(seq 600); do
    [[ -f $work/guest/Games/Duke3D/highrise.map ]] && break
    sleep 0.1
done
[[ -f $work/guest/Games/Duke3D/highrise.map ]] || fail "the usermap download did not end"
sleep 1
shoot session-host "$host_session"
shoot session-guest "$guest_session"
focus "$console"
write "listservers"
keys Return
sleep 0.5
shoot master-server "$console"

# ---- The pictures into place ----------------------------------------------------------

mkdir -p "$guide_dir"
cp "$work"/shots/*.png "$guide_dir/"
cp "$work/shots/session-guest.png" "$appstream_dir/session.png"
for name in game-options chat-font master-server; do
    cp "$work/shots/$name.png" "$appstream_dir/$name.png"
done
# The metadata gives each screenshot's size.
metainfo=$source_dir/packaging/org.tarnwick.Velkor.metainfo.xml.in
for name in session game-options chat-font master-server; do
    read -r width height < <(identify -format '%w %h\n' "$appstream_dir/$name.png")
    sed -i -E "s#width=\"[0-9]+\" height=\"[0-9]+\">(@VELKOR_HOMEPAGE@/screenshots/$name\\.png)#width=\"$width\" height=\"$height\">\\1#" \
        "$metainfo"
done
say "pictures written to docs/guide/ and docs/screenshots/"
