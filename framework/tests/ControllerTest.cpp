/*
 * Tests a controller that the host gets from a library export and that owns one form of a
 * registered class. Open creates and initialises the form from the host's parameters. The other
 * calls pass the host's mode, parameter, visibility, version and info requests on to that form,
 * and answer -1, false or 0 while there is none. Each test gets a controller from the fixture's
 * NewController and opens it with Params. It then checks the form's fields and the fixture's log
 * of notification codes. Closing, freeing, self-freeing and modal showing must report each code in
 * order and copy the form's results to the controller before the form goes.
 */
#include "framework/tests/FrameFixture.h"

#include "platform/rtl/Library.h"
#include "testing/TestPaths.h"

using namespace kv;

using namespace vorx;
using namespace vorxtest;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

class ControllerTest : public FrameFixture {
protected:
    // Makes TfrmFrameTest the class Open instantiates for the length of each test. A nested scope
    // with nullptr, as in OpenWithoutAFormClassCreatesNothing, leaves no class in force.
    FormClassScope formClass{TfrmFrameTest::StaticClass()};
};

// Returns the message of the Exception the action raises, or a fixed marker when it returns
// normally, so tests can compare error texts with EXPECT_EQ. Exceptions of other types are not
// caught and fail the test.
AnsiString MessageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const Exception& e) {
        return e.Message();
    }
    return "(nothing raised)";
}

TEST_F(ControllerTest, TheExportCreatesTheControllerClassOrNamesTheMissingVariable) {
    // The host finds the export by name in the library file.
    TLibrary library((kvtest::BinDir() / "VORX52C.so").string());
    ASSERT_TRUE(library.Loaded());
    // The host finds the export under GetControllerName. ASSERT stops the test before a null entry
    // point could be called.
    auto* getController = library.Proc<TGetControllerProc>(GetControllerName);
    ASSERT_NE(getController, nullptr);
    // A controller fresh from the export has no form until Open.
    Controller c(getController());
    EXPECT_TRUE(c->InheritsFrom(TDLLMTCtrller::StaticClass()));
    EXPECT_TRUE(c->IsEmpty());

    // The global controller class is cleared to reach the export's error, then restored. Only
    // EXPECT is used in between, so the restore runs even when the check fails and later tests
    // keep their class.
    TClassRef<TDLLBaseController> saved = DLLControllerClass;
    DLLControllerClass = nullptr;
    EXPECT_EQ(MessageOf([] { Controller created(GetController()); }),
              "KRV DLL Internal Error :\rNot Assign \"DLLControllerClass\" varible");
    DLLControllerClass = saved;
}

TEST_F(ControllerTest, OpenWithoutAFormClassCreatesNothing) {
    FormClassScope none(nullptr);
    Controller c = NewController();
    EXPECT_EQ(MessageOf([&] { c->Open(Params()); }),
              "KRV DLL Internal Error :\rNot Assign \"frmRadicalClass\" varible");
    // A failed Open keeps no form and reports no code to the host.
    EXPECT_TRUE(c->IsEmpty());
    EXPECT_THAT(log.Codes(), IsEmpty());
}

TEST_F(ControllerTest, OpenInitialisesTheFormForTheHost) {
    Controller c = NewController();
    // Open answers 0 on success and reports ncFormCreated once.
    ASSERT_EQ(c->Open(Params()), 0);
    EXPECT_THAT(log.Codes(), ElementsAre(ncFormCreated));

    TfrmFrameTest& f = FormOf(c);
    EXPECT_EQ(f.Brokers->Manager, host.Manager());
    // ModuleFileName is the library's own file. In the GetInfo check below, the program id VORX52
    // comes from the module name VORX52C.so.
    EXPECT_EQ(ExtractFileName(f.ModuleFileName), "VORX52C.so");
    EXPECT_TRUE(f.IsHosted());
    EXPECT_FALSE(f.Visible());
    EXPECT_EQ(f.Caption(), "Returns[Site]");
    EXPECT_EQ(f.PrintKey, "PRT01");
    EXPECT_EQ(f.DateType, 3);
    EXPECT_EQ(f.DateSign, "/");
    EXPECT_EQ(f.DBName, "DEMO");
    EXPECT_EQ(f.ExtraValue, Variant("X"));
    EXPECT_EQ(f.ProductID, 3);

    Variant info;
    // GetInfo fills a four-element array: user, company, program id and a caption part.
    ASSERT_EQ(c->GetInfo(info), 0);
    EXPECT_EQ(info, VarArrayOf({"U1", "C1", "VORX52", "Returns"}));
    // The program record was asked for with the program id from the module name.
    EXPECT_EQ(host.LastCall("CheckValue").args.at(3), VarArrayOf({"VORX52", "DEMO"}));
}

// Without a form every query answers its failure value, and the void calls leave their
// out-parameters untouched and report nothing.
TEST_F(ControllerTest, AnswersWithoutAForm) {
    Controller c = NewController();
    Variant info = "untouched";
    WideString version = u"untouched";
    EXPECT_EQ(c->GetInfo(info), -1);
    EXPECT_EQ(c->SetMode(1, 0xFF, Variant()), -1);
    EXPECT_EQ(c->SetParam(VarArrayOf({0, "W"})), -1);
    EXPECT_FALSE(c->GetVisible());
    EXPECT_EQ(c->GetHandle(), 0u);
    c->GetVersion(version);
    EXPECT_EQ(version, u"untouched");
    Variant result = "untouched";
    c->ShowModal(result);
    c->SetVisible(true);
    c->CloseForm(0);
    EXPECT_EQ(result, Variant("untouched"));
    EXPECT_THAT(log.Codes(), IsEmpty());
}

// One host DependencyVersion, with the message box text and the exception text Open is expected to
// give.
struct VersionCase {
    int version;        // 0: the host cannot answer
    const char* shown;  // the message box text
    const char* raised; // the start of the exception's text
};

// Open accepts only version 8000. 8001 gives the too-old-program text and 7999 the too-old-host
// text. A host that cannot answer gives a variant ending in "!", and the raised text then also
// carries the host's own error.
TEST_F(ControllerTest, TheHostMustBeVersion8000) {
    const VersionCase cases[] = {
        {8001, "This program's version is too old, please update.",
         "This program's version is too old, please update."},
        {7999, "NimbarWorkCenter version too old,please update.",
         "NimbarWorkCenter version too old,please update."},
        {0, "NimbarWorkCenter version too old,please update!",
         "NimbarWorkCenter version too old,please update!no such member"},
    };
    for (const VersionCase& k : cases) {
        SCOPED_TRACE(k.version);
        // A separate scripted host per case, handed to the controller through HostObject below in
        // place of the fixture's host.
        kvtest::ScriptedHost old;
        if (k.version)
            old.SetDependencyVersion(k.version);
        else
            old.Fail(kvtest::ScriptedHost::ManagerName, "DependencyVersion", "no such member");
        // Clears the fixture's log so each case checks only its own codes.
        log.entries.clear();
        kvtest::DialogScript dialogs;
        // The message box is answered OK so that Open goes on to raise.
        dialogs.Answer(kv::mrOk);
        {
            Controller c = NewController();
            c->HostObject = old.Manager();
            EXPECT_EQ(MessageOf([&] { c->Open(Params()); }), k.raised);
            ASSERT_EQ(dialogs.Transcript().size(), 1u);
            EXPECT_EQ(dialogs.Transcript()[0].Kind, "MessageBox");
            EXPECT_EQ(dialogs.Transcript()[0].Text, k.shown);
            // The form stays with the controller, unhooked and unreported.
            EXPECT_FALSE(c->IsEmpty());
            // No ncFormCreated: the check fails before the form is reported to the host.
            EXPECT_THAT(log.Codes(), IsEmpty());
        }
        // Freeing the controller closes it once.
        EXPECT_THAT(log.Codes(), ElementsAre(ncFormClosed, ncFormDestroyed));
    }
}

TEST_F(ControllerTest, AFormLeftByAFailedVersionTestIsFreedOnce) {
    // 9000 is not 8000, so Open raises and keeps its form.
    host.SetDependencyVersion(9000);
    Controller c = NewController();
    EXPECT_THROW(c->Open(Params()), Exception);
    FormOf(c).ResultCode = 12;

    // CloseForm(1) frees the kept form without the closing code, having first copied ResultCode.
    // The second CloseForm(0) and the reset find no form, so only ncFormDestroyed is logged.
    c->CloseForm(1);
    EXPECT_TRUE(c->IsEmpty());
    EXPECT_EQ(c->ResultCode, 12);
    c->CloseForm(0);
    c.reset();
    EXPECT_THAT(log.Codes(), ElementsAre(ncFormDestroyed));
}

TEST_F(ControllerTest, SetModeNarrowsTheFunctionMaskAndSetsTheOpenMode) {
    struct Case {
        int mode, rights;
        std::uint16_t mask;
        int openMode;
        bool takesExtra;
    };
    // Worked cases: rights 0x0F in mode 1 give mask 0x10F, and the 0x100 bit is set in every row.
    // Modes 10, 12 and 13 become open modes 9, 10 and 11, while 6, 0 and 14 give 0. Only modes 7,
    // 8 and 10 keep the extra value as OpenParam.
    const Case cases[] = {
        {1, 0x0F, 0x10F, 1, false},   {5, 0xFF, 511, 5, false}, {7, 0xFF, 511, 7, true},
        {8, 0x1FE, 0x1FE, 8, true},   {10, 0xFF, 511, 9, true}, {12, 0x01, 0x101, 10, false},
        {13, 0xF7, 0x1FD, 11, false}, {6, 0xFF, 511, 0, false}, {0, 0x00, 0x100, 0, false},
        {14, 0x100, 0x100, 0, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.mode);
        Controller c = NewController();
        ASSERT_EQ(c->Open(Params()), 0);
        TfrmFrameTest& f = FormOf(c);
        // Each SetMode must call UpdateButtons exactly once.
        const int updates = f.UpdateButtonsCount;
        EXPECT_EQ(c->SetMode(k.mode, k.rights, "EXTRA"), 0);
        EXPECT_EQ(f.FunctionMask, k.mask);
        EXPECT_EQ(f.OpenMode, k.openMode);
        EXPECT_EQ(f.OpenParam, k.takesExtra ? Variant("EXTRA") : Variant());
        EXPECT_EQ(f.UpdateButtonsCount, updates + 1);
    }
}

TEST_F(ControllerTest, SetModeOnlyEverNarrows) {
    Controller c = NewController();
    ASSERT_EQ(c->Open(Params()), 0);
    c->SetMode(1, 0xF0, Variant());
    c->SetMode(1, 0xFF, Variant());
    // Masks are intersected: 0x1F0 kept from the first call, and 0x1F0 & 0x1FF stays 0x1F0.
    EXPECT_EQ(FormOf(c).FunctionMask, 0x1F0);
}

TEST_F(ControllerTest, SetParamTakesTheLocateText) {
    struct Case {
        const char* name;
        Variant params;
        int result;
        const char* locate;
    };
    // The locate text is the second element, or the first element of a nested array there; a
    // number becomes its text. Any other shape answers -1 and leaves LocateText as it was.
    const Case cases[] = {
        {"text", VarArrayOf({0, "W"}), 0, "W"},
        {"nested array", VarArrayOf({0, VarArrayOf({"W", 5})}), 0, "W"},
        {"number", VarArrayOf({0, 42}), 0, "42"},
        {"not an array", Variant("W"), -1, "before"},
        {"null", Null(), -1, "before"},
        {"one element", VarArrayOf({"W"}), -1, "before"},
        {"empty nested array", VarArrayOf({0, VarArrayCreate({1, 0})}), -1, "before"},
    };
    Controller c = NewController();
    ASSERT_EQ(c->Open(Params()), 0);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Reset before each case because all cases share one open form.
        FormOf(c).LocateText = "before";
        EXPECT_EQ(c->SetParam(k.params), k.result);
        EXPECT_EQ(FormOf(c).LocateText, k.locate);
    }
}

TEST_F(ControllerTest, CloseFormReportsClosingThenDestructionOnce) {
    struct Case {
        int noNotify;
        std::vector<int> codes;
    };
    // With noNotify 1 the closing code is skipped, but destruction is still reported.
    const Case cases[] = {{0, {ncFormCreated, ncFormClosed, ncFormDestroyed}},
                          {1, {ncFormCreated, ncFormDestroyed}}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.noNotify);
        log.entries.clear();
        Controller c = NewController();
        ASSERT_EQ(c->Open(Params()), 0);
        FormOf(c).ResultCode = 7;
        FormOf(c).ResultValue = "done";
        c->CloseForm(k.noNotify);
        EXPECT_TRUE(c->IsEmpty());
        EXPECT_EQ(c->ResultCode, 7);
        EXPECT_EQ(c->ResultValue, Variant("done"));
        // A second close on an empty controller reports nothing more.
        c->CloseForm(0);
        EXPECT_EQ(log.Codes(), k.codes);
    }
}

TEST_F(ControllerTest, FreeingTheControllerClosesItsFormAfterCopyingTheResults) {
    Controller c = NewController();
    ASSERT_EQ(c->Open(Params()), 0);
    FormOf(c).ResultCode = 5;
    c.reset();
    ASSERT_EQ(log.entries.size(), 3u);
    EXPECT_EQ(log.entries[1].code, ncFormClosed);
    EXPECT_EQ(log.entries[2].code, ncFormDestroyed);
    // The destruction entry already carries ResultCode 5, so the results are copied before the
    // host is told.
    EXPECT_EQ(log.entries[2].resultCode, 5);
}

TEST_F(ControllerTest, TheHostMayCloseAgainWhileBeingToldOfTheEnd) {
    Controller c = NewController();
    ASSERT_EQ(c->Open(Params()), 0);
    // The handler re-enters CloseForm during both notices. Each code must still appear once.
    log.also = [&](int code) {
        if (code == ncFormDestroyed || code == ncFormClosed)
            c->CloseForm(0);
    };
    c->CloseForm(0);
    // Cleared before c is freed at the end of the test, since the handler refers to c.
    log.also = nullptr;
    EXPECT_THAT(log.Codes(), ElementsAre(ncFormCreated, ncFormClosed, ncFormDestroyed));
    EXPECT_TRUE(c->IsEmpty());
}

TEST_F(ControllerTest, AFormThatFreesItselfIsForgotten) {
    Controller c = NewController();
    ASSERT_EQ(c->Open(Params()), 0);
    FormOf(c).ResultCode = 9;
    // The form frees itself without the controller. The controller must drop it, keep its
    // ResultCode and report only the destruction.
    Mt(c).Form->Free();
    EXPECT_TRUE(c->IsEmpty());
    EXPECT_EQ(c->ResultCode, 9);
    EXPECT_THAT(log.Codes(), ElementsAre(ncFormCreated, ncFormDestroyed));
}

TEST_F(ControllerTest, ShowingAndHidingAreReportedAfterTheFormsOwnHandlers) {
    Controller c = NewController();
    ASSERT_EQ(c->Open(Params()), 0);
    TfrmFrameTest& f = FormOf(c);
    f.SetWindowState(wsMinimized);
    // Showing a minimised form restores it to wsNormal, and GetHandle then gives the form's window
    // handle.
    c->SetVisible(true);
    EXPECT_TRUE(c->GetVisible());
    EXPECT_EQ(f.WindowState(), wsNormal);
    EXPECT_NE(c->GetHandle(), 0u);
    EXPECT_EQ(c->GetHandle(), f.Handle());
    c->SetVisible(false);
    EXPECT_FALSE(c->GetVisible());
    EXPECT_THAT(log.Codes(), ElementsAre(ncFormCreated, ncFormShown, ncFormHidden));

    // GetVersion reads the form's VersionStamp.
    f.VersionStamp = "1.0.3";
    WideString version;
    c->GetVersion(version);
    EXPECT_EQ(version, u"1.0.3");
}

TEST_F(ControllerTest, ASecondOpenInitialisesAgainWithoutHookingTwice) {
    Controller c = NewController();
    ASSERT_EQ(c->Open(Params()), 0);
    TfrmFrameTest& f = FormOf(c);
    const int inits = f.InitCount;
    ASSERT_EQ(c->Open(Params()), 0);
    EXPECT_EQ(&FormOf(c), &f);
    // A second Open reuses the same form and runs its initialisation again.
    EXPECT_EQ(f.InitCount, inits + 1);
    // The form's own show handler is still the one kept, so showing runs it once
    // and reports once.
    EXPECT_EQ(Mt(c).FOnShow, TNotifyEvent(&f, &TfrmRadical::FormShow));
    c->SetVisible(true);
    EXPECT_THAT(log.Codes(), ElementsAre(ncFormCreated, ncFormShown));
}

TEST_F(ControllerTest, ShowModalReturnsTheFormsResultAndClosesIt) {
    Controller c = NewController();
    ASSERT_EQ(c->Open(Params()), 0);
    kvtest::DialogScript dialogs;
    // The scripted dialog answers the modal form by setting ResultValue and the OK modal result.
    // ShowModal must hand that value back and leave the controller empty.
    dialogs.OnForm("TfrmFrameTest", [](TCustomForm& f) {
        dynamic_cast<TfrmFrameTest&>(f).ResultValue = "picked";
        f.SetModalResult(kv::mrOk);
    });
    Variant result;
    c->ShowModal(result);
    EXPECT_EQ(result, Variant("picked"));
    EXPECT_TRUE(c->IsEmpty());
    EXPECT_EQ(c->ResultValue, Variant("picked"));
    // The form's own closing is reported, then the controller closes it.
    EXPECT_THAT(log.Codes(), ElementsAre(ncFormCreated, ncFormShown, ncFormClosed, ncFormHidden,
                                         ncFormClosed, ncFormDestroyed));
}

} // namespace
