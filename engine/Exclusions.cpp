#include "engine/Exclusions.h"
#include "platform/WideText.h"
#include <windows.h>
#include <algorithm>

namespace {

// One character of a name against one of a pattern, as CompareNames compares them.
// Letters of ASCII are folded here: most names are made of them, and the walk asks
// once per item.
bool SameLetter(wchar_t a, wchar_t b)
{
    if (a == b) return true;
    if (a < 0x80 && b < 0x80) {
        if (a >= L'a' && a <= L'z') a -= L'a' - L'A';
        if (b >= L'a' && b <= L'z') b -= L'a' - L'A';
        return a == b;
    }
    return ::CompareStringOrdinal(&a, 1, &b, 1, TRUE) == CSTR_EQUAL;
}

bool IsHighSurrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The length of the character that starts at text[at] (a surrogate pair is one).
size_t CharacterAt(const std::wstring& text, size_t at, size_t end)
{
    return at + 1 < end && IsHighSurrogate(text[at]) && IsLowSurrogate(text[at + 1]) ? 2 : 1;
}

// One part of a pattern (no \ in it) against one part of a text: greedy, going back
// only to the last `*`, which a later `*` makes enough.
bool MatchesPart(const std::wstring& pattern, size_t p, size_t pEnd, const std::wstring& text, size_t t, size_t tEnd)
{
    size_t star = std::wstring::npos, resume = 0;
    while (t < tEnd) {
        if (p < pEnd && pattern[p] == L'*') {
            star = ++p;
            resume = t;
        } else if (p < pEnd && pattern[p] == L'?') {
            ++p;
            t += CharacterAt(text, t, tEnd);
        } else if (p < pEnd && SameLetter(pattern[p], text[t])) {
            ++p;
            ++t;
        } else if (star != std::wstring::npos) {
            p = star;
            t = resume += CharacterAt(text, resume, tEnd);
        } else {
            return false;
        }
    }
    while (p < pEnd && pattern[p] == L'*') ++p;
    return p == pEnd;
}

// A part as Windows reads wildcards in names: a pattern ending in `.*` also matches
// the name without them (`*.*` is every name, `Makefile` too), and one ending in `.`
// a name that has no dot of its own (`*.` is every name without an extension).
bool MatchesNamePart(const std::wstring& pattern, size_t p, size_t pEnd, const std::wstring& text, size_t t,
                     size_t tEnd)
{
    if (pEnd - p >= 1 && pattern[pEnd - 1] == L'.') {
        if (std::find(text.begin() + t, text.begin() + tEnd, L'.') != text.begin() + tEnd) return false;
        return MatchesPart(pattern, p, pEnd - 1, text, t, tEnd);
    }
    if (MatchesPart(pattern, p, pEnd, text, t, tEnd)) return true;
    return pEnd - p >= 2 && pattern[pEnd - 2] == L'.' && pattern[pEnd - 1] == L'*' &&
           MatchesPart(pattern, p, pEnd - 2, text, t, tEnd);
}

std::wstring Trimmed(std::wstring text)
{
    while (!text.empty() && (text.back() == L' ' || text.back() == L'\t')) text.pop_back();
    return text;
}

}  // namespace

bool MatchesPattern(const std::wstring& pattern, const std::wstring& text)
{
    // Part by part, so that no wildcard reaches over a \.
    size_t p = 0, t = 0;
    for (;;) {
        size_t pEnd = pattern.find(L'\\', p), tEnd = text.find(L'\\', t);
        if ((pEnd == std::wstring::npos) != (tEnd == std::wstring::npos)) return false;
        if (pEnd == std::wstring::npos) return MatchesNamePart(pattern, p, pattern.size(), text, t, text.size());
        if (!MatchesNamePart(pattern, p, pEnd, text, t, tEnd)) return false;
        p = pEnd + 1;
        t = tEnd + 1;
    }
}

Exclusions::Exclusions(const std::vector<std::string>& lines)
{
    for (const std::string& line : lines) {
        std::wstring text = Trimmed(Widen(line));
        for (wchar_t& c : text)
            if (c == L'/') c = L'\\';
        bool foldersOnly = false;
        while (!text.empty() && text.back() == L'\\') {
            foldersOnly = true;
            text.pop_back();
        }
        bool fromTop = false;
        while (!text.empty() && text.front() == L'\\') {
            fromTop = true;
            text.erase(0, 1);
        }
        if (text.empty()) continue;  // names nothing
        if (fromTop || text.find(L'\\') != std::wstring::npos)
            m_paths.push_back({text, foldersOnly});
        else
            m_names.push_back({text, foldersOnly});
    }
}

bool Exclusions::Excludes(const std::wstring& folder, const std::wstring& name, bool isFolder) const
{
    for (const Pattern& pattern : m_names)
        if ((isFolder || !pattern.foldersOnly) && MatchesPattern(pattern.text, name)) return true;
    if (m_paths.empty()) return false;
    std::wstring path = folder.empty() ? name : folder + L"\\" + name;
    for (const Pattern& pattern : m_paths)
        if ((isFolder || !pattern.foldersOnly) && MatchesPattern(pattern.text, path)) return true;
    return false;
}
