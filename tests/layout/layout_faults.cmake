# The layout check run on a small tree with one fault of each kind beside
# includes that are allowed: it must fail, name each faulty file and include,
# and name none of the allowed ones.
#
#   cmake -DWORK_DIR=<scratch folder> -DLAYOUT=<Layout.cmake> -DCHECK=<check_layout.cmake> -P layout_faults.cmake
cmake_minimum_required(VERSION 3.20)
set(tree ${WORK_DIR}/tree)
file(REMOVE_RECURSE ${tree})
# Allowed: its own folder, lower folders, a file beside it, any other system header.
file(WRITE ${tree}/src/ui/panel.cpp
     "#include \"ui/panel.h\"\n#include \"midi_input/midi_input.h\"\n#include \"files/file_reader.h\"\n"
     "#include \"draw.h\"\n#include <vector>\n")
file(WRITE ${tree}/src/platform/window.cpp "#include <SDL.h>\n#include \"canvas/painter.h\"\n")
file(WRITE ${tree}/src/lv2/ports.cpp "#include <lv2/core/lv2.h>\n#include \"patch_format/patch_file.h\"\n")
# A folder pointing up, at a peer, outside what it alone may, at a library
# that is not its own; a folder of no level; a file outside any folder.
file(WRITE ${tree}/src/synth/voices.cpp "#include \"synth/synth.h\"\n  #  include \"ui/frame.h\"\n")
file(WRITE ${tree}/src/config/cc_mappings.cpp "#include \"patch/patch_library.h\"\n")
file(WRITE ${tree}/src/lv2/plugin.cpp "#include \"platform/window.h\"  // a comment\n")
file(WRITE ${tree}/src/midi/decode.cpp "#include <rtmidi/RtMidi.h>\n")
file(WRITE ${tree}/src/gadgets/gadget.h "#pragma once\n")
file(WRITE ${tree}/src/stray.cpp "\n")

execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${tree} -DLAYOUT=${LAYOUT} -P ${CHECK}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(result EQUAL 0)
  message(FATAL_ERROR "the check passed a tree with faults:\n${output}")
endif()
foreach(expected
    "src/synth/voices.cpp: #include \"ui/frame.h\""
    "src/config/cc_mappings.cpp: #include \"patch/patch_library.h\""
    "src/lv2/plugin.cpp: #include \"platform/window.h\""
    "src/midi/decode.cpp: #include <rtmidi/RtMidi.h>"
    "src/gadgets/gadget.h: folder gadgets"
    "src/stray.cpp: a file outside"
    "6 include(s)")
  string(FIND "${output}" "${expected}" at)
  if(at LESS 0)
    message(FATAL_ERROR "not named: ${expected}\nthe check said:\n${output}")
  endif()
endforeach()
foreach(allowed "src/ui/panel.cpp" "src/platform/window.cpp" "src/lv2/ports.cpp" "synth/synth.h")
  string(FIND "${output}" "${allowed}" at)
  if(NOT at LESS 0)
    message(FATAL_ERROR "an allowed include named: ${allowed}\nthe check said:\n${output}")
  endif()
endforeach()
