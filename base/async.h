#pragma once
// The application's async runtime: futures, completers, broadcast streams,
// clocks and timers, and the combinators over them.
#include "base/async/clock.h"
#include "base/async/combinators.h"
#include "base/async/dispatcher.h"
#include "base/async/future.h"
#include "base/async/lifetime.h"
#include "base/async/stream.h"
#include "base/async/uncaught.h"
