#pragma once
// Render Song… and Render All Songs… of the Play menu (render_form.cpp; a build
// without playback has none, and no Play menu).
class MainForm;

// Asks for the render options, then renders the selected song (or every song)
// as one command of `window`, with a progress dialog whose Cancel stops it.
void RunRender(MainForm& window, bool allSongs);
