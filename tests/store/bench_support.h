// What the benchmarks share: a clock, whole files written, a scratch Maildir removed, and a check
// of new mail as the program's check cycle makes it.
#ifndef MAILVANE_BENCH_SUPPORT_H
#define MAILVANE_BENCH_SUPPORT_H

#include "mail/mapi_binding.h"

#include <windows.h>
#include <mapi.h>
#include <string.h>

#include <initializer_list>
#include <string>

double BenchSeconds();
inline double Seconds() { return BenchSeconds(); }
bool WriteWholeFile(const std::string &path, const std::string &bytes);
// Removes the Maildir's new/, cur/ and tmp/ with their files, the files named, and the folder.
void RemoveScratchMaildir(const std::string &root, std::initializer_list<const char *> files = {});
// A fresh, empty Maildir at root: whatever an earlier run left there (the files named too) goes first.
void MakeScratchMaildir(const std::string &root, std::initializer_list<const char *> files = {});

// The unread messages counted by FindNext, each call seeded with the ID the one before found.
inline int Check(const MapiApi &mapi, LHANDLE session)
{
    char seed[512] = "", found[512];
    int count = 0;
    while (mapi.findNext(session, 0, nullptr, seed, MAPI_UNREAD_ONLY, 0, found) == SUCCESS_SUCCESS &&
           strcmp(found, seed) != 0) {
        count++;
        lstrcpynA(seed, found, sizeof seed);
    }
    return count;
}

#endif
