#pragma once
// Paths below a backup as the restore window takes them apart and joins them, and the
// size and times of a file at one. Only the window's own files include this.
#include <windows.h>
#include <string>

inline std::wstring LastName(const std::wstring& path)
{
    std::wstring::size_type slash = path.rfind(L'\\');
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

inline std::wstring ParentBelow(const std::wstring& below)
{
    std::wstring::size_type slash = below.rfind(L'\\');
    return slash == std::wstring::npos ? std::wstring() : below.substr(0, slash);
}

inline std::wstring Join(const std::wstring& below, const std::wstring& name)
{
    return below.empty() ? name : below + L"\\" + name;
}

// The folder above a path in the \\?\ form; a drive's root keeps its backslash.
inline std::wstring ParentFolder(const std::wstring& path)
{
    std::wstring parent = ParentBelow(path);
    return !parent.empty() && parent.back() == L':' ? parent + L"\\" : parent;
}

inline bool Attributes(const std::wstring& path, WIN32_FILE_ATTRIBUTE_DATA& data)
{
    return ::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) != FALSE;
}
