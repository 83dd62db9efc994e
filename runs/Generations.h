#pragma once
// The generation folders BackUpA to BackUpE of the repeated method: their turn, the
// counter that names the next one, and the bookkeeping of a run the user cut short.
#include "log/BackupLog.h"
#include <string>
#include <vector>

// The generation after the one a path ends in; "" when it ends in none.
std::string NextGeneration(const std::string& path);
// The generation folder a run writes into for a stored counter: the counter as it is,
// or "BackUpA" for an empty one and for any value that could lead out of the
// destination (a path, "." or "..").
std::string GenerationOfCounter(const std::string& counter);
// The folder of a run below the destination base: the counter's generation for the
// repeated method, BackUpFDate for any other.
std::string RunFolder(BackupMethod method, const std::string& base);
// The folders of the dated runs before the one stamped stamp, newest first: the
// folders in datedRoot named with exactly 14 digits that come before stamp. A link
// is none; a folder that is a reparse point of another kind (a cloud-synced
// destination) is one.
std::vector<std::string> EarlierDatedFolders(const std::string& datedRoot, const std::string& stamp);
// A run that will never finish, since the user ends the program: one failure line
// under its generation's bare name, and the counter one further. Under the log lock.
void FinishInterruptedRun(BackupLog& log);
