#!/bin/sh
# Runs the tests of finding an account's servers against servers of the tests' own, with a DNS of
# their own: in a mount namespace of this script's, /etc/hosts and /etc/resolv.conf are the tests'
# files, dnsmasq answers for the domain "test" (names, service records, one domain whose service
# records never come), and tests/store/discovery_servers.py plays the providers. Wine runs inside
# the namespace too, in a prefix of its own, so that every lookup it makes meets them.
# Usage: discovery_net.sh TEST_PROGRAM [ARGUMENTS...]   (as root; 77 when that cannot be)
set -e
here=$(cd "$(dirname "$0")" && pwd)

if [ -z "$MVSTORE_DISCOVERY_NAMESPACE" ]; then
    if [ "$(id -u)" -ne 0 ] || ! command -v unshare >/dev/null 2>&1 || ! command -v dnsmasq >/dev/null 2>&1; then
        echo "skipped: needs root, unshare and dnsmasq for a DNS of the tests' own" >&2
        exit 77
    fi
    MVSTORE_DISCOVERY_NAMESPACE=1 exec unshare --mount --propagation private /bin/sh "$0" "$@"
fi

. "$here/server_common.sh"
dir=$(mktemp -d /tmp/mvdiscovery.XXXXXX)
WINEPREFIX="$dir/prefix"
export WINEPREFIX
. "$here/../../scripts/wine-env.sh"
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY no_proxy NO_PROXY

cleanup() {
    stop_wine
    stop_pid "$dir/servers.pid"
    stop_pid "$dir/dnsmasq.pid"
    umount /etc/resolv.conf /etc/hosts 2>/dev/null || true
    [ -n "$MVSTORE_DISCOVERY_KEEP" ] || rm -rf "$dir"
}
trap cleanup EXIT INT TERM

# The tests' hosts, one name to a line (dnsmasq reads no more of a line with an address it has
# seen). 127.77.0.6 listens nowhere: a domain that exists and serves nothing. 127.77.2.1 is the mail
# host that the Add Mail Account tests sign in to, whichever way they found it.
domains="autoconf.test redirect.test malformed.test huge.test untrusted.test slowconf.test slowdns.test tarpit.test
    guess.test notls.test starttls.test srv.test dotted.test elsewhere.test fromini.test guessed.test"
hosts() { # hosts ADDRESS NAME...
    address=$1; shift
    for name in "$@"; do echo "$address $name"; done
}
{
    echo "127.0.0.1 localhost"
    hosts 127.77.0.1 autoconfig.autoconf.test wellknown.test autoconfig.redirect.test autoconfig.malformed.test \
        autoconfig.huge.test
    hosts 127.77.0.2 autoconfig.plainhttp.test plainhttp.test
    hosts 127.77.0.3 autoconfig.untrusted.test
    hosts 127.77.0.4 autoconfig.slowconf.test imap.tarpit.test
    hosts 127.77.1.1 imap.guess.test smtp.guess.test
    hosts 127.77.1.2 imap.notls.test mail.notls.test
    hosts 127.77.1.3 imap.starttls.test smtp.starttls.test
    hosts 127.77.2.1 imap.provider.test imap.autoconf.test imap.srv.test imap.guessed.test
    hosts 127.77.0.6 $domains
} >"$dir/hosts"
echo "nameserver 127.77.0.53" >"$dir/resolv.conf"
cat >"$dir/dnsmasq.conf" <<EOF
no-resolv
no-hosts
no-poll
bind-interfaces
listen-address=127.77.0.53
port=53
addn-hosts=$dir/hosts
local=/test/
server=/_tcp.slowdns.test/127.77.0.54
srv-host=_imaps._tcp.srv.test,backup.srv.test,993,20,0
srv-host=_imaps._tcp.srv.test,imap.srv.test,993,10,0
srv-host=_submission._tcp.srv.test,smtp.srv.test,587,0,0
srv-host=_imaps._tcp.dotted.test
srv-host=_imap._tcp.dotted.test,imap.dotted.test,143,0,0
srv-host=_imaps._tcp.elsewhere.test,imap.hoster.test,993,0,0
srv-host=_imaps._tcp.malformed.test,imap.malformed.test,993,0,0
srv-host=_imaps._tcp.huge.test,imap.huge.test,993,0,0
log-queries
log-facility=$dir/dnsmasq.log
EOF
# Each mail domain has its mail exchanger, as they do; dnsmasq calls a name of the hosts file
# without one a name that does not exist.
for domain in $domains wellknown.test plainhttp.test; do
    echo "mx-host=$domain,$domain,10" >>"$dir/dnsmasq.conf"
done
mount --bind "$dir/hosts" /etc/hosts
mount --bind "$dir/resolv.conf" /etc/resolv.conf

names="DNS:autoconfig.autoconf.test,DNS:wellknown.test,DNS:autoconfig.redirect.test,DNS:autoconfig.malformed.test"
names="$names,DNS:autoconfig.huge.test,DNS:autoconfig.plainhttp.test,DNS:plainhttp.test"
names="$names,DNS:imap.guess.test,DNS:smtp.guess.test,DNS:imap.notls.test,DNS:mail.notls.test"
names="$names,DNS:imap.starttls.test,DNS:smtp.starttls.test"
names="$names,DNS:imap.provider.test,DNS:imap.autoconf.test,DNS:imap.srv.test,DNS:imap.guessed.test"
test_certificates "$dir/tls" discovery "$names"
test_certificates "$dir/stranger" stranger "DNS:autoconfig.untrusted.test"

dnsmasq --keep-in-foreground --conf-file="$dir/dnsmasq.conf" --pid-file= </dev/null >/dev/null 2>&1 &
echo $! >"$dir/dnsmasq.pid"
/usr/bin/python3 "$here/discovery_servers.py" "$dir" </dev/null >"$dir/servers.log" 2>&1 &
echo $! >"$dir/servers.pid"
for _ in $(seq 100); do [ -f "$dir/ready" ] && break; sleep 0.1; done
if [ ! -f "$dir/ready" ]; then
    echo "the tests' servers did not start:" >&2
    cat "$dir/servers.log" >&2
    exit 1
fi

ensure_display
start_wine
# Windows in a Wine desktop, as in the other test runs: without one, Wine waits up to 2 s for the
# X server to withdraw each dialog that closes, and a closing page would seem slow.
use_wine_desktop
status=0
MVSTORE_DISCOVERY_DIR="$dir" "$WINE" "$@" >"$dir/output" 2>&1 </dev/null || status=$?
cat "$dir/output"
exit $status
