/*
 * Loads the whole list into memory, blank lines included; a failed open throws the error that
 * OpenShared gave.
 */
#include "engine/RunList.h"
#include "platform/StdioFile.h"

std::vector<std::string> ReadRunList(const std::string& listFile)
{
    CStdioFile file;
    DWORD error = 0;
    if (!OpenShared(file, listFile, CStdioFile::modeRead | CStdioFile::typeText, &error)) throw CFileException(error);
    std::vector<std::string> folders;
    std::string line;
    while (file.ReadString(line)) folders.push_back(line);
    return folders;
}
