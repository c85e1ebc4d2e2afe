#!/usr/bin/python3
"""The servers that the store's finding of servers meets in its tests, on loopback addresses of
their own (127.77.x.y, named in tests/store/discovery_net.sh): the HTTPS servers of the
autoconfiguration documents (good, malformed, huge, behind an untrusted certificate, redirecting to
plain HTTP), a plain HTTP server that notes every request it gets, IMAP and SMTP servers that offer
TLS and one that offers none, a server that accepts and never speaks, a DNS server that never
answers, and the mail host that accounts are signed in to: TLS in front of the Dovecot of the test
that writes its plain IMAP port into DIR/relay-port, each command noted in DIR/relay.log. Usage:
discovery_servers.py DIR (DIR/tls and DIR/stranger hold the certificates; the script writes
DIR/ready once it listens and notes what it saw in DIR/seen.log)."""

import os
import select
import socket
import ssl
import sys
import threading
import time

DIR = sys.argv[1]
SEEN = os.path.join(DIR, "seen.log")
seen_lock = threading.Lock()


def note(text):
    with seen_lock, open(SEEN, "a") as log:
        log.write(text + "\n")


def context(name):
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(os.path.join(DIR, name, "server.pem"), os.path.join(DIR, name, "server.key"))
    return ctx


TRUSTED = context("tls")
STRANGER = context("stranger")


def document(imap_host, imap_port, imap_socket, user, smtp_host, smtp_port, smtp_socket, plain_first=False):
    plain = ""
    if plain_first:
        # A plain-text server listed first must be passed over for the encrypted one after it.
        plain = """    <incomingServer type="imap">
      <hostname>plain.%s</hostname><port>143</port><socketType>plain</socketType>
      <username>%s</username>
    </incomingServer>
""" % (imap_host, user)
    return ("""<?xml version="1.0" encoding="UTF-8"?>
<!-- the tests' provider -->
<clientConfig version="1.1">
  <emailProvider id="test">
    <domain>test</domain>
    <displayName>The tests&apos; provider</displayName>
%s    <incomingServer type="pop3">
      <hostname>pop.%s</hostname><port>995</port><socketType>SSL</socketType>
    </incomingServer>
    <incomingServer type="imap">
      <hostname>%s</hostname>
      <port>%d</port>
      <socketType>%s</socketType>
      <username>%s</username>
      <authentication>password-cleartext</authentication>
    </incomingServer>
    <outgoingServer type="smtp">
      <hostname>%s</hostname>
      <port>%d</port>
      <socketType>%s</socketType>
      <username>%s</username>
    </outgoingServer>
  </emailProvider>
</clientConfig>
""" % (plain, imap_host, imap_host, imap_port, imap_socket, user, smtp_host, smtp_port, smtp_socket, user)).encode()


GOOD = document("imap.autoconf.test", 993, "SSL", "%EMAILADDRESS%", "smtp.autoconf.test", 587, "STARTTLS",
                plain_first=True)
WELL_KNOWN = document("imap.wellknown.test", 143, "STARTTLS", "%EMAILLOCALPART%", "smtp.wellknown.test", 465, "SSL")
UNTRUSTED = document("imap.untrusted.test", 993, "SSL", "%EMAILADDRESS%", "smtp.untrusted.test", 465, "SSL")
PLAIN = document("imap.plainhttp.test", 993, "SSL", "%EMAILADDRESS%", "smtp.plainhttp.test", 465, "SSL")
MALFORMED = GOOD.replace(b"</emailProvider>", b"</emailprovider>")
HUGE_PADDING = 10 * 1024 * 1024


def read_request(conn):
    data = b""
    while b"\r\n\r\n" not in data and len(data) < 65536:
        chunk = conn.recv(4096)
        if not chunk:
            return None, None
        data += chunk
    lines = data.split(b"\r\n")
    target = lines[0].split(b" ")[1].decode("latin-1") if len(lines[0].split(b" ")) > 1 else ""
    host = ""
    for line in lines[1:]:
        if line.lower().startswith(b"host:"):
            host = line[5:].strip().decode("latin-1").split(":")[0].lower()
    return host, target


def answer(conn, status, body=b"", headers=()):
    head = "HTTP/1.1 %s\r\nConnection: close\r\n" % status
    for header in headers:
        head += header + "\r\n"
    if body is not None:
        head += "Content-Type: text/xml\r\nContent-Length: %d\r\n" % len(body)
    conn.sendall(head.encode() + b"\r\n" + (body or b""))


def serve_documents(conn):
    host, target = read_request(conn)
    if host is None:
        return
    note("https %s %s" % (host, target))
    path = target.split("?")[0]
    if host == "autoconfig.autoconf.test" and path == "/mail/config-v1.1.xml" and "emailaddress=" in target:
        answer(conn, "200 OK", GOOD)
    elif host == "wellknown.test" and path == "/.well-known/autoconfig/mail/config-v1.1.xml":
        answer(conn, "200 OK", WELL_KNOWN)
    elif host == "autoconfig.redirect.test" and path == "/mail/config-v1.1.xml":
        answer(conn, "302 Found", b"", ["Location: /moved"])
    elif host == "autoconfig.redirect.test" and path == "/moved":
        answer(conn, "302 Found", b"",
               ["Location: https://wellknown.test/.well-known/autoconfig/mail/config-v1.1.xml"])
    elif host == "autoconfig.malformed.test":
        answer(conn, "200 OK", MALFORMED)
    elif host == "autoconfig.huge.test":
        # No length said: the reader must stop by itself. A valid document, but for its size.
        conn.sendall(b"HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: text/xml\r\n\r\n")
        conn.sendall(GOOD.replace(b"<!-- the tests' provider -->", b""))
        block = b"<!--" + b"x" * 65536 + b"-->\n"
        sent = 0
        while sent < HUGE_PADDING:
            conn.sendall(block)
            sent += len(block)
    else:
        answer(conn, "404 Not Found", b"")


def serve_document(label, body):
    """A server that answers every request with the document, noting each."""
    def serve(conn):
        host, target = read_request(conn)
        if host is not None:
            note("%s %s %s" % (label, host, target))
            answer(conn, "200 OK", body)
    return serve


def serve_redirect_to_plain(conn):
    host, target = read_request(conn)
    if host is not None:
        note("to-plain %s %s" % (host, target))
        answer(conn, "301 Moved Permanently", b"", ["Location: http://%s%s" % (host, target)])


def serve_nothing(conn):
    note("tarpit")
    conn.settimeout(60)
    try:
        while conn.recv(4096):
            pass
    except OSError:
        pass


class Lines:
    def __init__(self, conn):
        self.conn, self.pending = conn, b""

    def read(self):
        while b"\r\n" not in self.pending:
            chunk = self.conn.recv(4096)
            if not chunk:
                return None
            self.pending += chunk
        line, self.pending = self.pending.split(b"\r\n", 1)
        return line.decode("latin-1")

    def send(self, text):
        self.conn.sendall(text.encode() + b"\r\n")


def serve_imap(conn, starttls, name):
    note("imap %s" % name)
    lines = Lines(conn)
    secure = isinstance(conn, ssl.SSLSocket)

    def capabilities():
        return "IMAP4rev1 IDLE" + (" STARTTLS" if starttls and not secure else "")

    lines.send("* OK [CAPABILITY %s] the tests' IMAP server" % capabilities())
    while True:
        line = lines.read()
        if line is None:
            return
        tag, _, command = line.partition(" ")
        command = command.upper()
        note("imap %s %s" % (name, command.split(" ")[0]))
        if command == "CAPABILITY":
            lines.send("* CAPABILITY " + capabilities())
            lines.send(tag + " OK done")
        elif command == "STARTTLS" and starttls and not secure:
            lines.send(tag + " OK begin TLS")
            conn = TRUSTED.wrap_socket(conn, server_side=True)
            lines, secure = Lines(conn), True
        elif command == "LOGOUT":
            lines.send("* BYE")
            lines.send(tag + " OK bye")
            return
        else:
            lines.send(tag + " BAD not here")


def serve_smtp(conn, name):
    note("smtp %s" % name)
    lines = Lines(conn)
    secure = isinstance(conn, ssl.SSLSocket)
    lines.send("220 the tests' SMTP server")
    while True:
        line = lines.read()
        if line is None:
            return
        command = line.upper()
        if command.startswith("EHLO"):
            lines.send("250-hello")
            if not secure:
                lines.send("250-STARTTLS")
            lines.send("250 AUTH PLAIN")
        elif command == "STARTTLS" and not secure:
            lines.send("220 go ahead")
            conn = TRUSTED.wrap_socket(conn, server_side=True)
            lines, secure = Lines(conn), True
        elif command == "QUIT":
            lines.send("221 bye")
            return
        else:
            lines.send("502 not here")


def relay_to_dovecot(conn):
    """Passes the connection on to the test's Dovecot, noting the name of each command the client
    sends (the passwords stay out of the log)."""
    with open(os.path.join(DIR, "relay-port")) as port_file:
        port = int(port_file.read().strip())
    backend = socket.create_connection(("127.0.0.1", port), timeout=10)
    backend.settimeout(None)
    pending = b""
    # One thread for both directions: a TLS connection is not to be read and written at once.
    try:
        while True:
            ready = [conn] if conn.pending() else select.select([conn, backend], [], [], 600)[0]
            if not ready:
                return
            for side in ready:
                data = side.recv(65536)
                if not data:
                    return
                (backend if side is conn else conn).sendall(data)
                if side is conn:
                    pending = note_commands(pending + data)
    finally:
        backend.close()


def note_commands(pending):
    while b"\r\n" in pending:
        line, pending = pending.split(b"\r\n", 1)
        words = line.split(b" ")
        if len(words) > 1:
            with seen_lock, open(os.path.join(DIR, "relay.log"), "a") as log:
                log.write(words[1].decode("latin-1").upper() + "\n")
    return pending[-4096:]


def listen(address, port, handler, tls=None):
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind((address, port))
    server.listen(16)

    def one(conn):
        try:
            if tls:
                conn = tls.wrap_socket(conn, server_side=True)
            handler(conn)
        except (OSError, ssl.SSLError, ValueError):
            pass
        finally:
            try:
                conn.close()
            except OSError:
                pass

    def accept_all():
        while True:
            conn, _ = server.accept()
            threading.Thread(target=one, args=(conn,), daemon=True).start()

    threading.Thread(target=accept_all, daemon=True).start()


def black_hole(address):
    """A DNS server that takes every query and answers none."""
    hole = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    hole.bind((address, 53))

    def swallow():
        while True:
            hole.recvfrom(4096)

    threading.Thread(target=swallow, daemon=True).start()


listen("127.77.0.1", 443, serve_documents, TRUSTED)
listen("127.77.0.2", 443, serve_redirect_to_plain, TRUSTED)
listen("127.77.0.2", 80, serve_document("plain-http", PLAIN))
listen("127.77.0.3", 443, serve_document("untrusted", UNTRUSTED), STRANGER)
listen("127.77.0.4", 443, serve_nothing)
listen("127.77.0.4", 993, serve_nothing)
listen("127.77.1.1", 993, lambda conn: serve_imap(conn, False, "guess"), TRUSTED)
listen("127.77.1.1", 587, lambda conn: serve_smtp(conn, "guess"))
listen("127.77.1.2", 143, lambda conn: serve_imap(conn, False, "notls"))
listen("127.77.1.3", 143, lambda conn: serve_imap(conn, True, "starttls"))
listen("127.77.1.3", 465, lambda conn: serve_smtp(conn, "starttls"), TRUSTED)
listen("127.77.2.1", 993, relay_to_dovecot, TRUSTED)
black_hole("127.77.0.54")
open(os.path.join(DIR, "ready"), "w").close()
while True:
    time.sleep(3600)
