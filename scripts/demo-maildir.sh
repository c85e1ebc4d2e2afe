# Sourced by run.sh and screenshots.sh: the demo Maildir, five messages in $maildir (made once,
# marked by .mailvane-demo), among them one with an attachment, one asking for a receipt, and a
# German and a French one.

# Delivers a message the Maildir way: written to tmp/, then renamed into new/.
deliver() { # deliver DELIVERY-TIME NAME-TAG < message
    unique="$1.M$$P$2.mailvane-demo"
    cat >"$maildir/tmp/$unique"
    mv "$maildir/tmp/$unique" "$maildir/new/$unique"
}

make_demo_maildir() {
    [ -f "$maildir/.mailvane-demo" ] && return 0
    mkdir -p "$maildir/tmp" "$maildir/new" "$maildir/cur"
    now=$(date +%s)
    deliver $((now - 7200)) 1 <<'EOF'
From: Paul Porter <paul@example.com>
To: Dana Demo <dana@example.org>
Subject: Lunch on Thursday?
Date: Mon, 7 Dec 2026 11:02:00 +0000
Message-ID: <lunch-1@example.com>

Hi Dana,

shall we try the new place by the station on Thursday at noon?

Paul
EOF
    deliver $((now - 5400)) 2 <<'EOF'
From: Amy Adams <amy@example.com>
To: Dana Demo <dana@example.org>
Subject: Agenda for the review
Date: Mon, 7 Dec 2026 11:32:00 +0000
Message-ID: <agenda-2@example.com>
MIME-Version: 1.0
Content-Type: multipart/mixed; boundary="demo-boundary"

--demo-boundary
Content-Type: text/plain; charset=us-ascii

Dana, the agenda for Friday's review is attached.

Amy
--demo-boundary
Content-Type: text/plain; name="agenda.txt"
Content-Disposition: attachment; filename="agenda.txt"
Content-Transfer-Encoding: base64

MS4gV2hlcmUgd2Ugc3RhbmQKMi4gV2hhdCBpcyBsZWZ0CjMuIE5leHQgc3RlcHMK
--demo-boundary--
EOF
    deliver $((now - 3600)) 3 <<'EOF'
From: Office Manager <office@example.com>
To: Dana Demo <dana@example.org>
Subject: Please confirm: new parking permits
Date: Mon, 7 Dec 2026 12:02:00 +0000
Message-ID: <permits-3@example.com>
Disposition-Notification-To: office@example.com

Please confirm that you have read this note: the new parking permits are ready at the front desk.
EOF
    deliver $((now - 1800)) 4 <<'EOF'
From: =?ISO-8859-1?Q?J=FCrgen_M=FCller?= <juergen@example.de>
To: Dana Demo <dana@example.org>
Subject: =?UTF-8?Q?Gr=C3=BC=C3=9Fe_aus_M=C3=BCnchen?=
Date: Mon, 7 Dec 2026 12:32:00 +0100
Message-ID: <gruesse-4@example.de>
MIME-Version: 1.0
Content-Type: text/plain; charset=ISO-8859-1
Content-Transfer-Encoding: quoted-printable

Hallo Dana,

sch=F6ne Gr=FC=DFe aus M=FCnchen! Die Unterlagen schicke ich n=E4chste Woche.

J=FCrgen
EOF
    deliver $((now - 900)) 5 <<'EOF'
From: =?UTF-8?Q?Am=C3=A9lie_Dubois?= <amelie@example.fr>
To: Dana Demo <dana@example.org>
Subject: =?UTF-8?B?UsOpdW5pb24gZGUgbCfDqXF1aXBlIHZlbmRyZWRp?=
Date: Mon, 7 Dec 2026 12:47:00 +0100
Message-ID: <reunion-5@example.fr>
MIME-Version: 1.0
Content-Type: text/plain; charset=UTF-8
Content-Transfer-Encoding: 8bit

Bonjour Dana,

la réunion de l'équipe aura lieu vendredi à 10 h, salle Émile.

Amélie
EOF
    : >"$maildir/.mailvane-demo"
}
