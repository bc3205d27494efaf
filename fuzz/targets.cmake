# One line per libFuzzer target: its name (fuzz/<name>.cpp) and the
# application sources it exercises. See cmake/fuzz.cmake.
lumvale_fuzz_target(net_models_fuzz
    app/network/_models/net_config.cpp app/network/_models/network_connect_info_m.cpp
    app/network/_models/model_json.cpp app/network/_models/visit_code_info.cpp
    app/network/_models/network_scan_simple_info.cpp app/network/_models/device_resource_list_m.cpp
    app/network/_models/user.cpp app/utils/text_util.cpp app/utils/ip_literal.cpp app/utils/device_model.cpp)
