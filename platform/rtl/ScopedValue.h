#pragma once
// A variable given a value for a scope: the value it had before is put back on
// leaving, also when an exception leaves. Nested guards on one variable unwind in
// order, each putting back what it found.
#include <type_traits>
#include <utility>

namespace kv {

template <class T> class [[nodiscard]] TScopedValue {
public:
    TScopedValue(T& Variable, std::type_identity_t<T> Value)
        : variable_(Variable), previous_(std::exchange(Variable, std::move(Value))) {}
    ~TScopedValue() { variable_ = std::move(previous_); }
    TScopedValue(const TScopedValue&) = delete;
    TScopedValue& operator=(const TScopedValue&) = delete;

private:
    T& variable_;
    T previous_;
};

} // namespace kv
