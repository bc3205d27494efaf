# The engine message stream's protocol, generated at build time into a small
# library of its own: only the few sources that speak gRPC include its headers.
find_package(Protobuf REQUIRED)
find_package(gRPC CONFIG REQUIRED)

set(chat_proto_source ${CMAKE_CURRENT_LIST_DIR}/chat.proto)
set(chat_proto_out ${CMAKE_CURRENT_BINARY_DIR}/chat_proto)
set(chat_proto_generated
    ${chat_proto_out}/chat.pb.cc ${chat_proto_out}/chat.pb.h
    ${chat_proto_out}/chat.grpc.pb.cc ${chat_proto_out}/chat.grpc.pb.h)
file(MAKE_DIRECTORY ${chat_proto_out})
add_custom_command(
    OUTPUT ${chat_proto_generated}
    COMMAND protobuf::protoc
        --cpp_out=${chat_proto_out} --grpc_out=${chat_proto_out}
        --plugin=protoc-gen-grpc=$<TARGET_FILE:gRPC::grpc_cpp_plugin>
        -I ${CMAKE_CURRENT_LIST_DIR} ${chat_proto_source}
    DEPENDS ${chat_proto_source} gRPC::grpc_cpp_plugin
    COMMENT "Generating the chat stream protocol"
    VERBATIM)

# Shared: the host program's tunnel-engine stand-in and the application library both
# speak the protocol in one process, and protobuf refuses a second registration of
# the same file, which two static copies would make.
add_library(lumvale_chat_proto SHARED ${chat_proto_generated})
set_target_properties(lumvale_chat_proto PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/data)
target_include_directories(lumvale_chat_proto PUBLIC ${chat_proto_out})
target_link_libraries(lumvale_chat_proto PUBLIC gRPC::grpc++ protobuf::libprotobuf)
