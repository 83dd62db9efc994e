#include "app/Kuraban.h"

int BrowseFolderIntoEdit(HWND, int) { return 0; }

int CALLBACK BrowseCallbackProc(HWND, UINT, LPARAM, LPARAM) { return 0; }

