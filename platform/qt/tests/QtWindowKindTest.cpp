// A control may show as the window of another class: a button control that says
// it is a radio button gets the radio button widget, its text side by its
// published Alignment, and checks by the model.
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"
#include "testing/qt/QtFixtures.h"

#include <QPushButton>
#include <QRadioButton>

using namespace kv;

namespace {

class TOwnRadio : public TButtonControl {
    KV_CLASS(TOwnRadio, TButtonControl)
public:
    using TButtonControl::TButtonControl;
    TClass WindowClass() const override { return TRadioButton::StaticClass(); }
    bool Checked() const override { return checked_; }
    void SetChecked(bool Value) override {
        checked_ = Value;
        NotifyState();
    }
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment Value) {
        alignment_ = Value;
        NotifyOptions();
    }

protected:
    void ButtonClicked() override { SetChecked(true); }

private:
    bool checked_ = false;
    TAlignment alignment_ = taRightJustify;
};

} // namespace

KV_IMPLEMENT_CLASS(TOwnRadio, [](auto& c) {
    c.Property("Alignment", &TOwnRadio::Alignment, &TOwnRadio::SetAlignment);
});

namespace {

class QtWindowKindTest : public kvqt::QtTest {};

TEST_F(QtWindowKindTest, AButtonControlThatIsARadioButtonGetsTheRadioWidget) {
    auto form = New<TForm>();
    form->SetBounds(10, 10, 200, 100);
    auto* own = NewComponent<TOwnRadio>(*form);
    own->SetParent(form.get());
    own->SetBounds(8, 8, 120, 17);
    own->SetCaption("Void");
    auto* plain = NewComponent<TButtonControl>(*form);
    plain->SetParent(form.get());
    plain->SetBounds(8, 40, 120, 24);
    form->Show();
    kvqt::Settle();

    auto* radio = kvqt::WidgetAs<QRadioButton>(own);
    ASSERT_NE(radio, nullptr);
    EXPECT_EQ(radio->text(), QStringLiteral("Void"));
    EXPECT_EQ(radio->layoutDirection(), Qt::LeftToRight);
    own->SetChecked(true);
    EXPECT_TRUE(radio->isChecked());
    own->SetAlignment(taLeftJustify);
    EXPECT_EQ(radio->layoutDirection(), Qt::RightToLeft);
    EXPECT_NE(kvqt::WidgetAs<QPushButton>(plain), nullptr) << "others keep their class's widget";
    form.reset();
}

} // namespace
