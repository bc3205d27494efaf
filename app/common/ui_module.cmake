# The application's views as the QML module "Lumvale" (QML files and C++ types, among
# them the singleton wrappers, of app/common, app/theme, app/widgets and app/pages), and
# the compiled-in translation tables, on `target`: the library that holds those
# folders' C++ sources.
function(lumvale_add_ui_module target)
    set(app ${PROJECT_SOURCE_DIR}/app)
    set(folders ${app}/common ${app}/theme ${app}/widgets ${app}/pages)
    set(qml_globs "")
    set(wrapper_globs "")
    foreach(folder ${folders})
        list(APPEND qml_globs ${folder}/*.qml)
        list(APPEND wrapper_globs ${folder}/*.h)
    endforeach()
    file(GLOB_RECURSE qml_files CONFIGURE_DEPENDS ${qml_globs})
    file(GLOB_RECURSE wrappers CONFIGURE_DEPENDS ${wrapper_globs})
    # Qt 6.4 places a file at its path below the module unless it is given an alias;
    # views import each other by name, so every file sits at the module's root.
    foreach(file ${qml_files})
        get_filename_component(name ${file} NAME)
        set_source_files_properties(${file} PROPERTIES QT_RESOURCE_ALIAS ${name})
    endforeach()
    set_target_properties(${target} PROPERTIES QT_QMLCACHEGEN_EXECUTABLE ${LUMVALE_STABLE_QMLCACHEGEN})
    qt_add_qml_module(${target}
        URI Lumvale
        VERSION 1.0
        NO_PLUGIN
        RESOURCE_PREFIX /qt/qml
        OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/qml/Lumvale
        QML_FILES ${qml_files}
        SOURCES ${wrappers}
    )
    # The generated type registration includes the headers by file name.
    set(header_dirs "")
    foreach(wrapper ${wrappers})
        get_filename_component(wrapper_dir ${wrapper} DIRECTORY)
        list(APPEND header_dirs ${wrapper_dir})
    endforeach()
    list(REMOVE_DUPLICATES header_dirs)
    target_include_directories(${target} PRIVATE ${header_dirs})
    qt_add_resources(${target} lumvale_langs
        PREFIX /lumvale/langs
        BASE ${app}/common/langs
        FILES ${app}/common/langs/locale_en.json ${app}/common/langs/locale_zh.json
    )
    # The application's pictures, at "qrc:/asset/png/..." and "qrc:/asset/svg/..." as the views name them.
    file(GLOB_RECURSE pictures CONFIGURE_DEPENDS ${app}/asset/*.png ${app}/asset/*.svg)
    qt_add_resources(${target} lumvale_assets
        PREFIX /
        BASE ${app}
        FILES ${pictures}
    )
    target_link_libraries(${target} PUBLIC ox_uikit Qt6::Quick Qt6::QuickControls2)
endfunction()
