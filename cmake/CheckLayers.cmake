# cmake -DVORLIX_ROOT=<source folder> -P CheckLayers.cmake
#
# Fails, naming the file and the line, when a source of a layer includes a
# header of a layer it may not use ("core/..." in engine/), a header of the
# tests or benchmarks that is no layer, climbs out of its folder ("../"),
# or, below ui/, includes a Qt header. Every C and C++ file of a layer is
# read, whatever its extension (LayerRules.cmake).
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/LayerRules.cmake)
if(NOT VORLIX_ROOT)
    message(FATAL_ERROR "CheckLayers.cmake: set VORLIX_ROOT")
endif()

# The layer a header path names ("tests/support/X.h": tests/support), the
# longest layer it starts with; empty for none.
function(vorlix_layer_of header result)
    set(found "")
    foreach(candidate ${VORLIX_LAYER_NAMES})
        string(LENGTH "${candidate}" length)
        string(LENGTH "${found}" longest)
        if(header MATCHES "^${candidate}/" AND length GREATER longest)
            set(found ${candidate})
        endif()
    endforeach()
    set(${result} "${found}" PARENT_SCOPE)
endfunction()

set(problems "")
foreach(layer ${VORLIX_LAYER_NAMES})
    vorlix_layer_sources(${VORLIX_ROOT} ${layer} sources)
    string(REPLACE ";" ", " allowed "${VORLIX_LAYERS_${layer}}")
    foreach(source ${sources})
        file(STRINGS ${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
        file(RELATIVE_PATH shown ${VORLIX_ROOT} ${source})
        foreach(line ${includes})
            string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]*)[>\"].*" "\\1" header
                                 "${line}")
            vorlix_layer_of("${header}" used)
            set(why "")
            if(header MATCHES "^\\.\\./|/\\.\\./")
                set(why "climbs out of its folder")
            elseif(used AND NOT used IN_LIST VORLIX_LAYERS_${layer})
                set(why "${layer}/ may include only ${allowed}")
            elseif(NOT used AND header MATCHES "^(tests|bench|fuzz)/")
                set(why "${layer}/ may include only ${allowed}")
            endif()
            if(NOT why AND NOT layer IN_LIST VORLIX_QT_LAYERS AND line MATCHES "<"
               AND header MATCHES "^(Q[A-Za-z0-9]*|Qt[A-Za-z0-9]*/.*|qt6?/.*)$")
                set(why "only ui/ and app/ may include Qt")
            endif()
            if(why)
                string(APPEND problems "  ${shown}: #include ${header}: ${why}\n")
            endif()
        endforeach()
    endforeach()
endforeach()
if(problems)
    message(FATAL_ERROR "Layers broken:\n${problems}")
endif()
