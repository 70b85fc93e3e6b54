#pragma once
// The headless widgetset's recorder of what a grid's peer is told, shared by the
// plain grid and the data grid.
#include "platform/vcl/Grids.h"
#include "platform/vcl/HeadlessPeers.h"

namespace kv {

inline AnsiString CoordText(int x, int y) {
    return IntToStr(x) + "," + IntToStr(y);
}

// Records the grid notifications of a peer of class Base (TCustomGridPeer or a
// class derived from it): "Layout" (columns,rows), "Cell" (column,row),
// "Selection" (column,row of the current cell), "TopLeft" (left column,top row)
// and "Editor" (whether the in-place editor shows).
template <class Base> class TGridRecorderOf : public TRecordingWinPeer<Base> {
public:
    using TRecordingWinPeer<Base>::TRecordingWinPeer;
    void LayoutChanged() override {
        this->Note("Layout", CoordText(Grid().ColCount(), Grid().RowCount()));
    }
    void CellChanged(int ACol, int ARow) override { this->Note("Cell", CoordText(ACol, ARow)); }
    void SelectionChanged() override {
        this->Note("Selection", CoordText(Grid().Col(), Grid().Row()));
    }
    void TopLeftChanged() override {
        this->Note("TopLeft", CoordText(Grid().LeftCol(), Grid().TopRow()));
    }
    void EditorChanged() override {
        const TInplaceEdit* editor = Grid().InplaceEditor();
        this->Note("Editor", BoolText(editor && editor->Visible()));
    }

protected:
    const TCustomGrid& Grid() const { return this->template As<TCustomGrid>(); }
};

} // namespace kv
