// Identifiers of the resources and of the controls of the dialog templates.
#pragma once

// Windows looks a resource up by type and number together, so a number has to be unique only
// within its type. The values in this group are all different anyway.
#define IDR_MAINFRAME               128
#define IDR_TRAY_MENU               129
#define IDR_FOLDER_MENU             130
#define IDD_KURABAN_DIALOG          102
#define IDD_WEEK_SETTING            158
#define IDD_RESTORE                 170
#define IDD_RESTORE_EXISTING        171
#define IDD_EXCLUDES                172
#define IDD_THINNING                173
// The states are not laid out alike: pressed is normal plus 1 for OK (164, 165) but normal minus 3
// for Cancel (166, 163). Name each one rather than computing it.
#define IDB_CANCEL_PRESSED          163
#define IDB_OK_NORMAL               164
#define IDB_OK_PRESSED              165
#define IDB_CANCEL_NORMAL           166

// Main dialog (template 102)
#define IDC_CMB_SPAN_HOUR           1000
// IDC_WEB_PANEL has this number too. The two stay apart only because the panel is looked up in the
// group box, its parent, and this control in the dialog.
#define IDC_CMB_SPAN_MINUTE         1001
#define IDC_BTN_TIME_SETTING        1002
#define IDC_EDT_SOURCE              1003
#define IDC_BTN_BROWSE_SOURCE       1004
#define IDC_BTN_ADD                 1005
#define IDC_BTN_DELETE              1006
#define IDC_LST_FOLDERS             1007
#define IDC_BTN_HELP                1008
#define IDC_BTN_MANUAL_BACKUP       1009
#define IDC_BTN_EXIT                1010
#define IDC_STC_SCHEDULE            1011
#define IDC_STC_STATUS              1012
#define IDC_BTN_OPEN_LOG_FOLDER     1013
#define IDC_BTN_RECOMMEND           1014
#define IDC_BTN_DELETE_ALL          1015
// The weekday dialog uses 1016 to 1022 again for its check boxes, so a handler has to know which
// dialog an id came from.
#define IDC_BTN_WEEK_SETTING        1016
#define IDC_BTN_NEWS                1017
#define IDC_EDT_DEST                1018
#define IDC_BTN_BROWSE_DEST         1019
#define IDC_BTN_SET_DEST            1020
// CheckRadioButton takes a first and a last id and clears what lies between, so this pair, like
// 1028 and 1029 below, should stay adjacent when numbers change.
#define IDC_RAD_GENERATIONS         1021
#define IDC_RAD_DATED               1022
#define IDC_BTN_SET_METHOD          1023
#define IDC_GRP_WEB_PANEL           1024
#define IDC_BTN_HIDE                1025
#define IDC_STC_ERROR               1026
#define IDC_CMB_TIME_HOUR           1027
#define IDC_RAD_SPAN                1028
#define IDC_RAD_TIME                1029
#define IDC_CMB_TIME_MINUTE         1030
#define IDC_BTN_START               1031
#define IDC_BTN_STOP                1032
#define IDC_CHK_APP_START           1035
#define IDC_BTN_RESTORE             1040
#define IDC_BTN_EXCLUDES            1041
// The web panel, a child of the group box IDC_GRP_WEB_PANEL
#define IDC_WEB_PANEL               1001

// Weekday dialog (template 158); local to that template
#define IDC_CHK_MONDAY              1016
#define IDC_CHK_TUESDAY             1017
#define IDC_CHK_WEDNESDAY           1018
#define IDC_CHK_THURSDAY            1019
#define IDC_CHK_FRIDAY              1020
#define IDC_CHK_SATURDAY            1021
#define IDC_CHK_SUNDAY              1022

// Tray menu (menu 129)
#define ID_TRAY_OPEN                32771
// Menu commands and control notifications both arrive in the low word of WM_COMMAND; numbers from
// 32771 up cannot meet the control ids. They exceed 32767, so a signed 16-bit variable would turn
// them negative.
#define ID_TRAY_EXIT                32772
#define ID_TRAY_RESTORE             32773
#define ID_TRAY_BACKUP_NOW          32774

// The folder list's menu (menu 130)
#define ID_FOLDER_RESTORE           32775

// Restore window (template 170)
#define IDC_LST_BACKUPS             1101
// The restore window's ids are not one unbroken run: 1111 to 1114 and 1119 belong to template 171,
// and 1121 and 1122 to template 172. Look through all three groups before taking a number.
#define IDC_EDT_PLACE               1102
#define IDC_LST_CONTENTS            1103
#define IDC_LST_VERSIONS            1104
#define IDC_BTN_RESTORE_ORIGINAL    1105
#define IDC_BTN_RESTORE_ELSEWHERE   1106
#define IDC_EDT_SEARCH              1107
#define IDC_BTN_SEARCH              1108
#define IDC_BTN_CHECK_BACKUP        1109
#define IDC_BTN_OPEN_VERSION        1115
#define IDC_BTN_UP                  1116
#define IDC_BTN_ABORT               1117
#define IDC_STC_RESTORE_PROGRESS    1118
#define IDC_STC_RUN_WAITING         1124
#define IDC_EDT_VERSION_HASH        1125
#define IDC_STC_CATALOGUING         1126
#define IDC_BTN_DELETE_BACKUPS      1131
#define IDC_BTN_PIN_BACKUPS         1132
#define IDC_BTN_THINNING            1133
#define IDC_STC_FREED               1134

// A file already at the restore's place (template 171)
#define IDC_BTN_REPLACE             1111
#define IDC_BTN_KEEP_BOTH           1112
#define IDC_BTN_SKIP                1113
#define IDC_CHK_APPLY_TO_ALL        1114
// 1119 and not 1115, because 1115 to 1118 are controls of the restore window.
#define IDC_STC_EXISTING            1119

// What no backup copies (template 172)
#define IDC_EDT_EXCLUDES            1121
#define IDC_BTN_DEFAULT_EXCLUDES    1122

// The thinning of old dated backups (template 173)
#define IDC_CHK_THINNING            1141
#define IDC_EDT_KEEP_RECENT         1142
#define IDC_EDT_KEEP_DAYS           1143
#define IDC_EDT_KEEP_WEEKS          1144
#define IDC_EDT_KEEP_MONTHS         1145
#define IDC_EDT_KEEP_YEARS          1146
#define IDC_CHK_THIN_FOR_SPACE      1147
#define IDC_LST_THINNING            1148
#define IDC_STC_THINNING_FREED      1149
