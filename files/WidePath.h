#pragma once
// Paths as the copy engine uses them: wide, absolute, in the \\?\ form, so that
// names the ANSI code page cannot hold and paths past MAX_PATH are reached.
#include "platform/WideText.h"
#include <windows.h>
#include <string>

// The absolute \\?\ form of a path (\\?\UNC\ for a share); false when it has none.
bool LongPath(const std::wstring& path, std::wstring& result);
bool IsFolderPath(const std::wstring& path);
// True when path is folder or lies below it, ignoring case.
bool SameOrInside(const std::wstring& path, const std::wstring& folder);
// A name as the file system compares it: each letter in its upper case.
std::wstring FoldedName(const std::wstring& text);
// Makes the folder and whatever of its parents is missing.
bool MakeFolders(const std::wstring& path);
// Junctions, symbolic links and mount points (name-surrogate reparse tags) lead
// elsewhere, and so does a folder link of a unix system seen through Wine, which has
// no tag. Other reparse points (cloud files, deduplicated files) are data.
bool IsLink(DWORD attributes, DWORD tag);
// The entry of one item as a listing of its folder gives it; false when there is none.
bool FindEntry(const std::wstring& path, WIN32_FIND_DATAW& entry);
