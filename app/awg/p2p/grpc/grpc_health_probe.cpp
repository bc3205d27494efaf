#include "app/awg/p2p/grpc/grpc_health_probe.h"

#include "app/awg/p2p/grpc/chat_message.h"

#include "chat.grpc.pb.h"

#include <grpcpp/grpcpp.h>

#include <chrono>

namespace lumvale {
namespace {

// The UI side of one probe: decided once, answered once the call has ended.
struct ProbeState {
    base::Completer<bool> answer;
    std::shared_ptr<grpc::ClientContext> context;
    base::Timer limit;
    bool decided = false;
    bool healthy = false;
    bool callEnded = false;
    std::string errorType;

    void decide(bool isHealthy, std::string type) {
        if (decided) return;
        decided = true;
        healthy = isHealthy;
        errorType = std::move(type);
        limit.cancel();
        context->TryCancel();
        answerWhenDone();
    }
    void callDone() {
        callEnded = true;
        decide(false, "GrpcError");
        answerWhenDone();
    }
    void answerWhenDone() {
        if (decided && callEnded && !answer.isCompleted()) answer.complete(healthy);
    }
};

// Runs on gRPC's threads; owns the channel and the call until the call ends.
class ProbeReactor final : public grpc::ClientBidiReactor<chat::ChatMessage, chat::ChatMessage> {
public:
    ProbeReactor(int port, std::string token, std::shared_ptr<grpc::ClientContext> context,
                 std::shared_ptr<UiLoopPoster> poster, std::weak_ptr<ProbeState> state)
        : _token(std::move(token)), _context(std::move(context)), _poster(std::move(poster)),
          _state(std::move(state)) {
        grpc::ChannelArguments arguments;
        // Loopback never goes through a proxy from the environment.
        arguments.SetInt(GRPC_ARG_ENABLE_HTTP_PROXY, 0);
        _channel = grpc::CreateCustomChannel("127.0.0.1:" + std::to_string(port), grpc::InsecureChannelCredentials(),
                                             arguments);
        _stub = chat::ChatService::NewStub(_channel);
    }

    void start() {
        _stub->async()->Chat(_context.get(), this);
        _out.set_type(std::string(chat_types::health));
        _out.set_json(_token);
        StartWriteLast(&_out, grpc::WriteOptions());
        StartRead(&_in);
        StartCall();
    }

    void OnReadDone(bool ok) override {
        if (ok && _in.type() == chat_types::health && _in.json() == _token) {
            post([](ProbeState& state) { state.decide(true, ""); });
        } else if (ok) {
            StartRead(&_in);
        }
    }

    // The channel (which the context holds too) is released on the UI loop, never
    // here: gRPC's callback threads serve a completion queue shared by every channel
    // and server of the process, and the last channel to go takes that queue with
    // it, which the thread still serving it must not do. Copies of the posted work
    // may be destroyed on this thread after it ran, so the work empties the shared
    // leftovers itself rather than leaving them to its destruction.
    void OnDone(const grpc::Status&) override {
        auto leftovers = std::make_shared<Leftovers>(Leftovers{std::move(_stub), std::move(_context), std::move(_channel)});
        std::function<void()> done = [state = _state, leftovers] {
            leftovers->release();
            if (auto alive = state.lock()) alive->callDone();
        };
        if (!_poster->postOrKeep(done)) {
            // The owner is tearing the server down and runs nothing more: keep the
            // channel for the rest of the process instead of releasing it here.
            new std::shared_ptr<Leftovers>(std::move(leftovers));
        }
        delete this;
    }

private:
    struct Leftovers {
        std::unique_ptr<chat::ChatService::Stub> stub;
        std::shared_ptr<grpc::ClientContext> context;
        std::shared_ptr<grpc::Channel> channel;

        void release() {
            stub.reset();
            context.reset();
            channel.reset();
        }
    };

    void post(std::function<void(ProbeState&)> work) {
        _poster->post([state = _state, work = std::move(work)] {
            if (auto alive = state.lock()) work(*alive);
        });
    }

    std::string _token;
    std::shared_ptr<grpc::ClientContext> _context;
    std::shared_ptr<UiLoopPoster> _poster;
    std::weak_ptr<ProbeState> _state;
    std::shared_ptr<grpc::Channel> _channel;
    std::unique_ptr<chat::ChatService::Stub> _stub;
    chat::ChatMessage _out;
    chat::ChatMessage _in;
};

}  // namespace

GrpcHealthProbe::GrpcHealthProbe(std::shared_ptr<UiLoopPoster> poster, base::Clock& clock, LogSink log)
    : _poster(std::move(poster)), _clock(clock), _log(std::move(log)) {}

base::Future<bool> GrpcHealthProbe::probe(int port) {
    const LogSink log = _log;
    auto state = std::make_shared<ProbeState>();
    state->context = std::make_shared<grpc::ClientContext>();
    const auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(_clock.now().time_since_epoch()).count();
    std::weak_ptr<ProbeState> weakState = state;
    state->limit = _clock.oneShot(kLimit, [weakState] {
        if (auto alive = weakState.lock()) alive->decide(false, "TimeoutException");
    });
    (new ProbeReactor(port, std::to_string(micros), state->context, _poster, weakState))->start();

    const bool healthy = co_await state->answer.future();
    if (!healthy) log("gRPC health probe failed port=" + std::to_string(port) + " errorType=" + state->errorType);
    co_return healthy;
}

}  // namespace lumvale
