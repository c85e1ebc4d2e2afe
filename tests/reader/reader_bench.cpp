// The reader's benchmark: opening the read box on a message with a 10 MB attachment (the walk
// finds and reads the message, the store writes the attachment out, the box shows it, Cancel
// ends it and the temporary file goes), as a ratio to copying a 10 MB file with CopyFileA in
// the same run. Each is timed three times; the fastest counts.
// Usage: reader_bench SCRATCH-FOLDER [DLL]. The folder is made afresh and removed at the end.
#include "mail/mail_session.h"
#include "reader/read_box.h"
#include "tests/reader/maildir_logon.h"
#include "tests/store/bench_support.h"

#include <windows.h>
#include <mapi.h>
#include <stdio.h>

#include <string>

static const size_t kAttachmentSize = 10 * 1024 * 1024;
static const int kRuns = 3;

static std::string Base64Lines(const std::string &bytes)
{
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    text.reserve(bytes.size() / 57 * 78 + 80);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        unsigned n = (unsigned char)bytes[i] << 16;
        if (i + 1 < bytes.size())
            n |= (unsigned char)bytes[i + 1] << 8;
        if (i + 2 < bytes.size())
            n |= (unsigned char)bytes[i + 2];
        text += kDigits[n >> 18];
        text += kDigits[(n >> 12) & 63];
        text += i + 1 < bytes.size() ? kDigits[(n >> 6) & 63] : '=';
        text += i + 2 < bytes.size() ? kDigits[n & 63] : '=';
        if ((i / 3 + 1) % 19 == 0)
            text += "\r\n";
    }
    return text;
}

/* Ends each read box as soon as it is shown, as a user pressing Cancel would. */
static LRESULT CALLBACK CancelEachBox(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HCBT_ACTIVATE) {
        char className[16];
        GetClassNameA((HWND)wParam, className, sizeof className);
        if (lstrcmpA(className, "#32770") == 0)
            PostMessageA((HWND)wParam, WM_COMMAND, IDCANCEL, 0);
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

int main(int argc, char **argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: reader_bench SCRATCH-FOLDER [DLL]\n");
        return 2;
    }
    std::string root = argv[1];
    std::string dll = argc > 2 ? argv[2] : "MVSTORE.DLL";
    MakeScratchMaildir(root, { "\\attachment.bin", "\\copy.bin" });

    std::string attachment(kAttachmentSize, '\0');
    unsigned seed = 12345;
    for (char &c : attachment) {
        seed = seed * 1103515245u + 12345u;
        c = (char)(seed >> 16);
    }
    std::string source = root + "\\attachment.bin", copy = root + "\\copy.bin";
    std::string message = "From: Bench <bench@example.org>\r\nTo: Reader <reader@example.org>\r\n"
                          "Subject: A large attachment\r\nMIME-Version: 1.0\r\n"
                          "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
                          "--b\r\nContent-Type: text/plain\r\n\r\nThe figures are attached.\r\n"
                          "--b\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n"
                          "Content-Disposition: attachment; filename=\"figures.bin\"\r\n\r\n" +
                          Base64Lines(attachment) + "\r\n--b--\r\n";
    if (!WriteWholeFile(source, attachment) || !WriteWholeFile(root + "\\new\\1700000001.M1P1.bench", message)) {
        fprintf(stderr, "cannot write into %s\n", root.c_str());
        return 1;
    }
    attachment.clear();
    message.clear();

    ReaderOptions options;
    if (!LogOnToMaildir(dll, root, "ReaderBench", options))
        return 1;
    HWND mainWindow = options.mainWindow;
    MessageIds ids = {};
    HHOOK hook = SetWindowsHookExA(WH_CBT, CancelEachBox, nullptr, GetCurrentThreadId());

    double copyTime = 1e9, boxTime = 1e9, readTime = 1e9;
    bool ok = true;
    for (int run = 0; run < kRuns; run++) {
        double start = BenchSeconds();
        ok = CopyFileA(source.c_str(), copy.c_str(), FALSE) && ok;
        double copied = BenchSeconds() - start;
        DeleteFileA(copy.c_str());
        /* Every message, read or not: the message read in the run before is shown again. */
        start = BenchSeconds();
        ok = OpenReadBox(0, mainWindow, ids, options) == READ_WALK_CANCELLED && ok;
        double shown = BenchSeconds() - start;
        /* The store's part of it: the read alone, the attachment written out and removed. */
        lpMapiMessage message = nullptr;
        start = BenchSeconds();
        ok = g_mapi.api.readMail(g_session.handle, 0, ids.found, MAPI_PEEK, 0, &message) == SUCCESS_SUCCESS && ok;
        if (message) {
            for (ULONG i = 0; i < message->nFileCount; i++)
                DeleteFileA(message->lpFiles[i].lpszPathName);
            g_mapi.api.freeBuffer(message);
        }
        double read = BenchSeconds() - start;
        copyTime = copied < copyTime ? copied : copyTime;
        boxTime = shown < boxTime ? shown : boxTime;
        readTime = read < readTime ? read : readTime;
    }
    UnhookWindowsHookEx(hook);
    LogOffMail(mainWindow);
    DestroyWindow(mainWindow);
    RemoveScratchMaildir(root, { "\\attachment.bin", "\\copy.bin" });

    double ratio = boxTime / copyTime;
    printf("f  CopyFileA of a 10 MB file:          %9.3f ms\n", copyTime * 1000);
    printf("g  read box on a 10 MB attachment:     %9.3f ms\n", boxTime * 1000);
    printf("h  the store's MAPIReadMail of it alone (not a goal): %9.3f ms\n", readTime * 1000);
    printf("ratio g/f: %.4f\n", ratio);
    if (!ok)
        printf("the read box did not open on the message, or the copy failed\n");
    printf("goal (g/f <= 3): %s\n", ok && ratio <= 3 ? "met" : "missed");
    return ok ? 0 : 1;
}
