#!/bin/bash
# The tests run Debian's Courier IMAP 5.0 (courier-imap) from unpacked .debs, without installing
# it (it conflicts with dovecot-imapd), on 127.0.0.1 only, inside a mount namespace of its own.
#
#   courier.sh DIR IMAP-PORT IMAPS-PORT   set DIR up from scratch (if not done) and start
#   courier.sh DIR stop                   stop everything started in DIR
#   courier.sh DIR deliver [USER] < msg   drop an RFC 822 message into USER's Maildir/new (default tess)
#   COURIER_ENHANCEDIDLE=1 courier.sh ...  (not Debian's default) IMAP_ENHANCEDIDLE=1: IDLE via gamin
#   courier.sh DIR shell                  a root shell inside a fresh namespace laid out like the server's
#
# Must run as root.  Needs from Debian (installed once; no conflict with Dovecot):
#   libgamin0 gamin (libfam.so.0 for imapd), perl, /usr/bin/python3 (the small syslog receiver)
# The rest is unpacked into SERVER_PACKAGES/courier-root (ROOT; SERVER_PACKAGES defaults to DIR).
# Courier's paths are compiled in: /etc/courier, /usr/lib/courier*, /var/lib/courier, /run/courier,
# and it needs a system user "courier".  None of these exist on the host and none is created there:
# inside the namespace
#   /usr      = overlay( ROOT/usr      over the host's /usr )     (read-only)
#   /etc      = overlay( DIR/layer/etc over the host's /etc )     (read-only; passwd/group + courier user)
#   /etc/courier     <- bind DIR/etc/courier     (read-write: config, userdb, certificate)
#   /var/lib         = overlay( DIR/layer/varlib over /var/lib ); /var/lib/courier <- bind DIR/var
#   /run             = a fresh tmpfs;  /run/courier <- bind DIR/run (pid files, authdaemon socket)
#   /dev             = overlay( DIR/layer/dev over /dev ), adding /dev/log -> DIR/run/log.sock,
#                      read by syslogd.py into DIR/log/syslog (courierlogger logs only to syslog)
set -euo pipefail

DIR=${1:?usage: courier.sh DIR IMAP-PORT IMAPS-PORT | DIR stop | DIR deliver [USER]}
DIR=$(mkdir -p "$DIR" && cd "$DIR" && pwd)
ROOT=${SERVER_PACKAGES:-$DIR}/courier-root
MAILUID=65534 MAILGID=65534        # tess's mail is owned by nobody:nogroup (uid/gid from userdb)

. "$(dirname "$0")/server_common.sh"

stop() {
    # courierlogger passes TERM on to couriertcpd and authdaemond
    for p in imapd-ssl.pid imapd.pid authdaemon/pid syslogd.pid; do
        stop_pid "$DIR/run/$p"
    done
    # leftovers still inside this DIR's namespace (gam_server, which libgamin starts on its own
    # and which outlives imapd; any imapd still serving a client): found by their mount table
    for m in /proc/[0-9]*/mountinfo; do
        pid=${m#/proc/}; pid=${pid%/mountinfo}
        [ "$pid" = $$ ] && continue
        grep -qs "lowerdir=$DIR/layer/etc:" "$m" && kill -TERM "$pid" 2>/dev/null || true
    done
}

# the namespace set-up, as a script run by `unshare --mount` (private propagation)
nsprep() {
cat <<EOF
set -e
mount -t overlay overlay -o lowerdir=$ROOT/usr:/usr /usr
mount -t overlay overlay -o lowerdir=$DIR/layer/etc:/etc /etc
mount --bind $DIR/etc/courier /etc/courier
mount -t overlay overlay -o lowerdir=$DIR/layer/varlib:/var/lib /var/lib
mount --bind $DIR/var /var/lib/courier
mount -t tmpfs -o mode=0755 tmpfs /run
mkdir -p /run/courier
mount --bind $DIR/run /run/courier
mount -t overlay overlay -o lowerdir=$DIR/layer/dev:/dev /dev
EOF
}

case "${2:-}" in
stop) stop; exit 0 ;;
shell) exec unshare --mount bash -c "$(nsprep); exec bash -i" ;;
deliver)
    U=${3:-tess}; MD=$DIR/home/$U/Maildir
    f="$(date +%s).M$(date +%N)P$$.$(hostname)"
    cat > "$MD/tmp/$f"
    chown $MAILUID:$MAILGID "$MD/tmp/$f"
    mv "$MD/tmp/$f" "$MD/new/$f"      # rename(2) into new/: the Maildir delivery protocol
    exit 0 ;;
esac

IMAP_PORT=${2:?IMAP-PORT}
IMAPS_PORT=${3:?IMAPS-PORT}
[ "$(id -u)" = 0 ] || { echo "run as root" >&2; exit 1; }

# ---------- 1. packages ----------
if [ ! -d "$ROOT" ]; then
    unpack_packages "$ROOT.new" courier-imap courier-base courier-authlib courier-authdaemon \
        courier-authlib-userdb libcourier-unicode4
    # what courier-base's postinst does with update-alternatives
    ln -sfn makedat.courier "$ROOT.new/usr/bin/makedat"
    ln -sfn maildirmake.courier "$ROOT.new/usr/bin/maildirmake"
    ln -sfn deliverquota.courier "$ROOT.new/usr/bin/deliverquota"
    mv "$ROOT.new" "$ROOT"
fi
missing=$(LD_LIBRARY_PATH=$ROOT/usr/lib:$ROOT/usr/lib/x86_64-linux-gnu \
    ldd "$ROOT/usr/bin/imapd" "$ROOT/usr/lib/courier/courier/imaplogin" \
        "$ROOT/usr/lib/courier/courier-authlib/authdaemond" "$ROOT/usr/bin/couriertls" | grep 'not found' || true)
if [ -n "$missing" ]; then
    echo "missing libraries:"; echo "$missing"; echo "install them, e.g.: apt-get install -y libgamin0 gamin"; exit 1
fi

# ---------- 2. the layers that make the compiled-in paths exist inside the namespace ----------
mkdir -p "$DIR/layer/etc/courier" "$DIR/layer/varlib/courier" "$DIR/layer/dev" \
         "$DIR/etc/courier" "$DIR/var" "$DIR/run/authdaemon" "$DIR/log"
cuid=$(for i in $(seq 990 -1 900); do getent passwd $i >/dev/null || getent group $i >/dev/null || { echo $i; break; }; done)
getent passwd courier >/dev/null || {
    { cat /etc/passwd; echo "courier:x:$cuid:$cuid:Courier (test namespace):/var/lib/courier:/usr/sbin/nologin"; } > "$DIR/layer/etc/passwd"
    { cat /etc/group;  echo "courier:x:$cuid:"; } > "$DIR/layer/etc/group"
    }

# ---------- 3. config: Debian's files, with addresses, ports and auth module changed ----------
C=$DIR/etc/courier
if [ ! -f "$C/imapd" ]; then
    cp -a "$ROOT/etc/courier/." "$C/"
    mkdir -p "$C/shared" "$C/imapaccess"
fi
sed -i -e "s|^ADDRESS=.*|ADDRESS=127.0.0.1|" -e "s|^PORT=.*|PORT=$IMAP_PORT|" "$C/imapd"
sed -i -e "s|^SSLADDRESS=.*|SSLADDRESS=127.0.0.1|" -e "s|^SSLPORT=.*|SSLPORT=$IMAPS_PORT|" "$C/imapd-ssl"
# COURIER_ENHANCEDIDLE=1 (not Debian's default): IDLE through FAM/gamin instead of polling
sed -i -e "s|^IMAP_ENHANCEDIDLE=.*|IMAP_ENHANCEDIDLE=${COURIER_ENHANCEDIDLE:-0}|" "$C/imapd"
sed -i -e 's|^authmodulelist=.*|authmodulelist="authuserdb"|' "$C/authdaemonrc"

# ---------- 4. certificates: test CA, server cert for localhost; Courier wants cert+key in one file ----------
test_certificates "$DIR/tls" courier
# RFC 7919 group instead of Debian's `mkdhparams` (which takes minutes)
[ -f "$DIR/tls/dhparams.pem" ] ||
    openssl genpkey -genparam -algorithm DH -pkeyopt group:ffdhe2048 -out "$DIR/tls/dhparams.pem" 2>/dev/null
cat "$DIR/tls/server.key" "$DIR/tls/server.pem" > "$C/imapd.pem"
cp "$DIR/tls/dhparams.pem" "$C/dhparams.pem"
chmod 0640 "$C/imapd.pem" "$C/dhparams.pem"; chgrp "$cuid" "$C/imapd.pem" "$C/dhparams.pem" 2>/dev/null || true

# ---------- 5. user tess / secret in userdb; Maildir (INBOX) owned by nobody ----------
H=$DIR/home/tess
mkdir -p "$H/Maildir/cur" "$H/Maildir/new" "$H/Maildir/tmp"
chown -R $MAILUID:$MAILGID "$DIR/home"; chmod 0755 "$DIR/home"; chmod 0700 "$H"
printf 'tess\tuid=%s|gid=%s|home=%s|mail=%s|systempw=%s\n' $MAILUID $MAILGID "$H" "$H/Maildir" \
    "$(openssl passwd -6 secret)" > "$C/userdb"
chmod 0600 "$C/userdb"
chown "$cuid:$cuid" "$DIR/run/authdaemon" 2>/dev/null || true; chmod 0750 "$DIR/run/authdaemon"
chmod 0775 "$DIR/run"

# ---------- 6. start: syslog receiver on the host side, servers inside the namespace ----------
stop
start_syslog "$DIR"

unshare --mount bash -c "$(nsprep)
/usr/sbin/makeuserdb
/usr/sbin/authdaemond start
/usr/sbin/imapd start
/usr/sbin/imapd-ssl start" </dev/null

wait_for_login "$IMAP_PORT"
echo "courier listening on 127.0.0.1:$IMAP_PORT (imap+STARTTLS) and :$IMAPS_PORT (imaps); log $DIR/log/syslog"
