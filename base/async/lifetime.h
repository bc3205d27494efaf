#pragma once
// Guards for coroutines whose owner may be destroyed while they wait.
//
//   auto alive = _lifetime.watch();
//   co_await something;
//   if (!alive) co_return;   // the owner is gone: touch nothing of it
//
// For QObjects a QPointer does the same.
#include <memory>

namespace base {

class LifetimeWatch {
public:
    explicit LifetimeWatch(std::weak_ptr<const void> token) : _token(std::move(token)) {}
    explicit operator bool() const { return !_token.expired(); }

private:
    std::weak_ptr<const void> _token;
};

class Lifetime {
public:
    Lifetime() : _token(std::make_shared<char>(0)) {}
    // A copy is a new owner with a lifetime of its own.
    Lifetime(const Lifetime&) : Lifetime() {}
    Lifetime& operator=(const Lifetime&) { return *this; }

    LifetimeWatch watch() const { return LifetimeWatch(_token); }

private:
    std::shared_ptr<const void> _token;
};

}  // namespace base
