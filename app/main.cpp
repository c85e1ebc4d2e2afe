/* The program's entry point. */
#include "app/startup.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showCommand)
{
    return RunMailvane(instance, previous, commandLine);
}
