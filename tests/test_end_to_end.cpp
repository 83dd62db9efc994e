// The real program, started as its own process: its window comes up, its web panel
// asks for its page, and 終了 ends the process. And the version and manifest its
// file carries.
#include "tests/support/HttpServer.h"
#include "tests/support/TestSupport.h"
#include "settings/Profile.h"

using namespace test;

namespace {

// These tests drive the built executable from outside, through what another process can reach: a
// registry value, window messages, HTTP requests and the file's resources. The two tests that
// start it first redirect its panel host, then poll with WaitFor and EnumWindows until
// FindProgramWindow yields a window handle, and click buttons through that handle. Locals are
// destroyed in reverse order, so a process is ended before the registry value it reads is put
// back. The last test starts nothing and reads only the file.
const char kCaption[] = "クラバン Ver1.13";
// The real program's own profile, not the test's.
const std::string kProgramProfile = std::string("Software\\Kumoriza\\Kuraban\\") + profile::kPanelHost.section;

// Swaps the test executable's own file name for the program's, so both must lie in one folder:
// C:\out\tests.exe gives C:\out\Kuraban.exe.
std::string ProgramPath()
{
    char path[MAX_PATH] = {};
    ::GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder = path;
    return folder.substr(0, folder.find_last_of('\\')) + "\\Kuraban.exe";
}

// Points the program's own profile at the test's web server for the life of the
// object, then puts back what was there.
class PanelHostSetting {
public:
    explicit PanelHostSetting(const std::string& host)
    {
        ::RegCreateKeyExA(HKEY_CURRENT_USER, kProgramProfile.c_str(), 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &m_key,
                          nullptr);
        char old[512] = {};
        // A registry string may be stored without its terminator; holding back one byte of the
        // zeroed buffer keeps the text terminated.
        DWORD size = sizeof(old) - 1, type = 0;
        m_hadValue = ::RegQueryValueExA(m_key, profile::kPanelHost.entry, nullptr, &type, reinterpret_cast<BYTE*>(old),
                                        &size) == ERROR_SUCCESS &&
                     type == REG_SZ;
        m_old = old;
        ::RegSetValueExA(m_key, profile::kPanelHost.entry, 0, REG_SZ, reinterpret_cast<const BYTE*>(host.c_str()),
                         static_cast<DWORD>(host.size() + 1));
    }
    ~PanelHostSetting()
    {
        // A value that was absent is deleted again, not left behind as an empty string.
        if (m_hadValue)
            ::RegSetValueExA(m_key, profile::kPanelHost.entry, 0, REG_SZ, reinterpret_cast<const BYTE*>(m_old.c_str()),
                             static_cast<DWORD>(m_old.size() + 1));
        else
            ::RegDeleteValueA(m_key, profile::kPanelHost.entry);
        ::RegCloseKey(m_key);
    }

private:
    HKEY m_key = nullptr;
    bool m_hadValue = false;
    std::string m_old;
};

// The started program; ended by force if the test leaves it running.
class Process {
public:
    bool Start(const std::string& path)
    {
        STARTUPINFOA startup = {};
        startup.cb = sizeof(startup);
        // CreateProcessA takes the command line as a writable buffer, so it gets a copy with a
        // terminator of its own.
        std::vector<char> commandLine(path.begin(), path.end());
        commandLine.push_back('\0');
        return ::CreateProcessA(path.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                &startup, &m_info) != FALSE;
    }
    ~Process()
    {
        // Null when Start was not called or failed: there is nothing to end or close.
        if (!m_info.hProcess) return;
        // A zero wait only asks whether the process still runs. TerminateProcess returns before
        // the process is gone, hence the second wait: a dying instance could otherwise meet the
        // next test's start.
        if (::WaitForSingleObject(m_info.hProcess, 0) == WAIT_TIMEOUT) {
            ::TerminateProcess(m_info.hProcess, 1);
            ::WaitForSingleObject(m_info.hProcess, 5000);
        }
        ::CloseHandle(m_info.hThread);
        ::CloseHandle(m_info.hProcess);
    }
    DWORD Id() const { return m_info.dwProcessId; }
    bool WaitEnd(DWORD ms) const { return ::WaitForSingleObject(m_info.hProcess, ms) == WAIT_OBJECT_0; }

private:
    PROCESS_INFORMATION m_info = {};
};

// Carries the wanted process id into the EnumWindows callback and the matching window out of it;
// found stays null until one matches.
struct WindowSearch {
    DWORD processId;
    HWND found;
};

BOOL CALLBACK FindProgramWindow(HWND window, LPARAM param)
{
    WindowSearch& search = *reinterpret_cast<WindowSearch*>(param);
    DWORD owner = 0;
    ::GetWindowThreadProcessId(window, &owner);
    char caption[64] = {};
    ::GetWindowTextA(window, caption, sizeof(caption));
    // The process id keeps out another running copy with the same caption, and the visibility
    // check holds the search back until the window is really shown.
    if (owner == search.processId && std::string(caption) == kCaption && ::IsWindowVisible(window)) {
        search.found = window;
        return FALSE;
    }
    return TRUE;
}

// Tries the condition before looking at the time, so it is tested at least once even with a
// timeout of 0. The unsigned subtraction survives the tick counter's wrap: from 0xFFFFFF00 to
// 0x00000100 is 0x200, or 512 ms.
bool WaitFor(const std::function<bool()>& done, DWORD timeoutMs)
{
    DWORD start = ::GetTickCount();
    while (!done()) {
        if (::GetTickCount() - start > timeoutMs) return false;
        ::Sleep(50);
    }
    return true;
}

}  // namespace

TEST(EndToEnd, ProgramStartsShowsItsWindowAndEndsOnExit)
{
    LoopbackHttpServer server;
    ASSERT_NE(server.Port(), 0);
    PanelHostSetting panelHost(server.Host());

    Process program;
    ASSERT_TRUE(program.Start(ProgramPath())) << ProgramPath();
    WindowSearch search = {program.Id(), nullptr};
    ASSERT_TRUE(WaitFor([&] {
        ::EnumWindows(FindProgramWindow, reinterpret_cast<LPARAM>(&search));
        // Judged by the handle, since EnumWindows itself returns FALSE when the callback stops it
        // on a match.
        return search.found != nullptr;
    }, 30000));
    // The window can be up before the panel has asked for its page; clicking exit too early could
    // end the program without a request.
    EXPECT_TRUE(WaitFor([&] { return !server.Requests().empty(); }, 20000));

    HWND exit = ::GetDlgItem(search.found, IDC_BTN_EXIT);
    ASSERT_NE(exit, nullptr);
    // A plain SendMessage could block the test for good on a hung program. The reply is ignored
    // because the end of the process is what counts.
    DWORD_PTR ignored = 0;
    ::SendMessageTimeoutA(exit, BM_CLICK, 0, 0, SMTO_ABORTIFHUNG, 5000, &ignored);
    EXPECT_TRUE(program.WaitEnd(15000));

    std::vector<std::string> requests = server.Requests();
    // Counted after the process has ended, so no later request can slip past.
    ASSERT_EQ(requests.size(), 1u);
    // rfind from position 0 is a starts-with test; the closing space rules out a longer path or a
    // query string.
    EXPECT_EQ(requests[0].rfind("GET /Kuraban/ListKuraban.php ", 0), 0u) << requests[0];
}

// A second start shows the running program's window, even from the tray, and ends.
TEST(EndToEnd, ASecondStartShowsTheFirstAndEnds)
{
    PanelHostSetting panelHost("127.0.0.1:9");
    Process first;
    ASSERT_TRUE(first.Start(ProgramPath()));
    WindowSearch search = {first.Id(), nullptr};
    ASSERT_TRUE(WaitFor([&] {
        ::EnumWindows(FindProgramWindow, reinterpret_cast<LPARAM>(&search));
        return search.found != nullptr;
    }, 30000));
    DWORD_PTR ignored = 0;
    ::SendMessageTimeoutA(::GetDlgItem(search.found, IDC_BTN_HIDE), BM_CLICK, 0, 0, SMTO_ABORTIFHUNG, 5000, &ignored);
    // Without this wait the visibility check after the second start could pass on a window that
    // had not hidden yet.
    ASSERT_TRUE(WaitFor([&] { return !::IsWindowVisible(search.found); }, 5000));

    Process second;
    ASSERT_TRUE(second.Start(ProgramPath()));
    EXPECT_TRUE(second.WaitEnd(15000));
    EXPECT_TRUE(WaitFor([&] { return ::IsWindowVisible(search.found) != FALSE; }, 5000));
    // A zero wait: the first process must still be running after the second has ended.
    EXPECT_FALSE(first.WaitEnd(0));

    ::SendMessageTimeoutA(::GetDlgItem(search.found, IDC_BTN_EXIT), BM_CLICK, 0, 0, SMTO_ABORTIFHUNG, 5000, &ignored);
    EXPECT_TRUE(first.WaitEnd(15000));
}

// What Windows shows in the program file's properties, in every language block the
// file names, read back in the system's code page; and the manifest, which asks
// for no elevation and leaves out Common Controls 6 (the classic look).
TEST(EndToEnd, ProgramCarriesItsVersionAndManifest)
{
    const std::string path = ProgramPath();
    DWORD ignored = 0;
    std::vector<char> info(::GetFileVersionInfoSizeA(path.c_str(), &ignored));
    ASSERT_FALSE(info.empty());
    ASSERT_TRUE(::GetFileVersionInfoA(path.c_str(), 0, static_cast<DWORD>(info.size()), info.data()));
    // The returned pointers lie inside info, which must outlive them.
    auto query = [&](const std::string& name, UINT& size) {
        void* value = nullptr;
        size = 0;
        return ::VerQueryValueA(info.data(), name.c_str(), &value, &size) ? value : nullptr;
    };

    UINT size = 0;
    auto* fixed = static_cast<VS_FIXEDFILEINFO*>(query("\\", size));
    ASSERT_NE(fixed, nullptr);
    // MAKELONG takes the low word first: (13, 1) is 0x0001000D, major 1 and minor 13.
    EXPECT_EQ(fixed->dwFileVersionMS, static_cast<DWORD>(MAKELONG(13, 1)));
    EXPECT_EQ(fixed->dwProductVersionMS, static_cast<DWORD>(MAKELONG(13, 1)));

    struct Translation {
        WORD language;
        WORD codePage;
    };
    auto* translations = static_cast<Translation*>(query("\\VarFileInfo\\Translation", size));
    // The size is in bytes, 8 for two entries of two words; the loop below relies on exactly two.
    ASSERT_EQ(size, 2 * sizeof(Translation));
    EXPECT_EQ(translations[0].language, 0x0411);
    EXPECT_EQ(translations[1].language, 0x0000);
    const struct {
        const char* name;
        std::string value;
    } entries[] = {
        {"ProductName", "クラバン"},
        {"CompanyName", "Kumoriza"},
        {"FileVersion", "1.13"},
        {"ProductVersion", "1.13"},
        {"OriginalFilename", "Kuraban.exe"},
    };
    for (const Translation* t = translations; t != translations + 2; ++t) {
        char block[64];
        // Zero padding matters, as block names have four hex digits per part: language 0x0411
        // becomes 0411.
        std::snprintf(block, sizeof(block), "\\StringFileInfo\\%04X%04X\\", t->language, t->codePage);
        for (const auto& entry : entries) {
            SCOPED_TRACE(std::string(block) + entry.name);
            const char* value = static_cast<const char*>(query(std::string(block) + entry.name, size));
            ASSERT_NE(value, nullptr);
            EXPECT_EQ(value, entry.value);
        }
        EXPECT_NE(query(std::string(block) + "FileDescription", size), nullptr);
    }

    // Mapped as data, the program's resources can be read without running its code.
    HMODULE file = ::LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(file, nullptr);
    HRSRC resource = ::FindResourceA(file, MAKEINTRESOURCEA(1), RT_MANIFEST);
    ASSERT_NE(resource, nullptr);
    // The resource has no terminator, so its size bounds the text, which is copied before
    // FreeLibrary invalidates the pointer.
    const std::string manifest(static_cast<const char*>(::LockResource(::LoadResource(file, resource))),
                               ::SizeofResource(file, resource));
    ::FreeLibrary(file);
    EXPECT_NE(manifest.find("level=\"asInvoker\""), std::string::npos);
    EXPECT_NE(manifest.find("{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"), std::string::npos);  // Windows 10 and 11
    EXPECT_EQ(manifest.find("Common-Controls"), std::string::npos);
}
