/* The read box's walk: find a message, read it, show it, then delete its temporary files and
   release it, until the store has no further message or the user cancels. */
#include "reader/read_box.h"
#include "reader/read_box_state.h"
#include "reader/message_text.h"
#include "mail/mail_session.h"
#include "mail/mapi_error.h"

#include <string.h>

#include <string>
#include <vector>

/* MAPIReadMail's flag word: MAPI_UNREAD_ONLY means nothing to it, so the whole message is read,
   its attachments written to temporary files, and it is marked read. */
enum { WALK_READ_FLAGS = MAPI_UNREAD_ONLY, REREAD_FLAGS = 0 };

/* The walk that runs: its current message is the one its box shows. A nested walk (a view
   command posted while a box is open) would release that message under the open box. */
static ReadBoxState s_walk;
static bool s_walking;

static std::vector<std::string> TempFilesOf(const MapiMessage *message)
{
    std::vector<std::string> paths;
    for (ULONG i = 0; message && i < AttachmentCount(*message); i++)
        if (message->lpFiles[i].lpszPathName && message->lpFiles[i].lpszPathName[0])
            paths.push_back(message->lpFiles[i].lpszPathName);
    return paths;
}

/* Deletes the files, but those that the message kept still names; failures do not matter. */
static void DeleteTempFiles(const std::vector<std::string> &paths, const MapiMessage *kept)
{
    std::vector<std::string> keep = TempFilesOf(kept);
    for (const std::string &path : paths) {
        bool inUse = false;
        for (const std::string &other : keep)
            inUse = inUse || lstrcmpiA(path.c_str(), other.c_str()) == 0;
        /* DeleteFileA, not OpenFile: OpenFile cannot take a path of more than 127 characters. */
        if (!inUse)
            DeleteFileA(path.c_str());
    }
}

static void ReleaseMessage(lpMapiMessage message)
{
    DeleteTempFiles(TempFilesOf(message), nullptr);
    g_mapi.api.freeBuffer(message);
}

void RereadShownMessage(ReadBoxState &state)
{
    lpMapiMessage fresh = nullptr;
    ULONG result = g_mapi.api.readMail(g_session.handle, (ULONG_PTR)state.options->mainWindow, state.ids->found,
                                       REREAD_FLAGS, 0, &fresh);
    if (result != SUCCESS_SUCCESS || !fresh)
        return;
    std::vector<std::string> held = TempFilesOf(state.message);
    g_mapi.api.freeBuffer(state.message);
    state.message = fresh;
    DeleteTempFiles(held, fresh);
}

void ReportActionFailure(ReadBoxState &state, ULONG code)
{
    /* ShowMapiError may read the message again and free the record held, whose temporary files
       would then belong to nobody. */
    lpMapiMessage held = state.message;
    std::vector<std::string> heldFiles = TempFilesOf(held);
    ShownMessage shown = { &state.message, state.ids->found, state.options->mainWindow };
    ShowMapiError(code, &shown);
    if (state.message != held)
        DeleteTempFiles(heldFiles, state.message);
}

static ULONG FindNext(MessageIds &ids, HWND mainWindow, FLAGS flags)
{
    ULONG result = g_mapi.api.findNext(g_session.handle, (ULONG_PTR)mainWindow, nullptr, ids.seed, flags, 0, ids.found);
    /* A library that hands back its seed would show the same message for ever. */
    if (result == SUCCESS_SUCCESS && strcmp(ids.found, ids.seed) == 0)
        return MAPI_E_NO_MESSAGES;
    return result;
}

/* Shows one message; false when the walk is to stop. */
static bool ShowMessage(HWND owner, ReadBoxState &state)
{
    lstrcpynA(state.ids->seed, state.ids->found, MAPI_MESSAGE_ID_SIZE);
    state.message = nullptr;
    ULONG read = g_mapi.api.readMail(g_session.handle, (ULONG_PTR)state.options->mainWindow, state.ids->found,
                                     WALK_READ_FLAGS, 0, &state.message);
    /* A message that cannot be read is passed over without a word. */
    if (read != SUCCESS_SUCCESS || !state.message)
        return true;
    INT_PTR result = RunReadBox(owner, state);
    ReleaseMessage(state.message);
    state.message = nullptr;
    /* A box that could not be made would mark every further message read unseen. */
    return result == 1;
}

int OpenReadBox(ULONG readMode, HWND owner, MessageIds &ids, const ReaderOptions &options)
{
    if (s_walking)
        return READ_WALK_CANCELLED;
    s_walking = true;
    s_walk = ReadBoxState{ &options, &ids, nullptr };
    ids.seed[0] = '\0';
    FLAGS firstFlags = readMode == MAPI_UNREAD_ONLY ? MAPI_UNREAD_ONLY : 0;
    int result = READ_WALK_ENDED;
    /* After the first, only unread messages follow, whatever the read mode. */
    for (ULONG found = FindNext(ids, options.mainWindow, firstFlags); found == SUCCESS_SUCCESS;
         found = FindNext(ids, options.mainWindow, MAPI_UNREAD_ONLY)) {
        if (!ShowMessage(owner, s_walk)) {
            result = READ_WALK_CANCELLED;
            break;
        }
    }
    s_walk = ReadBoxState{};
    s_walking = false;
    return result;
}
