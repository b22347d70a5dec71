#!/bin/sh
# Runs a window test program on its own X server: Xvfb through xvfb-run, on a
# free display number, so no user's desktop is ever touched. Without Xvfb the
# program runs on Qt's offscreen platform instead.
if command -v xvfb-run >/dev/null 2>&1; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" env QT_QPA_PLATFORM=xcb "$@"
fi
exec "$@"
