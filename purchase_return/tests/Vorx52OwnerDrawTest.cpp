// The return form under a Traditional screen, and under a Simplified one on a
// Traditional system: the form walk makes its combo boxes, list boxes and menus
// owner-drawn, the lookup combos keep the edit the clerk types codes into, and
// every box keeps its chosen item.
#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/widgets/KvBtnDBCombo.h"
#include "purchase_return/Vorx52CF.h"
#include "testing/product/MachineFixture.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace kv;

using namespace vorx;
using namespace vorxtest;

namespace {

class Vorx52OwnerDrawTest : public MachineFixture {
protected:
    void UseUICodePage(const char* codePage) {
        SetMachine({{"ClientPath", "C:\\Calvero"}});
        WriteConfigured("C:\\Calvero\\CalveroC.ini",
                        std::string("[CodePage]\r\nUICodePage=") + codePage + "\r\n");
    }
};

TEST_F(Vorx52OwnerDrawTest, TheWalkMakesTheListsAndMenusOwnerDrawnAndKeepsTheChoices) {
    const struct {
        int system;
        const char* ui;
    } cases[] = {{936, "950"}, {950, "936"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.system) + " system, screen " + c.ui);
        const CodePageScope system(c.system);
        UseUICodePage(c.ui);
        const ScreenFontsScope screen;
        Owned<TfrmVorx52> form = New<TfrmVorx52>();
        std::map<TCustomComboBox*, int> chosen;
        for (int i = 0; i < form->ComponentCount(); ++i)
            if (auto* combo = dynamic_cast<TCustomComboBox*>(form->Components(i));
                combo && combo->Items()->Count() > 0) {
                combo->SetItemIndex(1);
                chosen[combo] = 1;
            }
        ASSERT_FALSE(chosen.empty());

        form->ConvertFormTexts();

        int combos = 0, menus = 0;
        for (int i = 0; i < form->ComponentCount(); ++i) {
            TComponent* component = form->Components(i);
            SCOPED_TRACE(component->Name());
            if (auto* lookup = dynamic_cast<TKvBtnDBCombo*>(component)) {
                EXPECT_EQ(lookup->Style(), csDropDown) << "codes are typed into it";
            } else if (auto* combo = dynamic_cast<TCustomComboBox*>(component)) {
                ++combos;
                EXPECT_TRUE(combo->OwnerDraw());
                if (chosen.count(combo)) {
                    EXPECT_EQ(combo->ItemIndex(), 1);
                }
            } else if (auto* list = dynamic_cast<TCustomListBox*>(component)) {
                EXPECT_NE(list->Style(), lbStandard);
            } else if (auto* menu = dynamic_cast<TMenu*>(component)) {
                ++menus;
                EXPECT_TRUE(menu->OwnerDraw());
            }
        }
        EXPECT_GE(combos, 8);
        EXPECT_GE(menus, 2); // the main menu and the popup menus
    }
}

} // namespace
