# The tree's layers, one static library each. A layer sees only the headers of its own folders
# and of the layers it depends on: each layer gets an include root of its own under
# build/layers/NAME that links to its folders alone, and a layer's users get its root with it.
# A source that includes a header of a layer it does not depend on (a higher one above all)
# fails to compile with "No such file or directory".
#
#   skv_layer(NAME FOLDERS folder... SOURCES file... [DEPENDS layer...] [PACKAGES target...]
#             [PUBLIC_PACKAGES target...] [HEADER_ONLY])
#
# FOLDERS are relative to the source tree's top (SKV_ROOT); SOURCES to the calling file's
# folder. DEPENDS are other layers (public: their headers are part of this one's); PACKAGES the
# external libraries this layer uses in its own sources (private), PUBLIC_PACKAGES those its
# headers use too.
set(SKV_LAYER_ROOTS ${CMAKE_BINARY_DIR}/layers)

function(skv_layer name)
    cmake_parse_arguments(L "HEADER_ONLY" "" "FOLDERS;SOURCES;DEPENDS;PACKAGES;PUBLIC_PACKAGES" ${ARGN})
    set(root ${SKV_LAYER_ROOTS}/${name})
    foreach(folder ${L_FOLDERS})
        if(NOT IS_DIRECTORY ${SKV_ROOT}/${folder})
            message(FATAL_ERROR "layer ${name}: no folder ${folder}")
        endif()
        get_filename_component(parent ${root}/${folder} DIRECTORY)
        file(MAKE_DIRECTORY ${parent})
        file(CREATE_LINK ${SKV_ROOT}/${folder} ${root}/${folder} SYMBOLIC)
    endforeach()
    if(L_HEADER_ONLY)
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE ${root})
        target_link_libraries(${name} INTERFACE ${L_DEPENDS} ${L_PACKAGES} ${L_PUBLIC_PACKAGES})
        return()
    endif()
    add_library(${name} STATIC ${L_SOURCES})
    # A fuzzing build sees into the program's layers (not the build-time tools'), but for the
    # inner loops that fuzz/coverage_ignore.txt names.
    if(SKV_FUZZ AND SKV_LAYERS_FUZZED)
        target_compile_options(${name} PRIVATE -fsanitize=fuzzer-no-link
            -fsanitize-coverage-ignorelist=${SKV_ROOT}/fuzz/coverage_ignore.txt)
    endif()
    target_include_directories(${name} PUBLIC ${root})
    target_link_libraries(${name} PUBLIC ${L_DEPENDS} ${L_PUBLIC_PACKAGES} PRIVATE ${L_PACKAGES})
endfunction()
