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
    store) echo "store/ common/" ;;
    # A backend sees its own folder and what the store shares (the backend interface, the
    # session, the profiles, the parser and the MIME text), never the other backend.
    store/maildir | store/imap)
        echo "$1/ store/mail_folder.h store/session.h store/profiles.h store/platform.h store/mime_text.h store/message_parser.h common/" ;;
    esac
}

status=0
for folder in common resources winutil mail zurade reader desktop app store store/maildir store/imap; do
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
