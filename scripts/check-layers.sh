#!/bin/sh
# Fails when a folder of the program includes a header it must not depend on. Dependencies
# point one way: app/ uses the subsystems; the subsystems use the Simple MAPI binding, the
# window helpers and the resources; those use nothing of the program above them. common/ holds
# plain code that both the reader and the mail store (a library of its own) use.
cd "${1:-$(dirname "$0")/..}" || exit 2

# FOLDER: the headers it may include, as prefixes of the include path.
allowed() {
    case "$1" in
    common) echo "common/" ;;
    resources) echo "resources/" ;;
    winutil) echo "winutil/ resources/" ;;
    mail) echo "mail/ winutil/ resources/" ;;
    zurade | reader | desktop)
        echo "$1/ mail/mapi_binding.h mail/mail_session.h mail/mapi_error.h winutil/ resources/ common/" ;;
    app) echo "app/ mail/ zurade/ reader/ desktop/ winutil/ resources/" ;;
    # The store, top down: its entry points and sessions; the accounts (profiles, finding the
    # servers, their dialogs, setup); the two backends; the message format; the platform.
    # Its resources serve the dialogs of the two upper layers.
    store/entry) echo "store/ common/" ;;
    store/accounts)
        echo "store/accounts/ store/resources/ store/maildir/ store/imap/ store/format/ store/platform/ common/" ;;
    # A backend sees its own folder, the session it serves through the backend interface, the
    # profile it is opened with, the message format and the platform; never the other backend.
    store/maildir | store/imap)
        echo "$1/ store/entry/mail_folder.h store/entry/session.h store/accounts/profiles.h store/format/ store/platform/ common/" ;;
    store/format) echo "store/format/ store/platform/ common/" ;;
    store/platform) echo "store/platform/" ;;
    store/resources) echo "store/resources/" ;;
    esac
}

status=0
for folder in common resources winutil mail zurade reader desktop app store/entry store/accounts store/maildir \
    store/imap store/format store/platform store/resources; do
    permitted=$(allowed "$folder")
    for file in "$folder"/*.h "$folder"/*.cpp "$folder"/*.rc; do
        [ -f "$file" ] || continue
        # Only the program's own headers: those named by a path with a folder in it.
        sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\/[^"]*\)".*/\1/p' "$file" |
            while read -r header; do
                ok=0
                for prefix in $permitted; do
                    case "$header" in "$prefix"*) ok=1 ;; esac
                done
                [ $ok -eq 1 ] || echo "$file includes $header"
            done
    done
done >"${TMPDIR:-/tmp}/layers.$$"
if [ -s "${TMPDIR:-/tmp}/layers.$$" ]; then
    echo "Upward or sideways includes:"
    cat "${TMPDIR:-/tmp}/layers.$$"
    status=1
else
    echo "Every folder depends downward only."
fi
rm -f "${TMPDIR:-/tmp}/layers.$$"
exit $status
