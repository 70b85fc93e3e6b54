// A change of state made after the form is shown (enabled, visible, down, the
// picture) shows at once in the widget, without a click or another repaint.
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/StdCtrls.h"
#include "testing/qt/QtFixtures.h"

#include <QImage>
#include <QLineEdit>

using namespace kv;
using kvqt::WidgetOf;

namespace {

// Fixture with a 300 by 120 form, an image list holding one red picture sized to the list's own
// width and height, and a toolbar that draws from that list; each test adds its buttons before
// Show.
class QtStateTest : public kvqt::QtTest {
protected:
    void SetUp() override {
        form = New<TForm>();
        form->SetClientWidth(300);
        form->SetClientHeight(120);
        images = NewComponent<TImageList>(*form);
        Owned<TBitmap> picture = New<TBitmap>();
        picture->SetSize(images->Width(), images->Height());
        picture->Canvas()->Brush()->SetColor(clRed);
        picture->Canvas()->FillRect(Rect(0, 0, picture->Width(), picture->Height()));
        images->Add(picture.get(), nullptr);
        bar = NewComponent<TToolBar>(*form);
        bar->SetParent(form.get());
        bar->SetImages(images);
    }
    void TearDown() override {
        form.reset();
        kvqt::QtTest::TearDown();
    }
    // Every button shows image 0, and its enabled state is set before the form is shown, so the
    // widget is created with that state.
    TToolButton* AddButton(bool enabled) {
        auto* b = NewComponent<TToolButton>(*form);
        b->SetParent(bar);
        b->SetImageIndex(0);
        b->SetEnabled(enabled);
        return b;
    }
    // Returns an empty QImage when the control has no widget.
    static QImage Shown(const TControl* control) {
        QWidget* w = WidgetOf(control);
        return w ? w->grab().toImage() : QImage();
    }

    Owned<TForm> form;
    TImageList* images = nullptr;
    TToolBar* bar = nullptr;
};

// Buttons whose state was set before Show serve as references for how each state looks. The
// assertion at 448 makes sure the disabled look differs from the enabled one; without it, the
// equality checks that follow would prove nothing.
TEST_F(QtStateTest, AToolButtonShowsItsNewEnabledStateAtOnce) {
    TToolButton* changing = AddButton(true);
    TToolButton* disabled = AddButton(false);
    TToolButton* enabled = AddButton(true);
    form->Show();
    kvqt::Settle();
    ASSERT_FALSE(Shown(disabled) == Shown(enabled)); // the grey picture differs
    EXPECT_TRUE(Shown(changing) == Shown(enabled));

    changing->SetEnabled(false);
    // Settle lets queued repaints run before the picture is grabbed.
    kvqt::Settle();
    EXPECT_TRUE(Shown(changing) == Shown(disabled));
    changing->SetEnabled(true);
    kvqt::Settle();
    EXPECT_TRUE(Shown(changing) == Shown(enabled));
}

// The down reference is set before Show; changing is pressed only afterwards, and it must then
// look the same as the reference.
TEST_F(QtStateTest, DownAndVisibleOfAToolButtonShowAtOnce) {
    TToolButton* changing = AddButton(true);
    TToolButton* down = AddButton(true);
    down->SetDown(true);
    form->Show();
    kvqt::Settle();
    changing->SetDown(true);
    kvqt::Settle();
    EXPECT_TRUE(Shown(changing) == Shown(down));
    changing->SetVisible(false);
    kvqt::Settle();
    EXPECT_FALSE(WidgetOf(changing)->isVisible());
}

// The edit and the speed button are placed at different tops so their widgets do not overlap.
TEST_F(QtStateTest, EditsAndSpeedButtonsFollowTheirEnabledState) {
    auto* edit = NewComponent<TEdit>(*form);
    edit->SetParent(form.get());
    edit->SetTop(40);
    auto* speed = NewComponent<TSpeedButton>(*form);
    speed->SetParent(form.get());
    speed->SetTop(70);
    form->Show();
    kvqt::Settle();
    edit->SetEnabled(false);
    speed->SetEnabled(false);
    kvqt::Settle();
    EXPECT_FALSE(WidgetOf(edit)->isEnabled());
    EXPECT_FALSE(WidgetOf(speed)->isEnabled());
    speed->SetVisible(false);
    edit->SetVisible(false);
    kvqt::Settle();
    EXPECT_FALSE(WidgetOf(edit)->isVisible());
    EXPECT_FALSE(WidgetOf(speed)->isVisible());
}

} // namespace
