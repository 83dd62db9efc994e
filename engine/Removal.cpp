/*
 * Empties folder trees with a stack of its own instead of recursion. While EmptyTree walks, it
 * hands files to the workers and notes the subfolders; these are removed only after the workers
 * have finished, since Windows removes a folder only when it is empty. RemoveItem uses the same
 * walk for a whole folder and then removes the folder itself.
 */
#include "engine/Removal.h"
#include "engine/FileWorkers.h"
#include "files/FileOps.h"
#include "log/RunReport.h"
#include "platform/WideText.h"
#include <algorithm>

bool EmptyTree(const std::wstring& folder, const std::vector<std::wstring>& keep, int threads, RunReport* report,
               const std::atomic<bool>* stop)
{
    RunReport own;
    RunReport& told = report ? *report : own;
    bool complete = true;
    // Must run on the thread that tried the deletion, straight after it: the last error is kept
    // per thread and the next call may change it.
    auto removed = [&](bool done, const std::wstring& path) {
        if (done)
            told.Removed();
        else
            told.Failed(path, ::GetLastError());
        return done;
    };
    struct Level {
        std::wstring folder;
        std::vector<Item> items;
        size_t next;
        DWORD attributes;
    };
    std::vector<Level> walk;
    walk.push_back({folder, {}, 0, 0});
    if (!ListFolder(folder, walk[0].items)) complete = removed(false, folder);
    std::vector<std::pair<std::wstring, DWORD>> emptied;  // children before their parents
    FileWorkers workers(threads, [&](const FileJob& job) { return removed(DeleteOneFile(job.from, job.attributes), job.from); });
    while (!walk.empty()) {
        if (stop && *stop) {
            workers.Finish();
            return false;
        }
        Level& level = walk.back();
        if (level.next == level.items.size()) {
            // Noted once its items are used up, so for a\b the order is b, then a. The top folder
            // is never noted and so stays.
            if (walk.size() > 1) emptied.emplace_back(level.folder, level.attributes);
            walk.pop_back();
            continue;
        }
        const Item& item = level.items[level.next++];
        if (walk.size() == 1 &&
            std::any_of(keep.begin(), keep.end(), [&](const std::wstring& k) { return CompareNames(k, item.name) == 0; }))
            continue;
        std::wstring path = level.folder + L"\\" + item.name;
        if (!IsFolderItem(item)) {
            workers.Add({FileJob::Action::Delete, path, std::wstring(), std::wstring(), item.attributes, 0});
        } else if (IsLink(item)) {
            // The removal stands before "&& complete" so that it is still tried after an earlier
            // failure.
            complete = removed(::RemoveDirectoryW(path.c_str()) != 0, path) && complete;
        } else {
            Level inner{path, {}, 0, item.attributes};
            if (!ListFolder(path, inner.items)) complete = removed(false, path);
            // May move the stack's storage: level and item must not be used after this.
            walk.push_back(std::move(inner));
        }
    }
    complete = workers.Finish() && complete;
    for (const auto& subfolder : emptied) {
        ClearReadOnly(subfolder.first, subfolder.second);
        complete = removed(::RemoveDirectoryW(subfolder.first.c_str()) != 0, subfolder.first) && complete;
    }
    return complete;
}

bool RemoveItem(const std::wstring& path, const Item& item, int threads, RunReport* report)
{
    // What EmptyTree could not remove is already reported, so nothing is added here. Unlike there,
    // report must not be null below.
    if (IsPlainFolder(item) && !EmptyTree(path, {}, threads, report)) return false;
    bool done;
    if (IsFolderItem(item)) {
        ClearReadOnly(path, item.attributes);
        done = ::RemoveDirectoryW(path.c_str()) != 0;
    } else {
        done = DeleteOneFile(path, item.attributes);
    }
    if (done)
        report->Removed();
    else
        report->Failed(path, ::GetLastError());
    return done;
}

