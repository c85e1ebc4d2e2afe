// The store tests' entry point: registers MVSTORE.DLL as the default mail client before
// MAPI32.DLL is loaded, so that every Simple MAPI call of the tests reaches the store.
#include "store/accounts/registration.h"
#include "tests/store/store_fixture.h"

int main(int argc, char **argv)
{
    if (!RegisterMailClient(kStoreDllPath)) {
        fprintf(stderr, "cannot register %s as the mail client\n", kStoreDllPath);
        return 1;
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
