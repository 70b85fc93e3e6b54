#pragma once
// A component that runs a check when it is destroyed: what the components its owner
// destroys after it find at that moment.
#include "platform/classes/Classes.h"

#include <functional>
#include <utility>

namespace kvtest {

class TDestroyProbe : public kv::TComponent {
public:
    TDestroyProbe(kv::TComponent* AOwner, std::function<void()> check)
        : kv::TComponent(AOwner), check_(std::move(check)) {}
    ~TDestroyProbe() override { check_(); }

private:
    std::function<void()> check_;
};

} // namespace kvtest
