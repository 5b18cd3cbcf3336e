# The rest of the VST3 bundle out/Tolvane.vst3: Contents/Resources holds the
# module info (written by tolvane-moduleinfo from the factory's own class
# data, under the cross build's emulator when cross compiling) and copies of
# programs/ and skins/, which the library finds there.
set(vst3_resources ${TOLVANE_VST3_BUNDLE}/Contents/Resources)
add_custom_target(tolvane_vst3_resources ALL
    COMMAND ${CMAKE_COMMAND} -E make_directory ${vst3_resources}
    COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:tolvane-moduleinfo> ${vst3_resources}/moduleinfo.json
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_BINARY_DIR}/out/skins ${vst3_resources}/skins
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_BINARY_DIR}/out/programs ${vst3_resources}/programs
    COMMENT "Filling the VST3 bundle's resources"
    VERBATIM)
add_dependencies(tolvane_vst3_resources tolvane-moduleinfo)
foreach(dep IN ITEMS tolvane_skins tolvane_packed_skins tolvane_programs)
  if(TARGET ${dep})
    add_dependencies(tolvane_vst3_resources ${dep})
  endif()
endforeach()
add_dependencies(tolvane_vst3 tolvane_vst3_resources)
