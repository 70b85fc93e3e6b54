#pragma once
// Common controls: page controls with tab sheets, tool bars with tool buttons,
// status bars with panels, list views, tree views, progress bars and up-down
// buttons. Headless: each control keeps its state, lays itself out with fixed
// metrics, draws on its canvas and answers keys and clicks as the toolkit's
// controls do; a widgetset peer (at the end) mirrors it.
//
// Metrics (pixels): a tab is TabHeight high (0: the text height + 7) and TabWidth
// wide (0: the caption's width + 12, plus the image width + 3 with Images); a list
// view row and header are the text height + 6 high (at least the small image
// height + 2); a tree view row is the text height + 5 high (at least the image
// height + 1), its levels Indent apart.
#include "platform/vcl/Controls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/InplaceEdit.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/Widgetset.h"

#include <functional>
#include <memory>
#include <vector>

namespace kv {

class TCustomTabControl;
class TPageControl;
class TTabSheet;
class TToolBar;
class TToolButton;
class TStatusBar;
class TStatusPanel;
class TCustomListView;
class TListItem;
class TListItems;
class TListColumn;
class TCustomTreeView;
class TTreeNode;
class TTreeNodes;

// ==== Page controls =================================================================

KV_ENUM(TTabPosition, tpTop, tpBottom, tpLeft, tpRight);
KV_ENUM(TTabStyle, tsTabs, tsButtons, tsFlatButtons);

KV_EVENT(TTabChangingEvent, void(TObject* Sender, bool& AllowChange));
KV_EVENT(TDrawTabEvent,
         void(TCustomTabControl* Control, int TabIndex, const TRect& Rect, bool Active));

// The tab strip: geometry of the tabs, their drawing and the change protocol.
// Descendants say which tabs there are (GetTabCount, GetTabCaption) and which is
// current (GetTabIndex).
//
// Drawing (Paint): every tab in turn; with OwnerDraw through DrawTab (the
// canvas has the control's font and colour), else a filled box with the
// caption. The current tab's rectangle is 2 pixels larger on every side (tsTabs).
class TCustomTabControl : public TCustomControl {
    KV_CLASS(TCustomTabControl, TCustomControl)
public:
    explicit TCustomTabControl(TComponent* AOwner);

    // The tab's rectangle in client coordinates; empty for a bad index.
    TRect TabRect(int Index) const;
    // The tab at a client point; -1 when none.
    int IndexOfTabAt(int X, int Y) const;
    // Where the pages go: the client area without the tabs and a 4-pixel frame.
    TRect DisplayRect() const;
    // Rows of tabs (MultiLine wraps tabs that do not fit; otherwise 1).
    int RowCount() const;

    TTabPosition TabPosition() const { return tabPosition_; }
    void SetTabPosition(TTabPosition Value);
    TTabStyle Style() const { return style_; }
    void SetStyle(TTabStyle Value);
    bool MultiLine() const { return multiLine_; }
    void SetMultiLine(bool Value);
    int TabHeight() const { return tabHeight_; }
    void SetTabHeight(int Value);
    int TabWidth() const { return tabWidth_; }
    void SetTabWidth(int Value);
    bool OwnerDraw() const { return ownerDraw_; }
    void SetOwnerDraw(bool Value);
    bool HotTrack() const { return hotTrack_; }
    void SetHotTrack(bool Value) { hotTrack_ = Value; }
    bool RaggedRight() const { return raggedRight_; }
    void SetRaggedRight(bool Value) { raggedRight_ = Value; }
    bool ScrollOpposite() const { return scrollOpposite_; }
    void SetScrollOpposite(bool Value) { scrollOpposite_ = Value; }
    // Images of the tabs (pages: TTabSheet::ImageIndex); cleared when destroyed.
    TCustomImageList* Images() const { return images_; }
    void SetImages(TCustomImageList* Value);

    TNotifyEvent OnChange;
    TTabChangingEvent OnChanging;
    TDrawTabEvent OnDrawTab;

protected:
    // The defaults describe no tabs.
    virtual int GetTabCount() const { return 0; }
    virtual AnsiString GetTabCaption(int /*Index*/) const { return {}; }
    virtual int GetTabImage(int Index) const;
    virtual int GetTabIndex() const { return -1; }
    // The user picked tab `Index` (a click): the descendant switches when CanChange.
    virtual void TabClicked(int /*Index*/) {}
    // OnChanging: whether the current tab may change.
    virtual bool CanChange();
    // OnChange.
    virtual void Change();
    // Draws one tab of an owner-drawn control: OnDrawTab, or fills the rectangle.
    virtual void DrawTab(int TabIndex, const TRect& Rect, bool Active);
    // Tabs changed: new layout, peer told, repaint.
    void TabsChanged();

    void Paint() override;
    void AdjustClientRect(TRect& Rect) const override;
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    int TabHeightOf() const;
    int TabWidthOf(int Index) const;
    // Rectangles of all tabs (laid out along the tab position).
    std::vector<TRect> Layout() const;
    int TabsExtent() const;

    TTabPosition tabPosition_ = tpTop;
    TTabStyle style_ = tsTabs;
    bool multiLine_ = false;
    int tabHeight_ = 0;
    int tabWidth_ = 0;
    bool ownerDraw_ = false;
    bool hotTrack_ = false;
    bool raggedRight_ = false;
    bool scrollOpposite_ = false;
    TCustomImageList* images_ = nullptr;
};

// A page of a page control. Only the active page is visible (with it, its
// controls); the others are hidden. A description places a sheet in the page
// control that encloses it.
class TTabSheet : public TCustomControl {
    KV_CLASS(TTabSheet, TCustomControl)
public:
    explicit TTabSheet(TComponent* AOwner);
    ~TTabSheet() override;
    void BeforeDestruction() override;

    TPageControl* PageControl() const { return pageControl_; }
    // Moves the sheet to the end of another page control (null: out of any).
    void SetPageControl(TPageControl* Value);
    // Position among the page control's pages (-1 without); out of range is ignored.
    int PageIndex() const;
    void SetPageIndex(int Value);
    // Position among the visible tabs; -1 when the tab is hidden.
    int TabIndex() const;
    // A hidden tab is not shown and is skipped by next/previous, but its page may
    // still be made active in code. Hiding the active page's tab activates the
    // visible tab that takes its place (the one after it, else the last).
    bool TabVisible() const { return tabVisible_; }
    void SetTabVisible(bool Value);
    int ImageIndex() const { return imageIndex_; }
    void SetImageIndex(int Value);
    bool Highlighted() const { return highlighted_; }
    void SetHighlighted(bool Value) { highlighted_ = Value; }

    // A parent that is a page control makes the sheet one of its pages.
    void SetParent(TWinControl* AParent) override;

    TNotifyEvent OnShow;
    TNotifyEvent OnHide;

protected:
    void WndProc(TMessage& Message) override;

private:
    friend class TPageControl;
    void ShowPage(bool Value);

    TPageControl* pageControl_ = nullptr;
    bool tabVisible_ = true;
    int imageIndex_ = -1;
    bool highlighted_ = false;
};

// Pages with a tab each. Changes in code (ActivePage, ActivePageIndex, TabIndex)
// tell nobody; a click on a tab, Ctrl+Tab / Ctrl+Shift+Tab while the focus is
// inside the control, and SelectNextPage ask OnChanging (AllowChange false keeps
// the page) and then tell OnChange. When the focus was on the page left, it goes
// to the first control of the new page (or to the page control).
class TPageControl : public TCustomTabControl {
    KV_CLASS(TPageControl, TCustomTabControl)
public:
    explicit TPageControl(TComponent* AOwner);
    ~TPageControl() override;
    void BeforeDestruction() override;

    int PageCount() const { return static_cast<int>(pages_.size()); }
    // EListError "List index out of bounds (N)".
    TTabSheet* Pages(int Index) const;
    TTabSheet* ActivePage() const { return activePage_; }
    // A page of another control is ignored.
    void SetActivePage(TTabSheet* Value);
    int ActivePageIndex() const;
    // Outside 0..PageCount-1: no active page.
    void SetActivePageIndex(int Value);
    // The active page's position among the visible tabs (-1: none, or its tab is
    // hidden). Setting activates the page of that tab (-1: none; out of range: nothing).
    int TabIndex() const { return GetTabIndex(); }
    void SetTabIndex(int Value);
    // Pages with a visible tab.
    int VisibleTabCount() const { return GetTabCount(); }
    // The page of a visible tab; null for a bad index.
    TTabSheet* PageOfTab(int TabIndex) const;

    // The page after (before) CurPage, wrapping around; with CheckTabVisible only
    // pages whose tab shows. Null when there is none. A CurPage that is not a page
    // starts from the end (the beginning going back).
    TTabSheet* FindNextPage(TTabSheet* CurPage, bool GoForward, bool CheckTabVisible) const;
    // Activates FindNextPage(ActivePage, ...) when OnChanging allows, then OnChange.
    void SelectNextPage(bool GoForward, bool CheckTabVisible = true);

protected:
    int GetTabCount() const override;
    AnsiString GetTabCaption(int Index) const override;
    int GetTabImage(int Index) const override;
    int GetTabIndex() const override;
    void TabClicked(int Index) override;
    void WndProc(TMessage& Message) override;

private:
    friend class TTabSheet;
    void InsertPage(TTabSheet* Page);
    void RemovePage(TTabSheet* Page);
    void TabVisibilityChanged(TTabSheet* Page, int OldTabIndex);
    // Shows Page and hides the one before, moving the focus off the old page.
    // False when the focus could not leave it (the page stays) unless Force.
    bool ChangeActivePage(TTabSheet* Page, bool Force = false);
    void PagesChanged();

    std::vector<TTabSheet*> pages_;
    TTabSheet* activePage_ = nullptr;
};

// ==== Tool bars =====================================================================

KV_ENUM(TToolButtonStyle, tbsButton, tbsCheck, tbsDropDown, tbsSeparator, tbsDivider);
KV_ENUM(TEdgeBorder, ebLeft, ebTop, ebRight, ebBottom);
KV_SET(TEdgeBorders, TEdgeBorder);
KV_ENUM(TEdgeStyle, esNone, esRaised, esLowered);

// A button of a tool bar. Its size comes from the tool bar (ButtonWidth x
// ButtonHeight; a drop-down button is DropDownWidth wider; separators and
// dividers keep their own width). Clicking it runs Click: nothing when the
// button or its tool bar is disabled; a check button toggles Down first (a
// Grouped one releases the other down buttons of its group, the adjacent
// grouped check buttons, and stays down unless AllowAllUp); then OnClick, or
// without one the MenuItem's click. Clicking the arrow of a drop-down button
// (its last DropDownWidth pixels) pops the DropdownMenu up under the button
// instead. A button joining the bar, or given a new Left, goes among the
// buttons to where its Left falls (before the first visible button at or right
// of it): a new button at Left 0 comes first.
class TToolButton : public TGraphicControl {
    KV_CLASS(TToolButton, TGraphicControl)
public:
    static constexpr int DropDownWidth = 14;

    explicit TToolButton(TComponent* AOwner);
    ~TToolButton() override;
    void BeforeDestruction() override;

    TToolBar* ToolBar() const { return toolBar_; }
    // Position among the tool bar's buttons (-1 without).
    int Index() const;

    TToolButtonStyle Style() const { return style_; }
    // A separator or divider takes the width 8.
    void SetStyle(TToolButtonStyle Value);
    int ImageIndex() const { return imageIndex_; }
    void SetImageIndex(int Value);
    bool Down() const { return down_; }
    void SetDown(bool Value);
    bool Grouped() const { return grouped_; }
    void SetGrouped(bool Value) { grouped_ = Value; }
    bool AllowAllUp() const { return allowAllUp_; }
    void SetAllowAllUp(bool Value) { allowAllUp_ = Value; }
    bool Indeterminate() const { return indeterminate_; }
    void SetIndeterminate(bool Value);
    bool Marked() const { return marked_; }
    void SetMarked(bool Value);
    bool Wrap() const { return wrap_; }
    void SetWrap(bool Value) { wrap_ = Value; }
    // Cleared when the menu is destroyed.
    TPopupMenu* DropdownMenu() const { return dropdownMenu_; }
    void SetDropdownMenu(TPopupMenu* Value);
    // Takes the item's caption, checked state (as Down), enabled state, hint,
    // image and visibility; cleared when the item is destroyed.
    TMenuItem* MenuItem() const { return menuItem_; }
    void SetMenuItem(TMenuItem* Value);

    // Pops the drop-down menu up under the button: true when there is one.
    bool CheckMenuDropdown();
    void Click() override;
    void SetParent(TWinControl* AParent) override;
    void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;

protected:
    void Paint() override;
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void WndProc(TMessage& Message) override;
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    friend class TToolBar;
    void UpdateGroup();
    void StateChanged();

    TToolBar* toolBar_ = nullptr;
    TToolButtonStyle style_ = tbsButton;
    int imageIndex_ = -1;
    bool down_ = false;
    bool grouped_ = false;
    bool allowAllUp_ = false;
    bool indeterminate_ = false;
    bool marked_ = false;
    bool wrap_ = false;
    bool arrowPressed_ = false;
    TPopupMenu* dropdownMenu_ = nullptr;
    TMenuItem* menuItem_ = nullptr;
};

// A bar of tool buttons laid out from the left (Indent) in their order, visible
// ones only, each row ButtonHeight high. Aligned to the top by default.
class TToolBar : public TCustomControl {
    KV_CLASS(TToolBar, TCustomControl)
public:
    explicit TToolBar(TComponent* AOwner);
    ~TToolBar() override;
    void BeforeDestruction() override;

    int ButtonCount() const { return static_cast<int>(buttons_.size()); }
    // EListError "List index out of bounds (N)".
    TToolButton* Buttons(int Index) const;

    int ButtonWidth() const { return buttonWidth_; }
    void SetButtonWidth(int Value);
    int ButtonHeight() const { return buttonHeight_; }
    void SetButtonHeight(int Value);
    int Indent() const { return indent_; }
    void SetIndent(int Value);
    TCustomImageList* Images() const { return images_; }
    void SetImages(TCustomImageList* Value);
    TCustomImageList* DisabledImages() const { return disabledImages_; }
    void SetDisabledImages(TCustomImageList* Value);
    TCustomImageList* HotImages() const { return hotImages_; }
    void SetHotImages(TCustomImageList* Value);
    bool ShowCaptions() const { return showCaptions_; }
    void SetShowCaptions(bool Value);
    bool Flat() const { return flat_; }
    void SetFlat(bool Value);
    bool List() const { return list_; }
    void SetList(bool Value);
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool Value) { transparent_ = Value; }
    bool Wrapable() const { return wrapable_; }
    void SetWrapable(bool Value) { wrapable_ = Value; }
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool Value);
    TEdgeBorders EdgeBorders() const { return edgeBorders_; }
    void SetEdgeBorders(TEdgeBorders Value);
    TEdgeStyle EdgeInner() const { return edgeInner_; }
    void SetEdgeInner(TEdgeStyle Value);
    TEdgeStyle EdgeOuter() const { return edgeOuter_; }
    void SetEdgeOuter(TEdgeStyle Value);

    void Loaded() override;

protected:
    TRect NonClientInsets() const override;
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    friend class TToolButton;
    void InsertButton(TToolButton* Button);
    void RemoveButton(TToolButton* Button);
    // Moves the button to where (ALeft, ATop) falls among the others.
    void ReorderButton(TToolButton* Button, int ALeft, int ATop);
    // Where a button at ALeft goes among the buttons (Button itself left out).
    int IndexAt(const TToolButton* Button, int ALeft) const;
    void LayoutButtons();
    int ButtonExtent(const TToolButton* Button) const;
    void ButtonsChanged();

    std::vector<TToolButton*> buttons_;
    int buttonWidth_ = 23;
    int buttonHeight_ = 22;
    int indent_ = 0;
    TCustomImageList* images_ = nullptr;
    TCustomImageList* disabledImages_ = nullptr;
    TCustomImageList* hotImages_ = nullptr;
    bool showCaptions_ = false;
    bool flat_ = false;
    bool list_ = false;
    bool transparent_ = false;
    bool wrapable_ = true;
    bool autoSize_ = false;
    TEdgeBorders edgeBorders_{ebTop};
    TEdgeStyle edgeInner_ = esRaised;
    TEdgeStyle edgeOuter_ = esLowered;
    bool layingOut_ = false;
};

// ==== Status bars ===================================================================

KV_ENUM(TStatusPanelStyle, psText, psOwnerDraw);
KV_ENUM(TStatusPanelBevel, pbNone, pbLowered, pbRaised);

KV_EVENT(TDrawPanelEvent, void(TStatusBar* StatusBar, TStatusPanel* Panel, const TRect& Rect));

// Published: Alignment, Bevel, Style, Text, Width.
class TStatusPanel : public TCollectionItem {
    KV_CLASS(TStatusPanel, TCollectionItem)
public:
    explicit TStatusPanel(TCollection* Collection);

    const AnsiString& Text() const { return text_; }
    void SetText(const AnsiString& Value);
    int Width() const { return width_; }
    void SetWidth(int Value);
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment Value);
    TStatusPanelStyle Style() const { return style_; }
    void SetStyle(TStatusPanelStyle Value);
    TStatusPanelBevel Bevel() const { return bevel_; }
    void SetBevel(TStatusPanelBevel Value);

    void Assign(TPersistent* Source) override;
    AnsiString DisplayName() const override;

private:
    AnsiString text_;
    int width_ = 50;
    TAlignment alignment_ = taLeftJustify;
    TStatusPanelStyle style_ = psText;
    TStatusPanelBevel bevel_ = pbLowered;
};

// The panels of a status bar. A panel tells the bar once it is complete (the
// notice of its joining the collection, while it is still being built, is
// passed over).
class TStatusPanels : public TCollection {
    KV_CLASS(TStatusPanels, TCollection)
public:
    explicit TStatusPanels(TStatusBar* StatusBar);
    TStatusPanel* Add() { return static_cast<TStatusPanel*>(TCollection::Add()); }
    TStatusPanel* Items(int Index) const {
        return static_cast<TStatusPanel*>(TCollection::Items(Index));
    }
    TPersistent* GetOwner() const override;

protected:
    void Update(TCollectionItem* Item) override;

private:
    TStatusBar* statusBar_;
};

// A bar of panels side by side, each Width wide (the last one reaches the right
// edge), or one simple panel showing SimpleText. Owner-drawn panels draw
// through OnDrawPanel. Aligned to the bottom by default.
class TStatusBar : public TCustomControl {
    KV_CLASS(TStatusBar, TCustomControl)
public:
    explicit TStatusBar(TComponent* AOwner);
    ~TStatusBar() override;

    TStatusPanels* Panels() const { return panels_.get(); }
    void SetPanels(TStatusPanels* Value) { panels_->Assign(Value); }
    bool SimplePanel() const { return simplePanel_; }
    void SetSimplePanel(bool Value);
    const AnsiString& SimpleText() const { return simpleText_; }
    void SetSimpleText(const AnsiString& Value);
    bool SizeGrip() const { return sizeGrip_; }
    void SetSizeGrip(bool Value) { sizeGrip_ = Value; }
    bool AutoHint() const { return autoHint_; }
    void SetAutoHint(bool Value) { autoHint_ = Value; }
    // The panel's rectangle in client coordinates (empty for a bad index).
    TRect PanelRect(int Index) const;

    TDrawPanelEvent OnDrawPanel;

protected:
    // Draws an owner-drawn panel: OnDrawPanel.
    virtual void DrawPanel(TStatusPanel* Panel, const TRect& Rect);
    void Paint() override;

private:
    friend class TStatusPanels;
    void PanelsChanged();

    Owned<TStatusPanels> panels_;
    bool simplePanel_ = false;
    AnsiString simpleText_;
    bool sizeGrip_ = true;
    bool autoHint_ = false;
};

// ==== List views ====================================================================

KV_ENUM(TViewStyle, vsIcon, vsSmallIcon, vsList, vsReport);
KV_ENUM(TSortType, stNone, stData, stText, stBoth);
KV_ENUM(TItemChange, ctText, ctImage, ctState);
KV_ENUM(TItemState, isNone, isCut, isDropHilited, isFocused, isSelected, isActivating);
KV_SET(TItemStates, TItemState);
KV_ENUM(TSearchDirection, sdLeft, sdRight, sdAbove, sdBelow, sdAll);
KV_ENUM(TDisplayCode, drBounds, drIcon, drLabel, drSelectBounds);
KV_ENUM(TCustomDrawStateItem, cdsSelected, cdsGrayed, cdsDisabled, cdsChecked, cdsFocused,
        cdsDefault, cdsHot, cdsMarked, cdsIndeterminate);
KV_SET(TCustomDrawState, TCustomDrawStateItem);

// Column widths that size the column to its texts (ColumnTextWidth) or to its
// texts and caption (ColumnHeaderWidth).
constexpr int ColumnTextWidth = -1;
constexpr int ColumnHeaderWidth = -2;

KV_EVENT(TLVChangeEvent, void(TObject* Sender, TListItem* Item, TItemChange Change));
KV_EVENT(TLVChangingEvent,
         void(TObject* Sender, TListItem* Item, TItemChange Change, bool& AllowChange));
KV_EVENT(TLVColumnClickEvent, void(TObject* Sender, TListColumn* Column));
KV_EVENT(TLVCompareEvent,
         void(TObject* Sender, TListItem* Item1, TListItem* Item2, int Data, int& Compare));
KV_EVENT(TLVSelectItemEvent, void(TObject* Sender, TListItem* Item, bool Selected));
KV_EVENT(TLVDeletedEvent, void(TObject* Sender, TListItem* Item));
KV_EVENT(TLVEditingEvent, void(TObject* Sender, TListItem* Item, bool& AllowEdit));
KV_EVENT(TLVEditedEvent, void(TObject* Sender, TListItem* Item, AnsiString& S));
KV_EVENT(TLVCustomDrawItemEvent,
         void(TCustomListView* Sender, TListItem* Item, TCustomDrawState State, bool& DefaultDraw));

// The order of CustomSort: <0, 0, >0 for two items.
using TLVCompare = std::function<int(TListItem* Item1, TListItem* Item2, int Data)>;

// Published: Alignment, AutoSize, Caption, ImageIndex, MaxWidth, MinWidth, Tag, Width.
class TListColumn : public TCollectionItem {
    KV_CLASS(TListColumn, TCollectionItem)
public:
    explicit TListColumn(TCollection* Collection);

    const AnsiString& Caption() const { return caption_; }
    void SetCaption(const AnsiString& Value);
    // The width in pixels (for an AutoSize column: its share of the list's width).
    int Width() const;
    // ColumnTextWidth / ColumnHeaderWidth size the column to its texts.
    void SetWidth(int Value);
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment Value);
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool Value);
    int MinWidth() const { return minWidth_; }
    void SetMinWidth(int Value);
    int MaxWidth() const { return maxWidth_; }
    void SetMaxWidth(int Value);
    int ImageIndex() const { return imageIndex_; }
    void SetImageIndex(int Value);
    int Tag() const { return tag_; }
    void SetTag(int Value) { tag_ = Value; }

    void Assign(TPersistent* Source) override;
    AnsiString DisplayName() const override;

private:
    friend class TCustomListView;
    TCustomListView* ListView() const;
    void Changed();

    AnsiString caption_;
    int width_ = 50;
    TAlignment alignment_ = taLeftJustify;
    bool autoSize_ = false;
    int minWidth_ = 0;
    int maxWidth_ = 0;
    int imageIndex_ = -1;
    int tag_ = 0;
};

// The columns of a list view (a column tells the list once it is complete, as
// status panels do).
class TListColumns : public TCollection {
    KV_CLASS(TListColumns, TCollection)
public:
    explicit TListColumns(TCustomListView* Owner);
    TListColumn* Add() { return static_cast<TListColumn*>(TCollection::Add()); }
    TListColumn* Items(int Index) const {
        return static_cast<TListColumn*>(TCollection::Items(Index));
    }
    TCustomListView* Owner() const { return owner_; }
    TPersistent* GetOwner() const override;

protected:
    void Update(TCollectionItem* Item) override;

private:
    TCustomListView* owner_;
};

// An item of a list view: its caption (column 0), its sub-items (columns 1...),
// images, check mark, selection and a pointer of the program's own.
class TListItem : public TPersistent {
    KV_CLASS(TListItem, TPersistent)
public:
    explicit TListItem(TListItems* Owner);
    ~TListItem() override;

    TListItems* Owner() const { return owner_; }
    TCustomListView* ListView() const;
    // Position in the list (-1 while not in one).
    int Index() const;

    const AnsiString& Caption() const { return caption_; }
    // OnChanging / OnChange (ctText); a sorted list (stText, stBoth) sorts again.
    void SetCaption(const AnsiString& Value);
    TStrings* SubItems() const { return subItems_.get(); }
    void SetSubItems(TStrings* Value);
    int ImageIndex() const { return imageIndex_; }
    void SetImageIndex(int Value);
    int StateIndex() const { return stateIndex_; }
    void SetStateIndex(int Value);
    bool Checked() const { return checked_; }
    void SetChecked(bool Value);
    bool Selected() const { return selected_; }
    void SetSelected(bool Value);
    bool Focused() const { return focused_; }
    void SetFocused(bool Value);
    void* Data() const { return data_; }
    // A list sorted by data (stData, stBoth) sorts again.
    void SetData(void* Value);

    // Removes the item from its list and destroys it.
    void Delete();
    // Scrolls the list so that the item shows.
    void MakeVisible(bool PartialOK);
    TRect DisplayRect(TDisplayCode Code) const;
    // Starts editing the caption in place (see TCustomListView::EditCaption).
    bool EditCaption();
    void CancelEdit();

    void Assign(TPersistent* Source) override;

private:
    friend class TListItems;
    friend class TCustomListView;
    void SubItemsChanged(TObject* Sender);

    TListItems* owner_;
    AnsiString caption_;
    Owned<TStringList> subItems_;
    int imageIndex_ = -1;
    int stateIndex_ = -1;
    bool checked_ = false;
    bool selected_ = false;
    bool focused_ = false;
    void* data_ = nullptr;
};

// The items of a list view, which it owns.
class TListItems : public TPersistent {
    KV_CLASS(TListItems, TPersistent)
public:
    explicit TListItems(TCustomListView* Owner);
    ~TListItems() override;

    TCustomListView* Owner() const { return owner_; }
    int Count() const { return static_cast<int>(items_.size()); }
    // EListError "List index out of bounds (N)".
    TListItem* Item(int Index) const;
    TListItem* operator[](int Index) const { return Item(Index); }
    // A new item at the end (OnInsert).
    TListItem* Add();
    // A new item at Index (0..Count).
    TListItem* Insert(int Index);
    // OnDeletion, then the item goes.
    void Delete(int Index);
    void Clear();
    int IndexOf(const TListItem* Item) const;
    void BeginUpdate();
    void EndUpdate();
    int UpdateCount() const { return updateCount_; }

    // Copies of another list's items (captions, sub-items, images, check marks, data).
    void Assign(TPersistent* Source) override;
    TPersistent* GetOwner() const override;

private:
    friend class TListItem;
    friend class TCustomListView;
    void Remove(TListItem* Item);

    TCustomListView* owner_;
    std::vector<TListItem*> items_; // owned
    int updateCount_ = 0;
};

// A list of items in one of four views. Every view lists the items one per row
// (headless); in vsReport the columns split the row and a header row comes first
// when ShowColumnHeaders.
//
// Selection: Selected is the first selected item (setting it selects one more,
// null clears the selection); ItemIndex is its index (setting it selects only
// that item, -1 none). Without MultiSelect one item at most is selected. Each
// change of an item's state (selected, focused, checked) asks OnChanging (false
// keeps it) and tells OnChange (ctState), then OnSelectItem when the selection
// changed.
//
// Keys: Up/Down, Home/End, Page Up/Down move the focused item and select it
// (Shift: the range from the anchor with MultiSelect; Ctrl: the focus only);
// in the non-report views Left/Right act as Up/Down. Space toggles the check
// marks (Checkboxes) or, with Ctrl, the focused item's selection. F2 edits the
// focused item's caption. Mouse: a click on a row selects it (Ctrl toggles,
// Shift extends with MultiSelect), on the check box toggles it, on nothing
// clears the selection, on a column header runs OnColumnClick (ColumnClick).
//
// Editing a caption (not ReadOnly, OnEditing allows): typed characters replace
// the caption text (then add to it), Backspace removes the last character; Enter
// or leaving the control ends: OnEdited may change the text, which becomes the
// caption; Esc cancels.
class TCustomListView : public TCustomControl {
    KV_CLASS(TCustomListView, TCustomControl)
public:
    explicit TCustomListView(TComponent* AOwner);
    ~TCustomListView() override;
    void BeforeDestruction() override;

    TListItems* Items() const { return items_.get(); }
    void SetItems(TListItems* Value) { items_->Assign(Value); }
    TListColumns* Columns() const { return columns_.get(); }
    void SetColumns(TListColumns* Value) { columns_->Assign(Value); }
    TListColumn* Column(int Index) const { return columns_->Items(Index); }

    TViewStyle ViewStyle() const { return viewStyle_; }
    void SetViewStyle(TViewStyle Value);
    TListItem* Selected() const;
    void SetSelected(TListItem* Value);
    int ItemIndex() const;
    // EListError outside -1..Count-1.
    void SetItemIndex(int Value);
    TListItem* ItemFocused() const;
    void SetItemFocused(TListItem* Value);
    int SelCount() const;
    bool MultiSelect() const { return multiSelect_; }
    // Turning it off keeps only the first selected item.
    void SetMultiSelect(bool Value);
    bool Checkboxes() const { return checkboxes_; }
    void SetCheckboxes(bool Value);
    bool RowSelect() const { return rowSelect_; }
    void SetRowSelect(bool Value);
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool Value) { readOnly_ = Value; }
    bool HideSelection() const { return hideSelection_; }
    void SetHideSelection(bool Value);
    bool ShowColumnHeaders() const { return showColumnHeaders_; }
    void SetShowColumnHeaders(bool Value);
    bool ColumnClick() const { return columnClick_; }
    void SetColumnClick(bool Value) { columnClick_ = Value; }
    bool GridLines() const { return gridLines_; }
    void SetGridLines(bool Value);
    TSortType SortType() const { return sortType_; }
    // A type other than stNone sorts now (AlphaSort).
    void SetSortType(TSortType Value);
    TCustomImageList* LargeImages() const { return largeImages_; }
    void SetLargeImages(TCustomImageList* Value);
    TCustomImageList* SmallImages() const { return smallImages_; }
    void SetSmallImages(TCustomImageList* Value);
    TCustomImageList* StateImages() const { return stateImages_; }
    void SetStateImages(TCustomImageList* Value);

    // -- Rows --
    // The first row in view; rows that fit wholly in the client area.
    TListItem* TopItem() const;
    int VisibleRowCount() const;
    int RowHeight() const;
    int HeaderHeight() const;
    TListItem* GetItemAt(int X, int Y) const;
    // The column whose header or cells cover X (vsReport), -1 when none.
    int ColumnAt(int X) const;

    // -- Operations --
    // Sorts by OnCompare or else by caption (without regard to case, then by
    // bytes). Returns true.
    bool AlphaSort();
    // Sorts by SortProc (null: as AlphaSort, OnCompare getting Data).
    bool CustomSort(const TLVCompare& SortProc, int Data);
    void ClearSelection();
    // Selects every item (MultiSelect only).
    void SelectAll();
    // Deletes every selected item.
    void DeleteSelected();
    // The first item from StartIndex on (Inclusive: StartIndex itself too) whose
    // caption equals Value (Partial: begins with it), without regard to case;
    // Wrap continues from the top. Null when none.
    TListItem* FindCaption(int StartIndex, const AnsiString& Value, bool Partial, bool Inclusive,
                           bool Wrap) const;
    TListItem* FindData(int StartIndex, void* Value, bool Inclusive, bool Wrap) const;
    // The next item after StartItem (null: from the top) with all of States
    // (sdAll only; other directions as sdAll).
    TListItem* GetNextItem(TListItem* StartItem, TSearchDirection Direction,
                           TItemStates States) const;

    // -- Editing captions --
    bool IsEditing() const { return edit_.Active(); }
    TListItem* EditingItem() const { return edit_.Item(); }
    const AnsiString& EditText() const { return edit_.Text(); }
    // Starts editing the item's caption; false when ReadOnly or refused.
    bool EditCaption(TListItem* Item);
    // Ends the edit: with Accept, OnEdited then the caption; else drops it.
    void EndEdit(bool Accept);

    TLVChangeEvent OnChange;
    TLVChangingEvent OnChanging;
    TLVColumnClickEvent OnColumnClick;
    TLVCompareEvent OnCompare;
    TLVSelectItemEvent OnSelectItem;
    TLVDeletedEvent OnDeletion;
    TLVDeletedEvent OnInsert;
    TLVEditingEvent OnEditing;
    TLVEditedEvent OnEdited;
    TLVCustomDrawItemEvent OnCustomDrawItem;

protected:
    virtual bool CanChange(TListItem* Item, TItemChange Change);
    virtual void Change(TListItem* Item, TItemChange Change);
    virtual void ColClick(TListColumn* Column);
    virtual void Delete(TListItem* Item);
    virtual void InsertItem(TListItem* Item);
    // OnCustomDrawItem: whether the default drawing follows.
    virtual bool CustomDrawItem(TListItem* Item, TCustomDrawState State);

    void Paint() override;
    void DefaultKeyDown(Word Key, TShiftState Shift) override;
    void DefaultKeyPress(char Key) override;
    LRESULT DialogCode() const override;
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void DoExit() override;
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    friend class TListItem;
    friend class TListItems;
    friend class TListColumn;
    friend class TListColumns;
    // Applies selected / focused to an item: false when OnChanging refused.
    bool ApplyState(TListItem* Item, bool Selected, bool Focused);
    bool ApplyChecked(TListItem* Item, bool Checked);
    // The item becomes the focused one: selected alone, or with the range from
    // the anchor, or only focused.
    void MoveFocusTo(int Index, TShiftState Shift);
    void SelectRange(int From, int To);
    void ItemRemoved(TListItem* Item);
    void SortIfNeeded(bool textChanged, bool dataChanged);
    void EnsureVisible(int Index);
    int ColumnWidth(const TListColumn* Column) const;
    int TextWidthOf(std::string_view Text) const;
    void ItemsChanged();
    void ColumnsChanged();
    void DrawItem(TCanvas& Canvas, TListItem* Item, const TRect& Row);

    Owned<TListItems> items_;
    Owned<TListColumns> columns_;
    TViewStyle viewStyle_ = vsIcon;
    bool multiSelect_ = false;
    bool checkboxes_ = false;
    bool rowSelect_ = false;
    bool readOnly_ = false;
    bool hideSelection_ = true;
    bool showColumnHeaders_ = true;
    bool columnClick_ = true;
    bool gridLines_ = false;
    TSortType sortType_ = stNone;
    TCustomImageList* largeImages_ = nullptr;
    TCustomImageList* smallImages_ = nullptr;
    TCustomImageList* stateImages_ = nullptr;
    int topIndex_ = 0;
    TListItem* anchor_ = nullptr;
    detail::TInplaceEdit<TCustomListView, TListItem> edit_{*this};
    bool sorting_ = false;
    bool destroying_ = false;
};

class TListView : public TCustomListView {
    KV_CLASS(TListView, TCustomListView)
public:
    explicit TListView(TComponent* AOwner) : TCustomListView(AOwner) {}
};

// ==== Tree views ====================================================================

KV_ENUM(TNodeAttachMode, naAdd, naAddFirst, naAddChild, naAddChildFirst, naInsert);

KV_EVENT(TTVChangedEvent, void(TObject* Sender, TTreeNode* Node));
KV_EVENT(TTVChangingEvent, void(TObject* Sender, TTreeNode* Node, bool& AllowChange));
KV_EVENT(TTVExpandingEvent, void(TObject* Sender, TTreeNode* Node, bool& AllowExpansion));
KV_EVENT(TTVCollapsingEvent, void(TObject* Sender, TTreeNode* Node, bool& AllowCollapse));
KV_EVENT(TTVExpandedEvent, void(TObject* Sender, TTreeNode* Node));
KV_EVENT(TTVEditingEvent, void(TObject* Sender, TTreeNode* Node, bool& AllowEdit));
KV_EVENT(TTVEditedEvent, void(TObject* Sender, TTreeNode* Node, AnsiString& S));

// A node of a tree view: its text, images, a pointer of the program's own, and
// its children.
class TTreeNode : public TPersistent {
    KV_CLASS(TTreeNode, TPersistent)
public:
    explicit TTreeNode(TTreeNodes* Owner);
    ~TTreeNode() override;

    TTreeNodes* Owner() const { return owner_; }
    TCustomTreeView* TreeView() const;
    TTreeNode* Parent() const { return parent_; }

    const AnsiString& Text() const { return text_; }
    void SetText(const AnsiString& Value);
    void* Data() const { return data_; }
    void SetData(void* Value) { data_ = Value; }
    int ImageIndex() const { return imageIndex_; }
    void SetImageIndex(int Value);
    int SelectedIndex() const { return selectedIndex_; }
    void SetSelectedIndex(int Value);
    int StateIndex() const { return stateIndex_; }
    void SetStateIndex(int Value);

    // -- Children --
    int Count() const { return static_cast<int>(children_.size()); }
    // EListError "List index out of bounds (N)".
    TTreeNode* Item(int Index) const;
    TTreeNode* operator[](int Index) const { return Item(Index); }
    int IndexOf(const TTreeNode* Child) const;
    // Children, or the flag set for nodes whose children come later.
    bool HasChildren() const { return !children_.empty() || hasChildren_; }
    void SetHasChildren(bool Value);
    TTreeNode* GetFirstChild() const;
    TTreeNode* GetLastChild() const;
    bool HasAsParent(const TTreeNode* Value) const;

    // -- Walking --
    // The next node in tree order (children first, then siblings, then up).
    TTreeNode* GetNext() const;
    TTreeNode* GetPrev() const;
    TTreeNode* GetNextSibling() const;
    TTreeNode* GetPrevSibling() const;
    // The next / previous node shown (inside expanded parents only).
    TTreeNode* GetNextVisible() const;
    TTreeNode* GetPrevVisible() const;
    // 0 for a root node.
    int Level() const;
    // Position among the siblings.
    int Index() const;
    // Position in the whole tree in tree order.
    int AbsoluteIndex() const;
    // Every parent is expanded.
    bool IsVisible() const;

    // -- State --
    bool Expanded() const { return expanded_; }
    // OnExpanding / OnCollapsing may refuse; a node without children does not
    // expand. Collapsing a node whose descendant is selected selects the node.
    void SetExpanded(bool Value);
    void Expand(bool Recurse);
    void Collapse(bool Recurse);
    bool Selected() const;
    void SetSelected(bool Value);
    bool Focused() const { return Selected(); }

    // Removes the node (with its children) and destroys it.
    void Delete();
    void DeleteChildren();
    // Moves the node (with its children) relative to Destination.
    void MoveTo(TTreeNode* Destination, TNodeAttachMode Mode);
    // The node's row in client coordinates (TextOnly: just its text); empty when
    // the node is not shown.
    TRect DisplayRect(bool TextOnly) const;
    bool EditText();

    void Assign(TPersistent* Source) override;

private:
    friend class TTreeNodes;
    friend class TCustomTreeView;
    std::vector<TTreeNode*>& Siblings() const;

    TTreeNodes* owner_;
    TTreeNode* parent_ = nullptr;
    std::vector<TTreeNode*> children_; // owned
    AnsiString text_;
    void* data_ = nullptr;
    int imageIndex_ = 0;
    int selectedIndex_ = 0;
    int stateIndex_ = -1;
    bool expanded_ = false;
    bool hasChildren_ = false;
};

// The nodes of a tree view, which it owns. Count and Item count every node in
// tree order.
class TTreeNodes : public TPersistent {
    KV_CLASS(TTreeNodes, TPersistent)
public:
    explicit TTreeNodes(TCustomTreeView* Owner);
    ~TTreeNodes() override;

    TCustomTreeView* Owner() const { return owner_; }
    int Count() const;
    // The node at a position in tree order; EListError "List index out of bounds (N)".
    TTreeNode* Item(int Index) const;
    TTreeNode* operator[](int Index) const { return Item(Index); }
    TTreeNode* GetFirstNode() const;

    // A new last (First: first) sibling of Sibling; at the top level for null.
    TTreeNode* Add(TTreeNode* Sibling, const AnsiString& S);
    TTreeNode* AddObject(TTreeNode* Sibling, const AnsiString& S, void* Ptr);
    TTreeNode* AddFirst(TTreeNode* Sibling, const AnsiString& S);
    TTreeNode* AddObjectFirst(TTreeNode* Sibling, const AnsiString& S, void* Ptr);
    // A new last (First: first) child of Parent; a top-level node for null.
    TTreeNode* AddChild(TTreeNode* Parent, const AnsiString& S);
    TTreeNode* AddChildObject(TTreeNode* Parent, const AnsiString& S, void* Ptr);
    TTreeNode* AddChildFirst(TTreeNode* Parent, const AnsiString& S);
    TTreeNode* AddChildObjectFirst(TTreeNode* Parent, const AnsiString& S, void* Ptr);
    // A new node in front of Sibling (at the top level's end for null).
    TTreeNode* Insert(TTreeNode* Sibling, const AnsiString& S);
    TTreeNode* InsertObject(TTreeNode* Sibling, const AnsiString& S, void* Ptr);
    // OnDeletion for the node's children and the node, then they go.
    void Delete(TTreeNode* Node);
    void Clear();
    void BeginUpdate();
    void EndUpdate();

    // Copies of another tree's nodes (texts, images, data, structure).
    void Assign(TPersistent* Source) override;
    TPersistent* GetOwner() const override;

private:
    friend class TTreeNode;
    friend class TCustomTreeView;
    TTreeNode* InternalAdd(TTreeNode* Node, const AnsiString& S, void* Ptr, TNodeAttachMode Mode);
    // Takes the node out of its parent's list (or the top level).
    void Unlink(TTreeNode* Node);
    // OnDeletion for the node's subtree, the selection moved off it, then unlinked.
    void Detach(TTreeNode* Node);
    void Link(TTreeNode* Node, TTreeNode* Relative, TNodeAttachMode Mode);

    TCustomTreeView* owner_;
    std::vector<TTreeNode*> roots_; // owned
    int updateCount_ = 0;
};

// A tree of nodes. Rows show the visible nodes (those inside expanded parents).
// Selected changes ask OnChanging (false keeps the selection) and tell OnChange;
// selecting a node expands its parents.
//
// Keys: Up/Down the previous/next visible node, Home/End the first/last, Left
// collapses or goes to the parent, Right expands or goes to the first child,
// numpad + and - expand and collapse, F2 edits the text. Mouse: a click on a
// node's button (left of its text, ShowButtons) toggles it, elsewhere on its row
// selects it; a double click toggles it.
class TCustomTreeView : public TCustomControl {
    KV_CLASS(TCustomTreeView, TCustomControl)
public:
    explicit TCustomTreeView(TComponent* AOwner);
    ~TCustomTreeView() override;
    void BeforeDestruction() override;

    TTreeNodes* Items() const { return items_.get(); }
    void SetItems(TTreeNodes* Value) { items_->Assign(Value); }
    TTreeNode* Selected() const { return selected_; }
    void SetSelected(TTreeNode* Value);
    TTreeNode* TopItem() const;
    void SetTopItem(TTreeNode* Value);

    TCustomImageList* Images() const { return images_; }
    void SetImages(TCustomImageList* Value);
    TCustomImageList* StateImages() const { return stateImages_; }
    void SetStateImages(TCustomImageList* Value);
    int Indent() const { return indent_; }
    void SetIndent(int Value);
    bool ShowButtons() const { return showButtons_; }
    void SetShowButtons(bool Value);
    bool ShowLines() const { return showLines_; }
    void SetShowLines(bool Value);
    bool ShowRoot() const { return showRoot_; }
    void SetShowRoot(bool Value);
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool Value) { readOnly_ = Value; }
    bool HideSelection() const { return hideSelection_; }
    void SetHideSelection(bool Value);
    bool RowSelect() const { return rowSelect_; }
    void SetRowSelect(bool Value);
    bool AutoExpand() const { return autoExpand_; }
    void SetAutoExpand(bool Value) { autoExpand_ = Value; }
    TSortType SortType() const { return sortType_; }
    // Text sorts (stText, stBoth) keep siblings in text order.
    void SetSortType(TSortType Value);

    void FullExpand();
    void FullCollapse();
    // Sorts the top level (Recurse: every level) by text without regard to case.
    bool AlphaSort(bool Recurse = true);
    TTreeNode* GetNodeAt(int X, int Y) const;
    int RowHeight() const;
    int VisibleRowCount() const;

    bool IsEditing() const { return edit_.Active(); }
    TTreeNode* EditingNode() const { return edit_.Item(); }
    const AnsiString& EditText() const { return edit_.Text(); }
    // As TCustomListView::EditCaption, for node texts.
    bool EditNode(TTreeNode* Node);
    void EndEdit(bool Accept);

    TTVChangedEvent OnChange;
    TTVChangingEvent OnChanging;
    TTVExpandingEvent OnExpanding;
    TTVExpandedEvent OnExpanded;
    TTVCollapsingEvent OnCollapsing;
    TTVExpandedEvent OnCollapsed;
    TTVExpandedEvent OnDeletion;
    TTVEditingEvent OnEditing;
    TTVEditedEvent OnEdited;

protected:
    virtual bool CanChange(TTreeNode* Node);
    virtual void Change(TTreeNode* Node);
    virtual bool CanExpand(TTreeNode* Node);
    virtual void Expand(TTreeNode* Node);
    virtual bool CanCollapse(TTreeNode* Node);
    virtual void Collapse(TTreeNode* Node);
    virtual void Delete(TTreeNode* Node);

    void Paint() override;
    void DefaultKeyDown(Word Key, TShiftState Shift) override;
    void DefaultKeyPress(char Key) override;
    LRESULT DialogCode() const override;
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void DoExit() override;
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    friend class TTreeNode;
    friend class TTreeNodes;
    // Visible nodes in order.
    std::vector<TTreeNode*> VisibleNodes() const;
    int NodeIndent(const TTreeNode* Node) const;
    void EnsureVisible(TTreeNode* Node);
    void NodeRemoved(TTreeNode* Node);
    void SortSiblings(std::vector<TTreeNode*>& Nodes, bool Recurse);
    void TreeChanged();
    void SelectionChanged();

    Owned<TTreeNodes> items_;
    TTreeNode* selected_ = nullptr;
    TTreeNode* top_ = nullptr;
    TCustomImageList* images_ = nullptr;
    TCustomImageList* stateImages_ = nullptr;
    int indent_ = 19;
    bool showButtons_ = true;
    bool showLines_ = true;
    bool showRoot_ = true;
    bool readOnly_ = false;
    bool hideSelection_ = true;
    bool rowSelect_ = false;
    bool autoExpand_ = false;
    TSortType sortType_ = stNone;
    detail::TInplaceEdit<TCustomTreeView, TTreeNode> edit_{*this};
    bool destroying_ = false;
};

class TTreeView : public TCustomTreeView {
    KV_CLASS(TTreeView, TCustomTreeView)
public:
    explicit TTreeView(TComponent* AOwner) : TCustomTreeView(AOwner) {}
};

// ==== Progress bars and up-down buttons ============================================

KV_ENUM(TProgressBarOrientation, pbHorizontal, pbVertical);

// Position between Min and Max (kept inside); StepIt advances by Step and starts
// over from Min past Max.
class TProgressBar : public TCustomControl {
    KV_CLASS(TProgressBar, TCustomControl)
public:
    explicit TProgressBar(TComponent* AOwner);

    int Min() const { return min_; }
    void SetMin(int Value);
    int Max() const { return max_; }
    void SetMax(int Value);
    int Position() const { return position_; }
    void SetPosition(int Value);
    int Step() const { return step_; }
    void SetStep(int Value) { step_ = Value; }
    bool Smooth() const { return smooth_; }
    void SetSmooth(bool Value) { smooth_ = Value; }
    TProgressBarOrientation Orientation() const { return orientation_; }
    void SetOrientation(TProgressBarOrientation Value);
    void StepIt();
    void StepBy(int Delta);

protected:
    void Paint() override;

private:
    void PositionChanged();

    int min_ = 0;
    int max_ = 100;
    int position_ = 0;
    int step_ = 10;
    bool smooth_ = false;
    TProgressBarOrientation orientation_ = pbHorizontal;
};

KV_ENUM(TUDAlignButton, udLeft, udRight);
KV_ENUM(TUDOrientation, udHorizontal, udVertical);
KV_ENUM(TUDBtnType, btNext, btPrev);
KV_EVENT(TUDClickEvent, void(TObject* Sender, TUDBtnType Button));
KV_EVENT(TUDChangingEvent, void(TObject* Sender, bool& AllowChange));

// Two arrow buttons that step Position by Increment between Min and Max (Wrap:
// past one end to the other), showing it in the Associate's text (with thousands
// separators when Thousands). A click on the upper (vertical) or right
// (horizontal) half is btNext: OnChanging may refuse, then OnClick.
class TUpDown : public TCustomControl {
    KV_CLASS(TUpDown, TCustomControl)
public:
    explicit TUpDown(TComponent* AOwner);

    int Min() const { return min_; }
    void SetMin(int Value) { min_ = Value; }
    int Max() const { return max_; }
    void SetMax(int Value) { max_ = Value; }
    int Position() const { return position_; }
    // Kept between Min and Max; the associate shows it.
    void SetPosition(int Value);
    int Increment() const { return increment_; }
    void SetIncrement(int Value) { increment_ = Value; }
    bool Wrap() const { return wrap_; }
    void SetWrap(bool Value) { wrap_ = Value; }
    bool Thousands() const { return thousands_; }
    void SetThousands(bool Value);
    bool ArrowKeys() const { return arrowKeys_; }
    void SetArrowKeys(bool Value) { arrowKeys_ = Value; }
    TUDOrientation Orientation() const { return orientation_; }
    void SetOrientation(TUDOrientation Value) { orientation_ = Value; }
    TUDAlignButton AlignButton() const { return alignButton_; }
    void SetAlignButton(TUDAlignButton Value) { alignButton_ = Value; }
    // Cleared when the associate is destroyed.
    TWinControl* Associate() const { return associate_; }
    void SetAssociate(TWinControl* Value);
    // One step as a click on that button does.
    void ClickButton(TUDBtnType Button);

    TUDClickEvent OnClick;
    TUDChangingEvent OnChanging;

protected:
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void DefaultKeyDown(Word Key, TShiftState Shift) override;
    LRESULT DialogCode() const override { return DLGC_WANTARROWS; }
    void Notification(TComponent* AComponent, TOperation Operation) override;
    void Paint() override;

private:
    void UpdateAssociate();

    int min_ = 0;
    int max_ = 100;
    int position_ = 0;
    int increment_ = 1;
    bool wrap_ = false;
    bool thousands_ = true;
    bool arrowKeys_ = true;
    TUDOrientation orientation_ = udVertical;
    TUDAlignButton alignButton_ = udRight;
    TWinControl* associate_ = nullptr;
};

namespace detail {
// The size of a text in a control's font (outside painting).
TSize ControlTextExtent(const TControl& Control, std::string_view Text);
// Points `Images` at `Value`, asking `Self` to be told when the list goes.
void ReferImages(TComponent& Self, TCustomImageList*& Images, TCustomImageList* Value);
// Forgets `Images` when it is the component going away.
void DropImages(TCustomImageList*& Images, TComponent* Gone, TOperation Operation);
// Removes the last character of code-page text (a double-byte one whole).
void RemoveLastChar(AnsiString& Text);
// Captions in list order: without regard to case, then by bytes.
int CompareCaptions(const AnsiString& A, const AnsiString& B);
} // namespace detail

// ==== Widgetset =====================================================================
// One peer class per control class; every notification does nothing by default.

class TTabControlPeer : public TWinControlPeer {
public:
    using TWinControlPeer::TWinControlPeer;
    void Replay() override;
    // Tabs were added, removed, hidden, shown, renamed or restyled.
    virtual void TabsChanged() {}
    // The current tab (or the active page) changed.
    virtual void TabIndexChanged() {}
};

class TToolBarPeer : public TWinControlPeer {
public:
    using TWinControlPeer::TWinControlPeer;
    void Replay() override;
    // Buttons were added, removed, moved or resized.
    virtual void ButtonsChanged() {}
};

class TToolButtonPeer : public TControlPeer {
public:
    using TControlPeer::TControlPeer;
    void Replay() override;
    // Style, image, down, marked or indeterminate changed.
    virtual void StateChanged() {}
};

class TStatusBarPeer : public TWinControlPeer {
public:
    using TWinControlPeer::TWinControlPeer;
    void Replay() override;
    // Panels, their texts or the simple panel changed.
    virtual void PanelsChanged() {}
};

class TListViewPeer : public TWinControlPeer {
public:
    using TWinControlPeer::TWinControlPeer;
    void Replay() override;
    virtual void ColumnsChanged() {}
    // Items were added, removed, changed or sorted.
    virtual void ItemsChanged() {}
    virtual void SelectionChanged() {}
    // View style and the other display options.
    virtual void StyleChanged() {}
};

class TTreeViewPeer : public TWinControlPeer {
public:
    using TWinControlPeer::TWinControlPeer;
    void Replay() override;
    // Nodes were added, removed, changed, moved, expanded or collapsed.
    virtual void NodesChanged() {}
    virtual void SelectionChanged() {}
    virtual void StyleChanged() {}
};

class TProgressBarPeer : public TWinControlPeer {
public:
    using TWinControlPeer::TWinControlPeer;
    void Replay() override;
    // Min, Max or Position changed.
    virtual void PositionChanged() {}
};

class TUpDownPeer : public TWinControlPeer {
public:
    using TWinControlPeer::TWinControlPeer;
    void Replay() override;
    virtual void PositionChanged() {}
};

} // namespace kv
