#pragma once
// What one run did: how many items were copied, kept, removed, failed, left out
// and excluded, how many bytes it wrote, and the items a user needs to know of (each failure
// with the system's message, what was left out and why, what replaced another
// listed folder's file, notices about the destination). The copying threads fill
// it at the same time.
#include <windows.h>
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

class RunReport {
public:
    enum class Kind { Failed, Skipped, Replaced, Notice, Deleted };
    struct Item {
        Kind kind;
        std::wstring path;
        std::wstring why;
    };
    struct Counts {
        unsigned copied = 0, kept = 0, removed = 0, failed = 0, skipped = 0;
        unsigned excluded = 0;  // an excluded folder counts once, whatever it holds
        unsigned damaged = 0;   // copies a check found damaged, among the failed
        ULONGLONG written = 0;  // bytes of the files copied
    };
    // Items kept in full; of more, only how many.
    static const size_t kMaxItems = 1000;

    // Told the number of items done, at most once a second, from the thread that
    // did the last of them.
    void SetProgress(std::function<void(unsigned)> progress) { m_progress = std::move(progress); }

    void Copied(ULONGLONG bytes);
    void Kept() { Count(&Counts::kept); }
    void Removed() { Count(&Counts::removed); }
    // An item the exclusion list names, never copied nor entered.
    void Excluded() { Count(&Counts::excluded); }
    // error: the system's error code of the failure; note follows its message. A
    // failure for lack of space is no item of its own: it is a file left for space.
    void Failed(const std::wstring& path, DWORD error, const std::wstring& note = std::wstring());
    void Failed(const std::wstring& path, const std::wstring& why);
    void Skipped(const std::wstring& path, const std::wstring& why);
    void Replaced(const std::wstring& path);
    // A copy a check found damaged: its bytes differ from its source's (error 0), or it
    // cannot be read (the system's error). sharing: how many other backups hold the
    // same damaged file (dated folders share an unchanged file). A failure; note
    // follows what is said of it.
    void Damaged(const std::wstring& copy, DWORD error, unsigned sharing, const std::wstring& note = std::wstring());
    void Notice(const std::wstring& path, const std::wstring& text);
    // A backup deleted (its stamp), and why or what it freed.
    void Deleted(const std::wstring& backup, const std::wstring& why) { Add(Kind::Deleted, backup, why); }
    // A hard link was refused as the file system refuses every one: the run tries no more.
    void LinksRefused() { m_linksRefused = true; }
    // A folder of the copies could not be made private, and why: the copies are made,
    // readable as the folder lets them be. The first one met is told.
    void NotPrivate(const std::wstring& folder, const std::wstring& why);
    // True for the run's first try of a hard link only.
    bool ClaimFirstLink() { return !m_linkTried.exchange(true); }

    // The destination answered that it is full. From then on the run writes no new
    // data; it still does what frees or costs no space (removals, links).
    void RanOutOfSpace() { m_diskFull = true; }
    // A file the run leaves without a whole copy for lack of space, the one whose copy
    // met the full disk included. It counts as failed, without an item of its own.
    void LeftForSpace();
    // Where the run's copying ends: what the destination did to it, told under its
    // name as the window shows it: the files left for lack of space in one item, and
    // once each, a folder whose copies are not private and that it takes no hard links.
    void TellDestination(const std::wstring& destination);

    Counts GetCounts() const;
    // Whether the destination ran out of space during the run.
    bool DiskFull() const { return m_diskFull; }
    bool LinksWereRefused() const { return m_linksRefused; }
    std::vector<Item> Items() const;
    // How many items there were beyond kMaxItems.
    size_t MoreItems() const;

private:
    void Count(unsigned Counts::*which);
    void Add(Kind kind, const std::wstring& path, const std::wstring& why);
    // Under the lock: the items done when it is time to tell them, else 0.
    unsigned Due();
    void Tell(unsigned done)
    {
        if (done && m_progress) m_progress(done);
    }

    mutable std::mutex m_mutex;
    Counts m_counts;
    std::vector<Item> m_items;
    size_t m_more = 0;
    std::function<void(unsigned)> m_progress;
    DWORD m_told = ::GetTickCount();
    std::atomic<bool> m_diskFull{false};
    unsigned m_leftForSpace = 0;
    std::atomic<bool> m_linksRefused{false};
    std::atomic<bool> m_linkTried{false};
    Item m_notPrivate;  // its path empty while there is none
};

// Whether an error code says the destination has no room left.
bool IsDiskFullError(DWORD error);

// The system's message for an error code, in the user's language, on one line.
std::wstring SystemMessage(DWORD error);
// text（the system's message）
std::wstring WithSystemMessage(const std::wstring& text, DWORD error);
