/* The store's caller-visible memory blocks. */
#include "store/entry/store_memory.h"

#include <mapi.h>
#include <stdlib.h>
#include <string.h>

#include <mutex>
#include <unordered_set>

namespace {

// alignas(16) makes the header 16 bytes, so header + 1, the caller's pointer, keeps the alignment
// calloc gives.
struct alignas(16) BlockHeader {
    BlockHeader *nextLinked; /* the blocks MAPIAllocateMore tied to this one */
    BlockHeader *owner;      /* the first block of the chain; itself for a first block */
};

std::mutex g_blocksLock;
std::unordered_set<BlockHeader *> g_liveBlocks;

// Inverse of the header + 1 handed out by NewBlock.
BlockHeader *HeaderOf(void *block) { return (BlockHeader *)block - 1; }

void *NewBlock(size_t size, BlockHeader *owner)
{
    // Sizes over 2^31 are refused, which also keeps sizeof(BlockHeader) + size from overflowing.
    if (size > ((size_t)1 << 31))
        return nullptr;
    BlockHeader *header = (BlockHeader *)calloc(1, sizeof(BlockHeader) + size);
    if (!header)
        return nullptr;
    // A linked block goes right after the first block in the chain; FreeBlock walks the chain from
    // there.
    header->owner = owner ? owner : header;
    if (owner) {
        header->nextLinked = owner->nextLinked;
        owner->nextLinked = header;
    }
    g_liveBlocks.insert(header);
    return header + 1;
}

} // namespace

void *AllocateBlock(size_t size)
{
    std::lock_guard<std::mutex> lock(g_blocksLock);
    return NewBlock(size, nullptr);
}

void *AllocateLinkedBlock(size_t size, void *parent)
{
    std::lock_guard<std::mutex> lock(g_blocksLock);
    // A parent that is itself a linked block still ties the new block to the chain's first block,
    // through owner.
    if (!parent || !g_liveBlocks.count(HeaderOf(parent)))
        return nullptr;
    return NewBlock(size, HeaderOf(parent)->owner);
}

ULONG FreeBlock(void *block)
{
    if (!block)
        return SUCCESS_SUCCESS;
    std::lock_guard<std::mutex> lock(g_blocksLock);
    BlockHeader *header = HeaderOf(block);
    // Only a live first block can be freed; a linked block's pointer is refused and nothing is
    // released.
    if (!g_liveBlocks.count(header) || header->owner != header)
        return MAPI_E_FAILURE;
    while (header) {
        BlockHeader *next = header->nextLinked;
        g_liveBlocks.erase(header);
        free(header);
        header = next;
    }
    return SUCCESS_SUCCESS;
}

void *BlockLayout::Take(size_t n)
{
    // The record starts at the next multiple of 16: with used 20 it starts at 32, and used becomes
    // 32 + n.
    size_t start = (used + 15) & ~(size_t)15;
    if (!base || start + n > size)
        return nullptr;
    used = start + n;
    memset(base + start, 0, n);
    return base + start;
}

char *BlockLayout::Text(const std::string &text)
{
    // Texts are packed without alignment; the +1 makes room for the terminating NUL.
    if (!base || used + text.size() + 1 > size)
        return nullptr;
    char *copy = base + used;
    memcpy(copy, text.c_str(), text.size() + 1);
    used += text.size() + 1;
    return copy;
}
