#pragma once
// Labelled edits: an edit or combo box that owns its caption label and keeps it
// beside itself, and (the button members) a small square lookup button on its
// right that asks the owner form for the F2 action.
//
//     auto* ed = NewComponent<TKvBtnDBEdit>(*form);
//     ed->SetParent(form);                 // the label and button follow
//     ed->SetBounds(100, 50, 80, 21);      // label at the left, button at 182
//     ed->SetCaption("Item");              // the label's text
//
// The label ("EditLabel") and button ("F2Button") are owned by the edit and take
// its parent, enabled state and visibility; a removed one is forgotten.
#include "controls/GSpdBtn.h"
#include "platform/vcl/DBCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/widgets/WwDBComb.h"

namespace vorx {

KV_ENUM(TLabelPosition, lpAbove, lpBelow, lpLeft, lpRight);

// Where a label of Size goes beside Edit at Position and Spacing.
kv::TPoint LabelPlace(const kv::TRect& Edit, kv::TPoint Size, TLabelPosition Position, int Spacing);

// The label and lookup button kept beside an edit.
class TEditCompanions {
public:
    explicit TEditCompanions(kv::TWinControl& Edit);

    kv::TLabel* Label() const { return label_; }
    TGSpeedButton* Button() const { return button_; }
    // Creates the lookup button (glyph 8, flat) running OnClick.
    void CreateButton(kv::TNotifyEvent OnClick);

    kv::AnsiString Caption() const;
    void SetCaption(const kv::AnsiString& Value);
    TLabelPosition LabelPosition() const { return position_; }
    void SetLabelPosition(TLabelPosition Value);
    int LabelSpacing() const { return labelSpacing_; }
    // A negative spacing is ignored.
    void SetLabelSpacing(int Value);
    int ButtonSpacing() const { return buttonSpacing_; }
    void SetButtonSpacing(int Value);
    int GlyphIndex() const { return glyphIndex_; }
    void SetGlyphIndex(int Value);
    kv::AnsiString ButtonHint() const;
    void SetButtonHint(const kv::AnsiString& Value);

    void PlaceLabel();
    void PlaceButton();
    void Place() {
        PlaceLabel();
        PlaceButton();
    }
    // The edit's parent, enabled state or visibility changed.
    void Follow();
    // A component is going away.
    void Removed(const kv::TComponent* AComponent);

private:
    kv::TWinControl& edit_;
    kv::TLabel* label_ = nullptr;
    TGSpeedButton* button_ = nullptr;
    TLabelPosition position_ = lpLeft;
    int labelSpacing_ = 4;
    int buttonSpacing_ = 2;
    int glyphIndex_ = 8;
};

// What every labelled edit adds to its base control.
template <class Base> class TLabelledOf : public Base {
public:
    explicit TLabelledOf(kv::TComponent* AOwner) : Base(AOwner), companions_(*this) {}

    kv::TLabel* EditLabel() const { return companions_.Label(); }
    // The label's text ('' without a label).
    kv::AnsiString Caption() const { return companions_.Caption(); }
    void SetCaption(const kv::AnsiString& Value) { companions_.SetCaption(Value); }
    TLabelPosition LabelPosition() const { return companions_.LabelPosition(); }
    void SetLabelPosition(TLabelPosition Value) { companions_.SetLabelPosition(Value); }
    int LabelSpacing() const { return companions_.LabelSpacing(); }
    void SetLabelSpacing(int Value) { companions_.SetLabelSpacing(Value); }

    void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override {
        Base::SetBounds(ALeft, ATop, AWidth, AHeight);
        companions_.Place();
    }
    void SetParent(kv::TWinControl* AParent) override {
        Base::SetParent(AParent);
        companions_.Follow();
    }
    void SetEnabled(bool Value) override {
        Base::SetEnabled(Value);
        companions_.Follow();
    }
    void SetVisible(bool Value) override {
        Base::SetVisible(Value);
        companions_.Follow();
    }
    void Loaded() override {
        Base::Loaded();
        companions_.Place();
    }

protected:
    void Notification(kv::TComponent* AComponent, kv::TOperation Operation) override {
        Base::Notification(AComponent, Operation);
        if (Operation == kv::opRemove)
            companions_.Removed(AComponent);
    }

    TEditCompanions companions_;
};

// What the button members add: the lookup button and its action.
template <class Base> class TButtonEditOf : public Base {
public:
    explicit TButtonEditOf(kv::TComponent* AOwner) : Base(AOwner) {
        this->companions_.CreateButton({this, &TButtonEditOf::ButtonClick});
    }

    TGSpeedButton* F2Button() const { return this->companions_.Button(); }
    int ButtonSpacing() const { return this->companions_.ButtonSpacing(); }
    void SetButtonSpacing(int Value) { this->companions_.SetButtonSpacing(Value); }
    int GlyphIndex() const { return this->companions_.GlyphIndex(); }
    void SetGlyphIndex(int Value) { this->companions_.SetGlyphIndex(Value); }
    kv::AnsiString ButtonHint() const { return this->companions_.ButtonHint(); }
    void SetButtonHint(const kv::AnsiString& Value) { this->companions_.SetButtonHint(Value); }

    // Replaces the button's default action (Sender: the edit).
    kv::TNotifyEvent OnDialog;

    // The button's action: OnDialog, else focus the edit and ask the owner form
    // for the F2 action.
    void ButtonClick(kv::TObject* Sender);
};

class TKvEdit : public TLabelledOf<kv::TEdit> {
    KV_CLASS(TKvEdit, TEdit)
public:
    explicit TKvEdit(TComponent* AOwner);
};

class TKvBtnEdit : public TButtonEditOf<TKvEdit> {
    KV_CLASS(TKvBtnEdit, TKvEdit)
public:
    explicit TKvBtnEdit(TComponent* AOwner);
};

class TKvDBEdit : public TLabelledOf<kv::TDBEdit> {
    KV_CLASS(TKvDBEdit, TDBEdit)
public:
    explicit TKvDBEdit(TComponent* AOwner);
};

class TKvBtnDBEdit : public TButtonEditOf<TKvDBEdit> {
    KV_CLASS(TKvBtnDBEdit, TKvDBEdit)
public:
    explicit TKvBtnDBEdit(TComponent* AOwner);
};

class TKvDBComboBox : public TLabelledOf<kv::TwwDBComboBox> {
    KV_CLASS(TKvDBComboBox, TwwDBComboBox)
public:
    explicit TKvDBComboBox(TComponent* AOwner);
};

class TKvComboBox : public TLabelledOf<kv::TComboBox> {
    KV_CLASS(TKvComboBox, TComboBox)
public:
    explicit TKvComboBox(TComponent* AOwner);
};

} // namespace vorx
