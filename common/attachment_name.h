/* The plain file name an attachment is handed out and copied under. Plain C++ without platform
   calls: the mail store (a library of its own, also built natively for fuzzing) and the reader
   both use it. */
#ifndef MAILVANE_ATTACHMENT_NAME_H
#define MAILVANE_ATTACHMENT_NAME_H

#include <stddef.h>

#include <string>

/* A plain file name, whatever the sender put in the attachment's name: its last component,
   characters a file name cannot hold replaced, no device name, never empty, "." or "..", at
   most room characters long (and never above a file system's 255) with its extension kept. */
std::string AttachmentFileName(const char *name, size_t room);

#endif
