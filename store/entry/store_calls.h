/* The work behind the Simple MAPI entry points, with sessions already checked. */
#ifndef MVSTORE_STORE_CALLS_H
#define MVSTORE_STORE_CALLS_H

#include "store/format/mime_text.h"
#include "store/entry/session.h"

#include <windows.h>
#include <mapi.h>

#include <string>
#include <vector>

ULONG ReadMailOf(Session &session, HWND parent, const std::string &id, FLAGS flags, lpMapiMessage *message);

ULONG SendMailOf(Session &session, HWND parent, const MapiMessage &message, FLAGS flags);
ULONG SaveMailOf(Session &session, const MapiMessage &message, std::string &id);
/* The send form with the files attached (paths and names split at the delimiter). */
ULONG SendDocumentsOf(Session &session, HWND parent, char delimiter, const std::string &paths,
                      const std::string &names);

/* Resolves a name against the profiles' owners; an address stands for itself. */
ULONG ResolveRecipient(const std::string &name, MailAddress &resolved);

#endif
