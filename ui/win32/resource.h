// Control and resource ids of the Windows window, shared by the resource
// script, the skin and the tests (which find every control by its id).
// A control the forms speak of has the number of its ControlId
// (forms/control_id.h), so the skin maps ids without a table.
#pragma once

#define IDI_ORVANA 1

// Tab pages and the recording dialog (DIALOGEX resources).
#define IDD_PAGE_DATA 200
#define IDD_PAGE_SETTINGS 201
#define IDD_PAGE_ADVANCED 202
#define IDD_DIAGNOSTICS 203

// MainWindow (100) and its tab control, built in code.
#define IDC_TAB 101

// "Data View"
#define IDC_GRID 102
#define IDC_SCROLL 103
#define IDC_PAGE_LABEL 104
#define IDC_STATUS 105
#define IDC_TIMER_CAPTION 106
#define IDC_COUNTDOWN 107

// "Settings"
#define IDC_USERNAME 108
#define IDC_PASSWORD 109
#define IDC_VALIDATE 110
#define IDC_RECORDS_FOLDER 111
#define IDC_RECORDS_FOLDER_CHANGE 112
#define IDC_LINK_FOLDER 113
#define IDC_LINK_FOLDER_CHANGE 114
#define IDC_FILE_MODE0 115
#define IDC_FILE_MODE1 116
#define IDC_FILE_MODE2 117
#define IDC_FILE_MODE3 118
#define IDC_AUTOSTART 119
#define IDC_INTERVAL 120

// "Advanced"
#define IDC_LOGFILE 121
#define IDC_OPEN_LOGFILE 122
#define IDC_DATE 123
#define IDC_REQUEST 124

// Tray menu commands (TrayShowItem, TrayCloseItem).
#define IDM_SHOW 125
#define IDM_CLOSE 126
// "Settings": whether this workstation exports.
#define IDC_EXPORTING_WORKSTATION 127

// Recording dialog: the three path boxes, the user fields, DialogButton(0..7).
#define IDC_PATH0 201
#define IDC_PATH1 202
#define IDC_PATH2 203
#define IDC_USERFIELDS 204
#define IDC_OPEN0 205
#define IDC_OPEN7 212

// Frames and captions the program never changes.
#define IDC_STATUS_CAPTION 300
#define IDC_LOGIN_FRAME 301
#define IDC_REGISTRY_FRAME 302
#define IDC_FILE_MODE_FRAME 303
#define IDC_LOG_FRAME 304
#define IDC_REQUEST_FRAME 305
