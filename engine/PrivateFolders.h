#pragma once
// The folders that hold copies are made private (files/FolderRights.h) before
// anything is written into them.
#include "files/FolderRights.h"
#include <string>

class RunReport;

// Makes the folder (a \\?\ path) private. report, when given, is told of a folder that
// cannot be made private, and why, for the run's one notice, and of a failure.
// False only for a failure; a folder another account owns is left as it is.
bool KeepPrivate(const std::wstring& folder, RunReport* report);

// Why a folder's copies cannot be made private (rights: NotKept, Refused or
// OthersFolder; error: the system's answer of a refusal), as the report says it.
std::wstring NotPrivateReason(Rights rights, DWORD error);
