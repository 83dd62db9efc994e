#pragma once
// 保護: pinned dated backups, kept on the destination (BackUpFDate\BackupPins.TXT, one
// stamp a line) so that a pin survives a catalog made again and travels with the disk.
#include <set>
#include <string>

const char kPinsFileName[] = "BackupPins.TXT";

// The pinned stamps below datedRoot (<destination>\BackUpFDate); none when there is no file.
std::set<std::string> ReadPins(const std::string& datedRoot);
// Writes them whole through a temporary file; false with the system's error.
bool WritePins(const std::string& datedRoot, const std::set<std::string>& pins, unsigned long* error = nullptr);
