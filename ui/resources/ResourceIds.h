// Ids of the user-interface library's resources and of the controls in its dialog templates.
// Included by the resource script and by the code, so it holds #define lines only.
#pragma once

// Dialog templates
#define IDD_TESSARO_MAIN          1000
#define IDD_TESSARO_PROGRESS      1013
#define IDD_KV_PROGRESS           15002
#define IDD_KV_GENERIC_ERROR      508
#define IDD_KV_GENERIC_ERROR_TALL 15004

// Icons, bitmaps, menus
#define IDI_TESSARO               101
#define IDB_KV_MARQUEE            501
#define IDR_TRAY_MENU             3303
#define ID_TRAY_EXIT              3304

// Main dialog controls
#define IDC_MAIN_CANCEL           1001
#define IDC_MAIN_SELECT_ALL       1002
#define IDC_MAIN_DEVICE_LIST      1003
#define IDC_MAIN_UPDATE           1005
#define IDC_MAIN_DESELECT_ALL     1014
#define IDC_MAIN_CLOSE            1017
#define IDC_MAIN_ICON             1023
#define IDC_MAIN_WELCOME          1079
#define IDC_MAIN_INSTRUCTION      1080
#define IDC_MAIN_REFRESH          1083

// Start-up and updating progress dialog controls
#define IDC_TESSARO_PROGRESS_TEXT 1008
#define IDC_TESSARO_PROGRESS_BAR  1009

// Threaded progress dialog controls
#define IDC_KV_PROGRESS_BAR       15001
#define IDC_KV_PROGRESS_MESSAGE   15007
#define IDC_KV_PROGRESS_ANIMATION 15008
#define IDC_KV_PROGRESS_BUTTON    15009
#define IDC_KV_PROGRESS_PERCENT   15010

// Generic message dialog controls
#define IDC_KV_MESSAGE_BUTTON1    15011
#define IDC_KV_MESSAGE_BUTTON2    15012
#define IDC_KV_MESSAGE_BUTTON3    15013
#define IDC_KV_MESSAGE_TEXT       15014
#define IDC_KV_MESSAGE_ICON       15015
