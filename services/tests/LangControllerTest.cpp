/*
 * Tests the language-package service. The user-interface code page in the client or server
 * configuration picks a language folder. Dotted property paths are walked and applied to
 * components. A TKvLangController opens a package file, reads its XML into a form's components and
 * looks up messages. Each test lays out a machine through the fixture (a client path, an ini file
 * carrying UICodePage, and .Lng packages under MultiLanguage) and then checks the controller's
 * state and the changed properties. The order of calls matters: set a package name, open it with
 * SetActive(true), and only then call ReadComponent or GetReader; setting another name closes the
 * package.
 */
#include "services/LangController.h"

#include "platform/rtl/CodePage.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/DBGrids.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"
#include "testing/product/MachineFixture.h"

#include <gtest/gtest.h>

#include <functional>

#include <unistd.h>

using namespace kv;

using namespace vorx;

namespace {

// Texts as UTF-8 in the source, compared as the bytes of a code page.
AnsiString In(int codePage, const char* utf8) {
    // Expectations are built this way so a caption read from a package is compared byte for byte
    // in the code page the controller uses, for example In(950, ...) for a CHT package.
    return Utf8ToAnsi(utf8, codePage);
}

// Each helper writes through WriteConfigured, so a test describes the machine only by
// Windows-style paths.
class LangControllerTest : public vorxtest::MachineFixture {
protected:
    // A client at C:\Calvero whose user-interface code page is `codePage`.
    void Client(const char* codePage) {
        SetMachine({{"ClientPath", "C:\\Calvero"}});
        // Calling Client again overwrites the ini, which later tests use to switch the code page
        // in the middle of a test.
        WriteConfigured("C:\\Calvero\\CalveroC.ini",
                        std::string("[CodePage]\r\nUICodePage=") + codePage + "\r\n");
    }
    // A package of the client's language folder `folder` (UTF-8 text).
    void Package(const char* folder, const char* name, const std::string& xml) {
        // The path mirrors what LanguagePackageFile returns once the folder exists:
        // <ClientPath>\MultiLanguage\<folder>\<name>.Lng. Writing a package leaves its folder on
        // disk, so FileName resolves into it right afterwards.
        WriteConfigured(AnsiString("C:\\Calvero\\MultiLanguage\\") + folder + "\\" + name + ".Lng",
                        xml);
    }
};

// ---- Folders --------------------------------------------------------------------------------

TEST_F(LangControllerTest, TheFolderFollowsTheUserInterfaceCodePageAndMustExist) {
    // Three code pages map to folders and 1252 maps to none, so with 1252 the package name stays
    // bare even when all three folders are on disk.
    const struct {
        const char* codePage;
        const char* folder; // the language folder, '' for none
    } cases[] = {{"936", "CHS"}, {"950", "CHT"}, {"437", "ENG"}, {"1252", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.codePage);
        // LanguageFolderName answers from the code page alone, before any configuration or folder
        // exists.
        EXPECT_EQ(LanguageFolderName(c.codePage), c.folder);
        Client(c.codePage);
        // No folder on disk yet: bare package names.
        EXPECT_EQ(LanguageFolder(dtClient), "");
        // With no folder, the package file is just the name plus .Lng.
        EXPECT_EQ(LanguagePackageFile(dtClient, "TKVForm"), "TKVForm.Lng");
        // All three folders are created, so only the code page decides which one is picked.
        for (const char* f : {"CHS", "CHT", "ENG"})
            std::filesystem::create_directories(Drive("c/Calvero/MultiLanguage") / f);
        // want is the folder with a trailing backslash, or empty for 1252.
        const AnsiString want =
            *c.folder ? AnsiString("C:\\Calvero\\MultiLanguage\\") + c.folder + "\\" : "";
        EXPECT_EQ(LanguageFolder(dtClient), want);
        EXPECT_EQ(LanguagePackageFile(dtClient, "TKVForm"), want + "TKVForm.Lng");
        // Removed each round so the next case again starts with no folder on disk.
        std::filesystem::remove_all(Drive("c/Calvero/MultiLanguage"));
    }
}

// dtServer takes its code page from CalveroS.ini under ServerPath. The client has no ini here, so
// its folder stays empty even though the server's ENG folder exists.
TEST_F(LangControllerTest, TheServerDesignReadsTheServerConfiguration) {
    SetMachine({{"ClientPath", "C:\\Calvero"}, {"ServerPath", "D:\\Srv"}});
    WriteConfigured("D:\\Srv\\CalveroS.ini", "[CodePage]\r\nUICodePage=437\r\n");
    std::filesystem::create_directories(Drive("d/Srv/MultiLanguage/ENG"));
    EXPECT_EQ(LanguageFolder(dtServer), "D:\\Srv\\MultiLanguage\\ENG\\");
    EXPECT_EQ(LanguageFolder(dtClient), "");
}

// Restores the working directory.
class CurrentDirectory {
public:
    // Saves the current path before changing it, so the destructor returns there even if the test
    // between them fails.
    explicit CurrentDirectory(const std::filesystem::path& dir)
        : saved_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir);
    }
    ~CurrentDirectory() { std::filesystem::current_path(saved_); }
    // Copying is deleted so the saved directory is restored exactly once.
    CurrentDirectory(const CurrentDirectory&) = delete;
    CurrentDirectory& operator=(const CurrentDirectory&) = delete;

private:
    std::filesystem::path saved_;
};

// Packages are planted both beside the working directory and in a relative MultiLanguage\CHS. Any
// lookup that resolved a bare name or a relative folder against the working directory would
// therefore find them.
TEST_F(LangControllerTest, WithoutALanguageFolderAPackageInTheWorkingDirectoryIsNeverRead) {
    const std::string planted = "<TfrmX Caption=\"planted\"><msgA Msg=\"planted\"/></TfrmX>";
    WriteFile(dir_ / "cwd" / "TfrmX.Lng", planted);
    WriteFile(dir_ / "cwd" / "MultiLanguage" / "CHS" / "TfrmX.Lng", planted);
    const CurrentDirectory cwd(dir_ / "cwd");
    // The first round has no client path at all; the second has code page 1252, which has no
    // folder. In both, FileName stays bare.
    for (const bool withClientPath : {false, true}) {
        SCOPED_TRACE(withClientPath);
        if (withClientPath)
            Client("1252");
        Owned<TForm> form = New<TForm>(nullptr);
        auto* lc = NewComponent<TKvLangController>(*form);
        lc->SetLangPackageName("TfrmX");
        EXPECT_EQ(lc->FileName(), "TfrmX.Lng");
        EXPECT_FALSE(lc->PackageExists());
        // Opening raises instead of reading the bare file relative to the working directory.
        EXPECT_THROW(lc->SetActive(true), LanguageControllerError);
        EXPECT_FALSE(lc->Active());
        // The static lookup falls back to the default as well.
        EXPECT_EQ(TKvLangController::GetLangMsg(dtClient, "TfrmX", "msgA", "default"), "default");
    }
}

// ---- Property paths -------------------------------------------------------------------------

class LangPathTest : public ::testing::Test {
protected:
    // Each control starts with known content: one combo item, two grid columns, two list columns
    // with one item, and a tree whose root n0 has child n1. This gives index steps both valid and
    // out-of-range targets.
    void SetUp() override {
        label = NewComponent<TLabel>(*form);
        label->SetCaption("label");
        combo = NewComponent<TComboBox>(*form);
        combo->Items()->Add("a");
        memo = NewComponent<TMemo>(*form);
        grid = NewComponent<TDBGrid>(*form);
        grid->Columns()->Add()->Title()->SetCaption("c0");
        grid->Columns()->Add()->Title()->SetCaption("c1");
        list = NewComponent<TListView>(*form);
        list->Columns()->Add()->SetCaption("h0");
        list->Columns()->Add()->SetCaption("h1");
        list->Items()->Add()->SetCaption("i0");
        tree = NewComponent<TTreeView>(*form);
        TTreeNode* root = tree->Items()->Add(nullptr, "n0");
        tree->Items()->AddChild(root, "n1");
    }

    Owned<TForm> form = New<TForm>(nullptr);
    TLabel* label = nullptr;
    TComboBox* combo = nullptr;
    TMemo* memo = nullptr;
    TDBGrid* grid = nullptr;
    TListView* list = nullptr;
    TTreeView* tree = nullptr;
};

// A path is dot-separated steps. Blanks around steps are ignored, and names match regardless of
// case. A step Name_N picks entry N of a collection or string list, and leading zeros are allowed
// ('Columns_00001' is column 1).
TEST_F(LangPathTest, EachKindOfStepLeadsToItsTarget) {
    const struct {
        std::function<TComponent*()> on;
        const char* path;
        std::function<AnsiString()> read;
    } cases[] = {
        {[&] { return label; }, "Caption", [&] { return label->Caption(); }},
        {[&] { return label; }, " Font . Name ", [&] { return label->Font()->Name(); }},
        {[&] { return combo; }, "Items_2", [&] { return combo->Items()->Strings(2); }},
        {[&] { return combo; }, "Items_0", [&] { return combo->Items()->Strings(0); }},
        {[&] { return memo; }, "Lines_1", [&] { return memo->Lines()->Strings(1); }},
        {[&] { return grid; }, "Columns.Columns_1.Title.Caption",
         [&] { return grid->Columns()->Items(1)->Title()->Caption(); }},
        {[&] { return grid; }, "Columns.Columns_00001.Title.Caption",
         [&] { return grid->Columns()->Items(1)->Title()->Caption(); }},
        {[&] { return list; }, "Columns_1.Caption", [&] { return list->Column(1)->Caption(); }},
        {[&] { return list; }, "items_0.caption",
         [&] { return list->Items()->Item(0)->Caption(); }},
        {[&] { return tree; }, "Items_1.Text", [&] { return tree->Items()->Item(1)->Text(); }},
        // A step that cannot be walked hands the value to the property it names.
        {[&] { return label; }, "Hint_x.Anything", [&] { return label->Hint(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // Each case sets "set" and reads it back through the accessor the path should reach.
        EXPECT_TRUE(ApplyLangSetting(c.on(), c.path, "set"));
        EXPECT_EQ(c.read(), "set");
    }
    // The list grew with empty lines up to the one set.
    EXPECT_EQ(combo->Items()->Text(), "set\r\n\r\nset\r\n");
    EXPECT_EQ(memo->Lines()->Strings(0), "");
}

// Each path fails at some step: an unknown property, a step into a string, or an index on
// something that is not a list. Others use an index that is negative, signed, empty, too large, or
// beyond a collection (grid and list columns and list and tree items are not padded), or reach a
// collection with the wrong step form. Items_65536 is refused while Items_2 was padded, so
// string-list padding has an upper bound.
TEST_F(LangPathTest, BadStepsAndNumbersOutOfRangeSetNothing) {
    const struct {
        std::function<TComponent*()> on;
        const char* path;
    } cases[] = {
        {[&] { return label; }, "Nothing"},
        {[&] { return label; }, "Nothing.Caption"},
        {[&] { return label; }, "Caption.Length"},
        {[&] { return label; }, "Font.Nothing"},
        {[&] { return label; }, "Font_2.Name"},
        {[&] { return combo; }, "Items_-1"},
        {[&] { return combo; }, "Items_65536"},
        {[&] { return combo; }, "Items_99999999999999999999"},
        {[&] { return combo; }, "Items_+1"},
        {[&] { return combo; }, "Items_"},
        {[&] { return combo; }, "Items.Text"},
        {[&] { return combo; }, "Items.Items_0.Text"},
        {[&] { return combo; }, "Caption_1"},
        {[&] { return grid; }, "Columns.Columns_2.Title.Caption"},
        {[&] { return grid; }, "Columns.Columns_-1.Title.Caption"},
        {[&] { return grid; }, "Columns_1.Title.Caption"},
        {[&] { return list; }, "Items_1.Caption"},
        {[&] { return list; }, "Items.Items_0.Caption"},
        {[&] { return list; }, "Columns_2.Caption"},
        {[&] { return tree; }, "Items_2.Text"},
        {[&] { return tree; }, "Items_0.Nothing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_FALSE(ApplyLangSetting(c.on(), c.path, "set"));
    }
    // Every target keeps its SetUp value, so a refused path leaves no partial change behind.
    EXPECT_EQ(label->Caption(), "label");
    EXPECT_EQ(combo->Items()->Text(), "a\r\n");
    EXPECT_EQ(grid->Columns()->Items(0)->Title()->Caption(), "c0");
    EXPECT_EQ(grid->Columns()->Items(1)->Title()->Caption(), "c1");
    EXPECT_EQ(list->Items()->Item(0)->Caption(), "i0");
    EXPECT_EQ(tree->Items()->Item(0)->Text(), "n0");
    EXPECT_EQ(tree->Items()->Item(1)->Text(), "n1");
}

// Text values for colour, charset, set, enum and cursor properties are parsed by the property's
// type, with surrounding blanks trimmed. A colour may also be given as a number: 255 reads back as
// clRed. Text the type cannot parse, a non-number for Width, or a value for the object property
// Font returns false.
TEST_F(LangPathTest, IdentifiersAndBlanksAreReadByThePropertysType) {
    const struct {
        const char* path;
        Variant value;
        const char* want; // as the property reads back; nullptr: refused
    } cases[] = {
        {"Font.Color", "clRed", "clRed"},
        {"Font.Color", "255", "clRed"},
        {"Font.Charset", "GB2312_CHARSET", "GB2312_CHARSET"},
        {"Font.Style", "  [fsBold, fsItalic] ", "[fsBold,fsItalic]"},
        {"Alignment", " taCenter ", "taCenter"},
        {"Cursor", "crHourGlass", "crHourGlass"},
        {"Font.Color", "notAColour", nullptr},
        {"Alignment", "taNowhere", nullptr},
        {"Width", "wide", nullptr},
        {"Font", "x", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path + std::string(" = ") + VarToStr(c.value));
        // Success must match whether a readback is expected.
        EXPECT_EQ(SetPropValueByPath(label, c.path, c.value), c.want != nullptr);
        if (c.want) {
            // The set reads back without blanks, showing it was stored as a set and not as raw
            // text.
            EXPECT_EQ(GetPropText(label, c.path), c.want);
        }
    }
}

// ---- Packages -------------------------------------------------------------------------------

// A small form: a label, a combo box, a grid, and a holder owning a label of its own.
class TfrmLangFixture : public TForm {
    KV_CLASS(TfrmLangFixture, TForm)
public:
    // Package elements are matched to components by Name. lblInner is owned by holder rather than
    // the form, so reading must follow ownership below the form's direct components.
    explicit TfrmLangFixture(TComponent* AOwner) : TForm(AOwner) {
        lblName = NewComponent<TLabel>(*this);
        lblName->SetName("lblName");
        cbKind = NewComponent<TComboBox>(*this);
        cbKind->SetName("cbKind");
        cbKind->Items()->SetText("a\r\nb");
        // A selection is set so a test can check that rewriting the items keeps it.
        cbKind->SetItemIndex(1);
        gdLines = NewComponent<TDBGrid>(*this);
        gdLines->SetName("gdLines");
        gdLines->Columns()->Add()->Title()->SetCaption("Item");
        // holder is a bare TComponent, so its package element can set only plain properties such
        // as Tag.
        holder = NewComponent<TComponent>(*this);
        holder->SetName("holder");
        lblInner = NewComponent<TLabel>(*holder);
        lblInner->SetName("lblInner");
    }
    TLabel* lblName;
    TComboBox* cbKind;
    TDBGrid* gdLines;
    TComponent* holder;
    TLabel* lblInner;
};

} // namespace

KV_IMPLEMENT_CLASS(TfrmLangFixture);

namespace {

// 儲存 (save) and 品名 (item name) in Traditional Chinese, as a CHT package holds them.
const char* const ChtPackage =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<TfrmLangFixture Caption=\"\xE9\x80\x80\xE8\xB2\xA8\">\n"
    "  <Group>\n"
    "    <lblName Caption=\"\xE5\x93\x81\xE5\x90\x8D\" Font.Color=\"clRed\"/>\n"
    "  </Group>\n"
    "  <lblName Caption=\"second\"/>\n"
    "  <cbKind Items_3=\"d\" Nothing=\"x\" Items_0=\"A\" Text=\"zzz\"/>\n"
    "  <gdLines Columns.Columns_0.Title.Caption=\"Part\"/>\n"
    "  <holder Tag=\"7\"/>\n"
    "  <x:lblInner xmlns:x=\"urn:x\" Caption=\"prefixed\"/>\n"
    "  <lblInner xmlns=\"urn:y\" Caption=\"defaulted\"/>\n"
    "  <lblInner Caption=\"inner\"/>\n"
    "  <msgSave Msg=\"\xE5\x84\xB2\xE5\xAD\x98\"/>\n"
    "  <msgEmpty Msg=\"\"/>\n"
    "  <msgNoText/>\n"
    "</TfrmLangFixture>\n";

// The package nests lblName inside Group ahead of a second lblName, and holds lblInner three
// times. Only the last lblInner is in no namespace, and it is the one whose caption applies.
TEST_F(LangControllerTest, AFormIsReadFromItsPackageInTheUserInterfaceCodePage) {
    Client("950");
    Package("CHT", "TfrmLangFixture", ChtPackage);
    Owned<TfrmLangFixture> f = New<TfrmLangFixture>(nullptr);
    f->SetName("frmFixture");
    auto* lc = NewComponent<TKvLangController>(*f);
    lc->SetLangPackageName("TfrmLangFixture");
    EXPECT_EQ(lc->FileName(), "C:\\Calvero\\MultiLanguage\\CHT\\TfrmLangFixture.Lng");
    ASSERT_TRUE(lc->PackageExists());
    lc->SetActive(true);
    ASSERT_TRUE(lc->Active());
    lc->ReadComponent(f.get());

    EXPECT_EQ(f->Caption(), In(950, "退貨"));
    // The first element of the name counts, wherever it stands.
    EXPECT_EQ(f->lblName->Caption(), In(950, "品名"));
    EXPECT_EQ(f->lblName->Font()->Color(), clRed);
    // A setting that leads nowhere is skipped; the others apply; the selection stays.
    EXPECT_EQ(f->cbKind->Items()->Text(), "A\r\nb\r\n\r\nd\r\n");
    EXPECT_EQ(f->cbKind->ItemIndex(), 1);
    EXPECT_EQ(f->gdLines->Columns()->Items(0)->Title()->Caption(), "Part");
    EXPECT_EQ(f->holder->Tag(), 7);
    EXPECT_EQ(f->lblInner->Caption(), "inner");

    // Another name closes the package.
    lc->SetLangPackageName("TfrmOther");
    EXPECT_FALSE(lc->Active());
    // ReadComponent on an inactive controller raises instead of doing nothing.
    EXPECT_THROW(lc->ReadComponent(f.get()), LanguageControllerError);
}

// Exclusion names are trimmed and matched regardless of case. Excluding holder skips its own Tag
// but still reads lblInner, which it owns.
TEST_F(LangControllerTest, ExcludedComponentsAreSkippedButWhatTheyOwnIsRead) {
    Client("950");
    Package("CHT", "TfrmLangFixture", ChtPackage);
    Owned<TfrmLangFixture> f = New<TfrmLangFixture>(nullptr);
    auto* lc = NewComponent<TKvLangController>(*f);
    lc->ExcludeControls()->SetText(" LBLNAME \r\nHolder");
    lc->SetLangPackageName("TfrmLangFixture");
    lc->SetActive(true);
    // A change after opening reaches the open reader.
    lc->ExcludeControls()->Add("gdlines");
    lc->ReadComponent(f.get());
    EXPECT_EQ(f->lblName->Caption(), "");
    EXPECT_EQ(f->holder->Tag(), 0);
    EXPECT_EQ(f->gdLines->Columns()->Items(0)->Title()->Caption(), "Item");
    EXPECT_EQ(f->lblInner->Caption(), "inner");
    // The form itself is not excluded, so its caption is still read.
    EXPECT_EQ(f->Caption(), In(950, "退貨"));
}

// The messages are the controller's exact texts. A package that is not well-formed or is empty is
// found on disk but fails to open; the controller stays inactive and GetLangMsg falls back to its
// default.
TEST_F(LangControllerTest, ABrokenPackageOrAnInactiveControllerRaises) {
    Client("936");
    Package("CHS", "TBroken", "<TBroken><lbl Caption=\"x\"></TBroken>");
    Package("CHS", "TNoRoot", "");
    Owned<TForm> form = New<TForm>(nullptr);
    auto* lc = NewComponent<TKvLangController>(*form);
    try {
        lc->GetReader();
        ADD_FAILURE() << "an inactive controller gave a reader";
    } catch (const LanguageControllerError& e) {
        EXPECT_EQ(e.Message(), "No active LanguageController!");
    }
    try {
        lc->SetActive(true);
        ADD_FAILURE() << "opened without a file";
    } catch (const LanguageControllerError& e) {
        EXPECT_EQ(e.Message(), "Cannot Find File !");
    }
    for (const char* name : {"TBroken", "TNoRoot"}) {
        SCOPED_TRACE(name);
        lc->SetLangPackageName(name);
        ASSERT_TRUE(lc->PackageExists());
        try {
            lc->SetActive(true);
            ADD_FAILURE() << "a broken package opened";
        } catch (const LanguageControllerError& e) {
            EXPECT_FALSE(e.Message().empty());
        }
        EXPECT_FALSE(lc->Active());
        EXPECT_THROW(lc->GetReader(), LanguageControllerError);
        EXPECT_EQ(TKvLangController::GetLangMsg(dtClient, name, "lbl", "d"), "d");
    }
}

// msgEmpty gives an empty string rather than the default. An element with no Msg, a missing id, an
// empty id, or one with path characters all give the default. The instance method LangMsg answers
// the same as the static GetLangMsg.
TEST_F(LangControllerTest, MessagesComeFromThePackageElseTheirDefault) {
    Client("950");
    Package("CHT", "TfrmLangFixture", ChtPackage);
    const struct {
        const char* package;
        const char* id;
        AnsiString want;
    } cases[] = {
        {"TfrmLangFixture", "msgSave", In(950, "儲存")},
        {"TfrmLangFixture", "msgEmpty", ""},
        {"TfrmLangFixture", "msgNoText", "default"},
        {"TfrmLangFixture", "msgMissing", "default"},
        {"TfrmLangFixture", "msgSave/..", "default"},
        {"TfrmLangFixture", "", "default"},
        {"TfrmMissing", "msgSave", "default"},
    };
    Owned<TForm> form = New<TForm>(nullptr);
    auto* lc = NewComponent<TKvLangController>(*form);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.package) + "/" + c.id);
        EXPECT_EQ(TKvLangController::GetLangMsg(dtClient, c.package, c.id, "default"), c.want);
        EXPECT_EQ(lc->LangMsg(c.package, c.id, "default"), c.want);
    }
    // The server's configuration has no language folder.
    EXPECT_EQ(TKvLangController::GetLangMsg(dtServer, "TfrmLangFixture", "msgSave", "d"), "d");
    // LangMsg follows the controller's DesignType.
    lc->DesignType = dtServer;
    EXPECT_EQ(lc->LangMsg("TfrmLangFixture", "msgSave", "d"), "d");
}

// LangMsg sees each rewrite of the file, including the return to AAAA, so no stale text is kept. A
// rewrite into broken XML gives the default, and a code page switch moves the lookup to a folder
// with no package.
TEST_F(LangControllerTest, AControllerSeesEveryChangeOfAPackagesMessages) {
    Client("437");
    Owned<TForm> form = New<TForm>(nullptr);
    auto* lc = NewComponent<TKvLangController>(*form);
    // Texts of the same length, so only the bytes tell the versions apart.
    for (const char* text : {"AAAA", "BBBB", "AAAA"}) {
        Package("ENG", "TfrmMsgs",
                std::string("<TfrmMsgs><msgA Msg=\"") + text + "\"/></TfrmMsgs>");
        EXPECT_EQ(lc->LangMsg("TfrmMsgs", "msgA", "d"), text);
    }
    Package("ENG", "TfrmMsgs", "<TfrmMsgs><msgA Msg=\"broken\"></TfrmMsgs>");
    EXPECT_EQ(lc->LangMsg("TfrmMsgs", "msgA", "d"), "d");
    Client("936");
    EXPECT_EQ(lc->LangMsg("TfrmMsgs", "msgA", "d"), "d"); // no CHS package
}

TEST_F(LangControllerTest, AMessageIsTheFirstPlainMsgOfItsName) {
    Client("437");
    // Elements and attributes in a namespace do not count, nor elements without a Msg.
    Package("ENG", "TfrmMsgs",
            "<TfrmMsgs xmlns:x=\"urn:x\"><msgA/><x:msgA Msg=\"prefixed\"/>"
            "<msgA x:Msg=\"attribute\"/><g><msgA Msg=\"plain\"/></g><msgA Msg=\"later\"/>"
            "</TfrmMsgs>");
    // The first msgA has no Msg, and the next two use a namespace. The plain one nested in g comes
    // before 'later', so it wins.
    EXPECT_EQ(TKvLangController::GetLangMsg(dtClient, "TfrmMsgs", "msgA", "d"), "plain");
}

// SetActive(false) followed by true reopens the file, so each round sees the newly written bytes
// in both ReadComponent and LangMsg.
TEST_F(LangControllerTest, AReopenedPackageShowsTheFileAsItIsNow) {
    Client("437");
    Owned<TfrmLangFixture> f = New<TfrmLangFixture>(nullptr);
    auto* lc = NewComponent<TKvLangController>(*f);
    // The folder exists before the name is set, so FileName resolves into ENG from the start.
    std::filesystem::create_directories(Drive("c/Calvero/MultiLanguage/ENG"));
    lc->SetLangPackageName("TfrmLangFixture");
    // Texts of the same length: only the bytes tell the versions apart.
    for (const char* text : {"AAAA", "BBBB", "AAAA"}) {
        SCOPED_TRACE(text);
        Package("ENG", "TfrmLangFixture",
                std::string("<TfrmLangFixture><lblName Caption=\"") + text + "\"/><msgA Msg=\"" +
                    text + "\"/></TfrmLangFixture>");
        lc->SetActive(false);
        lc->SetActive(true);
        lc->ReadComponent(f.get());
        EXPECT_EQ(f->lblName->Caption(), text);
        EXPECT_EQ(lc->LangMsg("TfrmLangFixture", "msgA", "d"), text);
    }
}

// While a TConfigHold lives, the configuration read at its start stays in force and each package
// is read once. Inside the hold, the switch to 936 is not seen, so FileName still resolves into
// ENG. LangMsg keeps the first text after the file changes, and a missing id still gives the
// default. Once the outer hold ends, both the ENG rewrite and the CHS switch are seen.
TEST_F(LangControllerTest, AHeldConfigurationAndItsPackagesLastAsLongAsTheOuterGuard) {
    Client("437");
    const auto english = [this](const char* text) {
        Package("ENG", "TfrmLangFixture",
                std::string("<TfrmLangFixture Caption=\"") + text + "\"><msgA Msg=\"" + text +
                    "\"/></TfrmLangFixture>");
    };
    english("English");
    Package("CHS", "TfrmLangFixture",
            "<TfrmLangFixture Caption=\"Chinese\"><msgA Msg=\"Chinese\"/></TfrmLangFixture>");
    Owned<TfrmLangFixture> f = New<TfrmLangFixture>(nullptr);
    auto* lc = NewComponent<TKvLangController>(*f);
    {
        const TKvLangController::TConfigHold hold(*lc);
        Client("936");
        { const TKvLangController::TConfigHold inner(*lc); }
        lc->SetLangPackageName("TfrmLangFixture");
        EXPECT_EQ(lc->FileName(), "C:\\Calvero\\MultiLanguage\\ENG\\TfrmLangFixture.Lng");
        ASSERT_TRUE(lc->PackageExists());
        lc->SetActive(true);
        lc->ReadComponent(f.get());
        EXPECT_EQ(f->Caption(), "English");
        // A package is read once while held.
        english("Changed");
        EXPECT_EQ(lc->LangMsg("TfrmLangFixture", "msgA", "d"), "English");
        EXPECT_EQ(lc->LangMsg("TfrmLangFixture", "msgNone", "d"), "d");
    }
    Client("437");
    EXPECT_EQ(lc->LangMsg("TfrmLangFixture", "msgA", "d"), "Changed");
    Client("936");
    EXPECT_EQ(lc->LangMsg("TfrmLangFixture", "msgA", "d"), "Chinese");
    // Switching to another name and back makes the controller resolve the file again, now into
    // CHS.
    lc->SetLangPackageName("TKVForm");
    lc->SetLangPackageName("TfrmLangFixture");
    EXPECT_EQ(lc->FileName(), "C:\\Calvero\\MultiLanguage\\CHS\\TfrmLangFixture.Lng");
    lc->SetActive(true);
    lc->ReadComponent(f.get());
    EXPECT_EQ(f->Caption(), "Chinese");
}

// Only the form and the TDataModule take the root element's attributes. The labels placed before
// and after the module, and lblName, keep Tag 0, so the choice is made by class and not by
// position.
TEST_F(LangControllerTest, TheRootElementGoesToFormsAndDataModulesOnly) {
    Client("437");
    Package("ENG", "TfrmLangFixture", "<TfrmLangFixture Tag=\"5\"/>");
    Owned<TfrmLangFixture> f = New<TfrmLangFixture>(nullptr);
    // Classes alternate: a label, a data module, a label.
    auto* before = NewComponent<TLabel>(*f);
    auto* module = NewComponent<TDataModule>(*f);
    auto* after = NewComponent<TLabel>(*f);
    auto* lc = NewComponent<TKvLangController>(*f);
    lc->SetLangPackageName("TfrmLangFixture");
    lc->SetActive(true);
    lc->ReadComponent(f.get());
    EXPECT_EQ(f->Tag(), 5);
    EXPECT_EQ(module->Tag(), 5);
    EXPECT_EQ(before->Tag(), 0);
    EXPECT_EQ(after->Tag(), 0);
    EXPECT_EQ(f->lblName->Tag(), 0);
}

TEST_F(LangControllerTest, ActivationWhileLoadingWaitsForLoaded) {
    Client("437");
    // Only the package's presence matters here, not which language it holds.
    Package("ENG", "TfrmLangFixture", ChtPackage);
    Owned<TForm> form = New<TForm>(nullptr);
    auto* lc = NewComponent<TKvLangController>(*form);
    lc->SetLangPackageName("TfrmLangFixture");
    // With csLoading set, SetActive(true) is put off instead of opening the package.
    lc->IncludeComponentState({csLoading, csReading});
    lc->SetActive(true);
    EXPECT_FALSE(lc->Active());
    lc->ExcludeComponentState({csReading});
    // Loaded, once csReading is cleared, carries out the activation that was put off.
    lc->Loaded();
    EXPECT_TRUE(lc->Active());
}

} // namespace
