// The backups being read and written: a reader and a run never meet in one folder.
#include "runs/BackupState.h"
#include "files/WidePath.h"
#include <algorithm>

namespace {

// Whether one of the paths is, holds or lies in one of the others.
bool Meet(const std::vector<std::wstring>& paths, const std::vector<std::wstring>& others)
{
    // Both directions are tested because holding a folder and lying inside it clash equally:
    // reading D:\A\x meets writing D:\A, and the reverse.
    for (const std::wstring& a : paths)
        for (const std::wstring& b : others)
            if (SameOrInside(a, b) || SameOrInside(b, a)) return true;
    return false;
}

}  // namespace

unsigned BackupState::ClaimReading(const std::vector<std::wstring>& paths)
{
    std::lock_guard<std::mutex> lock(m_pathsLock);
    // Test and entry happen under one lock, so StartWriting cannot claim a folder between them.
    if (Meet(paths, m_writing)) return 0;
    // Zero means refusal to the caller, so a counter that wraps round skips it and gives 1.
    if (++m_lastClaim == 0) ++m_lastClaim;
    m_reading.emplace_back(m_lastClaim, paths);
    return m_lastClaim;
}

void BackupState::EndReading(unsigned claim)
{
    std::lock_guard<std::mutex> lock(m_pathsLock);
    // A claim of 0 matches no entry, so ending a refused claim changes nothing.
    m_reading.erase(std::remove_if(m_reading.begin(), m_reading.end(),
                                   [claim](const auto& reading) { return reading.first == claim; }),
                    m_reading.end());
}

bool BackupState::StartWriting(const std::vector<std::wstring>& folders)
{
    std::lock_guard<std::mutex> lock(m_pathsLock);
    for (const auto& reading : m_reading)
        if (Meet(folders, reading.second)) return false;
    // This replaces the list, so AlsoWriting has to come after it.
    m_writing = folders;
    return true;
}

bool BackupState::AlsoWriting(const std::wstring& folder)
{
    std::lock_guard<std::mutex> lock(m_pathsLock);
    // A refusal leaves the folders claimed earlier in the run still claimed.
    for (const auto& reading : m_reading)
        if (Meet({folder}, reading.second)) return false;
    m_writing.push_back(folder);
    return true;
}

void BackupState::EndWriting()
{
    std::lock_guard<std::mutex> lock(m_pathsLock);
    m_writing.clear();
}
