#!/usr/bin/python3
"""Checks the tests' OAuth 2.0 sign-in servers from outside, with a loopback listener standing in
for the mail store: the provider (oauth_server.py), Dovecot and Exim taking its tokens
(mail_servers.sh with OAUTH_PORT), and the test browser (test_browser.py), in each of its modes.

    oauth_check.py        (as root, for the servers' users; exit 77 when that cannot be)

MVSTORE_OAUTH_KEEP=1 keeps the servers' folder, with their logs.

Then, with Wine, that winebrowser starts the test browser once the prefix names it
(use_test_browser in server_common.sh), as ShellExecute of an http URL does.
"""

import base64
import hashlib
import http.server
import imaplib
import json
import os
import secrets
import shutil
import smtplib
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.error
import urllib.parse
import urllib.request

# Nothing written beside the sources when the browser's module is loaded.
sys.dont_write_bytecode = True
import test_browser  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
REDIRECT_PATH = '/'
DEADLINE = 20
ACCESS_LIFETIME = 5


def free_port():
    with socket.socket() as s:
        s.bind(('127.0.0.1', 0))
        return s.getsockname()[1]


def text_of(path):
    try:
        with open(path, encoding='utf-8') as file:
            return file.read()
    except FileNotFoundError:
        return ''


def wait_until(condition, seconds=DEADLINE, step=0.1):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        result = condition()
        if result:
            return result
        time.sleep(step)
    return condition()


class Listener:
    """The store's loopback listener: one page for whatever the browser brings back."""

    def __init__(self, state):
        self.state = state
        self.queries = []
        listener = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def do_GET(self):
                path, _, query = self.path.partition('?')
                values = dict(urllib.parse.parse_qsl(query))
                listener.queries.append(values)
                if path != REDIRECT_PATH or values.get('state') != listener.state:
                    status, text = 400, 'This answer was not asked for.'
                elif 'code' in values:
                    status, text = 200, 'Signed in. You may close this window.'
                else:
                    status, text = 200, 'Not signed in: %s' % values.get('error')
                data = ('<html><body><p>%s</p></body></html>' % text).encode()
                self.send_response(status)
                self.send_header('Content-Type', 'text/html')
                self.send_header('Content-Length', str(len(data)))
                self.end_headers()
                self.wfile.write(data)

        self.httpd = http.server.HTTPServer(('127.0.0.1', 0), Handler)
        self.redirect_uri = 'http://127.0.0.1:%d%s' % (self.httpd.server_address[1], REDIRECT_PATH)
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


class Servers:
    dir = None
    ports = {}

    @classmethod
    def start(cls):
        cls.dir = tempfile.mkdtemp(prefix='mvoauth.', dir='/tmp')
        cls.ports = {name: free_port() for name in ('imap', 'imaps', 'smtp', 'smtps', 'oauth')}
        env = dict(os.environ, OAUTH_PORT=str(cls.ports['oauth']),
                   OAUTH_OPTIONS='--access-lifetime %d' % ACCESS_LIFETIME)
        subprocess.run(['sh', os.path.join(HERE, 'mail_servers.sh'), cls.dir] +
                       [str(cls.ports[name]) for name in ('imap', 'imaps', 'smtp', 'smtps')],
                       env=env, check=True, timeout=120)

    @classmethod
    def stop(cls):
        if cls.dir:
            subprocess.run(['sh', os.path.join(HERE, 'mail_servers.sh'), cls.dir, 'stop'], timeout=60)
            if os.environ.get('MVSTORE_OAUTH_KEEP'):
                print('kept', cls.dir, file=sys.stderr)
            else:
                shutil.rmtree(cls.dir, ignore_errors=True)

    @classmethod
    def provider(cls, path):
        return 'http://127.0.0.1:%d%s' % (cls.ports['oauth'], path)

    @classmethod
    def provider_log(cls):
        return text_of(os.path.join(cls.dir, 'oauth', 'server.log'))

    @classmethod
    def tls(cls):
        return ssl.create_default_context(cafile=os.path.join(cls.dir, 'ca.pem'))


def post(url, form, auth=None):
    """(status, JSON answer) of a form posted to the provider."""
    request = urllib.request.Request(url, urllib.parse.urlencode(form).encode())
    if auth:
        request.add_header('Authorization', 'Basic ' + base64.b64encode(('%s:%s' % auth).encode()).decode())
    try:
        with urllib.request.urlopen(request, timeout=10) as response:
            return response.status, json.load(response)
    except urllib.error.HTTPError as error:
        return error.code, json.load(error)


def pkce():
    verifier = secrets.token_urlsafe(48)
    challenge = base64.urlsafe_b64encode(hashlib.sha256(verifier.encode()).digest()).rstrip(b'=').decode()
    return verifier, challenge


def authorize_url(redirect_uri, state, challenge, method='S256', provider=None):
    query = {'response_type': 'code', 'client_id': 'mailvane-test', 'redirect_uri': redirect_uri,
             'scope': 'mail offline_access', 'state': state}
    if challenge:
        query.update(code_challenge=challenge, code_challenge_method=method)
    return (provider or Servers.provider('')) + '/authorize?' + urllib.parse.urlencode(query)


def browser_file(name):
    return os.path.join(Servers.dir, 'oauth', name)


def set_browser_mode(mode):
    """The test browser's mode from now on, and its log begun anew."""
    with open(browser_file('browser-mode'), 'w') as file:
        file.write(mode + '\n')
    if os.path.exists(browser_file('browser.log')):
        os.remove(browser_file('browser.log'))


def browser_lines():
    """The browser's log, as (key, value)."""
    return [tuple((line + ' ').split(' ', 1)) for line in text_of(browser_file('browser.log')).splitlines()]


def run_browser(mode, url):
    """The browser's log lines of this run, started as winebrowser would."""
    set_browser_mode(mode)
    subprocess.run([browser_file('browser'), url], check=True, timeout=60)
    return browser_lines()


def browser_value(lines, key):
    return next((value.strip() for name, value in lines if name == key), None)


def sign_in():
    """Tokens of a whole flow through the browser: (access token, refresh token)."""
    state = secrets.token_urlsafe(16)
    verifier, challenge = pkce()
    listener = Listener(state)
    try:
        run_browser('consent', authorize_url(listener.redirect_uri, state, challenge))
        code = listener.queries[0]['code']
    finally:
        listener.close()
    status, token = post(Servers.provider('/token'), {
        'grant_type': 'authorization_code', 'code': code, 'redirect_uri': listener.redirect_uri,
        'client_id': 'mailvane-test', 'code_verifier': verifier})
    assert status == 200, token
    return token['access_token'], token['refresh_token']


def xoauth2(token, user='olga'):
    return ('user=%s\x01auth=Bearer %s\x01\x01' % (user, token)).encode()


def oauthbearer(token, user='olga', port=143):
    return ('n,a=%s,\x01host=127.0.0.1\x01port=%d\x01auth=Bearer %s\x01\x01' % (user, port, token)).encode()


sources = iter(range(1, 250))


def fresh_source():
    # Dovecot slows down each log-in from an address that has failed one, by seconds: each log-in
    # here comes from a loopback address of its own, so that a refusal on purpose delays no other.
    return ('127.0.1.%d' % next(sources), 0)


class Imap(imaplib.IMAP4):
    """An IMAP connection to the tests' Dovecot, made secure with STARTTLS."""

    def __init__(self):
        super().__init__('localhost', Servers.ports['imap'], timeout=10)
        self.starttls(Servers.tls())

    def _create_socket(self, timeout):
        return socket.create_connection(('127.0.0.1', self.port), timeout, fresh_source())


def smtp():
    """An SMTP connection to the tests' Exim, made secure with STARTTLS."""
    connection = smtplib.SMTP(timeout=10, source_address=fresh_source())
    connection.connect('127.0.0.1', Servers.ports['smtp'])
    connection._host = 'localhost'
    connection.starttls(context=Servers.tls())
    connection.ehlo()
    return connection


def imap_login(mechanism, response):
    """Whether Dovecot took the token."""
    with Imap() as imap:
        answers = iter([response])
        try:
            # A refusal comes as a challenge with the reason, answered with an empty line.
            imap.authenticate(mechanism, lambda _: next(answers, b''))
        except imaplib.IMAP4.error:
            return False
        return imap.select('INBOX')[0] == 'OK'


def smtp_login(mechanism, response, then=lambda connection: None):
    """Exim's answer to AUTH with the token; then does more on the connection."""
    with smtp() as connection:
        code, _ = connection.docmd('AUTH', '%s %s' % (mechanism, base64.b64encode(response).decode()))
        if code == 334:
            # The reason of a refusal, answered with an empty line.
            code, _ = connection.docmd('')
        if code == 235:
            then(connection)
        return code


class OAuthServersTest(unittest.TestCase):
    def test_browser_modes_bring_the_listener_what_a_person_chose(self):
        cases = [
            ('consent', 200, 'Signed in', lambda q: 'code' in q),
            ('decline', 200, 'access_denied', lambda q: q.get('error') == 'access_denied' and 'code' not in q),
            ('wrong-state', 400, 'not asked for', lambda q: 'code' in q),
        ]
        for mode, status, page, query_check in cases:
            with self.subTest(mode=mode):
                state = secrets.token_urlsafe(16)
                listener = Listener(state)
                try:
                    url = authorize_url(listener.redirect_uri, state, pkce()[1])
                    lines = run_browser(mode, url)
                    self.assertEqual(browser_value(lines, 'url'), url)
                    self.assertEqual(browser_value(lines, 'listener-status'), str(status), lines)
                    self.assertIn(page, browser_value(lines, 'listener-page'))
                    self.assertEqual(len(listener.queries), 1)
                    self.assertTrue(query_check(listener.queries[0]), listener.queries)
                    self.assertEqual(listener.queries[0]['state'] == state, mode != 'wrong-state')
                finally:
                    listener.close()
        listener = Listener('s')
        try:
            lines = run_browser('stay', authorize_url(listener.redirect_uri, 's', pkce()[1]))
            self.assertEqual([name for name, _ in lines], ['url', 'mode', 'done'])
            self.assertEqual(listener.queries, [])
        finally:
            listener.close()

    def test_the_provider_insists_on_pkce_s256_and_a_loopback_redirect(self):
        listener = Listener('s')
        try:
            # Without PKCE, or with its plain method: the program hears why.
            for challenge, method in ((None, None), ('x' * 43, 'plain')):
                lines = run_browser('consent', authorize_url(listener.redirect_uri, 's', challenge, method))
                self.assertEqual(listener.queries.pop()['error'], 'invalid_request', lines)
            # A redirect elsewhere than loopback is never followed.
            lines = run_browser('consent', authorize_url('http://example.org:5/', 's', pkce()[1]))
            self.assertIsNone(browser_value(lines, 'redirect'), lines)
            self.assertIn('error', browser_value(lines, 'error'))
        finally:
            listener.close()
        # A code is worth nothing without its verifier, or with another.
        for verifier in (None, pkce()[0]):
            state = secrets.token_urlsafe(8)
            listener = Listener(state)
            try:
                run_browser('consent', authorize_url(listener.redirect_uri, state, pkce()[1]))
                form = {'grant_type': 'authorization_code', 'code': listener.queries[0]['code'],
                        'redirect_uri': listener.redirect_uri, 'client_id': 'mailvane-test'}
                if verifier:
                    form['code_verifier'] = verifier
                status, answer = post(Servers.provider('/token'), form)
                self.assertEqual((status, answer['error']), (400, 'invalid_grant' if verifier else 'invalid_request'))
            finally:
                listener.close()

    def test_tokens_sign_in_to_imap_and_smtp_until_revoked(self):
        access, refresh = sign_in()
        self.assertTrue(imap_login('XOAUTH2', xoauth2(access)))
        self.assertTrue(imap_login('OAUTHBEARER', oauthbearer(access)))
        # Another user's name with olga's token, and the refresh token in place of the access token.
        self.assertFalse(imap_login('XOAUTH2', xoauth2(access, 'tess')))
        self.assertFalse(imap_login('XOAUTH2', xoauth2(refresh)))

        self.assertEqual(smtp_login('OAUTHBEARER', oauthbearer(access, port=25)), 235)
        self.assertEqual(smtp_login('XOAUTH2', xoauth2(access), lambda connection: connection.sendmail(
            'olga@localhost', ['olga@localhost'], b'Subject: by token\r\n\r\nSent with a token.\r\n')), 235)
        new_mail = os.path.join(Servers.dir, 'home', 'olga', 'Maildir', 'new')
        self.assertTrue(wait_until(lambda: os.path.isdir(new_mail) and os.listdir(new_mail)))

        # Expired, the token is refused; a refresh (the installed program's secret shown this
        # time) brings a new one, and the provider's log tells of it.
        self.assertTrue(wait_until(lambda: not imap_login('XOAUTH2', xoauth2(access)), ACCESS_LIFETIME + 10, 0.5))
        self.assertEqual(smtp_login('XOAUTH2', xoauth2(access)), 535)
        self.assertEqual(post(Servers.provider('/token'), {'grant_type': 'refresh_token', 'refresh_token': refresh},
                              ('mailvane-test', 'wrong'))[0], 401)
        status, token = post(Servers.provider('/token'), {'grant_type': 'refresh_token', 'refresh_token': refresh},
                             ('mailvane-test', 'not-secret'))
        self.assertEqual(status, 200, token)
        self.assertIn('grant_type=refresh_token -> 200', Servers.provider_log())
        self.assertTrue(imap_login('XOAUTH2', xoauth2(token['access_token'])))

        # Revoked, the grant gives nothing more, and its access token signs in no more.
        self.assertEqual(post(Servers.provider('/revoke'), {'token': refresh, 'client_id': 'mailvane-test'})[0], 200)
        self.assertFalse(imap_login('XOAUTH2', xoauth2(token['access_token'])))
        status, answer = post(Servers.provider('/token'), {'grant_type': 'refresh_token', 'refresh_token': refresh,
                                                           'client_id': 'mailvane-test'})
        self.assertEqual((status, answer['error']), (400, 'invalid_grant'))

    def test_a_provider_that_rotates_refresh_tokens_takes_each_once(self):
        port = free_port()
        log = os.path.join(Servers.dir, 'oauth', 'rotating.log')
        process = subprocess.Popen(['/usr/bin/python3', os.path.join(HERE, 'oauth_server.py'), str(port), log,
                                    '--rotate-refresh'])
        try:
            self.assertTrue(wait_until(lambda: 'listening' in text_of(log)))
            provider = 'http://127.0.0.1:%d' % port
            verifier, challenge = pkce()
            redirect = 'http://127.0.0.1:9/'
            # The person's answer, posted without a browser; the redirect is not followed.
            status, location, _ = test_browser.fetch(authorize_url(redirect, 's', challenge, provider=provider),
                                                     {'username': 'olga', 'password': 'secret', 'consent': 'allow'})
            code = dict(urllib.parse.parse_qsl(urllib.parse.urlsplit(location).query))['code']
            status, token = post(provider + '/token', {'grant_type': 'authorization_code', 'code': code,
                                                       'redirect_uri': redirect, 'client_id': 'mailvane-test',
                                                       'code_verifier': verifier})
            self.assertEqual(status, 200, token)
            refresh = token['refresh_token']
            for expected in (200, 400):
                status, answer = post(provider + '/token', {'grant_type': 'refresh_token', 'refresh_token': refresh,
                                                            'client_id': 'mailvane-test'})
                self.assertEqual(status, expected, answer)
                if status == 200:
                    self.assertNotEqual(answer['refresh_token'], refresh)
                    newer = answer['refresh_token']
            self.assertEqual(post(provider + '/token', {'grant_type': 'refresh_token', 'refresh_token': newer,
                                                        'client_id': 'mailvane-test'})[0], 200)
        finally:
            process.terminate()
            process.wait(10)

    @unittest.skipUnless(shutil.which('wineserver'), 'needs Wine')
    def test_wine_hands_an_opened_url_to_the_test_browser(self):
        # As the store does: ShellExecute of the URL (here through start.exe), in a prefix of its own.
        state = secrets.token_urlsafe(16)
        listener = Listener(state)
        prefix = tempfile.mkdtemp(prefix='mvoauthwine.', dir='/tmp')
        try:
            set_browser_mode('consent')
            url = authorize_url(listener.redirect_uri, state, pkce()[1])
            script = ('. "$ROOT/scripts/wine-env.sh"; . "$ROOT/tests/store/server_common.sh"; '
                      'trap stop_wine EXIT; ensure_display; start_wine; use_test_browser "$SERVERS"; '
                      '"$WINE" start "$URL" >/dev/null 2>&1 </dev/null; '
                      'for i in $(seq 300); do grep -q "^done" "$LOG" 2>/dev/null && break; sleep 0.1; done')
            env = dict(os.environ, ROOT=os.path.dirname(os.path.dirname(HERE)), SERVERS=Servers.dir, URL=url, LOG=browser_file('browser.log'),
                       WINEPREFIX=os.path.join(prefix, 'prefix'))
            subprocess.run(['sh', '-c', script], env=env, check=True, timeout=180,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            lines = browser_lines()
            self.assertEqual(browser_value(lines, 'url'), url)
            self.assertEqual(browser_value(lines, 'listener-status'), '200', lines)
            self.assertIn('code', listener.queries[0])
        finally:
            listener.close()
            shutil.rmtree(prefix, ignore_errors=True)

    def test_password_users_are_as_before(self):
        with Imap() as imap:
            self.assertEqual(imap.login('tess', 'secret')[0], 'OK')
        with smtp() as connection:
            self.assertEqual(connection.login('ivan', 'secret')[0], 235)
        # Nor does a password open olga's mail.
        with Imap() as imap:
            self.assertRaises(imaplib.IMAP4.error, imap.login, 'olga', 'secret')


def main():
    if os.geteuid() != 0 or not shutil.which('dovecot') or not shutil.which('exim4'):
        print('skipped: needs root, Dovecot and Exim for the servers\' users', file=sys.stderr)
        return 77
    try:
        import authlib  # noqa: F401
    except ImportError:
        print('skipped: needs python3-authlib (scripts/install-deps.sh)', file=sys.stderr)
        return 77
    os.environ.pop('http_proxy', None)
    os.environ.pop('HTTP_PROXY', None)
    try:
        Servers.start()
        result = unittest.main(argv=[sys.argv[0], '-v'] + sys.argv[1:], exit=False).result
    finally:
        Servers.stop()
    return 0 if result.wasSuccessful() else 1


if __name__ == '__main__':
    sys.exit(main())
