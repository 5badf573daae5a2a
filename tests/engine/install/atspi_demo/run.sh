#!/usr/bin/env bash
# Opt-in demonstration (not part of the test suite): the AT-SPI automation backend presses a button of
# a small GTK window, inside a virtual X server with its own session bus.
#   tests/engine/install/atspi_demo/run.sh BUILD_DIR            builds the two programs, then runs
#   tests/engine/install/atspi_demo/run.sh BIN_DIR --in-session   runs inside xvfb-run + dbus-run-session
# Needs xvfb, dbus (dbus-run-session), at-spi2-core, libatspi2.0-dev and libgtk-3-dev.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)

if [ "${2:-}" != "--in-session" ]; then
    build=${1:?usage: run.sh BUILD_DIR}
    cmake --build "$build" --target atspi_button_window atspi_click_demo
    exec xvfb-run -a dbus-run-session -- "$here/run.sh" "$build/tests/engine/install" --in-session
fi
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
