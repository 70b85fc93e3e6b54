#pragma once
// Small classes of the object model used by the tests: a font, a control with
// a property of every kind, a collection, and forms with published fields and
// handlers. The colour, cursor and character-set properties take the identifier
// types of platform/vcl (IdentTypes.h), which the type information tests read.
#include "platform/classes/Classes.h"
#include "platform/rtl/Variants.h"
#include "platform/vcl/IdentTypes.h"

#include <string>
#include <vector>

namespace vcltest {

KV_ENUM(TTestStyle, tsFlat, tsRaised, tsLowered);
KV_SET(TTestStyles, TTestStyle);
KV_EVENT(TTestKeyEvent, void(kv::TObject* Sender, int& Key));

class TTestFont : public kv::TPersistent {
    KV_CLASS(TTestFont, TPersistent)
public:
    kv::AnsiString Name = "SimSun";
    kv::TFontCharset Charset = kv::DEFAULT_CHARSET;
    int Size = 9;
    void Assign(TPersistent* Source) override;
};

class TTestColumn : public kv::TCollectionItem {
    KV_CLASS(TTestColumn, TCollectionItem)
public:
    using TCollectionItem::TCollectionItem;
    kv::AnsiString Title;
    int Width = 64;
    kv::AnsiString DisplayName() const override {
        return Title.empty() ? TCollectionItem::DisplayName() : Title;
    }
    void Assign(TPersistent* Source) override;
};

class TTestColumns : public kv::TOwnedCollection {
    KV_CLASS(TTestColumns, TOwnedCollection)
public:
    explicit TTestColumns(TPersistent* owner)
        : TOwnedCollection(owner, TTestColumn::StaticClass()) {}
    TTestColumn* Items(int i) const { return static_cast<TTestColumn*>(TCollection::Items(i)); }
    TTestColumn* Add() { return static_cast<TTestColumn*>(TCollection::Add()); }
    int updates = 0;

protected:
    void Update(kv::TCollectionItem*) override { ++updates; }
};

// A control with one published property of each kind.
class TTestControl : public kv::TComponent {
    KV_CLASS(TTestControl, TComponent)
public:
    explicit TTestControl(TComponent* AOwner);
    ~TTestControl() override;

    int Left() const { return left_; }
    void SetLeft(int value) {
        left_ = value;
        ++leftWrites;
    }
    TTestFont* Font() const { return font_.get(); }
    void SetFont(TTestFont* value) { font_->Assign(value); }
    kv::TStrings* Items() const { return items_.get(); }
    void SetItems(kv::TStrings* value) { items_->Assign(value); }
    TTestColumns* Columns() const { return columns_.get(); }
    TTestControl* Buddy() const { return buddy_; }
    void SetBuddy(TTestControl* value);
    void Notification(TComponent* AComponent, kv::TOperation Operation) override;

    int leftWrites = 0;
    kv::TColor Color = kv::clBtnFace;
    bool Visible = true;
    double Ratio = 0.5;
    kv::Currency Amount;
    char Accel = 'A';
    std::int64_t Big = 0;
    kv::TCursor Cursor = kv::crDefault;
    TTestStyle Style = tsFlat;
    TTestStyles Options;
    kv::AnsiString Caption;
    kv::WideString WideCaption;
    kv::Variant Value;
    kv::TNotifyEvent OnClick;
    TTestKeyEvent OnKey;

private:
    int left_ = 0;
    kv::Owned<TTestFont> font_;
    kv::Owned<kv::TStringList> items_;
    kv::Owned<TTestColumns> columns_;
    TTestControl* buddy_ = nullptr;
};

// A form with published fields for its controls and published handlers.
class TTestForm : public kv::TComponent {
    KV_CLASS(TTestForm, kv::TComponent)
public:
    using kv::TComponent::TComponent;
    TTestControl* btnOk = nullptr;
    TTestControl* edName = nullptr;
    TTestFont* fntTitle = nullptr; // a field of a class no component has
    std::vector<std::string> log;

    void btnOkClick(kv::TObject* Sender);
    void edNameKey(kv::TObject* Sender, int& Key);
    void AfterConstruction() override;
    void BeforeDestruction() override;
    void Notification(kv::TComponent* AComponent, kv::TOperation Operation) override;
};

class TTestDerivedForm : public TTestForm {
    KV_CLASS(TTestDerivedForm, TTestForm)
public:
    using TTestForm::TTestForm;
    TTestControl* btnCancel = nullptr;
    void btnCancelClick(kv::TObject* Sender);
};

// Records every notification it receives: "watcher -name class".
class TTestWatcher : public kv::TComponent {
    KV_CLASS(TTestWatcher, kv::TComponent)
public:
    using kv::TComponent::TComponent;
    std::vector<std::string>* journal = nullptr;
    void Notification(kv::TComponent* AComponent, kv::TOperation Operation) override;
};

// A plain object with a published handler, for events bound outside forms.
class TTestListener : public kv::TObject {
    KV_CLASS(TTestListener, kv::TObject)
public:
    int calls = 0;
    kv::TObject* lastSender = nullptr;
    void Handle(kv::TObject* Sender) {
        ++calls;
        lastSender = Sender;
    }
    void AbortingHandle(kv::TObject*) { kv::Abort(); }
};

} // namespace vcltest
