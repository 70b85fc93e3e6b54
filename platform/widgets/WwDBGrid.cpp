#include "platform/widgets/WwDBGrid.h"

namespace kv {

KV_IMPLEMENT_CLASS(TwwDBGrid);

TwwDBGrid::TwwDBGrid(TComponent* AOwner) : TDBGrid(AOwner) {
    TDBGridOptions options = Options();
    options.Include(dgIndicator);
    SetOptions(options);
}

} // namespace kv
