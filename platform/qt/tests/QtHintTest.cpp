// Hints on screen: resting the pointer on a control shows the short part of its
// hint as a tooltip, also for the picture-only buttons a tool bar draws.
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/DisplayCodePage.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "testing/qt/QtFixtures.h"

#include <QApplication>
#include <QHelpEvent>
#include <QToolTip>

using namespace kv;
using kvqt::WidgetOf;

namespace {

class QtHintTest : public kvqt::QtTest {
protected:
    void SetUp() override {
        form = New<TForm>();
        form->SetClientWidth(400);
        form->SetClientHeight(200);
        form->SetShowHint(true);
        bar = NewComponent<TToolBar>(*form);
        bar->SetParent(form.get());
        bar->SetBounds(0, 0, 400, 29);
        // Hints are texts of the screen's hint font's code page.
        add =
            Button("btnAdd", qt::FromQt(QString::fromUtf8("新增|Adds a document"), HintCodePage()));
        save = Button("btnSave", "Save");
        save->SetEnabled(false); // a grey button tells what it is all the same
        blank = Button("btnBlank", " |only a long part");
        panel = NewComponent<TPanel>(*form);
        panel->SetParent(form.get());
        panel->SetBounds(0, 40, 400, 100);
        panel->SetHint("Header");
        code = Place<TEdit>("edCode", panel, 10);
        code->SetHint("Supplier code|The supplier of the return");
        inPanel = Place<TEdit>("edInPanel", panel, 40); // no hint: the panel's
        quiet = Place<TEdit>("edQuiet", panel, 70);
        quiet->SetHint("not shown");
        quiet->SetShowHint(false);
        form->Show();
        kvqt::Settle();
    }
    void TearDown() override {
        QToolTip::hideText();
        form.reset();
        kvqt::QtTest::TearDown();
    }
    TToolButton* Button(const char* name, const AnsiString& hint) {
        auto* b = NewComponent<TToolButton>(*form);
        b->SetName(name);
        b->SetLeft(bar->ButtonCount() * 30);
        b->SetParent(bar);
        b->SetHint(hint);
        return b;
    }
    template <class C> C* Place(const char* name, TWinControl* parent, int top) {
        auto* c = NewComponent<C>(*form);
        c->SetName(name);
        c->SetParent(parent);
        c->SetBounds(10, top, 120, 21);
        return c;
    }
    // What the pointer resting at `at` in the widget shows: the tooltip's text,
    // empty when none shows.
    static QString TipAt(QWidget* widget, QPoint at) {
        // Any tip shown before goes at once (hideText lets it fade).
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->inherits("QTipLabel"))
                w->hide();
        QHelpEvent help(QEvent::ToolTip, at, widget->mapToGlobal(at));
        QApplication::sendEvent(widget, &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    }
    static QPoint CentreOf(const TControl* c) {
        const TRect r = c->BoundsRect();
        return {r.Left + r.Width() / 2, r.Top + r.Height() / 2};
    }

    Owned<TForm> form;
    TToolBar* bar = nullptr;
    TToolButton* add = nullptr;
    TToolButton* save = nullptr;
    TToolButton* blank = nullptr;
    TPanel* panel = nullptr;
    TEdit* code = nullptr;
    TEdit* inPanel = nullptr;
    TEdit* quiet = nullptr;
};

TEST_F(QtHintTest, RestingOnAControlShowsTheShortPartOfItsHint) {
    QWidget* barWidget = WidgetOf(bar);
    ASSERT_NE(barWidget, nullptr);
    EXPECT_EQ(TipAt(barWidget, CentreOf(add)), QString::fromUtf8("新增"));
    EXPECT_EQ(TipAt(barWidget, CentreOf(save)), QString("Save"));
    EXPECT_EQ(TipAt(barWidget, CentreOf(blank)), QString()) << "a blank short part shows nothing";
    EXPECT_EQ(TipAt(barWidget, QPoint(390, 10)), QString()) << "the bar has no hint";

    EXPECT_EQ(TipAt(WidgetOf(code), QPoint(5, 5)), QString("Supplier code"));
    EXPECT_EQ(TipAt(WidgetOf(inPanel), QPoint(5, 5)), QString("Header")) << "the parent's hint";
    EXPECT_EQ(TipAt(WidgetOf(quiet), QPoint(5, 5)), QString("Header"))
        << "a control that shows no hints leaves it to its parent";

    Application->SetShowHint(false);
    EXPECT_EQ(TipAt(WidgetOf(code), QPoint(5, 5)), QString()) << "the application shows none";
    Application->SetShowHint(true);
}

} // namespace
