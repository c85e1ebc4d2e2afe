/* Identifiers of the store's dialogs (the log-on box, the send form, the wait box, the Mail
   Accounts dialog and its pages) and of its texts. */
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

/* Waiting for the sign-in in the browser "StoreBrowserWait" */
#define IDC_BROWSER_TEXT 402

/* The store's texts are numbered above the program's own (below 10000): the tests of the
   program carry the store's resources too, and a string id names one text in a module. */

/* Texts of the log-on: the box's status line and the caption of a failure's message box */
#define IDS_LOGON_NO_PROFILE 19000
#define IDS_LOGON_WRONG_PASSWORD 19001
#define IDS_LOGON_REFUSED 19002
#define IDS_LOGON_FAILED_CAPTION 19003
/* Why a profile of several accounts cannot be opened (%1 the profile, %2 the account) */
#define IDS_GATHERING_ITSELF 19004
#define IDS_GATHERING_MISSING 19005
#define IDS_GATHERING_CHAIN 19006
#define IDS_GATHERING_TWICE 19007
#define IDS_GATHERING_SEND_FROM 19008
#define IDS_GATHERING_NONE 19009
/* An account signed in through the browser whose provider no longer honours the sign-in (%1 the profile) */
#define IDS_OAUTH_SIGN_IN_AGAIN 19010

/* Texts of the wait box and of the messages a mail server sends */
#define IDS_WAIT_READING 19016
#define IDS_WAIT_SENDING 19017
#define IDS_WAIT_CANCELLING 19018
#define IDS_ALERT_CAPTION 19019

/* Texts of the send form: the file filter and why the form comes back */
#define IDS_SEND_ALL_FILES 19032
#define IDS_SEND_AMBIGUOUS 19033
#define IDS_SEND_NO_RECIPIENT 19034
#define IDS_SEND_NO_ADDRESS 19035
#define IDS_SEND_REFUSED_LOGON 19036
#define IDS_SEND_REFUSED_RECIPIENT 19037
#define IDS_SEND_FILE_UNREADABLE 19038
#define IDS_SEND_FAILED 19039
#define IDS_SEND_CANCELLED 19040

/* Texts of the sign-in through the browser: the page the browser shows when it comes back (its
   title, what happened, that it may be closed), and why a sign-in did not come through */
#define IDS_BROWSER_PAGE_TITLE 19056
#define IDS_BROWSER_PAGE_DONE 19057
#define IDS_BROWSER_PAGE_REFUSED 19058
#define IDS_BROWSER_CLOSE 19059
#define IDS_BROWSER_NOT_THIS 19060
#define IDS_BROWSER_MISMATCH 19061
#define IDS_BROWSER_TIMED_OUT 19062
#define IDS_BROWSER_NOT_OPENED 19063
#define IDS_BROWSER_NO_LISTENER 19064
#define IDS_BROWSER_TOO_MANY 19065

/* Mail Accounts "StoreAccounts" */
#define IDC_ACCOUNTS_LIST 501
#define IDC_ACCOUNTS_ADD 502
#define IDC_ACCOUNTS_CHANGE 503
#define IDC_ACCOUNTS_REMOVE 504
#define IDC_ACCOUNTS_DEFAULT 505
#define IDC_ACCOUNTS_TEST 506
#define IDC_ACCOUNTS_STATUS 507
#define IDC_ACCOUNTS_TOGETHER 508

/* Adding an account from its address "StoreAddAccount": the first page's fields, the text of
   the later pages, and the buttons */
#define IDC_ADD_INTRO 601
#define IDC_ADD_NAME_LABEL 602
#define IDC_ADD_NAME 603
#define IDC_ADD_ADDRESS_LABEL 604
#define IDC_ADD_ADDRESS 605
#define IDC_ADD_PASSWORD_LABEL 606
#define IDC_ADD_PASSWORD 607
#define IDC_ADD_STATUS 608
#define IDC_ADD_MANUAL 609
#define IDC_ADD_BACK 610
#define IDC_ADD_NEXT 611
/* a provider that wants OAuth 2.0 and no client of its own known: the one the person gives */
#define IDC_ADD_CLIENT_LABEL 612
#define IDC_ADD_CLIENT 613
#define IDC_ADD_SECRET_LABEL 614
#define IDC_ADD_SECRET 615

/* Manual settings "StoreAccountSettings" */
#define IDC_SET_PROFILE 701
#define IDC_SET_IMAP 702
#define IDC_SET_MAILDIR 703
#define IDC_SET_DISPLAY_NAME 704
#define IDC_SET_ADDRESS 705
#define IDC_SET_PASSWORD 706
#define IDC_SET_SERVER 707
#define IDC_SET_PORT 708
#define IDC_SET_SECURITY 709
#define IDC_SET_USER 710
#define IDC_SET_FOLDER 711
#define IDC_SET_SMTP_SERVER 712
#define IDC_SET_SMTP_PORT 713
#define IDC_SET_SMTP_SECURITY 714
#define IDC_SET_SMTP_USER 715
#define IDC_SET_PLAIN 716
#define IDC_SET_MAILDIR_PATH 717
#define IDC_SET_BROWSE 718

/* Texts of the Mail Accounts dialog and its pages (above the program's own ids, since a test
   program carries both) */
#define IDS_ACCOUNTS_CAPTION 20000
#define IDS_COLUMN_NAME 20001
#define IDS_COLUMN_ADDRESS 20002
#define IDS_COLUMN_KIND 20003
#define IDS_COLUMN_STATE 20004
#define IDS_KIND_IMAP 20005
#define IDS_KIND_MAILDIR 20006
#define IDS_DEFAULT_MARK 20007
#define IDS_STATE_NEVER 20010
#define IDS_STATE_SIGNED_IN 20011
#define IDS_STATE_WRONG_PASSWORD 20012
#define IDS_STATE_NOT_REACHED 20013
#define IDS_STATE_UNTRUSTED 20014
#define IDS_STATE_NO_FOLDER 20015
#define IDS_REMOVE_ASK 20020
#define IDS_SAVE_FAILED 20021
#define IDS_NO_PROFILE_ASK 20022
#define IDS_TEST 20023
#define IDS_CANCEL 20024
#define IDS_NO_STORED_PASSWORD 20025
#define IDS_SIGNING_IN 20030
#define IDS_SIGNED_IN 20031
#define IDS_WRONG_PASSWORD 20032
#define IDS_NOT_REACHED 20033
#define IDS_UNTRUSTED 20034
#define IDS_NO_FOLDER 20035
#define IDS_CANCELLED 20036
#define IDS_FOUND_WORKS 20037
#define IDS_SECURITY_TLS 20040
#define IDS_SECURITY_STARTTLS 20041
#define IDS_SECURITY_NONE 20042
#define IDS_STEP_PROVIDERS 20050
#define IDS_STEP_AUTOCONFIG 20051
#define IDS_STEP_SERVICE_RECORDS 20052
#define IDS_STEP_GUESSES 20053
#define IDS_BAD_ADDRESS 20054
#define IDS_NO_SUCH_DOMAIN 20055
#define IDS_NOTHING_FOUND 20056
#define IDS_REFUSES_PASSWORDS 20057
#define IDS_CONFIRM_SERVER 20058
#define IDS_NEXT 20059
#define IDS_SIGN_IN 20060
#define IDS_FINISH 20061
#define IDS_FINISH_HINT 20062
#define IDS_ACCOUNT_EXISTS 20063
#define IDS_OAUTH_BROWSER 20064
#define IDS_OAUTH_CLIENT 20065
#define IDS_OAUTH_NO_CLIENT 20066
#define IDS_FIELD_PROFILE 20070
#define IDS_FIELD_ADDRESS 20071
#define IDS_FIELD_SERVER 20072
#define IDS_FIELD_PORT 20073
#define IDS_FIELD_USER 20074
#define IDS_FIELD_FOLDER 20075
#define IDS_FIELD_SMTP_SERVER 20076
#define IDS_FIELD_SMTP_PORT 20077
#define IDS_FIELD_MAILDIR 20078
#define IDS_FIELD_PASSWORD 20079
#define IDS_BROWSE_TITLE 20080
#define IDS_PROFILE_TAKEN 20081
#define IDS_MAILDIR_FAILED 20082
#define IDS_NO_HASH 20083

/* A provider's advice, shown with what the table of well-known providers found */
#define IDS_HINT_APP_PASSWORD 20090
#define IDS_HINT_BROWSER_ONLY 20091
#define IDS_HINT_OWN_PASSWORD 20092
#define IDS_HINT_MAIL_KEY 20093
#define IDS_HINT_AUTHORIZATION_CODE 20094

/* Watching every account together: the gathering's name, the offer once there are two, a refusal */
#define IDS_TOGETHER_NAME 20100
#define IDS_TOGETHER_ASK 20101
#define IDS_TOGETHER_REFUSED 20102

#endif
