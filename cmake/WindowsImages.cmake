# The window's pictures for a Windows build: the program icon as an .ico for
# the executable's resources, and, for a Qt without its Svg module (the cross
# build's), every SVG image drawn as PNG at the sizes the window shows.
# The drawing is done by tools/render-images, a program of the build machine:
# in a cross build it is built for the host as a project of its own.

if(CMAKE_CROSSCOMPILING)
    include(ExternalProject)
    set(VORLIX_RENDER_IMAGES
        ${PROJECT_BINARY_DIR}/render-images/build/vorlix-render-images${CMAKE_HOST_EXECUTABLE_SUFFIX})
    # Nothing of the cross toolchain reaches the host project.
    ExternalProject_Add(vorlix_render_images_host
        SOURCE_DIR ${PROJECT_SOURCE_DIR}/tools/render-images
        PREFIX ${PROJECT_BINARY_DIR}/render-images
        BINARY_DIR ${PROJECT_BINARY_DIR}/render-images/build
        CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release
        INSTALL_COMMAND ""
        BUILD_ALWAYS OFF
        BUILD_BYPRODUCTS ${VORLIX_RENDER_IMAGES})
    set(VORLIX_RENDER_IMAGES_TARGET vorlix_render_images_host)
else()
    add_subdirectory(${PROJECT_SOURCE_DIR}/tools/render-images ${PROJECT_BINARY_DIR}/render-images)
    set(VORLIX_RENDER_IMAGES $<TARGET_FILE:vorlix-render-images>)
    set(VORLIX_RENDER_IMAGES_TARGET vorlix-render-images)
endif()

set(VORLIX_RENDERED_DIR ${PROJECT_BINARY_DIR}/rendered)

# Draws `svg` (a path below resources/) as PNG files at 16 and 32 pixels,
# under the same relative name with "-16.png" and "-32.png" for ".svg", and
# appends their paths to the list variable `out`.
function(vorlix_render_png svg out)
    string(REGEX REPLACE "\\.svg$" "" stem ${svg})
    set(files ${VORLIX_RENDERED_DIR}/${stem}-16.png ${VORLIX_RENDERED_DIR}/${stem}-32.png)
    get_filename_component(dir ${VORLIX_RENDERED_DIR}/${stem} DIRECTORY)
    add_custom_command(
        OUTPUT ${files}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
        COMMAND ${VORLIX_RENDER_IMAGES} png ${PROJECT_SOURCE_DIR}/resources/${svg}
                ${VORLIX_RENDERED_DIR}/${stem} 16 32
        DEPENDS ${PROJECT_SOURCE_DIR}/resources/${svg} ${VORLIX_RENDER_IMAGES_TARGET}
        COMMENT "Drawing ${svg} as PNG"
        VERBATIM)
    set(${out} ${${out}} ${files} PARENT_SCOPE)
endfunction()

# The program icon at the sizes Windows asks for (title bar, task bar,
# Explorer's views) as one .ico; its path goes to the variable `out`. Called
# in the folder whose target uses the file.
function(vorlix_render_ico out)
    set(ico ${VORLIX_RENDERED_DIR}/vorlix.ico)
    add_custom_command(
        OUTPUT ${ico}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${VORLIX_RENDERED_DIR}
        COMMAND ${VORLIX_RENDER_IMAGES} ico ${PROJECT_SOURCE_DIR}/resources/vorlix.svg ${ico}
                16 24 32 48 256
        DEPENDS ${PROJECT_SOURCE_DIR}/resources/vorlix.svg ${VORLIX_RENDER_IMAGES_TARGET}
        COMMENT "Drawing the program icon as vorlix.ico"
        VERBATIM)
    set(${out} ${ico} PARENT_SCOPE)
endfunction()
