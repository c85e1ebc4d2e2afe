# Sourced by the scripts that run Cyrus and Courier for the tests: what they do alike.

# unpack_packages ROOT PACKAGE...: Debian's packages, downloaded and unpacked into ROOT unless that
# was done (a build folder keeps them from one run to the next). Unpacked aside and renamed, so
# that an interrupted run leaves no half of a server behind.
unpack_packages() {
    root=$1; shift
    [ -d "$root" ] && return 0
    rm -rf "$root.part"
    mkdir -p "$root.part/debs"
    ( cd "$root.part/debs" && apt-get download "$@" )
    for d in "$root.part"/debs/*.deb; do dpkg-deb -x "$d" "$root.part"; done
    rm -rf "$root.part/debs"
    mv "$root.part" "$root"
}

# stop_pid FILE: ends the process the file names (TERM, then KILL after 5 s) and removes the file.
stop_pid() {
    [ -f "$1" ] || return 0
    pid=$(cat "$1")
    if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
        kill -TERM "$pid"
        for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
        kill -0 "$pid" 2>/dev/null && kill -KILL "$pid"
    fi
    rm -f "$1"
}

# test_certificates DIR NAME [NAMES]: a test CA (DIR/ca.pem) and a certificate signed by it
# (DIR/server.pem, DIR/server.key), unless they are there, for localhost or for the names given
# (a subjectAltName list: "DNS:a.test,DNS:b.test").
test_certificates() {
    mkdir -p "$1"
    [ -f "$1/server.pem" ] && return 0
    ( cd "$1"
      openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Mailvane test CA ($2)" \
          -keyout ca.key -out ca.pem 2>/dev/null
      openssl req -newkey rsa:2048 -nodes -subj "/CN=localhost" -keyout server.key -out server.csr 2>/dev/null
      printf 'subjectAltName=%s\nextendedKeyUsage=serverAuth\n' "${3:-DNS:localhost,IP:127.0.0.1}" >ext.cnf
      openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 \
          -extfile ext.cnf -out server.pem 2>/dev/null )
}

# start_syslog DIR: a syslog receiver on DIR/run/log.sock writing DIR/log/syslog (its pid in
# DIR/run/syslogd.pid), and DIR/layer/dev/log pointing at it, for a /dev laid over the system's.
start_syslog() {
    mkdir -p "$1/layer/dev" "$1/log" "$1/run"
    ln -sfn "$1/run/log.sock" "$1/layer/dev/log"
    setsid /usr/bin/python3 "$(dirname "$0")/syslogd.py" "$1/run/log.sock" "$1/log/syslog" \
        </dev/null >/dev/null 2>&1 &
    echo $! >"$1/run/syslogd.pid"
    for _ in $(seq 50); do [ -S "$1/run/log.sock" ] && break; sleep 0.1; done
}

# wait_for_login PORT: waits until tess can log in on the plain IMAP port (the authentication
# service starts after the listeners).
wait_for_login() {
    for _ in $(seq 100); do
        if { exec 3<>/dev/tcp/127.0.0.1/"$1"; } 2>/dev/null; then
            answer=""
            { read -r -t 2 greeting <&3 && printf 'a LOGIN tess secret\r\n' >&3 && read -r -t 5 answer <&3; } 2>/dev/null || true
            printf 'b LOGOUT\r\n' >&3 2>/dev/null || true
            exec 3<&- 3>&-
            case "$answer" in "a OK"*) return 0 ;; esac
        fi
        sleep 0.2
    done
    return 1
}

# use_test_browser SERVERS-DIR: in the prefix of $WINEPREFIX, an http URL that a program opens
# (ShellExecute) goes to the test browser of the mail servers started with OAUTH_PORT: Wine's
# winebrowser starts the first program of the comma-separated list "Browsers" that it can.
use_test_browser() {
    "$WINE" reg add 'HKCU\Software\Wine\WineBrowser' /v Browsers /d "$1/oauth/browser" /f >/dev/null 2>&1 </dev/null
}
