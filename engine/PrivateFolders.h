#pragma once
// The folders that hold copies are made private (files/FolderRights.h) before
// anything is written into them.
#include <string>

class RunReport;

// Makes the folder (a \\?\ path) private. report, when given, keeps that the
// destination keeps no rights, for the run's one notice, and is told of a failure.
// False only for a failure; a folder another account owns is left as it is.
bool KeepPrivate(const std::wstring& folder, RunReport* report);
