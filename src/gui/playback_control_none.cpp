// The playback of a build without it: nothing is available, so the window makes
// no Play menu and no play bar, and every request does nothing.
#include "gui/playback_control.h"

// Builds no Transport, so transport_ keeps its null default from the class and no body below may
// dereference it. PlayTransport has no definition here, so a call to it would fail at link time.
PlaybackControl::PlaybackControl(const AppState& state, Ui& ui, QObject* parent)
    : QObject(parent), state_(state), ui_(ui) {}

PlaybackControl::~PlaybackControl() = default;

bool PlaybackControl::Available() { return false; }

void PlaybackControl::PlayStop() {}
void PlaybackControl::PlaySeam() {}
void PlaybackControl::ToggleOriginal() {}
void PlaybackControl::ChooseSoundFont(Kind) {}
void PlaybackControl::UseDefaultSoundFonts() {}

bool PlaybackControl::Playing() const { return false; }
bool PlaybackControl::CanCompare() const { return false; }
bool PlaybackControl::HearsOriginal() const { return false; }
// The empty braces give a null QString, for which isEmpty() is true.
QString PlaybackControl::SoundFontCaption(Kind) const { return {}; }
QString PlaybackControl::SoundFontPath(Kind) const { return {}; }
QString PlaybackControl::DefaultSoundFontsTip() const { return {}; }

void PlaybackControl::AddPlayBar(QStatusBar*) {}
void PlaybackControl::ListOutputs(QMenu*, QMenu*) {}
void PlaybackControl::ShareSpace(QWidget*, QAbstractItemView*) {}
void PlaybackControl::Attach(SongForm*) {}

// Unlike their counterparts with playback, these do not emit Changed, so slots connected to it are
// not run from here.
void PlaybackControl::SelectionChanged() {}
void PlaybackControl::SongsChanged() {}
void PlaybackControl::SongWindowChanged() {}
void PlaybackControl::Stop() {}

// False lets an event go on to its target; ShareSpace above installs no filter, so Space keeps its
// usual meaning.
bool PlaybackControl::eventFilter(QObject*, QEvent*) { return false; }
void PlaybackControl::UpdatePlayBar() {}
void PlaybackControl::SyncSongWindowPlay() {}
void PlaybackControl::SyncPendingLoop() {}

#include "moc_playback_control.cpp"
