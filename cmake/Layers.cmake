# The layers' include roots and the build-time check of what they include.
# The rules themselves are in LayerRules.cmake.
include(${CMAKE_CURRENT_LIST_DIR}/LayerRules.cmake)

# Scans every layer's sources before they are compiled, also the headers that
# no source of their own layer includes; the build stops with the offending
# line. Runs again whenever one of them changes.
# A new file in a layer's folder, of any name, makes the build configure
# again, so that it is checked too.
set(vorlix_layer_sources)
foreach(layer ${VORLIX_LAYER_NAMES})
    file(GLOB_RECURSE files CONFIGURE_DEPENDS LIST_DIRECTORIES false
         ${PROJECT_SOURCE_DIR}/${layer}/*)
    list(FILTER files INCLUDE REGEX "${VORLIX_SOURCE_REGEX}")
    list(APPEND vorlix_layer_sources ${files})
endforeach()
add_custom_command(
    OUTPUT ${PROJECT_BINARY_DIR}/layers/checked.stamp
    COMMAND ${CMAKE_COMMAND} -DVORLIX_ROOT=${PROJECT_SOURCE_DIR} -P
            ${PROJECT_SOURCE_DIR}/cmake/CheckLayers.cmake
    COMMAND ${CMAKE_COMMAND} -E touch ${PROJECT_BINARY_DIR}/layers/checked.stamp
    DEPENDS ${vorlix_layer_sources} ${PROJECT_SOURCE_DIR}/cmake/CheckLayers.cmake
            ${PROJECT_SOURCE_DIR}/cmake/LayerRules.cmake
    COMMENT "Checking what each layer includes")
add_custom_target(vorlix_layer_check DEPENDS ${PROJECT_BINARY_DIR}/layers/checked.stamp)

# The include root of `layer`, made at configure time.
function(vorlix_layer_root layer result)
    set(root ${PROJECT_BINARY_DIR}/layers/${layer})
    if(NOT DEFINED VORLIX_LAYERS_${layer})
        message(FATAL_ERROR "vorlix_layer_root: unknown layer ${layer}")
    endif()
    file(MAKE_DIRECTORY ${root})
    foreach(used ${VORLIX_LAYERS_${layer}})
        if(NOT EXISTS ${root}/${used})
            # tests/support's link lies in a folder tests/ of the root.
            get_filename_component(parent ${root}/${used} DIRECTORY)
            file(MAKE_DIRECTORY ${parent})
            file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${used} ${root}/${used} SYMBOLIC)
        endif()
    endforeach()
    set(${result} ${root} PARENT_SCOPE)
endfunction()

# Gives `target`, of the layer `layer`, its include root. PUBLIC, so that a
# target linking it sees the same headers, never more than its own root.
function(vorlix_layer target layer)
    vorlix_layer_root(${layer} root)
    target_include_directories(${target} PUBLIC ${root})
    add_dependencies(${target} vorlix_layer_check)
endfunction()

