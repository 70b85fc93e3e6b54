#include "controls/LabelFit.h"

#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/StdCtrls.h"

#include <algorithm>
#include <vector>

using namespace kv;

namespace vorx {

namespace {

bool Overlap(int a1, int a2, int b1, int b2) {
    return a1 < b2 && b1 < a2;
}

// A caption left of the control it names, both directly on the same parent.
struct Captioned {
    TLabel* caption;
    TControl* control;
};

std::vector<Captioned> CaptionsOf(const TWinControl& Parent) {
    std::vector<Captioned> found;
    for (int i = 0; i < Parent.ControlCount(); ++i) {
        auto* label = dynamic_cast<TLabel*>(Parent.Controls(i));
        if (!label || !label->Visible())
            continue;
        TWinControl* control = label->FocusControl();
        if (!control || control->Parent() != &Parent || !control->Visible() ||
            label->Left() + label->Width() / 2 > control->Left())
            continue;
        found.push_back({label, control});
    }
    std::sort(found.begin(), found.end(), [](const Captioned& a, const Captioned& b) {
        return a.control->Left() < b.control->Left();
    });
    return found;
}

// Puts the caption beside its control at the caption's size.
void PlaceBeside(const Captioned& c) {
    TLabel& label = *c.caption;
    const TControl& control = *c.control;
    label.SetBounds(control.Left() - CaptionGap - label.Width(),
                    control.Top() + (control.Height() - label.Height()) / 2, label.Width(),
                    label.Height());
}

// Whether the control goes with `c`'s column: its own caption or button, which
// follow their control, do not.
bool IsCompanionOf(const TControl* other, const Captioned& c) {
    return other == c.caption || other->Owner() == c.control;
}

// How far the caption must move right to clear the controls left of it.
int Shortfall(const TWinControl& Parent, const Captioned& c) {
    const TLabel& label = *c.caption;
    int clear = CaptionGap;
    for (int i = 0; i < Parent.ControlCount(); ++i) {
        const TControl* other = Parent.Controls(i);
        if (!other->Visible() || other == c.control || IsCompanionOf(other, c))
            continue;
        const int right = other->Left() + other->Width();
        if (other->Left() >= c.control->Left() ||
            !Overlap(label.Top(), label.Top() + label.Height(), other->Top(),
                     other->Top() + other->Height()))
            continue;
        clear = std::max(clear, right + CaptionGap);
    }
    return std::max(0, clear - label.Left());
}

// Whether the control is placed by the control that owns it (a caption or a
// lookup button of an edit).
bool FollowsItsOwner(const TControl* c) {
    const TComponent* owner = c->Owner();
    return dynamic_cast<const TControl*>(owner) && !dynamic_cast<const TCustomForm*>(owner);
}

// Moves every control placed from `From` on rightwards; the captions and
// buttons of the moved controls follow.
void ShiftColumns(TWinControl& Parent, int From, int By) {
    std::vector<TControl*> moved;
    for (int i = 0; i < Parent.ControlCount(); ++i) {
        TControl* c = Parent.Controls(i);
        if (c->Left() >= From && c->Align() == alNone && !FollowsItsOwner(c))
            moved.push_back(c);
    }
    for (TControl* c : moved)
        c->SetLeft(c->Left() + By);
    for (const Captioned& c : CaptionsOf(Parent))
        if (c.control->Left() >= From + By)
            PlaceBeside(c);
}

// Fits the captions directly on Parent; how far its visible controls pass its
// right edge.
int FitContainer(TWinControl& Parent) {
    for (const Captioned& c : CaptionsOf(Parent))
        PlaceBeside(c);
    for (const Captioned& c : CaptionsOf(Parent))
        if (const int by = Shortfall(Parent, c); by > 0)
            ShiftColumns(Parent, c.control->Left(), by);
    // A page not shown may keep an old size: a page has its page control's room.
    int room = Parent.ClientWidth();
    if (const auto* page = dynamic_cast<const TTabSheet*>(&Parent); page && page->PageControl())
        room = page->PageControl()->DisplayRect().Width();
    if (room <= 0)
        return 0; // not laid out
    int right = 0;
    for (int i = 0; i < Parent.ControlCount(); ++i)
        if (const TControl* c = Parent.Controls(i); c->Visible() && c->Align() == alNone)
            right = std::max(right, c->Left() + c->Width());
    return right == 0 ? 0 : std::max(0, right + CaptionGap - room);
}

int FitTree(TWinControl& Parent) {
    int overflow = FitContainer(Parent);
    for (int i = 0; i < Parent.ControlCount(); ++i)
        if (auto* child = dynamic_cast<TWinControl*>(Parent.Controls(i)))
            overflow = std::max(overflow, FitTree(*child));
    return overflow;
}

} // namespace

void FitCaptions(TCustomForm& Form) {
    const int overflow = FitTree(Form);
    // Never wider than the screen.
    const int width = std::min(Form.Width() + overflow, std::max(Form.Width(), Screen->Width()));
    if (width > Form.Width())
        Form.SetWidth(width);
}

} // namespace vorx
