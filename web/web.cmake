# The browser build (scripts/web.sh, with emscripten): gloomrun.js, gloomrun.wasm and
# gloomrun.data (the assets and the font), beside a page of our own (index.html).

# Every library of the game: the JSON readers catch the JSON library's exceptions, and
# <coroutine> comes from a shim (web/include) that leads the compiler to std::experimental,
# which it calls old.
add_compile_options("-sDISABLE_EXCEPTION_CATCHING=0" "-Wno-deprecated-experimental-coroutine")
include_directories(BEFORE SYSTEM ${CMAKE_SOURCE_DIR}/web/include)

set(GLOOMRUN_WEB_FONT /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf CACHE FILEPATH
    "The font packed with the browser build (from fonts-dejavu-core)")

function(gloomrun_web_executable target)
  set_target_properties(${target} PROPERTIES SUFFIX ".js")
  target_link_options(${target} PRIVATE
    # The game grows its memory as levels load; the web request rides on the page's fetch; the
    # per-user folder is kept in IndexedDB.
    "-sALLOW_MEMORY_GROWTH=1" "-sINITIAL_MEMORY=67108864" "-sTOTAL_STACK=1048576"
    "-sFETCH=1" "-lidbfs.js" "-sENVIRONMENT=web" "-sDISABLE_EXCEPTION_CATCHING=0"
    "-sEXPORTED_RUNTIME_METHODS=['ccall','UTF8ToString','FS','ENV']"
    "-sEXPORTED_FUNCTIONS=['_main','_gloomrun_summary','_gloomrun_buttons','_gloomrun_page_hidden']"
    "--pre-js=${CMAKE_SOURCE_DIR}/web/shell.js"
    "--preload-file=${CMAKE_SOURCE_DIR}/assets@/assets"
    "--preload-file=${GLOOMRUN_WEB_FONT}@${GLOOMRUN_WEB_FONT}"
    "--exclude-file=*.md")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/web/shell.js)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CMAKE_SOURCE_DIR}/web/index.html ${CMAKE_BINARY_DIR}/index.html
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CMAKE_SOURCE_DIR}/packaging/icons/hicolor/64x64/apps/gloomrun.png
            ${CMAKE_BINARY_DIR}/icon.png)
endfunction()
