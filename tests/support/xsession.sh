#!/usr/bin/env bash
# Runs a test program on a virtual display of its own (Xvfb, 1280x1024) under
# openbox, on Qt's X11 platform. With --atspi it also gets a session bus of
# its own (dbus-run-session) with the accessibility (AT-SPI) bus on it, and
# Qt's accessibility switched on; with --scale N it runs at Qt scale factor N.
# Everything started here is stopped when the program ends, however it ends.
#
# Usage: xsession.sh [--atspi] [--scale N] program [arguments...]
set -u

if [ "${1:-}" = --atspi ] && [ -z "${VELMORA_XSESSION_PID:-}" ]; then
  # The rest runs again on a session bus of its own, which ends with it. A
  # signal that ends this script ends that run too, which then stops what it
  # started: dbus-run-session would not pass the signal on.
  control=$(mktemp -d)
  export VELMORA_XSESSION_PID="$control/pid"
  dbus-run-session -- bash "$0" "$@" &
  session=$!
  trap '[ -s "$VELMORA_XSESSION_PID" ] && kill -TERM "$(cat "$VELMORA_XSESSION_PID")" 2>/dev/null' INT TERM HUP
  while :; do
    wait "$session"
    status=$?
    kill -0 "$session" 2>/dev/null || break  # a trap ended the wait, not the session
  done
  rm -rf "$control"
  exit $status
fi
[ -n "${VELMORA_XSESSION_PID:-}" ] && echo $$ >"$VELMORA_XSESSION_PID"

atspi=0
scale=
while [ $# -gt 0 ]; do
  case "$1" in
    --atspi) atspi=1; shift ;;
    --scale) scale="$2"; shift 2 ;;
    *) break ;;
  esac
done

for tool in Xvfb openbox xprop; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: run tools/install-deps" >&2; exit 1; }
done

started=()
runtime=$(mktemp -d)
chmod 700 "$runtime"
stop() {
  for pid in "${started[@]}"; do
    kill "$pid" 2>/dev/null
  done
  for pid in "${started[@]}"; do
    wait "$pid" 2>/dev/null
  done
  rm -rf "$runtime"
}
trap stop EXIT
trap 'exit 130' INT TERM HUP

# Sockets of the accessibility bus and of Qt go here, not into a folder that
# another run of the tests shares.
export XDG_RUNTIME_DIR="$runtime"

# Xvfb picks a free display number and writes it once it is ready.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$runtime/display" 2>"$runtime/xvfb.log" &
started+=($!)
for _ in $(seq 300); do
  [ -s "$runtime/display" ] && break
  sleep 0.1
done
[ -s "$runtime/display" ] || { echo "Xvfb did not start:" >&2; cat "$runtime/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(head -n 1 "$runtime/display")"

openbox >"$runtime/openbox.log" 2>&1 &
started+=($!)
for _ in $(seq 300); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
  sleep 0.1
done

if [ $atspi = 1 ]; then
  launcher=/usr/libexec/at-spi-bus-launcher
  [ -x $launcher ] || { echo "$launcher is missing: run tools/install-deps" >&2; exit 1; }
  # Stopping the launcher stops the accessibility bus it runs. Asked for
  # before it is ready, the session bus would start one of its own.
  $launcher --launch-immediately >"$runtime/atspi.log" 2>&1 &
  started+=($!)
  for _ in $(seq 300); do
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus 2>/dev/null | grep -q "boolean true" && break
    sleep 0.1
  done
  export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
fi

export QT_QPA_PLATFORM=xcb
export QT_FONT_DPI=96
[ -n "$scale" ] && export QT_SCALE_FACTOR="$scale"

"$@" &
program=$!
started=("$program" "${started[@]}")
wait "$program"
