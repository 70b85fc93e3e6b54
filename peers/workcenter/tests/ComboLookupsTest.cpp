// The lookup combos' own window answered by the host's pick window.
#include "peers/workcenter/ComboLookups.h"
#include "peers/host/HostManager.h"
#include "platform/automation/ComObj.h"
#include "platform/vcl/Forms.h"
#include "platform/widgets/KvBtnDBCombo.h"
#include "testing/TestPaths.h"

#include <gtest/gtest.h>

namespace {

using namespace kv;
using kvpeer::HostWindow;
using kvpeer::WindowAnswer;

// The owner's side of the protocol: the relay array of the document types, and
// the answer it is handed back.
struct Owner : TObject {
    // Holds what SetReturn was handed. answered tells a handed-back value from none, so a
    // cancelled lookup can be told apart after answered is reset.
    Variant answer;
    bool answered = false;
    // Gives the combo its open parameters as a variant array. The test later expects the host's
    // pick request to carry the first, second and fifth entries as its table, number and text.
    void GetParam(TObject*, TKvBaseClassParam& param) {
        param.SetFF2OpenParam(VarArrayOf(
            {"CMSMQ", "01", Variant(""), 1, "35", "DEMO", 3, "", "", "", "", "", "", "9"}));
    }
    void SetReturn(TObject*, TKvReturnValue& value) {
        answer = value.ReturnValue;
        answered = true;
    }
};

TEST(ComboLookupsTest, ALookupComboOfTheFormAsksTheHostsPickWindow) {
    kvtest::ScratchDir dir{"combolookup"};
    kvpeer::HostOptions options;
    options.databasePath = dir.path() / "peers.db";
    auto host = std::make_shared<kvpeer::HostManager>(options);
    auto form = New<TForm>(nullptr);
    auto* panel = NewComponent<TComponent>(*form); // a combo at depth two
    auto* combo = NewComponent<TKvBtnDBCombo>(*panel);
    Owner owner;
    combo->OnGetBaseClassParam = {&owner, &Owner::GetParam};
    combo->OnSetReturn = {&owner, &Owner::SetReturn};

    // Routing has to come before the lookup: the assert after it requires the combo's LookupHook
    // to be set.
    kvpeer::RouteComboLookups(*form, host);
    ASSERT_TRUE(combo->LookupHook);
    // One answer is queued before the lookup, choosing row 0, so the first cell handed back must
    // equal the first candidate the host offered.
    host->Context().Windows().Queue(HostWindow::Pick, WindowAnswer::Rows({0}));
    EXPECT_TRUE(
        RunKvComboLookup(combo, combo->OnGetBaseClassParam, combo->LookupHook, combo->OnSetReturn));
    ASSERT_TRUE(owner.answered);
    ASSERT_TRUE(VarIsArray(owner.answer));
    const kvpeer::WindowRequest& asked = host->Context().Windows().Requests().back();
    EXPECT_EQ(asked.table, "CMSMQ");
    EXPECT_EQ(asked.number, "01");
    EXPECT_EQ(asked.text, "35");
    EXPECT_EQ(VarToStr(owner.answer[0][0]), VarToStr(asked.candidates[0][0]));

    // Cancelled: nothing is handed back.
    owner.answered = false;
    // answered was reset just above, so a true left over from the first lookup cannot satisfy the
    // check after this cancelled one.
    host->Context().Windows().Queue(HostWindow::Pick, WindowAnswer::Cancel());
    EXPECT_FALSE(
        RunKvComboLookup(combo, combo->OnGetBaseClassParam, combo->LookupHook, combo->OnSetReturn));
    EXPECT_FALSE(owner.answered);
}

} // namespace
