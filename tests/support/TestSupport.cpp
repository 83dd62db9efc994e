/*
 * Supplies what the tests stand on: folders and files of their own, text conversion, message
 * pumping, replacements for system calls and a fixture that runs the real dialog. The replacements
 * share one pattern: the constructor puts a lambda into TestSeams() and the destructor empties the
 * seam, so two objects on one seam would displace each other. Their lambdas hold this, so the
 * object must outlive the calls. The fixture points the data folder and the profile at places of
 * the test's own before the dialog opens, and ends the dialog's background work before it frees
 * the dialog.
 */
#include "tests/support/TestSupport.h"
#include <algorithm>
#include "settings/Profile.h"
#include "engine/FolderOps.h"
#include "catalog/Cataloguer.h"
#include "runs/RunCatalog.h"
#include "platform/StdioFile.h"
#include "platform/WideText.h"
#include <shlobj.h>
#include <shellapi.h>
#include <atomic>
#include <cstring>

namespace test {

// Built on the first call and shared from then on, so the names that TempRoot, ClearProfile and
// main derive from it agree.
CWinApp& App()
{
    static CWinApp app;
    return app;
}

namespace {

std::string TempRoot()
{
    char temp[MAX_PATH] = {};
    ::GetTempPathA(MAX_PATH, temp);
    std::string root = std::string(temp) + "kuraban-" + App().m_strAppName;
    ::CreateDirectoryA(root.c_str(), nullptr);
    return root;
}

}  // namespace

void DeleteTree(const std::string& path)
{
    // Also ends the call early for FreshFolder when the folder was never made.
    if (!Exists(path)) return;
    // RemoveDirectoryA removes only an empty folder, so the contents have to go first.
    EmptyFolder(path);
    ::RemoveDirectoryA(path.c_str());
}

std::string FreshFolder(const std::string& name)
{
    std::string path = TempRoot() + "\\" + name;
    DeleteTree(path);
    ::CreateDirectoryA(path.c_str(), nullptr);
    return path;
}

bool Exists(const std::string& path)
{
    return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool IsFolder(const std::string& path)
{
    DWORD attributes = ::GetFileAttributesA(path.c_str());
    // INVALID_FILE_ATTRIBUTES has all bits set, the directory bit among them; without the first
    // test a missing path would count as a folder.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::string ReadBytes(const std::string& path)
{
    return ReadBytes(Widen(path));
}

ULONGLONG FileIndex(const std::wstring& path)
{
    // Asks for no access rights, which is enough to query the file's identity.
    // FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a folder, and without
    // FILE_FLAG_OPEN_REPARSE_POINT a link is followed to its target.
    HANDLE file = ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 0;
    BY_HANDLE_FILE_INFORMATION info = {};
    ::GetFileInformationByHandle(file, &info);
    ::CloseHandle(file);
    // Joins the two halves: high 1 and low 2 give 0x100000002. The index tells files apart within
    // one volume only.
    return (static_cast<ULONGLONG>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
}

ULONGLONG FileIndex(const std::string& path)
{
    return FileIndex(Widen(path));
}

void MakeFolderLinkTo(const std::string& link, const std::string& target)
{
    using UnixName = char*(CDECL*)(const wchar_t*);
    // Only Wine's kernel32 exports this function, so the pointer is null on Windows, and that
    // chooses between mklink and ln below.
    auto unixName = reinterpret_cast<UnixName>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    // mklink takes the link first and the target second; ln below takes them the other way round.
    std::wstring command = L"cmd /c mklink /J \"" + Widen(link) + L"\" \"" + Widen(target) + L"\"";
    if (unixName) {
        auto unixPath = [&](const std::string& path) {
            char* name = unixName(Widen(path).c_str());
            std::wstring text = name ? FromUtf8(name) : std::wstring();
            ::HeapFree(::GetProcessHeap(), 0, name);
            return L"\"" + text + L"\"";
        };
        // -T: were the link there already, ln would make another inside it, in the target.
        command = L"Z:\\bin\\ln -sT " + unixPath(target) + L" " + unixPath(link);
    }
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process;
    // CreateProcessW may write into the command line, so it gets the string's own buffer and not a
    // constant.
    ASSERT_TRUE(::CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                                 &startup, &process));
    ::WaitForSingleObject(process.hProcess, 10000);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    // Wine hands a program of the machine to the system and does not wait for its end.
    for (int i = 0; i < 200 && !IsFolder(link); ++i) ::Sleep(50);
    // The loop above gives up after 200 sleeps of 50 ms, about 10 seconds, so a link that was
    // never made fails here with its path.
    ASSERT_TRUE(IsFolder(link)) << link;
}

// Takes the write time before writing and sets it back afterwards, since the write itself would
// move it. The size is checked before a byte is changed, and the file is read back at the end to
// prove that the damage reached it.
void DamageKeepingTime(const std::wstring& path, const std::string& bytes)
{
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                                nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << Ansi(path);
    FILETIME written;
    DWORD done = 0;
    ::GetFileTime(file, nullptr, nullptr, &written);
    ASSERT_EQ(::GetFileSize(file, nullptr), bytes.size()) << Ansi(path);
    ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr);
    ::SetFileTime(file, nullptr, nullptr, &written);
    ::CloseHandle(file);
    ASSERT_EQ(ReadBytes(path), bytes);
}

void DamageKeepingTime(const std::string& path, const std::string& bytes)
{
    DamageKeepingTime(Widen(path), bytes);
}

std::wstring FromUtf8(const std::string& bytes)
{
    // UTF-16 never needs more units than UTF-8 has bytes: a three-byte character takes one unit, a
    // four-byte one takes two. One unit per byte is therefore enough, and resize then cuts to the
    // length the call returns.
    std::wstring wide(bytes.size(), L'\0');
    wide.resize(::MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), &wide[0],
                                      static_cast<int>(wide.size())));
    return wide;
}

std::string Ansi(const std::wstring& text)
{
    // Two bytes per UTF-16 unit are what a double-byte code page needs at most; resize cuts the
    // rest.
    std::string ansi(text.size() * 2, '\0');
    ansi.resize(::WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &ansi[0],
                                      static_cast<int>(ansi.size()), nullptr, nullptr));
    return ansi;
}

std::string ReadBytes(const std::wstring& path)
{
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    // A missing file, or one that another handle holds open for writing, reads as empty, so
    // callers can't tell it from an empty file.
    if (file == INVALID_HANDLE_VALUE) return std::string();
    std::string bytes;
    char buf[4096];
    DWORD got = 0;
    while (::ReadFile(file, buf, sizeof(buf), &got, nullptr) && got) bytes.append(buf, got);
    ::CloseHandle(file);
    return bytes;
}

void WriteBytes(const std::string& path, const std::string& bytes)
{
    HANDLE file = ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
    DWORD written = 0;
    ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    ::CloseHandle(file);
}

std::vector<std::string> Lines(const std::string& bytes)
{
    std::vector<std::string> lines;
    std::string::size_type start = 0, end;
    // "a\r\n\r\nb" gives "a" and an empty line; "b" has no line end and is dropped, so a line
    // still being written is not counted.
    while ((end = bytes.find("\r\n", start)) != std::string::npos) {
        lines.push_back(bytes.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

void MakeFolders(const std::string& path)
{
    ::SHCreateDirectoryExA(nullptr, path.c_str(), nullptr);
}

SeenOpens::SeenOpens(const std::wstring& failing, DWORD error) : m_failing(failing), m_error(error)
{
    TestSeams().openToRead = [this](const wchar_t* path, DWORD share, DWORD flags) {
        {
            // The lock covers only the record, not the open itself, so opens on several threads
            // don't wait for one another.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_paths.push_back(path);
        }
        // A plain prefix match: "C:\a" also hits "C:\ab", and an empty m_failing hits every path.
        // The last error is set just before returning, as a real failed open leaves it.
        if (m_error && std::wstring(path).compare(0, m_failing.size(), m_failing) == 0) {
            ::SetLastError(m_error);
            return INVALID_HANDLE_VALUE;
        }
        return ::CreateFileW(path, GENERIC_READ, share, nullptr, OPEN_EXISTING, flags, nullptr);
    };
}

SeenOpens::~SeenOpens()
{
    TestSeams().openToRead = nullptr;
}

size_t SeenOpens::Below(const std::wstring& folder)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return std::count_if(m_paths.begin(), m_paths.end(),
                         [&](const std::wstring& p) { return p.compare(0, folder.size(), folder) == 0; });
}

void ClearProfile()
{
    ::RegDeleteTreeA(HKEY_CURRENT_USER, App().ProfileRoot().c_str());
}

bool ProfileHas(const char* section, const char* entry)
{
    HKEY key = nullptr;
    std::string path = App().ProfileRoot() + "\\" + section;
    if (::RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    // With no buffers given, the query only asks whether the value exists, so its type and size
    // don't matter.
    bool has = ::RegQueryValueExA(key, entry, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    ::RegCloseKey(key);
    return has;
}

// Empties the message queue before each look at the condition, so the condition sees the effect of
// messages already posted. It is tested before the time limit, so it gets at least one look even
// with a limit of 0.
bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs, CDialog* dialog)
{
    DWORD start = ::GetTickCount();
    for (;;) {
        MSG msg;
        while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (dialog)
                dialog->PumpMessage(msg);
            else {
                ::TranslateMessage(&msg);
                ::DispatchMessageA(&msg);
            }
        }
        if (done()) return true;
        // Unsigned subtraction stays right when the tick count wraps: a start of 0xFFFFFFF0 and a
        // count of 0x10 give 32 ms.
        if (::GetTickCount() - start > timeoutMs) return false;
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
}

void PumpFor(DWORD ms, CDialog* dialog)
{
    // The condition is never true, so the time limit alone ends the loop.
    PumpUntil([] { return false; }, ms, dialog);
}

MessageBoxes::MessageBoxes()
{
    TestSeams().messageBox = [this](const std::string& text, UINT type, const std::string& caption) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_shown.push_back({text, type, caption});
        if (!m_answers.empty()) {
            int answer = m_answers.front();
            m_answers.pop_front();
            return answer;
        }
        // The mask strips the icon and default button bits, so a Yes/No box with a question icon
        // is still recognised.
        return (type & MB_TYPEMASK) == MB_YESNO ? IDNO : IDOK;
    };
}

MessageBoxes::~MessageBoxes()
{
    TestSeams().messageBox = nullptr;
}

void MessageBoxes::Answer(int answer)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_answers.push_back(answer);
}

std::vector<MessageBoxes::Shown> MessageBoxes::All() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_shown;
}

std::vector<std::string> MessageBoxes::Texts() const
{
    std::vector<std::string> texts;
    for (const Shown& shown : All()) texts.push_back(shown.text);
    return texts;
}

size_t MessageBoxes::Count() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_shown.size();
}

void MessageBoxes::Clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_shown.clear();
    m_answers.clear();
}

FolderBrowser::FolderBrowser()
{
    TestSeams().browseForFolder = [this](BROWSEINFOA* info) -> PIDLIST_ABSOLUTE {
        ++m_calls;
        m_title = info->lpszTitle ? info->lpszTitle : "";
        m_data = info->lParam;
        // Reads lParam as a C string and copies it now, because the pointer need not stay valid
        // after the call. A test must not look at LastDataText alone to tell null from an empty
        // text; LastData keeps the raw value.
        m_dataText = info->lParam ? reinterpret_cast<const char*>(info->lParam) : "";
        m_flags = info->ulFlags;
        m_callback = info->lpfn;
        if (m_answer.empty()) return nullptr;
        // The item list is newly allocated and passes to whoever called the browser, as with the
        // real folder dialog.
        return ::ILCreateFromPathA(m_answer.c_str());
    };
}

FolderBrowser::~FolderBrowser()
{
    TestSeams().browseForFolder = nullptr;
}

ShellExecutes::ShellExecutes()
{
    TestSeams().shellExecute = [this](HWND owner, const char* verb, const char* file, const char* parameters,
                                      const char* folder, int show) {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Null arguments are stored as empty strings; the three flags keep the difference between
        // null and empty.
        m_calls.push_back({owner, verb ? verb : "", file ? file : "", parameters ? parameters : "",
                           folder ? folder : "", verb != nullptr, parameters != nullptr, folder != nullptr, show});
        return reinterpret_cast<HINSTANCE>(42);  // more than 32: success
    };
    TestSeams().shellExecuteWide = [this](HWND owner, const wchar_t* verb, const wchar_t* file,
                                          const wchar_t* parameters, const wchar_t* folder, int show) {
        auto text = [](const wchar_t* w) { return w ? Narrow(w) : std::string(); };
        std::lock_guard<std::mutex> lock(m_mutex);
        // The file is also kept in its wide form, since characters outside the code page are lost
        // in the narrowed text.
        m_calls.push_back({owner, text(verb), text(file), text(parameters), text(folder), verb != nullptr,
                           parameters != nullptr, folder != nullptr, show, file ? file : L""});
        return reinterpret_cast<HINSTANCE>(42);
    };
}

ShellExecutes::~ShellExecutes()
{
    TestSeams().shellExecute = nullptr;
    TestSeams().shellExecuteWide = nullptr;
}

std::vector<ShellExecutes::Call> ShellExecutes::Calls() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_calls;
}

void ShellExecutes::Clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.clear();
}

FullDisk::FullDisk(const std::wstring& failing, size_t written, DWORD error)
{
    TestSeams().copyFile = [this, failing, written, error](const wchar_t* from, const wchar_t* to, BOOL failIfExists) {
        std::wstring source = from;
        // The source must end in a backslash and the name: for "b.txt" the last six characters are
        // compared, so "\ab.txt" does not match.
        bool fails = source.size() >= failing.size() + 1 &&
                     source.compare(source.size() - failing.size() - 1, std::wstring::npos, L"\\" + failing) == 0;
        size_t part = 0;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Once m_full is set it stays set, so each later copy fails whatever its name. Their
            // part stays 0, which leaves an empty destination file and not a missing one.
            if (m_full) {
                ++m_triedAfter;
                fails = true;
            } else if (fails) {
                m_full = true;
                part = written;
            }
        }
        if (!fails) return ::CopyFileW(from, to, failIfExists);
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (!::GetFileAttributesExW(from, GetFileExInfoStandard, &data)) return FALSE;
        DWORD marks = data.dwFileAttributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
        // The marks are given at creation: a new file made read-only can still be written through
        // this handle. CREATE_NEW keeps the failIfExists rule, and an existing file then fails
        // with the system's own error.
        HANDLE file = ::CreateFileW(to, GENERIC_WRITE, 0, nullptr, failIfExists ? CREATE_NEW : CREATE_ALWAYS,
                                    marks ? marks : FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return FALSE;
        std::string bytes = ReadBytes(source).substr(0, part);
        DWORD done = 0;
        ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr);
        ::SetFileTime(file, nullptr, nullptr, &data.ftLastWriteTime);
        ::CloseHandle(file);
        ::SetLastError(error);
        return FALSE;
    };
}

FullDisk::~FullDisk()
{
    TestSeams().copyFile = nullptr;
}

int FullDisk::TriedAfter() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_triedAfter;
}

namespace {

// Builds the block WM_DROPFILES carries: the DROPFILES header, each path with its terminator, then
// one more terminator to end the list. "a" and "bc" take 2 + 3 + 1 = 6 characters after the
// header.
template <typename Char>
HDROP MakeDropOf(const std::vector<std::basic_string<Char>>& paths)
{
    size_t bytes = sizeof(DROPFILES) + sizeof(Char);
    for (const auto& path : paths) bytes += (path.size() + 1) * sizeof(Char);
    // The zero fill supplies the closing terminator, which the copy loop never writes.
    HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
    DROPFILES* drop = static_cast<DROPFILES*>(::GlobalLock(memory));
    drop->pFiles = sizeof(DROPFILES);
    // Tells the reader of the drop whether the paths are wide or in the code page; it must match
    // Char.
    drop->fWide = sizeof(Char) == sizeof(wchar_t);
    char* out = reinterpret_cast<char*>(drop) + sizeof(DROPFILES);
    for (const auto& path : paths) {
        std::memcpy(out, path.c_str(), (path.size() + 1) * sizeof(Char));
        out += (path.size() + 1) * sizeof(Char);
    }
    ::GlobalUnlock(memory);
    return static_cast<HDROP>(memory);
}

}  // namespace

HDROP MakeDrop(const std::vector<std::string>& paths)
{
    return MakeDropOf(paths);
}

HDROP MakeDrop(const std::vector<std::wstring>& paths)
{
    return MakeDropOf(paths);
}

void DialogFixture::SetUp()
{
    // A case of a table of tests is named Test/N.
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // A slash would act as a path separator in the folder name: Saves/2 becomes Saves_2.
    std::replace(name.begin(), name.end(), '/', '_');
    m_commonAppData = FreshFolder(name);
    TestSeams().commonAppData = m_commonAppData;
    // The dialog's one-second start pause and the held scheduler's polling, made short.
    TestSeams().sleep = [](DWORD ms) { ::Sleep(ms > 20 ? 20 : ms); };
    // Must come before the settings made next, since it deletes the whole profile tree.
    ClearProfile();
    // The web panel asks a port on this machine where nothing listens.
    profile::Set(profile::kPanelHost, "127.0.0.1:9");
    ::CreateDirectoryA(DataFolder().c_str(), nullptr);
}

void DialogFixture::TearDown()
{
    // The dialog goes first, while the seams it runs on are still in place. The now seam is
    // emptied too, although SetUp doesn't fill it, so a clock put there by a test does not reach
    // the next one.
    Close();
    TestSeams().sleep = nullptr;
    TestSeams().now = nullptr;
    TestSeams().commonAppData.clear();
}

void DialogFixture::Open()
{
    OpenWhileMakingPrivate();
    ASSERT_TRUE(PumpUntil([this] { return !m_dlg->m_state.MakingPrivate(); }, 60000, m_dlg.get()));
}

void DialogFixture::OpenWhileMakingPrivate()
{
    m_dlg.reset(new CKurabanDlg);
    App().m_pMainWnd = m_dlg.get();
    ASSERT_TRUE(m_dlg->Create());
    PumpFor(50, m_dlg.get());
}

void DialogFixture::Close()
{
    // Lets a test close the dialog itself; the later call from TearDown then does nothing.
    if (!m_dlg) return;
    // Stop the scheduler thread, and the worker that makes the backups' folders
    // private, before the dialog object goes.
    m_dlg->m_state.End();
    m_dlg->m_state.Stop();
    PumpFor(100, m_dlg.get());
    // Messages are handled while waiting for the worker. A timeout is only recorded, so the window
    // and the dialog object are still taken down.
    EXPECT_TRUE(PumpUntil([this] { return !m_dlg->m_state.MakingPrivate(); }, 60000, m_dlg.get()));
    if (m_dlg->m_hWnd) ::DestroyWindow(m_dlg->m_hWnd);
    App().m_pMainWnd = nullptr;
    m_dlg.reset();
}

void DialogFixture::Click(int id)
{
    ::SendMessageA(m_dlg->GetDlgItem(id), BM_CLICK, 0, 0);
    PumpFor(20, m_dlg.get());
}

// Goes straight to the dialog's command handling, so unlike Click it isn't held back by a disabled
// button.
void DialogFixture::Command(int id)
{
    ::SendMessageA(m_dlg->m_hWnd, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
    PumpFor(20, m_dlg.get());
}

std::string DialogFixture::Text(int id) const
{
    return m_dlg->GetItemText(id);
}

bool DialogFixture::Enabled(int id) const
{
    return ::IsWindowEnabled(m_dlg->GetDlgItem(id)) != FALSE;
}

int DialogFixture::Check(int id) const
{
    return m_dlg->GetItemCheck(id);
}

std::vector<std::string> DialogFixture::ListEntries() const
{
    std::vector<std::string> entries;
    for (int i = 0; i < m_dlg->m_lstFolders.GetCount(); ++i) {
        std::string entry;
        m_dlg->m_lstFolders.GetText(i, entry);
        entries.push_back(entry);
    }
    return entries;
}

bool CatalogueBackups(const std::string& destination, const std::vector<std::string>& listed)
{
    std::wstring why;
    std::atomic<bool> stop{false};
    // The stop flag is never set and progress is ignored, so the call runs to its end; the reason
    // for a failure is dropped and only the result is returned.
    return CatalogueDestination(Widen(destination), PresentBackups(destination, listed), [](const CataloguingProgress&) {},
                                stop, why);
}

}  // namespace test

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Set before the tests run, because ClearProfile deletes everything below this root.
    TestSeams().profileRoot = "Software\\KurabanTests\\" + test::App().m_strAppName;
    ::OleInitialize(nullptr);
    int result = RUN_ALL_TESTS();
    // Leaves no registry keys of this run behind; the result was saved first so that it becomes
    // the exit code.
    test::ClearProfile();
    return result;
}

