#pragma once
// The removals of the copy engine: what a copy holds and its sources no longer do,
// and the emptying of a generation. Links are removed, never followed.
#include "files/Listing.h"
#include <atomic>
#include <string>
#include <vector>

class RunReport;

// Removes everything inside folder but the items directly in it whose names keep
// holds; a link is removed, never followed. True when only those are left. stop ends
// it between two items, its folders left in place (false then).
bool EmptyTree(const std::wstring& folder, const std::vector<std::wstring>& keep, int threads,
               RunReport* report = nullptr, const std::atomic<bool>* stop = nullptr);
// Removes one item of a copy: a file, a link, or a folder whole; report is told.
bool RemoveItem(const std::wstring& path, const Item& item, int threads, RunReport* report);
