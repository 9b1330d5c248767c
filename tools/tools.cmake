# The programs that make the show's data files at build time, and the other command-line
# tools. Each data file is regenerated when its tool changes.
add_custom_target(data ALL)

# skv.d04: the textured cube's textures, background and colour table (PCX).
file(GLOB MAKE_SCENE_DATA_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/make_scene_data/*.cpp)
add_executable(make_scene_data ${MAKE_SCENE_DATA_SOURCES})
add_custom_command(OUTPUT ${SKV_DATA_DIR}/skv.d04
    COMMAND make_scene_data ${SKV_DATA_DIR}/skv.d04
    DEPENDS make_scene_data
    COMMENT "Making the scene data file skv.d04")
add_custom_target(scene_data_data DEPENDS ${SKV_DATA_DIR}/skv.d04)
add_dependencies(data scene_data_data)
