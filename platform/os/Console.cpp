/*
 * Provides the console calls as empty functions; the line count is ignored.
 */
#include "platform/os/Console.h"

void OS_OpenConsole(int) {}

void OS_DetachConsole() {}
