#!/usr/bin/env bash
# Installs what is missing, builds Velkor and starts it. Arguments are passed
# to the program (for example -ms or -cleanup).
#
# When nothing answers on the default directory address (127.0.0.1:8470)
# and no other directory is named in $VELKOR_DIRECTORY_URL, the web
# directory velkor-directory is started in the background first and stopped
# again when Velkor ends.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh
cmake -S . -B build-run -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF \
    -DBUILD_BENCHMARKS=OFF
cmake --build build-run --target velkor velkor-directory

directory_pid=
stop_directory() {
    if [[ -n "$directory_pid" ]]; then
        kill -TERM "$directory_pid" 2>/dev/null || true
        wait "$directory_pid" 2>/dev/null || true
        directory_pid=
    fi
}
trap stop_directory EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

answers() {
    (exec 3<>/dev/tcp/127.0.0.1/8470) 2>/dev/null
}

if [[ -z "${VELKOR_DIRECTORY_URL:-}" ]] && ! answers; then
    log_folder="${XDG_DATA_HOME:-$HOME/.local/share}/Tarnwick/velkor-directory"
    mkdir -p "$log_folder"
    build-run/src/webdirectory/velkor-directory >>"$log_folder/directory.log" 2>&1 &
    directory_pid=$!
    for _ in $(seq 50); do
        answers && break
        if ! kill -0 "$directory_pid" 2>/dev/null; then
            echo "velkor-directory did not start; see $log_folder/directory.log" >&2
            directory_pid=
            break
        fi
        sleep 0.1
    done
    if [[ -n "$directory_pid" ]]; then
        echo "Web directory started at http://127.0.0.1:8470 (log: $log_folder/directory.log)."
    fi
fi

status=0
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
    echo "No display found: starting Velkor on a virtual X display."
    xvfb-run -a -s "-screen 0 1280x1024x24" build-run/src/app/velkor "$@" || status=$?
else
    build-run/src/app/velkor "$@" || status=$?
fi
exit "$status"
