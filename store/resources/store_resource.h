/* Identifiers of the store's dialogs: the log-on box, the send form and the wait box. */
#ifndef MVSTORE_STORE_RESOURCE_H
#define MVSTORE_STORE_RESOURCE_H

/* Log-on box "StoreLogon" */
#define IDC_LOGON_PROFILE 201
#define IDC_LOGON_PASSWORD 202
#define IDC_LOGON_STATUS 203

/* Send form "StoreSendForm" */
#define IDC_SEND_TO 301
#define IDC_SEND_CC 302
#define IDC_SEND_SUBJECT 303
#define IDC_SEND_TEXT 304
#define IDC_SEND_FILES 305
#define IDC_SEND_ATTACH 306
#define IDC_SEND_REMOVE 307
#define IDC_SEND_STATUS 308

/* Wait box "StoreWait" */
#define IDC_WAIT_TEXT 401

#endif
