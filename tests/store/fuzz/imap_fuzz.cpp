// A libFuzzer target for the IMAP response framer and parser, built natively by
// scripts/fuzz-parser.sh: any bytes as what a server sends, in pieces whose sizes the input sets.
#include "store/imap/imap_response.h"

#include <stddef.h>
#include <stdint.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    size_t chunk = 1 + data[0] % 64;
    ImapFramer framer;
    std::string response, error;
    for (size_t i = 1; i < size; i += chunk) {
        framer.Add((const char *)data + i, size - i < chunk ? size - i : chunk);
        while (framer.Take(response)) {
            ImapResponse parsed;
            ParseImapResponse(response, parsed, error);
        }
    }
    // The whole input as one response too, as a fragment no framer would pass.
    ImapResponse parsed;
    ParseImapResponse(std::string((const char *)data, size), parsed, error);
    return 0;
}
