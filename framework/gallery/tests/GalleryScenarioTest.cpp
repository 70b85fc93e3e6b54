// The host drives the control gallery in script mode on a fresh demo database,
// as a clerk would: lookups through the pick window, clicks, Space and typing.
#include "testing/peers/HostProcess.h"

#include <gmock/gmock.h>

namespace {

using wctest::DemoMachine;
using wctest::ProcessResult;

// The gallery library the host loads; it sits next to the test binaries under kvtest::BinDir().
std::filesystem::path Gallery() {
    return kvtest::BinDir() / "ControlGallery.so";
}

// One script walks the controls in order, and later checks rest on earlier steps: chkBit goes
// grayed on the click, checked on Space and unchecked on Alt+B, so reordering lines changes what
// each check sees.
TEST(GalleryScenarioTest, AClerkUsesEachControl) {
    // A fresh machine per test, so the script starts on an untouched demo database.
    DemoMachine machine;
    const ProcessResult r = machine.Script(R"(# labels beside their edits
check edLeft.Caption = Left
check edLeft.EditLabel.Visible = True
check lblQty.Caption = 数量
# the button edit on the item and the lookup button beside the supplier
pick 2
click edItem.F2Button
check cdsLines.TJ004 = OBS-9001
pick 1
click btnSupplier
check edSupplier.Text = S001
# glyphs by number: the number shows until one loads
check btnDelete.Caption = ""
check btnMissing.Caption = 99
# the check boxes: a click, Space, the bound one writes the line
click chkBit
check chkBit.State = cbGrayed
focus chkBit
press Space
check chkBit.State = cbChecked
press Alt+B
check chkBit.State = cbUnchecked
check chkConfirm.Checked = True
click chkConfirm
check chkConfirm.Checked = False
focus edRight
check cdsLines.TJ020 = N
# radio buttons on two panels
click rbA2
click rbB1
click rbA1
check rbA2.Checked = False
check rbB1.Checked = True
# typing into a labelled edit
focus edRight
type RT-20
check edRight.Text = RT-20
check frmGallery.LineCount = 5
# a click below the last line of the grid appends one
check frmGallery.Inserting = False
click gdLines
check frmGallery.Inserting = True
close
)",
                                           Gallery());
    // The host's stderr and stdout are streamed on failure so the failing script line shows in the
    // test log.
    EXPECT_EQ(r.exitCode, 0) << r.err << r.out;
    // Any stderr output fails the test even when the exit code is 0.
    EXPECT_EQ(r.err, "");
}

} // namespace
