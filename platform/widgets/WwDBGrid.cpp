/*
 * Extends the data grid with per-cell colour and title hooks, check box cells, raised title
 * buttons with images, Enter-as-Tab keys and column editors taken from the grid's owner. Each
 * base-class change of column, data, scroll position or layout ends by re-placing the column
 * editor. Free notifications track the shown editor and the title image list, so neither pointer
 * outlives its component.
 */
#include "platform/widgets/WwDBGrid.h"

#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Graphics.h"
#include "platform/widgets/WwClientDataSet.h"

namespace kv {

KV_IMPLEMENT_CLASS(TwwDBGrid, [](auto& c) {
    c.Property("FooterHeight", &TwwDBGrid::FooterHeight, &TwwDBGrid::SetFooterHeight);
    c.Property("KeyOptions", &TwwDBGrid::KeyOptions, &TwwDBGrid::SetKeyOptions);
    c.Property("TitleButtons", &TwwDBGrid::TitleButtons, &TwwDBGrid::SetTitleButtons);
    c.Property("TitleImageList", &TwwDBGrid::TitleImageList, &TwwDBGrid::SetTitleImageList);
    c.Property("OnCalcCellColors", &TwwDBGrid::OnCalcCellColors);
    c.Property("OnCalcTitleAttributes", &TwwDBGrid::OnCalcTitleAttributes);
    c.Property("OnCalcTitleImage", &TwwDBGrid::OnCalcTitleImage);
    c.Property("OnTitleButtonClick", &TwwDBGrid::OnTitleButtonClick);
});

namespace {

// The link reads window record Row for the lifetime (then the current one again).
class TWindowRecordScope {
public:
    // While the scope lives, fields read the record in window row Row, so each cell shows its own
    // row's values rather than the current record's.
    TWindowRecordScope(TDataLink& link, int row) : link_(link) { link_.SetActiveRecord(row); }
    ~TWindowRecordScope() { link_.SetActiveRecord(link_.ActiveRecord()); }
    TWindowRecordScope(const TWindowRecordScope&) = delete;
    TWindowRecordScope& operator=(const TWindowRecordScope&) = delete;

private:
    TDataLink& link_;
};

// The cell editor of a grid with Enter as Tab: Enter leaves the cell as Tab does
// (unless the column's pick list is open, where it chooses the item).
class TwwInplaceEdit : public TDBGridInplaceEdit {
public:
    using TDBGridInplaceEdit::TDBGridInplaceEdit;

protected:
    // Enter becomes Tab before the base handling, so the cell editor moves to the next cell. Shift
    // is kept, so Shift+Enter moves back as Shift+Tab does.
    void KeyDown(Word& Key, TShiftState Shift) override {
        if (Key == VK_RETURN && EnterToTab(Shift))
            Key = VK_TAB;
        TDBGridInplaceEdit::KeyDown(Key, Shift);
    }
    void KeyPress(char& Key) override {
        // The character that Enter produces is dropped, since KeyDown already made its key act as
        // Tab.
        if (Key == '\r' && EnterToTab({}))
            Key = 0;
        TDBGridInplaceEdit::KeyPress(Key);
    }
    void WndProc(TMessage& Message) override {
        // Answering 1 claims Enter for the editor, so the form's default-button handling does not
        // take it first.
        if (Message.Msg == CM_WANTSPECIALKEY && Message.WParam == VK_RETURN && EnterToTab({})) {
            Message.Result = 1;
            return;
        }
        TDBGridInplaceEdit::WndProc(Message);
    }

private:
    bool EnterToTab(TShiftState Shift) const {
        const auto* grid = dynamic_cast<const TwwDBGrid*>(Owner());
        // With the pick list open, or with Ctrl or Alt held, Enter keeps its usual meaning.
        return grid && grid->KeyOptions().Contains(dgEnterToTab) && !ListVisible() &&
               !Shift.Contains(ssCtrl) && !Shift.Contains(ssAlt);
    }
};

constexpr int kBoxSize = 13;
constexpr int kImageGap = 2;

} // namespace

TwwDBGrid::TwwDBGrid(TComponent* AOwner) : TDBGrid(AOwner) {
    TDBGridOptions options = Options();
    options.Include(dgIndicator);
    SetOptions(options);
}

void TwwDBGrid::SetFooterHeight(int Value) {
    // A negative height is ignored and the old height stays.
    if (Value < 0 || Value == footerHeight_)
        return;
    footerHeight_ = Value;
    Invalidate();
}

void TwwDBGrid::SetTitleButtons(bool Value) {
    if (titleButtons_ == Value)
        return;
    titleButtons_ = Value;
    Invalidate();
}

void TwwDBGrid::SetTitleImageList(TCustomImageList* Value) {
    if (titleImageList_ == Value)
        return;
    // The free notification moves with the pointer, so Notification clears it when the list is
    // destroyed.
    if (titleImageList_)
        titleImageList_->RemoveFreeNotification(this);
    titleImageList_ = Value;
    if (titleImageList_)
        titleImageList_->FreeNotification(this);
    Invalidate();
}

void TwwDBGrid::Notification(TComponent* AComponent, TOperation Operation) {
    TDBGrid::Notification(AComponent, Operation);
    if (Operation != opRemove)
        return;
    if (AComponent == titleImageList_)
        titleImageList_ = nullptr;
    if (AComponent == shownEditor_)
        shownEditor_ = nullptr;
}

TWinControl* TwwDBGrid::ColumnEditor(const TField* Field) const {
    const auto* ds = Field ? dynamic_cast<const TwwClientDataSet*>(Field->DataSet()) : nullptr;
    AnsiString name;
    // The name comes from the dataset's control-type list and is looked up among the owner's
    // components. A name that finds no TWinControl yields null.
    if (!ds || !Owner() || !ds->CustomEditName(Field->FieldName(), name))
        return nullptr;
    auto* editor = dynamic_cast<TWinControl*>(Owner()->FindComponent(name));
    // The grid is never used as its own column editor.
    return editor == this ? nullptr : editor;
}

bool TwwDBGrid::CanEditShow() const {
    // The cell editor stays hidden in a column that has its own editor, so the two never overlap.
    return TDBGrid::CanEditShow() && !ColumnEditor(SelectedField());
}

void TwwDBGrid::SetShownEditor(TWinControl* Editor) {
    if (shownEditor_ == Editor)
        return;
    if (shownEditor_) {
        // The old editor is hidden before it is dropped, so at most one column editor is visible.
        shownEditor_->Hide();
        shownEditor_->RemoveFreeNotification(this);
    }
    shownEditor_ = Editor;
    if (shownEditor_)
        shownEditor_->FreeNotification(this);
}

void TwwDBGrid::PlaceColumnEditor() {
    if (ComponentState().Contains(csDestroying))
        return;
    TWinControl* editor = nullptr;
    TRect cell;
    if (Options().Contains(dgEditing) && DataLink()->Active() && !ReadOnly()) {
        editor = ColumnEditor(SelectedField());
        cell = CellRect(Col(), Row());
        // An empty rectangle means the current cell is out of view. The editor is then hidden, as
        // for a column without one.
        if (cell.IsEmpty())
            editor = nullptr;
    }
    SetShownEditor(editor);
    if (!editor)
        return;
    // Reparenting onto the grid lets the cell rectangle, which is in grid coordinates, place the
    // editor over the cell.
    editor->SetParent(this);
    editor->SetBoundsRect(cell);
    editor->Show();
}

void TwwDBGrid::ColEnter() {
    // Each of these hooks calls the base first, so Col, Row and CellRect already reflect the
    // change when the editor is placed.
    TDBGrid::ColEnter();
    PlaceColumnEditor();
}

void TwwDBGrid::DataChanged() {
    TDBGrid::DataChanged();
    PlaceColumnEditor();
}

void TwwDBGrid::Scroll(int Distance) {
    TDBGrid::Scroll(Distance);
    PlaceColumnEditor();
}

void TwwDBGrid::LayoutChanged() {
    TDBGrid::LayoutChanged();
    PlaceColumnEditor();
}

void TwwDBGrid::TopLeftChanged() {
    TDBGrid::TopLeftChanged();
    PlaceColumnEditor();
}

void TwwDBGrid::TitleClick(TColumn* Column) {
    TDBGrid::TitleClick(Column);
    // This runs after the base call, so OnTitleClick fires first. A null column fires nothing.
    if (titleButtons_ && Column)
        CallEvent(OnTitleButtonClick, this, Column->FieldName());
}

void TwwDBGrid::WndProc(TMessage& Message) {
    if (Message.Msg == CM_WANTSPECIALKEY && Message.WParam == VK_RETURN &&
        keyOptions_.Contains(dgEnterToTab)) {
        Message.Result = 1;
        return;
    }
    TDBGrid::WndProc(Message);
}

TInplaceEdit* TwwDBGrid::CreateEditor() {
    return NewComponent<TwwInplaceEdit>(*this);
}

void TwwDBGrid::KeyPress(char& Key) {
    TDBGrid::KeyPress(Key);
    if (Key == '\r' && keyOptions_.Contains(dgEnterToTab))
        Key = 0;
}

void TwwDBGrid::KeyDown(Word& Key, TShiftState Shift) {
    TDBGrid::KeyDown(Key, Shift);
    if (Key == VK_RETURN && keyOptions_.Contains(dgEnterToTab) && !Shift.Contains(ssCtrl) &&
        !Shift.Contains(ssAlt))
        Key = VK_TAB;
}

void TwwDBGrid::DrawTitleImage(TRect& Rect, TField* Field) {
    TwwTitleImageAttributes attributes;
    CallEvent(OnCalcTitleImage, this, Field, attributes);
    // No list, ImageIndex -1 (the default), or an index past the list's end draws no image and
    // leaves Rect unchanged.
    if (!titleImageList_ || attributes.ImageIndex < 0 ||
        attributes.ImageIndex >= titleImageList_->Count())
        return;
    const int w = titleImageList_->Width();
    // Example: a title 100 pixels wide starting at 0, with a 16-pixel image. Right alignment puts
    // the image at x 82, left at 2, centre at 42. A title 20 pixels high gives y = Top + 2.
    const int y = Rect.Top + (Rect.Height() - titleImageList_->Height()) / 2;
    int x = Rect.Right - w - kImageGap;
    if (attributes.Alignment == taLeftJustify)
        x = Rect.Left + kImageGap;
    else if (attributes.Alignment == taCenter)
        x = Rect.Left + (Rect.Width() - w) / 2;
    titleImageList_->Draw(Canvas(), x, y, attributes.ImageIndex);
    // The caption keeps clear of an image at a side.
    if (attributes.Alignment == taLeftJustify)
        Rect.Left = x + w;
    else if (attributes.Alignment == taRightJustify)
        Rect.Right = x;
}

// A title that is a button looks raised: light above and left, shadow below
// and right.
void TwwDBGrid::DrawRaisedEdge(const TRect& Rect) {
    TCanvas& canvas = *Canvas();
    // Frame3D changes the pen, so the pen is restored for the caption drawn afterwards. The copy
    // of the rectangle takes Frame3D's changes to it.
    const TPenData pen = canvas.Pen()->Data();
    TRect edge = Rect;
    Frame3D(&canvas, edge, clBtnHighlight, clBtnShadow, 1);
    canvas.Pen()->SetData(pen);
}

void TwwDBGrid::DrawTitleCell(int DataCol, const TRect& Rect, TColumn* Column,
                              TGridDrawState State) {
    if (!Column) {
        TDBGrid::DrawTitleCell(DataCol, Rect, Column, State);
        return;
    }
    TCanvas& canvas = *Canvas();
    canvas.SetFont(Column->Title()->Font());
    canvas.Brush()->SetColor(Column->Title()->Color());
    TAlignment alignment = Column->Title()->Alignment();
    // The event may change the font, brush and alignment. The fill, the edge, the image and the
    // caption all use what it leaves.
    CallEvent(OnCalcTitleAttributes, this, Column->FieldName(), canvas.Font(), canvas.Brush(),
              alignment);
    canvas.FillRect(Rect);
    if (titleButtons_)
        DrawRaisedEdge(Rect);
    TRect text = Rect;
    // The image narrows the text rectangle on its own side, so the caption is placed and clipped
    // inside what remains.
    DrawTitleImage(text, Column->Field());
    const int width = canvas.TextWidth(Column->Title()->Caption());
    int x = text.Left + 2;
    // Example: a 40-pixel caption in text running from 18 to 100. Left alignment puts it at x 20,
    // right at 57, centre at 39.
    if (alignment == taRightJustify)
        x = text.Right - width - 3;
    else if (alignment == taCenter)
        x = text.Left + (text.Width() - width) / 2;
    canvas.TextRect(text, x, text.Top + 2, Column->Title()->Caption());
}

void TwwDBGrid::DoCalcCellColors(TField* Field, TGridDrawState State, bool Highlight, TFont* AFont,
                                 TBrush* ABrush) {
    CallEvent(OnCalcCellColors, this, Field, State, Highlight, AFont, ABrush);
}

void TwwDBGrid::DrawCheckBox(const TRect& Rect, bool Checked) {
    TCanvas& canvas = *Canvas();
    canvas.FillRect(Rect);
    // Example: in a 60 by 20 cell at the origin, the 13-pixel box sits at x 23, y 3. The tick's
    // points are offsets inside the box.
    const int x = Rect.Left + (Rect.Width() - kBoxSize) / 2;
    const int y = Rect.Top + (Rect.Height() - kBoxSize) / 2;
    // Brush and pen are saved only after the fill, so the fill uses the cell's brush. The drawing
    // that follows then gets the canvas as it was set for the cell.
    const TBrushData saved = canvas.Brush()->Data();
    const TPenData savedPen = canvas.Pen()->Data();
    canvas.Brush()->SetColor(clWindow);
    canvas.Pen()->SetColor(clBtnShadow);
    canvas.Rectangle(x, y, x + kBoxSize, y + kBoxSize);
    if (Checked) {
        canvas.Pen()->SetColor(clWindowText);
        const TPoint tick[] = {{x + 3, y + 6}, {x + 5, y + 9}, {x + 10, y + 3}};
        canvas.Polyline(tick);
    }
    canvas.Brush()->SetData(saved);
    canvas.Pen()->SetData(savedPen);
}

void TwwDBGrid::DrawCell(int ACol, int ARow, const TRect& ARect, TGridDrawState AState) {
    // Raw rows and columns are shifted past the titles and the indicator. Title rows, the
    // indicator column, an inactive link and rows beyond the window's records go to the base
    // drawing.
    const int dataRow = ARow - TitleOffset();
    const int dataCol = ACol < IndicatorOffset() ? -1 : RawToDataColumn(ACol);
    TGridDataLink& link = *DataLink();
    if (dataRow < 0 || dataCol < 0 || !link.Active() || dataRow >= link.RecordCount()) {
        TDBGrid::DrawCell(ACol, ARow, ARect, AState);
        return;
    }
    TColumn* column = Columns()->Items(dataCol);
    TCanvas& canvas = *Canvas();
    canvas.SetFont(column->Font());
    canvas.Brush()->SetColor(column->Color());
    const TWindowRecordScope record(link, dataRow);
    TField* field = column->Field();
    const AnsiString value = field ? field->DisplayText() : AnsiString();
    const bool highlight = HighlightCell(dataCol, dataRow, value, AState);
    // Highlight colours apply only with default drawing. OnCalcCellColors then sees them and may
    // change them, and a disabled grid forces grey text after the event.
    if (highlight && DefaultDrawing()) {
        canvas.Brush()->SetColor(clHighlight);
        canvas.Font()->SetColor(clHighlightText);
    }
    DoCalcCellColors(field, AState, highlight, canvas.Font(), canvas.Brush());
    if (!Enabled())
        canvas.Font()->SetColor(clGrayText);
    if (DefaultDrawing()) {
        bool checked = false;
        // Under default drawing, a check box takes the place of the field's text.
        if (field && FieldCheckBoxState(*field, checked))
            DrawCheckBox(ARect, checked);
        else
            DefaultDrawColumnCell(ARect, dataCol, column, AState);
    }
    DrawDataCell(ARect, field, AState);
    DrawColumnCell(ARect, dataCol, column, AState);
}

} // namespace kv
