#pragma once
// The names under which the tunnel plug-in is registered and opens its two
// channels. The application's channel wrapper and whatever plays the plug-in
// use these, so both sides always agree.
namespace engine::tunnel_plugin {

inline constexpr char kRegistrarName[] = "TunnelPlugin";
// Method calls: start, stop, update, queries and the bypass requests.
inline constexpr char kControlChannel[] = "com.ostrane.lumvale/tunnel_control";
// Events: a stage text, or a map of "stage" and "operationId".
inline constexpr char kStageChannel[] = "com.ostrane.lumvale/tunnel_stage";

}  // namespace engine::tunnel_plugin
