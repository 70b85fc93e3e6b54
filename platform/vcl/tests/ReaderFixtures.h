#pragma once
// Components for the form-reader tests: a control with a published property of every
// kind that records the loading state it sees, forms that read their descriptions
// (RdBaseForm.kfm, RdDerivedForm.kfm) when constructed, and a data module.
#include "platform/classes/Classes.h"
#include "platform/classes/FormReader.h"
#include "platform/rtl/Variants.h"
#include "platform/vcl/IdentTypes.h"

#include <string>
#include <vector>

namespace rdtest {

KV_ENUM(TRdAlign, alNone, alTop, alBottom, alClient);
KV_ENUM(TRdAnchorKind, akLeft, akTop, akRight, akBottom);
KV_SET(TRdAnchors, TRdAnchorKind);
KV_EVENT(TRdKeyEvent, void(kv::TObject* Sender, int& Key));

// Everything the tests observe, in order: "Loaded btnOk", "created frmBase", ...
std::vector<std::string>& Journal();

class TRdFont : public kv::TPersistent {
    KV_CLASS(TRdFont, TPersistent)
public:
    kv::AnsiString Name = "SimSun";
    int Height = -12;
    kv::TFontCharset Charset = kv::DEFAULT_CHARSET;
};

class TRdColumn : public kv::TCollectionItem {
    KV_CLASS(TRdColumn, TCollectionItem)
public:
    explicit TRdColumn(kv::TCollection* Collection);
    ~TRdColumn() override;
    TRdFont* Title() const { return title_.get(); }
    kv::AnsiString FieldName;
    int Width = 64;
    kv::TComponent* Link = nullptr;

private:
    kv::Owned<TRdFont> title_;
};

class TRdColumns : public kv::TOwnedCollection {
    KV_CLASS(TRdColumns, TOwnedCollection)
public:
    explicit TRdColumns(TPersistent* owner) : TOwnedCollection(owner, TRdColumn::StaticClass()) {}
    TRdColumn* Items(int i) const { return static_cast<TRdColumn*>(TCollection::Items(i)); }
};

// A control with one published property of each kind. Setting Caption records whether
// the control was loading and reading; Loaded records the state it finds.
class TRdControl : public kv::TComponent, public kv::IDescriptionChild {
    KV_CLASS(TRdControl, TComponent)
public:
    explicit TRdControl(TComponent* AOwner);
    ~TRdControl() override;

    const kv::AnsiString& Caption() const { return caption_; }
    void SetCaption(const kv::AnsiString& value);
    TRdFont* Font() const { return font_.get(); }
    kv::TStrings* Lines() const { return lines_.get(); }
    TRdColumns* Columns() const { return columns_.get(); }
    TRdControl* FocusControl() const { return focus_; }
    void SetFocusControl(TRdControl* value);
    TComponent* Parent() const { return parent_; }
    void SetParentComponent(TComponent* parent) override { parent_ = parent; }
    void Notification(TComponent* AComponent, kv::TOperation Operation) override;
    void Loaded() override;

    int Left = 0;
    kv::TColor Color = kv::clWindow;
    kv::TCursor Cursor = kv::crDefault;
    kv::TFontCharset Charset = kv::DEFAULT_CHARSET;
    bool Enabled = true;
    double Ratio = 0;
    std::int64_t Big = 0;
    char Accel = 0;
    TRdAlign Align = alNone;
    TRdAnchors Anchors;
    kv::WideString Hint;
    kv::AnsiString Data;
    kv::Variant Value;
    TComponent* Link = nullptr;
    kv::TNotifyEvent OnClick;
    TRdKeyEvent OnKey;
    std::string captionState; // "loading reading" while a description sets the caption

private:
    kv::AnsiString caption_;
    kv::Owned<TRdFont> font_;
    kv::Owned<kv::TStringList> lines_;
    kv::Owned<TRdColumns> columns_;
    TRdControl* focus_ = nullptr;
    TComponent* parent_ = nullptr;
};

// Another component class, for references of the wrong class.
class TRdSource : public kv::TComponent {
    KV_CLASS(TRdSource, kv::TComponent)
public:
    using kv::TComponent::TComponent;
};

// A root without a description of its own; the tests read texts into it.
class TRdRoot : public kv::TComponent {
    KV_CLASS(TRdRoot, kv::TComponent)
public:
    using kv::TComponent::TComponent;
    void Loaded() override;
    void DoClick(kv::TObject* Sender);
    void DoKey(kv::TObject* Sender, int& Key);
    int clicks = 0;
};

// A form that reads the descriptions of its class chain when constructed.
class TRdBaseForm : public TRdRoot {
    KV_CLASS(TRdBaseForm, TRdRoot)
public:
    using TRdRoot::TRdRoot;
    void AfterConstruction() override;
    void btnOkClick(kv::TObject* Sender);
    TRdControl* btnOk = nullptr;
    TRdControl* edName = nullptr;
    TRdControl* pnlMain = nullptr;
};

class TRdDerivedForm : public TRdBaseForm {
    KV_CLASS(TRdDerivedForm, TRdBaseForm)
public:
    using TRdBaseForm::TRdBaseForm;
    void btnCancelClick(kv::TObject* Sender);
    TRdControl* btnCancel = nullptr;
};

// A data module whose components other roots refer to as "dmData.srcMain".
class TRdDataModule : public kv::TComponent {
    KV_CLASS(TRdDataModule, kv::TComponent)
public:
    using kv::TComponent::TComponent;
};

} // namespace rdtest
