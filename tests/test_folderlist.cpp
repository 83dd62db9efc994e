// Adding folders by 追加 and by dropping them, removing one or all, and the list
// box and the list file agreeing throughout, on the real dialog, files and shell.
#include "tests/support/TestSupport.h"
#include "app/ExcludeDialog.h"
#include "folderlist/ExcludeList.h"
#include "platform/Mbcs.h"
#include "platform/StdioFile.h"
#include <shellapi.h>
#include <algorithm>
#include <functional>
#include <thread>

using namespace test;

namespace {

const char kSlash[] = "パスに'/'が含まれているフォルダは、バックアップできません。";
const char kNetwork[] =
    "ネットワークドライブを指定する場合は、ネットワークドライブの割り当て\nを行い選択してください。";
const char kAtLeastOne[] = "少なくとも１つ以上のフォルダを選択してください。";
const char kDuplicate[] = "既に同一のフォルダ名がある場合は、バックアップリストに追加できません。";
const char kTooLong[] = "パスが長すぎるフォルダは、バックアップできません。パスは半角259文字以内にして下さい。";
const char kNotFolder[] = "フォルダ以外は、追加できません。フォルダをドラッグして下さい。";
const char kNoSelection[] = "リストから削除する項目が選択されていません。";
const char kAskDeleteAll[] = "全てのバックアップリストの内容を削除してよろしいですか？";
const char kNotSaved[] =
    "バックアップリストを保存できなかった為、変更を取り消しました。しばらくしてから、もう一度操作して下さい。";
const char kNotWritable[] = "バックアップリストを保存できなかった為、変更を取り消しました。"
                            "データフォルダのバックアップリストのファイルに書き込めるか確かめて下さい。";
const char kDriveRoot[] = "ドライブ全体は、バックアップできません。フォルダを選択して下さい。";
const char kOverlapsDestination[] =
    "バックアップ先のフォルダを含むフォルダや、バックアップ先の中のフォルダは、バックアップできません。";
const char kNotInCodePage[] = "フォルダ名に使えない文字が含まれている為、追加できません。";
const char kListNotRead[] = "バックアップリストを読み込めませんでした。しばらくしてから、もう一度操作して下さい。";
const char kListNotLoaded[] = "（バックアップリストを読み込めませんでした）";
const char kNotDeleted[] = "バックアップリストを削除できませんでした。しばらくしてから、もう一度操作して下さい。";
const char kTrimmedNotFound[] = "名前の末尾の空白とピリオドを除いたフォルダが見つからない為、追加できません。";
const char kEndsInSpaceOrDot[] = "名前の末尾が空白かピリオドのフォルダは、バックアップできません。";

std::string FileOf(const std::vector<std::string>& lines)
{
    std::string bytes;
    for (const std::string& line : lines) bytes += line + "\r\n";
    return bytes;
}

bool Has(const std::vector<std::string>& entries, const std::string& entry)
{
    return std::find(entries.begin(), entries.end(), entry) != entries.end();
}

}  // namespace

class FolderListEdits : public DialogFixture {
protected:
    void Add(const std::string& text)
    {
        ::SetDlgItemTextA(m_dlg->m_hWnd, IDC_EDT_SOURCE, text.c_str());
        Click(IDC_BTN_ADD);
    }
    void Drop(const std::vector<std::string>& paths)
    {
        ::PostMessageA(m_dlg->m_lstFolders.m_hWnd, WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop(paths)), 0);
        PumpFor(100, m_dlg.get());
    }
    void Select(int index) { m_dlg->m_lstFolders.SendMessage(LB_SETCURSEL, index); }
    // The list box shows exactly what the file holds (entries equal but for letter
    // case may come back from a reload in either order).
    void ExpectListMatchesFile()
    {
        std::vector<std::string> entries = ListEntries();
        std::vector<std::string> lines;
        CStdioFile file;
        ASSERT_TRUE(file.Open(ListFile(), CStdioFile::modeRead | CStdioFile::typeText));
        std::string line;
        while (file.ReadString(line)) lines.push_back(line);
        file.Close();
        EXPECT_EQ(ReadBytes(ListFile()), FileOf(lines));  // every line ends in CR LF
        std::sort(entries.begin(), entries.end());
        std::sort(lines.begin(), lines.end());
        EXPECT_EQ(entries, lines);
    }
    void ExpectOneBox(const std::string& text, UINT type, const std::string& caption)
    {
        std::vector<MessageBoxes::Shown> shown = m_boxes.All();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].text, text);
        EXPECT_EQ(shown[0].type, type);
        EXPECT_EQ(shown[0].caption, caption);
    }
};

class AddFolder : public FolderListEdits {};

TEST_F(AddFolder, RefusedTextsShowTheirMessageAndChangeNothing)
{
    const std::string list = "D:\\Work\\Docs\r\nF:\\y\\\r\nG:\\表\r\nH:\\ｄｏｃｓ\r\n";
    const struct {
        std::string text;
        const char* message;
    } cases[] = {
        {"", kAtLeastOne},
        {"C:\\", kAtLeastOne},                    // a drive root
        {"\\\\server\\share", kNetwork},
        {"\\folder", kNetwork},
        {"C:/work/docs", kSlash},
        {"C:\\work/docs", kSlash},
        {"C:\\" + std::string(257, 'x'), kTooLong},  // 260 bytes: more than the file functions take
        {"C:\\other\\DOCS", kDuplicate},          // the same folder name in other letter case
        {"E:\\z\\y\\", kDuplicate},               // y, as the listed F:\y\ is copied
        {"C:\\新しい\\表", kDuplicate},           // 表 ends in byte 0x5C
        {"C:\\other\\ＤＯＣＳ", kDuplicate},        // full-width letters in other case, as NTFS compares them
    };
    WriteBytes(ListFile(), list);
    Open();
    std::vector<std::string> entries = ListEntries();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        m_boxes.Clear();
        Add(c.text);
        ExpectOneBox(c.message, MB_OK | MB_ICONEXCLAMATION, App().m_strAppName);
        EXPECT_EQ(ListEntries(), entries);
        EXPECT_EQ(ReadBytes(ListFile()), list);
        EXPECT_EQ(Text(IDC_EDT_SOURCE), c.text);
    }
}

TEST_F(AddFolder, AcceptedTextsAreAddedSavedAndReloaded)
{
    const std::string list = "D:\\Work\\Docs\r\nD:\\表\r\nD:\\ア\r\n";
    const std::string cases[] = {
        "ソ",                            // its second byte 0x5C is no backslash: not a drive root
        "C:\\ソ",                        // folder name ソ, not the empty text after a 0x5C byte
        "C:\\ヂ",                        // ヂ and ア differ only in a second byte that looks like a letter's case
        "C:\\Work\\Docs2",
        "C:\\" + std::string(256, 'x'),  // 259 bytes, the longest path the file functions take
    };
    WriteBytes(ListFile(), list);
    Open();
    for (const std::string& text : cases) {
        SCOPED_TRACE(text);
        WriteBytes(ListFile(), list);
        m_dlg->LoadFolderList();
        m_boxes.Clear();
        Add(text);
        EXPECT_EQ(m_boxes.Count(), 0u);
        EXPECT_EQ(ListEntries().size(), 4u);
        EXPECT_TRUE(Has(ListEntries(), text));
        ExpectListMatchesFile();
        EXPECT_EQ(Text(IDC_EDT_SOURCE), text);
    }
}

TEST_F(AddFolder, FirstAddCreatesTheListFileAndBrowseFillsTheEdit)
{
    Open();
    std::string folder = FreshFolder("資料表");
    FolderBrowser browser;
    browser.Choose(folder);
    Click(IDC_BTN_BROWSE_SOURCE);
    EXPECT_EQ(browser.LastTitle(), "");  // the empty edit is the instruction line
    EXPECT_EQ(Text(IDC_EDT_SOURCE), folder);
    Click(IDC_BTN_ADD);
    EXPECT_EQ(m_boxes.Count(), 0u);
    EXPECT_EQ(ReadBytes(ListFile()), folder + "\r\n");
    EXPECT_EQ(ListEntries(), std::vector<std::string>{folder});
}

class DropFolders : public FolderListEdits {
protected:
    void SetUp() override
    {
        FolderListEdits::SetUp();
        m_root = FreshFolder("dropped");
        m_folderA = m_root + "\\資料";
        m_folderB = m_root + "\\表ソ";
        m_file = m_root + "\\メモ.txt";
        MakeFolders(m_folderA);
        MakeFolders(m_folderB);
        WriteBytes(m_file, "x");
    }
    std::string m_root, m_folderA, m_folderB, m_file;
};

TEST_F(DropFolders, TwoFoldersAndAFileAddBothFoldersAndSayOnceWhy)
{
    Open();
    Drop({m_folderA, m_file, m_folderB});
    std::vector<std::string> entries = ListEntries();
    EXPECT_EQ(entries.size(), 2u);
    EXPECT_TRUE(Has(entries, m_folderA));
    EXPECT_TRUE(Has(entries, m_folderB));
    ExpectOneBox(kNotFolder, MB_ICONERROR, "Error");
    ExpectListMatchesFile();
}

// Every listed folder lands in the destination under its own name: a drop, as a
// typed add, refuses a second folder of a listed name. The listed folder itself is
// skipped without a word.
TEST_F(DropFolders, AFolderNameAlreadyListedIsRefusedAsWhenTyped)
{
    WriteBytes(ListFile(), m_folderA + "\r\n");
    Open();
    Drop({m_folderA});
    EXPECT_EQ(m_boxes.Count(), 0u);
    EXPECT_EQ(ListEntries(), std::vector<std::string>{m_folderA});

    // The entry in other letter case, the same folder name elsewhere, and a folder
    // twice in one drop.
    std::string upper = m_folderA;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) {
        return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    });
    ASSERT_NE(upper, m_folderA);
    std::string sameName = m_folderB + "\\資料";
    MakeFolders(sameName);
    Drop({m_folderB, upper, m_folderB, sameName});
    EXPECT_EQ(ListEntries(), (std::vector<std::string>{m_folderA, m_folderB}));
    ExpectOneBox(kDuplicate, MB_ICONERROR, "Error");
    ExpectListMatchesFile();

    m_boxes.Clear();
    Add(sameName);
    EXPECT_EQ(m_boxes.Texts(), std::vector<std::string>{kDuplicate});

    // Full-width letters differ in case as the file system compares names.
    std::string lower = m_root + "\\ｄｏｃｓ", upperFullWidth = m_folderB + "\\ＤＯＣＳ";
    MakeFolders(lower);
    MakeFolders(upperFullWidth);
    m_boxes.Clear();
    Drop({lower, upperFullWidth});
    EXPECT_EQ(ListEntries().size(), 3u);
    EXPECT_TRUE(Has(ListEntries(), lower));
    ExpectOneBox(kDuplicate, MB_ICONERROR, "Error");
}

TEST(CopyNames, AreEqualAsTheFileSystemComparesNames)
{
    const struct {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"C:\\A\\Docs", "D:\\B\\DOCS\\", true},
        {"C:\\A\\ｄｏｃｓ", "D:\\ＤＯＣＳ", true},
        {"C:\\A\\Docs", "D:\\ＤＯＣＳ", false},  // full-width is another letter
        {"C:\\A\\表", "D:\\表", true},
        {"C:\\A\\ソ", "D:\\ゾ", false},
        // Both copies are made as Docs: Windows drops the spaces and dots at the end.
        {"C:\\A\\Docs ", "D:\\B\\Docs", true},
        {"C:\\A\\Docs", "C:\\A\\Docs. .\\", true},
        {"C:\\A\\表 ", "D:\\表", true},
        {"C:\\A\\Docs", "D:\\Docs　", false},  // a full-width space is a character of the name
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(SameCopyName(c.a, c.b), c.same);
    }
    EXPECT_EQ(CopyName("C:\\A\\Docs. "), "Docs");
    std::vector<std::vector<std::string>> groups =
        GroupByCopyName({"C:\\ｄｏｃｓ", "C:\\Photos", "D:\\ＤＯＣＳ", "E:\\photos", "F:\\Photos ", "G:\\ｄｏｃｓ."});
    EXPECT_EQ(groups, (std::vector<std::vector<std::string>>{{"C:\\ｄｏｃｓ", "D:\\ＤＯＣＳ", "G:\\ｄｏｃｓ."},
                                                             {"C:\\Photos", "E:\\photos", "F:\\Photos "}}));
}

// The one path Windows reads for a listed folder, whatever was typed, dropped or
// written in the list earlier.
TEST(FolderNames, AreReadAsWindowsReadsThem)
{
    const struct {
        const char* path;
        const char* read;
    } cases[] = {
        {"C:\\src\\Docs", "C:\\src\\Docs"},
        {"C:\\src\\Docs ", "C:\\src\\Docs"},  // trailing spaces
        {"C:\\src\\Docs   ", "C:\\src\\Docs"},
        {"C:\\src\\Docs.", "C:\\src\\Docs"},  // trailing dots
        {"C:\\src\\Docs...", "C:\\src\\Docs"},
        {"C:\\src\\Docs. . ", "C:\\src\\Docs"},  // both
        {"C:\\src\\Docs \\", "C:\\src\\Docs"},  // a listed path ends in no backslash
        {"C:\\src\\Do cs.txt", "C:\\src\\Do cs.txt"},  // inside a name they stay
        {"C:\\src\\.Docs", "C:\\src\\.Docs"},
        // A name before a separator loses a single dot only, and no space.
        {"C:\\src.\\Docs", "C:\\src\\Docs"},
        {"C:\\src..\\Docs", "C:\\src..\\Docs"},
        {"C:\\src \\Docs", "C:\\src \\Docs"},
        {"C:\\...\\Docs", "C:\\...\\Docs"},
        // Names of dots and spaces only: nothing is left of the last name.
        {"C:\\src\\...", ""},
        {"C:\\src\\ ", ""},
        {"C:\\src\\. .", ""},
        {"C:\\ ", ""},
        {"   ", ""},
        {"", ""},
        // "." and ".." as Windows resolves them; above a root is the root.
        {"C:\\src\\.\\Docs", "C:\\src\\Docs"},
        {"C:\\src\\Old\\..\\Docs ", "C:\\src\\Docs"},
        {"C:\\src\\Docs\\..", "C:\\src"},
        {"C:\\src \\.", "C:\\src"},
        {"C:\\..\\..", "C:\\"},
        // A relative path keeps them: they depend on where it starts.
        {"..\\Docs.", "..\\Docs"},
        {"a\\.\\..\\Docs ", "a\\.\\..\\Docs"},
        // Separators: a slash is one, a run of them is one.
        {"C:/src//Docs/", "C:\\src\\Docs"},
        // Roots stay as written.
        {"C:\\", "C:\\"},
        {"C:", "C:"},
        {"C:Docs ", "C:Docs"},
        {"\\\\server\\share\\Docs .", "\\\\server\\share\\Docs"},
        {"\\\\server\\share", "\\\\server\\share"},
        {"\\Docs ", "\\Docs"},
        {"\\\\?\\C:\\src\\Docs ", "\\\\?\\C:\\src\\Docs "},  // read as written
        // Double-byte names: a second byte 0x5C is no separator, and only the single
        // bytes 0x20 and 0x2E are a space and a dot.
        {"C:\\表 ", "C:\\表"},
        {"C:\\表.\\ソ.", "C:\\表\\ソ"},
        {"C:\\ソ\\表 .", "C:\\ソ\\表"},
        {"C:\\Docs　", "C:\\Docs　"},  // full-width space
        {"C:\\Docs．", "C:\\Docs．"},  // full-width dot
        {"C:\\ソ \\..", "C:\\"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("[") + c.path + "]");
        EXPECT_EQ(mbcs::AsWindowsReads(c.path), c.read);
        EXPECT_EQ(mbcs::AsWindowsReads(c.read), c.read);  // read once for all
    }
}

TEST_F(DropFolders, OnlyFilesAddNothingButStillSaveTheList)
{
    Open();
    Drop({m_file});
    EXPECT_TRUE(ListEntries().empty());
    ExpectOneBox(kNotFolder, MB_ICONERROR, "Error");
    EXPECT_TRUE(Exists(ListFile()));
    EXPECT_EQ(ReadBytes(ListFile()), "");
}

TEST_F(DropFolders, LongPathsAreTakenWholeOrRefusedNeverCut)
{
    // A folder path of 258 bytes, longer than the 255 bytes an old fixed buffer took.
    std::string deep = m_root + "\\" + std::string(100, 'a');
    deep += "\\" + std::string(258 - deep.size() - 1, 'b');
    ASSERT_EQ(deep.size(), 258u);
    MakeFolders(deep);
    ASSERT_TRUE(IsFolder(deep));
    std::string tooLong = deep + "\\c";  // 260 bytes: more than the file functions take
    Open();
    Drop({tooLong, deep, m_folderA});
    std::vector<std::string> entries = ListEntries();
    EXPECT_EQ(entries.size(), 2u);
    EXPECT_TRUE(Has(entries, deep));
    EXPECT_TRUE(Has(entries, m_folderA));
    ExpectOneBox(kTooLong, MB_ICONERROR, "Error");
    ExpectListMatchesFile();
}

// Windows drops the spaces and dots at the end of a path, so "Docs " is the folder
// Docs: the list holds the folder Windows reads, or refuses what would not be the
// folder meant.
class SpacesAndDotsAtTheEnd : public DropFolders {
protected:
    void SetUp() override
    {
        DropFolders::SetUp();
        // Folders whose names end in a space or a dot are made only with \\?\ paths.
        MakeFolders(m_root + "\\Both");
        ASSERT_TRUE(::CreateDirectoryW(Literal(m_root + "\\Both ").c_str(), nullptr));
        ASSERT_TRUE(::CreateDirectoryW(Literal(m_root + "\\Alone.").c_str(), nullptr));
    }
    static std::wstring Literal(const std::string& path)
    {
        wchar_t wide[MAX_PATH] = {};
        ::MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide, MAX_PATH);
        return L"\\\\?\\" + std::wstring(wide);
    }
};

TEST_F(SpacesAndDotsAtTheEnd, TypedOrDroppedTheFolderWindowsReadsIsListed)
{
    const struct {
        std::string path;
        std::string listed;  // "" when refused
        const char* refusal;
    } cases[] = {
        {m_folderA + " ", m_folderA, nullptr},
        {m_folderB + ". .", m_folderB, nullptr},  // 表ソ: ソ ends in byte 0x5C
        {m_root + "\\Missing ", "", kTrimmedNotFound},
        {m_root + "\\...", "", kTrimmedNotFound},  // nothing left of the name
        {m_root + "\\ ", "", kTrimmedNotFound},
        {m_file + ".", "", kTrimmedNotFound},  // a file
        // A folder named with the space or dot, which Windows cannot open by that name.
        {m_root + "\\Both ", "", kEndsInSpaceOrDot},
        {m_root + "\\Alone.", "", kEndsInSpaceOrDot},
    };
    Open();
    for (const auto& c : cases) {
        for (bool dropped : {false, true}) {
            SCOPED_TRACE("[" + c.path + (dropped ? "], dropped" : "], typed"));
            WriteBytes(ListFile(), "C:\\keep\r\n");
            m_dlg->LoadFolderList();
            m_boxes.Clear();
            if (dropped)
                Drop({c.path});
            else
                Add(c.path);
            if (c.refusal) {
                if (dropped)
                    ExpectOneBox(c.refusal, MB_ICONERROR, "Error");
                else
                    ExpectOneBox(c.refusal, MB_OK | MB_ICONEXCLAMATION, App().m_strAppName);
                EXPECT_EQ(ListEntries(), std::vector<std::string>{"C:\\keep"});
                EXPECT_EQ(ReadBytes(ListFile()), "C:\\keep\r\n");
            } else {
                EXPECT_EQ(m_boxes.Count(), 0u);
                EXPECT_EQ(ListEntries(), (std::vector<std::string>{"C:\\keep", c.listed}));
                ExpectListMatchesFile();
            }
        }
    }
    // A trailing backslash after the space goes first, as from every typed path.
    WriteBytes(ListFile(), "");
    m_dlg->LoadFolderList();
    Add(m_folderA + " \\");
    EXPECT_EQ(ReadBytes(ListFile()), m_folderA + "\r\n");
}

// The destination is kept as Windows reads it as well, by 設定 and by 開始: what
// the runs later join BackUpA to is the folder meant.
TEST_F(SpacesAndDotsAtTheEnd, ATypedDestinationIsStoredAsWindowsReadsIt)
{
    const char kEndsAsAnother[] = "名前の末尾が空白かピリオドのフォルダは、バックアップ先にできません。";
    const char kNoNameLeft[] = "名前の末尾の空白とピリオドを除くと名前が残らない為、バックアップ先にできません。";
    const struct {
        std::string typed;
        std::string stored;  // "" when refused
        const char* refusal;
    } cases[] = {
        {m_root + "\\保存 ", m_root + "\\保存", nullptr},
        {m_root + "\\保存. .", m_root + "\\保存", nullptr},
        {m_root + "\\保存 \\", m_root + "\\保存", nullptr},
        {m_root + "\\保存", m_root + "\\保存", nullptr},
        {m_root + "\\Both ", "", kEndsAsAnother},
        {m_root + "\\ .", "", kNoNameLeft},
    };
    WriteBytes(ListFile(), "C:\\keep\r\n");
    Open();
    for (const auto& c : cases) {
        for (int button : {IDC_BTN_SET_DEST, IDC_BTN_START}) {
            SCOPED_TRACE("[" + c.typed + "], " + (button == IDC_BTN_START ? "開始" : "設定"));
            profile::Set(profile::kDestination, "before");
            ::SetDlgItemTextA(m_dlg->m_hWnd, IDC_EDT_DEST, c.typed.c_str());
            m_boxes.Clear();
            Click(button);
            if (c.refusal) {
                ExpectOneBox(c.refusal, MB_OK | MB_ICONEXCLAMATION, App().m_strAppName);
                EXPECT_EQ(profile::Get(profile::kDestination), "before");
                EXPECT_TRUE(m_dlg->m_state.Stopped());
            } else {
                EXPECT_EQ(profile::Get(profile::kDestination), c.stored);
                EXPECT_EQ(Text(IDC_EDT_DEST), c.stored);
                if (button == IDC_BTN_START) Click(IDC_BTN_STOP);
            }
        }
    }
}

// "Docs " beside Docs is the same folder name, typed or dropped; the listed folder
// itself dropped again is skipped without a word, as always.
TEST_F(SpacesAndDotsAtTheEnd, ANameThatDiffersOnlyByThemIsTheSameName)
{
    WriteBytes(ListFile(), m_folderA + "\r\n");
    Open();
    std::string elsewhere = m_folderB + "\\資料";
    MakeFolders(elsewhere);
    for (const std::string& path : {m_folderA + " ", elsewhere + ".", elsewhere + " "}) {
        SCOPED_TRACE("[" + path + "]");
        m_boxes.Clear();
        Add(path);
        EXPECT_EQ(m_boxes.Texts(), std::vector<std::string>{kDuplicate});
        EXPECT_EQ(ReadBytes(ListFile()), m_folderA + "\r\n");
    }
    m_boxes.Clear();
    Drop({m_folderA + " ", elsewhere + "."});
    ExpectOneBox(kDuplicate, MB_ICONERROR, "Error");
    EXPECT_EQ(ListEntries(), std::vector<std::string>{m_folderA});
    EXPECT_EQ(ReadBytes(ListFile()), m_folderA + "\r\n");
}

// A list written before names were read this way: each line is the folder Windows
// reads, a folder listed twice is one entry, and the next change saves them so.
TEST_F(SpacesAndDotsAtTheEnd, AListWrittenEarlierIsReadAsWindowsReadsIt)
{
    WriteBytes(ListFile(), m_folderA + " \r\n" + m_folderB + ".\r\n" + m_folderA + "\r\nC:\\x\\...\r\n");
    Open();
    std::vector<std::string> entries = ListEntries();
    std::sort(entries.begin(), entries.end());
    std::vector<std::string> expected = {m_folderA, m_folderB, "C:\\x\\..."};  // a line of no folder stays
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(entries, expected);

    Add("C:\\c");
    EXPECT_EQ(m_boxes.Count(), 0u);
    EXPECT_EQ(ListEntries().size(), 4u);
    ExpectListMatchesFile();
}

class RemoveFolders : public FolderListEdits {};

TEST_F(RemoveFolders, DeleteRemovesTheSelectedEntryOnly)
{
    WriteBytes(ListFile(), "C:\\b\r\nC:\\a");
    Open();
    Click(IDC_BTN_DELETE);
    ExpectOneBox(kNoSelection, MB_OK | MB_ICONEXCLAMATION, App().m_strAppName);
    EXPECT_EQ(ListEntries(), (std::vector<std::string>{"C:\\a", "C:\\b"}));
    EXPECT_EQ(ReadBytes(ListFile()), "C:\\a\r\nC:\\b\r\n");

    m_boxes.Clear();
    Select(0);
    Click(IDC_BTN_DELETE);
    EXPECT_EQ(m_boxes.Count(), 0u);
    EXPECT_EQ(ListEntries(), std::vector<std::string>{"C:\\b"});
    EXPECT_EQ(m_dlg->m_lstFolders.GetCurSel(), LB_ERR);
    Select(0);
    Click(IDC_BTN_DELETE);
    EXPECT_TRUE(ListEntries().empty());
    EXPECT_TRUE(Exists(ListFile()));
    EXPECT_EQ(ReadBytes(ListFile()), "");
}

TEST_F(RemoveFolders, DeleteAllAsksFirst)
{
    const std::string list = "C:\\a\r\nC:\\b\r\n";
    WriteBytes(ListFile(), list);
    Open();
    Click(IDC_BTN_DELETE_ALL);  // answered No
    ExpectOneBox(kAskDeleteAll, MB_YESNO | MB_ICONQUESTION, App().m_strAppName);
    EXPECT_EQ(ListEntries().size(), 2u);
    EXPECT_EQ(ReadBytes(ListFile()), list);

    m_boxes.Clear();
    m_boxes.Answer(IDYES);
    Click(IDC_BTN_DELETE_ALL);
    EXPECT_EQ(m_boxes.Texts(), std::vector<std::string>{kAskDeleteAll});
    EXPECT_TRUE(ListEntries().empty());
    EXPECT_FALSE(Exists(ListFile()));

    // An empty list is still asked about; the next add makes the file again.
    m_boxes.Clear();
    m_boxes.Answer(IDYES);
    Click(IDC_BTN_DELETE_ALL);
    EXPECT_EQ(m_boxes.Texts(), std::vector<std::string>{kAskDeleteAll});
    Add("C:\\new");
    EXPECT_EQ(ReadBytes(ListFile()), "C:\\new\r\n");
}

// The list box and the file must stay in step when the list cannot be written:
// a backup run reading it, or a file system that refuses the write.
class ListFileBusy : public FolderListEdits {};

TEST_F(ListFileBusy, AChangeWaitsForARunThatReadsTheFile)
{
    WriteBytes(ListFile(), "C:\\a\r\n");
    Open();
    HANDLE held = ::CreateFileA(ListFile().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    std::thread run([held] {
        ::Sleep(300);
        ::CloseHandle(held);
    });
    Add("C:\\b");
    run.join();
    EXPECT_EQ(m_boxes.Count(), 0u);
    EXPECT_EQ(ReadBytes(ListFile()), "C:\\a\r\nC:\\b\r\n");
    ExpectListMatchesFile();
}

TEST_F(ListFileBusy, AChangeThatCannotBeSavedIsUndoneAndNothingIsLost)
{
    const std::string list = "C:\\a\r\nC:\\b\r\n";
    WriteBytes(ListFile(), list);
    Open();
    HANDLE held = ::CreateFileA(ListFile().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    Add("C:\\c");
    EXPECT_EQ(m_boxes.Texts(), std::vector<std::string>{kNotSaved});
    EXPECT_EQ(ListEntries(), (std::vector<std::string>{"C:\\a", "C:\\b"}));

    // Deleting everything while the file is held would bring the entries back later.
    m_boxes.Clear();
    m_boxes.Answer(IDYES);
    Click(IDC_BTN_DELETE_ALL);
    EXPECT_EQ(m_boxes.Texts(), (std::vector<std::string>{kAskDeleteAll, kNotDeleted}));
    EXPECT_EQ(ListEntries().size(), 2u);
    ::CloseHandle(held);
    EXPECT_EQ(ReadBytes(ListFile()), list);

    // A file system that refuses the new file: a drop and a removal are undone too,
    // and the message says that waiting will not help.
    std::string folder = FreshFolder("ソ資料");
    ::CreateDirectoryA((ListFile() + ".new").c_str(), nullptr);
    m_boxes.Clear();
    Drop({folder});
    Select(0);
    Click(IDC_BTN_DELETE);
    EXPECT_EQ(m_boxes.Texts(), (std::vector<std::string>{kNotWritable, kNotWritable}));
    EXPECT_EQ(ListEntries(), (std::vector<std::string>{"C:\\a", "C:\\b"}));
    ExpectListMatchesFile();
    ::RemoveDirectoryA((ListFile() + ".new").c_str());
}


// A listed folder that holds the destination, or lies in it, would copy backups into
// backups; a drive root has no name for its copy. Typed or dropped, they are refused.
class EntryChecks : public DropFolders {
protected:
    void SetUp() override
    {
        DropFolders::SetUp();
        m_outer = FreshFolder("保存");
        m_dest = m_outer + "\\先";
        MakeFolders(m_dest + "\\中");
        MakeFolders(m_dest + "2");
    }
    std::string m_outer, m_dest;
};

TEST_F(EntryChecks, FoldersOverlappingTheDestinationAreRefusedTypedOrDropped)
{
    WriteBytes(ListFile(), "C:\\keep\r\n");
    const struct {
        const char* name;
        std::string destination;  // "" is the data folder
        std::string folder;
        const char* typed;    // the refusal, or nullptr when the folder is added
        const char* dropped;
    } cases[] = {
        {"holds the destination", m_dest, m_outer, kOverlapsDestination, kOverlapsDestination},
        {"is the destination", m_dest, m_dest, kOverlapsDestination, kOverlapsDestination},
        {"the destination with a backslash", m_dest + "\\", m_dest, kOverlapsDestination, kOverlapsDestination},
        {"inside the destination", m_dest, m_dest + "\\中", kOverlapsDestination, kOverlapsDestination},
        {"holds the data folder", "", m_commonAppData, kOverlapsDestination, kOverlapsDestination},
        {"a drive root", m_dest, "C:\\", kAtLeastOne, kDriveRoot},
        {"a drive without a backslash", m_dest, "C:", kDriveRoot, nullptr},
        {"beside the destination, a longer name", m_dest, m_dest + "2", nullptr, nullptr},
    };
    Open();
    for (const auto& c : cases) {
        for (bool dropped : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (dropped ? ", dropped" : ", typed"));
            WriteBytes(ListFile(), "C:\\keep\r\n");
            m_dlg->LoadFolderList();
            ::SetDlgItemTextA(m_dlg->m_hWnd, IDC_EDT_DEST, c.destination.c_str());
            m_boxes.Clear();
            const char* refusal = dropped ? c.dropped : c.typed;
            if (dropped) {
                if (c.folder == "C:") continue;  // the shell never drops a drive without its root
                Drop({c.folder});
            } else {
                Add(c.folder);
            }
            if (refusal && dropped) ExpectOneBox(refusal, MB_ICONERROR, "Error");
            if (refusal && !dropped) ExpectOneBox(refusal, MB_OK | MB_ICONEXCLAMATION, App().m_strAppName);
            if (refusal) {
                EXPECT_EQ(ListEntries(), std::vector<std::string>{"C:\\keep"});
                EXPECT_EQ(ReadBytes(ListFile()), "C:\\keep\r\n");
            } else {
                EXPECT_EQ(m_boxes.Count(), 0u);
                EXPECT_TRUE(Has(ListEntries(), c.folder));
                ExpectListMatchesFile();
            }
        }
    }
}

TEST_F(EntryChecks, TypedTrailingBackslashIsDroppedAndDroppedNamesOutsideTheCodePageAreRefused)
{
    Open();
    Add(m_dest + "2\\");
    EXPECT_EQ(m_boxes.Count(), 0u);
    EXPECT_EQ(ListEntries(), std::vector<std::string>{m_dest + "2"});

    wchar_t wideRoot[MAX_PATH] = {};
    ::MultiByteToWideChar(CP_ACP, 0, m_root.c_str(), -1, wideRoot, MAX_PATH);
    std::wstring korean = std::wstring(wideRoot) + L"\\한국";
    ASSERT_TRUE(::CreateDirectoryW(korean.c_str(), nullptr));
    m_boxes.Clear();
    ::PostMessageA(m_dlg->m_lstFolders.m_hWnd, WM_DROPFILES,
                   reinterpret_cast<WPARAM>(MakeDrop(std::vector<std::wstring>{korean})), 0);
    PumpFor(100, m_dlg.get());
    ExpectOneBox(kNotInCodePage, MB_ICONERROR, "Error");
    EXPECT_EQ(ListEntries(), std::vector<std::string>{m_dest + "2"});
    ExpectListMatchesFile();
}

// A list file that cannot be read is never written over: the list box says so, and
// every change waits until a later load succeeds.
TEST_F(ListFileBusy, AListUnreadableAtStartIsNeverOverwritten)
{
    const std::string list = "C:\\a\r\nC:\\b\r\n";
    WriteBytes(ListFile(), list);
    HANDLE held = ::CreateFileA(ListFile().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    Open();
    EXPECT_EQ(ListEntries(), std::vector<std::string>{kListNotLoaded});

    const struct {
        const char* name;
        std::function<void()> edit;
    } edits[] = {
        {"add", [&] { Add("C:\\c"); }},
        {"drop", [&] { Drop({FreshFolder("dropped")}); }},
        {"delete with nothing selected", [&] { Click(IDC_BTN_DELETE); }},
        {"delete the notice", [&] { Select(0); Click(IDC_BTN_DELETE); }},
        {"delete all", [&] { m_boxes.Answer(IDYES); Click(IDC_BTN_DELETE_ALL); }},
        {"start", [&] { Click(IDC_BTN_START); }},
    };
    for (const auto& e : edits) {
        SCOPED_TRACE(e.name);
        m_boxes.Clear();
        e.edit();
        EXPECT_EQ(m_boxes.Texts(), std::vector<std::string>{kListNotRead});
        EXPECT_EQ(ListEntries(), std::vector<std::string>{kListNotLoaded});
        EXPECT_TRUE(Enabled(IDC_BTN_START));
    }
    ::CloseHandle(held);
    EXPECT_EQ(ReadBytes(ListFile()), list);

    // The next change loads the list first.
    m_boxes.Clear();
    Add("C:\\c");
    EXPECT_EQ(m_boxes.Count(), 0u);
    EXPECT_EQ(ReadBytes(ListFile()), list + "C:\\c\r\n");
    ExpectListMatchesFile();
}

// Windows refuses to replace a read-only file, Wine does not: either the change is
// saved, or it is undone with the message that waiting will not help.
TEST_F(ListFileBusy, AReadOnlyListFileLosesNothing)
{
    WriteBytes(ListFile(), "C:\\a\r\n");
    ::SetFileAttributesA(ListFile().c_str(), FILE_ATTRIBUTE_READONLY);
    Open();
    Add("C:\\b");
    std::vector<std::string> texts = m_boxes.Texts();
    EXPECT_TRUE(texts.empty() || texts == std::vector<std::string>{kNotWritable});
    ::SetFileAttributesA(ListFile().c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(ListEntries().size(), texts.empty() ? 2u : 1u);
    ExpectListMatchesFile();
}

// The list of what no run copies: made once with the defaults, kept as the user
// left it, and lines that could name something outside a listed folder refused.
TEST(ExcludeList, IsMadeOnceWithTheDefaultsAndAnEmptiedListStaysEmpty)
{
    std::string folder = FreshFolder("exclude-list");
    std::string path = ExcludeListPath(folder);
    ASSERT_TRUE(EnsureExcludeList(path));
    EXPECT_EQ(FileOf({"~$*", "Thumbs.db", "ehthumbs.db", "desktop.ini", "$RECYCLE.BIN\\",
                      "System Volume Information\\"}),
              ReadBytes(path));

    ASSERT_TRUE(WriteExcludeList(path, {}));
    ASSERT_TRUE(EnsureExcludeList(path));
    std::vector<std::string> patterns = {"stale"};
    ASSERT_TRUE(ReadExcludeList(path, patterns));
    EXPECT_TRUE(patterns.empty());

    WriteBytes(path, "\r\n*.tmp\r\n   \r\nプロジェクト\\build\\");
    ASSERT_TRUE(ReadExcludeList(path, patterns));
    EXPECT_EQ((std::vector<std::string>{"*.tmp", "プロジェクト\\build\\"}), patterns);

    DWORD error = 0;
    EXPECT_FALSE(ReadExcludeList(folder + "\\none.TXT", patterns, &error));
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), error);
}

TEST(ExcludeList, LinesThatCouldReachOutsideAListedFolderAreRefused)
{
    const struct {
        std::string line;
        bool refused;
    } cases[] = {
        {"~$*", false},
        {"プロジェクト\\build\\", false},
        {"\\build\\", false},
        {"a..b", false},
        {"...", false},
        {"", false},
        {"C:\\Windows", true},
        {"c:temp", true},
        {"\\\\server\\share", true},
        {"//server/share", true},
        {"..", true},
        {"build\\..\\secret", true},
        {"build/../secret", true},
        {"build\\ .. \\x", true},
        {"tab\there", true},
        {"bell\x07", true},
        {std::string(260, 'a'), false},
        {std::string(261, 'a'), true},
        {std::string(130, 'a') + std::string(130, 'x') + "あ", true},  // 261 characters, 262 bytes
    };
    for (const auto& c : cases) EXPECT_EQ(c.refused, ExcludeLineRefused(c.line)) << c.line;
}

namespace {

const char kExcludesNotRead[] = "除外リストを読み込めませんでした。しばらくしてから、もう一度操作して下さい。";
const char kExcludesNotSaved[] =
    "除外リストを保存できませんでした。データフォルダの除外リストのファイルに書き込めるか確かめて下さい。";
const char kExcludesNotSavedHeld[] = "除外リストを保存できませんでした。しばらくしてから、もう一度操作して下さい。";
const std::string kDefaultExcludesFile =
    "~$*\r\nThumbs.db\r\nehthumbs.db\r\ndesktop.ini\r\n$RECYCLE.BIN\\\r\nSystem Volume Information\\\r\n";

std::string RefusedLine(const std::string& line)
{
    return "この行は除外の指定に使えません。\n\n" + line +
           "\n\nドライブ名やネットワークの場所で始まる行、「..」を含む行、制御文字を含む行、260文字を超える行は使えません。";
}

// Drives the exclusion dialog that 除外... opens modally, from a timer of the test
// thread: notes what it shows, then acts; gives up by destroying it so that no test hangs.
struct ExcludeDriver {
    std::function<void(HWND)> act;
    bool opened = false;
    bool ownerDisabled = false;
    std::string shown;
    int ticks = 0;
};
ExcludeDriver* g_exclude = nullptr;

void CALLBACK DriveExcludeDialog(HWND, UINT, UINT_PTR, DWORD)
{
    HWND found = nullptr;
    ::EnumThreadWindows(::GetCurrentThreadId(), [](HWND w, LPARAM p) -> BOOL {
        if (CWnd(w).GetWindowText() != "除外するファイルとフォルダ" || !::IsWindowVisible(w)) return TRUE;
        *reinterpret_cast<HWND*>(p) = w;
        return FALSE;
    }, reinterpret_cast<LPARAM>(&found));
    if (!found) return;
    if (++g_exclude->ticks > 100) {
        ::DestroyWindow(found);
        return;
    }
    if (g_exclude->opened) return;
    g_exclude->opened = true;
    g_exclude->ownerDisabled = !::IsWindowEnabled(::GetWindow(found, GW_OWNER));
    g_exclude->shown = CWnd(::GetDlgItem(found, IDC_EDT_EXCLUDES)).GetWindowText();
    g_exclude->act(found);
}

}  // namespace

class ExcludeDialog : public DialogFixture {
protected:
    std::string ExcludeFile() const { return ExcludeListPath(DataFolder()); }
    // Opens the dialog as the button does and acts on it once it shows.
    ExcludeDriver OpenByButton(std::function<void(HWND)> act)
    {
        ExcludeDriver driver;
        driver.act = std::move(act);
        g_exclude = &driver;
        UINT_PTR timer = ::SetTimer(nullptr, 0, 30, DriveExcludeDialog);
        Click(IDC_BTN_EXCLUDES);
        ::KillTimer(nullptr, timer);
        g_exclude = nullptr;
        EXPECT_LE(driver.ticks, 100) << "the dialog did not close";
        return driver;
    }
    // The dialog made as the button makes it, without its loop.
    std::unique_ptr<CExcludeDlg> Make(const std::vector<std::string>& patterns)
    {
        std::unique_ptr<CExcludeDlg> dialog(new CExcludeDlg(ExcludeFile(), patterns, m_dlg.get()));
        EXPECT_TRUE(dialog->Create(m_dlg->m_hWnd));
        return dialog;
    }
    static void Type(CExcludeDlg& dialog, const std::string& text)
    {
        ::SetDlgItemTextA(dialog.m_hWnd, IDC_EDT_EXCLUDES, text.c_str());
    }
    static void Press(CExcludeDlg& dialog, int id)
    {
        ::SendMessageA(dialog.GetDlgItem(id), BM_CLICK, 0, 0);
    }
    static std::string Shown(CExcludeDlg& dialog) { return dialog.GetItemText(IDC_EDT_EXCLUDES); }
};

// The button shows the list as the file holds it, the defaults for a missing file,
// and nothing at all for a file it cannot read, which is then left as it was.
TEST_F(ExcludeDialog, TheButtonOpensTheListOrTheDefaultsButNeverAListItCannotRead)
{
    Open();
    WriteBytes(ExcludeFile(), "*.tmp\r\n\r\nプロジェクト\\build\\\r\n");
    ExcludeDriver driver = OpenByButton([](HWND dialog) { ::PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0); });
    EXPECT_TRUE(driver.opened);
    EXPECT_TRUE(driver.ownerDisabled);
    EXPECT_EQ(driver.shown, "*.tmp\r\nプロジェクト\\build\\\r\n");
    EXPECT_TRUE(::IsWindowEnabled(m_dlg->m_hWnd));

    ::DeleteFileA(ExcludeFile().c_str());
    driver = OpenByButton([](HWND dialog) { ::PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0); });
    EXPECT_EQ(driver.shown, kDefaultExcludesFile);
    EXPECT_FALSE(Exists(ExcludeFile()));  // nothing saved by a cancelled dialog

    WriteBytes(ExcludeFile(), "*.bak\r\n");
    HANDLE held = ::CreateFileA(ExcludeFile().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    driver = OpenByButton([](HWND dialog) { ::PostMessageA(dialog, WM_COMMAND, IDOK, 0); });
    ::CloseHandle(held);
    EXPECT_FALSE(driver.opened);
    EXPECT_EQ(m_boxes.Texts(), std::vector<std::string>{kExcludesNotRead});
    EXPECT_EQ(ReadBytes(ExcludeFile()), "*.bak\r\n");
}

// 既定に戻す only fills the edit; OK saves the lines that are not blank, and
// キャンセル or the close box save nothing.
TEST_F(ExcludeDialog, DefaultsAndEditsAreSavedOnOkOnly)
{
    Open();
    WriteBytes(ExcludeFile(), "*.bak\r\n");
    {
        std::unique_ptr<CExcludeDlg> dialog = Make({"*.bak"});
        EXPECT_EQ(Shown(*dialog), "*.bak\r\n");
        Press(*dialog, IDC_BTN_DEFAULT_EXCLUDES);
        EXPECT_EQ(Shown(*dialog), kDefaultExcludesFile);
        EXPECT_EQ(ReadBytes(ExcludeFile()), "*.bak\r\n");
        Press(*dialog, IDCANCEL);
        EXPECT_TRUE(dialog->IsEnded());
        EXPECT_EQ(ReadBytes(ExcludeFile()), "*.bak\r\n");
    }
    const struct {
        const char* name;
        std::string typed;
        std::string saved;
    } cases[] = {
        {"the defaults", "", kDefaultExcludesFile},
        {"blank lines dropped", "\r\n*.tmp\r\n \t \r\nプロジェクト\\build\\\r\n\r\n", "*.tmp\r\nプロジェクト\\build\\\r\n"},
        {"pasted line ends of every kind", "a.txt\nb.txt\rc.txt", "a.txt\r\nb.txt\r\nc.txt\r\n"},
        {"emptied", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CExcludeDlg> dialog = Make({"*.bak"});
        if (c.saved == kDefaultExcludesFile)
            Press(*dialog, IDC_BTN_DEFAULT_EXCLUDES);
        else
            Type(*dialog, c.typed);
        Press(*dialog, IDOK);
        EXPECT_TRUE(dialog->IsEnded());
        EXPECT_EQ(dialog->GetModalResult(), IDOK);
        EXPECT_EQ(ReadBytes(ExcludeFile()), c.saved);
    }
    EXPECT_EQ(m_boxes.Count(), 0u);

    std::unique_ptr<CExcludeDlg> dialog = Make({});
    Type(*dialog, "*.tmp");
    ::PostMessageA(dialog->m_hWnd, WM_SYSCOMMAND, SC_CLOSE, 0);
    PumpUntil([&] { return dialog->IsEnded(); }, 5000, dialog.get());
    EXPECT_TRUE(dialog->IsEnded());
    EXPECT_EQ(dialog->GetModalResult(), IDCANCEL);
    EXPECT_EQ(ReadBytes(ExcludeFile()), "");
}

// A bad line is quoted, the first of them, and the dialog stays open with the file
// as it was; mended, the same dialog saves.
TEST_F(ExcludeDialog, ABadLineIsRefusedQuotedAndNothingIsSaved)
{
    Open();
    WriteBytes(ExcludeFile(), "*.bak\r\n");
    const struct {
        const char* name;
        std::string line;
    } cases[] = {
        {"a drive", "C:\\Users\\*.tmp"},
        {"a drive without a backslash", "d:temp"},
        {"a network place", "\\\\server\\share\\"},
        {"a network place with slashes", "//server/share"},
        {"a climb out of the folder", "build\\..\\秘密"},
        {"a climb alone", ".."},
        {"a control character", "a\tb.txt"},
        {"longer than 260 characters", std::string(261, 'x')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_boxes.Clear();
        std::unique_ptr<CExcludeDlg> dialog = Make({"*.bak"});
        Type(*dialog, "*.tmp\r\n" + c.line + "\r\nC:\\second bad line\r\n");
        Press(*dialog, IDOK);
        EXPECT_EQ(m_boxes.Texts(), std::vector<std::string>{RefusedLine(c.line)});
        EXPECT_FALSE(dialog->IsEnded());
        EXPECT_EQ(ReadBytes(ExcludeFile()), "*.bak\r\n");
    }
    m_boxes.Clear();
    std::unique_ptr<CExcludeDlg> dialog = Make({"*.bak"});
    Type(*dialog, "..\r\n");
    Press(*dialog, IDOK);
    EXPECT_FALSE(dialog->IsEnded());
    Type(*dialog, "a..b\r\n" + std::string(260, 'x'));
    Press(*dialog, IDOK);
    EXPECT_TRUE(dialog->IsEnded());
    EXPECT_EQ(m_boxes.Count(), 1u);
    EXPECT_EQ(ReadBytes(ExcludeFile()), "a..b\r\n" + std::string(260, 'x') + "\r\n");
}

// A list that cannot be saved says why, keeps the dialog open with what was typed,
// and leaves the file whole.
TEST_F(ExcludeDialog, AListThatCannotBeSavedSaysSoAndStaysOpen)
{
    Open();
    WriteBytes(ExcludeFile(), "*.bak\r\n");
    const struct {
        const char* name;
        std::function<std::function<void()>()> block;  // returns what unblocks
        const char* message;
    } cases[] = {
        {"held by another program",
         [this] {
             HANDLE held = ::CreateFileA(ExcludeFile().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
             EXPECT_NE(held, INVALID_HANDLE_VALUE);
             return std::function<void()>([held] { ::CloseHandle(held); });
         },
         kExcludesNotSavedHeld},
        {"refused by the file system",
         [this] {
             std::string blocker = ExcludeFile() + ".new";
             ::CreateDirectoryA(blocker.c_str(), nullptr);
             return std::function<void()>([blocker] { ::RemoveDirectoryA(blocker.c_str()); });
         },
         kExcludesNotSaved},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_boxes.Clear();
        std::unique_ptr<CExcludeDlg> dialog = Make({"*.bak"});
        Type(*dialog, "*.tmp\r\n");
        std::function<void()> unblock = c.block();
        Press(*dialog, IDOK);
        unblock();
        EXPECT_EQ(m_boxes.Texts(), std::vector<std::string>{c.message});
        EXPECT_FALSE(dialog->IsEnded());
        EXPECT_EQ(Shown(*dialog), "*.tmp\r\n");
        EXPECT_EQ(ReadBytes(ExcludeFile()), "*.bak\r\n");
        Press(*dialog, IDOK);
        EXPECT_TRUE(dialog->IsEnded());
        EXPECT_EQ(ReadBytes(ExcludeFile()), "*.tmp\r\n");
        WriteBytes(ExcludeFile(), "*.bak\r\n");
    }
}
