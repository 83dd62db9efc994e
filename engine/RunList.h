#pragma once
// The folder list as a backup run sees it.
#include <string>
#include <vector>

// Reads every line of the list file at once and closes it again, so the list can be
// saved while the run copies. Throws CFileException when the file cannot be read.
std::vector<std::string> ReadRunList(const std::string& listFile);
