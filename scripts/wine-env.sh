# Sourced by the other scripts: Wine and an X display for running Mailvane on Linux.
# A wine process hands its standard output on to wineserver and the programs it starts, so
# nothing here reads a wine command's output through a pipe.

if [ -x /usr/lib/wine/wine64 ]; then
    WINE=/usr/lib/wine/wine64
elif command -v wine64 >/dev/null 2>&1; then
    WINE=wine64
else
    WINE=wine
fi
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEARCH=win64

XVFB_PID=""
# Starts Xvfb on a free display when there is none.
ensure_display() {
    [ -n "$DISPLAY" ] && return 0
    n=90
    while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
    Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
    XVFB_PID=$!
    export DISPLAY=":$n"
    i=0
    while [ ! -e "/tmp/.X11-unix/X$n" ] && [ $i -lt 50 ]; do sleep 0.1; i=$((i + 1)); done
}

# Prepares the prefix in $WINEPREFIX and keeps a wineserver running for it.
start_wine() {
    mkdir -p "$WINEPREFIX"
    wineserver -p >/dev/null 2>&1 </dev/null
    "$WINE" wineboot -i >/dev/null 2>&1 </dev/null
}

# Runs the prefix's programs inside one Wine desktop window. Without a window manager Wine
# waits two seconds for each top-level window it hides; inside a Wine desktop it does not.
use_wine_desktop() {
    "$WINE" reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1 </dev/null
    "$WINE" reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1024x768 /f >/dev/null 2>&1 </dev/null
    wineserver -k >/dev/null 2>&1 </dev/null || true
    wineserver -w >/dev/null 2>&1 </dev/null || true
    start_wine
    # The desktop ends a moment after the prefix's last program, and the next program to open a
    # window starts it again, handing it its own output: a test run's pipe would then stay open
    # after the test, and CTest would wait for it. A program that idles until stop_wine keeps
    # the desktop that wineboot started.
    "$WINE" ping -n 1000000 127.0.0.1 >/dev/null 2>&1 </dev/null &
}

stop_wine() {
    wineserver -k >/dev/null 2>&1 </dev/null || true
    wineserver -w >/dev/null 2>&1 </dev/null || true
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
}
