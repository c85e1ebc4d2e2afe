#!/usr/bin/python3
"""The person's browser, played for the tests: Wine's winebrowser starts it with the URL that a
Windows program opened (ShellExecute on an http URL).

    test_browser.py DIR URL

It signs in to the tests' provider (tests/store/oauth_server.py) as olga and answers its form as
DIR/browser-mode says (one word; "consent" when the file is missing):

    consent       allows; the provider's redirect is followed to the program's loopback listener
    decline       denies; the provider redirects with error=access_denied, followed likewise
    wrong-state   allows, but the state of the redirect is changed before it is followed
    stay          does nothing, as a person who never signs in

and appends what it did to DIR/browser.log, a line each, ending with "done":

    url URL | mode MODE | redirect URL | listener-status CODE | listener-page TEXT | error TEXT | done
"""

import html.parser
import os
import sys
import urllib.error
import urllib.parse
import urllib.request

PERSON = ('olga', 'secret')
TIMEOUT = 10
MAX_PAGE = 64 * 1024


class FormReader(html.parser.HTMLParser):
    """The action of the page's form."""

    def __init__(self):
        super().__init__()
        self.action = None

    def handle_starttag(self, tag, attrs):
        if tag == 'form' and self.action is None:
            self.action = dict(attrs).get('action', '')


class NoRedirects(urllib.request.HTTPRedirectHandler):
    # Each step is taken by hand, so that it can be written down (and the state changed).
    def redirect_request(self, *args, **kwargs):
        return None


opener = urllib.request.build_opener(NoRedirects, urllib.request.ProxyHandler({}))


def fetch(url, form=None):
    """(status, location, page) of one request, the page cut at MAX_PAGE."""
    data = urllib.parse.urlencode(form).encode('ascii') if form is not None else None
    try:
        response = opener.open(url, data, timeout=TIMEOUT)
    except urllib.error.HTTPError as error:
        response = error
    with response:
        return response.status, response.headers.get('Location'), response.read(MAX_PAGE).decode('utf-8', 'replace')


def tamper_state(url):
    parts = urllib.parse.urlsplit(url)
    query = [(name, value + 'x' if name == 'state' else value)
             for name, value in urllib.parse.parse_qsl(parts.query, keep_blank_values=True)]
    return urllib.parse.urlunsplit(parts._replace(query=urllib.parse.urlencode(query)))


def browse(url, mode, write):
    if mode == 'stay':
        return
    status, location, page = fetch(url)
    if status == 200:
        reader = FormReader()
        reader.feed(page)
        if reader.action is None:
            raise RuntimeError('the provider showed no form (%d)' % status)
        answer = {'username': PERSON[0], 'password': PERSON[1], 'consent': 'deny' if mode == 'decline' else 'allow'}
        status, location, page = fetch(urllib.parse.urljoin(url, reader.action), answer)
    if status not in (301, 302, 303) or not location:
        raise RuntimeError('the provider did not send the browser back (%d): %s' % (status, page[:200]))
    if mode == 'wrong-state':
        location = tamper_state(location)
    write('redirect', location)
    status, _, page = fetch(location)
    write('listener-status', str(status))
    write('listener-page', ' '.join(page.split()))


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    folder, url = sys.argv[1], sys.argv[2]
    try:
        with open(os.path.join(folder, 'browser-mode'), encoding='utf-8') as file:
            mode = file.read().strip() or 'consent'
    except FileNotFoundError:
        mode = 'consent'
    with open(os.path.join(folder, 'browser.log'), 'a', encoding='utf-8') as log:
        def write(key, value):
            log.write('%s %s\n' % (key, value))
            log.flush()
        write('url', url)
        write('mode', mode)
        try:
            if mode not in ('consent', 'decline', 'wrong-state', 'stay'):
                raise RuntimeError('unknown mode')
            browse(url, mode, write)
        except (OSError, RuntimeError, ValueError) as error:
            write('error', ' '.join(str(error).split()))
        write('done', '')


if __name__ == '__main__':
    main()
