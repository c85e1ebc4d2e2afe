// The benchmarks' shared helpers.
#include "tests/store/bench_support.h"

#include <windows.h>

// Seconds from the performance counter since an arbitrary fixed point, so only the difference
// between two calls means anything.
double BenchSeconds()
{
    // The frequency is asked for once, on the first call, and kept in a function-local static
    // whose initializer C++ runs only once.
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return (double)now.QuadPart / (double)frequency.QuadPart;
}

bool WriteWholeFile(const std::string &path, const std::string &bytes)
{
    // CREATE_ALWAYS truncates any existing file, so afterwards it holds exactly these bytes.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    // Success needs both WriteFile's result and every byte written, so a short write also returns
    // false; the handle is closed either way.
    bool ok = WriteFile(file, bytes.data(), (DWORD)bytes.size(), &written, nullptr) && written == bytes.size();
    CloseHandle(file);
    return ok;
}

void RemoveScratchMaildir(const std::string &root, std::initializer_list<const char *> files)
{
    // Each subfolder is emptied before RemoveDirectoryA, which removes only empty folders; the "."
    // and ".." entries the search yields just fail to delete.
    for (const char *dir : { "\\new", "\\cur", "\\tmp" }) {
        WIN32_FIND_DATAA found;
        HANDLE search = FindFirstFileA((root + dir + "\\*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do
                DeleteFileA((root + dir + "\\" + found.cFileName).c_str());
            while (FindNextFileA(search, &found));
            FindClose(search);
        }
        RemoveDirectoryA((root + dir).c_str());
    }
    // Each name is appended to root as it stands, so it must start with a backslash; these files
    // go after the subfolders and before root itself.
    for (const char *file : files)
        DeleteFileA((root + file).c_str());
    RemoveDirectoryA(root.c_str());
}

void MakeScratchMaildir(const std::string &root, std::initializer_list<const char *> files)
{
    // Leftovers of an earlier run are cleared first; no failure to remove or create is reported.
    RemoveScratchMaildir(root, files);
    CreateDirectoryA(root.c_str(), nullptr);
    for (const char *dir : { "\\new", "\\cur", "\\tmp" })
        CreateDirectoryA((root + dir).c_str(), nullptr);
}
