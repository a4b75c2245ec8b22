// A build without playback renders nothing (it has no Play menu either).
#include "gui/render_command.h"

void RunRender(MainForm& window, bool allSongs) {
  (void)window;
  (void)allSongs;
}
