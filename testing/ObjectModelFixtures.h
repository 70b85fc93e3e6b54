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

using namespace kv;

KV_ENUM(TTestStyle, tsFlat, tsRaised, tsLowered);
KV_SET(TTestStyles, TTestStyle);
KV_EVENT(TTestKeyEvent, void(TObject* Sender, int& Key));

class TTestFont : public TPersistent {
    KV_CLASS(TTestFont, TPersistent)
public:
    AnsiString Name = "SimSun";
    TFontCharset Charset = DEFAULT_CHARSET;
    int Size = 9;
    void Assign(TPersistent* Source) override;
};

class TTestColumn : public TCollectionItem {
    KV_CLASS(TTestColumn, TCollectionItem)
public:
    using TCollectionItem::TCollectionItem;
    AnsiString Title;
    int Width = 64;
    AnsiString DisplayName() const override {
        return Title.empty() ? TCollectionItem::DisplayName() : Title;
    }
    void Assign(TPersistent* Source) override;
};

class TTestColumns : public TOwnedCollection {
    KV_CLASS(TTestColumns, TOwnedCollection)
public:
    explicit TTestColumns(TPersistent* owner)
        : TOwnedCollection(owner, TTestColumn::StaticClass()) {}
    TTestColumn* Items(int i) const { return static_cast<TTestColumn*>(TCollection::Items(i)); }
    TTestColumn* Add() { return static_cast<TTestColumn*>(TCollection::Add()); }
    int updates = 0;

protected:
    void Update(TCollectionItem*) override { ++updates; }
};

// A control with one published property of each kind.
class TTestControl : public TComponent {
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
    TStrings* Items() const { return items_.get(); }
    void SetItems(TStrings* value) { items_->Assign(value); }
    TTestColumns* Columns() const { return columns_.get(); }
    TTestControl* Buddy() const { return buddy_; }
    void SetBuddy(TTestControl* value);
    void Notification(TComponent* AComponent, TOperation Operation) override;

    int leftWrites = 0;
    TColor Color = clBtnFace;
    bool Visible = true;
    double Ratio = 0.5;
    Currency Amount;
    char Accel = 'A';
    std::int64_t Big = 0;
    TCursor Cursor = crDefault;
    TTestStyle Style = tsFlat;
    TTestStyles Options;
    AnsiString Caption;
    WideString WideCaption;
    Variant Value;
    TNotifyEvent OnClick;
    TTestKeyEvent OnKey;

private:
    int left_ = 0;
    Owned<TTestFont> font_;
    Owned<TStringList> items_;
    Owned<TTestColumns> columns_;
    TTestControl* buddy_ = nullptr;
};

// A form with published fields for its controls and published handlers.
class TTestForm : public TComponent {
    KV_CLASS(TTestForm, TComponent)
public:
    using TComponent::TComponent;
    TTestControl* btnOk = nullptr;
    TTestControl* edName = nullptr;
    TTestFont* fntTitle = nullptr; // a field of a class no component has
    std::vector<std::string> log;

    void btnOkClick(TObject* Sender);
    void edNameKey(TObject* Sender, int& Key);
    void AfterConstruction() override;
    void BeforeDestruction() override;
    void Notification(TComponent* AComponent, TOperation Operation) override;
};

class TTestDerivedForm : public TTestForm {
    KV_CLASS(TTestDerivedForm, TTestForm)
public:
    using TTestForm::TTestForm;
    TTestControl* btnCancel = nullptr;
    void btnCancelClick(TObject* Sender);
};

// Records every notification it receives: "watcher -name class".
class TTestWatcher : public TComponent {
    KV_CLASS(TTestWatcher, TComponent)
public:
    using TComponent::TComponent;
    std::vector<std::string>* journal = nullptr;
    void Notification(TComponent* AComponent, TOperation Operation) override;
};

// A plain object with a published handler, for events bound outside forms.
class TTestListener : public TObject {
    KV_CLASS(TTestListener, TObject)
public:
    int calls = 0;
    TObject* lastSender = nullptr;
    void Handle(TObject* Sender) {
        ++calls;
        lastSender = Sender;
    }
    void AbortingHandle(TObject*) { Abort(); }
};

} // namespace vcltest
