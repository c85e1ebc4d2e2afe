#!/usr/bin/python3
"""The tests' OAuth 2.0 authorization server, on loopback only.

    oauth_server.py PORT LOG [--access-lifetime SECONDS] [--rotate-refresh]

It knows one installed program, the client "mailvane-test" (public; the secret "not-secret" is
taken too, as some providers hand one to installed programs), whose redirect URI may be
http://127.0.0.1:ANY-PORT/ as for any program that listens on loopback, and one person, "olga"
with the password "secret". The tests' Dovecot asks it about tokens as the client "dovecot"
(secret "introspect").

    GET  /authorize   a form to sign in and consent (or decline)
    POST /authorize   signs in; redirects to the program with a code, or error=access_denied
    POST /token       authorization_code (PKCE with S256 required) and refresh_token
    POST /introspect  what a token is worth, for Dovecot
    POST /revoke      ends a grant: its refresh token and every access token it gave

Access tokens last 60 s unless told otherwise, refresh tokens as long as the server runs; both
are opaque. Every request is a line of LOG, token requests with their grant type, so that a
test sees a refresh that the person never saw.
"""

import html
import json
import os
import secrets
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

# Loopback only: the library wants TLS on every endpoint unless told so.
os.environ['AUTHLIB_INSECURE_TRANSPORT'] = '1'

from authlib.oauth2 import rfc6749, rfc7009, rfc7636, rfc7662  # noqa: E402
from authlib.oauth2.rfc6749 import grants  # noqa: E402
from authlib.oauth2.rfc6749.authenticate_client import authenticate_none  # noqa: E402
from authlib.oauth2.rfc6750 import BearerTokenGenerator  # noqa: E402

PROGRAM = 'mailvane-test'
PROGRAM_SECRET = 'not-secret'
RESOURCE_SERVER = 'dovecot'
RESOURCE_SERVER_SECRET = 'introspect'
PEOPLE = {'olga': 'secret'}
CODE_LIFETIME = 600
MAX_BODY = 64 * 1024
TOKEN_AUTH_METHODS = ['client_secret_basic', 'client_secret_post', 'none']

lock = threading.Lock()
codes = {}          # code -> AuthorizationCode
grants_by_refresh = {}  # refresh token -> Grant
access_tokens = {}  # access token -> AccessToken
settings = {'access_lifetime': 60, 'rotate_refresh': False, 'log': None}
provider = None     # the AuthorizationServer, made once the settings are read


def log(text):
    with lock:
        settings['log'].write('%s %s\n' % (time.strftime('%H:%M:%S'), text))
        settings['log'].flush()


class Client(rfc6749.ClientMixin):
    def __init__(self, client_id, secret, endpoints):
        self.client_id = client_id
        self.secret = secret
        self.endpoints = endpoints

    def get_client_id(self):
        return self.client_id

    def get_default_redirect_uri(self):
        return None

    def get_allowed_scope(self, scope):
        return scope

    def check_redirect_uri(self, redirect_uri):
        # A program on the person's machine listens on a port it gets from the system: any port
        # of the loopback address, with the path registered ("/").
        uri = urllib.parse.urlsplit(redirect_uri)
        try:
            port = uri.port
        except ValueError:
            return False
        return (self.client_id == PROGRAM and uri.scheme == 'http' and uri.hostname in ('127.0.0.1', '::1')
                and port is not None and uri.path == '/' and not uri.query and not uri.fragment
                and uri.username is None)

    def check_client_secret(self, client_secret):
        return secrets.compare_digest(client_secret, self.secret)

    def check_endpoint_auth_method(self, method, endpoint):
        return (endpoint, method) in self.endpoints

    def check_response_type(self, response_type):
        return self.client_id == PROGRAM and response_type == 'code'

    def check_grant_type(self, grant_type):
        return self.client_id == PROGRAM and grant_type in ('authorization_code', 'refresh_token')


CLIENTS = {
    PROGRAM: Client(PROGRAM, PROGRAM_SECRET,
                    {(endpoint, method) for endpoint in ('token', 'revocation') for method in TOKEN_AUTH_METHODS}),
    RESOURCE_SERVER: Client(RESOURCE_SERVER, RESOURCE_SERVER_SECRET, {('introspection', 'client_secret_basic')}),
}


class AuthorizationCode(rfc6749.AuthorizationCodeMixin):
    def __init__(self, request):
        self.client_id = request.client.get_client_id()
        self.redirect_uri = request.redirect_uri
        self.scope = request.scope or ''
        self.user = request.user
        self.code_challenge = request.data.get('code_challenge')
        self.code_challenge_method = request.data.get('code_challenge_method')
        self.issued = time.time()

    def get_redirect_uri(self):
        return self.redirect_uri

    def get_scope(self):
        return self.scope


class Grant(rfc6749.TokenMixin):
    """What the person consented to once: the refresh token and the access tokens it brings."""

    def __init__(self, client_id, user, scope):
        self.client_id = client_id
        self.user = user
        self.scope = scope
        self.refresh_token = None
        self.revoked = False

    def check_client(self, client):
        return client.get_client_id() == self.client_id

    def get_scope(self):
        return self.scope

    def get_expires_in(self):
        return settings['access_lifetime']

    def is_expired(self):
        return False

    def is_revoked(self):
        return self.revoked


class AccessToken(rfc6749.TokenMixin):
    def __init__(self, value, grant, expires_in):
        self.value = value
        self.grant = grant
        self.issued = int(time.time())
        self.expires_at = self.issued + expires_in

    def check_client(self, client):
        return self.grant.check_client(client)

    def get_scope(self):
        return self.grant.scope

    def get_expires_in(self):
        return self.expires_at - self.issued

    def is_expired(self):
        return time.time() >= self.expires_at

    def is_revoked(self):
        return self.grant.revoked


class RequireS256(rfc7636.CodeChallenge):
    """PKCE is not optional here, nor its plain method."""
    SUPPORTED_CODE_CHALLENGE_METHOD = ['S256']
    DEFAULT_CODE_CHALLENGE_METHOD = 'S256'

    def validate_code_challenge(self, grant):
        data = grant.request.data
        if not data.get('code_challenge') or data.get('code_challenge_method') != 'S256':
            raise rfc6749.InvalidRequestError('PKCE with code_challenge_method=S256 is required')
        super().validate_code_challenge(grant)


class AuthorizationCodeGrant(grants.AuthorizationCodeGrant):
    TOKEN_ENDPOINT_AUTH_METHODS = TOKEN_AUTH_METHODS

    def save_authorization_code(self, code, request):
        with lock:
            codes[code] = AuthorizationCode(request)

    def query_authorization_code(self, code, client):
        with lock:
            item = codes.get(code)
        if item and item.client_id == client.get_client_id() and time.time() - item.issued < CODE_LIFETIME:
            return item
        return None

    def delete_authorization_code(self, authorization_code):
        with lock:
            for code, item in list(codes.items()):
                if item is authorization_code:
                    del codes[code]

    def authenticate_user(self, authorization_code):
        return authorization_code.user


class RefreshTokenGrant(grants.RefreshTokenGrant):
    TOKEN_ENDPOINT_AUTH_METHODS = TOKEN_AUTH_METHODS

    def authenticate_refresh_token(self, refresh_token):
        with lock:
            grant = grants_by_refresh.get(refresh_token)
        if grant and not grant.revoked:
            return grant
        return None

    def authenticate_user(self, credential):
        return credential.user

    def revoke_old_credential(self, credential):
        # The grant lives on; with rotation its old refresh token was replaced when the new one
        # was saved.
        pass


def find_token(value):
    """An access token, or the grant of a refresh token."""
    with lock:
        return access_tokens.get(value) or grants_by_refresh.get(value)


class IntrospectionEndpoint(rfc7662.IntrospectionEndpoint):
    def query_token(self, token_string, token_type_hint):
        # Only access tokens are worth anything to a mail server: a program that sent its
        # refresh token there would be refused, as by a real provider.
        with lock:
            return access_tokens.get(token_string)

    def check_permission(self, token, client, request):
        return client.get_client_id() == RESOURCE_SERVER

    def introspect_token(self, token):
        return {'active': True, 'client_id': token.grant.client_id, 'token_type': 'Bearer',
                'username': token.grant.user, 'sub': token.grant.user, 'scope': token.grant.scope,
                'exp': token.expires_at, 'iat': token.issued}


class RevocationEndpoint(rfc7009.RevocationEndpoint):
    CLIENT_AUTH_METHODS = TOKEN_AUTH_METHODS

    def query_token(self, token_string, token_type_hint):
        return find_token(token_string)

    def revoke_token(self, token, request):
        grant = token if isinstance(token, Grant) else token.grant
        grant.revoked = True


class AuthorizationServer(rfc6749.AuthorizationServer):
    def __init__(self):
        super().__init__()
        self.register_grant(AuthorizationCodeGrant, [RequireS256(required=True)])
        self.register_grant(RefreshTokenGrant)
        self.register_endpoint(IntrospectionEndpoint)
        self.register_endpoint(RevocationEndpoint)
        self.register_token_generator('default', BearerTokenGenerator(
            lambda **_: secrets.token_urlsafe(32), lambda **_: secrets.token_urlsafe(48),
            lambda client, grant_type: settings['access_lifetime']))
        self.register_client_auth_method('none', authenticate_public)
        # A new refresh token with each refresh, the one before it no longer taken, as some providers do.
        RefreshTokenGrant.INCLUDE_NEW_REFRESH_TOKEN = settings['rotate_refresh']

    def query_client(self, client_id):
        return CLIENTS.get(client_id)

    def save_token(self, token, request):
        with lock:
            grant = request.credential if isinstance(request.credential, Grant) else None
            if grant is None:
                grant = Grant(request.client.get_client_id(), request.user, token.get('scope', ''))
            if token.get('refresh_token'):
                grants_by_refresh.pop(grant.refresh_token, None)
                grant.refresh_token = token['refresh_token']
                grants_by_refresh[grant.refresh_token] = grant
            access_tokens[token['access_token']] = AccessToken(token['access_token'], grant, token['expires_in'])

    def send_signal(self, name, *args, **kwargs):
        pass

    def create_oauth2_request(self, request):
        if isinstance(request, rfc6749.OAuth2Request):
            return request
        method, uri, form, headers = request
        return rfc6749.OAuth2Request(method, uri, form, headers)

    def handle_response(self, status, body, headers):
        return status, body, headers


def authenticate_public(query_client, request):
    # A program that shows a secret in its Authorization header must show the right one: it may
    # not fall back to being a public client.
    if 'Authorization' in request.headers:
        return None
    return authenticate_none(query_client, request)


def login_page(query, message=''):
    action = html.escape('/authorize?' + query, quote=True)
    note = '<p class="error">%s</p>' % html.escape(message) if message else ''
    return ('<!DOCTYPE html>\n<html><head><title>Sign in</title></head><body>\n'
            '<h1>Sign in to the test provider</h1>%s\n'
            '<p>The program "%s" asks to read and send your mail.</p>\n'
            '<form method="post" action="%s">\n'
            '<input name="username"> <input name="password" type="password">\n'
            '<button name="consent" value="allow">Allow</button>\n'
            '<button name="consent" value="deny">Deny</button>\n'
            '</form></body></html>\n' % (note, PROGRAM, action))


class Handler(BaseHTTPRequestHandler):
    server_version = 'MailvaneTestProvider/1'
    # A client that stops sending holds a thread no longer than this.
    timeout = 10

    def log_message(self, format, *args):
        pass

    def request_parts(self):
        length = int(self.headers.get('Content-Length') or 0)
        if length < 0 or length > MAX_BODY:
            return None
        body = self.rfile.read(length).decode('utf-8', 'replace') if length else ''
        form = dict(urllib.parse.parse_qsl(body, keep_blank_values=True))
        uri = 'http://127.0.0.1:%d%s' % (self.server.server_address[1], self.path)
        return self.command, uri, form, dict(self.headers.items())

    def answer(self, status, body, headers):
        if isinstance(body, dict):
            body = json.dumps(body)
        data = body.encode('utf-8')
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        if not any(name.lower() == 'content-type' for name, _ in headers):
            self.send_header('Content-Type', 'text/html; charset=utf-8')
        self.send_header('Content-Length', str(len(data)))
        self.send_header('Connection', 'close')
        self.end_headers()
        self.wfile.write(data)
        self.close_connection = True

    def do_GET(self):
        path, _, query = self.path.partition('?')
        if path != '/authorize':
            return self.answer(404, 'not here', [])
        request = self.request_parts()
        try:
            provider.get_consent_grant(request)
        except rfc6749.OAuth2Error as error:
            log('GET /authorize refused: %s' % error.error)
            return self.answer(*provider.handle_error_response(request, error))
        log('GET /authorize')
        self.answer(200, login_page(query), [])

    def do_POST(self):
        path, _, query = self.path.partition('?')
        request = self.request_parts()
        if request is None:
            return self.answer(413, 'too large', [])
        form = request[2]
        if path == '/authorize':
            consent = form.get('consent') == 'allow'
            user = form.get('username', '')
            if consent and not secrets.compare_digest(PEOPLE.get(user, '\0'), form.get('password', '')):
                log('POST /authorize wrong password for %r' % user)
                return self.answer(200, login_page(query, 'Wrong name or password.'), [])
            status, body, headers = provider.create_authorization_response(request, user if consent else None)
            log('POST /authorize %s -> %d' % ('consent' if consent else 'declined', status))
            return self.answer(status, body, headers)
        if path == '/token':
            status, body, headers = provider.create_token_response(request)
            log('POST /token grant_type=%s -> %d%s' % (form.get('grant_type'), status,
                                                       '' if status == 200 else ' ' + json.dumps(body)))
            return self.answer(status, body, headers)
        if path == '/introspect':
            status, body, headers = provider.create_endpoint_response('introspection', request)
            log('POST /introspect -> %d active=%s' % (status, body.get('active') if isinstance(body, dict) else '?'))
            return self.answer(status, body, headers)
        if path == '/revoke':
            status, body, headers = provider.create_endpoint_response('revocation', request)
            log('POST /revoke -> %d' % status)
            return self.answer(status, body, headers)
        self.answer(404, 'not here', [])


def main():
    args = sys.argv[1:]
    if len(args) < 2:
        sys.exit(__doc__)
    port, log_path = int(args[0]), args[1]
    options = args[2:]
    while options:
        option = options.pop(0)
        if option == '--access-lifetime':
            settings['access_lifetime'] = int(options.pop(0))
        elif option == '--rotate-refresh':
            settings['rotate_refresh'] = True
        else:
            sys.exit('unknown option ' + option)
    settings['log'] = open(log_path, 'a', encoding='utf-8')
    global provider
    provider = AuthorizationServer()
    httpd = ThreadingHTTPServer(('127.0.0.1', port), Handler)
    httpd.daemon_threads = True
    log('listening on 127.0.0.1:%d' % port)
    httpd.serve_forever()


if __name__ == '__main__':
    main()
