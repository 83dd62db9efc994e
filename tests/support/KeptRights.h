#pragma once
// Rights of files and folders kept as Windows keeps them. Wine keeps none: it makes
// a folder's rights up from its unix modes (its owner, SYSTEM, and everyone allowed
// to read), answers success to a change and keeps only what the modes can hold. While
// a KeptRights lives, the program's reading and setting of rights go through it: what
// is set is kept, and what has none of its own inherits from the nearest folder above
// it that has, as Windows passes rights on. The owner stays Wine's, which tells a
// folder of another unix user apart (Anonymous Logon).
#include <windows.h>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace test {

class KeptRights {
public:
    KeptRights();
    ~KeptRights();
    KeptRights(const KeptRights&) = delete;
    KeptRights& operator=(const KeptRights&) = delete;

    // Gives path the rights of an SDDL text ("D:(A;OICI;0x1301bf;;;BU)"), as a setup would.
    void Give(const std::string& path, const std::wstring& sddl);
    // The rights of path as the program reads them, as SDDL ("D:P(...)..."); "" when unread.
    std::wstring Of(const std::string& path) const;
    // How often the program set path's rights.
    int Sets(const std::string& path) const;
    // From now on, setting rights is refused with error (0: set again), as a share may.
    void Refuse(DWORD error) { m_refusal = error; }
    // From now on, reading rights is refused with error (0: read again).
    void RefuseReading(DWORD error) { m_readingRefusal = error; }
    // Path (and what is below it, when below) is owned by another account from now
    // on, as a folder another account made is, or every folder on a workgroup NAS.
    void GiveAway(const std::string& path, bool below);
    // Called with the path before each setting of rights, outside the lock: a test may
    // hold the setting there.
    void BeforeSet(std::function<void(const std::wstring&)> hook) { m_beforeSet = std::move(hook); }

private:
    struct Kept {
        std::vector<BYTE> dacl;
        bool isProtected;
    };
    DWORD Read(const wchar_t* path, PSID* owner, PACL* dacl, PSECURITY_DESCRIPTOR* descriptor);
    DWORD Set(const wchar_t* path, PACL dacl);

    mutable std::mutex m_mutex;
    std::map<std::wstring, Kept> m_kept;
    std::map<std::wstring, int> m_sets;
    std::vector<std::pair<std::wstring, bool>> m_givenAway;  // path, and what is below it
    DWORD m_refusal = 0;
    DWORD m_readingRefusal = 0;
    std::function<void(const std::wstring&)> m_beforeSet;
};

// While it lives, every volume answers that it keeps no rights, as FAT and exFAT do.
class NoRightsVolumes {
public:
    NoRightsVolumes();
    ~NoRightsVolumes();
};

// This user's SID as SDDL writes it.
std::wstring MySid();
// The rights of a folder that holds copies (folder: as it has them; else as a file
// inside it inherits them).
std::wstring PrivateRights(bool folder = true);

}  // namespace test
