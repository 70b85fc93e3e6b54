// Masked edits on screen: a value that is not in the mask's shape (a field's
// display text) shows as it is; typed keys fill the mask, and a literal typed
// before its place moves on past it, so what the clerk typed is what shows.
#include "platform/vcl/Mask.h"
#include "testing/qt/QtFixtures.h"

#include <QLineEdit>
#include <QtTest/QTest>

using namespace kv;
using kvqt::WidgetAs;

namespace {

class QtMaskEditTest : public kvqt::QtTest {
protected:
    void SetUp() override {
        form = New<TForm>();
        form->SetClientWidth(300);
        form->SetClientHeight(100);
        edit = NewComponent<TMaskEdit>(*form);
        edit->SetParent(form.get());
        edit->SetBounds(10, 10, 120, 21);
        form->Show();
        kvqt::Settle();
    }
    void TearDown() override {
        form.reset();
        kvqt::QtTest::TearDown();
    }
    Owned<TForm> form;
    TMaskEdit* edit = nullptr;
};

TEST_F(QtMaskEditTest, TypingIntoTheMaskShowsWhatWasTyped) {
    struct Case {
        const char* mask;
        const char* shown; // set as the field shows it
        const char* typed;
        const char* onScreen;
    };
    const Case cases[] = {
        {"###.##%;1; ", "13.00%", "13.5", " 13.5 %"},
        {"###.##%;1; ", "0.00%", "5", "5  .  %"},
        {"###.##%;1; ", "12.50%", "17.25", " 17.25%"},
        {"###.##%;1; ", "12.50%", "100.", "100.  %"},
        {"9999/99/99;1; ", "2024/03/05", "20250415", "2025/04/15"},
        {"9999/99/99;1; ", "2024/03/05", "2025/4/15", "2025/ 4/15"},
        {"9999/99;1; ", "1990/05", "202412", "2024/12"},
        {"99:99;1; ", "09:30", "9:5", " 9:5 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mask) + " typed " + c.typed);
        edit->SetEditMask(c.mask);
        edit->SetEditText(c.shown);
        auto* w = WidgetAs<QLineEdit>(edit);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->text().toStdString(), c.shown);
        EXPECT_EQ(std::string(edit->Text()), c.shown);
        edit->SetFocus();
        edit->SelectAll();
        QTest::keyClicks(w, c.typed);
        EXPECT_EQ(w->text().toStdString(), c.onScreen);
        EXPECT_EQ(std::string(edit->Text()), c.onScreen);
    }
}

} // namespace
