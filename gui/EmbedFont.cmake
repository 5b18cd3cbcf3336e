# Embeds the sans-serif TrueType face the renderer draws text with: the TTF
# becomes a byte array in ${CMAKE_BINARY_DIR}/generated/gui/EmbeddedFont.cpp,
# compiled into the gui layer. Pure CMake, so the cross build needs no host tool.
find_file(TOLVANE_FONT_FILE DejaVuSans.ttf
          PATHS /usr/share/fonts/truetype/dejavu /usr/share/fonts/TTF /usr/share/fonts/dejavu
          NO_CMAKE_FIND_ROOT_PATH NO_DEFAULT_PATH)
if(NOT TOLVANE_FONT_FILE)
  message(FATAL_ERROR "DejaVuSans.ttf not found: install fonts-dejavu-core")
endif()
set(TOLVANE_FONT_CPP ${CMAKE_BINARY_DIR}/generated/gui/EmbeddedFont.cpp)
set(TOLVANE_FONT_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/EmbedFontScript.cmake)
add_custom_command(
  OUTPUT ${TOLVANE_FONT_CPP}
  COMMAND ${CMAKE_COMMAND} -DINPUT=${TOLVANE_FONT_FILE} -DOUTPUT=${TOLVANE_FONT_CPP} -P ${TOLVANE_FONT_SCRIPT}
  DEPENDS ${TOLVANE_FONT_FILE} ${TOLVANE_FONT_SCRIPT}
  COMMENT "Embedding ${TOLVANE_FONT_FILE}")
target_sources(tolvane_gui_obj PRIVATE ${TOLVANE_FONT_CPP})
