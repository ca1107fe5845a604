// Several callables as one, each call going to the one whose parameters fit
// best: the visitor of a std::visit written as a list of lambdas.
#pragma once

namespace tf {

template <class... Callables>
struct overloaded : Callables... {
  using Callables::operator()...;
};
template <class... Callables>
overloaded(Callables...) -> overloaded<Callables...>;

}  // namespace tf
