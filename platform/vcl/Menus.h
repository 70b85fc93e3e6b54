#pragma once
// Menus: main menus of forms, popup menus of controls, and their items.
//
// Items form a tree below the menu's Items. An item may be owned by a form (it
// came from a description) or by nobody; either way the item it is added to
// keeps it in its list and destroys the items it still holds when destroyed.
// Destroying an item removes it from its parent item.
//
//     auto* file = NewComponent<TMenuItem>(*form);
//     file->SetCaption("&File");
//     form->MainMenu1->Items()->Add(file);
//     auto* save = NewComponent<TMenuItem>(*form);
//     save->SetShortCut(TextToShortCut("Ctrl+S"));
//     save->OnClick = {form, &TfrmMain::SaveClick};
//     file->Add(save);
#include "platform/vcl/Controls.h"

#include <vector>

namespace kv {

class TCanvas;
class TMenu;

KV_EVENT(TDrawItemEvent, void(TObject* Sender, TCanvas* ACanvas, TRect ARect, bool Selected));
KV_EVENT(TMeasureItemEvent, void(TObject* Sender, TCanvas* ACanvas, int& Width, int& Height));

class TMenuItem : public TComponent, public IDescriptionChild {
    KV_CLASS(TMenuItem, TComponent)
public:
    explicit TMenuItem(TComponent* AOwner);
    ~TMenuItem() override;
    void BeforeDestruction() override;

    // -- Tree --
    int Count() const { return static_cast<int>(items_.size()); }
    // EListError "List index out of bounds (N)".
    TMenuItem* Items(int Index) const;
    TMenuItem* operator[](int Index) const { return Items(Index); }
    // Adds at the end; EInvalidOperation "Menu inserted twice" when the item
    // already has a parent.
    void Add(TMenuItem* Item);
    void Insert(int Index, TMenuItem* Item);
    // Takes the item at Index out of the list and destroys it.
    void Delete(int Index);
    // Takes the item out of the list (it is not destroyed).
    void Remove(TMenuItem* Item);
    // Destroys every item of the list.
    void Clear();
    int IndexOf(const TMenuItem* Item) const;
    TMenuItem* Parent() const { return parent_; }
    int MenuIndex() const;
    // The menu the tree belongs to; null when none.
    TMenu* GetParentMenu() const;
    // The item whose caption (without '&') is ACaption; null when none.
    TMenuItem* Find(std::string_view ACaption) const;
    // The description reader's way of placing an item: into a menu's items or
    // into another item.
    void SetParentComponent(TComponent* Value) override;

    // -- Properties --
    const AnsiString& Caption() const { return caption_; }
    void SetCaption(const AnsiString& Value) { caption_ = Value; }
    TShortCut ShortCut() const { return shortCut_; }
    void SetShortCut(TShortCut Value) { shortCut_ = Value; }
    // Checking a radio item unchecks the other radio items of its group among
    // its siblings.
    bool Checked() const { return checked_; }
    void SetChecked(bool Value);
    bool RadioItem() const { return radioItem_; }
    void SetRadioItem(bool Value) { radioItem_ = Value; }
    int GroupIndex() const { return groupIndex_; }
    void SetGroupIndex(int Value) { groupIndex_ = Value; }
    bool AutoCheck() const { return autoCheck_; }
    void SetAutoCheck(bool Value) { autoCheck_ = Value; }
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool Value) { enabled_ = Value; }
    bool Visible() const { return visible_; }
    void SetVisible(bool Value) { visible_ = Value; }
    bool Default() const { return default_; }
    void SetDefault(bool Value) { default_ = Value; }
    const AnsiString& Hint() const { return hint_; }
    void SetHint(const AnsiString& Value) { hint_ = Value; }
    int ImageIndex() const { return imageIndex_; }
    void SetImageIndex(int Value) { imageIndex_ = Value; }
    // A separator line: the caption "-".
    bool IsLine() const { return caption_ == "-"; }

    // Runs the item's command (OnClick) when it is enabled; a disabled item
    // does nothing. AutoCheck items toggle Checked first.
    virtual void Click();
    // Owner-drawn menus: the item draws itself with these events. Without
    // OnDrawItem it is drawn the default way on ACanvas: its caption and shortcut
    // in the screen's menu font (so in that font's code page), on the highlight
    // colours when selected, grey when disabled; a separator as a line. Without
    // OnMeasureItem, Width and Height become the size of that look.
    void DrawItem(TCanvas* ACanvas, TRect ARect, bool Selected);
    void MeasureItem(TCanvas* ACanvas, int& Width, int& Height);

    TNotifyEvent OnClick;
    TDrawItemEvent OnDrawItem;
    TMeasureItemEvent OnMeasureItem;

    // The first item of the tree below this one (depth first) whose shortcut is
    // ShortCut, enabled or not; null when none.
    TMenuItem* FindShortCut(TShortCut ShortCut) const;
    // This item and every parent item are enabled.
    bool EnabledUpward() const;

private:
    friend class TMenu;
    void DetachFromParent();
    void UncheckSiblings();
    void DrawDefault(TCanvas& Canvas, const TRect& R, bool Selected) const;

    TMenuItem* parent_ = nullptr;
    TMenu* menu_ = nullptr; // set on the root item only
    std::vector<TMenuItem*> items_;
    AnsiString caption_;
    TShortCut shortCut_ = 0;
    bool checked_ = false;
    bool radioItem_ = false;
    int groupIndex_ = 0;
    bool autoCheck_ = false;
    bool enabled_ = true;
    bool visible_ = true;
    bool default_ = false;
    AnsiString hint_;
    int imageIndex_ = -1;
};

class TMenu : public TComponent {
    KV_CLASS(TMenu, TComponent)
public:
    explicit TMenu(TComponent* AOwner);
    ~TMenu() override;
    void BeforeDestruction() override;

    // The root item (no caption); the menu's items are its items.
    TMenuItem* Items() const { return items_; }
    // Items draw themselves through OnDrawItem / OnMeasureItem.
    bool OwnerDraw() const { return ownerDraw_; }
    void SetOwnerDraw(bool Value) { ownerDraw_ = Value; }
    // Runs the item with this key's shortcut when it and its parents are
    // enabled: true when an item has the shortcut (the key is then taken, even
    // when the item is disabled and runs nothing).
    bool IsShortCut(Word Key, TShiftState Shift);
    // The item that has the shortcut; null when none.
    TMenuItem* FindItem(TShortCut ShortCut) const;

private:
    TMenuItem* items_ = nullptr; // owned
    bool ownerDraw_ = false;
};

class TMainMenu : public TMenu {
    KV_CLASS(TMainMenu, TMenu)
public:
    explicit TMainMenu(TComponent* AOwner);
};

KV_ENUM(TPopupAlignment, paLeft, paRight, paCenter);

class TPopupMenu : public TMenu {
    KV_CLASS(TPopupMenu, TMenu)
public:
    explicit TPopupMenu(TComponent* AOwner);

    // Shows the menu at screen point (X, Y): OnPopup, then the modal driver (or
    // the widgetset) chooses an item, whose Click runs.
    virtual void Popup(int X, int Y);
    // The control the menu was last opened on (set by the right click).
    TComponent* PopupComponent() const { return popupComponent_; }
    void SetPopupComponent(TComponent* Value);
    TPoint PopupPoint() const { return popupPoint_; }
    bool AutoPopup() const { return autoPopup_; }
    void SetAutoPopup(bool Value) { autoPopup_ = Value; }
    TPopupAlignment Alignment() const { return alignment_; }
    void SetAlignment(TPopupAlignment Value) { alignment_ = Value; }

    TNotifyEvent OnPopup;

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    TComponent* popupComponent_ = nullptr;
    TPoint popupPoint_{};
    bool autoPopup_ = true;
    TPopupAlignment alignment_ = paLeft;
};

// Removes the '&' accelerator marks of a caption ("&&" stays one '&').
AnsiString StripHotkey(std::string_view Text);

} // namespace kv
