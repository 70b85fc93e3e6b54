// The return form's tool bar: every button names a picture of the form's list,
// and buttons for different commands show different pictures (none is left to a
// blank or to another command's picture).
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ImgList.h"
#include "purchase_return/Vorx52CF.h"
#include "testing/product/MachineFixture.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace kv;

using namespace vorx;
using namespace vorxtest;

namespace {

class Vorx52ToolBarTest : public MachineFixture {};

TEST_F(Vorx52ToolBarTest, EveryCommandHasAPictureOfItsOwn) {
    Owned<TfrmVorx52> form = New<TfrmVorx52>();
    TImageList* images = form->ImageList1;
    ASSERT_NE(images, nullptr);
    std::map<AnsiString, std::string> shownBy; // picture -> the first button showing it
    std::map<int, std::string> indexOf;
    for (int i = 0; i < form->ToolBar1->ButtonCount(); ++i) {
        const TToolButton* button = form->ToolBar1->Buttons(i);
        if (button->Style() == tbsSeparator)
            continue;
        const std::string name = button->Name();
        const int index = button->ImageIndex();
        ASSERT_GE(index, 0) << name;
        ASSERT_LT(index, images->Count()) << name;
        if (indexOf.count(index))
            continue; // the flow buttons share theirs
        indexOf[index] = name;
        Owned<TBitmap> picture = New<TBitmap>();
        ASSERT_TRUE(images->GetBitmap(index, picture.get())) << name;
        int ink = 0;
        const TColor ground = picture->Pixel(0, 0);
        for (int y = 0; y < picture->Height(); ++y)
            for (int x = 0; x < picture->Width(); ++x)
                ink += picture->Pixel(x, y) != ground;
        EXPECT_GT(ink, 20) << name << " shows a blank picture";
        const auto [at, fresh] = shownBy.emplace(picture->Data(), name);
        EXPECT_TRUE(fresh) << name << " shows the picture of " << at->second;
    }
    for (const char* name : {"btnInvEdit", "btnMoney", "BtnSearchs", "btnGOYQ29", "btnGOYQ38",
                             "CalcButton", "ColorButton"}) {
        bool found = false;
        for (const auto& [index, button] : indexOf)
            found = found || button == name;
        EXPECT_TRUE(found) << name;
    }
}

} // namespace
