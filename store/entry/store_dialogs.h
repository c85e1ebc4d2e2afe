/* The store's own dialogs: the log-on box and the send form. Each wrapper fills its record into
   the dialog, runs it modally and returns what the user chose. */
#ifndef MVSTORE_STORE_DIALOGS_H
#define MVSTORE_STORE_DIALOGS_H

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

struct LogonRecord {
    std::string profile;
    std::string password;
    bool profileFixed = false; /* only the password is asked for */
    std::vector<std::string> profileNames;
    std::string status;        /* why the box is shown again */
};
/* True for OK, false for Cancel. */
bool RunLogonBox(HWND parent, LogonRecord &record);

struct FormFile {
    std::string path; /* the file attached */
    std::string name; /* the name the recipient sees */
};

struct SendFormRecord {
    std::string to, cc, subject, text;
    std::vector<FormFile> files;
    std::string status; /* why the form is shown again */
};
/* True for Send, false for Cancel. */
bool RunSendForm(HWND parent, SendFormRecord &record);

/* Runs work on a thread of the store while the calling thread waits for it, answering meanwhile
   what other threads send to its windows: a program that calls from its window's thread is not
   frozen by a server for as long as the work may take. Messages posted to it wait, so that none
   of its own commands runs in the middle of the call. */
void RunAnsweringSentMessages(const std::function<void()> &work);

/* Runs work on a thread of the store while the person waits. When it takes longer than a moment,
   a small window owned by parent says what they wait for and offers Cancel, which makes the
   work's network waits give up. Meanwhile the calling thread answers what other threads send to
   its windows and runs nothing of its own. True when the person cancelled. */
bool RunWithWaitBox(HWND parent, const char *what, const std::function<void()> &work);

/* Shows each text a mail server sent as an [ALERT], one box after the other. */
void ShowServerAlerts(HWND parent, const std::vector<std::string> &alerts);

#endif
