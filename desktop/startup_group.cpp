/* InstallInStartupGroup: one short DDE conversation with Program Manager. */
#include "desktop/startup_group.h"
#include "resources/edition.h"

#include <ddeml.h>
#include <stdio.h>
#include <string.h>

enum {
    /* Room for the item command of the longest program path; what the text leaves is zero,
       and the fixed length sends some of it. */
    COMMAND_BUFFER_SIZE = MAX_PATH + 256,
    ERROR_TEXT_SIZE = 256,
    EXECUTE_TIMEOUT = 1000
};

#define ITEM_DESCRIPTION "Mailvane"

/* The conversation's state; the DDE callback reaches it too. */
static struct {
    DWORD instance;
    HCONV conversation;
    HSZ service;
    HSZ topic;
    HSZ instanceName;
} s_dde;

static HDDEDATA CALLBACK StartupGroupDdeCallback(UINT type, UINT format, HCONV conversation, HSZ name1, HSZ name2,
                                                 HDDEDATA data, ULONG_PTR data1, ULONG_PTR data2)
{
    switch (type) {
    case XTYP_REGISTER:
        /* The handles are the library's; kept, they last until the instance ends. */
        DdeKeepStringHandle(s_dde.instance, name1);
        DdeKeepStringHandle(s_dde.instance, name2);
        s_dde.service = name1;
        s_dde.instanceName = name2;
        break;
    case XTYP_DISCONNECT:
        DdeFreeStringHandle(s_dde.instance, s_dde.service);
        DdeFreeStringHandle(s_dde.instance, s_dde.instanceName);
        s_dde.service = s_dde.instanceName = nullptr;
        s_dde.conversation = nullptr;
        break;
    }
    return nullptr;
}

/* Program Manager splits its arguments at blanks, commas and brackets unless quoted. */
static bool NeedsQuotes(const char *path)
{
    return strpbrk(path, " ,()[]") != nullptr;
}

bool BuildItemCommand(const char *programPath, char *command, size_t size)
{
    const char *quote = NeedsQuotes(programPath) ? "\"" : "";
    int length = snprintf(command, size, "[AddItem(%s%s%s, " ITEM_DESCRIPTION ")]", quote, programPath, quote);
    return length >= 0 && (size_t)length < size;
}

DWORD ExecuteDataLength(const char *command)
{
    DWORD length = (DWORD)strlen(command) + 1;
    return length <= (DWORD)EXECUTE_DATA_LENGTH ? (DWORD)EXECUTE_DATA_LENGTH : length;
}

/* Sends one command; what Program Manager answers is its own business. */
static void Execute(const char *text)
{
    char command[COMMAND_BUFFER_SIZE] = {};
    lstrcpynA(command, text, sizeof command);
    DdeClientTransaction((LPBYTE)command, ExecuteDataLength(command), s_dde.conversation, nullptr, CF_TEXT,
                         XTYP_EXECUTE, EXECUTE_TIMEOUT, nullptr);
}

static void ShowConnectError(HWND owner)
{
    char text[ERROR_TEXT_SIZE];
    wsprintfA(text, "DdeConnect failed.  Error #%#0x", LOWORD(DdeGetLastError(s_dde.instance)));
    MessageBoxA(owner, text, "Mailvane DDE Error", MB_OK);
}

int InstallInStartupGroup(HWND owner)
{
    s_dde = {};
    if (DdeInitializeA(&s_dde.instance, StartupGroupDdeCallback, APPCMD_CLIENTONLY, 0) != DMLERR_NO_ERROR)
        return 0;
    s_dde.service = DdeCreateStringHandleA(s_dde.instance, "PROGMAN", CP_WINANSI);
    s_dde.topic = DdeCreateStringHandleA(s_dde.instance, "PROGMAN", CP_WINANSI);
    s_dde.conversation = DdeConnect(s_dde.instance, s_dde.service, s_dde.topic, nullptr);
    if (!s_dde.conversation) {
        ShowConnectError(owner);
        DdeFreeStringHandle(s_dde.instance, s_dde.service);
        DdeFreeStringHandle(s_dde.instance, s_dde.topic);
        DdeUninitialize(s_dde.instance);
        return 0;
    }

    Execute(TEXT_STARTUP_GROUP);
    /* The item names this very program, so the group starts what was installed. */
    char programPath[MAX_PATH] = "";
    GetModuleFileNameA(nullptr, programPath, MAX_PATH);
    char itemCommand[COMMAND_BUFFER_SIZE];
    if (BuildItemCommand(programPath, itemCommand, sizeof itemCommand))
        Execute(itemCommand);

    DdeFreeStringHandle(s_dde.instance, s_dde.topic);
    /* Ends the conversation and releases every string handle the instance still holds. */
    DdeUninitialize(s_dde.instance);
    return 1;
}
