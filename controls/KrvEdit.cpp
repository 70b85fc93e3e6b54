/*
 * Implements the labelled edits. Each owns a TEditCompanions that creates the caption label and,
 * for the button classes, a lookup button, both owned by the edit. The template overrides pass
 * bounds, parent, enabled and visible changes on to the companions, which reposition the label and
 * button or copy the edit's state to them. Notification clears a companion pointer when that
 * component is removed, so later calls skip it. The Publish helpers register the companion
 * settings as published properties through getter and setter lambdas.
 */
#include "controls/KrvEdit.h"

#include "controls/OwnerForm.h"

using namespace kv;

namespace vorx {

namespace {

template <class C> void PublishLabel(TClassBuilder<C>& c) {
    c.Property(
        "Caption", [](C& o) { return o.Caption(); },
        [](C& o, const AnsiString& v) { o.SetCaption(v); });
    c.Property(
        "LabelPosition", [](C& o) { return o.LabelPosition(); },
        [](C& o, TLabelPosition v) { o.SetLabelPosition(v); });
    c.Property(
        "LabelSpacing", [](C& o) { return o.LabelSpacing(); },
        [](C& o, int v) { o.SetLabelSpacing(v); });
}

template <class C> void PublishButton(TClassBuilder<C>& c) {
    c.Property(
        "ButtonSpacing", [](C& o) { return o.ButtonSpacing(); },
        [](C& o, int v) { o.SetButtonSpacing(v); });
    c.Property(
        "GlyphIndex", [](C& o) { return o.GlyphIndex(); }, [](C& o, int v) { o.SetGlyphIndex(v); });
    c.Property(
        "ButtonHint", [](C& o) { return o.ButtonHint(); },
        [](C& o, const AnsiString& v) { o.SetButtonHint(v); });
    c.Property("OnDialog", &C::OnDialog);
}

} // namespace

KV_IMPLEMENT_CLASS(TKvEdit, [](auto& c) { PublishLabel(c); });
KV_IMPLEMENT_CLASS(TKvBtnEdit, [](auto& c) { PublishButton(c); });
KV_IMPLEMENT_CLASS(TKvDBEdit, [](auto& c) { PublishLabel(c); });
KV_IMPLEMENT_CLASS(TKvBtnDBEdit, [](auto& c) { PublishButton(c); });
KV_IMPLEMENT_CLASS(TKvDBComboBox, [](auto& c) { PublishLabel(c); });
KV_IMPLEMENT_CLASS(TKvComboBox, [](auto& c) { PublishLabel(c); });

// For left and right positions the label is centred vertically. Example: an edit at 100,50 of 80
// by 21, with a 30 by 13 label on the left and spacing 4, puts the label at 66,54. An unknown
// position puts it at the edit's top-left.
TPoint LabelPlace(const TRect& Edit, TPoint Size, TLabelPosition Position, int Spacing) {
    const int middle = Edit.Top + (Edit.Height() - Size.Y) / 2;
    switch (Position) {
    case lpAbove:
        return {Edit.Left, Edit.Top - Size.Y - Spacing};
    case lpBelow:
        return {Edit.Left, Edit.Bottom + Spacing};
    case lpLeft:
        return {Edit.Left - Size.X - Spacing, middle};
    case lpRight:
        return {Edit.Right + Spacing, middle};
    }
    return {Edit.Left, Edit.Top};
}

// ---- TEditCompanions -------------------------------------------------------------

namespace {

constexpr int kLookupGlyph = 8;

} // namespace

TEditCompanions::TEditCompanions(TWinControl& Edit) : edit_(Edit) {
    label_ = NewComponent<TLabel>(edit_);
    label_->SetName("EditLabel");
    label_->SetCaption("");
    // FocusControl ties the label to the edit, so a dialog can find the edit's caption through its
    // labels.
    label_->SetFocusControl(&edit_);
}

void TEditCompanions::CreateButton(TNotifyEvent OnClick) {
    button_ = NewComponent<TGSpeedButton>(edit_);
    button_->SetName("F2Button");
    button_->SetFlat(true);
    button_->SetGlyphIndex(kLookupGlyph);
    button_->OnClick = std::move(OnClick);
    // Follow runs first so the button takes the edit's parent before it is placed.
    Follow();
    PlaceButton();
}

AnsiString TEditCompanions::Caption() const {
    return label_ ? label_->Caption() : AnsiString();
}

void TEditCompanions::SetCaption(const AnsiString& Value) {
    if (!label_)
        return;
    label_->SetCaption(Value);
    PlaceLabel();
}

// Without a label the position is not stored. SetLabelSpacing and SetButtonSpacing store their
// value either way.
void TEditCompanions::SetLabelPosition(TLabelPosition Value) {
    if (!label_)
        return;
    position_ = Value;
    PlaceLabel();
}

void TEditCompanions::SetLabelSpacing(int Value) {
    if (Value < 0)
        return;
    labelSpacing_ = Value;
    PlaceLabel();
}

void TEditCompanions::SetButtonSpacing(int Value) {
    buttonSpacing_ = Value;
    PlaceButton();
}

void TEditCompanions::SetGlyphIndex(int Value) {
    if (!button_)
        return;
    button_->SetGlyphIndex(Value);
    glyphIndex_ = Value;
}

AnsiString TEditCompanions::ButtonHint() const {
    return button_ ? button_->Hint() : AnsiString();
}

void TEditCompanions::SetButtonHint(const AnsiString& Value) {
    if (button_)
        button_->SetHint(Value);
}

void TEditCompanions::PlaceLabel() {
    if (!label_)
        return;
    const TPoint at = LabelPlace(edit_.BoundsRect(), {label_->Width(), label_->Height()}, position_,
                                 labelSpacing_);
    label_->SetBounds(at.X, at.Y, label_->Width(), label_->Height());
}

void TEditCompanions::PlaceButton() {
    if (!button_)
        return;
    const int h = edit_.Height();
    // The button is square, as tall and wide as the edit, and sits at the edit's right edge plus
    // the spacing. An edit at 100 of width 80 puts it at 182 with the default spacing 2.
    button_->SetBounds(edit_.Left() + edit_.Width() + buttonSpacing_, edit_.Top(), h, h);
}

void TEditCompanions::Follow() {
    for (TControl* c : {static_cast<TControl*>(label_), static_cast<TControl*>(button_)}) {
        if (!c)
            continue;
        if (c->Parent() != edit_.Parent())
            c->SetParent(edit_.Parent());
        c->SetEnabled(edit_.Enabled());
        c->SetVisible(edit_.Visible());
    }
}

// Called on opRemove notifications. Clearing the pointer makes every companion method skip the
// removed control.
void TEditCompanions::Removed(const TComponent* AComponent) {
    if (AComponent == label_)
        label_ = nullptr;
    if (AComponent == button_)
        button_ = nullptr;
}

// ---- The classes -------------------------------------------------------------------

template <class Base> void TButtonEditOf<Base>::ButtonClick(TObject*) {
    // OnDialog replaces the default action entirely; without it, FocusAndSendF2 gets the edit.
    if (OnDialog) {
        OnDialog(this);
        return;
    }
    FocusAndSendF2(this);
}

// ButtonClick is defined in this file, so the two bases used by the button classes are
// instantiated here.
template class TButtonEditOf<TKvEdit>;
template class TButtonEditOf<TKvDBEdit>;

TKvEdit::TKvEdit(TComponent* AOwner) : TLabelledOf<TEdit>(AOwner) {}
TKvBtnEdit::TKvBtnEdit(TComponent* AOwner) : TButtonEditOf<TKvEdit>(AOwner) {}
TKvDBEdit::TKvDBEdit(TComponent* AOwner) : TLabelledOf<TDBEdit>(AOwner) {}
TKvBtnDBEdit::TKvBtnDBEdit(TComponent* AOwner) : TButtonEditOf<TKvDBEdit>(AOwner) {}
TKvDBComboBox::TKvDBComboBox(TComponent* AOwner) : TLabelledOf<TwwDBComboBox>(AOwner) {}
TKvComboBox::TKvComboBox(TComponent* AOwner) : TLabelledOf<TComboBox>(AOwner) {}

} // namespace vorx
