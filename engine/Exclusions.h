#pragma once
// What the backup leaves out: the patterns of the exclusion list, made wide once,
// matched against the items of a copy's sources and of the copy itself.
#include <string>
#include <vector>

// Whether text matches pattern: `*` stands for any run of characters but \, `?` for
// one character, and letters compare as the file system compares names (full-width
// ones too). As in Windows, a name part ending in `.*` also matches without them
// (`*.*` matches `Makefile`) and one ending in `.` matches names without a dot.
bool MatchesPattern(const std::wstring& pattern, const std::wstring& text);

class Exclusions {
public:
    // Leaves nothing out.
    Exclusions() = default;
    // The lines of the list, in the code page. A trailing \ names folders only; a
    // pattern without \ names an item at any depth; one with \ inside (or a leading
    // one) a path from the top of the listed folder. / is read as \. Blanks at a
    // line's end are dropped: no name ends in one.
    explicit Exclusions(const std::vector<std::string>& lines);

    bool Empty() const { return m_names.empty() && m_paths.empty(); }
    // Whether the item named name, in the folder below the top of the copy (empty for
    // the top, else its parts joined by \), is left out.
    bool Excludes(const std::wstring& folder, const std::wstring& name, bool isFolder) const;

private:
    struct Pattern {
        std::wstring text;
        bool foldersOnly;
    };
    std::vector<Pattern> m_names;  // matched against an item's name
    std::vector<Pattern> m_paths;  // against its path below the top
};
