#include "engine/TreeSync.h"
#include "engine/CopyCheck.h"
#include "engine/Exclusions.h"
#include "engine/FileCopy.h"
#include "engine/FileWorkers.h"
#include "engine/PrivateFolders.h"
#include "engine/Removal.h"
#include "files/CompareContents.h"
#include "files/FileOps.h"
#include "files/FileTimes.h"
#include "files/Listing.h"
#include "log/RunReport.h"
#include "platform/WideText.h"
#include <algorithm>

namespace {

const wchar_t kLinkLeftOut[] = L"リンクのため、リンク先はバックアップしません";

class TreeSync {
public:
    TreeSync(const std::wstring& target, const SyncRules& rules, RunReport* report, int threads)
        : m_times(TimeKeepingAt(target)), m_recopy(rules.recopy), m_keepAll(rules.keepAll),
          m_exclusions(rules.exclusions && !rules.exclusions->Empty() ? rules.exclusions : nullptr),
          m_walked(rules.walked), m_hashes(rules.hashes), m_top(target.size() + 1),
          m_report(report ? *report : m_own), m_threads(threads), m_copier(m_report, rules.recopy, rules.hashes != nullptr),
          m_workers(threads, [this](const FileJob& job) { return m_copier.Do(job); })
    {
    }

    bool Run(const std::vector<std::wstring>& sources, const std::wstring& target, SyncTarget state,
             const std::wstring& previous)
    {
        int unknown = -1;
        for (size_t i = 0; i < sources.size(); ++i)
            if (sources[i].empty()) unknown = static_cast<int>(i);
        bool left = state == SyncTarget::Left;
        if (state == SyncTarget::Missing) {
            const std::wstring& first =
                *std::find_if(sources.begin(), sources.end(), [](const std::wstring& f) { return !f.empty(); });
            Made made = MakeFolder(target, ::GetFileAttributesW(first.c_str()), !previous.empty());
            if (made == Made::No) return false;
            left = made == Made::Left;
        }
        // Private before anything is written into it.
        if (!left && !KeepPrivate(target, &m_report)) return false;
        m_walk.push_back({sources, target, left ? std::wstring() : previous, state != SyncTarget::Existing, left,
                          unknown, {}, 0});
        Compare(m_walk.back());
        while (!m_walk.empty()) {
            Level& level = m_walk.back();
            if (level.next == level.subfolders.size()) {
                m_walk.pop_back();
                continue;
            }
            Subfolder next = level.subfolders[level.next++];  // Enter grows the walk
            Enter(next);
        }
        bool done = m_workers.Finish();
        bool retried = m_copier.RetryHeld();
        if (m_hashes)
            for (auto& written : m_copier.TakeHashes()) (*m_hashes)[written.first.substr(m_top)] = written.second;
        return done && retried && m_complete;
    }

private:
    // A subfolder of the sources and what the copy and the earlier copy hold of that name.
    struct Subfolder {
        Item source;                     // the last source's
        std::vector<std::wstring> from;  // per source: its folder of that name, or empty
        bool inTarget;
        Item target;
        bool inPrevious;
    };
    struct Level {
        std::vector<std::wstring> from;  // per source: its folder here, or empty when it has none
        std::wstring to, previous;       // previous: empty when there is no earlier copy
        bool fresh;
        // The copy of this folder was not made for lack of space: its files are only
        // counted as left, and nothing below it is made.
        bool left;
        // The last source whose folder here or above could not be listed, -1 for none:
        // while there is one, nothing is removed, and no file of an earlier source
        // replaces one the copy holds.
        int unknown;
        std::vector<Subfolder> subfolders;
        size_t next;
    };
    // An item of one of the sources.
    struct Entry {
        const Item* item;
        int source;
    };

    void Fail(const std::wstring& path, DWORD error)
    {
        m_complete = false;
        m_report.Failed(path, error);
    }

    enum class Made { Yes, No, Left };

    // Makes the copy of a folder. Out of space, a folder is made only where an earlier
    // copy may fill it with links, and one that cannot be made is left: its files
    // count among those left for lack of space, and it is no item of its own.
    Made MakeFolder(const std::wstring& to, DWORD sourceAttributes, bool mayLink)
    {
        if (!m_report.DiskFull() || mayLink) {
            if (MakeCopyFolder(to, sourceAttributes, kBackupFolderMark)) return Made::Yes;
            DWORD error = ::GetLastError();
            if (IsDiskFullError(error)) m_report.RanOutOfSpace();
            if (!m_report.DiskFull()) {
                Fail(to, error);
                return Made::No;
            }
        }
        m_complete = false;
        return Made::Left;
    }

    // Whether the copy (or the earlier copy) is unchanged from the source.
    bool Equal(const Item& source, const Item& copy) const
    {
        return SameStamp({source.size, source.written}, {copy.size, copy.written}, m_times);
    }

    static bool SameMarks(const Item& a, const Item& b)
    {
        return (a.attributes & kFileMarks) == (b.attributes & kFileMarks);
    }

    bool Remove(const std::wstring& path, const Item& item)
    {
        if (RemoveItem(path, item, m_threads, &m_report)) return true;
        m_complete = false;
        return false;
    }

    // The items the exclusions name are taken out of the sources' listings, before
    // anything else looks at them. Of one name, however many sources hold it, the
    // report counts one.
    void LeaveOutExcluded(const Level& level, std::vector<std::vector<Item>>& sources)
    {
        std::wstring below = Below(level.to);
        std::vector<std::wstring> names;
        for (std::vector<Item>& items : sources)
            items.erase(std::remove_if(items.begin(), items.end(),
                                       [&](const Item& item) {
                                           if (!m_exclusions->Excludes(below, item.name, IsFolderItem(item)))
                                               return false;
                                           names.push_back(item.name);
                                           return true;
                                       }),
                        items.end());
        std::sort(names.begin(), names.end(),
                  [](const std::wstring& a, const std::wstring& b) { return CompareNames(a, b) < 0; });
        names.erase(std::unique(names.begin(), names.end(),
                                [](const std::wstring& a, const std::wstring& b) { return CompareNames(a, b) == 0; }),
                    names.end());
        for (size_t i = 0; i < names.size(); ++i) m_report.Excluded();
    }

    // A folder of the copy as a path below its top, as the exclusions name it.
    std::wstring Below(const std::wstring& to) const { return to.size() > m_top ? to.substr(m_top) : std::wstring(); }

    // Whether an item of the copy that no source has stays: the exclusions name it, or
    // nothing is removed at all.
    bool Keeps(const Level& level, const Item& target) const
    {
        return m_keepAll || (m_exclusions && m_exclusions->Excludes(Below(level.to), target.name, IsFolderItem(target)));
    }

    // Links are left out: followed, they would copy what lies elsewhere, or a whole
    // disk, or loop. Their copies of earlier runs go like anything else the
    // sources no longer have.
    void LeaveOutLinks(const std::wstring& folder, std::vector<Item>& items)
    {
        items.erase(std::remove_if(items.begin(), items.end(),
                                   [&](const Item& item) {
                                       if (!IsLink(item)) return false;
                                       m_report.Skipped(folder + L"\\" + item.name, kLinkLeftOut);
                                       return true;
                                   }),
                    items.end());
    }

    // Compares one folder of the sources with its copy: the files are done or handed
    // to the workers, the subfolders are kept for the walk to enter.
    void Compare(Level& level)
    {
        std::vector<std::vector<Item>> sources(level.from.size());
        for (size_t i = 0; i < sources.size(); ++i) {
            if (level.from[i].empty()) continue;
            if (!ListFolder(level.from[i], sources[i])) {
                Fail(level.from[i], ::GetLastError());
                level.unknown = std::max(level.unknown, static_cast<int>(i));
            }
        }
        if (m_exclusions) LeaveOutExcluded(level, sources);
        for (size_t i = 0; i < sources.size(); ++i) LeaveOutLinks(level.from[i], sources[i]);
        std::vector<Item> targets, previous;
        if (!level.fresh && !ListFolder(level.to, targets)) {
            // What the copy holds is unknown: nothing in it is touched.
            Fail(level.to, ::GetLastError());
            return;
        }
        if (!level.previous.empty() && !ListFolder(level.previous, previous)) previous.clear();

        // What no source has goes first, which frees its space. Never after a listing
        // that failed: an unreadable folder is not an empty one.
        if (level.unknown < 0) {
            for (const Item& target : targets)
                if (std::none_of(sources.begin(), sources.end(),
                                 [&](const std::vector<Item>& items) { return Find(items, target.name) != nullptr; }) &&
                    !Keeps(level, target))
                    Remove(level.to + L"\\" + target.name, target);
        }
        // Every source's items by name; of one name, in list order. Each listing is in
        // that order already: merging keeps the earlier source's item first.
        std::vector<Entry> entries;
        for (size_t i = 0; i < sources.size(); ++i) {
            size_t middle = entries.size();
            for (const Item& item : sources[i]) entries.push_back({&item, static_cast<int>(i)});
            std::inplace_merge(entries.begin(), entries.begin() + middle, entries.end(), [](const Entry& a, const Entry& b) {
                return CompareNames(a.item->name, b.item->name) < 0;
            });
        }
        for (size_t first = 0; first < entries.size();) {
            size_t end = first + 1;
            while (end < entries.size() && CompareNames(entries[end].item->name, entries[first].item->name) == 0) ++end;
            CompareName(level, entries.begin() + first, entries.begin() + end, targets, previous);
            first = end;
        }
    }

    // Compares what the sources hold of one name with the copy.
    void CompareName(Level& level, std::vector<Entry>::const_iterator begin, std::vector<Entry>::const_iterator end,
                     const std::vector<Item>& targets, const std::vector<Item>& previous)
    {
        std::vector<Entry> named;
        for (auto entry = begin; entry != end; ++entry) {
            // Names that differ only in case (possible on some servers) cannot both
            // have a copy: the second fails.
            if (!named.empty() && named.back().source == entry->source) {
                Fail(level.from[entry->source] + L"\\" + entry->item->name, ERROR_ALREADY_EXISTS);
                continue;
            }
            named.push_back(*entry);
        }
        const Entry& winner = named.back();
        const Item& source = *winner.item;
        const Item* target = Find(targets, source.name);
        const Item* earlier = previous.empty() ? nullptr : Find(previous, source.name);
        if (IsFolderItem(source)) {
            Subfolder subfolder{source, std::vector<std::wstring>(level.from.size()), target != nullptr,
                                target ? *target : Item(), earlier && IsPlainFolder(*earlier)};
            // A file of a later source takes the place of the folders before it.
            for (const Entry& entry : named) {
                if (!IsFolderItem(*entry.item))
                    std::fill(subfolder.from.begin(), subfolder.from.end(), std::wstring());
                else
                    subfolder.from[entry.source] = level.from[entry.source] + L"\\" + entry.item->name;
            }
            level.subfolders.push_back(std::move(subfolder));
            return;
        }
        if (level.left) {
            m_report.LeftForSpace();
            m_complete = false;
            return;
        }
        std::wstring from = level.from[winner.source] + L"\\" + source.name;
        std::wstring to = level.to + L"\\" + source.name;
        if (m_walked)
            m_walked->push_back({to.substr(m_top), winner.source, source.size,
                                 IsOnlineOnly(source.attributes) || (target && IsOnlineOnly(target->attributes)),
                                 source.written, source.attributes});
        // A later listed folder's file takes the place of what an earlier one holds.
        if (named.size() > 1) m_report.Replaced(to);
        if (target && !IsPlainFile(*target)) {
            if (m_keepAll) return Fail(to, ERROR_ALREADY_EXISTS);
            if (level.unknown >= 0 || !Remove(level.to + L"\\" + target->name, *target)) return;
            target = nullptr;
        }
        if (!target) {
            std::wstring shared =
                earlier && IsPlainFile(*earlier) ? level.previous + L"\\" + earlier->name : std::wstring();
            if (!shared.empty() && Equal(source, *earlier) && SameMarks(source, *earlier))
                m_workers.Add({FileJob::Action::Share, from, to, shared, 0, source.size, level.fresh});
            else
                m_workers.Add({FileJob::Action::Copy, from, to, shared, 0, source.size, level.fresh});
            return;
        }
        // A source listed later that could not be listed may hold the file the copy has.
        if (level.unknown > winner.source) return;
        if (target->name != source.name && !RenameCase(level.to, target->name, source.name))
            Fail(level.to + L"\\" + target->name, ::GetLastError());
        if (m_recopy || !Equal(source, *target)) {
            m_workers.Add({FileJob::Action::Replace, from, to, std::wstring(), target->attributes, source.size});
        } else if (SameMarks(source, *target)) {
            m_report.Kept();
        } else if (LinkCount(to) != 1) {
            // Marks belong to the file, which other dated folders may share.
            m_workers.Add({FileJob::Action::Replace, from, to, std::wstring(), target->attributes, source.size});
        } else if (!SetMarks(to, source.attributes & kFileMarks)) {
            Fail(to, ::GetLastError());
        }
    }

    // Makes the copy of a subfolder ready and compares it.
    void Enter(const Subfolder& subfolder)
    {
        const Level& parent = m_walk.back();
        const Item& source = subfolder.source;
        std::wstring to = parent.to + L"\\" + source.name;
        bool fresh = parent.fresh || !subfolder.inTarget;
        if (subfolder.inTarget) {
            const Item& target = subfolder.target;
            if (!IsPlainFolder(target)) {
                if (m_keepAll) return Fail(to, ERROR_ALREADY_EXISTS);
                if (parent.unknown >= 0 || !Remove(parent.to + L"\\" + target.name, target)) return;
                fresh = true;
            } else {
                if (target.name != source.name && !RenameCase(parent.to, target.name, source.name))
                    Fail(parent.to + L"\\" + target.name, ::GetLastError());
                if ((source.attributes & kFolderMarks) != (target.attributes & kFolderMarks) &&
                    !SetMarks(to, (source.attributes & kFolderMarks) | kBackupFolderMark))
                    Fail(to, ::GetLastError());
            }
        }
        std::wstring previous = subfolder.inPrevious ? parent.previous + L"\\" + source.name : std::wstring();
        bool left = parent.left;
        if (fresh && !left) {
            Made made = MakeFolder(to, source.attributes, !previous.empty());
            if (made == Made::No) return;
            left = made == Made::Left;
        }
        m_walk.push_back({subfolder.from, to, left ? std::wstring() : previous, fresh, left, parent.unknown, {}, 0});
        Compare(m_walk.back());
    }

    TimeKeeping m_times;  // of the copy's file system, which the earlier copy shares
    bool m_recopy;
    bool m_keepAll;
    const Exclusions* m_exclusions;  // null when nothing is excluded
    std::vector<WalkedFile>* m_walked;
    std::map<std::wstring, Sha256>* m_hashes;
    size_t m_top;                    // where a path below the copy's top begins
    RunReport m_own;  // when the caller keeps no report
    RunReport& m_report;
    int m_threads;
    std::vector<Level> m_walk;
    bool m_complete = true;
    FileCopier m_copier;
    FileWorkers m_workers;
};

}  // namespace

bool SyncTree(const std::vector<std::wstring>& sources, const std::wstring& target, SyncTarget state,
              const std::wstring& previous, RunReport* report, int threads, const SyncRules& rules)
{
    TreeSync sync(target, rules, report, threads);
    return sync.Run(sources, target, state, previous);
}
