// What to do with a file already at the place: the name 両方残す gives, and whether
// 置き換える may send it to the bin through the shell.
#include "restore/Restore.h"
#include "files/FileTimes.h"
#include "platform/Seams.h"
#include <cstdio>

Existing CompareExisting(ULONGLONG size, ULONGLONG written, const WIN32_FILE_ATTRIBUTE_DATA* existing)
{
    if (!existing) return Existing::None;
    FileStamp there = StampOf(*existing);
    return there.size == size && there.written == written ? Existing::Same : Existing::Different;
}

std::wstring KeepBothName(const std::wstring& name, ULONGLONG written,
                          const std::function<bool(const std::wstring&)>& taken)
{
    // The extension is what follows the last dot; a name that begins with its only
    // dot (".profile") has none.
    size_t dot = name.find_last_of(L'.');
    if (dot == 0 || dot == std::wstring::npos) dot = name.size();
    std::wstring stem = name.substr(0, dot), extension = name.substr(dot);
    SYSTEMTIME st = {};
    ClockLocalTime(ClockOfFileTime(written), st);
    wchar_t when[32];
    std::swprintf(when, 32, L" (%04u-%02u-%02u %02u-%02u)", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute);
    std::wstring candidate = stem + when + extension;
    for (int n = 2; taken(candidate); ++n) candidate = stem + when + L" (" + std::to_wstring(n) + L")" + extension;
    return candidate;
}

bool ShellReaches(const std::wstring& plain)
{
    // The shell takes no path past MAX_PATH, and takes wildcards as patterns.
    if (plain.empty() || plain.size() >= MAX_PATH || plain.find_first_of(L"*?") != std::wstring::npos) return false;
    wchar_t read[MAX_PATH];
    DWORD length = ::GetFullPathNameW(plain.c_str(), MAX_PATH, read, nullptr);
    return length == plain.size() && plain.compare(0, length, read, length) == 0;
}
