// The resource ids of the Windows console: its dialog templates, icon, strings
// and controls. Read by the resource compiler and by the window's code alike,
// so it holds nothing but #defines.
#pragma once

#define IDD_ABOUTBOX 100
#define IDS_ABOUTBOX 101
#define IDD_KORVANE_DIALOG 102
#define IDD_PORT_SETTINGS 103
#define IDR_MAINFRAME 128

// The system menu's commands: below 0xF000, where the system's own begin,
// with their low four bits clear, as the system keeps those for itself.
#define IDM_ABOUTBOX 0x0010
#define IDM_PORT_SETTINGS 0x0020

#define IDC_TEXT 1000
#define IDC_SEND 1001
#define IDC_STOP 1002
#define IDC_CLEAR 1003
#define IDC_SAVE 1004
#define IDC_DISPLAY 1005
#define IDC_COM1 1006
#define IDC_COM2 1007

// Made at run time beside and below the template's controls.
#define IDC_PREVIEW 1008
#define IDC_PREVIEW_FIGURES 1009
#define IDC_PROGRESS_BAR 1010
#define IDC_PROGRESS_TEXT 1011
#define IDC_PORT_SETTINGS_LINK 1012
#define IDC_ABOUT_LINK 1013
#define IDC_PORT_STATE 1014

// The port settings box.
#define IDC_PORT_COM1 1020
#define IDC_PORT_COM2 1021
#define IDC_PORT_COM1_LABEL 1022
#define IDC_PORT_COM2_LABEL 1023
#define IDC_PORT_HINT 1024
// A port name's group: the first row's remove button and the add button
// under its rows are the template's; the rows added are made at run time,
// IDC_PORT_ROWS + 64 * (port - 1) + 2 * row for a row's box, one more for
// its remove button (room for the core's PORT_GROUP_MAX_ROWS).
#define IDC_PORT_COM1_REMOVE 1025
#define IDC_PORT_COM2_REMOVE 1026
#define IDC_PORT_COM1_ADD 1027
#define IDC_PORT_COM2_ADD 1028
#define IDC_PORT_ROWS 1100

#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif
