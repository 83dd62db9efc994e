#pragma once
// Shared fixtures of the tests: every test executable runs the real code under
// Wine with its own registry profile root and its own data folder.
#include "app/Kuraban.h"
#include "platform/FolderBrowser.h"
#include "platform/Seams.h"
#include "settings/Profile.h"
#include <gtest/gtest.h>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace test {

// The test executable's application object (profile, message box caption).
CWinApp& App();

// A folder of its own below the temporary folder, made empty.
std::string FreshFolder(const std::string& name);
void DeleteTree(const std::string& path);
bool Exists(const std::string& path);
bool IsFolder(const std::string& path);
std::string ReadBytes(const std::string& path);
std::string ReadBytes(const std::wstring& path);
void WriteBytes(const std::string& path, const std::string& bytes);
// Which file a path names, whatever links lead to it; 0 when it cannot be opened.
ULONGLONG FileIndex(const std::wstring& path);
ULONGLONG FileIndex(const std::string& path);
// Makes link (a full path) a link to the folder target: a unix symbolic link made with
// the machine's ln under Wine, which makes none of its own, else a junction.
void MakeFolderLinkTo(const std::string& link, const std::string& target);
// Writes other bytes of the same length into a file in place, and puts its write time
// back: a copy damaged on the disk, which size and time do not tell from a good one.
void DamageKeepingTime(const std::wstring& path, const std::string& bytes);
void DamageKeepingTime(const std::string& path, const std::string& bytes);
// Catalogues the backups at a destination base that its catalog does not know, as they
// are on the disk now (before a test damages them); false when that failed.
bool CatalogueBackups(const std::string& destination, const std::vector<std::string>& listed = {});
// UTF-8 bytes in UTF-16, and UTF-16 in the ANSI code page.
std::wstring FromUtf8(const std::string& bytes);
std::string Ansi(const std::wstring& text);
// The lines of a file's bytes, each ended by CR LF (a last line without one is left out).
std::vector<std::string> Lines(const std::string& bytes);
// Makes the folder and its missing parents.
void MakeFolders(const std::string& path);

// The opens of files that the checks make, seen while it lives: each path asked for,
// and error in place of the open of every path that begins with failing (none for 0).
class SeenOpens {
public:
    SeenOpens(const std::wstring& failing, DWORD error);
    ~SeenOpens();
    // How many opens asked for a path that begins with folder.
    size_t Below(const std::wstring& folder);

private:
    std::wstring m_failing;
    DWORD m_error;
    std::mutex m_mutex;
    std::vector<std::wstring> m_paths;
};

// Empties the registry profile of this test executable.
void ClearProfile();
// True when the profile holds the value (whatever its kind).
bool ProfileHas(const char* section, const char* entry);
template <typename Value>
bool ProfileHas(const Value& value)
{
    return ProfileHas(value.section, value.entry);
}

// Handles this thread's messages (through the dialog's pre-translation when one
// is given) until the condition holds or the time runs out; returns the condition.
bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs = 10000, CDialog* dialog = nullptr);
void PumpFor(DWORD ms, CDialog* dialog = nullptr);

// Records every message box and answers it: scripted answers first, then IDOK
// for an OK box and IDNO for a Yes/No box. Thread-safe.
class MessageBoxes {
public:
    struct Shown {
        std::string text;
        UINT type;
        std::string caption;
    };
    MessageBoxes();
    ~MessageBoxes();
    void Answer(int answer);
    std::vector<Shown> All() const;
    std::vector<std::string> Texts() const;
    size_t Count() const;
    void Clear();

private:
    mutable std::mutex m_mutex;
    std::vector<Shown> m_shown;
    std::deque<int> m_answers;
};

// Answers the folder browser with a path ("" = cancel) and records the request.
class FolderBrowser {
public:
    FolderBrowser();
    ~FolderBrowser();
    void Choose(const std::string& path) { m_answer = path; }
    int Calls() const { return m_calls; }
    std::string LastTitle() const { return m_title; }
    LPARAM LastData() const { return m_data; }
    std::string LastDataText() const { return m_dataText; }
    UINT LastFlags() const { return m_flags; }
    BFFCALLBACK LastCallback() const { return m_callback; }

private:
    std::string m_answer;
    int m_calls = 0;
    std::string m_title;
    LPARAM m_data = 0;
    std::string m_dataText;
    UINT m_flags = 0;
    BFFCALLBACK m_callback = nullptr;
};

// Records every ShellExecuteA and ShellExecuteW call in place of opening anything,
// while it lives.
class ShellExecutes {
public:
    struct Call {
        HWND owner;
        std::string verb, file, parameters, folder;  // a wide call's in the code page
        bool hasVerb, hasParameters, hasFolder;
        int show;
        std::wstring wideFile = {};  // a wide call's file as given
    };
    ShellExecutes();
    ~ShellExecutes();
    std::vector<Call> Calls() const;
    void Clear();

private:
    mutable std::mutex m_mutex;
    std::vector<Call> m_calls;
};

// Makes the copy engine's copies meet a full disk, while it lives: the copy of the
// file whose name is failing writes its first `written` bytes, keeps the source's
// marks and write time as a copy does, and answers error; so does every copy after
// it, writing nothing. Copies before it are made.
class FullDisk {
public:
    FullDisk(const std::wstring& failing, size_t written, DWORD error);
    ~FullDisk();
    // Copies tried after the one that met the full disk.
    int TriedAfter() const;

private:
    mutable std::mutex m_mutex;
    bool m_full = false;
    int m_triedAfter = 0;
};

// A drop of paths as the shell makes it (for WM_DROPFILES).
HDROP MakeDrop(const std::vector<std::string>& paths);
// The same with wide paths, as the shell sends them.
HDROP MakeDrop(const std::vector<std::wstring>& paths);

// The main dialog, created modeless on the test thread with a fresh data folder
// (<temp>\<name>\クラバン) and a profile cleared unless asked to keep it.
class DialogFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Creates the dialog; the profile and files prepared before are what it finds. It
    // returns once the backups' folders are private, so that runs begin on time.
    void Open();
    // The same, returning while they may still be made private.
    void OpenWhileMakingPrivate();
    void Close();
    std::string DataFolder() const { return m_commonAppData + "\\クラバン"; }
    std::string ListFile() const { return DataFolder() + "\\BackUpFileList.TXT"; }
    // Presses a button as the user does (nothing happens when it is disabled).
    void Click(int id);
    // Sends the command as the button or menu would.
    void Command(int id);
    std::string Text(int id) const;
    bool Enabled(int id) const;
    int Check(int id) const;
    std::vector<std::string> ListEntries() const;

    std::string m_commonAppData;
    std::unique_ptr<CKurabanDlg> m_dlg;
    MessageBoxes m_boxes;
};

}  // namespace test
