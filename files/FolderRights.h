#pragma once
// Folders that hold copies are readable and writable by the user who runs the
// program, SYSTEM and Administrators only, and inherit nothing from their parent:
// the data folder lets every account of the computer in, and a copy would otherwise
// take its rights from there.
#include <windows.h>
#include <optional>
#include <string>

enum class Rights {
    Private,       // private now, or already
    NotKept,       // the volume keeps no rights (FAT, exFAT)
    Refused,       // the file system or share refused them; the error is in GetLastError
    OthersFolder,  // the owner is not this account: the folder is left as it is
    Failed,        // the error is in GetLastError
};

// Makes the folder (a \\?\ path) private. A folder already private as wanted is not
// set again, so that a run pays one reading of its rights; unless again: a setting
// cut short leaves the folder's own rights as wanted and what it holds half done.
Rights MakeFolderPrivate(const std::wstring& folder, bool again = false);
// Whether MakeFolderPrivate would set the folder's rights: they are this account's to
// set and not as wanted yet (read only).
bool RightsToSet(const std::wstring& folder);

// Whether a volume keeps rights, by the flags GetVolumeInformationW gives for it;
// nullopt when the volume could not be asked: its folders are tried.
bool VolumeKeepsRights(std::optional<DWORD> volumeFlags);
// What an error of reading a folder's rights (reading) or of setting them means.
Rights RightsError(DWORD error, bool reading);
