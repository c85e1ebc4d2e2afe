#!/bin/bash
# The tests run Debian's Cyrus IMAP 3.6 (cyrus-imapd) from unpacked .debs, without
# installing it (it conflicts with dovecot-imapd), on 127.0.0.1 only.
#
#   cyrus.sh DIR IMAP-PORT IMAPS-PORT   set DIR up from scratch (if not done) and start
#   cyrus.sh DIR stop                   stop the server started in DIR
#   cyrus.sh DIR deliver [USER] < msg   deliver an RFC 822 message into USER's INBOX (default tess)
#   CYRUS_IDLED=1 cyrus.sh DIR IMAP-PORT IMAPS-PORT   (not Debian's default) also run idled, so IDLE
#                                       is pushed at once instead of polled every imapidlepoll=60 s
#   cyrus.sh DIR env                    print the variables that the tools need
#
# Must run as root. Needs from Debian (installed once, they do not conflict with Dovecot):
#   libical3 libxapian30 (cyrus libraries that are not on a Dovecot machine), libsasl2-modules-db
# Everything else (cyrus-imapd, cyrus-common, sasl2-bin) is `apt-get download`ed and unpacked
# with dpkg-deb -x into SERVER_PACKAGES/cyrus-root (SERVER_PACKAGES defaults to DIR; the tests
# give a folder of the build, so that it is done once).  The system's /etc, /var/lib/cyrus, /run/cyrus are untouched:
# all paths come from DIR/etc/imapd.conf (-C) and DIR/etc/cyrus.conf (-M).
set -euo pipefail

DIR=${1:?usage: cyrus.sh DIR IMAP-PORT IMAPS-PORT | DIR stop | DIR deliver [USER]}
DIR=$(mkdir -p "$DIR" && cd "$DIR" && pwd)
ROOT=${SERVER_PACKAGES:-$DIR}/cyrus-root
CONF=$DIR/etc/imapd.conf
BIN=$ROOT/usr/lib/cyrus/bin
export LD_LIBRARY_PATH=$ROOT/usr/lib/x86_64-linux-gnu
RUNUSER=nobody       # cyrus_user: Cyrus drops root for this user (Debian would use "cyrus")
RUNGROUP=nogroup

. "$(dirname "$0")/server_common.sh"

stop() {
    stop_pid "$DIR/run/syslogd.pid"
    stop_pid "$DIR/run/master.pid" # master passes TERM on to its children
}

case "${2:-}" in
stop) stop; exit 0 ;;
env)  echo "export LD_LIBRARY_PATH=$LD_LIBRARY_PATH"; echo "CONF=$CONF BIN=$BIN"; exit 0 ;;
deliver)
    # deliver(8) is an LMTP client: it hands the message to lmtpd over DIR/run/socket/lmtp.
    # -a sets the authorization id, -m "" = INBOX.  Runs as the cyrus_user.
    U=${3:-tess}
    exec setpriv --reuid=$RUNUSER --regid=$RUNGROUP --clear-groups \
        env LD_LIBRARY_PATH="$LD_LIBRARY_PATH" "$BIN/deliver" -C "$CONF" -a "$U" "$U" ;;
esac

IMAP_PORT=${2:?IMAP-PORT}
IMAPS_PORT=${3:?IMAPS-PORT}
[ "$(id -u)" = 0 ] || { echo "run as root" >&2; exit 1; }

# ---------- 1. packages ----------
unpack_packages "$ROOT" cyrus-imapd cyrus-common sasl2-bin
missing=$(ldd "$BIN/imapd" "$BIN/lmtpd" "$BIN/master" "$BIN/deliver" | grep 'not found' || true)
if [ -n "$missing" ]; then
    echo "missing libraries:"; echo "$missing"
    echo "install them, e.g.: apt-get install -y libical3 libxapian30"; exit 1
fi

# ---------- 2. certificates (test CA + server cert for localhost) ----------
test_certificates "$DIR/tls" cyrus

# ---------- 3. config: Debian's imapd.conf / cyrus.conf, paths, ports, TLS, sasldb changed ----------
mkdir -p "$DIR/etc" "$DIR/lib" "$DIR/spool/mail" "$DIR/spool/news" "$DIR/spool/sieve" \
         "$DIR/run/proc" "$DIR/run/lock" "$DIR/run/socket" "$DIR/log"
# what Debian's postinst does with `cyrus makedirs` (Cyrus makes the hashed subfolders itself)
for i in db proc socket log msg user quota lock; do mkdir -p "$DIR/lib/$i"; done
mkdir -p "$DIR/spool/mail/stage."
sed -e "s|^configdirectory:.*|configdirectory: $DIR/lib|" \
    -e "s|^proc_path:.*|proc_path: $DIR/run/proc|" \
    -e "s|^mboxname_lockpath:.*|mboxname_lockpath: $DIR/run/lock|" \
    -e "s|^partition-default:.*|partition-default: $DIR/spool/mail|" \
    -e "s|^partition-news:.*|partition-news: $DIR/spool/news|" \
    -e "s|^newsspool:.*|newsspool: $DIR/spool/news|" \
    -e "s|^sievedir:.*|sievedir: $DIR/spool/sieve|" \
    -e "s|^lmtpsocket:.*|lmtpsocket: $DIR/run/socket/lmtp|" \
    -e "s|^idlesocket:.*|idlesocket: $DIR/run/socket/idle|" \
    -e "s|^notifysocket:.*|notifysocket: $DIR/run/socket/notify|" \
    -e "s|^syslog_prefix:.*|syslog_prefix: cyrus-test|" \
    -e "s|^tls_client_ca_dir:.*|tls_client_ca_file: $DIR/tls/ca.pem|" \
    "$ROOT/etc/imapd.conf" > "$CONF"
cat >> "$CONF" <<EOF

# ---- added for the test server (everything else above is Debian's default) ----
cyrus_user: $RUNUSER
cyrus_group: $RUNGROUP
sasl_sasldb_path: $DIR/etc/sasldb2
sasl_mech_list: PLAIN LOGIN
tls_server_cert: $DIR/tls/server.pem
tls_server_key: $DIR/tls/server.key

EOF

cat > "$DIR/etc/cyrus.conf" <<EOF
# Debian's cyrus.conf reduced to imap, imaps and lmtpunix; ports and paths changed.
START {
	recover		cmd="$BIN/ctl_cyrusdb -C $CONF -r"
}
SERVICES {
	imap		cmd="$BIN/imapd -C $CONF -U 30" listen="127.0.0.1:$IMAP_PORT" prefork=0 maxchild=100
	imaps		cmd="$BIN/imapd -C $CONF -s -U 30" listen="127.0.0.1:$IMAPS_PORT" prefork=0 maxchild=100
	lmtpunix	cmd="$BIN/lmtpd -C $CONF" listen="$DIR/run/socket/lmtp" prefork=0 maxchild=20
}
$( [ "${CYRUS_IDLED:-0}" = 1 ] && printf 'DAEMON {\n\tidled\t\tcmd="%s/idled -C %s"\n}\n' "$BIN" "$CONF" )
EVENTS {
	checkpoint	cmd="$BIN/ctl_cyrusdb -C $CONF -c" period=30
}
EOF

# ---------- 4. user tess / secret in a sasldb of our own ----------
if [ ! -f "$DIR/etc/sasldb2" ]; then
    echo secret | "$ROOT/usr/sbin/saslpasswd2" -p -c -f "$DIR/etc/sasldb2" tess
fi
chown -R $RUNUSER:$RUNGROUP "$DIR/lib" "$DIR/spool" "$DIR/run" "$DIR/log" "$DIR/etc/sasldb2"
chmod 0644 "$DIR/tls/server.key"   # read by imapd after dropping to $RUNUSER (test key only)
chmod 0755 "$DIR" "$DIR/etc" "$DIR/tls"

# ---------- 5. start ----------
stop
MASTER=("$BIN/master" -C "$CONF" -M "$DIR/etc/cyrus.conf" -p "$DIR/run/master.pid" -d -L "$DIR/log/master.log")
if [ -e /dev/log ]; then
    "${MASTER[@]}"          # the host has a syslog: Cyrus logs there (prefix cyrus-test)
else
    # No syslog on the host (a container, a build machine): Cyrus logs only to syslog, and exits 78 (EX_CONFIG)
    # without a word on a bad config.  So run master in a mount namespace whose /dev is an overlay
    # adding /dev/log -> DIR/run/log.sock, read by a tiny receiver into DIR/log/syslog.
    start_syslog "$DIR"
    unshare --mount bash -c 'mount -t overlay overlay -o lowerdir="$0"/layer/dev:/dev /dev && exec "$@"' \
        "$DIR" "${MASTER[@]}" </dev/null
fi
wait_for_login "$IMAP_PORT"
echo "cyrus listening on 127.0.0.1:$IMAP_PORT (imap+STARTTLS) and :$IMAPS_PORT (imaps), pid $(cat "$DIR/run/master.pid")"
