// Control and resource ids of the Windows window, shared by the resource
// script, the skin and the tests (which find every control by its id).
#pragma once

#define IDI_ORVANA 1

// Tab pages and the diagnostics dialog (DIALOGEX resources).
#define IDD_PAGE_DATA 200
#define IDD_PAGE_SETTINGS 201
#define IDD_PAGE_ADVANCED 202
#define IDD_DIAGNOSTICS 203

// Main window, built in code.
#define IDC_TAB 100

// "Data View"
#define IDC_GRID 110
#define IDC_SCROLL 111
#define IDC_PAGE_LABEL 112
#define IDC_STATUS_CAPTION 113
#define IDC_STATUS 114
#define IDC_TIMER_CAPTION 115
#define IDC_COUNTDOWN 116

// "Settings"
#define IDC_LOGIN_FRAME 119
#define IDC_USERNAME 120
#define IDC_PASSWORD 121
#define IDC_VALIDATE 122
#define IDC_RECORDS_FOLDER 123
#define IDC_RECORDS_FOLDER_CHANGE 124
#define IDC_LINK_FOLDER 125
#define IDC_LINK_FOLDER_CHANGE 126
#define IDC_FILE_MODE0 127
#define IDC_FILE_MODE1 128
#define IDC_FILE_MODE2 129
#define IDC_FILE_MODE3 130
#define IDC_AUTOSTART 131
#define IDC_INTERVAL 132
#define IDC_REGISTRY_FRAME 133
#define IDC_FILE_MODE_FRAME 134

// "Advanced"
#define IDC_LOGFILE 140
#define IDC_OPEN_LOGFILE 141
#define IDC_DATE 142
#define IDC_REQUEST 143

// Diagnostics dialog: the three path boxes, the user fields, cmdOpen(0..7).
#define IDC_PATH0 150
#define IDC_PATH1 151
#define IDC_PATH2 152
#define IDC_USERFIELDS 153
#define IDC_OPEN0 160
#define IDC_OPEN7 167

// Tray menu commands.
#define IDM_SHOW 170
#define IDM_CLOSE 171
