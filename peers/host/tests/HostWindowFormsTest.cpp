// The host's windows as forms: the pick window, the date window, the phrase and
// character windows, driven headless with keys into the form's key pipeline,
// through the host object as the program calls it.
#include "peers/host/HostWindowForms.h"
#include "peers/host/tests/HostTestSupport.h"
#include "platform/rtl/DateUtils.h"
#include "platform/vcl/Messages.h"
#include "platform/vcl/ModalDriver.h"

#include <functional>

using namespace kvpeer;
using namespace kvpeer::test;
using kv::Variant;

namespace {

// Acts once on the first modal form it meets, as a user would, then leaves the
// form to close (a form still open after that is cancelled).
class UserAtTheForm : public kv::TModalDriver {
public:
    explicit UserAtTheForm(std::function<void(kv::TCustomForm&)> act) : act_(std::move(act)) {}
    // Any message box the forms raise is answered Cancel, so no test waits on one.
    kv::TModalResult MessageBox(const kv::TMessageBoxRequest&) override { return kv::mrCancel; }
    // Runs the act once, inside the first modal turn, so the keys it presses reach that form.
    // acted_ is set before the act, so a form opened from within the act is not acted on. Every
    // later turn returns false.
    bool ModalTurn(kv::TCustomForm& form) override {
        if (acted_)
            return false;
        acted_ = true;
        act_(form);
        return true;
    }
    // File dialogs report that nothing was chosen.
    bool ExecuteFileDialog(kv::TOpenDialog&) override { return false; }

private:
    std::function<void(kv::TCustomForm&)> act_;
    bool acted_ = false;
};

// Sends one key with its shift state into the input pipeline, where it reaches the modal form's
// active control.
void Press(kv::Word key, kv::TShiftState shift = {}) {
    kv::Input::PressKey(key, shift);
}

class HostWindowFormsTest : public HostTest {
protected:
    // Windows with no queued answer go to the handler, so installing ShowHostWindow with code page
    // 936 makes each request open a real form. Without it, every window would be cancelled.
    void SetUp() override {
        Context().Windows().SetHandler(
            [](const WindowRequest& r) { return ShowHostWindow(r, 936); });
    }

    // F2GetData on PURMA 01 (the five demo suppliers) with the user's acts.
    Variant PickSupplier(bool several, std::function<void(THostPickForm&)> act,
                         const char* text = "") {
        // F2GetData takes one array 0..18: table, window number, an empty text, the several flag
        // and the starting filter text. The other elements stay Empty.
        Variant args = kv::VarArrayCreate({0, 18});
        args.Item(0) = Variant("PURMA");
        args.Item(1) = Variant("01");
        args.Item(2) = Variant("");
        args.Item(3) = Variant(several);
        args.Item(4) = Variant(Cp(text));
        // The act is captured by reference and runs during OleCall below. An ASSERT inside it
        // returns only from the lambda, not from the test.
        UserAtTheForm user([&](kv::TCustomForm& form) {
            auto* pick = dynamic_cast<THostPickForm*>(&form);
            ASSERT_NE(pick, nullptr) << "the pick window is not what opened";
            act(*pick);
        });
        // The scope installs the driver only for the duration of this call.
        const kv::TModalDriverScope scope(user);
        return kv::OleCall(PickWindow(), "F2GetData", {args});
    }

    // Takes column 0 of each row. A cancelled window answers Empty, which gives no codes.
    static std::vector<std::string> Codes(const Variant& rows) {
        std::vector<std::string> codes;
        if (kv::VarIsArray(rows))
            for (int r = 0; r <= kv::VarArrayHighBound(rows, 1); ++r)
                codes.push_back(kv::VarToStr(rows[r][0]));
        return codes;
    }

    Variant PickDay(const char* seed, std::function<void(THostDateForm&)> act) {
        UserAtTheForm user([&](kv::TCustomForm& form) {
            auto* date = dynamic_cast<THostDateForm*>(&form);
            ASSERT_NE(date, nullptr) << "the date window is not what opened";
            act(*date);
        });
        const kv::TModalDriverScope scope(user);
        // ShowInputDay takes a flag, the seed day as yyyymmdd (or empty) and the company.
        return kv::OleCall(PickWindow(), "ShowInputDay", {kv::VarArrayOf({false, seed, "DEMO"})});
    }
};

TEST_F(HostWindowFormsTest, ThePickWindowShowsTheRowsUnderTheirTitlesAndEnterPicksTheCurrent) {
    const Variant rows = PickSupplier(false, [](THostPickForm& f) {
        // Focus starts in the filter box. Row 0 of the grid holds the titles, so five suppliers
        // make six rows.
        EXPECT_EQ(f.ActiveControl(), f.edFilter);
        EXPECT_EQ(f.grdRows->Cells(0, 0), "MA001");
        EXPECT_EQ(f.grdRows->Cells(1, 0), "MA002");
        EXPECT_EQ(f.grdRows->RowCount(), 6);
        EXPECT_EQ(f.grdRows->Cells(1, 1), Cp("华南电子"));
        // Every column fits its widest text.
        EXPECT_GE(f.grdRows->ColWidths(3), 7 * static_cast<int>(Cp("广东省深圳市").size()));
        Press(kv::VK_DOWN);
        Press(kv::VK_DOWN);
        // From the first supplier, two downs reach the third, S003.
        Press(kv::VK_RETURN);
    });
    EXPECT_EQ(Codes(rows), std::vector<std::string>{"S003"});
}

TEST_F(HostWindowFormsTest, TypingFiltersTheRowsWithoutRegardToCase) {
    const Variant rows = PickSupplier(false, [](THostPickForm& f) {
        kv::Input::TypeText("pacific");
        // Shown lists 0-based candidate indexes. "pacific" leaves index 1, which is S002 in grid
        // row 1 under the titles.
        EXPECT_EQ(f.Shown(), std::vector<int>{1});
        EXPECT_EQ(f.grdRows->RowCount(), 2);
        EXPECT_EQ(f.grdRows->Cells(0, 1), "S002");
        // Chinese text filters as well, on any column.
        f.edFilter->SetText(Cp("有限公司"));
        EXPECT_EQ(f.Shown(), (std::vector<int>{0, 2, 3}));
        f.edFilter->SetText("zzz");
        EXPECT_TRUE(f.Shown().empty());
        // With no row shown, Enter does not close the window, so ModalResult stays mrNone.
        Press(kv::VK_RETURN); // nothing to pick: the window stays
        EXPECT_EQ(f.ModalResult(), kv::mrNone);
        f.edFilter->SetText("s004");
        Press(kv::VK_RETURN);
    });
    EXPECT_EQ(Codes(rows), std::vector<std::string>{"S004"});
}

TEST_F(HostWindowFormsTest, TheCallersTextStartsTheFilterAndTypingOnTheGridGoesOnIt) {
    const Variant rows = PickSupplier(
        false,
        [](THostPickForm& f) {
            // The caller's text "S00" seeds the filter and matches all five rows.
            EXPECT_EQ(f.edFilter->Text(), "S00");
            EXPECT_EQ(f.Shown().size(), 5u);
            Press(kv::VK_TAB);
            ASSERT_EQ(f.ActiveControl(), f.grdRows);
            // Typing on the grid after Tab appends to the filter, so "S00" becomes "S005" and
            // leaves index 4 only.
            kv::Input::TypeText("5");
            EXPECT_EQ(f.edFilter->Text(), "S005");
            EXPECT_EQ(f.Shown(), std::vector<int>{4});
            Press(kv::VK_RETURN);
        },
        "S00");
    EXPECT_EQ(Codes(rows), std::vector<std::string>{"S005"});
}

TEST_F(HostWindowFormsTest, EscCancelsThePickWindow) {
    const Variant rows = PickSupplier(false, [](THostPickForm&) {
        Press(kv::VK_DOWN);
        Press(kv::VK_ESCAPE);
    });
    // Esc gives Empty rather than an empty array.
    EXPECT_TRUE(kv::VarIsEmpty(rows));
}

TEST_F(HostWindowFormsTest, AskedForSeveralSpaceMarksRowsAndEnterPicksThemAll) {
    const Variant rows = PickSupplier(true, [](THostPickForm& f) {
        // With several, a mark column comes first, so the titles move one column right.
        ASSERT_EQ(f.grdRows->Cells(1, 0), "MA001"); // after the mark column
        Press(kv::VK_TAB);
        // Space toggles the current row's mark. Here S001 and S003 are marked, and S004 is marked
        // then unmarked. Enter returns the marked rows in order.
        Press(kv::VK_SPACE);
        Press(kv::VK_DOWN);
        Press(kv::VK_DOWN);
        Press(kv::VK_SPACE);
        Press(kv::VK_DOWN);
        Press(kv::VK_SPACE);
        Press(kv::VK_SPACE); // unmarked again
        EXPECT_EQ(f.grdRows->Cells(0, 1), Cp("√"));
        EXPECT_EQ(f.grdRows->Cells(0, 2), "");
        Press(kv::VK_RETURN);
    });
    EXPECT_EQ(Codes(rows), (std::vector<std::string>{"S001", "S003"}));
    // Without marks, Enter picks the current row.
    const Variant one = PickSupplier(true, [](THostPickForm&) {
        Press(kv::VK_DOWN);
        Press(kv::VK_RETURN);
    });
    EXPECT_EQ(Codes(one), std::vector<std::string>{"S002"});
}

TEST_F(HostWindowFormsTest, TheDateWindowMovesByDayWeekAndMonthAndEnterPicks) {
    struct Case {
        const char* what;
        const char* seed;
        std::vector<std::pair<kv::Word, kv::TShiftState>> keys;
        const char* picked;
    };
    const kv::TShiftState ctrl{kv::ssCtrl};
    // Right moves a day, Down a week, Left a day back, PageDown a month and Ctrl+PageUp a year.
    // From 20250131 a month on clamps to 20250228.
    const Case cases[] = {
        {"the seed", "20250415", {}, "20250415"},
        {"a day on", "20250415", {{kv::VK_RIGHT, {}}}, "20250416"},
        {"a week on, into the next month", "20250428", {{kv::VK_DOWN, {}}}, "20250505"},
        {"a day back, into the last year", "20250101", {{kv::VK_LEFT, {}}}, "20241231"},
        {"a month on, to its last day", "20250131", {{kv::VK_NEXT, {}}}, "20250228"},
        {"a year back", "20250415", {{kv::VK_PRIOR, ctrl}}, "20240415"},
    };
    for (const Case& c : cases) {
        const Variant day = PickDay(c.seed, [&](THostDateForm& f) {
            for (const auto& [key, shift] : c.keys)
                Press(key, shift);
            Press(kv::VK_RETURN);
            // After Enter the month label shows the picked day as yyyy-mm.
            EXPECT_EQ(f.lblMonth->Caption(), kv::AnsiString(c.picked).substr(0, 4) + "-" +
                                                 kv::AnsiString(c.picked).substr(4, 2))
                << c.what;
        });
        EXPECT_EQ(kv::VarToStr(day), c.picked) << c.what;
    }
}

TEST_F(HostWindowFormsTest, TheCalendarShowsTheMonthUnderItsWeekdays) {
    PickDay("20250415", [](THostDateForm& f) {
        // April 2025 begins on a Tuesday.
        EXPECT_EQ(f.grdDays->Cells(0, 0), Cp("日"));
        EXPECT_EQ(f.grdDays->Cells(1, 1), "");
        EXPECT_EQ(f.grdDays->Cells(2, 1), "1");
        EXPECT_EQ(f.grdDays->Cells(3, 5), "30");
        EXPECT_EQ(f.grdDays->Cells(2, 3), "15");
        EXPECT_EQ(f.grdDays->Col(), 2);
        EXPECT_EQ(f.grdDays->Row(), 3);
        // Moving in the grid chooses the day; a cell outside the month cannot be chosen.
        f.grdDays->SetRow(1);
        EXPECT_EQ(f.DayText(), "20250401");
        // Column 1 is blank in that row, so the move is refused and the day stays 20250401.
        f.grdDays->SetCol(1);
        EXPECT_EQ(f.grdDays->Col(), 2);
        EXPECT_EQ(f.DayText(), "20250401");
        // Next month keeps the day of the month: 20250401 becomes 20250501.
        f.btnNext->Click();
        EXPECT_EQ(f.DayText(), "20250501");
        Press(kv::VK_ESCAPE);
    });
    EXPECT_EQ(kv::VarToStr(PickDay("",
                                   [](THostDateForm& f) {
                                       // An empty seed starts on today, and Esc then answers an
                                       // empty text.
                                       EXPECT_EQ(f.DayText(),
                                                 kv::FormatDateTime("yyyymmdd", kv::Date()));
                                       Press(kv::VK_ESCAPE);
                                   })),
              "");
}

TEST_F(HostWindowFormsTest, ThePhraseAndCharacterWindowsTakeTheTypedLine) {
    {
        UserAtTheForm user([](kv::TCustomForm& f) {
            auto& text = dynamic_cast<THostTextForm&>(f);
            EXPECT_EQ(text.edText->Text(), "old");
            kv::Input::TypeText("new"); // the seeded text is selected: typing replaces it
            Press(kv::VK_RETURN);
        });
        const kv::TModalDriverScope scope(user);
        const Answer phrase = Call(PickWindow(), "GetPhrase2",
                                   {Variant("DS"), Variant("DEMO"), Variant(1), Variant("old")});
        // GetPhrase2 answers 0 on Enter and writes the typed text into its fourth argument, which
        // Call reads back.
        EXPECT_EQ(kv::VarToInt(phrase.value), 0);
        EXPECT_EQ(kv::VarToStr(phrase.Out(3)), "new");
    }
    {
        UserAtTheForm user([](kv::TCustomForm&) {
            kv::Input::TypeText("X-7");
            Press(kv::VK_RETURN);
        });
        const kv::TModalDriverScope scope(user);
        const Variant chars =
            kv::OleCall(PickWindow(), "ShowCharaters",
                        {Variant("DS"), Variant("DEMO"), Variant(2), Variant(false), Variant("0")});
        ASSERT_TRUE(kv::VarIsArray(chars));
        // The character window answers an array whose element 0 is the typed text.
        EXPECT_EQ(kv::VarToStr(chars[0]), "X-7");
    }
    {
        UserAtTheForm user([](kv::TCustomForm&) {
            kv::Input::TypeText("X-7");
            Press(kv::VK_ESCAPE);
        });
        const kv::TModalDriverScope scope(user);
        const Answer phrase = Call(PickWindow(), "GetPhrase2",
                                   {Variant("DS"), Variant("DEMO"), Variant(1), Variant("old")});
        // Esc answers -1 and leaves the fourth argument as the caller passed it.
        EXPECT_EQ(kv::VarToInt(phrase.value), -1);
        EXPECT_EQ(kv::VarToStr(phrase.Out(3)), "old");
    }
}

TEST_F(HostWindowFormsTest, TheWindowsSpeakTheInterfaceLanguage) {
    // The code page handed to ShowHostWindow picks the captions: 437 gives the English ones, and
    // 950 gives the date window the caption checked below.
    Context().Windows().SetHandler([](const WindowRequest& r) { return ShowHostWindow(r, 437); });
    PickSupplier(false, [](THostPickForm& f) {
        EXPECT_EQ(f.Caption(), "Pick");
        EXPECT_EQ(f.btnCancel->Caption(), "Cancel");
        Press(kv::VK_ESCAPE);
    });
    Context().Windows().SetHandler([](const WindowRequest& r) { return ShowHostWindow(r, 950); });
    PickDay("20250415", [](THostDateForm& f) {
        EXPECT_EQ(f.Caption(), Cp("選擇日期"));
        Press(kv::VK_ESCAPE);
    });
}

} // namespace
