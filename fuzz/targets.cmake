# One line per libFuzzer target: its name (fuzz/<name>.cpp) and the
# application sources it exercises. See cmake/fuzz.cmake.
lumvale_fuzz_target(net_models_fuzz
    app/network/_models/net_config.cpp app/network/_models/network_connect_info_m.cpp
    app/network/_models/model_json.cpp app/network/_models/visit_code_info.cpp
    app/network/_models/network_scan_simple_info.cpp app/network/_models/device_resource_list_m.cpp
    app/network/_models/user.cpp app/utils/text_util.cpp app/utils/ip_literal.cpp app/utils/ip_address.cpp app/utils/inet_text_posix.cpp app/utils/device_model.cpp)
# The log's masking, which every target of the log's texts needs.
set(lumvale_fuzz_masking_sources
    app/utils/script_regex_to_pcre2.cpp app/utils/ip_literal.cpp app/utils/ip_address.cpp app/utils/inet_text_posix.cpp app/utils/text_util.cpp
    app/utils/logan/logan_error_type.cpp app/utils/logan/logan_file_sanitizer.cpp
    app/utils/logan/logan_http_event.cpp app/utils/logan/logan_http_persistence_policy.cpp
    app/utils/logan/logan_json.cpp app/utils/logan/logan_key_rules.cpp app/utils/logan/logan_key_value_scan.cpp app/utils/logan/logan_maskers.cpp
    app/utils/logan/logan_free_text_rules.cpp app/utils/logan/logan_protected_text.cpp app/utils/logan/logan_record_masking.cpp
    app/utils/logan/logan_url_masking.cpp app/utils/logan/logan_plain_json.cpp app/utils/logan/logan_escaped_json.cpp)
lumvale_fuzz_target(log_sanitizer_fuzz ${lumvale_fuzz_masking_sources})
# Coverage of the masking, not of the standard library's and Qt's inline string code (see the file).
target_compile_options(log_sanitizer_fuzz PRIVATE
    -fsanitize-coverage-ignorelist=${PROJECT_SOURCE_DIR}/fuzz/coverage_ignorelist.txt)
# A reply's body as the HTTP client decodes it (decodeResponseData).
set(lumvale_fuzz_reply_decoding_sources
    app/network/_dio/base/http_response.cpp app/network/_dio/base/http_headers.cpp
    app/network/_dio/base/http_options.cpp app/network/_dio/base/http_cancel_token.cpp engine/utf8.cpp)
lumvale_fuzz_target(http_response_fuzz
    app/network/_dio/base/http_response_parser.cpp ${lumvale_fuzz_reply_decoding_sources}
    app/network/_dio/base/http_error.cpp
    app/network/_dio/lumvale/decoded_text_reply.cpp app/network/_dio/lumvale/tolvar_response.cpp
    app/network/_dio/lumvale/base_response.cpp app/network/_dio/base/lifetime_guard_interceptor.cpp
    app/network/_models/net_config.cpp app/network/_models/network_connect_info_m.cpp
    app/network/_models/model_json.cpp app/network/_models/visit_code_info.cpp
    app/network/_models/network_scan_simple_info.cpp app/network/_models/device_resource_list_m.cpp
    app/utils/text_util.cpp app/utils/ip_literal.cpp app/utils/ip_address.cpp app/utils/inet_text_posix.cpp app/utils/device_model.cpp)
target_link_libraries(http_response_fuzz PRIVATE http_parser)
lumvale_fuzz_target(standard_codec_fuzz
    engine/byte_stream.cpp engine/encodable_value.cpp engine/platform_exception.cpp
    engine/standard_message_codec.cpp engine/standard_method_codec.cpp engine/utf8.cpp)
lumvale_fuzz_target(engine_message_fuzz
    app/awg/p2p/grpc/awg_peer_message_decoder.cpp app/awg/p2p/grpc/grpc_config_update_client.cpp
    app/awg/p2p/grpc/chat_message.cpp app/utils/text_util.cpp)
lumvale_fuzz_target(uapi_text_fuzz
    app/awg/p2p/p2p_route_validation_plan.cpp app/awg/p2p/p2p_endpoint.cpp app/awg/p2p/wireguard_public_key.cpp
    app/network/_models/net_config.cpp app/network/_models/model_json.cpp
    app/utils/text_util.cpp app/utils/ip_address.cpp app/utils/inet_text_posix.cpp app/utils/ip_literal.cpp)
find_package(Qt6 6.4 REQUIRED COMPONENTS Gui)
find_package(ZXing CONFIG REQUIRED)
lumvale_fuzz_target(qr_image_fuzz
    app/pages/connection/join/scan_qrcode/qr_image_analysis_service.cpp
    app/pages/connection/join/scan_qrcode/qr_image_analysis_worker.cpp
    qr_analysis/qr_barcode_decoder.cpp qr_analysis/qrcode_analysis_platform.cpp qr_analysis/zxing_qr_reader.cpp)
target_link_libraries(qr_image_fuzz PRIVATE Qt6::Gui ZXing::ZXing)
# The picture steps run per pixel: the inline code of the standard library and Qt there
# would only multiply the features per input (see the file).
target_compile_options(qr_image_fuzz PRIVATE
    -fsanitize-coverage-ignorelist=${PROJECT_SOURCE_DIR}/fuzz/coverage_ignorelist.txt)
target_compile_definitions(qr_image_fuzz PRIVATE ZX_USE_UTF8)
lumvale_fuzz_target(p2p_reply_reader_fuzz
    app/awg/p2p/p2p_reply_reader.cpp)
lumvale_fuzz_target(p2p_peer_reply_fuzz
    app/awg/p2p/p2p_candidate.cpp app/awg/p2p/p2p_protocol_field.cpp app/awg/p2p/p2p_local_network_snapshot.cpp
    app/awg/p2p/stun_messages.cpp app/awg/p2p/p2p_worker_error_diagnostic.cpp
    app/utils/ip_address.cpp app/utils/inet_text_posix.cpp app/utils/text_util.cpp)
lumvale_fuzz_target(stored_files_fuzz
    app/storage/backends/storage_crypto.cpp app/storage/backends/strict_utf8.cpp
    app/storage/backends/preferences_file.cpp app/storage/backends/durable_file.cpp app/storage/backends/durable_file_posix.cpp
    app/utils/owner_only_folder_posix.cpp app/storage/lifecycle/legacy_conversion.cpp
    app/network/_dio/base/environment_proxy.cpp
    app/network/_models/net_config.cpp app/network/_models/network_connect_info_m.cpp
    app/network/_models/model_json.cpp app/network/_models/visit_code_info.cpp
    app/network/_models/network_scan_simple_info.cpp app/network/_models/device_resource_list_m.cpp
    app/network/_models/user.cpp app/utils/text_util.cpp app/utils/ip_literal.cpp app/utils/ip_address.cpp app/utils/inet_text_posix.cpp
    app/utils/device_model.cpp)
lumvale_fuzz_target(cloud_verification_fuzz
    app/awg/p2p/cloud_verification_diagnostics.cpp app/awg/p2p/p2p_cloud_fallback.cpp
    app/awg/p2p/awg_runtime_configuration.cpp app/awg/p2p/p2p_route_validation_plan.cpp
    app/awg/p2p/p2p_endpoint.cpp app/awg/p2p/wireguard_public_key.cpp
    app/network/_dio/lumvale/cloud_verification_error_code.cpp engine/platform_exception.cpp
    app/network/_models/net_config.cpp app/network/_models/model_json.cpp app/utils/engine_readback.cpp
    app/utils/text_util.cpp app/utils/ip_address.cpp app/utils/inet_text_posix.cpp app/utils/ip_literal.cpp)
lumvale_fuzz_target(update_manifest_fuzz
    app/update/update_selection.cpp app/update/update_version_m.cpp app/network/_models/model_json.cpp
    ${lumvale_fuzz_reply_decoding_sources}
    app/utils/text_util.cpp)
lumvale_fuzz_target(device_list_reply_fuzz
    app/pages/device/device_list/device_lists.cpp app/pages/device/device_list/device_model_manual.cpp
    app/pages/device/binding_code/binding_code_verify_result.cpp
    app/pages/device/device_model_json.cpp app/network/_models/model_json.cpp
    app/utils/text_util.cpp app/utils/device_model.cpp)
lumvale_fuzz_target(device_detail_models_fuzz
    app/pages/device/device_detail/device_info.cpp app/pages/device/device_detail/client_model.cpp
    app/pages/device/device_detail/device_access_code_model.cpp app/pages/device/device_list/device_model_manual.cpp
    app/pages/device/device_model_json.cpp app/network/_models/model_json.cpp
    app/utils/text_util.cpp app/utils/device_model.cpp)
lumvale_fuzz_target(pe_authenticode_fuzz
    app/update/pe_authenticode.cpp app/update/openssl_authenticode_check_linux.cpp
    app/update/held_installer.cpp app/update/held_installer_posix.cpp app/utils/text_util.cpp)
lumvale_fuzz_target(speed_test_reply_fuzz
    app/pages/connection/speed_test/speed_test_reply.cpp app/pages/connection/speed_test/speed_test_request.cpp
    app/network/_dio/base/http_target.cpp app/utils/text_util.cpp)
lumvale_fuzz_target(clipboard_invitation_fuzz
    app/pages/connection/clipboard_access_code/clipboard_access_code_invitation.cpp app/utils/text_util.cpp)
lumvale_fuzz_target(dns_leak_reply_fuzz
    app/pages/connection/dns_leak_test/models/dns_leak_models.cpp app/network/_models/model_json.cpp
    app/utils/text_util.cpp)
lumvale_fuzz_target(oauth_callback_request_fuzz
    app/pages/login/third_party/oauth_callback_request.cpp)
lumvale_fuzz_target(two_factor_challenge_fuzz
    app/pages/login/two_factor/two_factor_login_challenge.cpp app/network/_models/model_json.cpp
    ${lumvale_fuzz_reply_decoding_sources}
    app/utils/text_util.cpp)
lumvale_fuzz_target(hub_device_ip_reply_fuzz
    app/pages/connection/hub/services/hub_device_ip_parsing.cpp app/utils/ip_address.cpp
    app/utils/inet_text_posix.cpp app/utils/text_util.cpp)
lumvale_fuzz_target(public_ip_reply_fuzz
    app/network/_models/public_ip_reply.cpp app/network/_models/model_json.cpp)
lumvale_fuzz_target(qr_access_code_fuzz
    app/pages/connection/join/scan_qrcode/scan_qrcode_payload.cpp app/utils/lumvale_code.cpp)
lumvale_fuzz_target(icmp_echo_reply_fuzz
    app/pages/connection/speed_test/linux/icmp_echo_reply.cpp)
lumvale_fuzz_target(http_log_body_fuzz
    app/utils/logan/logan_http_body.cpp app/utils/logan/logan_http_log_formatter.cpp ${lumvale_fuzz_masking_sources}
    ${lumvale_fuzz_reply_decoding_sources})
target_compile_options(http_log_body_fuzz PRIVATE
    -fsanitize-coverage-ignorelist=${PROJECT_SOURCE_DIR}/fuzz/coverage_ignorelist.txt)
lumvale_fuzz_target(product_picture_entry_fuzz
    app/controller/device_image_entry.cpp)
lumvale_fuzz_target(path_route_output_fuzz
    app/tool/encoded_power_shell.cpp app/tool/windows_route_records.cpp app/storage/backends/strict_utf8.cpp
    app/utils/logan/p2p_diagnostic_hash.cpp app/utils/text_util.cpp)
