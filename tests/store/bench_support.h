// What the benchmarks share: a clock, whole files written, and a scratch Maildir removed.
#ifndef MAILVANE_BENCH_SUPPORT_H
#define MAILVANE_BENCH_SUPPORT_H

#include <initializer_list>
#include <string>

double BenchSeconds();
bool WriteWholeFile(const std::string &path, const std::string &bytes);
// Removes the Maildir's new/, cur/ and tmp/ with their files, the files named, and the folder.
void RemoveScratchMaildir(const std::string &root, std::initializer_list<const char *> files = {});

#endif
