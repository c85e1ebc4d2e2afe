/* The attachments of the message shown: the dialog that lists them, and opening or saving one
   through a copy under its own name. */
#ifndef MAILVANE_ATTACHMENTS_H
#define MAILVANE_ATTACHMENTS_H
#include "common/attachment_name.h"
#include "mail/mapi_binding.h"

#include <string>

/* The dialog Attachments, owned by the read box. */
void RunAttachmentsDialog(HINSTANCE instance, HWND owner, const MapiMessage &message);

/* Opens a copy of the attachment, beside the store's temporary file, with the program the
   desktop associates with its type. Reports its own failures. */
void ViewAttachment(HWND parent, const MapiFileDesc &attachment);
/* Copies the attachment where the user chooses in the save dialog. Reports its own results. */
void SaveAttachment(const MapiFileDesc &attachment);

/* Copies source to target (created or truncated) through the LZ expansion library, which
   expands a source that it compressed and copies any other byte for byte. The same file (names
   equal without regard to case) counts as copied. On failure a half-written target is removed
   and reason, when given, receives the system's error code. */
bool CopyExpandedFile(const char *source, const char *target, DWORD *reason = nullptr);
/* Tells the user that the attachment could not be copied, and why. */
void ShowCopyFailure(const char *source, const char *target, DWORD reason);

/* The folder part of a path, with its last separator; empty for a bare name. */
std::string FolderOfPath(const char *path);

#endif
