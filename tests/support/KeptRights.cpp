/*
 * Simulates stored file rights by standing between the program and the system's security calls.
 * The constructor points the two rights seams at Read and Set: Set keeps a copy of each list under
 * a normalised path, and Read builds its answer from the path's own copy, from the nearest folder
 * above that has one, or from Wine. Give and GiveAway prepare what Read finds, and Of and Sets let
 * a test look at the outcome. The mutex guards the kept lists, the counts and the paths given
 * away. Apart from that, helpers fake a volume without rights and write the expected rights as
 * SDDL.
 */
#include "tests/support/KeptRights.h"
#include "platform/Seams.h"
#include "platform/WideText.h"
#include <aclapi.h>
#include <sddl.h>

namespace test {

namespace {

// One name for a path however it is written: no \\?\, no closing backslash, lower case.
std::wstring Key(std::wstring path)
{
    if (path.compare(0, 4, L"\\\\?\\") == 0) path.erase(0, 4);
    while (!path.empty() && path.back() == L'\\') path.pop_back();
    ::CharLowerBuffW(&path[0], static_cast<DWORD>(path.size()));
    return path;
}

// An ACL is one block without outside pointers, so copying AclSize bytes gives a list that
// outlives its descriptor. The list must not be null.
std::vector<BYTE> CopyAcl(PACL acl)
{
    const BYTE* bytes = reinterpret_cast<const BYTE*>(acl);
    return std::vector<BYTE>(bytes, bytes + acl->AclSize);
}

// What a file or folder below a folder with these rights inherits from it.
std::vector<BYTE> Inherited(const std::vector<BYTE>& from, bool folder)
{
    PACL parent = reinterpret_cast<PACL>(const_cast<BYTE*>(from.data()));
    // No entry is passed on more than once and none grows, so the parent's size with some spare
    // room is enough.
    std::vector<BYTE> buffer(from.size() + 64);
    PACL acl = reinterpret_cast<PACL>(buffer.data());
    ::InitializeAcl(acl, static_cast<DWORD>(buffer.size()), ACL_REVISION);
    // Each entry is read and added as an access-allowed one, so kept lists that are inherited from
    // must hold only such entries.
    for (WORD i = 0; i < parent->AceCount; ++i) {
        ACCESS_ALLOWED_ACE* ace;
        ::GetAce(parent, i, reinterpret_cast<void**>(&ace));
        BYTE flags = ace->Header.AceFlags;
        if (!(flags & (folder ? CONTAINER_INHERIT_ACE : OBJECT_INHERIT_ACE))) continue;
        // A folder keeps the inherit flags to pass the entry further down, while a file gets only
        // the inherited mark: OICI becomes OICIID on a folder and ID on a file.
        BYTE passed = folder ? (flags & (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE)) | INHERITED_ACE : INHERITED_ACE;
        ::AddAccessAllowedAceEx(acl, ACL_REVISION, passed, ace->Mask, &ace->SidStart);
    }
    return buffer;
}

}  // namespace

// The seams hold this object's address, so they are valid only until the destructor clears them.
KeptRights::KeptRights()
{
    TestSeams().getFolderRights = [this](const wchar_t* path, PSID* owner, PACL* dacl, PSECURITY_DESCRIPTOR* sd) {
        return Read(path, owner, dacl, sd);
    };
    TestSeams().setFolderRights = [this](const wchar_t* path, PACL dacl) { return Set(path, dacl); };
}

KeptRights::~KeptRights()
{
    TestSeams().getFolderRights = nullptr;
    TestSeams().setFolderRights = nullptr;
}

// Gives back an owner and a list that point into the descriptor, as the system call does, so the
// caller frees only the descriptor, with LocalFree, and must not use the other two after that.
DWORD KeptRights::Read(const wchar_t* path, PSID* owner, PACL* dacl, PSECURITY_DESCRIPTOR* descriptor)
{
    if (m_readingRefusal) return m_readingRefusal;
    PSID wineOwner = nullptr;
    PACL wineDacl = nullptr;
    PSECURITY_DESCRIPTOR wine = nullptr;
    if (DWORD error = ::GetNamedSecurityInfoW(path, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                              &wineOwner, nullptr, &wineDacl, nullptr, &wine))
        return error;
    std::vector<BYTE> acl;
    bool isProtected = false;
    bool givenAway = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::wstring key = Key(path);
        // The backslash added to the prefix keeps a folder given away as c:\data from also
        // covering c:\database.
        for (const auto& away : m_givenAway)
            givenAway = givenAway || key == away.first ||
                        (away.second && key.compare(0, away.first.size() + 1, away.first + L"\\") == 0);
        auto own = m_kept.find(key);
        if (own != m_kept.end()) {
            acl = own->second.dacl;
            isProtected = own->second.isProtected;
        } else {
            bool folder = (::GetFileAttributesW(path) & FILE_ATTRIBUTE_DIRECTORY) != 0;
            // For c:\a\b\f.txt this tries c:\a\b, c:\a and then c:. The nearest kept folder ends
            // the search even when it passes no entry on, because Inherited returns a buffer that
            // is never empty.
            for (size_t cut = key.find_last_of(L'\\'); cut != std::wstring::npos && acl.empty();
                 cut = key.find_last_of(L'\\', cut - 1)) {
                auto above = m_kept.find(key.substr(0, cut));
                if (above != m_kept.end()) acl = Inherited(above->second.dacl, folder);
                // Without this stop, cut - 1 would wrap round to npos and the search would begin
                // again at the path's end.
                if (cut == 0) break;
            }
        }
    }
    // With nothing kept and the owner unchanged, Wine's answer goes out whole, and its descriptor
    // now belongs to the caller.
    if (acl.empty() && !givenAway) {
        *owner = wineOwner;
        *dacl = wineDacl;
        *descriptor = wine;
        return 0;
    }
    // A path given away without kept rights shows Wine's list under the other owner.
    if (acl.empty() && wineDacl) acl = CopyAcl(wineDacl);
    // An account of another computer's domain, as a NAS names its own.
    PSID other = nullptr;
    ::ConvertStringSidToSidW(L"S-1-5-21-1004336348-1177238915-682003330-1001", &other);
    // This form only points at the SID and the list, both of which are gone after the return. The
    // self-relative copy made from it holds everything in one block.
    SECURITY_DESCRIPTOR absolute;
    ::InitializeSecurityDescriptor(&absolute, SECURITY_DESCRIPTOR_REVISION);
    ::SetSecurityDescriptorOwner(&absolute, givenAway ? other : wineOwner, FALSE);
    ::SetSecurityDescriptorDacl(&absolute, TRUE, reinterpret_cast<PACL>(acl.data()), FALSE);
    if (isProtected) ::SetSecurityDescriptorControl(&absolute, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
    // The first conversion has no buffer and serves only to learn the size.
    DWORD size = 0;
    ::MakeSelfRelativeSD(&absolute, nullptr, &size);
    PSECURITY_DESCRIPTOR relative = ::LocalAlloc(LPTR, size);
    ::MakeSelfRelativeSD(&absolute, relative, &size);
    ::LocalFree(other);
    ::LocalFree(wine);
    BOOL present, defaulted;
    ::GetSecurityDescriptorOwner(relative, owner, &defaulted);
    ::GetSecurityDescriptorDacl(relative, &present, dacl, &defaulted);
    *descriptor = relative;
    return 0;
}

DWORD KeptRights::Set(const wchar_t* path, PACL dacl)
{
    // Runs before the refusal is looked at, so the hook also sees settings that are then refused.
    // As the mutex is free, it may call Of or Sets.
    if (m_beforeSet) m_beforeSet(path);
    if (m_refusal) return m_refusal;
    // Wine's own answer, which changes only the modes.
    if (DWORD error = ::SetNamedSecurityInfoW(const_cast<wchar_t*>(path), SE_FILE_OBJECT,
                                              DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                              nullptr, dacl, nullptr))
        return error;
    std::lock_guard<std::mutex> lock(m_mutex);
    // Marked as protected because the call above sets a protected list: nothing from the folders
    // above is mixed in.
    m_kept[Key(path)] = {CopyAcl(dacl), true};
    // Only settings that succeeded are counted, whichever spelling of the path they used.
    ++m_sets[Key(path)];
    return 0;
}

// Changes only the kept copy, not the disk, and does not count in Sets. The text must be valid
// SDDL with a list in it; protection is taken from its P flag.
void KeptRights::Give(const std::string& path, const std::wstring& sddl)
{
    PSECURITY_DESCRIPTOR sd = nullptr;
    ::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &sd, nullptr);
    BOOL present = FALSE, defaulted;
    PACL dacl = nullptr;
    ::GetSecurityDescriptorDacl(sd, &present, &dacl, &defaulted);
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision;
    ::GetSecurityDescriptorControl(sd, &control, &revision);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_kept[Key(Widen(path))] = {CopyAcl(dacl), (control & SE_DACL_PROTECTED) != 0};
    ::LocalFree(sd);
}

std::wstring KeptRights::Of(const std::string& path) const
{
    PSID owner;
    PACL dacl;
    PSECURITY_DESCRIPTOR sd = nullptr;
    // Reads through the program's own function, so refusals and given-away owners have their
    // effect here too. The prefix needs a full path with backslashes.
    if (GetFolderRights((L"\\\\?\\" + Widen(path)).c_str(), &owner, &dacl, &sd)) return L"";
    wchar_t* text = nullptr;
    ::ConvertSecurityDescriptorToStringSecurityDescriptorW(sd, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text,
                                                          nullptr);
    std::wstring sddl = text ? text : L"";
    ::LocalFree(text);
    ::LocalFree(sd);
    return sddl;
}

// Entries are only added, so a path stays given away for this object's life. Rights already kept
// for it still apply.
void KeptRights::GiveAway(const std::string& path, bool below)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_givenAway.push_back({Key(Widen(path)), below});
}

int KeptRights::Sets(const std::string& path) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto found = m_sets.find(Key(Widen(path)));
    return found == m_sets.end() ? 0 : found->second;
}

// The flags leave out FILE_PERSISTENT_ACLS, by which a volume says that it keeps rights. The path
// is ignored, so every volume answers alike.
NoRightsVolumes::NoRightsVolumes()
{
    // What a FAT32 volume answers.
    TestSeams().volumeFlags = [](const wchar_t*, DWORD* flags) {
        *flags = FILE_CASE_PRESERVED_NAMES | FILE_UNICODE_ON_DISK;
        return TRUE;
    };
}

NoRightsVolumes::~NoRightsVolumes()
{
    TestSeams().volumeFlags = nullptr;
}

std::wstring MySid()
{
    HANDLE token;
    ::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token);
    // Holds the TOKEN_USER and the SID it points to, which takes at most 68 bytes.
    BYTE buffer[256];
    DWORD size;
    ::GetTokenInformation(token, TokenUser, buffer, sizeof(buffer), &size);
    ::CloseHandle(token);
    wchar_t* text = nullptr;
    ::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &text);
    std::wstring sid = text;
    ::LocalFree(text);
    return sid;
}

// Matches the text Of gives: a folder has D:P with OICI entries, and a file below it D: with ID
// entries, as Inherited leaves them. The order of user, SYSTEM and administrators counts when the
// texts are compared.
std::wstring PrivateRights(bool folder)
{
    const wchar_t* flags = folder ? L"OICI" : L"ID";
    std::wstring rights = folder ? L"D:P" : L"D:";
    for (const std::wstring& who : {MySid(), std::wstring(L"SY"), std::wstring(L"BA")})
        rights += L"(A;" + std::wstring(flags) + L";FA;;;" + who + L")";
    return rights;
}

}  // namespace test
