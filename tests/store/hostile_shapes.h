// Messages shaped to make a parser that searches again from each candidate take time in the
// square of their size, and a plain message of the same size to compare them with. Plain C++:
// the store's tests and benchmark use them, and the native fuzzer takes them as seeds.
#ifndef MAILVANE_HOSTILE_SHAPES_H
#define MAILVANE_HOSTILE_SHAPES_H

#include <stddef.h>

#include <string>
#include <vector>

struct HostileShape {
    const char *what;
    std::string text; // a whole message file, about the size asked for
};

std::vector<HostileShape> HostileShapes(size_t size);
std::string PlainMessage(size_t size);

#endif
