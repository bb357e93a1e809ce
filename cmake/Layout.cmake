# The folders of src/ and the libraries they make, in one place: the top
# CMakeLists.txt builds the engine library from the engine's folders, and
# tests/layout checks every include of src/ against the levels below.

# The engine library (quavermill_engine): these folders whole. It links no
# SDL, RtMidi or JACK, and the plugin's shared object carries it.
set(QUAVERMILL_ENGINE_FOLDERS files synth midi patch_format)

# The folders from the lowest up; folders of one level are joined by commas.
# A file may include files of its own folder and of the folders of lower
# levels, never of its level's other folders or of a higher level.
set(QUAVERMILL_FOLDER_LEVELS
  files          # the bounded reader and the safe writer
  synth          # the model, parameter tables, DSP, voices and renderer
  midi           # the MIDI protocol: decoder, byte splitter, bindings, spans
  patch_format   # the patch-file text
  config,patch   # configuration files; the patch library and last sound
  canvas,assets  # the interface the UI draws and reads input through; images
  platform,soft_canvas  # the only code talking to SDL2, RtMidi and JACK; a painter into memory (libpng)
  midi_input     # the MIDI input manager
  ui             # widgets, panels and menus
  offline,lv2    # songs into WAV files; the LV2 plugin
  lv2_ui         # the plugin's own window (X11, inside the host's)
  app)           # the program and the entry of quavermill-render

# A folder that may include only some of the folders below it.
set(QUAVERMILL_FOLDER_ONLY_lv2 ${QUAVERMILL_ENGINE_FOLDERS})

# System headers (#include <...>) that belong to one folder: the libraries
# each one alone talks to.
set(QUAVERMILL_FOLDER_HEADERS_platform "SDL" "rtmidi/" "RtMidi" "jack/")
# The plugin talks to LV2's core and its extensions; its window to LV2's UI
# extension and to the X server.
set(QUAVERMILL_FOLDER_HEADERS_lv2 "lv2/atom/" "lv2/core/" "lv2/midi/" "lv2/state/" "lv2/urid/")
set(QUAVERMILL_FOLDER_HEADERS_lv2_ui "lv2/ui/" "X11/")
set(QUAVERMILL_FOLDER_HEADERS_soft_canvas "png.h")
set(QUAVERMILL_FOLDER_HEADERS_offline "sndfile")
set(QUAVERMILL_HEADER_OWNERS platform lv2 lv2_ui soft_canvas offline)
