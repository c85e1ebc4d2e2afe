#!/bin/sh
# Mail servers of their own for the store's tests, on loopback only: Dovecot for IMAP and Exim
# for SMTP submission, which hands mail for localhost to Dovecot and keeps the rest in
# DIR/outbox/mbox.
#   mail_servers.sh DIR IMAP-PORT IMAPS-PORT SMTP-PORT [SMTPS-PORT [BARE-PORT [PREFIXED-PORT]]]
#                                                        makes a test CA, certificates, users and
#                                                        configurations under DIR, starts both
#   mail_servers.sh DIR stop                             stops them and waits until they have gone
#   mail_servers.sh DIR stop-imap | start-imap           stops Dovecot alone (its mail stays), or
#                                                        starts it again
# The certificates name localhost and come from DIR/ca.pem; on 127.0.0.2 Dovecot shows one of a
# stranger CA instead. Users: tess, ivan and uma, password "secret"; Exim takes the submissions
# of tess and ivan only. SMTPS-PORT is Exim's with TLS from
# the first byte; Exim refuses mail for nobody@localhost, offers no STARTTLS on 127.0.0.3, and
# offers AUTH in plain text too, so that only the client's own refusal keeps a password off such
# a connection. BARE-PORT is a
# second Dovecot's, in plain text, without the optional capabilities (see the end). PREFIXED-PORT is
# a third's, which keeps every folder under "INBOX." and makes none elsewhere.
#
# With OAUTH_PORT set, the tests' OAuth 2.0 provider (oauth_server.py, its log DIR/oauth/server.log,
# options from OAUTH_OPTIONS) listens there, and the user olga signs in to Dovecot (IMAP) and Exim
# (SMTP, through Dovecot's authentication) with its access tokens only, by XOAUTH2 or
# OAUTHBEARER. DIR/oauth/browser is the browser that a test names to Wine (test_browser.py).
#   mail_servers.sh DIR stop-oauth | start-oauth         stops the provider (its grants are lost),
#                                                        or starts it again
set -e
dir=$1
here=$(cd "$(dirname "$0")" && pwd)
. "$here/server_common.sh"

start_oauth() {
    # shellcheck disable=SC2046
    setsid /usr/bin/python3 "$here/oauth_server.py" $(cat "$dir/oauth/args") \
        </dev/null >>"$dir/oauth/server.out" 2>&1 &
    echo $! >"$dir/oauth/server.pid"
    # It writes its first line once it listens.
    for i in $(seq 50); do
        grep -q listening "$dir/oauth/server.log" 2>/dev/null && return 0
        sleep 0.1
    done
    cat "$dir/oauth/server.out"
    return 1
}

stop_dovecot() { # [RUN-DIR]
    pid=$(cat "${1:-$dir/run}/master.pid" 2>/dev/null) || return 0
    kill "$pid" 2>/dev/null || return 0
    # Its shutdown takes seconds, more on a busy machine.
    for i in $(seq 250); do
        kill -0 "$pid" 2>/dev/null || return 0
        sleep 0.1
    done
    return 1
}

dovecot_ready() { # [CONFIG]
    for i in $(seq 50); do
        doveadm -c "${1:-$dir/dovecot.conf}" user tess >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    return 1
}

case "$2" in
stop)
    [ -f "$dir/exim/exim.pid" ] && kill "$(cat "$dir/exim/exim.pid")" 2>/dev/null
    stop_pid "$dir/oauth/server.pid"
    stop_dovecot
    stop_dovecot "$dir/bare/run"
    stop_dovecot "$dir/prefixed/run"
    # Its sockets and the mail of the mail user: the rest is the caller's to remove.
    rm -rf "$dir/run" "$dir/state" "$dir/home" "$dir/exim" "$dir/outbox" "$dir/bare" "$dir/prefixed"
    exit 0 ;;
stop-imap)
    stop_dovecot
    exit ;;
start-imap)
    dovecot -c "$dir/dovecot.conf"
    dovecot_ready
    exit ;;
stop-oauth)
    stop_pid "$dir/oauth/server.pid"
    exit ;;
start-oauth)
    start_oauth
    exit ;;
esac
imap_port=$2
imaps_port=$3
smtp_port=$4
smtps_port=$5
bare_port=$6
prefixed_port=$7
mkdir -p "$dir/run" "$dir/state" "$dir/home" "$dir/exim" "$dir/outbox"
cd "$dir"

certificate() { # NAME SUBJECT-ALT-NAME CA-NAME
    openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj "/CN=$1" \
        -keyout "$1.key" -out "$1.csr" 2>/dev/null
    printf 'subjectAltName=%s\nextendedKeyUsage=serverAuth\n' "$2" >"$1.ext"
    openssl x509 -req -in "$1.csr" -CA "$3.pem" -CAkey "$3.key" -CAcreateserial -days 2 \
        -extfile "$1.ext" -out "$1.pem" 2>/dev/null
}
for ca in ca stranger-ca; do
    # Wine reads the trusted roots once a process: a test program that starts the servers again
    # names the CA it trusted first, which signs again.
    if [ $ca = ca ] && [ -n "$MAIL_SERVERS_CA" ] && [ -f "$MAIL_SERVERS_CA/ca.pem" ]; then
        cp "$MAIL_SERVERS_CA/ca.pem" "$MAIL_SERVERS_CA/ca.key" .
        continue
    fi
    openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 \
        -subj "/CN=Mailvane test $ca" -addext basicConstraints=critical,CA:TRUE \
        -addext keyUsage=critical,keyCertSign,cRLSign -keyout "$ca.key" -out "$ca.pem" 2>/dev/null
done
certificate server DNS:localhost ca
certificate stranger DNS:localhost stranger-ca

printf 'tess:{PLAIN}secret\nivan:{PLAIN}secret\numa:{PLAIN}secret\n' >users
# What OAuth adds to each configuration below: nothing without it.
auth_mechanisms="plain login"
password_mechanisms=""
token_passdb=""
any_user=""
auth_client_listener=""
token_users=""
token_authenticators=""
if [ -n "$OAUTH_PORT" ]; then
    mkdir -p oauth
    echo "$OAUTH_PORT $dir/oauth/server.log ${OAUTH_OPTIONS:-}" >oauth/args
    start_oauth
    printf '#!/bin/sh\nexec /usr/bin/python3 %s/test_browser.py %s/oauth "$@"\n' "$here" "$dir" >oauth/browser
    chmod 755 oauth/browser
    # Dovecot asks the provider about each token, as its resource server "dovecot".
    cat >oauth/dovecot-oauth2.conf <<CONF
introspection_mode = post
introspection_url = http://dovecot:introspect@127.0.0.1:$OAUTH_PORT/introspect
force_introspection = yes
username_attribute = username
active_attribute = active
active_value = true
timeout_msecs = 5000
CONF
    auth_mechanisms="plain login xoauth2 oauthbearer"
    # Passwords for the password users, tokens for olga, each passdb to its own mechanisms ("none":
    # a lookup without a log-in, as doveadm and the delivery make).
    password_mechanisms="mechanisms = plain login none"
    token_passdb="passdb {
  driver = oauth2
  mechanisms = xoauth2 oauthbearer
  args = $dir/oauth/dovecot-oauth2.conf
}"
    # Exim hands the SASL exchange of a token to Dovecot's authentication service.
    auth_client_listener="unix_listener auth-client {
    mode = 0666
  }"
    # olga has no password to look up: delivery takes the user as the userdb makes it.
    any_user=" allow_all_users=yes"
    token_users=" : olga"
    token_authenticators="xoauth2:
  driver = dovecot
  public_name = XOAUTH2
  server_socket = $dir/run/auth-client
  server_set_id = \$auth1
oauthbearer:
  driver = dovecot
  public_name = OAUTHBEARER
  server_socket = $dir/run/auth-client
  server_set_id = \$auth1"
fi
# Exim keeps no root privilege with a configuration of its own, so it delivers as its own user;
# Dovecot's mail runs as that user too, who needs the homes, the spool and the key.
mail_user=Debian-exim
mail_uid=$(id -u $mail_user)
mail_gid=$(id -g $mail_user)
chmod 755 "$dir"
chmod 644 server.key
chown $mail_uid:$mail_gid home exim outbox
touch lda.log
chmod 666 lda.log
cat >dovecot.conf <<CONF
base_dir = $dir/run
state_dir = $dir/state
log_path = $dir/dovecot.log
# Each command a line, with its session: the tests count the store's requests.
log_debug = event=imap_command_finished
protocols = imap
listen = 127.0.0.1, 127.0.0.2
ssl = yes
ssl_cert = <$dir/server.pem
ssl_key = <$dir/server.key
local 127.0.0.2 {
  ssl_cert = <$dir/stranger.pem
  ssl_key = <$dir/stranger.key
}
disable_plaintext_auth = no
auth_mechanisms = $auth_mechanisms
# A wrong password is answered at once: the tests try one on purpose.
auth_failure_delay = 0
# Nor does it slow down the right password that follows (the penalty of failed log-ins).
login_trusted_networks = 127.0.0.0/8
passdb {
  driver = passwd-file
  args = scheme=PLAIN $dir/users
  $password_mechanisms
}
$token_passdb
userdb {
  driver = static
  args = uid=$mail_uid gid=$mail_gid home=$dir/home/%Ln$any_user
}
auth_username_format = %Ln
first_valid_uid = 0
first_valid_gid = 0
mail_location = maildir:~/Maildir
# Scratch mail: no waiting for the disk.
mail_fsync = never
namespace inbox {
  inbox = yes
  separator = /
  mailbox Trash {
    special_use = \\Trash
    auto = create
  }
  mailbox Drafts {
    special_use = \\Drafts
    auto = create
  }
  mailbox Sent {
    special_use = \\Sent
    auto = create
  }
}
service imap-login {
  inet_listener imap {
    port = $imap_port
  }
  inet_listener imaps {
    port = $imaps_port
    ssl = yes
  }
}
service auth {
  unix_listener auth-userdb {
    mode = 0666
  }
  $auth_client_listener
}
protocol lda {
  log_path = $dir/lda.log
}
service stats {
  inet_listener http {
    port = 0
  }
}
CONF
cat >exim.conf <<CONF
keep_environment =
primary_hostname = localhost
qualify_domain = localhost
spool_directory = $dir/exim
log_file_path = $dir/exim/%slog
pid_file_path = $dir/exim/exim.pid
daemon_smtp_ports = $smtp_port${smtps_port:+ : $smtps_port}
tls_on_connect_ports = $smtps_port
local_interfaces = <; 127.0.0.1 ; 127.0.0.3
tls_advertise_hosts = \${if eq{\$interface_address}{127.0.0.3}{}{*}}
tls_certificate = $dir/server.pem
tls_privatekey = $dir/server.key
acl_smtp_rcpt = acl_rcpt
begin acl
acl_rcpt:
  deny message = no such mailbox
    recipients = nobody@localhost
  accept authenticated = *
  deny message = log in first
begin routers
to_dovecot:
  driver = accept
  domains = localhost
  local_parts = tess : ivan$token_users
  transport = dovecot
elsewhere:
  driver = accept
  transport = outbox
begin transports
dovecot:
  driver = pipe
  command = /usr/lib/dovecot/dovecot-lda -c $dir/dovecot.conf -d \$local_part_data
  return_fail_output
outbox:
  driver = appendfile
  file = $dir/outbox/mbox
begin authenticators
plain:
  driver = plaintext
  public_name = PLAIN
  server_prompts = :
  server_condition = \${if and {{or {{eq{\$auth2}{tess}}{eq{\$auth2}{ivan}}}}{eq{\$auth3}{secret}}}}
  server_set_id = \$auth2
$token_authenticators
CONF
dovecot -c "$dir/dovecot.conf"
if [ -n "$bare_port" ]; then
    # The bare one: the same users, mail of its own (under bare/) and folders that only the
    # client makes. Later settings override those of the included file, except the log's, which
    # an earlier filter holds.
    mkdir -p bare/run bare/state bare/rawlog
    chown $mail_uid:$mail_gid bare bare/rawlog
    cat >bare/dovecot.conf <<CONF
!include $dir/dovecot.conf
base_dir = $dir/bare/run
state_dir = $dir/bare/state
listen = 127.0.0.1, 127.0.0.3
ssl = no
mail_location = maildir:$dir/bare/%Ln
# What each connection said, line by line with the time: the tests read it.
rawlog_dir = $dir/bare/rawlog
namespace inbox {
  mailbox Trash {
    special_use =
    auto = no
  }
  mailbox Drafts {
    special_use =
    auto = no
  }
  mailbox Sent {
    special_use =
    auto = no
  }
}
service imap-login {
  inet_listener imap {
    port = $bare_port
  }
  inet_listener imaps {
    port = 0
  }
}
imap_capability = IMAP4rev1 IDLE
# On 127.0.0.3 with UIDPLUS, still without MOVE.
local 127.0.0.3 {
  protocol imap {
    imap_capability = IMAP4rev1 IDLE UIDPLUS
  }
}
CONF
    dovecot -c "$dir/bare/dovecot.conf" -o log_path="$dir/bare/dovecot.log"
fi
if [ -n "$prefixed_port" ]; then
    # The prefixed one: the bare one's settings, its own mail, and one namespace under "INBOX."
    # with "." between names, as some servers have it.
    mkdir -p prefixed/run prefixed/state
    chown $mail_uid:$mail_gid prefixed
    cat >prefixed/dovecot.conf <<CONF
!include $dir/bare/dovecot.conf
base_dir = $dir/prefixed/run
state_dir = $dir/prefixed/state
listen = 127.0.0.1
mail_location = maildir:$dir/prefixed/%Ln
rawlog_dir =
imap_capability = IMAP4rev1 IDLE NAMESPACE UIDPLUS
namespace inbox {
  prefix = INBOX.
  separator = .
}
service imap-login {
  inet_listener imap {
    port = $prefixed_port
  }
}
CONF
    dovecot -c "$dir/prefixed/dovecot.conf" -o log_path="$dir/prefixed/dovecot.log"
fi
exim4 -C "$dir/exim.conf" -bd -q1m
# Ready once both answer.
if dovecot_ready && { [ -z "$bare_port" ] || dovecot_ready "$dir/bare/dovecot.conf"; } &&
    { [ -z "$prefixed_port" ] || dovecot_ready "$dir/prefixed/dovecot.conf"; }; then
    for i in $(seq 50); do
        [ -s "$dir/exim/exim.pid" ] && exit 0
        sleep 0.1
    done
fi
cat dovecot.log exim/*log
exit 1
