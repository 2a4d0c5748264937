#!/bin/sh
# Runs a test that draws on the display it is given, or on a virtual one of its own (Xvfb)
# when there is none, so that ctest alone runs every test.
# usage: with-display.sh COMMAND [ARGUMENT...]
if [ -n "${DISPLAY:-}" ]; then
    exec "$@"
fi
exec xvfb-run -a -s "-screen 0 1280x1024x24" "$@"
