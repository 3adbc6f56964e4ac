#pragma once
// One visitor made of several lambdas, for std::visit over a variant.

namespace sondrel {

template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};

}  // namespace sondrel
