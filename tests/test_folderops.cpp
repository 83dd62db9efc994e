// The folder operations on real trees under Wine, with no dialog: copies compared
// with their sources name by name and byte by byte, failures that must show in
// the result, refusals that must write nothing, and emptying.
#include "tests/support/TestSupport.h"
#include "tests/support/KeptRights.h"
#include "files/CompareContents.h"
#include "files/FileOps.h"
#include "files/FolderRights.h"
#include "files/FileTimes.h"
#include "files/Sha256.h"
#include "engine/Exclusions.h"
#include "engine/FolderOps.h"
#include "folderlist/ExcludeList.h"
#include "runs/Generations.h"
#include "runs/RunCheck.h"
#include "log/RunReport.h"
#include "platform/WideText.h"
#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <memory>
#include <thread>

using namespace test;

namespace {

std::wstring W(const std::string& ansi)
{
    return L"\\\\?\\" + Widen(ansi);
}

Sha256 HashOf(const std::string& bytes)
{
    Sha256Hasher hasher;
    EXPECT_TRUE(hasher.Add(bytes.data(), bytes.size()));
    return hasher.Finish();
}

// 1 MiB and a byte: more than one block of every reading.
std::string Pattern()
{
    std::string bytes((1 << 20) + 1, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i % 251);
    return bytes;
}

void MakeFolderW(const std::wstring& path, DWORD attributes = 0)
{
    ASSERT_TRUE(::CreateDirectoryW(path.c_str(), nullptr)) << ::GetLastError();
    if (attributes) ::SetFileAttributesW(path.c_str(), attributes);
}

void WriteFileW(const std::wstring& path, const std::string& bytes, DWORD attributes = 0)
{
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << ::GetLastError();
    DWORD written = 0;
    ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    ::CloseHandle(file);
    if (attributes) ::SetFileAttributesW(path.c_str(), attributes);
}

// What a listing tells of a file: the marks a copy keeps, the time of the last
// write and the bytes, or the bytes alone.
enum class Detail { Full, Bytes };

// Every item below root by relative path: "folder", or what detail tells of a file.
// Links are left out: a copy does not follow one that leads back into the tree.
std::map<std::wstring, std::string> Listing(const std::wstring& root, Detail detail = Detail::Full,
                                            const std::wstring& relative = L"")
{
    std::map<std::wstring, std::string> items;
    WIN32_FIND_DATAW entry;
    HANDLE find = ::FindFirstFileW((root + relative + L"\\*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) return items;
    do {
        std::wstring name = entry.cFileName;
        if (name == L"." || name == L".." || (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) continue;
        std::wstring path = relative + L"\\" + name;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            items[path] = "folder";
            for (auto& item : Listing(root, detail, path)) items.insert(item);
        } else if (detail == Detail::Bytes) {
            items[path] = ReadBytes(root + path);
        } else {
            DWORD marks = entry.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY);
            items[path] = "file " + std::to_string(marks) + " " + std::to_string(entry.ftLastWriteTime.dwLowDateTime) +
                          " " + ReadBytes(root + path);
        }
    } while (::FindNextFileW(find, &entry));
    ::FindClose(find);
    return items;
}

bool IsOnWine()
{
    return ::GetProcAddress(::GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr;
}

// Runs a program of the machine below Wine (ln, rm) in the folder; Windows has its own.
void RunIn(const std::string& folder, std::wstring commandLine)
{
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process;
    ASSERT_TRUE(::CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                                 W(folder).substr(4).c_str(), &startup, &process));
    ::WaitForSingleObject(process.hProcess, 10000);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
}

// A folder link named name in folder, leading to target (relative to folder).
void MakeFolderLink(const std::string& folder, const std::string& name, const std::string& target)
{
    if (IsOnWine()) {
        std::wstring unixTarget = W(target).substr(4);
        for (wchar_t& c : unixTarget)
            if (c == L'\\') c = L'/';
        RunIn(folder, L"Z:\\bin\\ln -s " + unixTarget + L" " + W(name).substr(4));
    } else {
        RunIn(folder, L"cmd /c mklink /J " + W(name).substr(4) + L" " + W(target).substr(4));
    }
    // Wine hands a program of the machine to the system and does not wait for its end.
    std::string link = folder + "\\" + name;
    auto isLink = [&] {
        DWORD attributes = ::GetFileAttributesA(link.c_str());
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
    };
    for (int i = 0; i < 200 && !isLink(); ++i) ::Sleep(50);
    ASSERT_TRUE(isLink()) << link;
}

void RemoveFolderLink(const std::string& folder, const std::string& name)
{
    std::string link = folder + "\\" + name;
    if (IsOnWine())
        RunIn(folder, L"Z:\\bin\\rm " + W(name).substr(4));
    else
        ::RemoveDirectoryA(link.c_str());
    for (int i = 0; i < 200 && Exists(link); ++i) ::Sleep(50);
}

// The visible top-level windows of this process.
int VisibleWindows()
{
    int count = 0;
    ::EnumWindows([](HWND w, LPARAM p) -> BOOL {
        DWORD pid = 0;
        ::GetWindowThreadProcessId(w, &pid);
        if (pid == ::GetCurrentProcessId() && ::IsWindowVisible(w)) ++*reinterpret_cast<int*>(p);
        return TRUE;
    }, reinterpret_cast<LPARAM>(&count));
    return count;
}

HWND ShellQuestion()
{
    HWND found = nullptr;
    ::EnumWindows([](HWND w, LPARAM p) -> BOOL {
        DWORD pid = 0;
        char cls[32] = {};
        ::GetWindowThreadProcessId(w, &pid);
        ::GetClassNameA(w, cls, sizeof(cls));
        if (pid != ::GetCurrentProcessId() || !::IsWindowVisible(w) || std::string(cls) != "#32770") return TRUE;
        *reinterpret_cast<HWND*>(p) = w;
        return FALSE;
    }, reinterpret_cast<LPARAM>(&found));
    return found;
}

// Runs a copy on a thread of its own and answers every question the shell asks
// meanwhile; the copy's result, and how many questions there were.
int CopyAnswering(const std::function<int()>& copy, int answer, int& questions)
{
    int result = -1;
    std::thread run([&] { result = copy(); });
    questions = 0;
    for (DWORD start = ::GetTickCount(); result == -1 && ::GetTickCount() - start < 30000; ::Sleep(50)) {
        if (HWND question = ShellQuestion()) {
            ++questions;
            ::PostMessageA(question, WM_COMMAND, answer, 0);
            ::Sleep(300);
        }
    }
    run.join();
    return result;
}

class FolderOps : public ::testing::Test {
protected:
    // A held file is tried again after waits: they are kept here, not waited out, since
    // a file held to the end of a test is held however long they last.
    void SetUp() override
    {
        m_root = FreshFolder("ops");
        TestSeams().sleep = [this](DWORD ms) { m_waits.push_back(ms); };
    }
    void TearDown() override { TestSeams().sleep = nullptr; }
    std::string m_root;
    std::vector<DWORD> m_waits;
};

struct TreeCase {
    const char* name;
    std::function<void(const std::string& source)> build;
};

TEST_F(FolderOps, CopiesEveryKindOfTreeWhole)
{
    const TreeCase cases[] = {
        {"marks", [](const std::string& s) {
             WriteFileW(W(s) + L"\\hidden.txt", "h", FILE_ATTRIBUTE_HIDDEN);
             WriteFileW(W(s) + L"\\system.sys", "s", FILE_ATTRIBUTE_SYSTEM);
             WriteFileW(W(s) + L"\\readonly.txt", std::string(100000, 'r'), FILE_ATTRIBUTE_READONLY);
             WriteFileW(W(s) + L"\\空.txt", "");
         }},
        {"empty folders", [](const std::string& s) {
             MakeFolderW(W(s) + L"\\空");
             MakeFolderW(W(s) + L"\\外");
             MakeFolderW(W(s) + L"\\外\\中");
         }},
        {"names outside the code page", [](const std::string& s) {
             MakeFolderW(W(s) + L"\\한국어");
             WriteFileW(W(s) + L"\\한국어\\naïve €.txt", "\xe2\x82\xacuro");
             WriteFileW(W(s) + L"\\Ærø.bin", std::string("\0\x5c\xff", 3));
         }},
        {"paths over 300 characters", [](const std::string& s) {
             std::wstring path = W(s);
             for (int level = 0; level < 7; ++level) {
                 path += L"\\" + std::wstring(50, static_cast<wchar_t>(L'a' + level));
                 MakeFolderW(path);
             }
             WriteFileW(path + L"\\deep.txt", "deep");
             ASSERT_GT(path.size(), 300u);
         }},
        {"link to its own parent", [](const std::string& s) {
             MakeFolderW(W(s) + L"\\sub");
             WriteFileW(W(s) + L"\\sub\\f.txt", "f");
             MakeFolderLink(s + "\\sub", "loop", "..");
         }},
    };
    for (const TreeCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string source = FreshFolder("ops\\source") + "\\資料";
        MakeFolders(source);
        c.build(source);
        std::string destination = m_root + "\\保存先\\深い";  // neither level exists yet

        EXPECT_EQ(CopyFolder(source, destination), 1);
        auto expected = Listing(W(source));
        EXPECT_FALSE(expected.empty());
        EXPECT_EQ(Listing(W(destination + "\\資料")), expected);

        if (std::string(c.name) == "link to its own parent") RemoveFolderLink(source + "\\sub", "loop");
        DeleteTree(m_root + "\\保存先");
    }
}

TEST_F(FolderOps, AHeldFileFailsTheCopyAndTheOthersAreStillCopied)
{
    std::string source = m_root + "\\src";
    MakeFolders(source + "\\b");
    WriteBytes(source + "\\a.txt", "a");
    WriteBytes(source + "\\b\\held.txt", "held");
    WriteBytes(source + "\\c.txt", "c");
    MakeFolders(source + "\\d");
    WriteBytes(source + "\\d\\e.txt", "e");
    HANDLE held = ::CreateFileA((source + "\\b\\held.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);

    EXPECT_EQ(CopyFolder(source, m_root + "\\dest"), 0);
    ::CloseHandle(held);
    EXPECT_EQ(ReadBytes(m_root + "\\dest\\src\\a.txt"), "a");
    EXPECT_EQ(ReadBytes(m_root + "\\dest\\src\\c.txt"), "c");
    EXPECT_EQ(ReadBytes(m_root + "\\dest\\src\\d\\e.txt"), "e");
}

// A scheduled run copies with hashes through its own reading: a file another program
// holds, or is writing (whatever it shares), is held as CopyFileExW finds it, never
// copied as a mixture of old and new bytes.
TEST_F(FolderOps, AFileAnotherProgramWritesIsHeldByTheHashingCopy)
{
    std::string source = m_root + "\\src";
    MakeFolders(source);
    WriteBytes(source + "\\a.txt", "a");
    WriteBytes(source + "\\held.txt", "held");
    const struct {
        const char* name;
        DWORD access, share;
    } cases[] = {
        {"held with no sharing", GENERIC_READ, 0},
        {"written, reads shared", GENERIC_WRITE, FILE_SHARE_READ},
        {"written, everything shared", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string generation = m_root + "\\BackUpA";
        DeleteTree(generation);
        MakeFolders(generation);
        HANDLE held = ::CreateFileA((source + "\\held.txt").c_str(), c.access, c.share, nullptr, OPEN_EXISTING, 0,
                                    nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        WalkedCopy walked;
        int copied = UpdateFolder({source}, generation, nullptr, 4, Exclusions(), &walked);
        ::CloseHandle(held);
        EXPECT_EQ(copied, 0);
        EXPECT_FALSE(Exists(generation + "\\src\\held.txt"));
        EXPECT_EQ(ReadBytes(generation + "\\src\\a.txt"), "a");
    }
}

TEST_F(FolderOps, RefusesWithoutWritingOrShowingAnything)
{
    std::string source = m_root + "\\src";
    MakeFolders(source + "\\sub");
    WriteBytes(source + "\\sub\\x.txt", "x");
    WriteBytes(m_root + "\\file.txt", "not a folder");
    const struct {
        const char* name;
        std::string source, destination;
    } cases[] = {
        {"destination equal to the source", source, source},
        {"the same with a trailing backslash", source + "\\", source},
        {"destination inside the source", source, source + "\\sub\\new"},
        {"inside, other case", source, m_root + "\\SRC\\new"},
        {"missing source", m_root + "\\nothing", m_root + "\\new"},
        {"source is a file", m_root + "\\file.txt", m_root + "\\new"},
        {"drive root", "C:\\", m_root + "\\new"},
        {"drive alone", "C:", m_root + "\\new"},
    };
    auto before = Listing(W(m_root));
    int windows = VisibleWindows();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CopyFolder(c.source, c.destination), 0);
        EXPECT_EQ(VisibleWindows(), windows);
        EXPECT_EQ(Listing(W(m_root)), before);
    }
}

TEST_F(FolderOps, AnExistingCopyGoesToTheShellWhichAsksBeforeReplacing)
{
    std::string source = m_root + "\\Docs";
    MakeFolders(source);
    WriteBytes(source + "\\a.txt", "new");
    MakeFolders(m_root + "\\dest\\Docs");
    WriteBytes(m_root + "\\dest\\Docs\\a.txt", "old");

    int questions = 0;
    int result = CopyAnswering([&] { return CopyFolder(source, m_root + "\\dest"); }, IDYES, questions);
    EXPECT_GE(questions, 1);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(ReadBytes(m_root + "\\dest\\Docs\\a.txt"), "new");
}

TEST_F(FolderOps, EmptyRemovesEverythingInsideAndKeepsTheFolder)
{
    std::string folder = m_root + "\\BackUpA";
    MakeFolders(folder + "\\sub");
    WriteFileW(W(folder) + L"\\sub\\ro.txt", "r", FILE_ATTRIBUTE_READONLY);
    WriteFileW(W(folder) + L"\\hidden.txt", "h", FILE_ATTRIBUTE_HIDDEN);
    MakeFolderW(W(folder) + L"\\読取専用", FILE_ATTRIBUTE_READONLY);
    WriteFileW(W(folder) + L"\\読取専用\\한.txt", "k", FILE_ATTRIBUTE_READONLY);
    std::wstring deep = W(folder);
    for (int level = 0; level < 7; ++level) MakeFolderW(deep += L"\\" + std::wstring(50, L'd'));
    WriteFileW(deep + L"\\deep.txt", "deep", FILE_ATTRIBUTE_READONLY);

    EXPECT_EQ(EmptyFolder(folder), 1);
    EXPECT_TRUE(IsFolder(folder));
    EXPECT_TRUE(Listing(W(folder)).empty());

    EXPECT_EQ(EmptyFolder(folder), 1);  // already empty
    EXPECT_EQ(EmptyFolder(m_root + "\\新しい"), 1);  // missing: made, then empty
    EXPECT_TRUE(IsFolder(m_root + "\\新しい"));
}

TEST_F(FolderOps, EmptyNeverFollowsALink)
{
    std::string outside = m_root + "\\outside";
    MakeFolders(outside);
    WriteBytes(outside + "\\keep.txt", "keep");
    std::string folder = m_root + "\\BackUpB";
    MakeFolders(folder);
    WriteBytes(folder + "\\x.txt", "x");
    MakeFolderLink(folder, "link", "..\\outside");

    int result = EmptyFolder(folder);
    EXPECT_EQ(ReadBytes(outside + "\\keep.txt"), "keep");
    EXPECT_FALSE(Exists(folder + "\\x.txt"));
    // Wine cannot remove a link to a folder that holds something; then the folder is
    // not empty and the result says so.
    bool linkLeft = Exists(folder + "\\link");
    EXPECT_EQ(result, linkLeft ? 0 : 1);
    if (linkLeft) RemoveFolderLink(folder, "link");
}

TEST_F(FolderOps, EnsureMakesOneLevelOnly)
{
    EnsureFolder(m_root + "\\one");
    EXPECT_TRUE(IsFolder(m_root + "\\one"));
    EnsureFolder(m_root + "\\missing\\two");
    EXPECT_FALSE(Exists(m_root + "\\missing"));
}

}  // namespace

namespace {

void Rewrite(const std::wstring& path, const std::string& bytes)
{
    DWORD attributes = ::GetFileAttributesW(path.c_str());
    ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    WriteFileW(path, bytes, attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
}

// Moves the file's last write by seconds.
void ShiftWriteTime(const std::wstring& path, int seconds)
{
    HANDLE file = ::CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    FILETIME written;
    ::GetFileTime(file, nullptr, nullptr, &written);
    ULARGE_INTEGER t{{written.dwLowDateTime, written.dwHighDateTime}};
    t.QuadPart += static_cast<LONGLONG>(seconds) * 10000000LL;
    written = {t.LowPart, t.HighPart};
    ::SetFileTime(file, nullptr, nullptr, &written);
    ::CloseHandle(file);
}

// Gives the file the last write of another, moved by steps of 100 ns.
void WriteTimeAfter(const std::wstring& path, const std::wstring& other, ULONGLONG steps)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    ASSERT_TRUE(::GetFileAttributesExW(other.c_str(), GetFileExInfoStandard, &data));
    ULARGE_INTEGER t{{data.ftLastWriteTime.dwLowDateTime, data.ftLastWriteTime.dwHighDateTime}};
    t.QuadPart += steps;
    FILETIME written = {t.LowPart, t.HighPart};
    HANDLE file = ::CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    ::SetFileTime(file, nullptr, nullptr, &written);
    ::CloseHandle(file);
}

void RemoveFileW(const std::wstring& path)
{
    ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    ASSERT_TRUE(::DeleteFileW(path.c_str())) << ::GetLastError();
}

// A rename that changes only the case, through another name.
void RenameW(const std::wstring& from, const std::wstring& to)
{
    ASSERT_TRUE(::MoveFileW(from.c_str(), (from + L".renaming").c_str()));
    ASSERT_TRUE(::MoveFileW((from + L".renaming").c_str(), to.c_str()));
}

// keep.txt, f.txt, a read-only file and a folder with a file and an empty folder.
void BaseTree(const std::wstring& s)
{
    WriteFileW(s + L"\\keep.txt", "keep");
    WriteFileW(s + L"\\f.txt", "aaaa");
    WriteFileW(s + L"\\ro.txt", "read only", FILE_ATTRIBUTE_READONLY);
    MakeFolderW(s + L"\\sub");
    WriteFileW(s + L"\\sub\\inner.txt", "inner");
    MakeFolderW(s + L"\\sub\\empty");
}

std::wstring DeepFolder(const std::wstring& root)
{
    std::wstring path = root;
    for (int level = 0; level < 6; ++level) path += L"\\" + std::wstring(50, static_cast<wchar_t>(L'a' + level));
    return path;
}

void MakeDeepFolder(const std::wstring& root)
{
    std::wstring path = root;
    for (int level = 0; level < 6; ++level) MakeFolderW(path += L"\\" + std::wstring(50, static_cast<wchar_t>(L'a' + level)));
}

class UpdateTest : public FolderOps {
protected:
    void SetUp() override
    {
        FolderOps::SetUp();
        m_source = FreshFolder("ops\\source") + "\\資料";
        MakeFolders(m_source);
        BaseTree(W(m_source));
        m_run = m_root + "\\BackUpA";
        ASSERT_EQ(UpdateFolder({m_source}, m_run), 1);
        ASSERT_EQ(Listing(Copy()), Listing(W(m_source)));
    }
    std::wstring Source() const { return W(m_source); }
    std::wstring Copy() const { return W(m_run + "\\資料"); }

    std::string m_source;
    std::string m_run;
};

}  // namespace

// Each change between two runs into the same generation: afterwards the copy equals
// the source, and what did not change is still the same file.
TEST_F(UpdateTest, BringsEveryKindOfChangeIntoTheCopy)
{
    struct Change {
        const char* name;
        std::function<void(const std::wstring& source, const std::wstring& copy)> make;
        const wchar_t* untouched;  // besides keep.txt
    };
    const Change changes[] = {
        {"edited at the same size", [](const std::wstring& s, const std::wstring&) {
             Rewrite(s + L"\\f.txt", "bbbb");
             ShiftWriteTime(s + L"\\f.txt", 60);
         }, nullptr},
        // The copy's file system keeps times exactly: a change within FAT's 2 s shows.
        {"saved again 1.5 s after its copy, at the same size", [](const std::wstring& s, const std::wstring& c) {
             Rewrite(s + L"\\f.txt", "bbbb");
             WriteTimeAfter(s + L"\\f.txt", c + L"\\f.txt", 15000000);
         }, nullptr},
        {"saved again 5 ms after its copy, at the same size", [](const std::wstring& s, const std::wstring& c) {
             Rewrite(s + L"\\f.txt", "bbbb");
             WriteTimeAfter(s + L"\\f.txt", c + L"\\f.txt", 50000);
         }, nullptr},
        {"edited larger", [](const std::wstring& s, const std::wstring&) { Rewrite(s + L"\\f.txt", "much longer now"); },
         nullptr},
        {"older version restored", [](const std::wstring& s, const std::wstring&) {
             Rewrite(s + L"\\f.txt", "olde");
             ShiftWriteTime(s + L"\\f.txt", -86400);
         }, nullptr},
        {"deleted file", [](const std::wstring& s, const std::wstring&) { RemoveFileW(s + L"\\f.txt"); }, L"\\ro.txt"},
        {"deleted folder", [](const std::wstring& s, const std::wstring&) {
             RemoveFileW(s + L"\\sub\\inner.txt");
             ::RemoveDirectoryW((s + L"\\sub\\empty").c_str());
             ::RemoveDirectoryW((s + L"\\sub").c_str());
         }, L"\\f.txt"},
        {"file became a folder", [](const std::wstring& s, const std::wstring&) {
             RemoveFileW(s + L"\\f.txt");
             MakeFolderW(s + L"\\f.txt");
             WriteFileW(s + L"\\f.txt\\in.txt", "in");
         }, nullptr},
        {"folder became a file", [](const std::wstring& s, const std::wstring&) {
             RemoveFileW(s + L"\\sub\\inner.txt");
             ::RemoveDirectoryW((s + L"\\sub\\empty").c_str());
             ::RemoveDirectoryW((s + L"\\sub").c_str());
             WriteFileW(s + L"\\sub", "now a file");
         }, nullptr},
        {"new file, folder and empty folder", [](const std::wstring& s, const std::wstring&) {
             WriteFileW(s + L"\\new.txt", "new");
             MakeFolderW(s + L"\\新しい", FILE_ATTRIBUTE_HIDDEN);
             WriteFileW(s + L"\\新しい\\n.txt", "n");
             MakeFolderW(s + L"\\sub\\空");
         }, L"\\sub\\inner.txt"},
        {"case-only renames", [](const std::wstring& s, const std::wstring&) {
             RenameW(s + L"\\f.txt", s + L"\\F.TXT");
             RenameW(s + L"\\sub", s + L"\\Sub");
         }, nullptr},
        {"marks only", [](const std::wstring& s, const std::wstring&) {
             ::SetFileAttributesW((s + L"\\f.txt").c_str(), FILE_ATTRIBUTE_HIDDEN);
             ::SetFileAttributesW((s + L"\\ro.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
         }, L"\\f.txt"},
        {"read-only file changed", [](const std::wstring& s, const std::wstring&) {
             Rewrite(s + L"\\ro.txt", "read only, and changed");
         }, L"\\f.txt"},
        {"names outside the code page", [](const std::wstring& s, const std::wstring& c) {
             MakeFolderW(s + L"\\한국어");
             WriteFileW(s + L"\\한국어\\naïve €.txt", "euro");
             MakeFolderW(c + L"\\한국어");
             WriteFileW(c + L"\\한국어\\Ærø.bin", "stale");
         }, nullptr},
        {"path over 260 characters", [](const std::wstring& s, const std::wstring& c) {
             MakeDeepFolder(s);
             MakeDeepFolder(c);
             WriteFileW(DeepFolder(s) + L"\\deep.txt", "new deep");
             WriteFileW(DeepFolder(c) + L"\\deep.txt", "old");
             ShiftWriteTime(DeepFolder(c) + L"\\deep.txt", -60);
             WriteFileW(DeepFolder(c) + L"\\gone.txt", "gone");
             ASSERT_GT(DeepFolder(c).size(), 300u);
         }, nullptr},
        {"items put into the copy by hand", [](const std::wstring&, const std::wstring& c) {
             WriteFileW(c + L"\\extra.txt", "extra", FILE_ATTRIBUTE_READONLY);
             MakeFolderW(c + L"\\sub\\手");
             WriteFileW(c + L"\\sub\\手\\x.txt", "x", FILE_ATTRIBUTE_READONLY);
         }, L"\\f.txt"},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        DeleteTree(m_source);
        DeleteTree(m_run);
        MakeFolders(m_source);
        BaseTree(Source());
        ASSERT_EQ(UpdateFolder({m_source}, m_run), 1);
        ULONGLONG keep = FileIndex(Copy() + L"\\keep.txt");
        ULONGLONG untouched = change.untouched ? FileIndex(Copy() + change.untouched) : 0;
        change.make(Source(), Copy());

        EXPECT_EQ(UpdateFolder({m_source}, m_run), 1);
        EXPECT_EQ(Listing(Copy()), Listing(Source()));
        EXPECT_EQ(FileIndex(Copy() + L"\\keep.txt"), keep);
        if (change.untouched) { EXPECT_EQ(FileIndex(Copy() + change.untouched), untouched); }
    }
}

// A copy is unchanged when its time is as close to its source's as its file system
// keeps times; one whose file system is not known is compared exactly.
// Known vectors (the last checked with sha256sum), hashed whole, in uneven pieces, from
// a file, and on several threads at once.
TEST(Sha256, KnownVectorsWholeInPiecesFromFilesAndOnThreads)
{
    const struct {
        const char* name;
        std::string bytes;
        const char* hash;
    } cases[] = {
        {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"two blocks of the algorithm", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"1 MiB and a byte", Pattern(), "5769f52bc3eef28afa39c6fc68cadb7d0bd69812ae3a3d71452f519ec3c7aa56"},
    };
    std::wstring file = W(FreshFolder("sha256")) + L"\\ハッシュ.bin";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Sha256Text(HashOf(c.bytes)), c.hash);
        Sha256Hasher pieces;
        for (size_t at = 0; at < c.bytes.size(); at += 1000)
            ASSERT_TRUE(pieces.Add(c.bytes.data() + at, std::min<size_t>(1000, c.bytes.size() - at)));
        EXPECT_EQ(Sha256Text(pieces.Finish()), c.hash);
        WriteFileW(file, c.bytes);
        Sha256 hash = {};
        ASSERT_TRUE(HashFile(file, hash)) << ::GetLastError();
        EXPECT_EQ(Sha256Text(hash), c.hash);
    }
    std::vector<std::string> texts(4);
    std::vector<std::thread> threads;
    for (std::string& text : texts) threads.emplace_back([&text] { text = Sha256Text(HashOf(Pattern())); });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(texts, std::vector<std::string>(4, "5769f52bc3eef28afa39c6fc68cadb7d0bd69812ae3a3d71452f519ec3c7aa56"));

    Sha256 hash = {};
    EXPECT_FALSE(HashFile(file + L".missing", hash));
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    std::atomic<bool> stop{true};
    EXPECT_FALSE(HashFile(file, hash, &stop));
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_CANCELLED));
}

// Each kind of run of the engine, with the walk's record as a scheduled run keeps it:
// every file it writes is hashed as it is copied, and nothing else. The copies keep
// their sources' bytes, times and marks as the system's copy leaves them.
TEST_F(FolderOps, ARunHashesEveryFileItWritesAndNoOther)
{
    std::string source = m_root + "\\src\\資料";
    MakeFolders(source + "\\sub");
    std::map<std::wstring, std::string> bytes = {
        {L"same.txt", "same"}, {L"changed.txt", "old"}, {L"隠し.txt", "hidden, read-only"}, {L"sub\\big.bin", Pattern()}};
    for (const auto& file : bytes)
        WriteFileW(W(source) + L"\\" + file.first, file.second,
                   file.first == L"隠し.txt" ? FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN : 0);
    std::string generation = m_root + "\\BackUpA", dated = m_root + "\\BackUpFDate";
    std::string first = dated + "\\20240101000000", second = dated + "\\20240102000000";
    auto change = [&] {
        Sleep(20);  // a later write time
        bytes[L"changed.txt"] = "changed, longer";
        bytes[L"new\\added.txt"] = "added";
        MakeFolders(source + "\\new");
        for (const wchar_t* name : {L"changed.txt", L"new\\added.txt"}) WriteFileW(W(source) + L"\\" + name, bytes[name]);
    };
    const std::vector<std::wstring> all = {L"same.txt", L"changed.txt", L"隠し.txt", L"sub\\big.bin"};
    const std::vector<std::wstring> written = {L"changed.txt", L"new\\added.txt"};
    const struct {
        const char* name;
        std::function<int(WalkedCopy&)> run;
        std::string copy;
        std::vector<std::wstring> hashed;
    } runs[] = {
        {"first generation run", [&](WalkedCopy& w) { return UpdateFolder({source}, generation, nullptr, 4, Exclusions(), &w); },
         generation, all},
        {"first dated run", [&](WalkedCopy& w) { return CopyFolderSharing({source}, first, {}, nullptr, 4, Exclusions(), &w); },
         first, all},
        {"generation run after changes", [&](WalkedCopy& w) {
             change();
             return UpdateFolder({source}, generation, nullptr, 4, Exclusions(), &w);
         }, generation, written},
        {"dated run sharing with the first", [&](WalkedCopy& w) {
             return CopyFolderSharing({source}, second, {first}, nullptr, 4, Exclusions(), &w);
         }, second, written},
        {"generation run that trusts none of its copy", [&](WalkedCopy& w) {
             return RecopyFolder({source}, generation, nullptr, 4, Exclusions(), &w);
         }, generation, {L"same.txt", L"changed.txt", L"隠し.txt", L"sub\\big.bin", L"new\\added.txt"}},
    };
    for (const auto& r : runs) {
        SCOPED_TRACE(r.name);
        WalkedCopy walked;
        ASSERT_EQ(r.run(walked), 1);
        std::wstring copy = W(r.copy) + L"\\資料";
        EXPECT_EQ(Listing(copy), Listing(W(source)));
        std::map<std::wstring, Sha256> expected;
        for (const std::wstring& below : r.hashed) {
            expected[below] = HashOf(bytes[below]);
            Sha256 read = {};
            ASSERT_TRUE(HashFile(copy + L"\\" + below, read));
            EXPECT_EQ(read, expected[below]) << Ansi(below);
        }
        EXPECT_EQ(walked.hashes, expected);
        // The walk's record keeps the source's time and marks as it saw them.
        for (const WalkedFile& file : walked.files) {
            WIN32_FILE_ATTRIBUTE_DATA data;
            ASSERT_TRUE(::GetFileAttributesExW((W(source) + L"\\" + file.below).c_str(), GetFileExInfoStandard, &data));
            EXPECT_EQ(file.attributes, data.dwFileAttributes) << Ansi(file.below);
            EXPECT_EQ(file.written, (static_cast<ULONGLONG>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                                        data.ftLastWriteTime.dwLowDateTime) << Ansi(file.below);
        }
    }
}

// A new file goes to its place directly only in a folder the run made itself; one
// beside an earlier copy, and one that replaces it, go through a temporary name.
TEST_F(FolderOps, ANewFileInAFolderTheRunMadeIsWrittenAtItsName)
{
    std::string source = m_root + "\\src\\資料";
    MakeFolders(source + "\\old");
    WriteBytes(source + "\\old\\changed.txt", "old");
    std::mutex lock;
    std::map<std::wstring, std::wstring> written;  // source name: the name the copy was written under
    TestSeams().copyFile = [&](const wchar_t* from, const wchar_t* to, BOOL failIfExists) {
        std::wstring name = from, at = to;
        std::lock_guard<std::mutex> hold(lock);
        written[name.substr(name.find_last_of(L'\\') + 1)] = at.substr(at.find_last_of(L'\\') + 1);
        return ::CopyFileW(from, to, failIfExists);
    };
    std::string generation = m_root + "\\BackUpA";
    for (bool hashed : {false, true}) {
        SCOPED_TRACE(hashed ? "hashed" : "not hashed");
        DeleteTree(generation);
        written.clear();
        WalkedCopy walked;
        WalkedCopy* record = hashed ? &walked : nullptr;
        ASSERT_EQ(UpdateFolder({source}, generation, nullptr, 4, Exclusions(), record), 1);
        EXPECT_EQ(written[L"changed.txt"], L"changed.txt");  // a new copy's folder
        Sleep(20);
        WriteBytes(source + "\\old\\changed.txt", "changed");
        WriteBytes(source + "\\old\\beside.txt", "beside");
        MakeFolders(source + "\\new");
        WriteBytes(source + "\\new\\fresh.txt", "fresh");
        written.clear();
        ASSERT_EQ(UpdateFolder({source}, generation, nullptr, 4, Exclusions(), record), 1);
        EXPECT_EQ(written[L"fresh.txt"], L"fresh.txt");
        EXPECT_EQ(written[L"beside.txt"].substr(0, 8), L"~kuraban");
        EXPECT_EQ(written[L"changed.txt"].substr(0, 8), L"~kuraban");
        EXPECT_EQ(Listing(W(generation) + L"\\資料"), Listing(W(source)));
        EXPECT_EQ(walked.hashes.size(), hashed ? 3u : 0u);
        DeleteTree(source + "\\new");
        ::DeleteFileA((source + "\\old\\beside.txt").c_str());
    }
    TestSeams().copyFile = nullptr;
}

TEST(FileTimes, ACopyIsUnchangedWithinTheStepItsFileSystemKeeps)
{
    const ULONGLONG ms = 10000, s = 1000 * ms, hour = 3600 * s, t = 133500000000000000ULL;
    const struct {
        const wchar_t* fileSystem;
        ULONGLONG apart;  // the copy's time after the source's
        bool same;
    } cases[] = {
        {L"NTFS", 0, true},           {L"NTFS", 1, false},          {L"NTFS", 1500 * ms, false},
        {L"NTFS", hour, false},       {L"ReFS", 5 * ms, false},     {L"", 1500 * ms, false},
        {L"", 0, true},               {L"FAT32", 1500 * ms, true},  {L"FAT32", 2 * s, true},
        {L"FAT32", 2 * s + 1, false}, {L"FAT", 2 * s, true},        {L"fat32", 1 * s, true},
        {L"FAT32", hour, true},       {L"FAT32", hour + 2 * s, true}, {L"FAT32", hour + 3 * s, false},
        {L"exFAT", 10 * ms, true},    {L"exFAT", 11 * ms, false},   {L"exFAT", 1500 * ms, false},
        {L"exFAT", hour - 5 * ms, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Ansi(c.fileSystem) + " " + std::to_string(c.apart));
        TimeKeeping keeping = TimeKeepingOf(c.fileSystem);
        EXPECT_EQ(SameStamp({4, t}, {4, t + c.apart}, keeping), c.same);
        EXPECT_EQ(SameStamp({4, t + c.apart}, {4, t}, keeping), c.same);  // a copy older than its source
        EXPECT_FALSE(SameStamp({4, t}, {5, t + c.apart}, keeping));
    }
}

TEST_F(UpdateTest, AChangedFileThatCannotBeReadKeepsItsEarlierCopyWhole)
{
    Rewrite(Source() + L"\\f.txt", "changed, and longer");
    Rewrite(Source() + L"\\sub\\inner.txt", "inner changed");
    WriteFileW(Source() + L"\\new.txt", "new");
    HANDLE held = ::CreateFileW((Source() + L"\\f.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);

    EXPECT_EQ(UpdateFolder({m_source}, m_run), 0);
    ::CloseHandle(held);
    EXPECT_EQ(ReadBytes(Copy() + L"\\f.txt"), "aaaa");
    EXPECT_EQ(ReadBytes(Copy() + L"\\sub\\inner.txt"), "inner changed");
    EXPECT_EQ(ReadBytes(Copy() + L"\\new.txt"), "new");
    auto copy = Listing(Copy());
    EXPECT_EQ(copy.size(), Listing(Source()).size());  // no temporary file left beside it

    EXPECT_EQ(UpdateFolder({m_source}, m_run), 1);
    EXPECT_EQ(Listing(Copy()), Listing(Source()));
}

// An unreadable folder or an unplugged drive is not an empty one.
TEST_F(UpdateTest, NothingIsRemovedBelowASourceThatCannotBeListed)
{
    RemoveFileW(Source() + L"\\sub\\inner.txt");
    WriteFileW(Source() + L"\\new.txt", "new");
    HANDLE held = ::CreateFileW((Source() + L"\\sub").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);

    EXPECT_EQ(UpdateFolder({m_source}, m_run), 0);
    ::CloseHandle(held);
    EXPECT_EQ(ReadBytes(Copy() + L"\\sub\\inner.txt"), "inner");
    EXPECT_TRUE(IsFolder(m_run + "\\資料\\sub\\empty"));
    EXPECT_EQ(ReadBytes(Copy() + L"\\new.txt"), "new");

    auto before = Listing(W(m_run));
    EXPECT_EQ(UpdateFolder({m_root + "\\unplugged\\資料"}, m_run), 0);
    EXPECT_EQ(Listing(W(m_run)), before);
}

// Links are left out wherever they lead (a sibling inside the tree, a folder
// outside it, the tree's own parent): the tree's own files are copied, nothing is
// copied twice or from elsewhere, and the report names each link as left out. A
// copy an earlier run made through a link goes.
TEST_F(FolderOps, LinksAreLeftOutAndReported)
{
    std::string source = m_root + "\\src\\資料";
    MakeFolders(source + "\\sibling");
    WriteBytes(source + "\\sibling\\s.txt", "s");
    WriteBytes(source + "\\own.txt", "own");
    MakeFolders(m_root + "\\outside");
    WriteBytes(m_root + "\\outside\\o.txt", "o");
    MakeFolderLink(source, "toSibling", "sibling");
    MakeFolderLink(source, "toOutside", "..\\..\\outside");
    MakeFolderLink(source + "\\sibling", "toParent", "..");
    std::string copy = m_root + "\\dest\\資料";
    const char* const links[] = {"\\toSibling", "\\toOutside", "\\sibling\\toParent"};

    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "new copy" : "update");
        if (run == 1) {
            MakeFolders(copy + "\\toOutside");
            WriteBytes(copy + "\\toOutside\\o.txt", "o");
        }
        RunReport report;
        EXPECT_EQ(run == 0 ? CopyFolder(source, m_root + "\\dest", &report)
                           : UpdateFolder({source}, m_root + "\\dest", &report), 1);
        EXPECT_EQ(Listing(W(copy)), Listing(W(source)));
        for (const char* link : links) EXPECT_FALSE(Exists(copy + link)) << link;
        RunReport::Counts counts = report.GetCounts();
        EXPECT_EQ(counts.skipped, 3u);
        EXPECT_EQ(counts.failed, 0u);
        std::vector<std::wstring> skipped;
        for (const RunReport::Item& item : report.Items())
            if (item.kind == RunReport::Kind::Skipped) skipped.push_back(item.path);
        std::sort(skipped.begin(), skipped.end());
        std::vector<std::wstring> expected;
        for (const char* link : links) expected.push_back(W(source + link).substr(4));
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(skipped, expected);
    }
    RemoveFolderLink(source, "toSibling");
    RemoveFolderLink(source, "toOutside");
    RemoveFolderLink(source + "\\sibling", "toParent");
}

namespace {

// What a copy of the folders, later ones winning, holds.
std::map<std::wstring, std::string> Union(const std::vector<std::string>& folders)
{
    std::map<std::wstring, std::string> items;
    for (const std::string& folder : folders)
        for (const auto& item : Listing(W(folder))) items[item.first] = item.second;
    return items;
}

std::vector<std::wstring> FailedPaths(const RunReport& report)
{
    std::vector<std::wstring> paths;
    for (const RunReport::Item& item : report.Items())
        if (item.kind == RunReport::Kind::Failed) paths.push_back(item.path);
    return paths;
}

}  // namespace

// Listed folders that share a name are one copy, brought up to date like any other:
// a later listed folder's file wins, unchanged files stay, and while one of the
// folders cannot be reached, nothing of its files in the copy goes.
TEST_F(FolderOps, FoldersOfOneNameAreBroughtUpToDateAsOneCopy)
{
    std::string a = m_root + "\\A\\Docs", b = m_root + "\\B\\Docs";
    MakeFolders(a + "\\sub");
    MakeFolders(b + "\\sub");
    WriteBytes(a + "\\same.txt", "from A");
    WriteBytes(b + "\\same.txt", "from B, longer");
    WriteBytes(a + "\\onlyA.txt", "A");
    WriteBytes(b + "\\onlyB.txt", "B");
    WriteBytes(a + "\\sub\\a.txt", "a");
    WriteFileW(W(b) + L"\\sub\\b.txt", "b", FILE_ATTRIBUTE_READONLY);
    std::string run = m_root + "\\BackUpA", copy = run + "\\Docs";
    RunReport first;
    ASSERT_EQ(UpdateFolder({a, b}, run, &first), 1);
    EXPECT_EQ(Listing(W(copy)), Union({a, b}));
    EXPECT_EQ(first.Items().size(), 1u);  // same.txt, replaced by B's
    const char* const unchanged[] = {"\\onlyB.txt", "\\sub\\a.txt", "\\sub\\b.txt"};
    std::map<std::string, ULONGLONG> indexes;
    for (const char* file : unchanged) indexes[file] = FileIndex(copy + file);

    // B's drive is away; meanwhile A changes.
    auto bFiles = Listing(W(b));
    ASSERT_TRUE(::MoveFileA((m_root + "\\B").c_str(), (m_root + "\\B away").c_str()));
    WriteBytes(a + "\\same.txt", "from A, edited");
    ::DeleteFileA((a + "\\onlyA.txt").c_str());
    WriteBytes(a + "\\new.txt", "new");
    RunReport away;
    EXPECT_EQ(UpdateFolder({a, b}, run, &away), 0);
    for (const auto& item : bFiles) EXPECT_EQ(Listing(W(copy))[item.first], item.second) << Ansi(item.first);
    EXPECT_EQ(ReadBytes(copy + "\\onlyA.txt"), "A");
    EXPECT_EQ(ReadBytes(copy + "\\new.txt"), "new");
    EXPECT_EQ(FailedPaths(away), std::vector<std::wstring>{Widen(b)});

    ASSERT_TRUE(::MoveFileA((m_root + "\\B away").c_str(), (m_root + "\\B").c_str()));
    EXPECT_EQ(UpdateFolder({a, b}, run), 1);
    EXPECT_EQ(Listing(W(copy)), Union({a, b}));
    for (const char* file : unchanged) EXPECT_EQ(FileIndex(copy + file), indexes[file]) << file;
}

// A destination in a cloud-synced folder: once synced, its files and folders are
// reparse points that are no links. They are compared, brought up to date and
// removed as what they are, and dated folders share with them.
TEST_F(UpdateTest, ReparsePointsOfTheCopyThatAreNoLinksAreOrdinaryItems)
{
    TestSeams().listedEntry = [](const std::wstring& path, WIN32_FIND_DATAW& entry) {
        if (path.find(L"\\BackUp") == std::wstring::npos) return;
        entry.dwFileAttributes |= FILE_ATTRIBUTE_REPARSE_POINT;
        entry.dwReserved0 = IO_REPARSE_TAG_CLOUD_6;
    };
    ULONGLONG keep = FileIndex(Copy() + L"\\keep.txt");
    ULONGLONG readOnly = FileIndex(Copy() + L"\\ro.txt");
    Rewrite(Source() + L"\\f.txt", "changed, and longer");
    RemoveFileW(Source() + L"\\sub\\inner.txt");
    ::RemoveDirectoryW((Source() + L"\\sub\\empty").c_str());
    ::RemoveDirectoryW((Source() + L"\\sub").c_str());
    RunReport report;
    EXPECT_EQ(UpdateFolder({m_source}, m_run, &report), 1);
    EXPECT_EQ(Listing(Copy()), Listing(Source()));
    EXPECT_EQ(FileIndex(Copy() + L"\\keep.txt"), keep);
    EXPECT_EQ(FileIndex(Copy() + L"\\ro.txt"), readOnly);
    EXPECT_EQ(report.GetCounts().failed, 0u);

    std::string dated = m_root + "\\BackUpFDate";
    ASSERT_EQ(CopyFolderSharing({m_source}, dated + "\\20240101000000", {}), 1);
    EXPECT_EQ(CopyFolderSharing({m_source}, dated + "\\20240102000000", EarlierDatedFolders(dated, "20240102000000")),
              1);
    EXPECT_EQ(FileIndex(dated + "\\20240102000000\\資料\\keep.txt"), FileIndex(dated + "\\20240101000000\\資料\\keep.txt"));
    TestSeams().listedEntry = nullptr;
}

// Marks belong to a file, not to its name: a file that dated folders share through
// links is never re-marked or written in place, so that the earlier folder keeps
// the file as it was. Whether a later listed folder's file differs only in its
// marks, or the same stamped folder is brought up to date again.
TEST_F(FolderOps, AFileSharedByLinksKeepsItsMarksInTheEarlierFolder)
{
    struct Case {
        const char* name;
        bool merged;     // two listed folders of one name, each with x.txt
        bool sameStamp;  // the second run goes again into a folder that shares everything
        std::function<void(const std::wstring& x)> change;  // of the last folder's x.txt
    };
    const Case cases[] = {
        {"re-marked in a dated merge", true, false,
         [](const std::wstring& x) {
             ::SetFileAttributesW(x.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
         }},
        {"re-marked", false, true,
         [](const std::wstring& x) { ::SetFileAttributesW(x.c_str(), FILE_ATTRIBUTE_HIDDEN); }},
        {"rewritten", false, true, [](const std::wstring& x) { Rewrite(x, "rewritten, and longer"); }},
        {"deleted", false, true, [](const std::wstring& x) { RemoveFileW(x); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string root = FreshFolder("ops\\shared");
        std::vector<std::string> sources = {root + "\\B\\Docs"};
        if (c.merged) sources.insert(sources.begin(), root + "\\A\\Docs");
        for (const std::string& source : sources) {
            MakeFolders(source);
            WriteFileW(W(source) + L"\\x.txt", "x", FILE_ATTRIBUTE_READONLY);
            WriteBytes(source + "\\y.txt", "y");
        }
        if (c.merged) {  // the same file in both: A's copy could be shared, and B's would replace it
            ::SetFileAttributesW((W(sources[1]) + L"\\x.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
            ASSERT_TRUE(::CopyFileW((W(sources[0]) + L"\\x.txt").c_str(), (W(sources[1]) + L"\\x.txt").c_str(), FALSE));
            ::SetFileAttributesW((W(sources[1]) + L"\\x.txt").c_str(), FILE_ATTRIBUTE_READONLY);
        }
        std::string dated = root + "\\BackUpFDate";
        std::string first = dated + "\\20240101000000", second = dated + "\\20240102000000";
        ASSERT_EQ(CopyFolderSharing(sources, first, {}), 1);
        std::wstring earlier = W(first) + L"\\Docs\\x.txt";
        DWORD marks = ::GetFileAttributesW(earlier.c_str());
        ASSERT_TRUE(marks & FILE_ATTRIBUTE_READONLY);
        if (c.sameStamp) {
            ASSERT_EQ(CopyFolderSharing(sources, second, {first}), 1);
            ASSERT_EQ(FileIndex(W(second) + L"\\Docs\\x.txt"), FileIndex(earlier));
        }
        c.change(W(sources.back()) + L"\\x.txt");

        EXPECT_EQ(CopyFolderSharing(sources, second, {first}), 1);
        EXPECT_EQ(Listing(W(second) + L"\\Docs"), Union(sources));
        EXPECT_EQ(::GetFileAttributesW(earlier.c_str()), marks);
        EXPECT_EQ(ReadBytes(earlier), "x");
        EXPECT_EQ(FileIndex(W(second) + L"\\Docs\\y.txt"), FileIndex(W(first) + L"\\Docs\\y.txt"));
        DeleteTree(root);
    }
}

namespace {

std::vector<RunReport::Item> FailedItems(const RunReport& report)
{
    std::vector<RunReport::Item> failed;
    for (const RunReport::Item& item : report.Items())
        if (item.kind == RunReport::Kind::Failed) failed.push_back(item);
    return failed;
}

}  // namespace

// A copy that fails leaves nothing at its place, neither an empty file nor part of
// one, and an earlier copy stays whole. At the first answer that the disk is full,
// the run (one report over its listed folders) writes no new data and does not keep
// a changed file's stale earlier copy, but still removes and links; one item tells
// how many files it left, the one that met the full disk included.
TEST_F(FolderOps, AFailedCopyLeavesNothingHalfWritten)
{
    const struct {
        const char* name;
        size_t written;  // of c.txt, before the answer
        DWORD error;     // 0: the source is held by another program
    } failures[] = {
        {"held source", 0, 0},
        {"disk full mid-file", 6, ERROR_DISK_FULL},
        {"disk full at once", 0, ERROR_HANDLE_DISK_FULL},
    };
    for (const auto& failure : failures) {
        for (bool dated : {false, true}) {
            for (int variant = 0; variant < 4; ++variant) {
                bool replaced = variant & 1, hashed = variant & 2;
                SCOPED_TRACE(std::string(failure.name) + (dated ? ", dated" : ", update") +
                             (replaced ? ", replaced file" : ", new file") + (hashed ? ", hashed" : ""));
                std::string root = FreshFolder("ops\\full");
                std::string a = root + "\\src\\A", b = root + "\\src\\B";
                MakeFolders(a);
                MakeFolders(b);
                WriteBytes(a + "\\a.txt", "a");
                WriteBytes(a + "\\same.txt", "same");
                if (replaced) WriteFileW(W(a) + L"\\c.txt", "old c", FILE_ATTRIBUTE_READONLY);
                WriteBytes(b + "\\keep.txt", "keep");
                WriteBytes(b + "\\changed.txt", "old");
                WriteBytes(b + "\\gone.txt", "gone");
                std::string destination = dated ? root + "\\BackUpFDate" : root + "\\BackUpA";
                std::string first = destination + "\\20240101000000", second = destination + "\\20240102000000";
                std::string run = dated ? second : destination;
                // The first run is whole; the second, one thread, tells report. What a
                // hashed run hashed is all there, whole.
                auto copy = [&](const std::string& source, RunReport* report) {
                    WalkedCopy walked;
                    WalkedCopy* record = hashed ? &walked : nullptr;
                    int done = !dated ? UpdateFolder({source}, destination, report, 1, Exclusions(), record)
                               : report ? CopyFolderSharing({source}, second, {first}, report, 1, Exclusions(), record)
                                        : CopyFolderSharing({source}, first, {}, nullptr, 1, Exclusions(), record);
                    for (const auto& written : walked.hashes) {
                        Sha256 read = {};
                        EXPECT_TRUE(HashFile(walked.copy + L"\\" + written.first, read)) << Ansi(written.first);
                        EXPECT_EQ(read, written.second) << Ansi(written.first);
                    }
                    if (report) {
                        EXPECT_EQ(walked.hashes.count(L"c.txt"), 0u);
                    }
                    return done;
                };
                ASSERT_EQ(copy(a, nullptr), 1);
                ASSERT_EQ(copy(b, nullptr), 1);
                auto earlier = Listing(W(dated ? first : destination), Detail::Bytes);

                // A: c.txt meets the failure, d.txt comes after it; B comes after A.
                ::SetFileAttributesW((W(a) + L"\\c.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
                WriteFileW(W(a) + L"\\c.txt", "new c, longer", FILE_ATTRIBUTE_READONLY);
                WriteBytes(a + "\\d.txt", "d");
                WriteBytes(b + "\\changed.txt", "changed, longer");
                ::DeleteFileA((b + "\\gone.txt").c_str());
                WriteBytes(b + "\\new.txt", "new");
                MakeFolders(b + "\\sub");
                WriteBytes(b + "\\sub\\e.txt", "e");
                std::unique_ptr<FullDisk> full;
                HANDLE held = INVALID_HANDLE_VALUE;
                if (failure.error)
                    full.reset(new FullDisk(L"c.txt", failure.written, failure.error));
                else
                    held = ::CreateFileA((a + "\\c.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
                RunReport report;
                EXPECT_EQ(copy(a, &report), 0);
                EXPECT_EQ(copy(b, &report), failure.error ? 0 : 1);
                report.TellDestination(Widen(destination));
                if (held != INVALID_HANDLE_VALUE) ::CloseHandle(held);

                std::map<std::wstring, std::string> expected = {
                    {L"\\A", "folder"}, {L"\\A\\a.txt", "a"}, {L"\\A\\same.txt", "same"},
                    {L"\\B", "folder"}, {L"\\B\\keep.txt", "keep"},
                };
                if (!failure.error) {
                    expected[L"\\A\\d.txt"] = "d";
                    expected[L"\\B\\changed.txt"] = "changed, longer";
                    expected[L"\\B\\new.txt"] = "new";
                    expected[L"\\B\\sub"] = "folder";
                    expected[L"\\B\\sub\\e.txt"] = "e";
                } else if (!dated) {
                    expected[L"\\B\\changed.txt"] = "old";
                }
                // A held file keeps its earlier copy, in a dated folder as a link; a file
                // that met the full disk keeps it only where it is (in its generation).
                if (replaced && (!dated || !failure.error)) expected[L"\\A\\c.txt"] = "old c";
                EXPECT_EQ(Listing(W(run), Detail::Bytes), expected);
                if (dated) {
                    EXPECT_EQ(Listing(W(first), Detail::Bytes), earlier);
                    for (const wchar_t* linked : {L"\\A\\a.txt", L"\\A\\same.txt", L"\\B\\keep.txt"})
                        EXPECT_EQ(FileIndex(W(second) + linked), FileIndex(W(first) + linked)) << Ansi(linked);
                }

                std::vector<RunReport::Item> failed = FailedItems(report);
                ASSERT_EQ(failed.size(), 1u);
                if (failure.error) {
                    EXPECT_EQ(full->TriedAfter(), 0);
                    EXPECT_EQ(report.GetCounts().failed, 5u);  // c.txt, d.txt, changed.txt, new.txt, e.txt
                    EXPECT_EQ(failed[0].path, Widen(destination));
                    EXPECT_EQ(failed[0].why, L"保存先の空き容量が足りないため、残り 5 件をコピーしませんでした");
                    EXPECT_TRUE(report.DiskFull());
                } else {
                    EXPECT_EQ(report.GetCounts().failed, 1u);
                    EXPECT_EQ(failed[0].path, Widen(a + "\\c.txt"));
                    EXPECT_FALSE(report.DiskFull());
                }
                full.reset();
                DeleteTree(root);
            }
        }
    }
}

namespace {

// A file held as another program holds it, from the object's making: opened without
// sharing, for ms or until the object goes.
class HeldFile {
public:
    HeldFile(const std::string& path, DWORD ms)
    {
        m_file = ::CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        EXPECT_NE(m_file, INVALID_HANDLE_VALUE) << ::GetLastError();
        if (ms != INFINITE) m_release = std::thread([this, ms] {
            ::Sleep(ms);
            ::CloseHandle(m_file);
        });
    }
    ~HeldFile()
    {
        if (m_release.joinable())
            m_release.join();
        else
            ::CloseHandle(m_file);
    }
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

private:
    HANDLE m_file;
    std::thread m_release;
};

}  // namespace

// A file that another program holds for a moment (a scanner, an indexer) is no
// failure: it is set aside and tried again 5 s after the walk, and again 5 s later.
// Only one still held then fails, as one item, and in a dated folder keeps its
// earlier copy as a link. Without a held file nothing is waited for.
TEST_F(FolderOps, AHeldFileIsTriedAgainAfterTheWalkBeforeItFails)
{
    const DWORD kThroughout = INFINITE;
    const struct {
        const char* name;
        bool dated;
        DWORD held;     // ms from the copy's start, 0 for not held
        bool byteLock;  // held by a lock on its bytes rather than by an open without sharing
        std::vector<DWORD> waits;
        DWORD error;  // of the file's failure, 0 when it is copied
    } cases[] = {
        {"not held", false, 0, false, {}, 0},
        {"held for 3 s", false, 3000, false, {5000}, 0},
        {"held for 3 s, dated", true, 3000, false, {5000}, 0},
        {"held throughout", false, kThroughout, false, {5000, 5000}, ERROR_SHARING_VIOLATION},
        {"held throughout, dated", true, kThroughout, false, {5000, 5000}, ERROR_SHARING_VIOLATION},
        {"bytes locked throughout", false, kThroughout, true, {5000, 5000}, ERROR_LOCK_VIOLATION},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string root = FreshFolder("ops\\held");
        std::string source = root + "\\src\\Docs";
        MakeFolders(source);
        WriteBytes(source + "\\a.txt", "a");
        WriteBytes(source + "\\doc.txt", "old");
        std::string first = root + "\\BackUpFDate\\20240101000000", second = root + "\\BackUpFDate\\20240102000000";
        std::string run = c.dated ? second : root + "\\BackUpA";
        auto copy = [&](RunReport* report) {
            if (!c.dated) return UpdateFolder({source}, run, report);
            return report ? CopyFolderSharing({source}, second, {first}, report) : CopyFolderSharing({source}, first, {});
        };
        ASSERT_EQ(copy(nullptr), 1);
        WriteBytes(source + "\\doc.txt", "new, longer");
        WriteBytes(source + "\\b.txt", "b");
        // A brief hold is waited out for real; one to the end needs no real wait.
        m_waits.clear();
        TestSeams().sleep = [&](DWORD ms) {
            m_waits.push_back(ms);
            if (c.held != kThroughout) ::Sleep(ms);
        };

        // Wine reads through another's lock on a file's bytes: its copy answers as Windows does.
        if (c.byteLock) TestSeams().copyFile = [](const wchar_t* from, const wchar_t* to, BOOL failIfExists) {
            if (std::wstring(from).find(L"\\doc.txt") == std::wstring::npos) return ::CopyFileW(from, to, failIfExists);
            ::SetLastError(ERROR_LOCK_VIOLATION);
            return FALSE;
        };

        RunReport report;
        int result;
        {
            std::unique_ptr<HeldFile> held(c.held && !c.byteLock ? new HeldFile(source + "\\doc.txt", c.held) : nullptr);
            result = copy(&report);
        }
        TestSeams().copyFile = nullptr;

        EXPECT_EQ(m_waits, c.waits);
        EXPECT_EQ(result, c.error ? 0 : 1);
        EXPECT_EQ(ReadBytes(run + "\\Docs\\a.txt"), "a");
        EXPECT_EQ(ReadBytes(run + "\\Docs\\b.txt"), "b");
        std::vector<RunReport::Item> failed = FailedItems(report);
        EXPECT_EQ(report.GetCounts().failed, c.error ? 1u : 0u);
        if (!c.error) {
            EXPECT_TRUE(failed.empty());
            EXPECT_EQ(ReadBytes(run + "\\Docs\\doc.txt"), "new, longer");
        } else {
            ASSERT_EQ(failed.size(), 1u);
            EXPECT_EQ(failed[0].path, Widen(source + "\\doc.txt"));
            EXPECT_EQ(failed[0].why, SystemMessage(c.error) + (c.dated ? L"（前回のコピーを残しました）" : L""));
            EXPECT_EQ(ReadBytes(run + "\\Docs\\doc.txt"), "old");
        }
        if (c.dated) {
            EXPECT_EQ(FileIndex(second + "\\Docs\\doc.txt") == FileIndex(first + "\\Docs\\doc.txt"), c.error != 0);
            EXPECT_EQ(ReadBytes(first + "\\Docs\\doc.txt"), "old");
        }
        DeleteTree(root);
    }
}

// A manual backup onto an earlier copy, once the destination is full: the shell is
// not asked to copy (it would ask the user first, then fail); the files are left.
TEST_F(FolderOps, ACopyOntoAnEarlierOneOnceTheDestinationIsFullAsksNothing)
{
    std::string source = m_root + "\\Docs";
    MakeFolders(source + "\\sub");
    WriteBytes(source + "\\a.txt", "new");
    WriteBytes(source + "\\sub\\b.txt", "b");
    MakeFolders(m_root + "\\dest\\Docs");
    WriteBytes(m_root + "\\dest\\Docs\\a.txt", "old");
    RunReport report;
    report.RanOutOfSpace();  // at an earlier listed folder of the run

    int questions = 0;
    int result = CopyAnswering([&] { return CopyFolder(source, m_root + "\\dest", &report); }, IDNO, questions);
    EXPECT_EQ(questions, 0);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Listing(W(m_root + "\\dest"), Detail::Bytes), (std::map<std::wstring, std::string>{{L"\\Docs", "folder"},
                                                                                   {L"\\Docs\\a.txt", "old"}}));
    EXPECT_EQ(report.GetCounts().failed, 2u);
}

// A destination that refuses links as access denied (a share that has none) is one
// without links when it refuses the run's first link and then takes a copy of the
// same file: the run tries no more, over all its listed folders. A refusal later in
// the run, or one where the copy fails too, is one file's: the others are linked.
TEST_F(FolderOps, LinksRefusedAsAccessDeniedAtTheFirstLinkMeanADestinationWithoutLinks)
{
    const struct {
        const char* name;
        std::vector<std::wstring> denied;  // files whose links are refused
        bool holdFirst;                    // a.txt is held, so that its copy fails
        bool withoutLinks;
    } cases[] = {
        {"every link refused", {L"a.txt", L"b.txt", L"c.txt", L"p.txt"}, false, true},
        {"a later link refused", {L"b.txt"}, false, false},
        {"the first refused, and its copy fails too", {L"a.txt"}, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string root = FreshFolder("ops\\links");
        std::vector<std::string> sources = {root + "\\src\\Docs", root + "\\src\\Photos"};
        MakeFolders(sources[0]);
        MakeFolders(sources[1]);
        for (const char* name : {"a.txt", "b.txt", "c.txt"}) WriteBytes(sources[0] + "\\" + name, name);
        WriteBytes(sources[1] + "\\p.txt", "p");
        std::string dated = root + "\\BackUpFDate";
        std::string first = dated + "\\20240101000000", second = dated + "\\20240102000000";
        for (const std::string& source : sources) ASSERT_EQ(CopyFolderSharing({source}, first, {}), 1);

        int tries = 0;
        TestSeams().createHardLink = [&](const wchar_t* link, const wchar_t* existing) {
            ++tries;
            std::wstring name = link;
            name = name.substr(name.find_last_of(L'\\') + 1);
            if (std::find(c.denied.begin(), c.denied.end(), name) == c.denied.end())
                return ::CreateHardLinkW(link, existing, nullptr);
            ::SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        };
        HANDLE held = c.holdFirst ? ::CreateFileA((sources[0] + "\\a.txt").c_str(), GENERIC_READ, 0, nullptr,
                                                  OPEN_EXISTING, 0, nullptr)
                                  : INVALID_HANDLE_VALUE;
        RunReport report;
        for (const std::string& source : sources) CopyFolderSharing({source}, second, {first}, &report, 1);
        if (held != INVALID_HANDLE_VALUE) ::CloseHandle(held);
        TestSeams().createHardLink = nullptr;

        EXPECT_EQ(report.LinksWereRefused(), c.withoutLinks);
        EXPECT_EQ(tries, c.withoutLinks ? 1 : 4);
        EXPECT_EQ(report.GetCounts().failed, c.holdFirst ? 1u : 0u);
        for (const char* file : {"\\Docs\\a.txt", "\\Docs\\b.txt", "\\Docs\\c.txt", "\\Photos\\p.txt"}) {
            SCOPED_TRACE(file);
            std::wstring name = Widen(file).substr(Widen(file).find_last_of(L'\\') + 1);
            bool denied = std::find(c.denied.begin(), c.denied.end(), name) != c.denied.end();
            if (c.holdFirst && name == L"a.txt") {
                EXPECT_FALSE(Exists(second + file));
                continue;
            }
            EXPECT_EQ(ReadBytes(second + file), ReadBytes(first + file));
            EXPECT_EQ(FileIndex(second + file) == FileIndex(first + file), !denied && !c.withoutLinks);
        }
        DeleteTree(root);
    }
}

// What the file system answers decides whether a folder's rights can be kept: a
// volume without persistent rights (FAT, exFAT) keeps none, and a share may refuse
// them; a folder whose rights cannot be read is another account's.
TEST(FolderRights, WhatTheFileSystemAnswersMeans)
{
    const DWORD ntfs = FILE_CASE_SENSITIVE_SEARCH | FILE_CASE_PRESERVED_NAMES | FILE_UNICODE_ON_DISK |
                       FILE_PERSISTENT_ACLS | FILE_FILE_COMPRESSION | FILE_NAMED_STREAMS;
    const struct {
        const char* name;
        std::optional<DWORD> flags;
        bool keeps;
    } volumes[] = {
        {"NTFS", ntfs, true},
        {"Wine's drive", FILE_CASE_PRESERVED_NAMES | FILE_PERSISTENT_ACLS, true},
        {"FAT32", FILE_CASE_PRESERVED_NAMES | FILE_UNICODE_ON_DISK, false},
        {"exFAT", FILE_CASE_PRESERVED_NAMES | FILE_UNICODE_ON_DISK | FILE_SUPPORTS_ENCRYPTION, false},
        {"a volume that cannot be asked", std::nullopt, true},
    };
    for (const auto& v : volumes) EXPECT_EQ(VolumeKeepsRights(v.flags), v.keeps) << v.name;

    const struct {
        DWORD error;
        bool reading;
        Rights meaning;
    } errors[] = {
        {ERROR_NOT_SUPPORTED, true, Rights::Refused},      {ERROR_NOT_SUPPORTED, false, Rights::Refused},
        {ERROR_INVALID_FUNCTION, true, Rights::Refused},   {ERROR_INVALID_FUNCTION, false, Rights::Refused},
        {ERROR_ACCESS_DENIED, true, Rights::OthersFolder}, {ERROR_ACCESS_DENIED, false, Rights::Refused},
        {ERROR_FILE_NOT_FOUND, true, Rights::Failed},      {ERROR_SHARING_VIOLATION, false, Rights::Failed},
    };
    for (const auto& e : errors)
        EXPECT_EQ(RightsError(e.error, e.reading), e.meaning) << e.error << (e.reading ? " reading" : " setting");
}

// A copy's folder is private, whether it is made or met, before the first file is
// written into it; the folder the copies go into keeps the rights it has.
TEST_F(FolderOps, ACopyFolderIsPrivateBeforeAFileIsWrittenIntoIt)
{
    const std::wstring shared = L"D:(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1301bf;;;BU)(A;OICI;0x1200a9;;;WD)";
    std::string source = m_root + "\\src\\Docs";
    MakeFolders(source + "\\Sub");
    WriteBytes(source + "\\a.txt", "a");
    WriteBytes(source + "\\Sub\\b.txt", "b");
    for (bool met : {false, true}) {
        SCOPED_TRACE(met ? "met" : "made");
        KeptRights rights;
        std::string destination = m_root + (met ? "\\met" : "\\made");
        MakeFolders(destination);
        rights.Give(destination, shared);
        if (met) {
            // A copy of an earlier version, which took the shared rights.
            MakeFolders(destination + "\\Docs");
            WriteBytes(destination + "\\Docs\\a.txt", "old");
        }
        // The copying threads write at the same time: the first to come looks.
        std::vector<std::wstring> atFirstWrite;
        std::mutex first;
        TestSeams().copyFile = [&](const wchar_t* from, const wchar_t* to, BOOL failIfExists) {
            {
                std::lock_guard<std::mutex> lock(first);
                if (atFirstWrite.empty()) atFirstWrite.push_back(rights.Of(destination + "\\Docs"));
            }
            return ::CopyFileW(from, to, failIfExists);
        };
        RunReport report;
        int done = UpdateFolder({source}, destination, &report);
        TestSeams().copyFile = nullptr;
        EXPECT_EQ(done, 1);
        ASSERT_EQ(atFirstWrite.size(), 1u);
        EXPECT_EQ(atFirstWrite[0], PrivateRights());
        EXPECT_EQ(rights.Of(destination + "\\Docs\\Sub\\b.txt"), PrivateRights(false));
        EXPECT_EQ(rights.Of(destination), shared);
        EXPECT_EQ(rights.Sets(destination), 0);
        EXPECT_TRUE(report.Items().empty());

        // Already private, the copy's rights are read and not set again.
        WriteBytes(source + "\\a.txt", met ? "new" : "newer");
        EXPECT_EQ(UpdateFolder({source}, destination, &report), 1);
        EXPECT_EQ(rights.Sets(destination + "\\Docs"), 1);
        EXPECT_EQ(ReadBytes(destination + "\\Docs\\a.txt"), met ? "new" : "newer");
    }
}

// The exclusion list's wildcards stay within one part of a path, and letters compare
// as the file system compares names.
TEST(Exclusions, WildcardsMatchWithinAPartAndFoldCaseAsNames)
{
    struct Case {
        const wchar_t* pattern;
        const wchar_t* text;
        bool matches;
    };
    const Case cases[] = {
        {L"~$*", L"~$見積.xlsx", true},
        {L"~$*", L"見積.xlsx", false},
        {L"~$*", L"~$", true},
        {L"*.tmp", L"a.tmp", true},
        {L"*.tmp", L".tmp", true},
        {L"*.tmp", L"a.tmp.txt", false},
        {L"*.tmp*", L"a.tmp.txt", true},
        {L"a*b*c", L"aXbYbZc", true},
        {L"a*b*c", L"aXbYbZ", false},
        {L"a**c", L"abc", true},
        {L"?.txt", L"a.txt", true},
        {L"?.txt", L"見.txt", true},
        {L"?.txt", L"ab.txt", false},
        {L"?.txt", L".txt", false},
        {L"?.txt", L"\U00020BB7.txt", true},  // a character beyond 16 bits is one
        {L"??.txt", L"\U00020BB7.txt", false},
        {L"Thumbs.db", L"THUMBS.DB", true},
        {L"thumbs.db", L"Thumbs.db", true},
        {L"Thumbs.db", L"Thumbs.db.bak", false},
        {L"ＡＢＣ*", L"ａｂｃ.txt", true},  // full-width letters fold too
        {L"ａｂｃ", L"abc", false},         // but stay full width
        {L"äpfel", L"ÄPFEL", true},
        {L"*", L"", true},
        {L"?", L"", false},
        {L"*", L"a\\b", false},  // no wildcard reaches over a backslash
        {L"a*c", L"ab\\c", false},
        {L"a?c", L"a\\c", false},
        {L"a\\*", L"a\\b", true},
        {L"a\\*", L"a\\b\\c", false},
        {L"*\\b", L"x\\b", true},
        {L"a*\\c", L"ab\\c", true},
        {L"プロジェクト\\build", L"ぷろじぇくと\\build", false},
        {L"プロジェクト\\build", L"プロジェクト\\BUILD", true},
        // Wildcards as Windows reads them: `*.*` is every name, `*.` a name without
        // an extension, `x.*` x with any extension or none.
        {L"*.*", L"Makefile", true},
        {L"*.*", L"a.txt", true},
        {L"*.", L"Makefile", true},
        {L"*.", L"a.txt", false},
        {L"*.", L".profile", false},
        {L"readme.*", L"README", true},
        {L"readme.*", L"readme.md", true},
        {L"readme.*", L"readme2", false},
        {L"readme.", L"readme", true},
        {L"*.*\\obj", L"app\\obj", true},
        {L"*.\\obj", L"app.x\\obj", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Ansi(c.pattern) + " / " + Ansi(c.text));
        EXPECT_EQ(MatchesPattern(c.pattern, c.text), c.matches);
    }
}

// A trailing backslash names folders only; a pattern without a backslash names an
// item at any depth, one with a backslash inside (or a leading one) a path from the
// top of the listed folder.
TEST(Exclusions, PatternsNameFoldersOnlyNamesAtAnyDepthOrPathsFromTheTop)
{
    struct Case {
        const char* line;
        const wchar_t* folder;  // below the top of the listed folder
        const wchar_t* name;
        bool isFolder;
        bool excluded;
    };
    const Case cases[] = {
        {"Thumbs.db", L"", L"thumbs.db", false, true},
        {"Thumbs.db", L"写真\\2024", L"Thumbs.db", false, true},
        {"Thumbs.db", L"", L"Thumbs.db", true, true},
        {"$RECYCLE.BIN\\", L"", L"$Recycle.Bin", true, true},
        {"$RECYCLE.BIN\\", L"", L"$Recycle.Bin", false, false},
        {"build\\", L"a\\b", L"build", true, true},
        {"プロジェクト\\build\\", L"プロジェクト", L"build", true, true},
        {"プロジェクト\\build\\", L"プロジェクト", L"build", false, false},
        {"プロジェクト\\build\\", L"", L"build", true, false},
        {"プロジェクト\\build\\", L"他\\プロジェクト", L"build", true, false},
        {"プロジェクト\\build\\", L"プロジェクト\\build", L"build", true, false},
        {"プロジェクト\\build", L"プロジェクト", L"build", false, true},
        {"プロジェクト/build/", L"プロジェクト", L"build", true, true},
        {"\\Thumbs.db", L"", L"Thumbs.db", false, true},
        {"\\Thumbs.db", L"写真", L"Thumbs.db", false, false},
        {"*\\obj\\", L"app", L"obj", true, true},
        {"*\\obj\\", L"app\\sub", L"obj", true, false},
        {"*.tmp \t", L"", L"a.tmp", false, true},
        {"ｔｍｐ\\", L"", L"ＴＭＰ", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.line) + " / " + Ansi(c.folder) + " / " + Ansi(c.name));
        Exclusions exclusions({c.line});
        EXPECT_FALSE(exclusions.Empty());
        EXPECT_EQ(exclusions.Excludes(c.folder, c.name, c.isFolder), c.excluded);
    }
    EXPECT_TRUE(Exclusions().Empty());
    EXPECT_TRUE(Exclusions({"\\", "/"}).Empty());  // they name nothing
    EXPECT_FALSE(Exclusions({"\\", "*.tmp"}).Excludes(L"", L"a.txt", false));
}

// What the list names is left alone on both sides, however deep, in two runs into
// one generation: never copied nor entered (a held file makes no failure, a link
// inside is not reported), counted once (a folder whatever it holds, a name however
// many listed folders hold it), and never removed from the copy, while what no
// source has any more and nothing excludes goes.
TEST_F(FolderOps, ExcludedItemsAreLeftAloneOnBothSides)
{
    std::string a = m_root + "\\A\\資料", b = m_root + "\\B\\資料";
    MakeFolders(a + "\\cache\\deep");
    MakeFolders(b);
    WriteBytes(a + "\\a.txt", "a");
    WriteBytes(a + "\\~$見積.xlsx", "owner");
    WriteBytes(a + "\\Thumbs.db", "thumbs A");
    WriteBytes(b + "\\thumbs.db", "thumbs B");
    WriteBytes(a + "\\cache\\c1", "1");
    WriteBytes(a + "\\cache\\deep\\c2", "2");
    MakeFolderLink(a + "\\cache", "loop", "..");
    MakeFolders(a + "\\プロジェクト\\build");
    WriteBytes(a + "\\プロジェクト\\build\\o.obj", "obj");
    WriteBytes(a + "\\プロジェクト\\main.c", "main");
    MakeFolders(a + "\\他\\プロジェクト\\build");
    WriteBytes(a + "\\他\\プロジェクト\\build\\keep.obj", "keep");
    MakeFolders(a + "\\build");
    WriteBytes(a + "\\build\\keep.txt", "keep");
    MakeFolderLink(a, "~$link", "build");
    Exclusions exclusions({"~$*", "Thumbs.db", "cache\\", "プロジェクト\\build\\"});
    HANDLE held = ::CreateFileA((a + "\\~$見積.xlsx").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    std::string run = m_root + "\\BackUpA", copy = run + "\\資料";
    const std::map<std::wstring, std::string> copied = {
        {L"\\a.txt", "a"},
        {L"\\build", "folder"},
        {L"\\build\\keep.txt", "keep"},
        {L"\\他", "folder"},
        {L"\\他\\プロジェクト", "folder"},
        {L"\\他\\プロジェクト\\build", "folder"},
        {L"\\他\\プロジェクト\\build\\keep.obj", "keep"},
        {L"\\プロジェクト", "folder"},
        {L"\\プロジェクト\\main.c", "main"},
    };

    RunReport first;
    EXPECT_EQ(UpdateFolder({a, b}, run, &first, kFolderOpThreads, exclusions), 1);
    EXPECT_EQ(Listing(W(copy), Detail::Bytes), copied);
    RunReport::Counts counts = first.GetCounts();
    EXPECT_EQ(counts.excluded, 5u);  // ~$見積.xlsx, ~$link, Thumbs.db, cache, プロジェクト\build
    EXPECT_EQ(counts.skipped, 0u);
    EXPECT_EQ(counts.failed, 0u);
    EXPECT_TRUE(first.Items().empty());

    // What an earlier run copied before the list named it stays, as it was.
    MakeFolders(copy + "\\cache");
    WriteBytes(copy + "\\cache\\old", "old");
    WriteBytes(copy + "\\THUMBS.DB", "old thumbs");
    MakeFolders(copy + "\\プロジェクト\\build");
    WriteBytes(copy + "\\プロジェクト\\build\\o.obj", "old obj");
    WriteBytes(copy + "\\gone.txt", "gone");
    WriteBytes(a + "\\a.txt", "a, edited");
    RunReport second;
    EXPECT_EQ(UpdateFolder({a, b}, run, &second, kFolderOpThreads, exclusions), 1);
    ::CloseHandle(held);
    std::map<std::wstring, std::string> kept = copied;
    kept[L"\\a.txt"] = "a, edited";
    kept[L"\\cache"] = "folder";
    kept[L"\\cache\\old"] = "old";
    kept[L"\\THUMBS.DB"] = "old thumbs";
    kept[L"\\プロジェクト\\build"] = "folder";
    kept[L"\\プロジェクト\\build\\o.obj"] = "old obj";
    EXPECT_EQ(Listing(W(copy), Detail::Bytes), kept);
    EXPECT_EQ(second.GetCounts().removed, 1u);  // gone.txt
    EXPECT_EQ(second.GetCounts().excluded, 5u);
    RemoveFolderLink(a + "\\cache", "loop");
    RemoveFolderLink(a, "~$link");
}

// A manual backup onto an earlier copy with exclusions: the shell, which would copy
// what is excluded, is not asked; the copy is brought up to date and nothing of it
// is removed: not what the source no longer has, not what is excluded, and not a
// folder where the source now has a file, which fails instead.
TEST_F(FolderOps, ACopyOntoAnEarlierOneWithExclusionsLeavesThemOutAndRemovesNothing)
{
    std::string source = m_root + "\\Docs", copy = m_root + "\\dest\\Docs";
    MakeFolders(source + "\\sub");
    WriteBytes(source + "\\changed.txt", "new bytes");
    WriteBytes(source + "\\same.txt", "same");
    WriteBytes(source + "\\sub\\new.txt", "new");
    WriteBytes(source + "\\desktop.ini", "ini");
    WriteBytes(source + "\\x", "file now");
    MakeFolders(copy + "\\sub");
    MakeFolders(copy + "\\x");
    WriteBytes(copy + "\\x\\inside.txt", "inside");
    WriteBytes(copy + "\\changed.txt", "old");
    ASSERT_TRUE(::CopyFileA((source + "\\same.txt").c_str(), (copy + "\\same.txt").c_str(), FALSE));
    WriteBytes(copy + "\\only in copy.txt", "kept");
    WriteBytes(copy + "\\Desktop.ini", "old ini");
    ULONGLONG same = FileIndex(copy + "\\same.txt");

    RunReport report;
    int questions = 0;
    int result = CopyAnswering(
        [&] { return CopyFolder(source, m_root + "\\dest", &report, kFolderOpThreads, Exclusions(DefaultExcludes())); },
        IDNO, questions);
    EXPECT_EQ(questions, 0);
    EXPECT_EQ(result, 0);  // x
    EXPECT_EQ(Listing(W(copy), Detail::Bytes), (std::map<std::wstring, std::string>{
                                                   {L"\\changed.txt", "new bytes"},
                                                   {L"\\same.txt", "same"},
                                                   {L"\\sub", "folder"},
                                                   {L"\\sub\\new.txt", "new"},
                                                   {L"\\x", "folder"},
                                                   {L"\\x\\inside.txt", "inside"},
                                                   {L"\\only in copy.txt", "kept"},
                                                   {L"\\Desktop.ini", "old ini"},
                                               }));
    EXPECT_EQ(FileIndex(copy + "\\same.txt"), same);
    EXPECT_EQ(FailedPaths(report), std::vector<std::wstring>{Widen(copy + "\\x")});
    RunReport::Counts counts = report.GetCounts();
    EXPECT_EQ(counts.removed, 0u);
    EXPECT_EQ(counts.excluded, 1u);
    EXPECT_EQ(counts.kept, 1u);
}

TEST(CheckChoice, TheWalksOrderPutsAFoldersFilesBeforeItsSubfolders)
{
    const struct {
        const wchar_t* a;
        const wchar_t* b;
        bool before;
    } cases[] = {
        {L"a.txt", L"b.txt", true},
        {L"b.txt", L"a.txt", false},
        {L"z.txt", L"a\\x.txt", true},  // a file of the top before anything in a folder
        {L"a\\x.txt", L"z.txt", false},
        {L"sub\\z.txt", L"sub\\deep\\a.txt", true},
        {L"sub\\deep\\a.txt", L"sub\\deep\\b.txt", true},
        {L"a\\x.txt", L"b\\a.txt", true},
        {L"A.TXT", L"a.txt", false},  // one name, as the file system compares names
        {L"a.txt", L"A.TXT", false},
        {L"資料\\見積.xlsx", L"資料\\報告\\a.txt", true},
    };
    for (const auto& c : cases) EXPECT_EQ(WalkOrderBefore(c.a, c.b), c.before) << Ansi(c.a) << " / " << Ansi(c.b);
}

// Each run reads at least a hundred of a destination's contents and one in a hundred;
// never more bytes than its budget but for one large content read alone.
TEST(CheckChoice, ARunReadsItsShareWithinItsBudget)
{
    const struct {
        size_t count, share;
    } shares[] = {{0, 0}, {40, 40}, {100, 100}, {250, 100}, {20000, 200}, {20001, 201}};
    for (const auto& c : shares) EXPECT_EQ(CheckShareOf(c.count), c.share) << c.count;

    const ULONGLONG MB = 1 << 20;
    const struct {
        const char* name;
        size_t count;
        ULONGLONG size;
        ULONGLONG budget;
        size_t chosen;
        ULONGLONG budgetAfter;
    } cases[] = {
        {"all within the budget", 100, 1, kCheckRunBytes, 100, kCheckRunBytes - 100},
        {"no more bytes than the budget", 100, 10 * MB, kCheckRunBytes, 25, 6 * MB},
        {"what is left of a budget", 100, 10 * MB, 35 * MB, 3, 5 * MB},
        {"a large content alone by a run that read nothing yet", 100, 300 * MB, kCheckRunBytes, 1, 0},
        {"but not after others", 100, 300 * MB, kCheckRunBytes - 1, 0, kCheckRunBytes - 1},
        {"nothing to read", 0, 1, kCheckRunBytes, 0, kCheckRunBytes},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ULONGLONG budget = c.budget;
        EXPECT_EQ(ChooseChecked(std::vector<ULONGLONG>(c.count, c.size), budget), c.chosen);
        EXPECT_EQ(budget, c.budgetAfter);
    }
}

// What a run's check reads back, by the hashes the catalog recorded: a copy damaged at
// its size and write time is named and replaced by a new file; a good copy whose source
// changed under its size and time is kept and the source named; what the run wrote
// anew, or removed, is not read.
TEST_F(FolderOps, TheCheckReplacesADamagedCopyAndKeepsOneWhoseSourceChangedUnderItsTime)
{
    std::string source = m_root + "\\src\\資料", run = m_root + "\\BackUpA";
    MakeFolders(source + "\\報告");
    const char* const names[] = {"damaged.txt", "good.txt", "changed.txt", "gone.txt", "under.txt", "報告\\both.txt"};
    for (const char* name : names) WriteBytes(source + "\\" + name, "bytes of " + std::string(name));
    std::string copy = run + "\\資料";
    ASSERT_EQ(UpdateFolder({source}, run), 1);
    ASSERT_TRUE(CatalogueBackups(m_root));

    DamageKeepingTime(copy + "\\damaged.txt", "BYTES OF DAMAGED.TXT");
    ULONGLONG damagedFile = FileIndex(copy + "\\damaged.txt");
    DamageKeepingTime(source + "\\under.txt", "BYTES OF UNDER.TXT");
    Sleep(20);  // a later write time
    WriteBytes(source + "\\changed.txt", "BYTES OF CHANGED.TXT");
    ::DeleteFileA((source + "\\gone.txt").c_str());
    // Both sides changed, the source with a new time: the run copies it anew.
    DamageKeepingTime(copy + "\\報告\\both.txt", "BYTES OF 報告\\BOTH.TXT");
    WriteBytes(source + "\\報告\\both.txt", "other of 報告\\both.txt");
    RunCopies walked{{WalkedCopy()}};
    ASSERT_EQ(UpdateFolder({source}, run, nullptr, kFolderOpThreads, Exclusions(), &walked.copies[0]), 1);
    std::map<std::wstring, Sha256> written = walked.copies[0].hashes;
    ASSERT_EQ(written.size(), 2u);

    RunReport report;
    long long place = 0;
    CheckTally tally = CheckRunCopies(walked, m_root, m_root + "\\Data", run, false, report, kFolderOpThreads, place);
    EXPECT_EQ(tally.read, 3u);
    EXPECT_EQ(tally.damaged, 1u);
    EXPECT_EQ(tally.sourceChanged, 1u);
    EXPECT_EQ(ReadBytes(copy + "\\damaged.txt"), "bytes of damaged.txt");
    EXPECT_NE(FileIndex(copy + "\\damaged.txt"), damagedFile);
    EXPECT_EQ(ReadBytes(copy + "\\under.txt"), "bytes of under.txt");
    EXPECT_EQ(ReadBytes(copy + "\\changed.txt"), "BYTES OF CHANGED.TXT");
    EXPECT_EQ(ReadBytes(copy + "\\報告\\both.txt"), "other of 報告\\both.txt");
    std::vector<RunReport::Item> items = report.Items();
    std::sort(items.begin(), items.end(), [](const RunReport::Item& a, const RunReport::Item& b) { return a.path < b.path; });
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].kind, RunReport::Kind::Failed);
    EXPECT_EQ(PlainPath(items[0].path), Widen(copy + "\\damaged.txt"));
    EXPECT_EQ(items[0].why, L"コピーの内容が元のファイルと違います（保存先のディスクの不具合の恐れ）");
    EXPECT_EQ(items[1].kind, RunReport::Kind::Failed);
    EXPECT_EQ(PlainPath(items[1].path), Widen(source + "\\under.txt"));
    EXPECT_EQ(items[1].why, L"元のファイルの内容が、更新日時を変えずに変わっています（元のディスクの不具合の恐れ）");
    EXPECT_EQ(report.GetCounts().damaged, 1u);
    // What the run wrote is known; the copy made anew is added.
    written[L"damaged.txt"] = HashOf("bytes of damaged.txt");
    EXPECT_EQ(walked.copies[0].hashes, written);
}

// Which errors met on a copy find it damaged: only a read of a copy that opened. One
// that will not open is not judged, a held one waits for a later check, and a share
// or device gone away ends the check.
TEST(CopyCheckRules, OnlyAFailedReadOfAnOpenedCopyIsDamage)
{
    const DWORD kVirusInfected = 225, kCloudProviderNotRunning = 362;
    const struct {
        const char* name;
        DWORD error;
        bool opened;
        ReadState state;
    } cases[] = {
        {"its rights refuse it", ERROR_ACCESS_DENIED, false, ReadState::Unopened},
        {"an antivirus refuses it", kVirusInfected, false, ReadState::Unopened},
        {"its cloud provider is not running", kCloudProviderNotRunning, false, ReadState::Unopened},
        {"the file system refuses its name", ERROR_INVALID_NAME, false, ReadState::Unopened},
        {"it is gone", ERROR_FILE_NOT_FOUND, false, ReadState::NotJudged},
        {"its folder is gone", ERROR_PATH_NOT_FOUND, false, ReadState::NotJudged},
        {"another program holds it", ERROR_SHARING_VIOLATION, false, ReadState::NotJudged},
        {"another program locked a part of it", ERROR_LOCK_VIOLATION, true, ReadState::NotJudged},
        {"the NAS went to sleep", ERROR_NETNAME_DELETED, false, ReadState::OutOfReach},
        {"the NAS went to sleep while it was read", ERROR_NETNAME_DELETED, true, ReadState::OutOfReach},
        {"the share is gone", ERROR_BAD_NETPATH, false, ReadState::OutOfReach},
        {"the network is down", ERROR_NETWORK_UNREACHABLE, false, ReadState::OutOfReach},
        {"the server does not answer", ERROR_SEM_TIMEOUT, true, ReadState::OutOfReach},
        {"the USB disk was taken away", ERROR_NOT_READY, true, ReadState::OutOfReach},
        {"a bad sector", ERROR_CRC, true, ReadState::Unreadable},
        {"a device error", ERROR_IO_DEVICE, true, ReadState::Unreadable},
        {"a read refused after the open", ERROR_ACCESS_DENIED, true, ReadState::Unreadable},
    };
    for (const auto& c : cases)
        EXPECT_EQ(static_cast<int>(CopyErrorState(c.error, c.opened)), static_cast<int>(c.state)) << c.name;
}

// A share or a device gone away, whatever file was asked for; not a refusal of rights.
TEST(CopyCheckRules, ErrorsOfAShareOrDeviceGoneAway)
{
    const struct {
        DWORD error;
        bool gone;
    } cases[] = {
        {ERROR_NETNAME_DELETED, true},     {ERROR_BAD_NETPATH, true},       {ERROR_BAD_NET_NAME, true},
        {ERROR_UNEXP_NET_ERR, true},       {ERROR_NETWORK_UNREACHABLE, true}, {ERROR_HOST_UNREACHABLE, true},
        {ERROR_DEV_NOT_EXIST, true},       {ERROR_SEM_TIMEOUT, true},       {ERROR_NOT_READY, true},
        {ERROR_DEVICE_NOT_CONNECTED, true}, {ERROR_CONNECTION_ABORTED, true}, {ERROR_NO_NETWORK, true},
        {ERROR_ACCESS_DENIED, false},      {ERROR_NETWORK_ACCESS_DENIED, false}, {ERROR_LOGON_FAILURE, false},
        {ERROR_FILE_NOT_FOUND, false},     {ERROR_SHARING_VIOLATION, false}, {ERROR_CRC, false},
        {ERROR_DISK_FULL, false},          {0, false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsOutOfReach(c.error), c.gone) << c.error;
}

// What marks a file that reading would fetch from the cloud: not a file kept on the
// disk, pinned or not.
TEST(CopyCheckRules, AFileKeptOnlineOnlyIsKnownByItsAttributes)
{
    const DWORD kPinned = 0x00080000, kUnpinned = 0x00100000, kRecallOnOpen = 0x00040000,
                kRecallOnDataAccess = 0x00400000;
    const struct {
        DWORD attributes;
        bool online;
    } cases[] = {
        {FILE_ATTRIBUTE_ARCHIVE, false},
        {FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_REPARSE_POINT | kPinned, false},
        {FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_REPARSE_POINT | kUnpinned, false},
        {FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_REPARSE_POINT | kUnpinned | kRecallOnDataAccess, true},
        {FILE_ATTRIBUTE_REPARSE_POINT | kRecallOnOpen, true},
        {FILE_ATTRIBUTE_OFFLINE, true},
        {INVALID_FILE_ATTRIBUTES, false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsOnlineOnly(c.attributes), c.online) << std::hex << c.attributes;
}

// The run's check calls no copy damaged that it could not read: a file kept online
// only (source or copy) is never opened, a copy that will not open is noted, and a
// share gone away ends the check of every copy with one note.
TEST_F(FolderOps, TheRunsCheckCallsNoCopyDamagedThatItCouldNotRead)
{
    const DWORD kRecallOnOpen = 0x00040000, kRecallOnDataAccess = 0x00400000, kVirusInfected = 225;
    enum class Side { Source, Copy };
    const struct {
        const char* name;
        Side side;
        DWORD marks;  // the walk's listings show these on that side's files
        DWORD error;  // every open of a copy fails so
        size_t notes;
        std::wstring why;
    } cases[] = {
        {"sources online only", Side::Source, kRecallOnDataAccess, 0, 4, kOnlineOnlyText},
        {"copies online only", Side::Copy, kRecallOnOpen, 0, 4, kOnlineOnlyText},
        {"copies in offline storage", Side::Copy, FILE_ATTRIBUTE_OFFLINE, 0, 4, kOnlineOnlyText},
        {"copies their rights refuse", Side::Copy, 0, ERROR_ACCESS_DENIED, 4,
         WithSystemMessage(kCopyUnopenedText, ERROR_ACCESS_DENIED)},
        {"copies an antivirus refuses", Side::Copy, 0, kVirusInfected, 4,
         WithSystemMessage(kCopyUnopenedText, kVirusInfected)},
        {"a NAS gone to sleep", Side::Copy, 0, ERROR_NETNAME_DELETED, 1,
         WithSystemMessage(kOutOfReachText, ERROR_NETNAME_DELETED)},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClearProfile();
        const std::string top = m_root + "\\" + std::to_string(++round), run = top + "\\BackUpA";
        RunCopies copies;
        const char* const names[] = {"資料", "写真"};
        for (const char* name : names) {
            const std::string source = top + "\\src\\" + name;
            MakeFolders(source);
            for (const char* file : {"a.txt", "b.txt"})
                WriteBytes(source + "\\" + file, std::string("bytes of ") + name + file);
            ASSERT_EQ(UpdateFolder({source}, run), 1);
        }
        ASSERT_TRUE(CatalogueBackups(top));
        for (const char* name : names) {
            const std::string source = top + "\\src\\" + name;
            for (const char* file : {"a.txt", "b.txt"})
                DamageKeepingTime(run + "\\" + name + "\\" + file, std::string("BYTES OF ") + name + file);
            // The run that is checked: its walk sees the marks.
            const std::wstring marked = W(c.side == Side::Source ? source : run);
            TestSeams().listedEntry = [&](const std::wstring& path, WIN32_FIND_DATAW& entry) {
                if (path.compare(0, marked.size(), marked) == 0 && !(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                    entry.dwFileAttributes |= c.marks;
            };
            copies.copies.emplace_back();
            ASSERT_EQ(UpdateFolder({source}, run, nullptr, kFolderOpThreads, Exclusions(), &copies.copies.back()), 1);
            TestSeams().listedEntry = nullptr;
        }
        SeenOpens opens(W(run), c.error);
        RunReport report;
        // One thread: a share gone away is met before any other copy is asked for.
        long long place = 0;
        EXPECT_EQ(CheckRunCopies(copies, top, top + "\\Data", run, false, report, 1, place).damaged, 0u);

        std::vector<RunReport::Item> items = report.Items();
        EXPECT_EQ(items.size(), c.notes);
        for (const RunReport::Item& item : items) {
            EXPECT_EQ(item.kind, RunReport::Kind::Notice);
            EXPECT_EQ(item.why, c.why);
        }
        EXPECT_EQ(report.GetCounts().failed, 0u);
        if (c.marks) {
            EXPECT_EQ(opens.Below(W(top)), 0u);
        }
        // A share gone away is tried no further: no other copy is opened.
        if (c.notes == 1) {
            EXPECT_EQ(opens.Below(W(run)), 1u);
        }
        for (const char* name : names)
            for (const char* file : {"a.txt", "b.txt"})
                EXPECT_EQ(ReadBytes(run + "\\" + name + "\\" + file), std::string("BYTES OF ") + name + file);
    }
}

// While a check reads a copy and its source, a run may put a new copy in the copy's
// place, rename it or remove it, and a program may write into either.
TEST_F(FolderOps, ACheckLeavesWhatItReadsToARunAndToOtherPrograms)
{
    const std::wstring source = W(m_root + "\\source.txt"), copy = W(m_root + "\\copy.txt"),
                       newer = W(m_root + "\\newer.txt");
    const struct {
        const char* name;
        std::function<bool(const std::wstring&)> act;
    } acts[] = {
        {"a new file put in its place", [&](const std::wstring& path) { return CopyIntoPlace(newer, path, true, FILE_ATTRIBUTE_ARCHIVE); }},
        {"renamed", [](const std::wstring& path) { return ::MoveFileW(path.c_str(), (path + L".old").c_str()) != 0; }},
        {"removed", [](const std::wstring& path) { return ::DeleteFileW(path.c_str()) != 0; }},
        {"written into by a program that shares reading", [](const std::wstring& path) {
             HANDLE h = ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
             if (h == INVALID_HANDLE_VALUE) return false;
             DWORD done = 0;
             bool written = ::WriteFile(h, "X", 1, &done, nullptr) != 0;
             ::CloseHandle(h);
             return written;
         }},
    };
    for (const auto& a : acts)
        for (const std::wstring* held : {&source, &copy}) {
            SCOPED_TRACE(std::string(a.name) + (held == &copy ? ", the copy" : ", the source"));
            for (const std::wstring* path : {&source, &copy, &newer}) {
                ::DeleteFileW((*path + L".old").c_str());
                WriteFileW(*path, path == &newer ? "newer bytes" : "the same bytes");
            }
            bool acted = false, done = false;
            DWORD error = 0;
            TestSeams().openToRead = [&](const wchar_t* path, DWORD share, DWORD flags) {
                HANDLE h = ::CreateFileW(path, GENERIC_READ, share, nullptr, OPEN_EXISTING, flags, nullptr);
                if (h != INVALID_HANDLE_VALUE && path == *held && !done) {
                    done = true;
                    acted = a.act(path);
                    error = ::GetLastError();
                }
                return h;
            };
            // The source as the copy was made of it: both are read.
            WriteTimeAfter(source, copy, 0);
            WIN32_FILE_ATTRIBUTE_DATA data;
            ASSERT_TRUE(::GetFileAttributesExW(copy.c_str(), GetFileExInfoStandard, &data));
            CopyChecker checker(TimeKeepingAt(W(m_root)));
            checker.Read(copy, StampOf(data), HashOf("the same bytes"), source);
            TestSeams().openToRead = nullptr;
            EXPECT_TRUE(done);
            EXPECT_TRUE(acted) << error;
        }
}
