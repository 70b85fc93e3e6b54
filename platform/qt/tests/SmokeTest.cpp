/*
 * Creates a captioned form, shows it, settles, then checks that its Qt widget is visible.
 */
#include "platform/qt/tests/QtFixtures.h"
#include "platform/vcl/StdCtrls.h"

using namespace kv;

TEST(QtSmoke, ShowsAForm) {
    auto form = New<TForm>();
    form->SetCaption("x");
    form->Show();
    kvqt::Settle();
    EXPECT_TRUE(kvqt::WidgetOf(form.get())->isVisible());
}
