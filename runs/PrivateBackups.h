#pragma once
// The folders of the runs' backups made private (files/FolderRights.h) at every start,
// once the window is up. An earlier version let them take the data folder's rights,
// and on NTFS setting a folder's rights writes those of every name it holds again:
// years of dated folders take hours. So it is done on a worker at low priority, no run
// begins meanwhile (BackupState::MakingPrivate), and a start after one that stopped it
// goes on where it stopped.
#include "runs/BackupState.h"
#include "runs/BackupWindow.h"
#include <windows.h>
#include <string>
#include <vector>

// The folders of the runs' backups below base (\\?\ paths), in the order they are made
// private: each generation, each folder in BackUpFDate, then BackUpFDate itself, so
// that a start after one cut short begins again at the dated folder it stopped in.
// Missing folders and links are left out.
std::vector<std::wstring> BackupFolders(const std::string& base);
// Whether place is one of the folders of the runs' backups below base, or lies inside one.
bool InBackupFolders(const std::string& place, const std::string& base);

// What the worker works with; it takes the object and deletes it.
struct PrivateBackupsWork {
    BackupState& state;
    BackupWindow& window;
    std::vector<std::string> bases;  // the data folder and the destination
};
// Makes the folders of the backups below the bases private and keeps them out of
// Windows Search's index, telling the window what it does; then ends MakingPrivate.
// A folder it sets is kept in the profile (kPrivateUnderWay) until its setting ends.
UINT PrivateBackupsThread(LPVOID work);
