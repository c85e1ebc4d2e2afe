/* Resource and command identifiers of Mailvane: every id the program and its resources share. */
#ifndef MAILVANE_RESOURCE_H
#define MAILVANE_RESOURCE_H

/* Main window: WM_COMMAND identifiers (also the items of the unused ZURADE menu). */
#define IDM_LOGON              1050
#define IDM_LOGOFF             1100
#define IDM_VIEW_NEW           1101
#define IDM_VIEW_ALL           1102
#define IDM_RUN_MAIL           1103
#define IDM_SEND_MAIL          2050
#define IDM_FIND_FIRST         3040 /* no handler */
#define IDM_FIND_NEXT          3050 /* no handler */
#define IDM_READ               3100 /* no handler */
#define IDM_DELETE             3150 /* no handler */
#define IDM_ENABLE_NOTIFY      5500
#define IDM_CHANGE_OPTIONS     5700 /* no handler */
#define IDM_ABOUT              9000
#define IDM_EXIT               9001

/* Main window: commands of the items appended to the system menu (WM_SYSCOMMAND). */
#define IDM_SYS_SEND_FORM      1171
#define IDM_SYS_ABOUT          1172
#define IDM_SYS_SEND_MESSAGE   1173
#define IDM_SYS_RUN_MAIL       1174
#define IDM_SYS_SHOW_ICON      1175
#define IDM_SYS_NOTIFY_ONOFF   1176
#define IDM_SYS_ON_TOP         1177
#define IDM_SYS_READ_NEW       1178
#define IDM_SYS_LOGON          1179
#define IDM_SYS_LOGOFF         1180
#define IDM_SYS_OPTIONS        1181

/* String table: ranges, each a base plus a number. */
#define IDS_MAPI_ERROR_BASE    0    /* + Simple MAPI error code (1 to 25) */
#define IDS_EXEC_ERROR_BASE    110  /* + program-start error code (0 to 31) */
/* String table: single texts. */
#define IDS_WINDOW_FAILED      200
#define IDS_CLASS_FAILED       201  /* never loaded */
#define IDS_SAVE_FILTER        1000
/* System-menu texts: each edition's bank starts at its language number; a text lies at the
   bank plus its offset. */
#define OFFSET_MENU_RUN_MAIL      1000
#define OFFSET_MENU_SEND_MESSAGE  1001
#define OFFSET_MENU_SEND_FORM     1002
#define OFFSET_MENU_READ_NEW      1003
#define OFFSET_MENU_ON_TOP        1004
#define OFFSET_MENU_SHOW_ICON     1005
#define OFFSET_MENU_NOTIFY_ONOFF  1006
#define OFFSET_MENU_OPTIONS       1007
#define OFFSET_MENU_LOGON         1008
#define OFFSET_MENU_LOGOFF        1009
#define OFFSET_MENU_ABOUT         1010

/* Language numbers of the editions. */
#define LANGUAGE_ENGLISH       3000
#define LANGUAGE_FRENCH        4000
#define LANGUAGE_GERMAN        5000

/* About box. */
#define IDC_ABOUT_TEXT         -1

/* Zurade box (IDOK is "OK, I know!"). */
#define IDC_ZURADE_RUN_EMAIL   101
#define IDC_ZURADE_READ        103
#define IDC_ZURADE_STOP        104
#define IDC_ZURADE_LINE        120
/* Zurade box: its results. */
#define ZURADE_ESCAPE          0
#define ZURADE_OK              1
#define ZURADE_RUN_EMAIL       3
#define ZURADE_STOP            4

/* Options dialog ZuradeOptions (IDOK is "Ok"; both labels are -1). */
#define IDC_OPTIONS_SOUND      103
#define IDC_OPTIONS_WAVE       104
#define IDC_OPTIONS_STARTUP    105
#define IDC_OPTIONS_STICKY     114
#define IDC_OPTIONS_ANNOUNCE   115
#define IDC_OPTIONS_MINUTES    1210

/* Read box ReadBox (IDOK is NEXT, IDCANCEL is Cancel; the frame is -1). */
#define IDC_READ_TEXT          101
#define IDC_READ_REPLY         102
#define IDC_READ_DELETE        103
#define IDC_READ_FORWARD       104
#define IDC_READ_COPY          128
#define IDC_READ_FILES         144

/* Attachments dialog Attachments (IDCANCEL is Exit). */
#define IDC_ATTACH_LIST        400
#define IDC_ATTACH_VIEW        401
#define IDC_ATTACH_SAVE        402
#define IDC_ATTACH_VIEW_ALL    409

#endif
