/*
 * Collects what the threads of a run did as counts and a capped item list, both guarded by
 * m_mutex. A call that finishes an item records it and asks Due under the lock, then passes the
 * result to Tell. Failures for lack of space are only counted until TellDestination turns them
 * into one item, so it belongs after the copying and before Items is read. The free functions at
 * the end turn system error codes into text.
 */
#include "log/RunReport.h"
#include "platform/WideText.h"


unsigned RunReport::Due()
{
    DWORD now = ::GetTickCount();
    // Unsigned subtraction stays right when the tick count wraps to 0. With m_told at 5000, a call
    // at 5999 gives 0 and one at 6000 gives the sum.
    if (!m_progress || now - m_told < 1000) return 0;
    m_told = now;
    // damaged is left out of the sum because Damaged also counts its copy under failed.
    return m_counts.copied + m_counts.kept + m_counts.removed + m_counts.failed + m_counts.skipped +
           m_counts.excluded;
}

void RunReport::Count(unsigned Counts::*which)
{
    unsigned done;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++(m_counts.*which);
        done = Due();
    }
    // Called after the lock is released: m_mutex is not recursive, so a callback that reads
    // GetCounts would otherwise deadlock.
    Tell(done);
}

// Only Failed and Skipped raise a count here; the other kinds are just listed. Counts keep rising
// once the list is full.
void RunReport::Add(Kind kind, const std::wstring& path, const std::wstring& why)
{
    unsigned done;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (kind == Kind::Failed) ++m_counts.failed;
        if (kind == Kind::Skipped) ++m_counts.skipped;
        if (m_items.size() < kMaxItems)
            m_items.push_back({kind, PlainPath(path), why});
        else
            ++m_more;
        done = Due();
    }
    Tell(done);
}

void RunReport::Copied(ULONGLONG bytes)
{
    unsigned done;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_counts.copied;
        m_counts.written += bytes;
        done = Due();
    }
    Tell(done);
}

void RunReport::Failed(const std::wstring& path, DWORD error, const std::wstring& note)
{
    // With a full disk the path and note are dropped, so thousands of such failures cannot crowd
    // other items out of the list.
    if (IsDiskFullError(error))
        LeftForSpace();
    else
        Add(Kind::Failed, path, SystemMessage(error) + note);
}

void RunReport::LeftForSpace()
{
    m_diskFull = true;
    unsigned done;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_leftForSpace;
        ++m_counts.failed;
        done = Due();
    }
    Tell(done);
}

void RunReport::NotPrivate(const std::wstring& folder, const std::wstring& why)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // An empty path marks the slot as free, so later folders do not replace the first.
    if (m_notPrivate.path.empty()) m_notPrivate = {Kind::Notice, folder, why};
}

// Pushes the space item directly, since LeftForSpace has already counted those failures and Add
// would count one more. Every call appends its items again.
void RunReport::TellDestination(const std::wstring& destination)
{
    Item notPrivate;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Copied out here because Notice locks m_mutex again through Add.
        notPrivate = m_notPrivate;
        // The one line that stands for all of them is kept beyond kMaxItems.
        if (m_leftForSpace)
            m_items.push_back({Kind::Failed, PlainPath(destination),
                               L"保存先の空き容量が足りないため、残り " + std::to_wstring(m_leftForSpace) +
                                   L" 件をコピーしませんでした"});
    }
    if (!notPrivate.path.empty()) Notice(notPrivate.path, notPrivate.why);
    if (m_linksRefused)
        Notice(destination, L"この保存先にはハードリンクを作れないため、変わらないファイルもコピーしました");
}

void RunReport::Failed(const std::wstring& path, const std::wstring& why)
{
    Add(Kind::Failed, path, why);
}

void RunReport::Skipped(const std::wstring& path, const std::wstring& why)
{
    Add(Kind::Skipped, path, why);
}

void RunReport::Replaced(const std::wstring& path)
{
    Add(Kind::Replaced, path, std::wstring());
}

void RunReport::Damaged(const std::wstring& copy, DWORD error, unsigned sharing, const std::wstring& note)
{
    std::wstring why = error ? SystemMessage(error) : L"コピーの内容が元のファイルと違います（保存先のディスクの不具合の恐れ）";
    if (sharing) why += L"（ほかに " + std::to_wstring(sharing) + L" 個のバックアップが同じファイルを共有しています）";
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_counts.damaged;
    }
    Add(Kind::Failed, copy, why + note);
}

void RunReport::Notice(const std::wstring& path, const std::wstring& text)
{
    Add(Kind::Notice, path, text);
}

RunReport::Counts RunReport::GetCounts() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_counts;
}

// Returns a copy, so a caller can walk it while threads still add items.
std::vector<RunReport::Item> RunReport::Items() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_items;
}

size_t RunReport::MoreItems() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_more;
}

bool IsDiskFullError(DWORD error)
{
    return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL;
}

std::wstring SystemMessage(DWORD error)
{
    wchar_t* text = nullptr;
    // The system allocates this buffer, hence the LocalFree below. Inserts are ignored because no
    // arguments are passed for them.
    DWORD length = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                        FORMAT_MESSAGE_IGNORE_INSERTS,
                                    nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message = length && text ? std::wstring(text, length) : L"";
    if (text) ::LocalFree(text);
    while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n' || message.back() == L' '))
        message.pop_back();
    // Tabs and line ends inside the message would split the report's tab-separated, one-line
    // items.
    for (wchar_t& c : message)
        if (c == L'\r' || c == L'\n' || c == L'\t') c = L' ';
    // A code without a system message still gives text: 12345 would become "エラー 12345".
    if (message.empty()) message = L"エラー " + std::to_wstring(error);
    return message;
}

std::wstring WithSystemMessage(const std::wstring& text, DWORD error)
{
    return text + L"（" + SystemMessage(error) + L"）";
}
