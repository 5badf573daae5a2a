#!/usr/bin/env bash
# The AT-SPI automation backend presses a button of a small GTK window, inside a virtual X server with
# its own session bus.
#   tests/engine/install/atspi_demo/run.sh BUILD_DIR            builds the two programs, then runs
#   tests/engine/install/atspi_demo/run.sh BIN_DIR --session      runs the built programs in a session
#   tests/engine/install/atspi_demo/run.sh BIN_DIR --in-session   runs inside xvfb-run + dbus-run-session
# Needs xvfb, dbus (dbus-run-session), at-spi2-core, libatspi2.0-dev and libgtk-3-dev.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)

# A display number no X server holds, by its lock file or by its socket (an abstract socket is shared
# with every X server of the network namespace, also one outside a chroot that xvfb-run -a cannot see).
free_display() {
    local n
    for n in $(seq 99 299); do
        if [ ! -e "/tmp/.X$n-lock" ] && ! grep -q "/tmp/.X11-unix/X$n\$" /proc/net/unix 2>/dev/null; then
            echo "$n"
            return
        fi
    done
    echo 99
}

case "${2:-}" in
    --in-session) ;;
    --session)
        exec xvfb-run -n "$(free_display)" dbus-run-session -- "$here/run.sh" "$1" --in-session ;;
    *)
        build=${1:?usage: run.sh BUILD_DIR}
        cmake --build "$build" --target atspi_button_window atspi_click_demo
        exec xvfb-run -n "$(free_display)" dbus-run-session -- "$here/run.sh" "$build/tests/engine/install" \
            --in-session ;;
esac
bin=$1

title="Patchwell Setup Demo"
caption="Install Now"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$bin/atspi_button_window" "$title" "$caption" >"$work/window.out" 2>"$work/window.err" &
window=$!

status=0
"$bin/atspi_click_demo" "$title" "$caption" 30 || status=$?
if [ "$status" -ne 0 ]; then
    kill "$window" 2>/dev/null || true
fi
wait "$window" || true

cat "$work/window.out"
if [ "$status" -eq 0 ] && grep -qx "clicked $caption" "$work/window.out"; then
    echo "atspi demo: the button was pressed"
    exit 0
fi
echo "atspi demo: FAILED (click_demo status $status)" >&2
cat "$work/window.err" >&2
exit 1
