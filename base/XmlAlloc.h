#pragma once
// Memory of the small XML reader: a failed allocation is shown to the user
// and answered with null, which the reader treats as failure.

#include "base/Types.h"

void* MXML_Alloc(U32 NumBytes);
void MXML_Free(void* p);
// Shows a failure text to the user (a message box, registered by the
// windowing layer); without one the text only goes to the log.
void MXML_SetFailureNotice(void (*pfNotice)(const char* sTitle, const char* sText));
