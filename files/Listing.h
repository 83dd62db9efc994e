#pragma once
// A folder's entries as a listing gives them, in the order names compare on the file
// system: what the backup's walk and the restore both read.
#include <windows.h>
#include <string>
#include <vector>

// One entry of a folder.
struct Item {
    std::wstring name;
    DWORD attributes;
    ULONGLONG size;
    ULONGLONG written;  // last write, in 100 ns steps
    DWORD tag;          // of a reparse point
};

bool IsFolderItem(const Item& item);
// On either side: a reparse point that is no link (a file or folder of a cloud-synced
// destination) is an ordinary item.
bool IsLink(const Item& item);
inline bool IsPlainFile(const Item& item) { return !IsFolderItem(item) && !IsLink(item); }
inline bool IsPlainFolder(const Item& item) { return IsFolderItem(item) && !IsLink(item); }

// The entries of a folder, "." and ".." left out, in the order CompareNames gives.
// False when the folder could not be listed whole; an empty folder is no failure.
bool ListFolder(const std::wstring& folder, std::vector<Item>& items);
// The item of that name in a listing, found as the file system compares names.
const Item* Find(const std::vector<Item>& items, const std::wstring& name);
