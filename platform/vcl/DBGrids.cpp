/*
 * Binds a grid to a dataset through a data link, with one row per buffered record and one column
 * per visible TColumn. TGridDataLink passes the dataset's events to the grid (LinkActive,
 * DataChanged, Scroll, RecordChanged, EditingChanged, LayoutChanged), and TBookmarkList keeps the
 * selected rows in dataset order. Each column and its title keeps flags for the values it was
 * given and otherwise takes defaults from its field or the grid. Every change reaches
 * LayoutChanged, which waits while BeginLayout holds a lock and is dropped while a layout runs. A
 * cell's text is read into editText_ by GetEditText, changed by SetEditText, and written through
 * the field's Text by the link's UpdateData only while the link marks it modified.
 */
#include "platform/vcl/DBGrids.h"

#include "platform/classes/Updating.h"
#include "platform/rtl/ScopedValue.h"
#include "platform/vcl/DBCtrls.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"

#include <algorithm>

namespace kv {

// The published title properties; each getter gives the column's or grid's default until its
// setter marks the value as assigned in the owning column.
KV_IMPLEMENT_CLASS(TColumnTitle, [](auto& c) {
    c.Property("Alignment", &TColumnTitle::Alignment, &TColumnTitle::SetAlignment);
    c.Property("Caption", &TColumnTitle::Caption, &TColumnTitle::SetCaption);
    c.Property("Color", &TColumnTitle::Color, &TColumnTitle::SetColor);
    c.Property("Font", &TColumnTitle::Font, &TColumnTitle::SetFont);
});

// The published column properties; SetWidth clamps negative widths to 0 and SetDropDownRows clamps
// to at least 1 row.
KV_IMPLEMENT_CLASS(TColumn, [](auto& c) {
    c.Property("Alignment", &TColumn::Alignment, &TColumn::SetAlignment);
    c.Property("ButtonStyle", &TColumn::ButtonStyle, &TColumn::SetButtonStyle);
    c.Property("Color", &TColumn::Color, &TColumn::SetColor);
    c.Property("DropDownRows", &TColumn::DropDownRows, &TColumn::SetDropDownRows);
    c.Property("FieldName", &TColumn::FieldName, &TColumn::SetFieldName);
    c.Property("Font", &TColumn::Font, &TColumn::SetFont);
    c.Property("PickList", &TColumn::PickList, &TColumn::SetPickList);
    c.Property("ReadOnly", &TColumn::ReadOnly, &TColumn::SetReadOnly);
    c.Property("Title", &TColumn::Title, &TColumn::SetTitle);
    c.Property("Visible", &TColumn::Visible, &TColumn::SetVisible);
    c.Property("Width", &TColumn::Width, &TColumn::SetWidth);
});

KV_IMPLEMENT_CLASS(TDBGridColumns);
KV_IMPLEMENT_CLASS(TGridDataLink);
KV_IMPLEMENT_CLASS(TDBGridInplaceEdit);
KV_IMPLEMENT_CLASS(TCustomDBGrid);

KV_IMPLEMENT_CLASS(TDBGrid, [](auto& c) {
    c.Property("BorderStyle", &TDBGrid::BorderStyle, &TDBGrid::SetBorderStyle);
    c.Property("Columns", &TDBGrid::Columns, &TDBGrid::SetColumns);
    c.Property("DataSource", &TDBGrid::DataSource, &TDBGrid::SetDataSource);
    c.Property("DefaultDrawing", &TDBGrid::DefaultDrawing, &TDBGrid::SetDefaultDrawing);
    c.Property("FixedColor", &TDBGrid::FixedColor, &TDBGrid::SetFixedColor);
    // Options is published through lambdas; SetOptions removes dgEditing and dgAlwaysShowEditor
    // whenever dgRowSelect is set.
    c.Property(
        "Options", [](TDBGrid& o) { return o.Options(); },
        [](TDBGrid& o, TDBGridOptions v) { o.SetOptions(v); });
    c.Property("ReadOnly", &TDBGrid::ReadOnly, &TDBGrid::SetReadOnly);
    c.Property("TitleFont", &TDBGrid::TitleFont, &TDBGrid::SetTitleFont);
    c.Property("OnCellClick", &TDBGrid::OnCellClick);
    c.Property("OnColEnter", &TDBGrid::OnColEnter);
    c.Property("OnColExit", &TDBGrid::OnColExit);
    c.Property("OnColumnMoved", &TDBGrid::OnColumnMoved);
    c.Property("OnDrawColumnCell", &TDBGrid::OnDrawColumnCell);
    c.Property("OnDrawDataCell", &TDBGrid::OnDrawDataCell);
    c.Property("OnEditButtonClick", &TDBGrid::OnEditButtonClick);
    c.Property("OnTitleClick", &TDBGrid::OnTitleClick);
    detail::PublishLook(c, true);
});

namespace {

// Pixel width of the indicator column, set by InternalLayout whenever the indicator is shown.
constexpr int IndicatorWidth = 11;
// Width of the strip at the right of the in-place editor that draws the ellipsis or drop-down
// button; MouseDown treats clicks in it as button clicks.
constexpr int EditButtonWidth = 16;

// What a column's width is when none was given, measured on `measure` (a layout
// measures all its columns on one canvas).
int DefaultColumnWidth(const TColumn& column, TCanvas& measure) {
    // A column outside any grid gets 64 pixels, and a column whose field cannot be found gets the
    // grid's DefaultColWidth.
    const TCustomDBGrid* grid = column.Grid();
    if (!grid)
        return 64;
    const TField* field = column.Field();
    if (!field)
        return grid->DefaultColWidth();
    measure.SetFont(column.Font());
    // Measured as one text: a character's width need not be whole pixels.
    int width = measure.TextWidth(std::string(
                    static_cast<std::size_t>(std::max(0, field->DisplayWidth())), '0')) +
                4;
    if (grid->Options().Contains(dgTitles)) {
        measure.SetFont(column.Title()->Font());
        width = std::max(width, measure.TextWidth(column.Title()->Caption()) + 4);
    }
    return width;
}

// Fields read window record Row of the link for the lifetime (then the current
// record again).
class TActiveRecordScope {
public:
    // Fields now read buffer row `row`; drawing uses this to show row 3 while the dataset's
    // current record is elsewhere.
    TActiveRecordScope(TDataLink& link, int row) : link_(link) { link_.SetActiveRecord(row); }
    ~TActiveRecordScope() { link_.SetActiveRecord(link_.ActiveRecord()); }
    // Not copyable, so each scope sets the record once and restores it once.
    TActiveRecordScope(const TActiveRecordScope&) = delete;
    TActiveRecordScope& operator=(const TActiveRecordScope&) = delete;

private:
    TDataLink& link_;
};

// Sets a font's values without running its OnChange (a default taken over).
void AssignQuietly(TFont& font, const TFont* source) {
    // A null source leaves the font as it is.
    if (!source)
        return;
    // OnChange is cleared around the Assign because a column's or title's font handler marks the
    // font as assigned, which would freeze the copied default into a set value.
    TNotifyEvent saved = font.OnChange;
    font.OnChange = nullptr;
    font.Assign(const_cast<TFont*>(source));
    font.OnChange = saved;
}

// Maps the data grid's options onto the base grid's. dgColumnResize turns on both column sizing
// and moving. Options with no branch here (titles, indicator, multi-select, delete confirmation
// and the like) are handled by the data grid itself.
TGridOptions GridOptionsOf(TDBGridOptions options) {
    TGridOptions result;
    if (options.Contains(dgColLines))
        result = result + TGridOptions{goFixedVertLine, goVertLine};
    if (options.Contains(dgRowLines))
        result = result + TGridOptions{goFixedHorzLine, goHorzLine};
    if (options.Contains(dgColumnResize))
        result = result + TGridOptions{goColSizing, goColMoving};
    if (options.Contains(dgTabs))
        result.Include(goTabs);
    if (options.Contains(dgRowSelect))
        result.Include(goRowSelect);
    if (options.Contains(dgEditing))
        result.Include(goEditing);
    if (options.Contains(dgAlwaysShowEditor))
        result.Include(goAlwaysShowEditor);
    return result;
}

// Fields whose values are no text a cell can edit.
bool IsTextlessField(const TField& field) {
    // CanEditModify lets such fields be edited only when the field has an OnSetText handler.
    switch (field.DataType()) {
    case ftBytes:
    case ftVarBytes:
    case ftBlob:
    case ftDataSet:
        return true;
    default:
        return false;
    }
}

int Sign(int v) {
    // -1, 0 or 1; for example Sign(-7) is -1. DoSelection uses it to tell which side of the anchor
    // a row lies on.
    return (v > 0) - (v < 0);
}

} // namespace

// ---- TColumnTitle -------------------------------------------------------------------

TColumnTitle::TColumnTitle(TColumn* Column) : column_(Column), font_(New<TFont>()) {
    // Any change to the title font marks it as assigned, so the grid's TitleFont no longer
    // overwrites it.
    font_->OnChange = {this, &TColumnTitle::FontChanged};
}

TColumnTitle::~TColumnTitle() {
    // Cleared so that changes while the title is torn down call nothing of it.
    font_->OnChange = nullptr;
}

TPersistent* TColumnTitle::GetOwner() const {
    return column_;
}

// The field's DisplayLabel when the column's field is found, otherwise the bare FieldName (for
// example while the dataset is closed).
AnsiString TColumnTitle::DefaultCaption() const {
    if (TField* field = column_->Field())
        return field->DisplayLabel();
    return column_->FieldName();
}

TColor TColumnTitle::DefaultColor() const {
    TCustomDBGrid* grid = column_->Grid();
    // The grid's FixedColor, or clBtnFace for a column outside any grid.
    return grid ? grid->FixedColor() : TColor(clBtnFace);
}

AnsiString TColumnTitle::Caption() const {
    // The assigned flags of a title live in its column's AssignedValues, so the column's
    // RestoreDefaults also clears them.
    return column_->AssignedValues().Contains(cvTitleCaption) ? caption_ : DefaultCaption();
}

void TColumnTitle::SetCaption(const AnsiString& Value) {
    caption_ = Value;
    column_->MarkAssigned(cvTitleCaption);
    // Changed(false) reaches TDBGridColumns::Update, which lays out the whole grid again.
    column_->Changed(false);
}

TAlignment TColumnTitle::Alignment() const {
    // Unlike the column's own alignment, the title's default ignores the field and is always
    // left-justified.
    return column_->AssignedValues().Contains(cvTitleAlignment) ? alignment_ : taLeftJustify;
}

void TColumnTitle::SetAlignment(TAlignment Value) {
    alignment_ = Value;
    column_->MarkAssigned(cvTitleAlignment);
    column_->Changed(false);
}

TColor TColumnTitle::Color() const {
    return column_->AssignedValues().Contains(cvTitleColor) ? color_ : DefaultColor();
}

void TColumnTitle::SetColor(TColor Value) {
    color_ = Value;
    column_->MarkAssigned(cvTitleColor);
    column_->Changed(false);
}

TFont* TColumnTitle::Font() const {
    // While no title font was set, each read copies the grid's TitleFont again, so the title keeps
    // following it; the same font object is returned each time.
    if (!column_->AssignedValues().Contains(cvTitleFont))
        if (TCustomDBGrid* grid = column_->Grid())
            AssignQuietly(*font_, grid->TitleFont());
    return font_.get();
}

void TColumnTitle::SetFont(TFont* Value) {
    // The Assign fires OnChange, and so FontChanged marks the font as assigned even when the new
    // font equals the default.
    font_->Assign(Value);
}

void TColumnTitle::FontChanged(TObject*) {
    column_->MarkAssigned(cvTitleFont);
    column_->Changed(false);
}

void TColumnTitle::RestoreDefaults() {
    // Only the four title flags are cleared; the stored values remain but are ignored until set
    // again.
    column_->assigned_ = column_->assigned_ -
                         TColumnValues{cvTitleCaption, cvTitleAlignment, cvTitleColor, cvTitleFont};
    column_->Changed(false);
}

void TColumnTitle::Assign(TPersistent* Source) {
    // Copies only the values the source title has assigned and leaves the others as they are;
    // TColumn::Assign clears them beforehand.
    auto* source = dynamic_cast<TColumnTitle*>(Source);
    if (!source) {
        TPersistent::Assign(Source);
        return;
    }
    // Read from the source's column, because a title keeps no flags of its own.
    const TColumnValues theirs = source->column_->AssignedValues();
    if (theirs.Contains(cvTitleCaption))
        SetCaption(source->caption_);
    if (theirs.Contains(cvTitleAlignment))
        SetAlignment(source->alignment_);
    if (theirs.Contains(cvTitleColor))
        SetColor(source->color_);
    if (theirs.Contains(cvTitleFont))
        SetFont(source->font_.get());
}

// ---- TColumn ------------------------------------------------------------------------

TColumn::TColumn(TCollection* Collection)
    : TCollectionItem(Collection), title_(New<TColumnTitle>(this)), font_(New<TFont>()),
      pickList_(New<TStringList>()) {
    // A font change marks the column's font as assigned and lays the grid out again.
    font_->OnChange = {this, &TColumn::FontChanged};
    // The collection was told of the item before it was complete: once more now.
    Changed(true);
}

TColumn::~TColumn() {
    // Cleared so that the destruction of the font calls nothing of the column.
    font_->OnChange = nullptr;
}

TCustomDBGrid* TColumn::Grid() const {
    // Null when the collection is not a TDBGridColumns, or once the grid has cut its columns loose
    // in its destructor.
    auto* columns = ClassCast<TDBGridColumns>(Collection());
    return columns ? columns->Grid() : nullptr;
}

void TColumn::SetFieldName(const AnsiString& Value) {
    // Only a name that is unchanged and already resolved returns early; otherwise the cached field
    // is dropped and Field() looks it up again.
    if (fieldName_ == Value && field_)
        return;
    fieldName_ = Value;
    field_ = nullptr;
    Changed(false);
}

TField* TColumn::Field() const {
    // Looked up lazily and only while the dataset is active. A name the dataset lacks leaves the
    // field null and is searched again on each call.
    if (!field_ && !fieldName_.empty())
        if (TCustomDBGrid* grid = Grid())
            if (TDataSet* ds = grid->DataLink()->DataSet(); ds && ds->Active()) {
                field_ = ds->FindField(fieldName_);
                // The free notification lets the grid's Notification clear this cache when the
                // field is destroyed.
                if (field_)
                    field_->FreeNotification(grid);
            }
    return field_;
}

void TColumn::SetField(TField* Value) {
    if (field_ == Value)
        return;
    field_ = Value;
    // A null field leaves fieldName_ as it was, so the column can find its field again later.
    if (Value) {
        fieldName_ = Value->FieldName();
        if (TCustomDBGrid* grid = Grid())
            Value->FreeNotification(grid);
    }
    Changed(false);
}

void TColumn::SetTitle(TColumnTitle* Value) {
    // Copies the given title's assigned values into this column's own title object.
    title_->Assign(Value);
}

int TColumn::DefaultWidth() const {
    // Measures on a canvas of its own; InternalLayout shares one canvas among all columns.
    TCanvas measure;
    return DefaultColumnWidth(*this, measure);
}

int TColumn::Width() const {
    return assigned_.Contains(cvWidth) ? width_ : DefaultWidth();
}

void TColumn::SetWidth(int Value) {
    // Negative widths become 0, so SetWidth(-5) stores 0 and still marks the width as assigned.
    width_ = std::max(0, Value);
    MarkAssigned(cvWidth);
    Changed(false);
}

void TColumn::SetVisible(bool Value) {
    // Unchanged visibility returns early. A change calls Changed(true), because hiding a column
    // moves every raw column after it.
    if (visible_ == Value)
        return;
    visible_ = Value;
    Changed(true);
}

void TColumn::SetReadOnly(bool Value) {
    // Marks the value as assigned; RestoreDefaults puts it back to false.
    readOnly_ = Value;
    MarkAssigned(cvReadOnly);
    Changed(false);
}

TColor TColumn::DefaultColor() const {
    TCustomDBGrid* grid = Grid();
    // The grid's Color, or clWindow for a column outside any grid.
    return grid ? grid->Color() : TColor(clWindow);
}

TColor TColumn::Color() const {
    return assigned_.Contains(cvColor) ? color_ : DefaultColor();
}

void TColumn::SetColor(TColor Value) {
    color_ = Value;
    MarkAssigned(cvColor);
    Changed(false);
}

TFont* TColumn::Font() const {
    // As with the title font, the grid's Font is copied quietly on every read until a font is set.
    if (!assigned_.Contains(cvFont))
        if (TCustomDBGrid* grid = Grid())
            AssignQuietly(*font_, grid->Font());
    return font_.get();
}

void TColumn::SetFont(TFont* Value) {
    font_->Assign(Value);
}

void TColumn::FontChanged(TObject*) {
    MarkAssigned(cvFont);
    Changed(false);
}

TAlignment TColumn::DefaultAlignment() const {
    const TField* field = Field();
    // Follows the field's Alignment, or left-justified without a field.
    return field ? field->Alignment() : taLeftJustify;
}

TAlignment TColumn::Alignment() const {
    return assigned_.Contains(cvAlignment) ? alignment_ : DefaultAlignment();
}

void TColumn::SetAlignment(TAlignment Value) {
    alignment_ = Value;
    MarkAssigned(cvAlignment);
    Changed(false);
}

void TColumn::SetPickList(TStrings* Value) {
    // The pick list is copied; the editor takes it over in SetupFor only for cbsAuto columns.
    pickList_->Assign(Value);
}

void TColumn::SetButtonStyle(TColumnButtonStyle Value) {
    // Not tracked as assigned, so RestoreDefaults keeps it and Assign always copies it.
    buttonStyle_ = Value;
    Changed(false);
}

void TColumn::SetDropDownRows(int Value) {
    // No Changed: the value is read only when the editor is set up for the column.
    dropDownRows_ = std::max(1, Value);
}

void TColumn::RestoreDefaults() {
    // Clears every flag, the title's included, so each getter goes back to its default.
    assigned_ = {};
    readOnly_ = false;
    Changed(false);
}

void TColumn::Assign(TPersistent* Source) {
    auto* source = dynamic_cast<TColumn*>(Source);
    if (!source) {
        TCollectionItem::Assign(Source);
        return;
    }
    // The layout lock turns the many Changed calls below into a single layout at EndLayout. The
    // catch releases the lock before rethrowing, so a failed copy cannot leave the grid locked.
    TCustomDBGrid* grid = Grid();
    if (grid)
        grid->BeginLayout();
    try {
        RestoreDefaults();
        // The name is copied without SetFieldName, and the field is looked up again on the next
        // Field() call.
        fieldName_ = source->fieldName_;
        field_ = nullptr;
        const TColumnValues theirs = source->AssignedValues();
        if (theirs.Contains(cvColor))
            SetColor(source->color_);
        if (theirs.Contains(cvWidth))
            SetWidth(source->width_);
        if (theirs.Contains(cvFont))
            SetFont(source->font_.get());
        if (theirs.Contains(cvAlignment))
            SetAlignment(source->alignment_);
        if (theirs.Contains(cvReadOnly))
            SetReadOnly(source->readOnly_);
        // Copied directly without Changed; the layout run by EndLayout covers them.
        visible_ = source->visible_;
        buttonStyle_ = source->buttonStyle_;
        dropDownRows_ = source->dropDownRows_;
        pickList_->Assign(source->pickList_.get());
        title_->Assign(source->title_.get());
    } catch (...) {
        if (grid)
            grid->EndLayout();
        throw;
    }
    if (grid)
        grid->EndLayout();
}

AnsiString TColumn::DisplayName() const {
    // The field name, or the collection item's own display name while it is empty.
    return fieldName_.empty() ? TCollectionItem::DisplayName() : fieldName_;
}

// ---- TDBGridColumns -----------------------------------------------------------------

TDBGridColumns::TDBGridColumns(TCustomDBGrid* Grid, TClass ColumnClass)
    : TOwnedCollection(Grid, ColumnClass), grid_(Grid) {}

TDBGridColumnsState TDBGridColumns::State() const {
    // Customized as soon as any column is stored; an empty collection counts as default.
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->IsStored())
            return csCustomized;
    return csDefault;
}

void TDBGridColumns::SetState(TDBGridColumnsState Value) {
    // Back to default: with the columns cleared, the next layout finds csDefault and makes one
    // column per visible field.
    if (Value == csDefault) {
        Clear(); // the grid makes its default columns again
        if (grid_)
            grid_->LayoutChanged();
        return;
    }
    // Customized: an empty collection first gets columns made from the fields, and all columns are
    // then marked as stored so State reports csCustomized.
    if (Count() == 0)
        RebuildColumns();
    for (int i = 0; i < Count(); ++i)
        Items(i)->stored_ = true;
}

void TDBGridColumns::RebuildColumns() {
    // Without a grid there is nothing to rebuild from.
    if (!grid_)
        return;
    grid_->BeginLayout();
    try {
        // Clearing first means RebuildDefaultColumns never keeps old columns and always makes new
        // ones, except when there are no fields.
        Clear();
        grid_->RebuildDefaultColumns();
        // RebuildDefaultColumns marks its columns as not stored; they are marked as stored here so
        // they stay as given columns.
        for (int i = 0; i < Count(); ++i)
            Items(i)->stored_ = true;
    } catch (...) {
        grid_->EndLayout();
        throw;
    }
    grid_->EndLayout();
}

void TDBGridColumns::RestoreDefaults() {
    // The updating scope is held over the loop that resets each column's values.
    const TUpdating updating(*this);
    for (int i = 0; i < Count(); ++i)
        Items(i)->RestoreDefaults();
}

void TDBGridColumns::Update(TCollectionItem*) {
    // Whichever item changed, the whole grid is laid out again.
    if (!grid_)
        return;
    // An item still under construction is passed over: it reports itself when complete.
    for (int i = 0; i < Count(); ++i)
        if (!dynamic_cast<TColumn*>(TCollection::Items(i)))
            return;
    grid_->LayoutChanged();
}

// ---- TBookmarkList ------------------------------------------------------------------

TDataSet* TBookmarkList::DataSet() const {
    // Null while the link is inactive; CurrentRow then gives an empty bookmark and Refresh drops
    // every entry.
    return grid_.DataLink()->Active() ? grid_.DataLink()->DataSet() : nullptr;
}

TBookmark TBookmarkList::CurrentRow() const {
    TDataSet* ds = DataSet();
    return ds ? ds->GetBookmark() : TBookmark{};
}

const TBookmark& TBookmarkList::Items(int Index) const {
    // For example, Items(3) on a list of three throws EListError.
    if (Index < 0 || Index >= Count())
        throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
    return list_[static_cast<std::size_t>(Index)];
}

bool TBookmarkList::Find(const TBookmark& Item, int& Index) const {
    // An exact match is searched first. Otherwise Index becomes the insertion point that keeps
    // dataset order: the first entry that compares after Item, or Count. For example, with [b1,
    // b3] and b2 the result is 1; without a dataset it is always Count.
    for (std::size_t i = 0; i < list_.size(); ++i)
        if (list_[i] == Item) {
            Index = static_cast<int>(i);
            return true;
        }
    Index = Count();
    if (TDataSet* ds = DataSet())
        for (std::size_t i = 0; i < list_.size(); ++i)
            if (ds->CompareBookmarks(list_[i], Item) > 0) {
                Index = static_cast<int>(i);
                break;
            }
    return false;
}

int TBookmarkList::IndexOf(const TBookmark& Item) const {
    int index = -1;
    // -1 when the bookmark is not in the list.
    return Find(Item, index) ? index : -1;
}

bool TBookmarkList::CurrentRowSelected() const {
    const TBookmark current = CurrentRow();
    int index = 0;
    // False when there is no current row, for example while the dataset is closed.
    return current && Find(current, index);
}

void TBookmarkList::SetCurrentRowSelected(bool Value) {
    const TBookmark current = CurrentRow();
    if (!current)
        return;
    int index = 0;
    // Asking for the state the row is already in changes nothing and does not repaint.
    if (Find(current, index) == Value)
        return;
    // Inserting at Find's position keeps the list sorted by dataset order.
    if (Value)
        list_.insert(list_.begin() + index, current);
    else
        list_.erase(list_.begin() + index);
    grid_.Invalidate();
}

void TBookmarkList::Clear() {
    // An empty list returns early and does not repaint.
    if (list_.empty())
        return;
    list_.clear();
    grid_.Invalidate();
}

void TBookmarkList::Delete() {
    TDataSet* ds = DataSet();
    // Without an active dataset the list is kept.
    if (!ds)
        return;
    const TControlsDisabled quiet(ds);
    // Works from the last bookmark back. A Delete that throws leaves that bookmark and the ones
    // before it in the list.
    while (!list_.empty()) {
        ds->GotoBookmark(list_.back());
        ds->Delete();
        list_.pop_back();
    }
}

bool TBookmarkList::Refresh() {
    TDataSet* ds = DataSet();
    // Every bookmark counts as gone when there is no dataset.
    const auto gone = [ds](const TBookmark& b) { return !ds || !ds->BookmarkValid(b); };
    const auto end = std::remove_if(list_.begin(), list_.end(), gone);
    const bool dropped = end != list_.end();
    list_.erase(end, list_.end());
    if (dropped)
        grid_.Invalidate();
    // True when at least one bookmark was dropped; only then is the grid repainted.
    return dropped;
}

void TBookmarkList::LinkActive(bool) {
    // Opening or closing the link empties the selection.
    list_.clear();
}

// ---- TGridDataLink ------------------------------------------------------------------

void TGridDataLink::Reset() {
    // Esc comes here. With a modified cell, RecordChanged(nullptr) brings the field's text back
    // into the editor and clears modified_; otherwise the record's pending edit or insert is
    // cancelled. So a first Esc throws away the cell and a second one the record.
    if (modified_)
        RecordChanged(nullptr);
    else if (TDataSet* ds = DataSet())
        ds->Cancel();
}

void TGridDataLink::UpdateData() {
    // While set, RecordChanged ignores field notifications caused by the grid's own write.
    inUpdateData_ = true;
    try {
        if (modified_ && grid_)
            grid_->UpdateData();
        // Cleared only when the write succeeds; a throwing write keeps modified_, so the typed
        // text survives and the error goes on.
        modified_ = false;
    } catch (...) {
        inUpdateData_ = false;
        throw;
    }
    inUpdateData_ = false;
}

void TGridDataLink::ActiveChanged() {
    if (grid_)
        grid_->LinkActive(Active());
}

void TGridDataLink::DataSetChanged() {
    // The dataset changed as a whole, so the cell's own text is dropped.
    modified_ = false; // the cell shows its field again
    if (grid_)
        grid_->DataChanged();
}

void TGridDataLink::DataSetScrolled(int Distance) {
    if (grid_)
        grid_->Scroll(Distance);
}

void TGridDataLink::LayoutChanged() {
    if (grid_)
        grid_->LayoutChanged();
}

void TGridDataLink::EditingChanged() {
    if (grid_)
        grid_->EditingChanged();
}

void TGridDataLink::RecordChanged(TField* Field) {
    // A field change during the grid's own write is not passed on; a whole-record change (null
    // Field) still is.
    if (!grid_ || (inUpdateData_ && Field))
        return; // the cell's own write
    grid_->RecordChanged(Field);
    // The cell's text gives way to the field's when its own field changed.
    if (!Field || Field == grid_->SelectedField())
        modified_ = false;
}

void TGridDataLink::FocusControl(TField* Field) {
    // Moves to the first visible column showing Field. When no such column exists SetSelectedField
    // does nothing, the check fails and no editor is shown.
    if (!Field || !grid_)
        return;
    grid_->SetSelectedField(Field);
    if (grid_->SelectedField() == Field && grid_->AcquireFocus())
        grid_->ShowEditor();
}

// ---- TDBGridInplaceEdit -------------------------------------------------------------

TDBGridInplaceEdit::TDBGridInplaceEdit(TComponent* AOwner)
    : TInplaceEdit(AOwner), pickList_(New<TStringList>()) {}

TCustomDBGrid* TDBGridInplaceEdit::DBGrid() const {
    return ClassCast<TCustomDBGrid>(Grid());
}

void TDBGridInplaceEdit::SetupFor(TColumn* Column) {
    // Each setup starts from a plain edit with a closed list; without a column it stays that way.
    listVisible_ = false;
    listIndex_ = -1;
    editStyle_ = esSimple;
    pickList_->Clear();
    if (!Column)
        return;
    dropDownRows_ = Column->DropDownRows();
    switch (Column->ButtonStyle()) {
    case cbsEllipsis:
        editStyle_ = esEllipsis;
        break;
    // cbsAuto gives a pick list only when the column has entries; with an empty list the editor
    // stays plain.
    case cbsAuto:
        if (Column->PickList()->Count() > 0) {
            editStyle_ = esPickList;
            pickList_->Assign(Column->PickList());
        }
        break;
    case cbsNone:
        break;
    }
}

int TDBGridInplaceEdit::ButtonWidth() const {
    // The button strip is 0 wide for a plain editor, so clicks reach the text.
    return editStyle_ == esSimple ? 0 : EditButtonWidth;
}

void TDBGridInplaceEdit::DropDown() {
    // Only a pick-list editor opens, and only once.
    if (editStyle_ != esPickList || listVisible_)
        return;
    listVisible_ = true;
    // -1 when the current text is not one of the entries, so no entry starts highlighted.
    listIndex_ = pickList_->IndexOf(Text());
    Invalidate();
}

void TDBGridInplaceEdit::CloseUp(bool Accept) {
    if (!listVisible_)
        return;
    // The list always closes; the text is replaced only when the choice is accepted, an entry is
    // highlighted and the grid can modify the cell.
    listVisible_ = false;
    Invalidate();
    TCustomDBGrid* grid = DBGrid();
    // CanEditModify also puts the dataset into edit state and marks the cell modified, so the
    // chosen text is later written by UpdateData.
    if (!Accept || listIndex_ < 0 || !grid || !grid->CanEditModify())
        return;
    SetText(pickList_->Strings(listIndex_));
    SelectAll();
}

void TDBGridInplaceEdit::ButtonClick() {
    // The button toggles a pick list; an ellipsis button passes the click on to the grid's
    // OnEditButtonClick.
    if (editStyle_ == esPickList) {
        if (listVisible_)
            CloseUp(false);
        else
            DropDown();
    } else if (editStyle_ == esEllipsis) {
        if (TCustomDBGrid* grid = DBGrid())
            grid->EditButtonClick();
    }
}

void TDBGridInplaceEdit::KeyDown(Word& Key, TShiftState Shift) {
    // While the list is open, arrows move the highlight within 0..last. For example Down from -1
    // gives 0, and Down on the last entry stays there.
    if (listVisible_) {
        const int last = pickList_->Count() - 1;
        switch (Key) {
        case VK_UP:
            listIndex_ = std::max(0, listIndex_ - 1);
            Key = 0;
            return;
        case VK_DOWN:
            if (Shift.Contains(ssAlt))
                CloseUp(true);
            else
                listIndex_ = std::min(last, listIndex_ + 1);
            Key = 0;
            return;
        case VK_RETURN:
        case VK_ESCAPE:
            CloseUp(Key == VK_RETURN);
            // The character message that follows Enter or Esc is swallowed, so it neither reaches
            // the grid's key press handling nor the text.
            swallowChar_ = true;
            Key = 0;
            return;
        // F4 closes the list without taking the highlighted entry, while Alt+Down takes it.
        case VK_F4:
            CloseUp(false);
            Key = 0;
            return;
        default:
            break;
        }
    } else if (editStyle_ == esPickList &&
               (Key == VK_F4 || (Key == VK_DOWN && Shift.Contains(ssAlt)))) {
        DropDown();
        Key = 0;
        return;
    } else if (editStyle_ == esEllipsis && Key == VK_RETURN && Shift.Contains(ssCtrl)) {
        ButtonClick();
        Key = 0;
        return;
    }
    TInplaceEdit::KeyDown(Key, Shift);
}

void TDBGridInplaceEdit::KeyPress(char& Key) {
    // Eats only the one character after the key that closed the list.
    if (swallowChar_) {
        swallowChar_ = false;
        Key = 0;
        return;
    }
    TInplaceEdit::KeyPress(Key);
}

void TDBGridInplaceEdit::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    // A click below the edit picks a list row, each row as high as the edit. For example with
    // Height 20, Y 45 gives row (45-20)/20 = 1, the second entry. A click below the last entry is
    // eaten and leaves the list open.
    if (Button == mbLeft && listVisible_ && Y >= Height()) {
        const int index = (Y - Height()) / std::max(1, Height());
        if (index < pickList_->Count()) {
            listIndex_ = index;
            CloseUp(true);
        }
        return;
    }
    // A left click in the button strip acts as a button click, not as a caret move.
    if (Button == mbLeft && ButtonWidth() > 0 && X >= Width() - ButtonWidth()) {
        ButtonClick();
        return;
    }
    TInplaceEdit::MouseDown(Button, Shift, X, Y);
}

void TDBGridInplaceEdit::WndProc(TMessage& Message) {
    // Answering 1 claims the key for the editor: Enter and Esc while the list is open, Ctrl+Enter
    // on an ellipsis, and Esc whenever the grid has a change to throw away.
    if (Message.Msg == CM_WANTSPECIALKEY) {
        const auto key = static_cast<Word>(Message.WParam);
        const bool listKey = listVisible_ && (key == VK_RETURN || key == VK_ESCAPE);
        // GetKeyState gives a negative value while the key is held down.
        const bool ellipsis =
            editStyle_ == esEllipsis && key == VK_RETURN && GetKeyState(VK_CONTROL) < 0;
        TCustomDBGrid* grid = DBGrid();
        if (listKey || ellipsis || (key == VK_ESCAPE && grid && grid->WantsEscape())) {
            Message.Result = 1;
            return;
        }
    }
    TInplaceEdit::WndProc(Message);
}

void TDBGridInplaceEdit::Paint() {
    TInplaceEdit::Paint();
    // A plain editor draws no button.
    const int width = ButtonWidth();
    if (width == 0)
        return;
    TCanvas* canvas = Canvas();
    const TRect button = Rect(Width() - width, 0, Width(), Height());
    canvas->Brush()->SetColor(clBtnFace);
    // The button shows "..." for an ellipsis and "v" for a pick list, on the button face colour.
    canvas->TextRect(button, button.Left + 3, button.Top + 2,
                     editStyle_ == esEllipsis ? "..." : "v");
}

// ---- TCustomDBGrid ------------------------------------------------------------------

TCustomDBGrid::TCustomDBGrid(TComponent* AOwner)
    : TCustomGrid(AOwner), dataLink_(New<TGridDataLink>(this)),
      columns_(New<TDBGridColumns>(this, TColumn::StaticClass())), titleFont_(New<TFont>()),
      bookmarks_(std::make_unique<TBookmarkList>(*this)), options_{dgEditing,     dgTitles,
                                                                   dgIndicator,   dgColumnResize,
                                                                   dgColLines,    dgRowLines,
                                                                   dgTabs,        dgConfirmDelete,
                                                                   dgCancelOnExit} {
    // The title font starts as a copy of the grid's font. Its handler is attached afterwards, so
    // the copy itself does not trigger a layout.
    titleFont_->Assign(Font());
    titleFont_->OnChange = {this, &TCustomDBGrid::TitleFontChanged};
    TCustomGrid::SetOptions(GridOptionsOf(options_));
    InternalLayout();
}

TCustomDBGrid::~TCustomDBGrid() {
    // Also done in BeforeDestruction; repeating it is needed for grids destroyed without that
    // step.
    DetachLink();
    // Columns then see no grid: their getters fall back to fixed defaults and collection changes
    // lay nothing out.
    columns_->grid_ = nullptr;
    titleFont_->OnChange = nullptr;
}

void TCustomDBGrid::BeforeDestruction() {
    // Before the owned editor goes: the link tells the grid nothing any more.
    DetachLink();
    TCustomGrid::BeforeDestruction();
}

void TCustomDBGrid::DetachLink() {
    // The increment is never undone, so from here on LayoutChanged, InternalLayout and Resize lay
    // out nothing.
    ++inLayout_; // nothing is laid out any more
    // The grid pointer is cut first, so leaving the data source reports nothing to the grid.
    dataLink_->grid_ = nullptr;
    dataLink_->SetDataSource(nullptr);
}

TDBGridPeer* TCustomDBGrid::DBGridPeer() const {
    return dynamic_cast<TDBGridPeer*>(Peer());
}

void TCustomDBGrid::SetDataSource(TDataSource* Value) {
    // Setting the same source again skips the layout.
    if (Value == DataSource())
        return;
    dataLink_->SetDataSource(Value);
    LayoutChanged();
}

void TCustomDBGrid::SetColumns(TDBGridColumns* Value) {
    columns_->Assign(Value);
}

void TCustomDBGrid::SetOptions(TDBGridOptions Value) {
    // Row select cannot go with editing. For example {dgRowSelect, dgEditing} is stored as
    // {dgRowSelect}.
    if (Value.Contains(dgRowSelect)) {
        Value.Exclude(dgAlwaysShowEditor);
        Value.Exclude(dgEditing);
    }
    if (Value == options_)
        return;
    const TDBGridOptions old = options_;
    options_ = Value;
    TCustomGrid::SetOptions(GridOptionsOf(Value));
    // Turning multi-select off drops the selected rows.
    if (old.Contains(dgMultiSelect) && !Value.Contains(dgMultiSelect))
        bookmarks_->Clear();
    LayoutChanged();
}

void TCustomDBGrid::SetReadOnly(bool Value) {
    // No layout: the flag is checked only when editing starts and when records are inserted,
    // appended or deleted.
    readOnly_ = Value;
}

void TCustomDBGrid::SetTitleFont(TFont* Value) {
    titleFont_->Assign(Value);
}

void TCustomDBGrid::TitleFontChanged(TObject*) {
    // Title heights depend on the font, so the grid is laid out again.
    LayoutChanged();
}

// -- Columns --

int TCustomDBGrid::RawToDataColumn(int ACol) const {
    // Turns a grid column into a column index. For example with the indicator shown (offset 1) and
    // visible_ = {0, 2, 3}, raw column 2 gives k = 1 and column index 2, while raw column 0 gives
    // -1.
    const int k = ACol - IndicatorOffset();
    return k >= 0 && k < static_cast<int>(visible_.size()) ? visible_[static_cast<std::size_t>(k)]
                                                           : -1;
}

int TCustomDBGrid::DataToRawColumn(int DataCol) const {
    // A hidden column, or one outside the collection, gives -1.
    const auto it = std::find(visible_.begin(), visible_.end(), DataCol);
    return it == visible_.end() ? -1 : static_cast<int>(it - visible_.begin()) + IndicatorOffset();
}

TColumn* TCustomDBGrid::ColumnOfRaw(int ACol) const {
    const int index = RawToDataColumn(ACol);
    return index >= 0 && index < columns_->Count() ? columns_->Items(index) : nullptr;
}

int TCustomDBGrid::SelectedIndex() const {
    // -1 while the indicator column is current.
    return RawToDataColumn(Col());
}

void TCustomDBGrid::SetSelectedIndex(int Value) {
    // Selecting a hidden column does nothing.
    const int raw = DataToRawColumn(Value);
    if (raw >= 0)
        MoveCol(raw, 0);
}

TField* TCustomDBGrid::SelectedField() const {
    const TColumn* column = ColumnOfRaw(Col());
    return column ? column->Field() : nullptr;
}

void TCustomDBGrid::SetSelectedField(TField* Value) {
    // Moves to the first visible column bound to that field; a null field or an unshown field does
    // nothing.
    if (!Value)
        return;
    for (std::size_t k = 0; k < visible_.size(); ++k)
        if (columns_->Items(visible_[k])->Field() == Value) {
            MoveCol(static_cast<int>(k) + IndicatorOffset(), 0);
            return;
        }
}

TField* TCustomDBGrid::Fields(int Index) const {
    // Index counts the visible columns only and is checked against FieldCount.
    if (Index < 0 || Index >= FieldCount())
        throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
    return columns_->Items(visible_[static_cast<std::size_t>(Index)])->Field();
}

// -- Layout --

void TCustomDBGrid::BeginLayout() {
    // Locks nest; only the last EndLayout lays out.
    ++layoutLock_;
}

void TCustomDBGrid::EndLayout() {
    // An EndLayout without a lock is ignored, so the count never goes below 0.
    if (layoutLock_ > 0 && --layoutLock_ == 0)
        LayoutChanged();
}

void TCustomDBGrid::LayoutChanged() {
    // Under the lock the layout is put off until EndLayout; during a layout run a nested request
    // is dropped outright.
    if (layoutLock_ > 0 || inLayout_ > 0)
        return;
    InternalLayout();
}

void TCustomDBGrid::RebuildDefaultColumns() {
    // The raised inLayout_ drops the LayoutChanged that the columns' Changed calls would start.
    const TScopedValue<int> busy(inLayout_, inLayout_ + 1);
    std::vector<TField*> fields;
    // One column per visible field of an active dataset; a closed dataset gives no fields, and so
    // clears the columns.
    if (dataLink_->Active())
        for (TField* field : dataLink_->DataSet()->Fields())
            if (field->Visible())
                fields.push_back(field);
    // The columns of the same fields in the same order stay (with what was set on them).
    bool same = columns_->Count() == static_cast<int>(fields.size());
    for (std::size_t i = 0; same && i < fields.size(); ++i)
        same = SameName(columns_->Items(static_cast<int>(i))->fieldName_, fields[i]->FieldName());
    // When the names match in order the existing columns are only bound to the fields again, so
    // widths and fonts set on them survive a reopen.
    if (same) {
        for (std::size_t i = 0; i < fields.size(); ++i)
            columns_->Items(static_cast<int>(i))->field_ = fields[i];
        return;
    }
    const TUpdating updating(*columns_);
    columns_->Clear();
    for (TField* field : fields) {
        TColumn* column = columns_->Add();
        column->SetField(field);
        // New columns start with nothing assigned and not stored, so the collection stays in
        // csDefault.
        column->assigned_ = {};
        column->stored_ = false;
    }
}

void TCustomDBGrid::InternalLayout() {
    // Nothing is laid out while loading (Loaded does it), while a layout already runs, or while
    // the grid is being destroyed.
    if (InLoading() || inLayout_ > 0 || ComponentState().Contains(csDestroying))
        return;
    const TScopedValue<int> busy(inLayout_, inLayout_ + 1);
    // Default columns are rebuilt from the fields. Given columns keep their names and drop only
    // their field caches.
    if (columns_->State() == csDefault) {
        RebuildDefaultColumns();
    } else {
        for (int i = 0; i < columns_->Count(); ++i) {
            TColumn* column = columns_->Items(i);
            column->stored_ = true;   // columns the grid made stay as given ones
            column->field_ = nullptr; // found again in the (maybe other) dataset
        }
    }
    // visible_ holds the collection indexes of the visible columns in collection order; every
    // raw-to-column mapping goes through it.
    visible_.clear();
    for (int i = 0; i < columns_->Count(); ++i)
        if (columns_->Items(i)->Visible())
            visible_.push_back(i);

    const int indicator = IndicatorOffset();
    // At least one data column, so the grid keeps a cell even with nothing visible: with the
    // indicator shown that makes two columns.
    const int dataCols = std::max<int>(1, static_cast<int>(visible_.size()));
    SetColCount(indicator + dataCols);
    if (FixedCols() != indicator)
        SetFixedCols(indicator);

    // Rows as high as the font asks, titles as high as their fonts ask.
    TCanvas measure;
    measure.SetFont(Font());
    // Row height is the font's "Wg" height plus 3; for example 13 pixels give 16.
    const int rowHeight = measure.TextHeight("Wg") + 3;
    if (DefaultRowHeight() != rowHeight)
        SetDefaultRowHeight(rowHeight);
    // The title row is as high as the tallest title font among the visible columns, plus 4.
    // Without visible columns the grid's TitleFont decides.
    if (TitleOffset() > 0) {
        int titleHeight = 0;
        for (int index : visible_) {
            measure.SetFont(columns_->Items(index)->Title()->Font());
            titleHeight = std::max(titleHeight, measure.TextHeight("Wg") + 4);
        }
        if (titleHeight == 0) {
            measure.SetFont(titleFont_.get());
            titleHeight = measure.TextHeight("Wg") + 4;
        }
        SetRowHeights(0, titleHeight);
    } else if (RowCount() > 0) {
        SetRowHeights(0, rowHeight);
    }

    if (indicator > 0)
        SetColWidths(0, IndicatorWidth);
    // The placeholder column of a grid with no visible columns gets the default width.
    if (visible_.empty())
        SetColWidths(indicator, DefaultColWidth());
    for (std::size_t k = 0; k < visible_.size(); ++k) {
        const TColumn* column = columns_->Items(visible_[k]);
        const int raw = static_cast<int>(k) + indicator;
        // A set width wins; otherwise the width is measured on the shared canvas.
        SetColWidths(raw, column->AssignedValues().Contains(cvWidth)
                              ? column->Width()
                              : DefaultColumnWidth(*column, measure));
        const TField* field = column->Field();
        // Only columns that can be written are tab stops: not read-only themselves, bound to a
        // field that is neither calculated nor read-only. TabMove skips the others.
        SetTabStops(raw,
                    !column->ReadOnly() && field && !field->Calculated() && !field->ReadOnly());
    }
    // The number of rows and the current row depend on the new heights.
    UpdateRowCount();
    UpdateActive();
    Invalidate();
    if (auto* peer = DBGridPeer())
        peer->ColumnsChanged();
}

int TCustomDBGrid::DataRowsInView() const {
    // Client height minus the title rows and their lines, divided by a data row plus its line, and
    // at least 1. For example 200 minus (20 + 1) is 179, and 179 / (16 + 1) gives 10 rows.
    int room = ClientHeight();
    for (int i = 0; i < TitleOffset() && i < RowCount(); ++i)
        room -= RowHeights(i) + GridLineWidth();
    const int rowHeight = std::max(1, DefaultRowHeight() + GridLineWidth());
    return std::max(1, room / rowHeight);
}

void TCustomDBGrid::UpdateRowCount() {
    const int titles = TitleOffset();
    int records = 0;
    if (dataLink_->Active()) {
        // The link buffers as many records as rows fit, and the row count follows the records
        // actually buffered.
        dataLink_->SetBufferCount(DataRowsInView());
        records = dataLink_->RecordCount();
    }
    // At least one data row, even for a closed or empty dataset: with titles shown that makes 2
    // rows.
    const int rows = titles + std::max(1, records);
    if (RowCount() != rows)
        SetRowCount(rows);
    if (FixedRows() != titles)
        SetFixedRows(titles);
}

void TCustomDBGrid::UpdateActive() {
    // The grid row follows the link's active record; nothing moves while closed or loading.
    if (!dataLink_->Active() || InLoading())
        return;
    const int newRow = std::max(0, dataLink_->ActiveRecord()) + TitleOffset();
    if (newRow < RowCount() && Row() != newRow) {
        if (!options_.Contains(dgAlwaysShowEditor))
            HideEditor();
        // The raised positioning_ makes SelectCell accept the move, so the dataset is not moved a
        // second time.
        const TScopedValue<int> positioning(positioning_, positioning_ + 1);
        MoveColRow(Col(), newRow, false, false);
        InvalidateEditor();
    }
    // The editor shows the field again, unless it holds a change not written yet.
    if (const TField* field = SelectedField();
        field && !dataLink_->IsModified() && field->Text() != editText_)
        InvalidateEditor();
}

void TCustomDBGrid::Resize() {
    TCustomControl::Resize();
    // During a layout the layout itself sets the rows.
    if (inLayout_ > 0)
        return;
    UpdateRowCount();
    UpdateActive();
}

void TCustomDBGrid::Loaded() {
    TCustomGrid::Loaded();
    // Layouts are skipped while loading, so the first real one happens here.
    LayoutChanged();
}

// -- What the data link reports --

void TCustomDBGrid::LinkActive(bool Value) {
    // On close the editor goes before the columns lose their fields.
    if (!Value)
        HideEditor();
    bookmarks_->LinkActive(Value);
    LayoutChanged();
    // With dgAlwaysShowEditor, opening shows the editor at once.
    if (Value && options_.Contains(dgAlwaysShowEditor))
        ShowEditor();
}

void TCustomDBGrid::DataChanged() {
    // A changed dataset can change the record count, the current row and the current field's text.
    UpdateRowCount();
    UpdateActive();
    InvalidateEditor();
    Invalidate();
    if (auto* peer = DBGridPeer())
        peer->DataChanged();
}

void TCustomDBGrid::Scroll(int Distance) {
    UpdateRowCount();
    UpdateActive();
    // The editor is hidden only when rows actually moved and the editor is not always shown.
    if (Distance != 0 && !options_.Contains(dgAlwaysShowEditor))
        HideEditor();
    Invalidate();
    if (auto* peer = DBGridPeer())
        peer->DataChanged();
}

void TCustomDBGrid::EditingChanged() {
    // Only the indicator mark changes between browse, edit and insert.
    Invalidate(); // the indicator shows the state
}

void TCustomDBGrid::RecordChanged(TField* Field) {
    Invalidate();
    const TField* current = SelectedField();
    // The editor takes the field's text again when the whole record (null) or the current column's
    // field changed, and that text differs from what it shows.
    if ((!Field || Field == current) && current && current->Text() != editText_) {
        InvalidateEditor();
        if (TInplaceEdit* editor = InplaceEditor())
            editor->Deselect();
    }
}

void TCustomDBGrid::UpdateData() {
    // Called by the link only while the cell is modified. Errors from the field's OnSetText or
    // OnValidate go on through the link, which keeps the change.
    if (TField* field = SelectedField())
        field->SetText(editText_);
}

// -- Moving --

void TCustomDBGrid::MoveCol(int RawCol, int) {
    // The current cell is written before leaving it, so a failing write keeps the grid in its
    // column.
    dataLink_->UpdateData();
    // Clamped into the data columns. For example with the indicator shown, MoveCol(0) goes to raw
    // column 1.
    RawCol = std::clamp(RawCol, IndicatorOffset(), ColCount() - 1);
    const int oldCol = Col();
    if (RawCol == oldCol)
        return;
    // OnColExit runs once. A handler that moves the column itself ends this move. The guard keeps
    // a MoveCol made from within OnColExit from running OnColExit again.
    if (!inColExit_) {
        inColExit_ = true;
        try {
            ColExit();
        } catch (...) {
            inColExit_ = false;
            throw;
        }
        inColExit_ = false;
        if (Col() != oldCol)
            return;
    }
    // The editor goes before the column changes, unless it is always shown; ColEnter then runs for
    // the new column.
    if (!options_.Contains(dgAlwaysShowEditor))
        HideEditor();
    SetCol(RawCol);
    ColEnter();
}

bool TCustomDBGrid::SelectCell(int, int ARow) {
    // A moved row is accepted at once during positioning, while closed, on titles or when it is
    // the same row.
    if (positioning_ > 0 || !dataLink_->Active() || ARow < TitleOffset() || ARow == Row())
        return true;
    // Another row: the dataset moves there, and the row follows it.
    dataLink_->DataSet()->MoveBy(ARow - Row());
    // Accepted only if the dataset got there. For example, from row 3 to row 6 with only one more
    // record, the dataset stops short and the grid row stays put.
    return dataLink_->ActiveRecord() + TitleOffset() == ARow;
}

void TCustomDBGrid::ClearSelection() {
    // Without multi-select there is no selection to clear.
    if (!options_.Contains(dgMultiSelect))
        return;
    bookmarks_->Clear();
    selecting_ = false;
}

void TCustomDBGrid::DoSelection(bool Select, int Direction, TShiftState Shift) {
    TDataSet* ds = dataLink_->DataSet();
    bool addAfter = false;
    if (options_.Contains(dgMultiSelect)) {
        // Shift+Up or Shift+Down in multi-select. The first press anchors at the current row,
        // selects it and also selects the row arrived at.
        if (Select && Shift.Contains(ssShift)) {
            if (!selecting_) {
                selectionAnchor_ = ds->GetBookmark();
                bookmarks_->SetCurrentRowSelected(true);
                selecting_ = true;
                addAfter = true;
            } else {
                // Later presses compare the current row with the anchor. Moving down (Direction 1)
                // from a row above the anchor deselects that row and shrinks the range; moving
                // down from the anchor or below it extends the range. For example with the anchor
                // at row 5, Down from row 3 deselects row 3, while Down from row 7 selects row 8.
                addAfter =
                    Sign(ds->CompareBookmarks(ds->GetBookmark(), selectionAnchor_)) != -Direction;
                if (!addAfter)
                    bookmarks_->SetCurrentRowSelected(false);
            }
        } else {
            // A move without Shift drops the multi-selection.
            ClearSelection();
        }
    }
    ds->MoveBy(Direction);
    if (addAfter)
        bookmarks_->SetCurrentRowSelected(true);
}

void TCustomDBGrid::NextRow(bool Select) {
    TDataSet* ds = dataLink_->DataSet();
    // A new record that nothing was typed into is not left behind. At the end it stays (no second
    // one is appended); elsewhere it is cancelled.
    if (ds->State() == dsInsert && !ds->Modified() && !dataLink_->IsModified()) {
        if (ds->Eof())
            return; // stays on the record appended and not changed
        ds->Cancel();
    } else {
        DoSelection(Select, 1, KeyboardShiftState());
    }
    // Moving down past the last record starts a new record when the dataset, the grid and its
    // options allow inserting.
    if (ds->Eof() && ds->CanModify() && !readOnly_ && options_.Contains(dgEditing) &&
        CanInsertRecords())
        ds->Append();
}

void TCustomDBGrid::PriorRow(bool Select) {
    TDataSet* ds = dataLink_->DataSet();
    // Up from an unchanged appended record cancels it instead of moving.
    if (ds->State() == dsInsert && !ds->Modified() && ds->Eof() && !dataLink_->IsModified())
        ds->Cancel();
    else
        DoSelection(Select, -1, KeyboardShiftState());
}

void TCustomDBGrid::TabMove(bool GoForward) {
    // Steps across columns, wrapping to the next or previous row at either end, until a tab stop
    // is reached. It gives up when it arrives back at the starting column, which happens when the
    // starting column is the only tab stop or there is none.
    int col = Col();
    const int original = col;
    for (;;) {
        col += GoForward ? 1 : -1;
        if (col >= ColCount()) {
            NextRow(false);
            col = IndicatorOffset();
        } else if (col < IndicatorOffset()) {
            PriorRow(false);
            col = ColCount() - 1;
        }
        if (col == original)
            return;
        if (TabStops(col)) {
            MoveCol(col, 0);
            return;
        }
    }
}

bool TCustomDBGrid::DeletePrompt() {
    // With more than one selected row the question speaks of all of them. Without dgConfirmDelete
    // no question is asked, and any answer other than Cancel deletes.
    const AnsiString question =
        bookmarks_->Count() > 1 ? "Delete all selected records?" : "Delete record?";
    return !options_.Contains(dgConfirmDelete) ||
           MessageDlg(question, mtConfirmation, {mbOK, mbCancel}, 0) != mrCancel;
}

// -- Keys and mouse --

void TCustomDBGrid::DefaultKeyDown(Word Key, TShiftState Shift) {
    // Keys do nothing while the link is inactive.
    if (!dataLink_->Active())
        return;
    TDataSet* ds = dataLink_->DataSet();
    const bool rowSelect = options_.Contains(dgRowSelect);
    if (Shift.Contains(ssCtrl)) {
        switch (Key) {
        case VK_UP:
        case VK_PRIOR:
            ClearSelection();
            // Ctrl+Up and Ctrl+PgUp go to the top buffered row; for example with active record 4,
            // MoveBy(-4).
            ds->MoveBy(-dataLink_->ActiveRecord());
            break;
        case VK_DOWN:
        case VK_NEXT:
            ClearSelection();
            // Ctrl+Down and Ctrl+PgDn go to the bottom buffered row; for example with 10 buffered
            // and active 4, MoveBy(5).
            ds->MoveBy(dataLink_->BufferCount() - dataLink_->ActiveRecord() - 1);
            break;
        case VK_LEFT:
            MoveCol(IndicatorOffset(), 1);
            break;
        case VK_RIGHT:
            MoveCol(ColCount() - 1, -1);
            break;
        case VK_HOME:
            ClearSelection();
            ds->First();
            break;
        case VK_END:
            ClearSelection();
            ds->Last();
            break;
        case VK_DELETE:
            // Ctrl+Delete deletes the selected rows, or the current record without a selection,
            // once the prompt is confirmed.
            if (!readOnly_ && !ds->IsEmpty() && ds->CanModify() && CanDeleteRecords() &&
                DeletePrompt()) {
                if (bookmarks_->Count() > 0)
                    bookmarks_->Delete();
                else
                    ds->Delete();
            }
            break;
        default:
            break;
        }
        // Other Ctrl keys are ignored.
        return;
    }
    switch (Key) {
    case VK_UP:
        PriorRow(true);
        break;
    case VK_DOWN:
        NextRow(true);
        break;
    case VK_LEFT:
        // With row select, Left and Right move rows, because columns cannot be selected.
        if (rowSelect)
            PriorRow(false);
        else
            MoveCol(Col() - 1, -1);
        break;
    case VK_RIGHT:
        if (rowSelect)
            NextRow(false);
        else
            MoveCol(Col() + 1, 1);
        break;
    case VK_HOME:
    case VK_END:
        // Home and End go to the first or last record when there is a single data column or row
        // select; otherwise they go to the first or last column.
        if (ColCount() == IndicatorOffset() + 1 || rowSelect) {
            ClearSelection();
            if (Key == VK_HOME)
                ds->First();
            else
                ds->Last();
        } else {
            MoveCol(Key == VK_HOME ? IndicatorOffset() : ColCount() - 1, Key == VK_HOME ? 1 : -1);
        }
        break;
    case VK_NEXT:
        ClearSelection();
        // PgDn and PgUp move by as many records as rows fit in view.
        ds->MoveBy(DataRowsInView());
        break;
    case VK_PRIOR:
        ClearSelection();
        ds->MoveBy(-DataRowsInView());
        break;
    case VK_INSERT:
        if (ds->CanModify() && !readOnly_ && options_.Contains(dgEditing) && CanInsertRecords()) {
            ClearSelection();
            ds->Insert();
        }
        break;
    case VK_TAB:
        // Alt+Tab is left to the system; Shift+Tab moves backward.
        if (!Shift.Contains(ssAlt))
            TabMove(!Shift.Contains(ssShift));
        break;
    case VK_ESCAPE:
        // A first Esc throws away the typed cell text, a second one cancels the record.
        dataLink_->Reset();
        ClearSelection();
        if (!options_.Contains(dgAlwaysShowEditor))
            HideEditor();
        break;
    case VK_F2:
        // F2 opens the editor.
        SetEditorMode(true);
        break;
    default:
        break;
    }
}

void TCustomDBGrid::DefaultKeyPress(char Key) {
    // Enter writes the cell unless the editor is always shown.
    if (Key == '\r' && !options_.Contains(dgAlwaysShowEditor))
        dataLink_->UpdateData();
    TCustomGrid::DefaultKeyPress(Key);
}

bool TCustomDBGrid::WantsEscape() const {
    // Esc is claimed only when there is something to throw away: a typed cell or a record in edit
    // state.
    return dataLink_->Active() && (dataLink_->IsModified() || dataLink_->DataSet()->Editing());
}

bool TCustomDBGrid::AcquireFocus() {
    // A grid that cannot take the focus, or sits on no form, counts as focused.
    if (!CanFocus() || !GetParentForm(this))
        return true;
    const auto hasFocus = [this] {
        return Focused() || (InplaceEditor() && InplaceEditor()->Focused());
    };
    if (!hasFocus())
        SetFocus();
    // True when the grid or its in-place editor has the focus after asking for it.
    return hasFocus();
}

void TCustomDBGrid::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    // Double clicks, and clicks that cannot take the focus, only reach the base handling.
    if (!AcquireFocus() || Shift.Contains(ssDouble)) {
        TCustomControl::MouseDown(Button, Shift, X, Y);
        return;
    }
    const TGridCoord cell = MouseCoord(X, Y);
    // Clicks outside the cells, on titles or while closed do no moving. A title click still writes
    // the current cell first.
    if (cell.X < 0 || cell.Y < TitleOffset() || !dataLink_->Active()) {
        if (cell.Y >= 0 && cell.Y < TitleOffset())
            dataLink_->UpdateData();
        TCustomControl::MouseDown(Button, Shift, X, Y);
        return;
    }
    const int oldCol = Col(), oldRow = Row();
    HideEditor();
    // The dataset moves by the row distance; the grid row then follows it through the link.
    if (cell.Y != Row())
        dataLink_->DataSet()->MoveBy(cell.Y - Row());
    // A click in the indicator column changes rows but not the column.
    if (cell.X >= IndicatorOffset())
        MoveCol(cell.X, 0);
    if (options_.Contains(dgMultiSelect)) {
        selecting_ = false;
        // Ctrl+click toggles the clicked row; a plain click selects only that row.
        if (Shift.Contains(ssCtrl)) {
            bookmarks_->SetCurrentRowSelected(!bookmarks_->CurrentRowSelected());
        } else {
            bookmarks_->Clear();
            bookmarks_->SetCurrentRowSelected(true);
        }
    }
    // The editor opens on a second click in the same cell, or at once with dgAlwaysShowEditor.
    const bool sameCell = cell.X == oldCol && cell.Y == oldRow;
    if (Button == mbLeft && options_.Contains(dgEditing) &&
        (sameCell || options_.Contains(dgAlwaysShowEditor)))
        ShowEditor();
    TCustomControl::MouseDown(Button, Shift, X, Y);
}

void TCustomDBGrid::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
    TCustomControl::MouseUp(Button, Shift, X, Y);
    if (Button != mbLeft)
        return;
    const TGridCoord cell = MouseCoord(X, Y);
    // Only left clicks on data columns report a click.
    if (cell.X < IndicatorOffset() || cell.Y < 0)
        return;
    if (cell.Y < TitleOffset()) {
        if (TColumn* column = ColumnOfRaw(cell.X))
            TitleClick(column);
    } else if (TColumn* column = ColumnOfRaw(Col())) {
        CellClick(column);
    }
}

void TCustomDBGrid::DoExit() {
    try {
        if (dataLink_->Active()) {
            TDataSet* ds = dataLink_->DataSet();
            // With dgCancelOnExit, a new record that nothing was typed into is dropped on leaving;
            // anything else is written.
            if (options_.Contains(dgCancelOnExit) && ds->State() == dsInsert && !ds->Modified() &&
                !dataLink_->IsModified())
                ds->Cancel();
            else
                dataLink_->UpdateData();
        }
    } catch (...) {
        // A failing write takes the focus back, and OnExit does not run.
        if (CanFocus())
            SetFocus();
        throw;
    }
    TCustomGrid::DoExit();
}

void TCustomDBGrid::WndProc(TMessage& Message) {
    switch (Message.Msg) {
    case CM_WANTSPECIALKEY:
        // Esc is claimed only while WantsEscape holds.
        if (Message.WParam == VK_ESCAPE && WantsEscape()) {
            Message.Result = 1;
            return;
        }
        break;
    case CM_FONTCHANGED:
        // Fonts are applied by the base first, then rows and widths are measured again.
        TCustomGrid::WndProc(Message);
        LayoutChanged();
        return;
    default:
        break;
    }
    TCustomGrid::WndProc(Message);
}

void TCustomDBGrid::Notification(TComponent* AComponent, TOperation Operation) {
    TCustomGrid::Notification(AComponent, Operation);
    if (Operation != opRemove || !columns_)
        return;
    // Only the cached field is cleared; the column keeps its name and finds the field again after
    // a reopen.
    for (int i = 0; i < columns_->Count(); ++i)
        if (columns_->Items(i)->field_ == AComponent)
            columns_->Items(i)->field_ = nullptr;
}

// -- Editing --

AnsiString TCustomDBGrid::GetEditText(int ACol, int) {
    TColumn* column = ColumnOfRaw(ACol);
    TField* field = dataLink_->Active() && column ? column->Field() : nullptr;
    // editText_ becomes the field's text; UpdateActive and RecordChanged compare it with the
    // field's text.
    editText_ = field ? field->Text() : AnsiString();
    if (auto* editor = dynamic_cast<TDBGridInplaceEdit*>(InplaceEditor())) {
        // The editor is set up for the column each time it takes text: button style, pick list and
        // the field's byte limit.
        editor->SetupFor(column);
        editor->SetMaxLength(detail::FieldByteLimit(field));
    }
    return editText_;
}

void TCustomDBGrid::SetEditText(int, int, const AnsiString& Value) {
    // Only kept here; the link writes it on its next UpdateData while the cell is marked modified.
    editText_ = Value;
}

bool TCustomDBGrid::CanEditShow() const {
    // No editor while a layout is locked or running, or while the link is inactive.
    return layoutLock_ == 0 && inLayout_ == 0 && dataLink_->Active() && TCustomGrid::CanEditShow();
}

bool TCustomDBGrid::CanEditModify() const {
    if (readOnly_ || !dataLink_->Active() || dataLink_->ReadOnly())
        return false;
    const TColumn* column = ColumnOfRaw(Col());
    if (!column || column->ReadOnly())
        return false;
    const TField* field = column->Field();
    if (!field || !field->CanModify() || (IsTextlessField(*field) && !Assigned(field->OnSetText)))
        return false;
    // Asking also acts: the dataset is put into edit state and the cell marked modified. When edit
    // state is not reached (for example with AutoEdit off) the cell stays unchangeable.
    dataLink_->Edit();
    if (!dataLink_->Editing())
        return false;
    dataLink_->Modified();
    return true;
}

bool TCustomDBGrid::CanEditAcceptKey(char Key) const {
    const TColumn* column = ColumnOfRaw(Col());
    const TField* field = column ? column->Field() : nullptr;
    // Numeric fields refuse characters they cannot take.
    return dataLink_->Active() && field && detail::IsValidFieldChar(*field, Key);
}

TInplaceEdit* TCustomDBGrid::CreateEditor() {
    // Made as a component owned by the grid.
    return NewComponent<TDBGridInplaceEdit>(*this);
}

void TCustomDBGrid::EditButtonClick() {
    CallEvent(OnEditButtonClick, this);
}

void TCustomDBGrid::ColumnMoved(int FromIndex, int ToIndex) {
    // Raw grid columns are turned into column indexes; a moved indicator gives -1 and moves
    // nothing.
    const int from = RawToDataColumn(FromIndex);
    const int to = RawToDataColumn(ToIndex);
    BeginLayout();
    try {
        if (from >= 0 && to >= 0 && from != to) {
            TColumn* moved = columns_->Items(from);
            TField* field = moved->Field();
            const TField* target = columns_->Items(to)->Field();
            // Default columns follow the dataset's fields: the field moves.
            if (columns_->State() == csDefault && field && target)
                field->SetIndex(target->Index());
            moved->SetIndex(to);
        }
    } catch (...) {
        EndLayout();
        throw;
    }
    // The layout lock makes the field and column moves lay out once; OnColumnMoved receives the
    // column indexes.
    EndLayout();
    CallEvent(OnColumnMoved, this, from, to);
}

void TCustomDBGrid::ColEnter() {
    CallEvent(OnColEnter, this);
}

void TCustomDBGrid::ColExit() {
    CallEvent(OnColExit, this);
}

void TCustomDBGrid::CellClick(TColumn* Column) {
    CallEvent(OnCellClick, Column);
}

void TCustomDBGrid::TitleClick(TColumn* Column) {
    CallEvent(OnTitleClick, Column);
}

// -- Drawing --

void TCustomDBGrid::WriteText(TCanvas& Canvas, const TRect& Rect, const AnsiString& Text,
                              TAlignment Alignment) {
    // Left-aligned text starts 2 pixels in, right-aligned ends 3 pixels short of the edge, and
    // centred text is centred. For example, 40 pixels of text in a 100-pixel cell start 30 pixels
    // in.
    const int width = Canvas.TextWidth(Text);
    int x = Rect.Left + 2;
    if (Alignment == taRightJustify)
        x = Rect.Right - width - 3;
    else if (Alignment == taCenter)
        x = Rect.Left + (Rect.Width() - width) / 2;
    Canvas.TextRect(Rect, x, Rect.Top + 2, Text);
}

void TCustomDBGrid::DefaultDrawColumnCell(const TRect& Rect, int, TColumn* Column, TGridDrawState) {
    // Draws the column's field text with the column's alignment; without a field the cell is left
    // empty.
    const TField* field = Column ? Column->Field() : nullptr;
    WriteText(*Canvas(), Rect, field ? field->DisplayText() : AnsiString(),
              Column ? Column->Alignment() : taLeftJustify);
}

void TCustomDBGrid::DefaultDrawDataCell(const TRect& Rect, TField* Field, TGridDrawState) {
    WriteText(*Canvas(), Rect, Field ? Field->DisplayText() : AnsiString(),
              Field ? Field->Alignment() : taLeftJustify);
}

void TCustomDBGrid::DrawColumnCell(const TRect& Rect, int DataCol, TColumn* Column,
                                   TGridDrawState State) {
    CallEvent(OnDrawColumnCell, this, Rect, DataCol, Column, State);
}

void TCustomDBGrid::DrawDataCell(const TRect& Rect, TField* Field, TGridDrawState State) {
    CallEvent(OnDrawDataCell, this, Rect, Field, State);
}

// In multi-select, every cell of a selected row is highlighted; DrawCell has already made the
// fields read the drawn row.
bool TCustomDBGrid::HighlightCell(int, int, const AnsiString&, TGridDrawState State) {
    if (options_.Contains(dgMultiSelect) && dataLink_->Active() && bookmarks_->CurrentRowSelected())
        return true;
    const bool active = Focused() || (InplaceEditor() && InplaceEditor()->Focused());
    // Otherwise only the selected cell, and only while the grid or its editor is focused or
    // dgAlwaysShowSelection is set.
    return State.Contains(gdSelected) && (options_.Contains(dgAlwaysShowSelection) || active);
}

void TCustomDBGrid::DrawTitleCell(int, const TRect& Rect, TColumn* Column, TGridDrawState) {
    TCanvas& canvas = *Canvas();
    canvas.SetFont(Column->Title()->Font());
    canvas.Brush()->SetColor(Column->Title()->Color());
    WriteText(canvas, Rect, Column->Title()->Caption(), Column->Title()->Alignment());
}

void TCustomDBGrid::DrawIndicatorCell(int DataRow, const TRect& Rect) {
    // Rows past the buffered records get no mark.
    if (!dataLink_->Active() || DataRow >= dataLink_->RecordCount())
        return;
    bool selected = false;
    if (options_.Contains(dgMultiSelect)) {
        // The drawn row becomes the one its bookmark is taken from.
        const TActiveRecordScope record(*dataLink_, DataRow);
        selected = bookmarks_->CurrentRowSelected();
    }
    const bool current = DataRow == dataLink_->ActiveRecord();
    if (!current && !selected)
        return;
    // A selected row that is not current shows "."; the current row shows "I" in edit state, "*"
    // in insert state, and otherwise ">" or ">." when it is also selected.
    const char* mark = ".";
    if (current) {
        switch (dataLink_->DataSet()->State()) {
        case dsEdit:
            mark = "I";
            break;
        case dsInsert:
            mark = "*";
            break;
        default:
            mark = selected ? ">." : ">";
            break;
        }
    }
    Canvas()->TextRect(Rect, Rect.Left + 1, Rect.Top + 2, mark);
}

void TCustomDBGrid::DrawCell(int ACol, int ARow, const TRect& ARect, TGridDrawState AState) {
    TCanvas& canvas = *Canvas();
    const int dataRow = ARow - TitleOffset();
    // The indicator column is filled, then marked on data rows.
    if (ACol < IndicatorOffset()) {
        canvas.FillRect(ARect);
        if (dataRow >= 0)
            DrawIndicatorCell(dataRow, ARect);
        return;
    }
    TColumn* column = ColumnOfRaw(ACol);
    // The placeholder column of a grid without visible columns is only filled.
    if (!column) {
        canvas.FillRect(ARect);
        return;
    }
    const int dataCol = RawToDataColumn(ACol);
    if (dataRow < 0) {
        DrawTitleCell(dataCol, ARect, column, AState);
        return;
    }
    canvas.SetFont(column->Font());
    canvas.Brush()->SetColor(column->Color());
    // Rows past the buffered records are filled in the column's colour.
    if (!dataLink_->Active() || dataRow >= dataLink_->RecordCount()) {
        canvas.FillRect(ARect);
        return;
    }
    // Fields read the drawn row until the end of this call.
    const TActiveRecordScope record(*dataLink_, dataRow);
    TField* field = column->Field();
    const AnsiString value = field ? field->DisplayText() : AnsiString();
    // The highlight colours apply only with DefaultDrawing; handlers see the state either way.
    if (HighlightCell(dataCol, dataRow, value, AState) && DefaultDrawing()) {
        canvas.Brush()->SetColor(clHighlight);
        canvas.Font()->SetColor(clHighlightText);
    }
    if (!Enabled())
        canvas.Font()->SetColor(clGrayText);
    if (DefaultDrawing())
        WriteText(canvas, ARect, value, column->Alignment());
    // OnDrawDataCell runs for default columns only; OnDrawColumnCell runs always, after the
    // default text, so it can draw over it.
    if (columns_->State() == csDefault)
        DrawDataCell(ARect, field, AState);
    DrawColumnCell(ARect, dataCol, column, AState);
}

// ---- Peer ---------------------------------------------------------------------------

void TDBGridPeer::Replay() {
    // After the base mirror, the peer hears of the columns and the data, so a new widgetset
    // catches up with both.
    TCustomGridPeer::Replay();
    ColumnsChanged();
    DataChanged();
}

} // namespace kv
