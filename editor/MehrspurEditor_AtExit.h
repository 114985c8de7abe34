#pragma once
// Runs its clean-up at the end of a scope, however the scope is left.

template <class F>
struct TAtExit {
  F f;
  ~TAtExit() { f(); }
};
template <class F>
TAtExit(F) -> TAtExit<F>;
