#include "files/WidePath.h"
#include "platform/Seams.h"

bool LongPath(const std::wstring& path, std::wstring& result)
{
    if (path.empty()) return false;
    // This call counts the closing null and the next one does not: C:\a gives 5, then 4. A second
    // length that does not fit can mean that the current folder changed in between.
    DWORD length = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (length == 0) return false;
    std::wstring full(length, L'\0');
    length = ::GetFullPathNameW(path.c_str(), length, &full[0], nullptr);
    if (length == 0 || length >= full.size()) return false;
    full.resize(length);
    if (full.compare(0, 4, L"\\\\?\\") == 0)
        result = full;
    else if (full.compare(0, 2, L"\\\\") == 0)
        result = L"\\\\?\\UNC\\" + full.substr(2);
    else
        result = L"\\\\?\\" + full;
    return true;
}

bool IsFolderPath(const std::wstring& path)
{
    DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool SameOrInside(const std::wstring& path, const std::wstring& folder)
{
    if (path.size() < folder.size()) return false;
    if (::CompareStringOrdinal(path.c_str(), static_cast<int>(folder.size()), folder.c_str(),
                               static_cast<int>(folder.size()), TRUE) != CSTR_EQUAL)
        return false;
    // C:\ab starts with C:\a but is not inside it: the next character must be a backslash.
    return path.size() == folder.size() || path[folder.size()] == L'\\';
}

bool MakeFolders(const std::wstring& path)
{
    if (::CreateDirectoryW(path.c_str(), nullptr) || ::GetLastError() == ERROR_ALREADY_EXISTS) return IsFolderPath(path);
    if (::GetLastError() != ERROR_PATH_NOT_FOUND) return false;
    std::wstring::size_type slash = path.find_last_of(L'\\');
    // In \\?\C:\a the last backslash is at 6, the drive root's, and the climb ends; in \\?\C:\a\b
    // it is at 8, and \\?\C:\a is made first.
    if (slash == std::wstring::npos || slash < 7) return false;
    return MakeFolders(path.substr(0, slash)) && ::CreateDirectoryW(path.c_str(), nullptr);
}

bool IsLink(DWORD attributes, DWORD tag)
{
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) && (tag == 0 || IsReparseTagNameSurrogate(tag));
}

bool FindEntry(const std::wstring& path, WIN32_FIND_DATAW& entry)
{
    HANDLE find = ::FindFirstFileExW(path.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) return false;
    ::FindClose(find);
    ListedEntry(path.substr(0, path.find_last_of(L'\\')), entry);
    return true;
}

std::wstring FoldedName(const std::wstring& text)
{
    if (text.empty()) return text;
    std::wstring folded(text.size(), L'\0');
    int length = ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, text.data(), static_cast<int>(text.size()),
                                 &folded[0], static_cast<int>(folded.size()), nullptr, nullptr, 0);
    if (length <= 0) return text;
    folded.resize(length);
    return folded;
}
