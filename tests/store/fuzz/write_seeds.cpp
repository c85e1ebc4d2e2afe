// Writes the hostile shapes, small, as seeds for the parser's fuzzer: FOLDER/hostile-N.
#include "tests/store/hostile_shapes.h"

#include <stdio.h>

#include <string>

int main(int argc, char **argv)
{
    if (argc < 2)
        return 2;
    std::vector<HostileShape> shapes = HostileShapes(16 * 1024);
    for (size_t i = 0; i < shapes.size(); i++) {
        std::string path = std::string(argv[1]) + "/hostile-" + std::to_string(i);
        FILE *file = fopen(path.c_str(), "wb");
        if (!file)
            return 1;
        fwrite(shapes[i].text.data(), 1, shapes[i].text.size(), file);
        fclose(file);
    }
    return 0;
}
