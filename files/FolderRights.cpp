#include "files/FolderRights.h"
#include "platform/Seams.h"
#include <aclapi.h>
#include <algorithm>
#include <memory>
#include <vector>

namespace {

const BYTE kInherited = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;

struct FreeLocal {
    void operator()(void* p) const { ::LocalFree(p); }
};

// The user the program runs as, and the owner its token gives what it makes (the
// same, or Administrators for an elevated administrator on some systems).
struct Me {
    std::vector<BYTE> user, owner;
};

bool ReadMe(Me& me)
{
    HANDLE token;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    auto read = [token](TOKEN_INFORMATION_CLASS what, std::vector<BYTE>& sid) {
        DWORD size = 0;
        ::GetTokenInformation(token, what, nullptr, 0, &size);
        std::vector<BYTE> buffer(size);
        if (!size || !::GetTokenInformation(token, what, buffer.data(), size, &size)) return false;
        PSID found = what == TokenUser ? reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid
                                       : reinterpret_cast<TOKEN_OWNER*>(buffer.data())->Owner;
        const BYTE* bytes = static_cast<const BYTE*>(found);
        sid.assign(bytes, bytes + ::GetLengthSid(found));
        return true;
    };
    bool done = read(TokenUser, me.user) && read(TokenOwner, me.owner);
    ::CloseHandle(token);
    return done;
}

std::vector<BYTE> WellKnown(WELL_KNOWN_SID_TYPE type)
{
    std::vector<BYTE> sid(SECURITY_MAX_SID_SIZE);
    DWORD size = static_cast<DWORD>(sid.size());
    if (!::CreateWellKnownSid(type, nullptr, sid.data(), &size)) return {};
    sid.resize(size);
    return sid;
}

bool SameSid(PSID a, const std::vector<BYTE>& b)
{
    return a && !b.empty() && ::EqualSid(a, const_cast<BYTE*>(b.data()));
}

// The three who may: full control, passed on to everything inside. False when a
// well-known one cannot be made.
bool Trusted(const Me& me, std::vector<std::vector<BYTE>>& trusted)
{
    trusted = {me.user, WellKnown(WinLocalSystemSid), WellKnown(WinBuiltinAdministratorsSid)};
    return !trusted[1].empty() && !trusted[2].empty();
}

// Whether the rights are those three alone, protected from the parent's.
bool AsWanted(PSECURITY_DESCRIPTOR descriptor, PACL dacl, const std::vector<std::vector<BYTE>>& trusted)
{
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision;
    if (!::GetSecurityDescriptorControl(descriptor, &control, &revision) || !(control & SE_DACL_PROTECTED)) return false;
    if (!dacl || dacl->AceCount != trusted.size()) return false;
    std::vector<bool> met(trusted.size());
    for (WORD i = 0; i < dacl->AceCount; ++i) {
        void* ace;
        if (!::GetAce(dacl, i, &ace)) return false;
        auto allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        if (allowed->Header.AceType != ACCESS_ALLOWED_ACE_TYPE || allowed->Header.AceFlags != kInherited ||
            allowed->Mask != FILE_ALL_ACCESS)
            return false;
        auto who = std::find_if(trusted.begin(), trusted.end(),
                                [&](const std::vector<BYTE>& sid) { return SameSid(&allowed->SidStart, sid); });
        if (who == trusted.end() || met[who - trusted.begin()]) return false;
        met[who - trusted.begin()] = true;
    }
    return true;
}

Rights Fail(DWORD error)
{
    ::SetLastError(error);
    return Rights::Failed;
}

// What an error of reading or setting the rights means, the error kept for the caller.
Rights Meaning(DWORD error, bool reading)
{
    ::SetLastError(error);
    return RightsError(error, reading);
}

// What may be done with the folder's rights: Private when they are this account's to
// set (asWanted: whether they are as wanted already; trusted: who they name then);
// else why they cannot be set.
Rights Look(const std::wstring& folder, std::vector<std::vector<BYTE>>& trusted, bool& asWanted)
{
    // A volume that keeps no rights may still answer a reading with rights it makes
    // up: it is asked first.
    wchar_t root[MAX_PATH + 1];
    DWORD flags = 0;
    std::optional<DWORD> volumeFlags;
    if (::GetVolumePathNameW(folder.c_str(), root, MAX_PATH) && VolumeFlags(root, &flags)) volumeFlags = flags;
    if (!VolumeKeepsRights(volumeFlags)) return Rights::NotKept;

    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (DWORD error = GetFolderRights(folder.c_str(), &owner, &dacl, &descriptor)) return Meaning(error, true);
    std::unique_ptr<void, FreeLocal> held(descriptor);
    Me me;
    if (!ReadMe(me)) return Fail(::GetLastError());
    if (!SameSid(owner, me.user) && !SameSid(owner, me.owner)) return Rights::OthersFolder;
    if (!Trusted(me, trusted)) return Fail(::GetLastError());
    asWanted = AsWanted(descriptor, dacl, trusted);
    return Rights::Private;
}

}  // namespace

bool VolumeKeepsRights(std::optional<DWORD> volumeFlags)
{
    return !volumeFlags || (*volumeFlags & FILE_PERSISTENT_ACLS);
}

Rights RightsError(DWORD error, bool reading)
{
    switch (error) {
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_FUNCTION:
        return Rights::Refused;
    case ERROR_ACCESS_DENIED:
        // The owner may always read and set the rights: a folder whose rights cannot be
        // read is someone else's, and a share that refuses its owner to set them refuses rights.
        return reading ? Rights::OthersFolder : Rights::Refused;
    default:
        return Rights::Failed;
    }
}

Rights MakeFolderPrivate(const std::wstring& folder, bool again)
{
    std::vector<std::vector<BYTE>> trusted;
    bool asWanted = false;
    Rights now = Look(folder, trusted, asWanted);
    if (now != Rights::Private || (asWanted && !again)) return now;

    DWORD size = sizeof(ACL);
    for (const std::vector<BYTE>& sid : trusted) size += sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + sid.size();
    std::vector<BYTE> buffer(size);
    PACL wanted = reinterpret_cast<PACL>(buffer.data());
    if (!::InitializeAcl(wanted, size, ACL_REVISION)) return Fail(::GetLastError());
    for (std::vector<BYTE>& sid : trusted)
        if (!::AddAccessAllowedAceEx(wanted, ACL_REVISION, kInherited, FILE_ALL_ACCESS, sid.data()))
            return Fail(::GetLastError());
    if (DWORD error = SetFolderRights(folder.c_str(), wanted)) return Meaning(error, false);
    return Rights::Private;
}

bool RightsToSet(const std::wstring& folder)
{
    std::vector<std::vector<BYTE>> trusted;
    bool asWanted = false;
    return Look(folder, trusted, asWanted) == Rights::Private && !asWanted;
}
