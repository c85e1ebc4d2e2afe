/* Memory that the store hands to its callers: MAPIAllocateBuffer blocks, freed whole (with every
   MAPIAllocateMore block linked to them) by MAPIFreeBuffer. Live blocks are registered, so a
   pointer the store never gave out, or one freed already, is refused instead of touched. */
#ifndef MVSTORE_STORE_MEMORY_H
#define MVSTORE_STORE_MEMORY_H

#include <windows.h>

#include <string>

void *AllocateBlock(size_t size);
void *AllocateLinkedBlock(size_t size, void *parent);
/* SUCCESS_SUCCESS, or MAPI_E_FAILURE for a pointer that is not a live block of the store. */
ULONG FreeBlock(void *block);

/* Lays records and texts out in one block: first the records (each aligned), then the texts. */
struct BlockLayout {
    char *base = nullptr;
    size_t size = 0;
    size_t used = 0;

    /* Space for a record of n bytes, zeroed. */
    void *Take(size_t n);
    /* A copy of the text, NUL-terminated. */
    char *Text(const std::string &text);
};

#endif
