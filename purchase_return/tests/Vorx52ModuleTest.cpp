#include "purchase_return/Vorx52CD.h"

#include <gtest/gtest.h>

namespace {

using namespace vorx;

// The description gives every dataset its field objects, bound to the right dataset.
TEST(Vorx52Module, DescriptionBindsFieldsToTheirDatasets) {
    kv::Owned<kv::TComponent> owner = kv::New<kv::TComponent>(nullptr);
    auto* dm = kv::NewComponent<TdmVorx52>(*owner);
    ASSERT_NE(dm->cdsFoot, nullptr);
    EXPECT_EQ(dm->cdsMainTI001->DataSet(), dm->cdsMain);
    EXPECT_EQ(dm->cdsMainTI001->Size(), 4);
    EXPECT_EQ(dm->cdsBody1TJ004->DataSet(), dm->cdsBody1);
    EXPECT_EQ(dm->cdsBody1TJ004C->FieldKind(), kv::fkCalculated);
    EXPECT_EQ(dm->cdsFootMB004->DataSet(), dm->cdsFoot);
    EXPECT_EQ(dm->cdsBody1->DataSetField(), dm->cdsMainqryBody);
    EXPECT_EQ(dm->cdsFoot->DataSetField(), dm->cdsBody1qryFoot);
    EXPECT_EQ(dm->cdsBody1->FindField("UDF07"), nullptr);
}

} // namespace
