/* Identifiers of the store's dialogs (the log-on box, the send form and the wait box) and of its
   texts. */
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

/* Texts of the log-on: the box's status line and the caption of a failure's message box */
#define IDS_LOGON_NO_PROFILE 1000
#define IDS_LOGON_WRONG_PASSWORD 1001
#define IDS_LOGON_REFUSED 1002
#define IDS_LOGON_FAILED_CAPTION 1003

/* Texts of the wait box and of the messages a mail server sends */
#define IDS_WAIT_READING 1016
#define IDS_WAIT_SENDING 1017
#define IDS_WAIT_CANCELLING 1018
#define IDS_ALERT_CAPTION 1019

/* Texts of the send form: the file filter and why the form comes back */
#define IDS_SEND_ALL_FILES 1032
#define IDS_SEND_AMBIGUOUS 1033
#define IDS_SEND_NO_RECIPIENT 1034
#define IDS_SEND_NO_ADDRESS 1035
#define IDS_SEND_REFUSED_LOGON 1036
#define IDS_SEND_REFUSED_RECIPIENT 1037
#define IDS_SEND_FILE_UNREADABLE 1038
#define IDS_SEND_FAILED 1039
#define IDS_SEND_CANCELLED 1040

#endif
