#!/usr/bin/env python3
"""The browser of the store's own sign-in tests, which play the provider's answer too (the person's
browser at the tests' provider is test_browser.py): Wine's winebrowser starts it with the address
the store opened. It keeps that address in FOLDER/url, and then goes back to the redirect address
with the answer MODE names (grant: a code; deny: the provider's
refusal; idle: none, the person never signs in) and keeps the status and page in FOLDER/page.

    listener_browser.py MODE FOLDER URL"""
import os
import sys
import urllib.error
import urllib.parse
import urllib.request

CODE = "test code/1+2"


def keep(folder, name, text):
    # Whole or not at all: the test reads the file as soon as it is there.
    with open(os.path.join(folder, name + ".tmp"), "w", encoding="utf-8") as file:
        file.write(text)
    os.rename(os.path.join(folder, name + ".tmp"), os.path.join(folder, name))


def main():
    mode, folder, url = sys.argv[1:4]
    keep(folder, "url", url)
    query = dict(urllib.parse.parse_qsl(urllib.parse.urlsplit(url).query))
    if mode == "grant":
        answer = {"code": CODE, "state": query.get("state", "")}
    elif mode == "deny":
        answer = {"error": "access_denied", "error_description": "The person said no", "state": query.get("state", "")}
    else:
        return
    target = query["redirect_uri"] + "?" + urllib.parse.urlencode(answer)
    opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))
    try:
        with opener.open(target, timeout=10) as response:
            status, page = response.status, response.read()
    except urllib.error.HTTPError as error:
        status, page = error.code, error.read()
    keep(folder, "page", "%d\n%s" % (status, page.decode("utf-8")))


if __name__ == "__main__":
    main()
