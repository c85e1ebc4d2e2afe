// Runs LoadMapi in a process of its own and reports the result as the exit code:
// LoadMapi's result times 0x10000, plus one bit per bound entry in table order.
#include "mail/mapi_binding.h"

int main()
{
    int result = LoadMapi();
    void *entries[] = {
#define MAPI_ENTRY_ADDRESS(name, field) (void *)g_mapi.api.field,
        MAPI_FUNCTIONS(MAPI_ENTRY_ADDRESS)
#undef MAPI_ENTRY_ADDRESS
    };
    int bound = 0;
    for (int i = 0; i < 12; i++)
        if (entries[i])
            bound |= 1 << i;
    return result * 0x10000 + bound;
}
