/*
 * Implements the VCL-style common controls: a tab strip base with page control and tab sheets, a
 * toolbar with buttons, a status bar with a panel collection, a progress bar, an up-down spinner,
 * and replay hooks for their native peers. Published properties are registered with the class
 * system first. Each container keeps an ordered vector of child pointers (pages_, buttons_).
 * Children join through SetParent or SetPageControl and leave through RemovePage or RemoveButton,
 * and both teardown paths clear back-pointers so neither side calls into a destroyed partner.
 * State changes funnel into one notify method per control, which tells an attached peer and
 * repaints; each peer's Replay sends that state again.
 */
#include "platform/vcl/ComCtrls.h"

#include "platform/rtl/CodePage.h"
#include "platform/rtl/NumConv.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Forms.h"

#include <algorithm>

namespace kv {

// ---- Classes and published members ---------------------------------------------------

KV_IMPLEMENT_CLASS(TCustomTabControl);
// Each published name is bound to a getter and setter pair; the event properties further down are
// bound to the member alone.
KV_IMPLEMENT_CLASS(TTabSheet, [](auto& c) {
    c.Property("Caption", &TTabSheet::Caption, &TTabSheet::SetCaption);
    c.Property("Highlighted", &TTabSheet::Highlighted, &TTabSheet::SetHighlighted);
    c.Property("ImageIndex", &TTabSheet::ImageIndex, &TTabSheet::SetImageIndex);
    c.Property("PageControl", &TTabSheet::PageControl, &TTabSheet::SetPageControl);
    c.Property("PageIndex", &TTabSheet::PageIndex, &TTabSheet::SetPageIndex);
    c.Property("TabVisible", &TTabSheet::TabVisible, &TTabSheet::SetTabVisible);
    c.Property("OnHide", &TTabSheet::OnHide);
    c.Property("OnShow", &TTabSheet::OnShow);
});
KV_IMPLEMENT_CLASS(TPageControl, [](auto& c) {
    c.Property("ActivePage", &TPageControl::ActivePage, &TPageControl::SetActivePage);
    c.Property("HotTrack", &TPageControl::HotTrack, &TPageControl::SetHotTrack);
    c.Property("Images", &TPageControl::Images, &TPageControl::SetImages);
    c.Property("MultiLine", &TPageControl::MultiLine, &TPageControl::SetMultiLine);
    c.Property("OwnerDraw", &TPageControl::OwnerDraw, &TPageControl::SetOwnerDraw);
    c.Property("RaggedRight", &TPageControl::RaggedRight, &TPageControl::SetRaggedRight);
    c.Property("ScrollOpposite", &TPageControl::ScrollOpposite, &TPageControl::SetScrollOpposite);
    c.Property("Style", &TPageControl::Style, &TPageControl::SetStyle);
    c.Property("TabHeight", &TPageControl::TabHeight, &TPageControl::SetTabHeight);
    c.Property("TabPosition", &TPageControl::TabPosition, &TPageControl::SetTabPosition);
    c.Property("TabWidth", &TPageControl::TabWidth, &TPageControl::SetTabWidth);
    c.Property("OnChange", &TPageControl::OnChange);
    c.Property("OnChanging", &TPageControl::OnChanging);
    c.Property("OnDrawTab", &TPageControl::OnDrawTab);
});
KV_IMPLEMENT_CLASS(TToolButton, [](auto& c) {
    c.Property("AllowAllUp", &TToolButton::AllowAllUp, &TToolButton::SetAllowAllUp);
    c.Property("Caption", &TToolButton::Caption, &TToolButton::SetCaption);
    c.Property("Down", &TToolButton::Down, &TToolButton::SetDown);
    c.Property("DropdownMenu", &TToolButton::DropdownMenu, &TToolButton::SetDropdownMenu);
    c.Property("Grouped", &TToolButton::Grouped, &TToolButton::SetGrouped);
    c.Property("ImageIndex", &TToolButton::ImageIndex, &TToolButton::SetImageIndex);
    c.Property("Indeterminate", &TToolButton::Indeterminate, &TToolButton::SetIndeterminate);
    c.Property("Marked", &TToolButton::Marked, &TToolButton::SetMarked);
    c.Property("MenuItem", &TToolButton::MenuItem, &TToolButton::SetMenuItem);
    c.Property("Style", &TToolButton::Style, &TToolButton::SetStyle);
    c.Property("Wrap", &TToolButton::Wrap, &TToolButton::SetWrap);
});
KV_IMPLEMENT_CLASS(TToolBar, [](auto& c) {
    c.Property("AutoSize", &TToolBar::AutoSize, &TToolBar::SetAutoSize);
    c.Property("ButtonHeight", &TToolBar::ButtonHeight, &TToolBar::SetButtonHeight);
    c.Property("ButtonWidth", &TToolBar::ButtonWidth, &TToolBar::SetButtonWidth);
    c.Property("Caption", &TToolBar::Caption, &TToolBar::SetCaption);
    c.Property("DisabledImages", &TToolBar::DisabledImages, &TToolBar::SetDisabledImages);
    c.Property("EdgeBorders", &TToolBar::EdgeBorders, &TToolBar::SetEdgeBorders);
    c.Property("EdgeInner", &TToolBar::EdgeInner, &TToolBar::SetEdgeInner);
    c.Property("EdgeOuter", &TToolBar::EdgeOuter, &TToolBar::SetEdgeOuter);
    c.Property("Flat", &TToolBar::Flat, &TToolBar::SetFlat);
    c.Property("HotImages", &TToolBar::HotImages, &TToolBar::SetHotImages);
    c.Property("Images", &TToolBar::Images, &TToolBar::SetImages);
    c.Property("Indent", &TToolBar::Indent, &TToolBar::SetIndent);
    c.Property("List", &TToolBar::List, &TToolBar::SetList);
    c.Property("ShowCaptions", &TToolBar::ShowCaptions, &TToolBar::SetShowCaptions);
    c.Property("Transparent", &TToolBar::Transparent, &TToolBar::SetTransparent);
    c.Property("Wrapable", &TToolBar::Wrapable, &TToolBar::SetWrapable);
});
KV_IMPLEMENT_CLASS(TStatusPanel, [](auto& c) {
    c.Property("Alignment", &TStatusPanel::Alignment, &TStatusPanel::SetAlignment);
    c.Property("Bevel", &TStatusPanel::Bevel, &TStatusPanel::SetBevel);
    c.Property("Style", &TStatusPanel::Style, &TStatusPanel::SetStyle);
    c.Property("Text", &TStatusPanel::Text, &TStatusPanel::SetText);
    c.Property("Width", &TStatusPanel::Width, &TStatusPanel::SetWidth);
});
KV_IMPLEMENT_CLASS(TStatusPanels);
KV_IMPLEMENT_CLASS(TStatusBar, [](auto& c) {
    c.Property("AutoHint", &TStatusBar::AutoHint, &TStatusBar::SetAutoHint);
    c.Property("Panels", &TStatusBar::Panels, &TStatusBar::SetPanels);
    c.Property("SimplePanel", &TStatusBar::SimplePanel, &TStatusBar::SetSimplePanel);
    c.Property("SimpleText", &TStatusBar::SimpleText, &TStatusBar::SetSimpleText);
    c.Property("SizeGrip", &TStatusBar::SizeGrip, &TStatusBar::SetSizeGrip);
    c.Property("OnDrawPanel", &TStatusBar::OnDrawPanel);
});
KV_IMPLEMENT_CLASS(TProgressBar, [](auto& c) {
    c.Property("Max", &TProgressBar::Max, &TProgressBar::SetMax);
    c.Property("Min", &TProgressBar::Min, &TProgressBar::SetMin);
    c.Property("Orientation", &TProgressBar::Orientation, &TProgressBar::SetOrientation);
    c.Property("Position", &TProgressBar::Position, &TProgressBar::SetPosition);
    c.Property("Smooth", &TProgressBar::Smooth, &TProgressBar::SetSmooth);
    c.Property("Step", &TProgressBar::Step, &TProgressBar::SetStep);
});
KV_IMPLEMENT_CLASS(TUpDown, [](auto& c) {
    c.Property("AlignButton", &TUpDown::AlignButton, &TUpDown::SetAlignButton);
    c.Property("ArrowKeys", &TUpDown::ArrowKeys, &TUpDown::SetArrowKeys);
    c.Property("Associate", &TUpDown::Associate, &TUpDown::SetAssociate);
    c.Property("Increment", &TUpDown::Increment, &TUpDown::SetIncrement);
    c.Property("Max", &TUpDown::Max, &TUpDown::SetMax);
    c.Property("Min", &TUpDown::Min, &TUpDown::SetMin);
    c.Property("Orientation", &TUpDown::Orientation, &TUpDown::SetOrientation);
    c.Property("Position", &TUpDown::Position, &TUpDown::SetPosition);
    c.Property("Thousands", &TUpDown::Thousands, &TUpDown::SetThousands);
    c.Property("Wrap", &TUpDown::Wrap, &TUpDown::SetWrap);
    c.Property("OnChanging", &TUpDown::OnChanging);
    c.Property("OnClick", &TUpDown::OnClick);
});

namespace {

// Shared by Pages() and Buttons() for out-of-range indexes; the message carries the bad index, so
// Pages(5) on a control with three pages reports "(5)".
[[noreturn]] void ListIndexError(int index) {
    throw EListError("List index out of bounds (" + IntToStr(index) + ")");
}

// Routes all layout measurement in this file through the control's font without touching the
// control's own canvas.
TSize MeasureText(const TControl& control, std::string_view text) {
    return detail::ControlTextExtent(control, text);
}

using detail::DropImages;
using detail::ReferImages;

} // namespace

namespace detail {

// Measures on a standalone canvas that holds a copy of the control's font, so the control's canvas
// state is never changed by a measurement.
TSize ControlTextExtent(const TControl& Control, std::string_view Text) {
    TCanvas canvas;
    canvas.Font()->Assign(Control.Font());
    return canvas.TextExtent(Text);
}

// Swaps an image-list reference and keeps free-notification registration in step: the old list
// stops notifying Self and the new one starts, so DropImages can clear the field when a list is
// destroyed. Assigning the same list returns early, so registration is neither doubled nor
// dropped.
void ReferImages(TComponent& Self, TCustomImageList*& Images, TCustomImageList* Value) {
    if (Images == Value)
        return;
    if (Images)
        Images->RemoveFreeNotification(&Self);
    Images = Value;
    if (Images)
        Images->FreeNotification(&Self);
}

// Called from Notification overrides; clears the reference only when the component being removed
// is exactly the referenced list, and leaves it alone for any other operation or component.
void DropImages(TCustomImageList*& Images, TComponent* Gone, TOperation Operation) {
    if (Operation == opRemove && Images == Gone)
        Images = nullptr;
}

// Walks the string one character at a time with CharLengthAt, remembering where the last character
// starts, then erases from there. The max with 1 guarantees the walk advances even if a length of
// 0 comes back. Example: "ab" plus a two-byte character (size 4) visits offsets 0, 1, 2, 4, so
// last is 2 and "ab" remains. An empty string skips the loop and erase(0) leaves it empty.
void RemoveLastChar(AnsiString& Text) {
    std::size_t at = 0, last = 0;
    while (at < Text.size()) {
        last = at;
        at += std::max<std::size_t>(1, CharLengthAt(Text, at));
    }
    Text.erase(last);
}

// When CompareText reports equal, falls back to a plain byte comparison, so the result is 0 only
// for identical strings.
int CompareCaptions(const AnsiString& A, const AnsiString& B) {
    const int byText = CompareText(A, B);
    return byText != 0 ? byText : A.compare(B);
}

} // namespace detail

// ==== TCustomTabControl ================================================================

TCustomTabControl::TCustomTabControl(TComponent* AOwner) : TCustomControl(AOwner) {
    // Tab controls join keyboard focus traversal and start at 289 by 193 pixels.
    SetTabStop(true);
    SetBounds(0, 0, 289, 193);
}

// The base has no images (-1); TPageControl supplies each page's ImageIndex instead.
int TCustomTabControl::GetTabImage(int) const {
    return -1;
}

// A positive TabHeight wins; otherwise the height is the measured height of a sample string in the
// control's font plus 7 pixels. For example, text 13 pixels high gives tabs 20 pixels high.
int TCustomTabControl::TabHeightOf() const {
    return tabHeight_ > 0 ? tabHeight_ : MeasureText(*this, "Wg").cy + 7;
}

// A positive TabWidth gives every tab the same width. Otherwise the width is caption width + 12,
// plus image width + 3 when an image list is set and the tab has an image. For example, a 40-pixel
// caption with 16-pixel images gives 40 + 12 + 16 + 3 = 71.
int TCustomTabControl::TabWidthOf(int Index) const {
    if (tabWidth_ > 0)
        return tabWidth_;
    int w = MeasureText(*this, GetTabCaption(Index)).cx + 12;
    if (images_ && GetTabImage(Index) >= 0)
        w += images_->Width() + 3;
    return w;
}

std::vector<TRect> TCustomTabControl::Layout() const {
    const int count = GetTabCount();
    std::vector<TRect> rects;
    rects.reserve(static_cast<std::size_t>(count));
    const int h = TabHeightOf();
    const bool horizontal = tabPosition_ == tpTop || tabPosition_ == tpBottom;
    const int room = (horizontal ? ClientWidth() : ClientHeight()) - 2;
    int along = 2, line = 0;
    for (int i = 0; i < count; ++i) {
        const int w = TabWidthOf(i);
        if (multiLine_ && along > 2 && along + w > room) {
            along = 2;
            ++line;
        }
        switch (tabPosition_) {
        case tpTop:
            rects.push_back(Bounds(along, 2 + line * h, w, h));
            break;
        case tpBottom:
            rects.push_back(Bounds(along, ClientHeight() - 2 - (line + 1) * h, w, h));
            break;
        case tpLeft:
            rects.push_back(Bounds(2 + line * h, along, h, w));
            break;
        case tpRight:
            rects.push_back(Bounds(ClientWidth() - 2 - (line + 1) * h, along, h, w));
            break;
        }
        along += w;
    }
    return rects;
}

// Counts lines by reading back each rectangle's distance from the tab edge and dividing by the tab
// height, instead of keeping Layout's counter. Example: top tabs with h = 20 and a rect whose Top
// is 42 give offset 40, line index 2, so 3 rows. The bottom and right formulas reduce to line * h
// in the same way. Returns 0 when there are no tabs.
int TCustomTabControl::RowCount() const {
    const auto rects = Layout();
    if (rects.empty())
        return 0;
    const int h = TabHeightOf();
    const bool horizontal = tabPosition_ == tpTop || tabPosition_ == tpBottom;
    int lines = 1;
    for (const TRect& r : rects) {
        const int offset =
            horizontal ? (tabPosition_ == tpTop ? r.Top - 2 : ClientHeight() - 2 - r.Bottom)
                       : (tabPosition_ == tpLeft ? r.Left - 2 : ClientWidth() - 2 - r.Right);
        lines = std::max(lines, offset / h + 1);
    }
    return lines;
}

// Depth of the whole tab strip; 0 with no visible tabs, which makes DisplayRect use a plain
// 4-pixel margin on that side.
int TCustomTabControl::TabsExtent() const {
    return GetTabCount() > 0 ? RowCount() * TabHeightOf() : 0;
}

// Returns an empty rect for out-of-range indexes; otherwise it runs the full layout and picks one
// entry, so calling it once per tab repeats the layout each time.
TRect TCustomTabControl::TabRect(int Index) const {
    if (Index < 0 || Index >= GetTabCount())
        return {};
    return Layout()[static_cast<std::size_t>(Index)];
}

// Returns the first tab whose rectangle contains the point, or -1; edge pixels count only as far
// as TRect::Contains says they do.
int TCustomTabControl::IndexOfTabAt(int X, int Y) const {
    const auto rects = Layout();
    for (std::size_t i = 0; i < rects.size(); ++i)
        if (rects[i].Contains({X, Y}))
            return static_cast<int>(i);
    return -1;
}

// Every side keeps a 4-pixel margin; the tab side is pushed in by the strip depth plus 4. Example:
// top tabs in two rows of 20 give extent 40, edge 44, and the rect (4, 44, w-4, h-4).
TRect TCustomTabControl::DisplayRect() const {
    const int w = ClientWidth(), h = ClientHeight();
    const int extent = TabsExtent();
    const int edge = extent > 0 ? extent + 4 : 4;
    switch (tabPosition_) {
    case tpBottom:
        return Rect(4, 4, w - 4, h - edge);
    case tpLeft:
        return Rect(edge, 4, w - 4, h - 4);
    case tpRight:
        return Rect(4, 4, w - edge, h - 4);
    case tpTop:
    default:
        return Rect(4, edge, w - 4, h - 4);
    }
}

// Ignores the incoming rect and substitutes DisplayRect, so aligned children such as the alClient
// tab sheets fill the page area beside the tabs.
void TCustomTabControl::AdjustClientRect(TRect& Rect) const {
    Rect = DisplayRect();
}

// Common tail of every tab-affecting change: informs a TTabControlPeer if one is attached,
// realigns children because the display rect may have moved, and repaints.
void TCustomTabControl::TabsChanged() {
    if (auto* p = dynamic_cast<TTabControlPeer*>(Peer()))
        p->TabsChanged();
    Realign();
    Invalidate();
}

void TCustomTabControl::SetTabPosition(TTabPosition Value) {
    if (tabPosition_ == Value)
        return;
    tabPosition_ = Value;
    TabsChanged();
}

void TCustomTabControl::SetStyle(TTabStyle Value) {
    if (style_ == Value)
        return;
    style_ = Value;
    TabsChanged();
}

void TCustomTabControl::SetMultiLine(bool Value) {
    if (multiLine_ == Value)
        return;
    multiLine_ = Value;
    TabsChanged();
}

// Negative values are stored as 0, which makes TabHeightOf measure the text instead.
void TCustomTabControl::SetTabHeight(int Value) {
    if (tabHeight_ == Value)
        return;
    tabHeight_ = std::max(0, Value);
    TabsChanged();
}

// As with the height, 0 means each tab is sized from its caption and image.
void TCustomTabControl::SetTabWidth(int Value) {
    if (tabWidth_ == Value)
        return;
    tabWidth_ = std::max(0, Value);
    TabsChanged();
}

void TCustomTabControl::SetOwnerDraw(bool Value) {
    if (ownerDraw_ == Value)
        return;
    ownerDraw_ = Value;
    TabsChanged();
}

// Reassigning the same list still relays out the tabs, because ReferImages returns silently and
// TabsChanged runs regardless.
void TCustomTabControl::SetImages(TCustomImageList* Value) {
    ReferImages(*this, images_, Value);
    TabsChanged();
}

// The base is notified first, then images_ is cleared if it is the list being removed.
void TCustomTabControl::Notification(TComponent* AComponent, TOperation Operation) {
    TCustomControl::Notification(AComponent, Operation);
    DropImages(images_, AComponent, Operation);
}

// Starts at true and returns whatever OnChanging leaves in the flag, so a handler vetoes a tab
// switch by setting it false.
bool TCustomTabControl::CanChange() {
    bool allow = true;
    CallEvent(OnChanging, this, allow);
    return allow;
}

void TCustomTabControl::Change() {
    CallEvent(OnChange, this);
}

// Owner-draw hook; without a handler the tab is filled with the brush Paint prepared, which is set
// to the control colour in owner-draw mode.
void TCustomTabControl::DrawTab(int TabIndex, const TRect& Rect, bool Active) {
    if (OnDrawTab)
        OnDrawTab(this, TabIndex, Rect, Active);
    else
        Canvas()->FillRect(Rect);
}

// The active tab in tsTabs style is drawn 2 pixels larger on every side. Owner-draw mode sets font
// and brush and hands each tab to DrawTab. The default path fills with clBtnFace, draws the image
// 4 pixels from the left and centred vertically, moves the text area right by image width + 3, and
// centres the caption on one line.
void TCustomTabControl::Paint() {
    TCanvas& canvas = *Canvas();
    const auto rects = Layout();
    const int current = GetTabIndex();
    for (std::size_t i = 0; i < rects.size(); ++i) {
        const int index = static_cast<int>(i);
        const bool active = index == current;
        TRect r = rects[i];
        if (active && style_ == tsTabs)
            r = InflateRect(r, 2, 2);
        canvas.Font()->Assign(Font());
        if (ownerDraw_) {
            canvas.Brush()->SetColor(Color());
            DrawTab(index, r, active);
            continue;
        }
        canvas.Brush()->SetColor(clBtnFace);
        canvas.FillRect(r);
        TRect textRect = r;
        if (images_ && GetTabImage(index) >= 0) {
            images_->Draw(&canvas, r.Left + 4, r.Top + (r.Height() - images_->Height()) / 2,
                          GetTabImage(index), Enabled());
            textRect.Left += images_->Width() + 3;
        }
        canvas.DrawText(GetTabCaption(index), textRect, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
}

// A single left click on a tab other than the current one is passed to TabClicked, which decides
// whether to switch; double clicks and clicks off the tabs only reach the base handler, which
// always runs.
void TCustomTabControl::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    if (Button == mbLeft && !Shift.Contains(ssDouble)) {
        const int index = IndexOfTabAt(X, Y);
        if (index >= 0 && index != GetTabIndex())
            TabClicked(index);
    }
    TCustomControl::MouseDown(Button, Shift, X, Y);
}

// ==== TTabSheet =======================================================================

TTabSheet::TTabSheet(TComponent* AOwner) : TCustomControl(AOwner) {
    // Sheets fill their parent's display area and start hidden through the base setter; the page
    // control shows a sheet with ShowPage when it becomes active.
    SetAlign(alClient);
    TCustomControl::SetVisible(false);
}

// RemovePage clears pageControl_, so whichever of BeforeDestruction or the destructor runs first
// does the unhooking and the other finds null.
TTabSheet::~TTabSheet() {
    if (pageControl_)
        pageControl_->RemovePage(this);
}

void TTabSheet::BeforeDestruction() {
    if (pageControl_)
        pageControl_->RemovePage(this);
    TCustomControl::BeforeDestruction();
}

// Leaves the old control first, which may activate another page there. Reparents through the base
// class so the SetParent override below is not re-entered, then registers with the new control,
// which appends the sheet at the end. pageControl_ itself is set by InsertPage and cleared by
// RemovePage, not here.
void TTabSheet::SetPageControl(TPageControl* Value) {
    if (pageControl_ == Value)
        return;
    if (pageControl_)
        pageControl_->RemovePage(this);
    TCustomControl::SetParent(Value);
    if (Value)
        Value->InsertPage(this);
}

// Parenting to a page control is routed through SetPageControl so the page list stays in step; any
// other parent first detaches the sheet from its current page control.
void TTabSheet::SetParent(TWinControl* AParent) {
    if (auto* pc = dynamic_cast<TPageControl*>(AParent)) {
        SetPageControl(pc);
        return;
    }
    if (pageControl_)
        pageControl_->RemovePage(this);
    TCustomControl::SetParent(AParent);
}

// Position in the owner's pages_, counting sheets whose tabs are hidden; -1 when the sheet has no
// page control.
int TTabSheet::PageIndex() const {
    if (!pageControl_)
        return -1;
    const auto& pages = pageControl_->pages_;
    return static_cast<int>(std::find(pages.begin(), pages.end(), this) - pages.begin());
}

// Unowned sheets and out-of-range targets are silently ignored. Moving index 0 to 2 in [A,B,C,D]
// erases to [B,C,D], then inserts at 2 to give [B,C,A,D], so A lands exactly at the requested
// index.
void TTabSheet::SetPageIndex(int Value) {
    if (!pageControl_ || Value < 0 || Value >= pageControl_->PageCount())
        return;
    auto& pages = pageControl_->pages_;
    const int from = PageIndex();
    if (from == Value)
        return;
    pages.erase(pages.begin() + from);
    pages.insert(pages.begin() + Value, this);
    pageControl_->PagesChanged();
}

// Counts only tab-visible sheets before this one. Example: A (visible), B (hidden), C (visible)
// gives C tab index 1 but page index 2. Returns -1 when this sheet's own tab is hidden.
int TTabSheet::TabIndex() const {
    if (!pageControl_ || !tabVisible_)
        return -1;
    int index = 0;
    for (const TTabSheet* page : pageControl_->pages_) {
        if (page == this)
            return index;
        if (page->tabVisible_)
            ++index;
    }
    return -1;
}

void TTabSheet::SetTabVisible(bool Value) {
    if (tabVisible_ == Value)
        return;
    // Read before the flag flips because a hidden sheet then reports -1, and the page control
    // needs the old slot to choose a neighbour.
    const int oldTabIndex = TabIndex();
    tabVisible_ = Value;
    if (pageControl_)
        pageControl_->TabVisibilityChanged(this, oldTabIndex);
}

void TTabSheet::SetImageIndex(int Value) {
    if (imageIndex_ == Value)
        return;
    imageIndex_ = Value;
    if (pageControl_)
        pageControl_->TabsChanged();
}

// No event fires when visibility already matches, so showing an already-visible sheet does not
// raise OnShow again.
void TTabSheet::ShowPage(bool Value) {
    if (Visible() == Value)
        return;
    TCustomControl::SetVisible(Value);
    CallEvent(Value ? OnShow : OnHide, this);
}

void TTabSheet::WndProc(TMessage& Message) {
    // Caption edits arrive as CM_TEXTCHANGED; after base handling the tabs are laid out again
    // because tab widths depend on captions.
    TCustomControl::WndProc(Message);
    if (Message.Msg == CM_TEXTCHANGED && pageControl_)
        pageControl_->TabsChanged();
}

// ==== TPageControl ====================================================================

TPageControl::TPageControl(TComponent* AOwner) : TCustomTabControl(AOwner) {}

// Only the sheets' back-pointers are cleared, so sheets destroyed afterwards do not call
// RemovePage on a dying control.
TPageControl::~TPageControl() {
    for (TTabSheet* page : pages_)
        page->pageControl_ = nullptr;
}

void TPageControl::BeforeDestruction() {
    for (TTabSheet* page : pages_)
        page->pageControl_ = nullptr;
    pages_.clear();
    activePage_ = nullptr;
    TCustomTabControl::BeforeDestruction();
}

// Throws EListError for out-of-range indexes, unlike SetActivePageIndex, which treats them as "no
// page".
TTabSheet* TPageControl::Pages(int Index) const {
    if (Index < 0 || Index >= PageCount())
        ListIndexError(Index);
    return pages_[static_cast<std::size_t>(Index)];
}

void TPageControl::PagesChanged() {
    TabsChanged();
}

// Appends the sheet, claims it, and hides it unless it is already active. If the control has no
// active page and the sheet's tab is visible, the sheet becomes active, so the first sheet added
// with a visible tab is shown. Force skips the focus veto in ChangeActivePage.
void TPageControl::InsertPage(TTabSheet* Page) {
    pages_.push_back(Page);
    Page->pageControl_ = this;
    if (Page != activePage_ && Page->Visible())
        Page->TCustomControl::SetVisible(false);
    if (!activePage_ && Page->TabVisible())
        ChangeActivePage(Page, true);
    PagesChanged();
}

// Unknown sheets are ignored. For the active sheet, the successor is looked up before erasing
// because FindNextPage needs the sheet still in the list to know where to start. If the only
// candidate is the sheet itself, no page stays active. ChangeActivePage hides the removed sheet
// while its pageControl_ still points here.
void TPageControl::RemovePage(TTabSheet* Page) {
    const auto it = std::find(pages_.begin(), pages_.end(), Page);
    if (it == pages_.end())
        return;
    TTabSheet* next = nullptr;
    const bool wasActive = Page == activePage_;
    if (wasActive) {
        next = FindNextPage(Page, true, true);
        if (next == Page)
            next = nullptr;
    }
    pages_.erase(it);
    if (wasActive)
        ChangeActivePage(next, true);
    Page->pageControl_ = nullptr;
    PagesChanged();
}

// Hiding the active sheet's tab activates the tab that now fills its old slot, or the new last
// tab. Example: tabs A, B, C with B active at 1: hiding B leaves two tabs and min(1, 1) = 1 picks
// C. Hiding C at 2 gives min(2, 1) = 1, which picks B. Hiding the only tab gives -1 and no page.
// Making a tab visible while nothing is active activates that sheet.
void TPageControl::TabVisibilityChanged(TTabSheet* Page, int OldTabIndex) {
    if (!Page->TabVisible()) {
        if (Page == activePage_ && OldTabIndex >= 0) {
            const int index = std::min(OldTabIndex, GetTabCount() - 1);
            ChangeActivePage(index >= 0 ? PageOfTab(index) : nullptr, true);
        }
    } else if (!activePage_) {
        ChangeActivePage(Page, true);
    }
    TabsChanged();
}

// Selecting the current page succeeds with no work. If focus sat inside the old page, focus first
// moves to the control itself; when not forced and focus is still inside the old page, the switch
// is refused with false. The new page is shown before the old one is hidden, and the peer and
// display are then updated.
bool TPageControl::ChangeActivePage(TTabSheet* Page, bool Force) {
    if (Page == activePage_)
        return true;
    TCustomForm* form = GetParentForm(this);
    auto focusOn = [&](const TTabSheet* page) {
        return form && page && form->ActiveControl() &&
               page->ContainsControl(form->ActiveControl());
    };
    const bool focusWasOnOld = focusOn(activePage_);
    if (focusWasOnOld) {
        if (CanFocus())
            SetFocus();
        if (!Force && focusOn(activePage_))
            return false;
    }
    TTabSheet* old = activePage_;
    activePage_ = Page;
    if (Page)
        Page->ShowPage(true);
    if (old)
        old->ShowPage(false);
    // focusWasOnOld is true only when form is non-null, which covers the dereference here. If
    // focus was parked on the control, it is handed to the control FindNextControl returns for the
    // new page.
    if (focusWasOnOld && Page && form->ActiveControl() == this)
        if (TWinControl* first = Page->FindNextControl(nullptr, true, true, false))
            first->SetFocus();
    if (auto* p = dynamic_cast<TTabControlPeer*>(Peer()))
        p->TabIndexChanged();
    Invalidate();
    return true;
}

// Sheets that belong to another control, or to none, are rejected; nullptr is accepted and clears
// the active page.
void TPageControl::SetActivePage(TTabSheet* Value) {
    if (Value && Value->pageControl_ != this)
        return;
    ChangeActivePage(Value);
}

// Page index, which counts hidden-tab sheets, unlike GetTabIndex.
int TPageControl::ActivePageIndex() const {
    return activePage_ ? activePage_->PageIndex() : -1;
}

// Out-of-range values become nullptr, which deactivates every page instead of throwing.
void TPageControl::SetActivePageIndex(int Value) {
    SetActivePage(Value >= 0 && Value < PageCount() ? pages_[static_cast<std::size_t>(Value)]
                                                    : nullptr);
}

// -1 clears the selection, other out-of-range values are ignored, and valid tab numbers are
// translated through PageOfTab so hidden-tab sheets are skipped.
void TPageControl::SetTabIndex(int Value) {
    if (Value < -1 || Value >= GetTabCount())
        return;
    SetActivePage(Value < 0 ? nullptr : PageOfTab(Value));
}

// The post-decrement runs only on tab-visible sheets because of short-circuiting. Example:
// TabIndex 1 over A (visible), B (hidden), C (visible): A sees 1 and leaves 0, B is skipped, and C
// sees 0 and is returned.
TTabSheet* TPageControl::PageOfTab(int TabIndex) const {
    if (TabIndex < 0)
        return nullptr;
    for (TTabSheet* page : pages_)
        if (page->TabVisible() && TabIndex-- == 0)
            return page;
    return nullptr;
}

// Counts only sheets with visible tabs; this is the count Layout and the tab-index methods work
// against.
int TPageControl::GetTabCount() const {
    return static_cast<int>(std::count_if(pages_.begin(), pages_.end(),
                                          [](const TTabSheet* p) { return p->TabVisible(); }));
}

// An index with no matching sheet yields an empty caption, as GetTabImage below yields -1.
AnsiString TPageControl::GetTabCaption(int Index) const {
    const TTabSheet* page = PageOfTab(Index);
    return page ? page->Caption() : AnsiString();
}

int TPageControl::GetTabImage(int Index) const {
    const TTabSheet* page = PageOfTab(Index);
    return page ? page->ImageIndex() : -1;
}

int TPageControl::GetTabIndex() const {
    return activePage_ ? activePage_->TabIndex() : -1;
}

// Circular search that starts just past CurPage. A CurPage not in the list (such as null) starts
// so that the first step lands on index 0 when going forward or on the last page when going
// backward. Example with 3 pages: forward sets start = 2 and i = 0; backward sets start = 0 and i
// = 2. CurPage itself is visited last, so it is returned when it is the only match.
TTabSheet* TPageControl::FindNextPage(TTabSheet* CurPage, bool GoForward,
                                      bool CheckTabVisible) const {
    const int count = PageCount();
    if (count == 0)
        return nullptr;
    int start = static_cast<int>(std::find(pages_.begin(), pages_.end(), CurPage) - pages_.begin());
    if (start == count)
        start = GoForward ? count - 1 : 0;
    int i = start;
    do {
        if (GoForward)
            i = (i + 1) % count;
        else
            i = (i == 0 ? count : i) - 1;
        TTabSheet* page = pages_[static_cast<std::size_t>(i)];
        if (!CheckTabVisible || page->TabVisible())
            return page;
    } while (i != start);
    return nullptr;
}

// Behaves like a user choice: OnChanging is consulted, the switch is not forced, and OnChange
// fires only when the switch actually happened.
void TPageControl::SelectNextPage(bool GoForward, bool CheckTabVisible) {
    TTabSheet* page = FindNextPage(activePage_, GoForward, CheckTabVisible);
    if (page && page != activePage_ && CanChange() && ChangeActivePage(page))
        Change();
}

// Same sequence as SelectNextPage for a clicked tab number; clicks on the current page do nothing.
void TPageControl::TabClicked(int Index) {
    TTabSheet* page = PageOfTab(Index);
    if (page && page != activePage_ && CanChange() && ChangeActivePage(page))
        Change();
}

// Ctrl+Tab, arriving as CM_DIALOGKEY with VK_TAB, cycles pages while focus is on the control or
// inside it; Shift reverses the direction. The message gets Result 1 and skips the base handler;
// everything else falls through.
void TPageControl::WndProc(TMessage& Message) {
    if (Message.Msg == CM_DIALOGKEY && Message.WParam == VK_TAB) {
        const TShiftState shift = KeyboardShiftState();
        const TCustomForm* form = GetParentForm(this);
        const bool inside =
            Focused() || (form && form->ActiveControl() && ContainsControl(form->ActiveControl()));
        if (shift.Contains(ssCtrl) && inside) {
            SelectNextPage(!shift.Contains(ssShift));
            Message.Result = 1;
            return;
        }
    }
    TCustomTabControl::WndProc(Message);
}

// ==== TToolButton =====================================================================

TToolButton::TToolButton(TComponent* AOwner) : TGraphicControl(AOwner) {
    // Default button size is 23 by 22.
    SetBounds(0, 0, 23, 22);
}

// Same unhooking as tab sheets: RemoveButton clears toolBar_, so only the first of the two
// teardown paths does work.
TToolButton::~TToolButton() {
    if (toolBar_)
        toolBar_->RemoveButton(this);
}

void TToolButton::BeforeDestruction() {
    if (toolBar_)
        toolBar_->RemoveButton(this);
    TGraphicControl::BeforeDestruction();
}

// Position in the toolbar's buttons_ order, or -1 without a toolbar.
int TToolButton::Index() const {
    if (!toolBar_)
        return -1;
    const auto& buttons = toolBar_->buttons_;
    return static_cast<int>(std::find(buttons.begin(), buttons.end(), this) - buttons.begin());
}

// Leaves the old toolbar before reparenting, then joins a new one; InsertButton sets toolBar_, so
// reparenting to the same toolbar neither removes nor reinserts the button.
void TToolButton::SetParent(TWinControl* AParent) {
    if (toolBar_ && toolBar_ != AParent)
        toolBar_->RemoveButton(this);
    TGraphicControl::SetParent(AParent);
    if (auto* bar = dynamic_cast<TToolBar*>(AParent); bar && toolBar_ != bar)
        bar->InsertButton(this);
}

void TToolButton::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
    // The move test uses the old position, so it must run before the base call updates it.
    const bool moved = ALeft != Left() || ATop != Top();
    TGraphicControl::SetBounds(ALeft, ATop, AWidth, AHeight);
    // A move from outside the toolbar's own layout pass, and not during loading, reorders the
    // button by its new Left. The layingOut_ check stops LayoutButtons' own SetBounds calls from
    // recursing here. When nothing moved, a separator or divider relays out because its width is
    // its extent.
    if (moved && toolBar_ && !toolBar_->layingOut_ && !InLoading())
        toolBar_->ReorderButton(this, ALeft, ATop);
    else if (toolBar_ && !toolBar_->layingOut_ && !InLoading() &&
             (style_ == tbsSeparator || style_ == tbsDivider))
        toolBar_->LayoutButtons();
}

// Central repaint point for button state: informs a TToolButtonPeer if one is attached, then
// invalidates.
void TToolButton::StateChanged() {
    if (auto* p = dynamic_cast<TToolButtonPeer*>(Peer()))
        p->StateChanged();
    Invalidate();
}

void TToolButton::SetStyle(TToolButtonStyle Value) {
    if (style_ == Value)
        return;
    style_ = Value;
    // Separators and dividers take an 8-pixel width, except while loading, when the streamed width
    // is kept; the toolbar relays out because extent depends on style.
    if ((Value == tbsSeparator || Value == tbsDivider) && !InLoading())
        SetWidth(8);
    StateChanged();
    if (toolBar_)
        toolBar_->LayoutButtons();
}

void TToolButton::SetImageIndex(int Value) {
    if (imageIndex_ == Value)
        return;
    imageIndex_ = Value;
    StateChanged();
}

void TToolButton::SetDown(bool Value) {
    if (down_ == Value)
        return;
    down_ = Value;
    // Pressing a button down releases the rest of its group before the state is pushed out.
    if (Value)
        UpdateGroup();
    StateChanged();
}

// A group is a run of adjacent grouped tbsCheck buttons. The walk goes outward both ways,
// releasing down buttons, and stops at the first button that is not a grouped check, so [G1, G2,
// separator, G3] pressed at G1 releases G2 but not G3. Released buttons bypass SetDown, so this
// never re-enters UpdateGroup.
void TToolButton::UpdateGroup() {
    if (!toolBar_ || !grouped_ || style_ != tbsCheck)
        return;
    const auto& buttons = toolBar_->buttons_;
    const int index = Index();
    auto release = [&](int i) {
        TToolButton* b = buttons[static_cast<std::size_t>(i)];
        if (!b->grouped_ || b->style_ != tbsCheck)
            return false;
        if (b->down_) {
            b->down_ = false;
            b->StateChanged();
        }
        return true;
    };
    for (int i = index - 1; i >= 0 && release(i); --i) {
    }
    for (int i = index + 1; i < static_cast<int>(buttons.size()) && release(i); ++i) {
    }
}

void TToolButton::SetIndeterminate(bool Value) {
    if (indeterminate_ == Value)
        return;
    indeterminate_ = Value;
    StateChanged();
}

void TToolButton::SetMarked(bool Value) {
    if (marked_ == Value)
        return;
    marked_ = Value;
    StateChanged();
}

// Swaps free-notification registration the same way ReferImages does, so Notification can clear
// the field when the menu is destroyed.
void TToolButton::SetDropdownMenu(TPopupMenu* Value) {
    if (dropdownMenu_ == Value)
        return;
    if (dropdownMenu_)
        dropdownMenu_->RemoveFreeNotification(this);
    dropdownMenu_ = Value;
    if (Value)
        Value->FreeNotification(this);
}

// Each assignment, including the same item again, copies caption, checked state, enabled, hint,
// image index and visibility onto the button. Registration is added only for a new item, and the
// old item is unregistered only when it differs. Assigning nullptr keeps the button's current
// state and just drops the link.
void TToolButton::SetMenuItem(TMenuItem* Value) {
    if (Value) {
        if (menuItem_ != Value)
            Value->FreeNotification(this);
        SetCaption(Value->Caption());
        SetDown(Value->Checked());
        SetEnabled(Value->Enabled());
        SetHint(Value->Hint());
        SetImageIndex(Value->ImageIndex());
        SetVisible(Value->Visible());
    }
    if (menuItem_ && menuItem_ != Value)
        menuItem_->RemoveFreeNotification(this);
    menuItem_ = Value;
}

// Forgets the drop-down menu or linked menu item when that component is being removed.
void TToolButton::Notification(TComponent* AComponent, TOperation Operation) {
    TGraphicControl::Notification(AComponent, Operation);
    if (Operation != opRemove)
        return;
    if (AComponent == dropdownMenu_)
        dropdownMenu_ = nullptr;
    if (AComponent == menuItem_)
        menuItem_ = nullptr;
}

// Pops the menu at the button's bottom-left corner in screen coordinates; returns false and does
// nothing when no menu is set.
bool TToolButton::CheckMenuDropdown() {
    if (!dropdownMenu_)
        return false;
    const TPoint p = ClientToScreen({0, Height()});
    dropdownMenu_->SetPopupComponent(this);
    dropdownMenu_->Popup(p.X, p.Y);
    return true;
}

// Disabled buttons, buttons on a disabled toolbar, separators and dividers ignore clicks. A check
// button that is up goes down; one that is down comes up only when it is ungrouped or AllowAllUp
// is set. An OnClick handler takes priority; without one the linked menu item is clicked.
void TToolButton::Click() {
    if (!Enabled() || (toolBar_ && !toolBar_->Enabled()))
        return;
    if (style_ == tbsSeparator || style_ == tbsDivider)
        return;
    if (style_ == tbsCheck) {
        if (!down_)
            SetDown(true);
        else if (!grouped_ || allowAllUp_)
            SetDown(false);
    }
    if (OnClick)
        TGraphicControl::Click();
    else if (menuItem_)
        menuItem_->Click();
}

void TToolButton::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    // Reset on every press so a stale flag never swallows a later release.
    arrowPressed_ = false;
    // A left press in the rightmost DropDownWidth pixels of an enabled drop-down button opens the
    // menu and flags the press, so WndProc consumes the matching button release.
    if (Button == mbLeft && style_ == tbsDropDown && X >= Width() - DropDownWidth && Enabled() &&
        (!toolBar_ || toolBar_->Enabled())) {
        arrowPressed_ = true;
        CheckMenuDropdown();
    }
    TGraphicControl::MouseDown(Button, Shift, X, Y);
}

void TToolButton::WndProc(TMessage& Message) {
    if (Message.Msg == WM_LBUTTONUP && arrowPressed_) {
        // The arrow's press popped the menu up; releasing it runs no command.
        arrowPressed_ = false;
        // MouseUp still runs, with coordinates unpacked from LParam as signed words, so mouse-up
        // handling sees the release even though the base message path is skipped.
        MouseUp(mbLeft, KeysToShiftState(Message.WParam), LoWordSigned(Message.LParam),
                HiWordSigned(Message.LParam));
        return;
    }
    TGraphicControl::WndProc(Message);
    // A visibility change relays out the toolbar, because hidden buttons take no space; a text
    // change repaints through StateChanged.
    if (Message.Msg == CM_VISIBLECHANGED && toolBar_)
        toolBar_->LayoutButtons();
    if (Message.Msg == CM_TEXTCHANGED)
        StateChanged();
}

// Paint decisions, in order: a divider is a centred vertical line in clBtnShadow, and a separator
// draws nothing. A down button gets a shadow frame. The image comes from DisabledImages when the
// button is disabled and that list is set, and is drawn 3 pixels from the top, centred within the
// face. Captions are bottom-centred, in clGrayText when disabled.
void TToolButton::Paint() {
    TCanvas& canvas = *Canvas();
    const TRect r = ClientRect();
    if (style_ == tbsDivider) {
        canvas.Pen()->SetColor(clBtnShadow);
        canvas.MoveTo(r.Width() / 2, 0);
        canvas.LineTo(r.Width() / 2, r.Height());
        return;
    }
    if (style_ == tbsSeparator)
        return;
    const bool enabled = Enabled() && (!toolBar_ || toolBar_->Enabled());
    if (down_) {
        canvas.Brush()->SetColor(clBtnShadow);
        canvas.FrameRect(r);
    }
    if (toolBar_ && imageIndex_ >= 0) {
        TCustomImageList* images = toolBar_->Images();
        if (!enabled && toolBar_->DisabledImages())
            images = toolBar_->DisabledImages();
        if (images) {
            // The face excludes the arrow strip of drop-down buttons. Example: a 23-pixel face
            // with 16-pixel images puts the image at x = (23 - 16) / 2 = 3.
            const int face = style_ == tbsDropDown ? r.Width() - DropDownWidth : r.Width();
            // The enabled flag is forced true when drawing from DisabledImages, so only the normal
            // list is drawn in its disabled form.
            images->Draw(&canvas, (face - images->Width()) / 2, 3, imageIndex_,
                         enabled || images == toolBar_->DisabledImages());
        }
    }
    if (toolBar_ && toolBar_->ShowCaptions()) {
        canvas.Brush()->SetStyle(bsClear);
        if (!enabled)
            canvas.Font()->SetColor(clGrayText);
        const int y = r.Height() - canvas.TextHeight(Caption()) - 2;
        canvas.TextOut((r.Width() - canvas.TextWidth(Caption())) / 2, y, Caption());
    }
}

// ==== TToolBar ========================================================================

TToolBar::TToolBar(TComponent* AOwner) : TCustomControl(AOwner) {
    // Toolbars default to the button face colour, 150 by 29 pixels, docked at the top.
    SetColor(clBtnFace);
    SetBounds(0, 0, 150, 29);
    SetAlign(alTop);
}

// Only the buttons' back-pointers are cleared here, so later button teardown does not call
// RemoveButton on this toolbar.
TToolBar::~TToolBar() {
    for (TToolButton* b : buttons_)
        b->toolBar_ = nullptr;
}

void TToolBar::BeforeDestruction() {
    for (TToolButton* b : buttons_)
        b->toolBar_ = nullptr;
    buttons_.clear();
    TCustomControl::BeforeDestruction();
}

// Throws EListError for out-of-range indexes.
TToolButton* TToolBar::Buttons(int Index) const {
    if (Index < 0 || Index >= ButtonCount())
        ListIndexError(Index);
    return buttons_[static_cast<std::size_t>(Index)];
}

// Informs a TToolBarPeer if one is attached and repaints; the setters call it after any relayout.
void TToolBar::ButtonsChanged() {
    if (auto* p = dynamic_cast<TToolBarPeer*>(Peer()))
        p->ButtonsChanged();
    Invalidate();
}

// Insertion slot for Button at ALeft among the other buttons: the index of the first visible
// button whose Left is at or after ALeft. Hidden buttons are counted but never chosen. Example:
// others at 0, 23, 46 and ALeft 30 give 2; an ALeft past all of them gives the end.
int TToolBar::IndexAt(const TToolButton* Button, int ALeft) const {
    int index = 0;
    for (const TToolButton* b : buttons_) {
        if (b == Button)
            continue;
        if (b->Visible() && ALeft <= b->Left())
            return index;
        ++index;
    }
    return index;
}

// While either side is loading, the button is appended in stream order and Loaded sorts later;
// otherwise it is inserted by its Left position.
void TToolBar::InsertButton(TToolButton* Button) {
    Button->toolBar_ = this;
    if (ComponentState().Contains(csLoading) || Button->ComponentState().Contains(csLoading))
        buttons_.push_back(Button);
    else
        buttons_.insert(buttons_.begin() + IndexAt(Button, Button->Left()), Button);
    LayoutButtons();
    ButtonsChanged();
}

// Unknown buttons are ignored; the relayout closes the gap the button leaves.
void TToolBar::RemoveButton(TToolButton* Button) {
    const auto it = std::find(buttons_.begin(), buttons_.end(), Button);
    if (it == buttons_.end())
        return;
    buttons_.erase(it);
    Button->toolBar_ = nullptr;
    LayoutButtons();
    ButtonsChanged();
}

// IndexAt skips Button anyway, so the slot comes out the same whether it is computed before or
// after the erase; the top coordinate is unused.
void TToolBar::ReorderButton(TToolButton* Button, int ALeft, int) {
    const auto it = std::find(buttons_.begin(), buttons_.end(), Button);
    if (it == buttons_.end())
        return;
    buttons_.erase(it);
    buttons_.insert(buttons_.begin() + IndexAt(Button, ALeft), Button);
    LayoutButtons();
    ButtonsChanged();
}

// Separators and dividers keep their own width, drop-down buttons add the arrow strip to
// ButtonWidth, and other styles use ButtonWidth.
int TToolBar::ButtonExtent(const TToolButton* Button) const {
    switch (Button->Style()) {
    case tbsSeparator:
    case tbsDivider:
        return Button->Width();
    case tbsDropDown:
        return buttonWidth_ + TToolButton::DropDownWidth;
    default:
        return buttonWidth_;
    }
}

// Packs visible buttons left to right from Indent on one row at y 0, each ButtonHeight tall;
// widths 23, 8, 23 with indent 0 give lefts 0, 23, 31. Skipped during loading and when re-entered.
void TToolBar::LayoutButtons() {
    if (InLoading() || layingOut_)
        return;
    // The guard clears layingOut_ even if an exception escapes, which keeps TToolButton::SetBounds
    // from reordering buttons during this pass.
    struct TGuard {
        bool& flag;
        explicit TGuard(bool& f) : flag(f) { flag = true; }
        ~TGuard() { flag = false; }
    } guard(layingOut_);
    int x = indent_;
    for (TToolButton* b : buttons_) {
        if (!b->Visible())
            continue;
        const int w = ButtonExtent(b);
        b->SetBounds(x, 0, w, buttonHeight_);
        x += w;
    }
    // AutoSize fits the bar's height to the button height plus the top and bottom edge insets.
    if (autoSize_) {
        const TRect insets = NonClientInsets();
        SetHeight(buttonHeight_ + insets.Top + insets.Bottom);
    }
}

// Buttons were appended in stream order while loading; the stable sort by Left keeps stream order
// among equal Lefts before the first real layout.
void TToolBar::Loaded() {
    TCustomControl::Loaded();
    std::stable_sort(
        buttons_.begin(), buttons_.end(),
        [](const TToolButton* a, const TToolButton* b) { return a->Left() < b->Left(); });
    LayoutButtons();
    ButtonsChanged();
}

// Each side listed in EdgeBorders gets 1 pixel for each edge style that is not esNone. Example:
// borders top and bottom, with neither style esNone, give (0, 2, 0, 2).
TRect TToolBar::NonClientInsets() const {
    const int edge = (edgeInner_ != esNone ? 1 : 0) + (edgeOuter_ != esNone ? 1 : 0);
    auto side = [&](TEdgeBorder b) { return edgeBorders_.Contains(b) ? edge : 0; };
    return {side(ebLeft), side(ebTop), side(ebRight), side(ebBottom)};
}

// Negative sizes are stored as 0; the size setters below do the same.
void TToolBar::SetButtonWidth(int Value) {
    if (buttonWidth_ == Value)
        return;
    buttonWidth_ = std::max(0, Value);
    LayoutButtons();
    ButtonsChanged();
}

void TToolBar::SetButtonHeight(int Value) {
    if (buttonHeight_ == Value)
        return;
    buttonHeight_ = std::max(0, Value);
    LayoutButtons();
    ButtonsChanged();
}

void TToolBar::SetIndent(int Value) {
    if (indent_ == Value)
        return;
    indent_ = std::max(0, Value);
    LayoutButtons();
    ButtonsChanged();
}

void TToolBar::SetImages(TCustomImageList* Value) {
    ReferImages(*this, images_, Value);
    ButtonsChanged();
}

void TToolBar::SetDisabledImages(TCustomImageList* Value) {
    ReferImages(*this, disabledImages_, Value);
    ButtonsChanged();
}

// No repaint follows, since Paint never reads the hot image list.
void TToolBar::SetHotImages(TCustomImageList* Value) {
    ReferImages(*this, hotImages_, Value);
}

void TToolBar::SetShowCaptions(bool Value) {
    if (showCaptions_ == Value)
        return;
    showCaptions_ = Value;
    ButtonsChanged();
}

void TToolBar::SetFlat(bool Value) {
    if (flat_ == Value)
        return;
    flat_ = Value;
    ButtonsChanged();
}

void TToolBar::SetList(bool Value) {
    if (list_ == Value)
        return;
    list_ = Value;
    ButtonsChanged();
}

void TToolBar::SetAutoSize(bool Value) {
    if (autoSize_ == Value)
        return;
    // The relayout applies or stops applying the automatic height.
    autoSize_ = Value;
    LayoutButtons();
}

// There is no equality check, so every assignment realigns and repaints.
void TToolBar::SetEdgeBorders(TEdgeBorders Value) {
    edgeBorders_ = Value;
    Realign();
    Invalidate();
}

void TToolBar::SetEdgeInner(TEdgeStyle Value) {
    edgeInner_ = Value;
    Invalidate();
}

void TToolBar::SetEdgeOuter(TEdgeStyle Value) {
    edgeOuter_ = Value;
    Invalidate();
}

void TToolBar::Notification(TComponent* AComponent, TOperation Operation) {
    TCustomControl::Notification(AComponent, Operation);
    DropImages(images_, AComponent, Operation);
    DropImages(disabledImages_, AComponent, Operation);
    DropImages(hotImages_, AComponent, Operation);
}

// ==== Status bars =====================================================================

TStatusPanel::TStatusPanel(TCollection* Collection) : TCollectionItem(Collection) {}

// Text, alignment, style and bevel changes pass false to Changed; width changes pass true.
void TStatusPanel::SetText(const AnsiString& Value) {
    if (text_ == Value)
        return;
    text_ = Value;
    Changed(false);
}

void TStatusPanel::SetWidth(int Value) {
    if (width_ == Value)
        return;
    width_ = Value;
    Changed(true);
}

void TStatusPanel::SetAlignment(TAlignment Value) {
    if (alignment_ == Value)
        return;
    alignment_ = Value;
    Changed(false);
}

void TStatusPanel::SetStyle(TStatusPanelStyle Value) {
    if (style_ == Value)
        return;
    style_ = Value;
    Changed(false);
}

void TStatusPanel::SetBevel(TStatusPanelBevel Value) {
    if (bevel_ == Value)
        return;
    bevel_ = Value;
    Changed(false);
}

// Copies all five fields from another panel and raises a single change; any other source goes to
// the base Assign.
void TStatusPanel::Assign(TPersistent* Source) {
    auto* panel = dynamic_cast<TStatusPanel*>(Source);
    if (!panel) {
        TCollectionItem::Assign(Source);
        return;
    }
    text_ = panel->text_;
    width_ = panel->width_;
    alignment_ = panel->alignment_;
    style_ = panel->style_;
    bevel_ = panel->bevel_;
    Changed(true);
}

// Panels with empty text fall back to the base display name.
AnsiString TStatusPanel::DisplayName() const {
    return text_.empty() ? TCollectionItem::DisplayName() : text_;
}

// The collection creates TStatusPanel items and keeps a back-pointer to its bar, which GetOwner
// returns.
TStatusPanels::TStatusPanels(TStatusBar* StatusBar)
    : TCollection(TStatusPanel::StaticClass()), statusBar_(StatusBar) {}

TPersistent* TStatusPanels::GetOwner() const {
    return statusBar_;
}

// Any collection update, whichever item it names, makes the bar refresh; a collection without a
// bar does nothing.
void TStatusPanels::Update(TCollectionItem*) {
    if (statusBar_)
        statusBar_->PanelsChanged();
}

TStatusBar::TStatusBar(TComponent* AOwner)
    : TCustomControl(AOwner), panels_(New<TStatusPanels>(this)) {
    SetColor(clBtnFace);
    SetBounds(0, 0, 150, 19);
    SetAlign(alBottom);
}

TStatusBar::~TStatusBar() = default;

// Informs a TStatusBarPeer if one is attached, then repaints.
void TStatusBar::PanelsChanged() {
    if (auto* p = dynamic_cast<TStatusBarPeer*>(Peer()))
        p->PanelsChanged();
    Invalidate();
}

void TStatusBar::SetSimplePanel(bool Value) {
    if (simplePanel_ == Value)
        return;
    simplePanel_ = Value;
    PanelsChanged();
}

void TStatusBar::SetSimpleText(const AnsiString& Value) {
    if (simpleText_ == Value)
        return;
    simpleText_ = Value;
    PanelsChanged();
}

// Panels sit side by side from x 0, each as wide as its Width. The last one stretches to the
// client width but never gets a negative width. Example: widths 50, 80, 30 in 200 pixels give the
// last panel 130 to 200; in 100 pixels it is 130 to 130.
TRect TStatusBar::PanelRect(int Index) const {
    const int count = panels_->Count();
    if (Index < 0 || Index >= count)
        return {};
    int left = 0;
    for (int i = 0; i < Index; ++i)
        left += panels_->Items(i)->Width();
    const int right =
        Index == count - 1 ? std::max(left, ClientWidth()) : left + panels_->Items(Index)->Width();
    return Rect(left, 0, right, ClientHeight());
}

void TStatusBar::DrawPanel(TStatusPanel* Panel, const TRect& Rect) {
    CallEvent(OnDrawPanel, this, Panel, Rect);
}

// Simple mode draws SimpleText across the whole client area and skips the panels. Otherwise each
// panel shrinks 1 pixel per side for any bevel, gets a fresh font and brush, and is either
// owner-drawn or drawn as text. The text helper uses a 2-pixel inset for left and right alignment,
// centres otherwise, centres vertically and clips to the rect.
void TStatusBar::Paint() {
    TCanvas& canvas = *Canvas();
    auto textAt = [&](const TRect& r, const AnsiString& text, TAlignment alignment) {
        const TSize size = canvas.TextExtent(text);
        int x = r.Left + 2;
        if (alignment == taRightJustify)
            x = r.Right - 2 - size.cx;
        else if (alignment == taCenter)
            x = r.Left + (r.Width() - size.cx) / 2;
        canvas.TextRect(r, x, r.Top + (r.Height() - size.cy) / 2, text);
    };
    if (simplePanel_) {
        textAt(ClientRect(), simpleText_, taLeftJustify);
        return;
    }
    for (int i = 0; i < panels_->Count(); ++i) {
        TStatusPanel* panel = panels_->Items(i);
        TRect r = PanelRect(i);
        if (panel->Bevel() != pbNone)
            r = InflateRect(r, -1, -1);
        canvas.Font()->Assign(Font());
        canvas.Brush()->SetColor(Color());
        if (panel->Style() == psOwnerDraw)
            DrawPanel(panel, r);
        else
            textAt(r, panel->Text(), panel->Alignment());
    }
}

// ==== TProgressBar ====================================================================

TProgressBar::TProgressBar(TComponent* AOwner) : TCustomControl(AOwner) {
    // Default size is 150 by 16.
    SetBounds(0, 0, 150, 16);
}

// Informs a TProgressBarPeer if one is attached, then repaints.
void TProgressBar::PositionChanged() {
    if (auto* p = dynamic_cast<TProgressBarPeer*>(Peer()))
        p->PositionChanged();
    Invalidate();
}

// Max is raised and Position re-clamped, so Min never exceeds Max. Example: Min 0, Max 100,
// Position 50, then SetMin(120) gives Max 120 and Position 120. With no equality check, every call
// notifies.
void TProgressBar::SetMin(int Value) {
    min_ = Value;
    max_ = std::max(max_, min_);
    position_ = std::clamp(position_, min_, max_);
    PositionChanged();
}

// Mirror of SetMin: Min is lowered to Max when needed and Position re-clamped.
void TProgressBar::SetMax(int Value) {
    max_ = Value;
    min_ = std::min(min_, max_);
    position_ = std::clamp(position_, min_, max_);
    PositionChanged();
}

void TProgressBar::SetPosition(int Value) {
    // Clamping comes before the equality check, so a request beyond the range that clamps to the
    // current value causes no refresh.
    Value = std::clamp(Value, min_, max_);
    if (position_ == Value)
        return;
    position_ = Value;
    PositionChanged();
}

void TProgressBar::SetOrientation(TProgressBarOrientation Value) {
    orientation_ = Value;
    Invalidate();
}

// No wrap-around: SetPosition clamps the result into Min..Max.
void TProgressBar::StepBy(int Delta) {
    SetPosition(position_ + Delta);
}

// Stepping past Max wraps into the range. Example: Min 0, Max 100, Step 30, Position 90: next is
// 120, which becomes 0 + 120 % 100 = 20. With an empty range SetPosition clamps instead, and a
// negative step below Min is clamped, not wrapped.
void TProgressBar::StepIt() {
    int next = position_ + step_;
    const int range = max_ - min_;
    if (range > 0 && next > max_)
        next = min_ + (next - min_) % range;
    SetPosition(next);
}

void TProgressBar::Paint() {
    TCanvas& canvas = *Canvas();
    const TRect r = ClientRect();
    // A range of at least 1 avoids division by zero when Min equals Max.
    const int range = std::max(1, max_ - min_);
    canvas.Brush()->SetColor(clHighlight);
    if (orientation_ == pbHorizontal) {
        // The product is computed in long long so wide controls with large positions cannot
        // overflow int. Example: width 150, range 0..100, Position 40 fills 60 pixels. Vertical
        // bars fill upward from the bottom.
        const int w =
            static_cast<int>(static_cast<long long>(r.Width()) * (position_ - min_) / range);
        canvas.FillRect(Rect(r.Left, r.Top, r.Left + w, r.Bottom));
    } else {
        const int h =
            static_cast<int>(static_cast<long long>(r.Height()) * (position_ - min_) / range);
        canvas.FillRect(Rect(r.Left, r.Bottom - h, r.Right, r.Bottom));
    }
}

// ==== TUpDown =========================================================================

TUpDown::TUpDown(TComponent* AOwner) : TCustomControl(AOwner) {
    // Default size is 17 by 25.
    SetBounds(0, 0, 17, 25);
}

void TUpDown::SetPosition(int Value) {
    // Clamps between the smaller and larger of Min and Max, so a reversed range still works. An
    // unchanged value updates neither the associate nor the peer.
    Value = std::clamp(Value, std::min(min_, max_), std::max(min_, max_));
    if (position_ == Value)
        return;
    position_ = Value;
    UpdateAssociate();
    if (auto* p = dynamic_cast<TUpDownPeer*>(Peer()))
        p->PositionChanged();
}

// Reformats the associated control's text at once, with no equality check.
void TUpDown::SetThousands(bool Value) {
    thousands_ = Value;
    UpdateAssociate();
}

// Swaps free-notification registration so Notification can clear the field. A new associate shows
// the current position immediately.
void TUpDown::SetAssociate(TWinControl* Value) {
    if (associate_ == Value)
        return;
    if (associate_)
        associate_->RemoveFreeNotification(this);
    associate_ = Value;
    if (associate_) {
        associate_->FreeNotification(this);
        UpdateAssociate();
    }
}

// Formats the absolute value, puts a comma before every third digit counted from the right, then
// adds the sign. The value is widened before abs, so the most negative int still formats. Example:
// -1234567 gives "1234567", a comma at 4 gives "1234,567", one at 1 gives "1,234,567", and the
// result is "-1,234,567".
void TUpDown::UpdateAssociate() {
    if (!associate_)
        return;
    AnsiString digits = IntToStr(std::abs(static_cast<long long>(position_)));
    if (thousands_)
        for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3)
            digits.insert(static_cast<std::size_t>(i), 1, ',');
    associate_->SetText(position_ < 0 ? "-" + digits : digits);
}

// OnChanging can veto the click. Otherwise the position moves by Increment; overshoot stops at the
// bound, or with Wrap jumps to the opposite bound. Example: 0..10, Increment 3, Position 9, Next:
// 12 becomes 10, or 0 with Wrap. OnClick fires even when the position did not move.
void TUpDown::ClickButton(TUDBtnType Button) {
    bool allow = true;
    CallEvent(OnChanging, this, allow);
    if (!allow)
        return;
    int next = position_ + (Button == btNext ? increment_ : -increment_);
    if (next > max_)
        next = wrap_ ? min_ : max_;
    else if (next < min_)
        next = wrap_ ? max_ : min_;
    SetPosition(next);
    CallEvent(OnClick, this, Button);
}

void TUpDown::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    if (Button == mbLeft && Enabled()) {
        // In vertical mode the top half is Next; in horizontal mode the right half is.
        const bool next =
            orientation_ == udVertical ? Y < ClientHeight() / 2 : X >= ClientWidth() / 2;
        ClickButton(next ? btNext : btPrev);
    }
    TCustomControl::MouseDown(Button, Shift, X, Y);
}

// Up and Right step Next, Down and Left step Prev; nothing happens when ArrowKeys is off, and the
// shift state is not used.
void TUpDown::DefaultKeyDown(Word Key, TShiftState Shift) {
    if (!arrowKeys_)
        return;
    if (Key == VK_UP || Key == VK_RIGHT)
        ClickButton(btNext);
    else if (Key == VK_DOWN || Key == VK_LEFT)
        ClickButton(btPrev);
    (void)Shift;
}

// Forgets the associated control when it is being removed.
void TUpDown::Notification(TComponent* AComponent, TOperation Operation) {
    TCustomControl::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == associate_)
        associate_ = nullptr;
}

// Draws the two buttons as rectangles that split the client area in half along the orientation.
void TUpDown::Paint() {
    TCanvas& canvas = *Canvas();
    canvas.Brush()->SetColor(clBtnFace);
    const TRect r = ClientRect();
    if (orientation_ == udVertical) {
        canvas.Rectangle(Rect(r.Left, r.Top, r.Right, r.Top + r.Height() / 2));
        canvas.Rectangle(Rect(r.Left, r.Top + r.Height() / 2, r.Right, r.Bottom));
    } else {
        canvas.Rectangle(Rect(r.Left, r.Top, r.Left + r.Width() / 2, r.Bottom));
        canvas.Rectangle(Rect(r.Left + r.Width() / 2, r.Top, r.Right, r.Bottom));
    }
}

// ==== Peers ===========================================================================

void TTabControlPeer::Replay() {
    // After the base replay, the tab list is sent before the selected index.
    TWinControlPeer::Replay();
    TabsChanged();
    TabIndexChanged();
}

void TToolBarPeer::Replay() {
    TWinControlPeer::Replay();
    ButtonsChanged();
}

void TToolButtonPeer::Replay() {
    TControlPeer::Replay();
    StateChanged();
}

void TStatusBarPeer::Replay() {
    TWinControlPeer::Replay();
    PanelsChanged();
}

// Style goes first, then columns and items, then the selection.
void TListViewPeer::Replay() {
    TWinControlPeer::Replay();
    StyleChanged();
    ColumnsChanged();
    ItemsChanged();
    SelectionChanged();
}

// Style goes first, then nodes, then the selection.
void TTreeViewPeer::Replay() {
    TWinControlPeer::Replay();
    StyleChanged();
    NodesChanged();
    SelectionChanged();
}

void TProgressBarPeer::Replay() {
    TWinControlPeer::Replay();
    PositionChanged();
}

void TUpDownPeer::Replay() {
    TWinControlPeer::Replay();
    PositionChanged();
}

} // namespace kv
