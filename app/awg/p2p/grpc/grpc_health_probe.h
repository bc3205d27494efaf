#pragma once
// The server's own health check: one "Chat" call on 127.0.0.1:port carrying a
// health message whose token must come back unchanged within 750 ms (connect
// and call together). The call is cancelled and its connection dropped before
// the answer. A failure is logged as "gRPC health probe failed port=<port>
// errorType=<type>" and answered false; the probe never fails.
//
// UI thread only; gRPC's threads reach it only through the poster.
#include "app/awg/p2p/grpc/ui_loop_poster.h"
#include "base/async/clock.h"
#include "base/async/future.h"

#include <functional>
#include <memory>
#include <string>

namespace lumvale {

class GrpcHealthProbe {
public:
    using LogSink = std::function<void(const std::string& line)>;

    static constexpr base::Duration kLimit{750};

    GrpcHealthProbe(std::shared_ptr<UiLoopPoster> poster, base::Clock& clock, LogSink log);

    base::Future<bool> probe(int port);

private:
    std::shared_ptr<UiLoopPoster> _poster;
    base::Clock& _clock;
    LogSink _log;
};

}  // namespace lumvale
