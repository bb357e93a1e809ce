// quavermill-render: plays a Standard MIDI File through a patch with the
// live program's engine and writes the sound to a WAV file.
#include "offline/render_command.h"

int main(int argc, char** argv) { return renderCommand(argc, argv); }
