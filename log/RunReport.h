#pragma once
// What one run did: how many items were copied, kept, removed, failed and left
// out, how many bytes it wrote, and the items a user needs to know of (each failure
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
    enum class Kind { Failed, Skipped, Replaced, Notice };
    struct Item {
        Kind kind;
        std::wstring path;
        std::wstring why;
    };
    struct Counts {
        unsigned copied = 0, kept = 0, removed = 0, failed = 0, skipped = 0;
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
    // error: the system's error code of the failure; note follows its message.
    void Failed(const std::wstring& path, DWORD error, const std::wstring& note = std::wstring());
    void Failed(const std::wstring& path, const std::wstring& why);
    void Skipped(const std::wstring& path, const std::wstring& why);
    void Replaced(const std::wstring& path);
    void Notice(const std::wstring& path, const std::wstring& text);
    // A hard link was refused as the file system refuses every one.
    void LinksRefused() { m_linksRefused = true; }

    Counts GetCounts() const;
    // Whether an item failed for lack of space on the destination.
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
    std::atomic<bool> m_linksRefused{false};
};

// The system's message for an error code, in the user's language, on one line.
std::wstring SystemMessage(DWORD error);
