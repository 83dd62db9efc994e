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
    NotKept,       // the file system keeps no rights (FAT, exFAT) or refused them (some shares)
    OthersFolder,  // another account owns the folder: it is left as it is
    Failed,        // the error is in GetLastError
};

// Makes the folder (a \\?\ path) private. A folder already private as wanted is not
// set again: a run pays one reading of its rights.
Rights MakeFolderPrivate(const std::wstring& folder);

// Whether a volume keeps rights, by the flags GetVolumeInformationW gives for it;
// nullopt when the volume could not be asked: its folders are tried.
bool VolumeKeepsRights(std::optional<DWORD> volumeFlags);
// What an error of reading a folder's rights (reading) or of setting them means.
Rights RightsError(DWORD error, bool reading);
