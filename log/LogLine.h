#pragma once
// The fields of a backup log line: time, result and target, separated by TABs.
#include <string>

// The generation a log line belongs to: the folder name of its target field (the
// text after the line's last TAB), so a line with a bare generation name counts too.
std::string LogLineGeneration(const std::string& line);
