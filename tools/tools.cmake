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

# The intro's three pictures, drawn by code and written as GIF files through giflib. The
# drawing and writing live in a library the tests use too.
find_package(GIF REQUIRED)
add_library(picture_art STATIC
    tools/make_pictures/picture_art.h tools/make_pictures/art_tools.h
    tools/make_pictures/title_picture.cpp tools/make_pictures/landscape_picture.cpp
    tools/make_pictures/space_picture.cpp tools/make_pictures/gif_writer.cpp)
target_include_directories(picture_art PUBLIC ${CMAKE_SOURCE_DIR}/tools/make_pictures)
target_link_libraries(picture_art PUBLIC GIF::GIF)
add_executable(make_pictures tools/make_pictures/main.cpp)
target_link_libraries(make_pictures PRIVATE picture_art skv)
set(SKV_PICTURES ${SKV_DATA_DIR}/intro01.d01 ${SKV_DATA_DIR}/intro02.d02 ${SKV_DATA_DIR}/intro03.d03)
add_custom_command(OUTPUT ${SKV_PICTURES}
    COMMAND make_pictures ${SKV_DATA_DIR}
    DEPENDS make_pictures
    COMMENT "Drawing the intro pictures")
add_custom_target(pictures_data DEPENDS ${SKV_PICTURES})
add_dependencies(data pictures_data)

# Writes XM files from a description: the loader tests' files and the show's music.
add_library(xm_writer STATIC ${CMAKE_SOURCE_DIR}/tools/xm_writer/xm_writer.cpp)
target_include_directories(xm_writer PUBLIC ${CMAKE_SOURCE_DIR})

# The sequencer's dry run and the seeks built on it: modplay's, and the tests' and benchmarks'
# of them, compiled once.
add_library(song_position STATIC tools/modplay/song_length.cpp tools/modplay/song_position.cpp)
target_link_libraries(song_position PUBLIC skv)
# modplay: plays modules with the player, renders one to WAV or FLAC (-o) or describes it (--info).
add_executable(modplay tools/modplay/main.cpp tools/modplay/module_info.cpp tools/modplay/playback_session.cpp
    tools/modplay/song_render.cpp tools/modplay/output_file.cpp tools/modplay/module_names.cpp
    tools/modplay/channel_list.cpp tools/modplay/sound_encoder.cpp tools/modplay/flac_encoder.cpp)
target_compile_definitions(modplay PRIVATE SKV_FLAC=1)
target_link_libraries(modplay PRIVATE song_position skv PkgConfig::SNDFILE)
add_executable(make_xm_seeds tools/xm_writer/make_xm_seeds.cpp)
target_link_libraries(make_xm_seeds PRIVATE xm_writer)

# Writes S3M, MOD, MTM and 669 files from a description, as their trackers lay them out: the
# loader tests' files and the example songs.
file(GLOB MODULE_WRITER_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/module_writers/*.cpp)
add_library(module_writers STATIC ${MODULE_WRITER_SOURCES})
target_include_directories(module_writers PUBLIC ${CMAKE_SOURCE_DIR})
add_executable(make_format_seeds tools/make_format_seeds/main.cpp)
target_link_libraries(make_format_seeds PRIVATE module_writers)

# TRV.XM: the show's music, composed in code (tools/make_music) with synthesized samples. The
# composition is a library so the tests can compare the file with what it was meant to hold.
file(GLOB MAKE_MUSIC_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/make_music/*.cpp)
list(FILTER MAKE_MUSIC_SOURCES EXCLUDE REGEX ".*/main\\.cpp$")
add_library(music_composer STATIC ${MAKE_MUSIC_SOURCES})
target_include_directories(music_composer PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(music_composer PUBLIC xm_writer)
add_executable(make_music tools/make_music/main.cpp)
target_link_libraries(make_music PRIVATE music_composer)
add_custom_command(OUTPUT ${SKV_DATA_DIR}/TRV.XM
    COMMAND make_music ${SKV_DATA_DIR}/TRV.XM
    DEPENDS make_music
    COMMENT "Composing the music TRV.XM")
add_custom_target(music_data DEPENDS ${SKV_DATA_DIR}/TRV.XM)
add_dependencies(data music_data)
