/*
 * Turns the stored generation counter or the dated root into the folder a run writes into, and
 * finds the newest earlier dated folder still fit to share files from. The counter is free text
 * from the profile, so GenerationOfCounter checks it before it becomes part of a path.
 * FinishInterruptedRun logs a run as failed and moves the counter on under the log's lock, then
 * notes this in the run mark so that the next start does not log it again.
 */
#include "engine/Generations.h"
#include "engine/RunMark.h"
#include "platform/Mbcs.h"
#include <windows.h>
#include <algorithm>

std::string NextGeneration(const std::string& path)
{
    int index = GenerationIndex(mbcs::FolderName(path));
    // Index 4 gives (4 + 1) % 5 = 0, the first generation again.
    return index < 0 ? std::string() : GenerationName((index + 1) % kGenerationCount);
}

std::string GenerationOfCounter(const std::string& counter)
{
    // The mbcs search is needed because a double-byte character may have the backslash's value as
    // its second byte.
    if (counter.empty() || counter == "." || counter == ".." || mbcs::FindFirst(counter, '\\') != mbcs::npos ||
        mbcs::FindFirst(counter, '/') != mbcs::npos || mbcs::FindFirst(counter, ':') != mbcs::npos)
        return GenerationName(0);
    return counter;
}

std::string RunFolder(BackupMethod method, const std::string& base)
{
    if (method == BackupMethod::Generations)
        return base + "\\" + GenerationOfCounter(profile::Get(profile::kGenerationCounter));
    return base + "\\BackUpFDate";
}

std::string PreviousDatedFolder(const std::string& datedRoot, const std::string& stamp)
{
    std::string newest;
    WIN32_FIND_DATAA found;
    HANDLE search = ::FindFirstFileA((datedRoot + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return newest;
    do {
        std::string name = found.cFileName;
        // With 14 digits in each name, text order is time order. The longer name of a folder set
        // aside as unfinished drops out here.
        bool stamped = name.size() == 14 && std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (stamped && (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
            !(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && name < stamp && name > newest &&
            !IsUntrusted(datedRoot + "\\" + name))
            newest = name;
    } while (::FindNextFileA(search, &found));
    ::FindClose(search);
    return newest.empty() ? newest : datedRoot + "\\" + newest;
}

void FinishInterruptedRun(BackupLog& log)
{
    std::lock_guard<std::recursive_mutex> lock(log.Lock());
    // The generation the run writes into, read as the run read it; a dated run logs
    // whatever the counter holds.
    std::string generation = profile::Get(profile::kGenerationCounter);
    if (profile::Method() == BackupMethod::Generations) generation = GenerationOfCounter(generation);
    log.Write(0, generation);
    profile::Set(profile::kGenerationCounter, NextGeneration(generation));
    // The next start finds the run's mark: what the run wrote is never trusted.
    NoteRunMarkLogged();
}
