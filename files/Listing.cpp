/*
 * Reads one folder through the Win32 find calls into a vector of Item and looks single names up in
 * it. ListFolder fills the vector and sorts it by CompareNames, and Find runs a binary search with
 * that same comparison, so the two must keep one order. Code that adds or renames items between
 * the two calls has to sort again.
 */
#include "files/Listing.h"
#include "files/WidePath.h"
#include "platform/Seams.h"
#include <algorithm>
#include <cwchar>

bool IsFolderItem(const Item& item) { return (item.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }
bool IsLink(const Item& item) { return ::IsLink(item.attributes, item.tag); }

bool ListFolder(const std::wstring& folder, std::vector<Item>& items)
{
    items.clear();
    WIN32_FIND_DATAW entry;
    HANDLE find = ::FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr,
                                     FIND_FIRST_EX_LARGE_FETCH);
    // A drive root has no "." entry, so an empty one matches nothing: that is an empty listing,
    // and true.
    if (find == INVALID_HANDLE_VALUE) return ::GetLastError() == ERROR_FILE_NOT_FOUND;
    do {
        if (std::wcscmp(entry.cFileName, L".") == 0 || std::wcscmp(entry.cFileName, L"..") == 0) continue;
        ListedEntry(folder, entry);
        items.push_back({entry.cFileName, entry.dwFileAttributes,
                         (static_cast<ULONGLONG>(entry.nFileSizeHigh) << 32) | entry.nFileSizeLow,
                         (static_cast<ULONGLONG>(entry.ftLastWriteTime.dwHighDateTime) << 32) |
                             entry.ftLastWriteTime.dwLowDateTime,
                         (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? entry.dwReserved0 : 0});
    } while (::FindNextFileW(find, &entry));
    // Taken before FindClose, which may set another error. A listing cut short still hands over
    // the entries read so far, sorted.
    DWORD error = ::GetLastError();
    ::FindClose(find);
    ::SetLastError(error);
    bool whole = error == ERROR_NO_MORE_FILES;
    std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return CompareNames(a.name, b.name) < 0; });
    return whole;
}

const Item* Find(const std::vector<Item>& items, const std::wstring& name)
{
    auto at = std::lower_bound(items.begin(), items.end(), name,
                               [](const Item& item, const std::wstring& n) { return CompareNames(item.name, n) < 0; });
    return at != items.end() && CompareNames(at->name, name) == 0 ? &*at : nullptr;
}
