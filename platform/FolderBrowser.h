#pragma once
// The shell's folder browser, shared by every "参照" button and the manual backup.
#include <windows.h>
#include <string>

// The browser for file-system folders; current, when given, is its instruction line
// and first selection. The chosen path, or "" when none was chosen.
std::string BrowseForFolderPath(HWND owner, const char* current);
// Puts the chosen folder into the edit box; the box's text is where the browser
// starts. 0 when nothing was chosen.
int BrowseFolderIntoEdit(HWND hWnd, int editId);
int CALLBACK BrowseCallbackProc(HWND hWnd, UINT msg, LPARAM lParam, LPARAM data);
