// The two lookup combos share their lookup piece: the same published members
// and the same lookup through the owner's events and the hook.
#include "platform/widgets/KvBtnDBCombo.h"
#include "platform/classes/TypInfo.h"
#include "platform/vcl/Forms.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace kv;

// The owner's side of a lookup: parameters handed over, answers received.
struct TOwnerSide : TObject {
    // Each event call the combo makes appends one entry, so the order of entries is the order of
    // the calls.
    std::vector<std::string> log;
    // Hands "PURMA" to the lookup as FF2OpenParam; the hook in the lookup test sends it back
    // inside its answer.
    void GetParam(TObject*, TKvBaseClassParam& Param) {
        Param.SetFF2OpenParam("PURMA");
        log.push_back("param");
    }
    void SetReturn(TObject*, TKvReturnValue& Answer) {
        log.push_back("return " + VarToStr(Answer.ReturnValue));
    }
};

// Typed fixture: each combo type gets a form that owns it, with both owner events bound to the one
// TOwnerSide.
template <class C> class KvComboLookupTest : public ::testing::Test {
protected:
    void SetUp() override {
        form = New<TForm>();
        combo = NewComponent<C>(*form);
        combo->OnGetBaseClassParam = {&owner, &TOwnerSide::GetParam};
        combo->OnSetReturn = {&owner, &TOwnerSide::SetReturn};
    }
    TOwnerSide owner;
    Owned<TForm> form;
    C* combo = nullptr;
};

using Combos = ::testing::Types<TKvBtnDBCombo, TKvDBComboDlg>;
TYPED_TEST_SUITE(KvComboLookupTest, Combos);

TYPED_TEST(KvComboLookupTest, PublishesTheLookupMembers) {
    TypeParam* combo = this->combo;
    for (const char* name : {"Glyph", "NumGlyphs", "OnGetBaseClassParam", "OnSetReturn"})
        EXPECT_TRUE(IsPublishedProp(combo, name)) << name;
    SetOrdProp(combo, "NumGlyphs", 2);
    EXPECT_EQ(combo->NumGlyphs(), 2);
    // An object property's ordinal value is the object's address.
    EXPECT_EQ(GetOrdProp(combo, "Glyph"), reinterpret_cast<std::intptr_t>(combo->Glyph()));
}

TYPED_TEST(KvComboLookupTest, ALookupAsksTheOwnerAndHandsBackTheAnswer) {
    TypeParam* combo = this->combo;
    EXPECT_FALSE(combo->Lookup()) << "without a hook the lookup is cancelled";
    combo->LookupHook = [combo](TObject* Combo, const TKvBaseClassParam& Param, Variant& Answer) {
        EXPECT_EQ(Combo, static_cast<TObject*>(combo));
        Answer = VarToStr(Param.FF2OpenParam()) + "/S001";
        return true;
    };
    EXPECT_TRUE(combo->Lookup());
    // There are two "param" entries because the hookless lookup still asked the owner for
    // parameters before it was cancelled, and the hooked lookup asked again. Only the second
    // lookup reports an answer: "PURMA" plus "/S001".
    EXPECT_EQ(this->owner.log, (std::vector<std::string>{"param", "param", "return PURMA/S001"}));
}

} // namespace
