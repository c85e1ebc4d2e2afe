// Installs itself in the start-up group and reports the result as its exit code, so that a
// test can see the item command of a program lying where the test chooses.
#include "desktop/startup_group.h"

int main()
{
    return InstallInStartupGroup(nullptr);
}
