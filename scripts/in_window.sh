#!/usr/bin/env bash
# Runs COMMAND where it can open a real window: on the display there is, else under Xvfb (a
# 1280 x 720 screen; the script installs xvfb and xauth with apt if they are missing). With
# WM_PID_FILE set, the command's process id is written there before it starts, for a caller that
# watches it. Usage: scripts/in_window.sh COMMAND [ARG...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
run=("$@")
[ -z "${WM_PID_FILE:-}" ] || run=(bash -c 'echo $$ > "$WM_PID_FILE"; exec "$@"' in_window "$@")
if [ -n "${DISPLAY:-}" ]; then
  "${run[@]}"
else
  "$here/deps.sh" xvfb xauth
  xvfb-run -a -s "-screen 0 1280x720x24" "${run[@]}"
fi
