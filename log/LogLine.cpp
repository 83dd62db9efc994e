/*
 * Finds a log line's generation by reducing its last field to a folder name.
 */
#include "log/LogLine.h"
#include "platform/Mbcs.h"

std::string LogLineGeneration(const std::string& line)
{
    std::string::size_type tab = mbcs::FindLast(line, '\t');
    return mbcs::FolderName(tab == mbcs::npos ? line : line.substr(tab + 1));
}
