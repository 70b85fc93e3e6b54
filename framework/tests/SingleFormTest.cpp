#include "controls/ExtPage.h"
#include "controls/FDBGrid.h"
#include "framework/QBEForm.h"
#include "framework/SingleCF.h"
#include "framework/tests/DocumentFixture.h"
#include "framework/tests/FrameFixture.h"

#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Menus.h"

using namespace vorx;
using namespace vorxtest;

namespace {

class SingleFormTest : public FrameFixture {
protected:
    void SetUp() override {
        FrameFixture::SetUp();
        form = New<TfrmSingle>();
        dm = NewComponent<TdmSingle>(*form);
        form->DataModule = dm;
        dm->Broker = form->Brokers;
        dm->SetKeyFields("TI001,TI002");
        dm->cdsMain->SetProvider(&provider);
        dm->cdsMain->Open();
        form->SetRights("Y,N,YYYYYYYYYYYY,YYYYYYYYYYYY,YYYYYYYYYYYY", "", "");
        form->AfterScroll(dm->cdsMain);
    }

    kvtest::DialogScript dialogs;
    kvtest::TMemoryProvider provider{"pvdMain", ReturnFields(), ReturnRows()};
    Owned<TfrmSingle> form;
    TdmSingle* dm = nullptr;
};

TEST_F(SingleFormTest, TheDescriptionPlacesPagesGridAndCommands) {
    ASSERT_NE(form->pgHead, nullptr);
    EXPECT_EQ(form->pgHead->PageCount(), 3);
    EXPECT_EQ(form->tbsBrowse->PageIndex(), 2);
    ASSERT_NE(form->gdHead, nullptr);
    EXPECT_EQ(form->gdHead->Parent(), form->tbsBrowse);
    ASSERT_NE(form->miOK, nullptr);
    EXPECT_EQ(form->miOK->ShortCut(), VK_F12);
    EXPECT_NE(form->FindComponent("edUDF62"), nullptr);
    EXPECT_NE(form->FindComponent("cboUDF12"), nullptr);
}

} // namespace

namespace {

TEST_F(SingleFormTest, TheQueryDialogDescriptionLoads) {
    auto* qbe = NewComponent<TQBEForm>(*form);
    ASSERT_NE(qbe->edCondition, nullptr);
    ASSERT_NE(qbe->btnOK, nullptr);
}

} // namespace
