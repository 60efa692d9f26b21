# The web build (configured with emcmake; scripts/web.sh drives it): the engine with the browser
# backend instead of the desktop window, the same game scripts, the content and the subset UI
# fonts packaged into zundo.data, and zundo.js / zundo.wasm for the page in web/.
set(ZUNDO_WEB_LIBS "" CACHE PATH "wasm prefix holding SDL2, Box2D, freetype, SDL2_ttf and SDL2_mixer (scripts/web/libs.sh)")
set(ZUNDO_WEB_FONTS "" CACHE PATH "folder holding the subset DejaVuSans.ttf and DejaVuSans-Bold.ttf")
if(NOT ZUNDO_WEB_LIBS OR NOT ZUNDO_WEB_FONTS)
  message(FATAL_ERROR "the web build needs -DZUNDO_WEB_LIBS=... and -DZUNDO_WEB_FONTS=... (run scripts/web.sh)")
endif()
# Ours before the toolchain's own SDL2 package, which would switch on emcc's download ports.
list(PREPEND CMAKE_FIND_ROOT_PATH ${ZUNDO_WEB_LIBS})
list(PREPEND CMAKE_PREFIX_PATH ${ZUNDO_WEB_LIBS})
find_package(SDL2 REQUIRED CONFIG PATHS ${ZUNDO_WEB_LIBS}/lib/cmake/SDL2 NO_DEFAULT_PATH)
find_package(SDL2_ttf REQUIRED CONFIG)
find_package(SDL2_mixer REQUIRED CONFIG)
find_package(box2d REQUIRED CONFIG)

# nlohmann-json is header-only: the system's headers, copied so that the rest of /usr/include
# stays off the wasm include path.
find_path(ZUNDO_JSON_DIR nlohmann/json.hpp PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT ZUNDO_JSON_DIR)
  message(FATAL_ERROR "nlohmann/json.hpp not found (apt install nlohmann-json3-dev)")
endif()
file(COPY ${ZUNDO_JSON_DIR}/nlohmann DESTINATION ${CMAKE_BINARY_DIR}/json-include)

# JavaScript exceptions (the toolchain has no wasm exception libraries); the scripts rely on
# exceptions to stop one failing call.
add_compile_options(-Wall -Wextra -fexceptions)
add_link_options(-fexceptions)

file(GLOB_RECURSE WEB_PLATFORM_SOURCES CONFIGURE_DEPENDS platform/*.cpp)
# The desktop's art (librsvg, libxml2, cairo) and window stay out: the browser backend answers
# the art check and draws the art; SDL drawing (backend/sdl/SdlGraphics) serves both builds.
list(REMOVE_ITEM WEB_PLATFORM_SOURCES ${CMAKE_SOURCE_DIR}/platform/art/SvgArt.cpp
  ${CMAKE_SOURCE_DIR}/platform/backend/sdl/DesktopArt.cpp ${CMAKE_SOURCE_DIR}/platform/backend/sdl/Window.cpp)
file(GLOB WEB_GAME_SOURCES CONFIGURE_DEPENDS
  core/*.cpp climber/*.cpp world/*.cpp run/*.cpp menu/*.cpp tutorial/*.cpp backdrop/*.cpp)

# The climb board: every climb recorded (app/ClimbRecorder), sent by the page (app/web/WebBoard,
# app/web/board.js), names checked as the server checks them (board/Submission).
add_executable(zundo ${WEB_PLATFORM_SOURCES} ${WEB_GAME_SOURCES} app/web/main.cpp app/web/WebBoard.cpp
  app/ClimbRecorder.cpp board/Submission.cpp)
# The toolchain's libc++ lacks <coroutine> and floating-point <charconv>: small stand-ins come
# first on the path. SDL2's own headers come before the SDL 1 headers emcc puts on the path.
target_include_directories(zundo BEFORE PRIVATE
  ${CMAKE_SOURCE_DIR}/platform/backend/web/compat ${ZUNDO_WEB_LIBS}/include/SDL2)
target_include_directories(zundo PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/json-include)
target_link_libraries(zundo PRIVATE SDL2_mixer::SDL2_mixer-static SDL2_ttf::SDL2_ttf-static
  SDL2::SDL2-static box2d::box2d)

file(GLOB_RECURSE ZUNDO_CONTENT_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/content/*)
file(WRITE ${CMAKE_BINARY_DIR}/js-library-funcs.json "[\"$autoResumeAudioContext\", \"$dynCall\"]\n")
set(ZUNDO_PRE_JS ${CMAKE_SOURCE_DIR}/platform/backend/web/pre.js)
target_link_options(zundo PRIVATE
  -sENVIRONMENT=web
  -sALLOW_MEMORY_GROWTH=1
  -sINITIAL_MEMORY=67108864
  # SDL's audio resumes the browser's audio context through this helper on the first touch.
  -sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${CMAKE_BINARY_DIR}/js-library-funcs.json
  "-sEXPORTED_FUNCTIONS=[_main,_zundo_page_visible,_zundo_state,_zundo_ui_center,_zundo_tagged,_zundo_drawing,_zundo_screen,_zundo_board_heard,_zundo_board_name,_malloc,_free]"
  "-sEXPORTED_RUNTIME_METHODS=[UTF8ToString,stringToUTF8,lengthBytesUTF8]"
  -lidbfs.js
  "SHELL:--pre-js ${ZUNDO_PRE_JS}"
  "SHELL:--pre-js ${CMAKE_SOURCE_DIR}/app/web/board.js"
  --use-preload-plugins
  "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/content@/content"
  "SHELL:--preload-file ${ZUNDO_WEB_FONTS}/DejaVuSans.ttf@/fonts/DejaVuSans.ttf"
  "SHELL:--preload-file ${ZUNDO_WEB_FONTS}/DejaVuSans-Bold.ttf@/fonts/DejaVuSans-Bold.ttf")
set_target_properties(zundo PROPERTIES SUFFIX ".js"
  LINK_DEPENDS "${ZUNDO_PRE_JS};${CMAKE_SOURCE_DIR}/app/web/board.js;${ZUNDO_CONTENT_FILES};${ZUNDO_WEB_FONTS}/DejaVuSans.ttf;${ZUNDO_WEB_FONTS}/DejaVuSans-Bold.ttf")
