#pragma once
// The grid pack's data grid: the data grid with its indicator column shown from
// the start. Column widths and the client width are those of the grid it extends.
#include "platform/vcl/DBGrids.h"

namespace kv {

class TwwDBGrid : public TDBGrid {
    KV_CLASS(TwwDBGrid, TDBGrid)
public:
    explicit TwwDBGrid(TComponent* AOwner);
};

} // namespace kv
