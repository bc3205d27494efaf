#include "base/async/first_of.h"
#include "tests/support/run_loop.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace base {
namespace {

TEST(FirstOf, NamesTheFirstToCompleteWithAValueOrAnError) {
    Completer<void> a;
    Completer<void> b;
    Completer<void> c;
    const Future<std::size_t> first = firstOf(a.future(), b.future(), c.future());
    b.completeError(std::runtime_error("lost"));
    a.complete();
    EXPECT_EQ(test::await(first), 1u);
    // The losers go on unobserved: completing one later changes nothing.
    c.complete();
    EXPECT_EQ(test::await(first), 1u);
}

}  // namespace
}  // namespace base
