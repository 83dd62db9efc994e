/*
 * Converts strings between byte encodings and UTF-16, and prepares paths and names for display and
 * comparison. The four public conversions differ only in the code page they give to ToWide or
 * FromWide, which call the system once for the length and once for the text.
 */
#include "platform/WideText.h"
#include <windows.h>

namespace {

std::wstring ToWide(UINT codePage, const std::string& text)
{
    // The system call treats a length of 0 as an error, so empty text is answered here.
    if (text.empty()) return std::wstring();
    int length = ::MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(length, L'\0');
    ::MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), &wide[0], length);
    return wide;
}

std::string FromWide(UINT codePage, const std::wstring& text)
{
    if (text.empty()) return std::string();
    int length =
        ::WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    // The null default-character arguments are required for CP_UTF8.
    std::string bytes(length, '\0');
    ::WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), &bytes[0], length, nullptr, nullptr);
    return bytes;
}

}  // namespace

std::wstring Widen(const std::string& text) { return ToWide(CP_ACP, text); }
std::string Narrow(const std::wstring& text) { return FromWide(CP_ACP, text); }
std::wstring Utf16(const std::string& utf8) { return ToWide(CP_UTF8, utf8); }
std::string Utf8(const std::wstring& text) { return FromWide(CP_UTF8, text); }

std::wstring PlainPath(const std::wstring& path)
{
    // Tested first, since it also begins with the shorter prefix: \\?\UNC\server\share becomes
    // \\server\share, and \\?\C:\a becomes C:\a.
    if (path.compare(0, 8, L"\\\\?\\UNC\\") == 0) return L"\\\\" + path.substr(8);
    if (path.compare(0, 4, L"\\\\?\\") == 0) return path.substr(4);
    return path;
}

int CompareNames(const std::wstring& a, const std::wstring& b)
{
    // The system answers 1, 2 or 3; subtracting CSTR_EQUAL (2) gives -1, 0 or 1.
    return ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) -
           CSTR_EQUAL;
}
