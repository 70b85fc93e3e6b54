/*
 * Checks that a form description can create TwwDataSource by class name and link it to a
 * TwwClientDataSet. It also checks that a TDBEdit bound through the data source shows the field's
 * value and writes typed text back on post.
 */
#include "platform/widgets/WwDataSource.h"

#include "platform/classes/FormReader.h"
#include "platform/vcl/DBCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/widgets/WwClientDataSet.h"

#include <gtest/gtest.h>

namespace {

using namespace kv;

// A description places the grid pack's dataset and data source by class name; a
// data-aware control bound through the data source shows and writes the field.
TEST(WwDataSource, ADescriptionLinksAControlToTheGridPacksDatasetThroughIt) {
    const FormDescription d = ParseFormDescription("object frmLines: TForm\n"
                                                   "  object cdsLines: TwwClientDataSet\n"
                                                   "  end\n"
                                                   "  object dsLines: TwwDataSource\n"
                                                   "    DataSet = cdsLines\n"
                                                   "  end\n"
                                                   "  object edItem: TDBEdit\n"
                                                   "    DataSource = dsLines\n"
                                                   "    DataField = 'ITEM'\n"
                                                   "  end\n"
                                                   "end\n",
                                                   "Lines.kfm");
    const FormDescription* list[] = {&d};
    Owned<TForm> form = New<TForm>();
    // Reading creates the three components on the form and resolves the DataSet and DataSource
    // references by component name.
    ReadDescriptions(form.get(), list);

    auto* cds = dynamic_cast<TwwClientDataSet*>(form->FindComponent("cdsLines"));
    auto* ds = dynamic_cast<TwwDataSource*>(form->FindComponent("dsLines"));
    auto* ed = dynamic_cast<TDBEdit*>(form->FindComponent("edItem"));
    ASSERT_TRUE(cds && ds && ed);
    // Both links point at the components created from the same description.
    EXPECT_EQ(ds->DataSet(), cds);
    EXPECT_EQ(ed->DataSource(), ds);

    // The dataset gets its ITEM field only after reading. The edit's DataField, set by name in the
    // description, binds once the dataset is created.
    cds->FieldDefs()->Add("ITEM", ftString, 20);
    cds->CreateDataSet();
    cds->Append();
    cds->FieldByName("ITEM")->SetAsString("RM-1001");
    cds->Post();
    // The posted value reaches the edit through the data source.
    EXPECT_EQ(ed->Text(), "RM-1001");

    // The edit's text reaches the field through the data source when the record is posted.
    cds->Edit();
    ed->SetText("RM-1002");
    cds->Post();
    EXPECT_EQ(cds->FieldByName("ITEM")->AsString(), "RM-1002");
}

} // namespace
