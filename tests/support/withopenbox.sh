#!/usr/bin/env bash
# Runs a command on a display of its own, as a user's desktop has one: an X server (Xvfb,
# 1280x800) with the openbox window manager drawing the frames, then stops both.
#   withopenbox.sh COMMAND [ARGS...]
# The command gets DISPLAY and XAUTHORITY (a cookie of this run's), QT_QPA_PLATFORM=xcb, a
# private XDG_RUNTIME_DIR and the window manager's process id (PLEXA_WINDOW_MANAGER_PID); the exit status is the command's. Xvfb picks a free display, so
# runs may go on at once.
set -euo pipefail

run=$(mktemp -d)
xvfb=""
wm=""
stop() {
  # The status the script is ending with, whatever the clean-up's own commands answer: a
  # server that ends by a signal makes its wait fail, which must neither replace that status
  # nor skip the rest of the clean-up.
  local status=$?
  set +e
  # Only what this script started, by its process id.
  [ -n "$wm" ] && kill "$wm" 2>/dev/null && wait "$wm" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  rm -rf "$run"
  exit "$status"
}
trap stop EXIT
trap 'exit 143' TERM INT

# A cookie of this run's: the server takes every cookie its file holds, whatever display it
# names; the clients' entry names the display once it is known.
export XAUTHORITY="$run/auth"
: >"$run/server-auth"; : >"$XAUTHORITY"
cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
xauth -q -f "$run/server-auth" add :0 . "$cookie"
mkfifo "$run/displayfd"
# -noreset: by default the server resets when its last client leaves, and the reset closes
# every connection still being set up. A client that connects just as the previous one
# leaves (openbox right after the probe below, on a busy machine) would be shut out.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset -auth "$run/server-auth" 3>"$run/displayfd" \
  >"$run/xvfb.log" 2>&1 </dev/null &
xvfb=$!
# Xvfb writes its display number once it takes clients.
read -r number <"$run/displayfd" || { cat "$run/xvfb.log" >&2; echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$number"
xauth -q -f "$XAUTHORITY" add "$DISPLAY" . "$cookie"
# The window manager starts once a client of ours is let in: a display it cannot open ends it.
# Xvfb names its display once it takes clients, so a refusal here is worth telling (once).
told=""
until xprop -root _NET_SUPPORTED >/dev/null 2>"$run/xprop.log"; do
  kill -0 "$xvfb" 2>/dev/null || { cat "$run/xvfb.log" >&2; echo "Xvfb on $DISPLAY ended" >&2; exit 1; }
  [ -n "$told" ] || { told=1; echo "$DISPLAY does not let a client in yet:" >&2; cat "$run/xprop.log" >&2; }
  sleep 0.05
done

# openbox as installed (its theme, title bar buttons and mouse bindings), whatever settings
# the user running this has of their own.
mkdir -p "$run/config"
XDG_CONFIG_HOME="$run/config" openbox --sm-disable >"$run/openbox.log" 2>&1 </dev/null &
wm=$!
# Ready once it names itself on the root window.
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
  kill -0 "$wm" 2>/dev/null || { cat "$run/openbox.log" "$run/xvfb.log" >&2; echo "openbox did not start on $DISPLAY" >&2; exit 1; }
  sleep 0.05
done

export QT_QPA_PLATFORM=xcb
# A case may hold the window manager still for a moment, as a busy machine does.
export PLEXA_WINDOW_MANAGER_PID="$wm"
mkdir -m 700 "$run/runtime"
export XDG_RUNTIME_DIR="$run/runtime"
status=0
"$@" || status=$?
exit "$status"
