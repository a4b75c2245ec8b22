#pragma once
// The song window: one song of the library as the game will play it. A piano
// roll with its bar ruler, loop region and playhead; the event list with filters
// by channel and kind, which selects in the roll and back; the channels with mute
// and solo; the song facts; and, after an insert, what the import did. The loop
// is set here too: dragged on the ruler or taken from the suggestions, then
// applied to the slot as one edit.
//
// It reads the song model only (built from the slot's packed bytes), never BIN
// records. It plays nothing itself: its transport is a set of signals and slots
// that the window's playback connects (play and stop asked for, the channels to
// hear, the position to show).
#include <QPointer>
#include <QWidget>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/commands.h"
#include "common/bytes.h"
#include "song/event_filter.h"
#include "song/facts.h"
#include "song/note_index.h"
#include "song/song.h"
#include "song/suggest.h"

class CommandActions;
class EventListModel;
class PianoRoll;
class QComboBox;
class QLayout;
class QLabel;
class QPushButton;
class QSplitter;
class SongSidePanel;
class QTableView;
class QToolButton;

class SongForm : public QWidget {
  Q_OBJECT
 public:
  // A window of its own, kept above and closed with `owner`.
  explicit SongForm(QWidget* owner = nullptr);
  ~SongForm() override;

  // Shows slot `id` of the loaded library as it now holds it (-1, or no library:
  // no song). The slot is read again only when its bytes changed, so following the
  // selection back to a song keeps its view.
  void ShowSong(const AppState& state, int id);
  int SongId() const { return id_; }
  // The song shown; nullptr when there is none (or it cannot be read).
  const song::Song* CurrentSong() const { return song_.get(); }
  const song::SongFacts& Facts() const { return facts_; }
  // What the window says about the song above the roll.
  QString InfoText() const;

  // The import that made the song shown (Details… opens its report); nullptr
  // for none.
  void SetImport(const SongImport* import);
  bool HasImport() const { return hasImport_; }

  // ---- the transport --------------------------------------------------------
  // Play and Stop can be pressed once a player is connected.
  void SetTransportAvailable(bool available);
  // The player's state: Stop while playing, Play otherwise.
  void SetPlaying(bool playing);
  // Where playback stands, in seconds on the song's timeline (a later loop pass
  // maps back onto the first); the playhead follows it. Negative hides it.
  void ShowPlayPosition(double seconds);
  // Where Play starts: the position picked on the ruler or in the list (0 at first).
  double PlayFromSeconds() const { return playFromSeconds_; }
  // The channels to hear (bit n = channel n), from the mute and solo buttons.
  std::uint16_t AudibleChannels() const;
  std::uint16_t MutedChannels() const;
  std::uint16_t SoloedChannels() const;
  void SetMuted(int channel, bool muted);
  void SetSoloed(int channel, bool soloed);

  // ---- the views, for the window and the tests --------------------------------
  PianoRoll* Roll() const { return roll_; }
  EventListModel* Events() const { return events_; }
  QTableView* EventView() const { return eventView_; }
  // Selects the event of `record` in the list (showing every event first when the
  // filter hides it), and its note in the roll.
  void SelectRecord(std::int32_t record);
  void SetFilter(const song::EventFilter& filter);

  // ---- setting the loop ---------------------------------------------------------
  // The loop being set (dragged on the ruler, or a suggestion taken) and not yet
  // applied; none once the song shown changes.
  bool LoopEdited() const { return loopEdited_; }
  std::int64_t EditedLoopStart() const { return editStart_; }
  std::int64_t EditedLoopEnd() const { return editEnd_; }
  // As a drag on the ruler sets it; a region of no length is no loop and is dropped.
  void SetEditedLoop(std::int64_t startTick, std::int64_t endTick);
  // Back to the song's own loop.
  void RevertLoop();
  // Where the song shown could loop (best first), found when first asked for (or
  // when the suggestion box is used), and taking suggestion `index`.
  const std::vector<song::LoopSuggestion>& Suggestions();
  void TakeSuggestion(int index);
  // Asks the window to give the song the loop being set ("Apply loop").
  void ApplyEditedLoop();
  // Asks to hear the seam of the loop the row shows, the one being set or the
  // song's own ("Hear seam").
  void HearSeam();
  QString LoopText() const;

 Q_SIGNALS:
  void playRequested(int songId, double fromSeconds);
  void stopRequested();
  void audibleChannelsChanged(std::uint16_t mask);
  void detailsRequested();
  void applyLoopRequested(int songId, std::int64_t startTick, std::int64_t endTick);
  void seamRequested(int songId);
  // The loop being set changed (a drag let go, a suggestion taken, Revert, another
  // song shown), or the window was shown or hidden: while it is open, what is
  // played of the song is the song with the loop being set.
  void pendingLoopChanged();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void BuildControls();
  QLayout* BuildHeader();
  QLayout* BuildInfoRow();
  QLayout* BuildLoopRow();
  QWidget* BuildEventList(QWidget* parent);
  // No song: none selected (`problem` empty), or why the selected one cannot be shown.
  void Clear(const QString& problem);
  // With `keepView` (the same song after an edit) the roll's zoom and scroll stay.
  void ShowModel(std::shared_ptr<const song::Song> model, bool keepView);
  void ShowSongState();
  void FillChannelFilter();
  void UpdateTitle(const AppState& state);
  void UpdateInfo();
  void UpdateCount();
  void ApplyAudible();
  void OnFilterChanged();
  void OnListSelection();
  void OnNoteClicked(std::int32_t note);
  void OnPositionPicked(std::int64_t tick);
  void UpdatePositionLabel();
  // The box offers to look for repeats; FindSuggestions looks, once per song shown.
  void FillSuggestions();
  void FindSuggestions();
  // A drag that is not `done` leaves the loop to hear as it was until it is.
  void EditLoop(std::int64_t startTick, std::int64_t endTick, bool done);
  void ResetLoop(bool done);
  // The loop being set is dropped with the song it was set on.
  void DropEditedLoop();
  void UpdateLoopControls();

  int id_ = -1;
  ByteBuffer shownBytes_;  // the packed bytes of the song shown
  bool shownModified_ = false;
  std::shared_ptr<const song::Song> song_;
  song::NoteIndex index_;
  song::SongFacts facts_;
  QString problem_;  // why the song cannot be shown; "" when it can
  bool hasImport_ = false;
  QString importText_;
  double playFromSeconds_ = 0;
  bool playing_ = false;
  bool transportAvailable_ = false;
  bool syncing_ = false;  // a selection set by the other view: do not echo it
  bool loopEdited_ = false;
  std::int64_t editStart_ = 0;
  std::int64_t editEnd_ = 0;
  std::vector<song::LoopSuggestion> suggestions_;
  bool suggestionsFound_ = false;

  CommandActions* commands_ = nullptr;  // the window's own keys and zoom buttons
  PianoRoll* roll_ = nullptr;
  EventListModel* events_ = nullptr;
  QTableView* eventView_ = nullptr;
  QComboBox* channelFilter_ = nullptr;
  QComboBox* kindFilter_ = nullptr;
  QLabel* countLabel_ = nullptr;
  SongSidePanel* side_ = nullptr;  // the channels with mute and solo, the facts
  QToolButton* playButton_ = nullptr;
  QToolButton* stopButton_ = nullptr;
  QLabel* positionLabel_ = nullptr;
  QLabel* infoLabel_ = nullptr;
  QPushButton* detailsButton_ = nullptr;
  QLabel* loopLabel_ = nullptr;
  QComboBox* suggestionBox_ = nullptr;
  QPushButton* applyLoopButton_ = nullptr;
  QPushButton* revertLoopButton_ = nullptr;
  QPushButton* hearSeamButton_ = nullptr;
  QSplitter* mainSplitter_ = nullptr;
  QSplitter* viewSplitter_ = nullptr;
};
