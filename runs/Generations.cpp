/*
 * Chooses the folder a run writes into and finds the dated folders before it. The repeated method
 * keeps its turn in the profile's counter: GenerationOfCounter turns the stored text into a plain
 * folder name, RunFolder joins that to the base, and NextGeneration gives the name to store
 * afterwards. FinishInterruptedRun closes a cut-short run with a log line and, for the repeated
 * method, the counter's next step.
 */
#include "runs/Generations.h"
#include "runs/RunMark.h"
#include "files/WidePath.h"
#include "platform/Mbcs.h"
#include "platform/Seams.h"
#include <windows.h>
#include <algorithm>

std::string NextGeneration(const std::string& path)
{
    int index = GenerationIndex(mbcs::FolderName(path));
    // The remainder wraps the turn, so the last generation is followed by index 0.
    return index < 0 ? std::string() : GenerationName((index + 1) % kGenerationCount);
}

std::string GenerationOfCounter(const std::string& counter)
{
    if (counter.empty() || counter == "." || counter == ".." || mbcs::FindFirst(counter, '\\') != mbcs::npos ||
        mbcs::FindFirst(counter, '/') != mbcs::npos || mbcs::FindFirst(counter, ':') != mbcs::npos)
        return GenerationName(0);
    // A plain name that is no generation passes through; NextGeneration then gives "", and the run
    // after that starts again at BackUpA.
    return counter;
}

std::string RunFolder(BackupMethod method, const std::string& base)
{
    if (method == BackupMethod::Generations)
        return base + "\\" + GenerationOfCounter(profile::Get(profile::kGenerationCounter));
    return base + "\\BackUpFDate";
}

std::vector<std::string> EarlierDatedFolders(const std::string& datedRoot, const std::string& stamp)
{
    std::vector<std::string> stamps;
    std::wstring root = Widen(datedRoot);
    WIN32_FIND_DATAW found;
    HANDLE search = ::FindFirstFileW((root + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return stamps;
    do {
        ListedEntry(root, found);
        std::wstring name = found.cFileName;
        if (name.size() != 14 ||
            !std::all_of(name.begin(), name.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; }))
            continue;
        // Only the digits 0 to 9 get this far, so narrowing each character loses nothing.
        std::string digits(name.begin(), name.end());
        // Both are digit strings of 14 characters, so text order is time order: 20240105090000
        // comes before 20240105100000.
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !IsLink(found.dwFileAttributes, found.dwReserved0) &&
            digits < stamp)
            stamps.push_back(digits);
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    // Sorting through reverse iterators puts the newest stamp first.
    std::sort(stamps.rbegin(), stamps.rend());
    std::vector<std::string> folders;
    for (const std::string& digits : stamps) folders.push_back(datedRoot + "\\" + digits);
    return folders;
}

void FinishInterruptedRun(BackupLog& log)
{
    // Held over both steps, so no other holder of the lock sees the line written but the counter
    // not yet moved.
    std::lock_guard<std::recursive_mutex> lock(log.Lock());
    BackupMethod method = profile::Method();
    if (method == BackupMethod::Generations) {
        // The generation the run writes into, read as the run read it.
        std::string generation = GenerationOfCounter(profile::Get(profile::kGenerationCounter));
        log.Write(0, generation);
        profile::Set(profile::kGenerationCounter, NextGeneration(generation));
    } else {
        // Any other run names its folder, as its own end would have; the counter is
        // the generations' alone.
        std::string base = profile::Get(profile::kDestination);
        log.Write(0, RunFolder(method, base.empty() ? log.DataFolder() : base));
    }
    // The next start finds the run's mark: what the run wrote is never trusted.
    NoteRunMarkLogged();
}
