#!/bin/sh
# A Dovecot IMAP server of its own for the store's tests, on loopback only:
#   imap_server.sh DIR IMAP-PORT IMAPS-PORT   makes a test CA, certificates, users and a
#                                             configuration under DIR and starts the server
#   imap_server.sh DIR stop                   stops it and waits until it has gone
# The server's certificate names localhost and comes from DIR/ca.pem; on 127.0.0.2 the server
# shows a certificate of a stranger CA instead. Users: tess and ivan, password "secret".
set -e
dir=$1
case "$2" in
stop)
    pid=$(cat "$dir/run/master.pid" 2>/dev/null) || exit 0
    kill "$pid" 2>/dev/null || exit 0
    for i in $(seq 50); do
        if ! kill -0 "$pid" 2>/dev/null; then
            # Its sockets and the mail of nobody: the rest is the caller's to remove.
            rm -rf "$dir/run" "$dir/state" "$dir/home"
            exit 0
        fi
        sleep 0.1
    done
    exit 1 ;;
esac
imap_port=$2
imaps_port=$3
mkdir -p "$dir/run" "$dir/state" "$dir/home"
cd "$dir"

certificate() { # NAME SUBJECT-ALT-NAME CA-NAME
    openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj "/CN=$1" \
        -keyout "$1.key" -out "$1.csr" 2>/dev/null
    printf 'subjectAltName=%s\nextendedKeyUsage=serverAuth\n' "$2" >"$1.ext"
    openssl x509 -req -in "$1.csr" -CA "$3.pem" -CAkey "$3.key" -CAcreateserial -days 2 \
        -extfile "$1.ext" -out "$1.pem" 2>/dev/null
}
for ca in ca stranger-ca; do
    openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 \
        -subj "/CN=Mailvane test $ca" -addext basicConstraints=critical,CA:TRUE \
        -addext keyUsage=critical,keyCertSign,cRLSign -keyout "$ca.key" -out "$ca.pem" 2>/dev/null
done
certificate server DNS:localhost ca
certificate stranger DNS:localhost stranger-ca

printf 'tess:{PLAIN}secret\nivan:{PLAIN}secret\n' >users
# Mail runs as nobody, who needs the homes.
chmod 755 "$dir"
chown 65534:65534 home
cat >dovecot.conf <<CONF
base_dir = $dir/run
state_dir = $dir/state
log_path = $dir/dovecot.log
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
auth_mechanisms = plain login
# A wrong password is answered at once: the tests try one on purpose.
auth_failure_delay = 0
# Nor does it slow down the right password that follows (the penalty of failed log-ins).
login_trusted_networks = 127.0.0.0/8
passdb {
  driver = passwd-file
  args = scheme=PLAIN $dir/users
}
userdb {
  driver = static
  args = uid=65534 gid=65534 home=$dir/home/%u
}
first_valid_uid = 0
first_valid_gid = 0
mail_location = maildir:~/Maildir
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
service stats {
  inet_listener http {
    port = 0
  }
}
CONF
dovecot -c "$dir/dovecot.conf"
# Ready once it answers.
for i in $(seq 50); do
    if doveadm -c "$dir/dovecot.conf" user tess >/dev/null 2>&1; then exit 0; fi
    sleep 0.1
done
cat dovecot.log
exit 1
