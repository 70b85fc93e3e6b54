#pragma once
// The grid pack's data source: the data source its controls are linked through.
// It behaves as a plain data source; form descriptions create it by its name.
#include "platform/data/DB.h"

namespace kv {

class TwwDataSource : public TDataSource {
    KV_CLASS(TwwDataSource, TDataSource)
public:
    using TDataSource::TDataSource;
};

} // namespace kv
