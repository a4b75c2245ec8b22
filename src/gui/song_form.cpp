/*
 * Shows one song of the bank in a window of its own: piano roll and bar ruler, event list, channel
 * panel, loop row and transport buttons. ShowSong turns a slot's bytes into a model, and ShowModel
 * or Clear hands it, or its absence, to the views and then resets what depends on it through
 * ShowSongState. Selections pass between roll and list in both directions, with syncing_ stopping
 * one from echoing back as the other. Playing, hearing the seam and applying a loop are requests
 * sent out as signals; the window changes neither the bank nor the player itself. A loop being set
 * lives in loopEdited_, editStart_ and editEnd_ until it is reverted or another model replaces the
 * song.
 */
#include "gui/song_form.h"

#include <QAction>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>
#include <utility>

#include "app/song_queries.h"
#include "gui/event_list_model.h"
#include "gui/piano_roll.h"
#include "gui/song_side_panel.h"
#include "gui/window_commands.h"
#include "views/event_text.h"
#include "views/import_report_views.h"

namespace {

QString Text(const std::string& text) { return QString::fromStdString(text); }

constexpr const char* kNoSong = "No song selected.";

// A combo box that says when it is about to be used (its list opened, or the focus
// taken), so that what it offers is found only then.
class OnDemandComboBox : public QComboBox {
 public:
  // The callback runs at both popup and focus, so it is called again and again and has to be cheap
  // once its work is done.
  OnDemandComboBox(std::function<void()> beforeUse, QWidget* parent)
      : QComboBox(parent), beforeUse_(std::move(beforeUse)) {}
  void showPopup() override {
    beforeUse_();
    // The callback may have found nothing to offer and disabled the box; opening the list then
    // would show a choice that cannot be used.
    if (isEnabled()) QComboBox::showPopup();
  }

 protected:
  void focusInEvent(QFocusEvent* event) override {
    QComboBox::focusInEvent(event);
    // The base class handles the focus first, because the callback may disable the box and Qt
    // takes the focus away from a disabled widget.
    beforeUse_();
  }

 private:
  std::function<void()> beforeUse_;
};

}  // namespace

// Qt::Window makes this a top-level window although it has an owner. BuildControls has to come
// before Clear, which writes to the widgets it creates.
SongForm::SongForm(QWidget* owner) : QWidget(owner, Qt::Window) {
  setObjectName("SongForm");
  // Closing hides the window and keeps the object, so its song and settings are still there when
  // it is shown again.
  setAttribute(Qt::WA_DeleteOnClose, false);
  BuildControls();
  Clear(QString());
  const QFontMetrics m(font());
  resize(m.horizontalAdvance('x') * 150, m.lineSpacing() * 44);
}

SongForm::~SongForm() = default;

void SongForm::BuildControls() {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(6, 6, 6, 6);
  outer->setSpacing(4);
  outer->addLayout(BuildHeader());
  outer->addLayout(BuildInfoRow());
  outer->addLayout(BuildLoopRow());

  // The roll above the event list, the side panel at the right.
  mainSplitter_ = new QSplitter(Qt::Horizontal, this);
  mainSplitter_->setObjectName("SongSplitter");
  viewSplitter_ = new QSplitter(Qt::Vertical, mainSplitter_);
  roll_ = new PianoRoll(viewSplitter_);
  connect(roll_, &PianoRoll::noteClicked, this, &SongForm::OnNoteClicked);
  connect(roll_->Ruler(), &BarRuler::positionPicked, this, &SongForm::OnPositionPicked);
  // While an end is being dragged, done is false: the label follows the drag, but
  // pendingLoopChanged waits for the call with done set.
  connect(roll_->Ruler(), &BarRuler::loopDragged, this,
          [this](std::int64_t start, std::int64_t end, bool done) { EditLoop(start, end, done); });
  QWidget* listPanel = BuildEventList(viewSplitter_);
  // Adding the roll first fixes the order in the splitter, on which the stretch factors by index
  // rely: 0 is the roll, 1 the list.
  viewSplitter_->addWidget(roll_);
  viewSplitter_->addWidget(listPanel);
  viewSplitter_->setStretchFactor(0, 3);
  viewSplitter_->setStretchFactor(1, 2);

  side_ = new SongSidePanel(mainSplitter_);
  connect(side_, &SongSidePanel::channelsChanged, this, &SongForm::ApplyAudible);
  mainSplitter_->addWidget(viewSplitter_);
  mainSplitter_->addWidget(side_);
  mainSplitter_->setStretchFactor(0, 3);
  mainSplitter_->setStretchFactor(1, 1);
  // The side panel wide enough for its facts: a third of the window at first.
  const int sideWidth = fontMetrics().horizontalAdvance('x') * 46;
  // QSplitter takes these as proportions and scales them to the width it has: 92 and 46 character
  // widths give two thirds and one third.
  mainSplitter_->setSizes({sideWidth * 2, sideWidth});
  outer->addWidget(mainSplitter_, 1);

  // This comes last because it sets buttons made by the header and the loop row and, through
  // UpdateLoopControls, the loop label.
  SetTransportAvailable(false);
}

// The transport, the zoom buttons and the playhead's place.
QLayout* SongForm::BuildHeader() {
  auto* header = new QHBoxLayout;
  header->setSpacing(4);
  playButton_ = new QToolButton(this);
  playButton_->setObjectName("PlayButton");
  playButton_->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
  playButton_->setText("Play");
  playButton_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  stopButton_ = new QToolButton(this);
  stopButton_->setObjectName("StopButton");
  stopButton_->setIcon(style()->standardIcon(QStyle::SP_MediaStop));
  stopButton_->setText("Stop");
  stopButton_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  connect(playButton_, &QToolButton::clicked, this, [this] {
    if (song_) Q_EMIT playRequested(id_, playFromSeconds_);
  });
  connect(stopButton_, &QToolButton::clicked, this, [this] { Q_EMIT stopRequested(); });
  positionLabel_ = new QLabel(this);
  positionLabel_->setObjectName("PositionLabel");
  positionLabel_->setToolTip("The playhead: time, bar:beat:tick");
  header->addWidget(playButton_);
  header->addWidget(stopButton_);
  header->addWidget(positionLabel_);
  header->addSpacing(12);

  // The zoom buttons and the window's own keys (zoom, Fit, close) are commands of the table.
  commands_ = new CommandActions(CommandTargets{.song = this}, this);
  for (const WindowCommand& command : WindowCommands()) {
    if (command.place != kZoomButtons) continue;
    auto* button = new QToolButton(this);
    // The id is passed with its length, so it need not end in a null character.
    button->setObjectName(QString::fromUtf8(command.id.data(), static_cast<qsizetype>(command.id.size())) + "Button");
    // The button takes its text, tooltip and enabled state from the action, so it stays in step
    // with the same command used by key.
    button->setDefaultAction(commands_->Action(command.id));
    header->addWidget(button);
  }
  header->addStretch(1);
  return header;
}

// What the window says about the song: its length and loop, why it cannot be
// shown, or what the import that made it did, with the import's report a click away.
QLayout* SongForm::BuildInfoRow() {
  auto* info = new QHBoxLayout;
  infoLabel_ = new QLabel(this);
  infoLabel_->setObjectName("SongInfo");
  infoLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  infoLabel_->setWordWrap(true);
  // With the horizontal size hint ignored, a long text wraps inside the window instead of forcing
  // it wider.
  infoLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  info->addWidget(infoLabel_, 1);
  detailsButton_ = new QPushButton(QString::fromUtf8("Details\u2026"), this);
  detailsButton_->setObjectName("DetailsButton");
  detailsButton_->setToolTip("What the import of this song kept, dropped, looped, fixed and cut");
  connect(detailsButton_, &QPushButton::clicked, this, [this] { Q_EMIT detailsRequested(); });
  info->addWidget(detailsButton_, 0, Qt::AlignTop);
  return info;
}

// The loop: the one shown on the ruler (the song's, or one being set), the
// suggestions, and Apply.
QLayout* SongForm::BuildLoopRow() {
  auto* loopRow = new QHBoxLayout;
  loopRow->setSpacing(4);
  loopLabel_ = new QLabel(this);
  loopLabel_->setObjectName("LoopLabel");
  loopLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  loopLabel_->setToolTip(
      "Drag the loop's ends in the band above the bars (snapped to beats, Shift for ticks), or "
      "drag across it to draw a new loop");
  // The repeats are looked for when the box is used: on a long song that takes a
  // while, and showing the song should not wait for it.
  suggestionBox_ = new OnDemandComboBox([this] { FindSuggestions(); }, this);
  suggestionBox_->setObjectName("LoopSuggestions");
  suggestionBox_->setToolTip("Where the song could loop: the longest sections it repeats, best first");
  applyLoopButton_ = new QPushButton("Apply loop", this);
  applyLoopButton_->setObjectName("ApplyLoopButton");
  applyLoopButton_->setToolTip(
      "Give the song this loop: new loop markers, the loop points fixed again, and what "
      "follows the loop end cut, as on import (Undo takes it back)");
  revertLoopButton_ = new QPushButton("Revert", this);
  revertLoopButton_->setObjectName("RevertLoopButton");
  revertLoopButton_->setToolTip("Back to the song's own loop");
  hearSeamButton_ = new QPushButton("Hear seam", this);
  hearSeamButton_->setObjectName("HearSeamButton");
  loopRow->addWidget(loopLabel_, 1);
  loopRow->addWidget(suggestionBox_);
  loopRow->addWidget(hearSeamButton_);
  loopRow->addWidget(revertLoopButton_);
  loopRow->addWidget(applyLoopButton_);
  // Item 0 is the box's heading, so item 1 is suggestion 0; choosing the heading gives -1, which
  // TakeSuggestion ignores. The activated signal comes from the user's choice and not from
  // refilling the box.
  connect(suggestionBox_, &QComboBox::activated, this, [this](int index) { TakeSuggestion(index - 1); });
  connect(applyLoopButton_, &QPushButton::clicked, this, [this] { ApplyEditedLoop(); });
  connect(revertLoopButton_, &QPushButton::clicked, this, [this] { RevertLoop(); });
  connect(hearSeamButton_, &QPushButton::clicked, this, [this] { HearSeam(); });
  return loopRow;
}

// The event list with its filters by channel and kind and the count of what it shows.
QWidget* SongForm::BuildEventList(QWidget* parent) {
  auto* listPanel = new QWidget(parent);
  auto* listLayout = new QVBoxLayout(listPanel);
  listLayout->setContentsMargins(0, 0, 0, 0);
  listLayout->setSpacing(2);
  auto* filters = new QHBoxLayout;
  auto* channelLabel = new QLabel("C&hannel:", listPanel);
  channelFilter_ = new QComboBox(listPanel);
  channelFilter_->setObjectName("ChannelFilter");
  channelLabel->setBuddy(channelFilter_);
  auto* kindLabel = new QLabel("Sho&w:", listPanel);
  kindFilter_ = new QComboBox(listPanel);
  kindFilter_->setObjectName("KindFilter");
  kindLabel->setBuddy(kindFilter_);
  // The kinds mask is stored as a uint, the type that SetFilter searches for with findData and
  // that the filter is later read back from.
  for (const song::EventKindGroup& group : song::kEventKindGroups)
    kindFilter_->addItem(QString::fromUtf8(group.name.data(), static_cast<qsizetype>(group.name.size())),
                         static_cast<uint>(group.kinds));
  countLabel_ = new QLabel(listPanel);
  countLabel_->setObjectName("EventCount");
  filters->addWidget(channelLabel);
  filters->addWidget(channelFilter_);
  filters->addSpacing(8);
  filters->addWidget(kindLabel);
  filters->addWidget(kindFilter_);
  filters->addStretch(1);
  filters->addWidget(countLabel_);
  listLayout->addLayout(filters);
  // Connected after the kinds were added: the first item moves the current index from -1 to 0,
  // which would run OnFilterChanged before events_ and eventView_ exist.
  connect(channelFilter_, &QComboBox::currentIndexChanged, this, [this] { OnFilterChanged(); });
  connect(kindFilter_, &QComboBox::currentIndexChanged, this, [this] { OnFilterChanged(); });

  events_ = new EventListModel(this);
  eventView_ = new QTableView(listPanel);
  eventView_->setObjectName("EventList");
  eventView_->setModel(events_);
  eventView_->setSelectionBehavior(QAbstractItemView::SelectRows);
  eventView_->setSelectionMode(QAbstractItemView::SingleSelection);
  eventView_->setWordWrap(false);
  eventView_->setShowGrid(false);
  eventView_->setAlternatingRowColors(true);
  eventView_->setCornerButtonEnabled(false);
  eventView_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  eventView_->verticalHeader()->setDefaultSectionSize(eventView_->fontMetrics().height() + 4);
  eventView_->verticalHeader()->setDefaultAlignment(Qt::AlignRight | Qt::AlignVCenter);
  eventView_->verticalHeader()->setToolTip("The record's index in the sequence");
  eventView_->horizontalHeader()->setStretchLastSection(true);
  eventView_->horizontalHeader()->setHighlightSections(false);
  {
    // Column widths are measured from sample texts in the list's own font, so they follow the font
    // size.
    const QFontMetrics m(eventView_->font());
    const int pad = 18;
    eventView_->setColumnWidth(EventListModel::Position, m.horizontalAdvance("Bar:Beat:Tick") + pad);
    eventView_->setColumnWidth(EventListModel::Time, m.horizontalAdvance("00:00.000") + pad);
    eventView_->setColumnWidth(EventListModel::Tick, m.horizontalAdvance("0000000") + pad);
    eventView_->setColumnWidth(EventListModel::Channel, m.horizontalAdvance("Ch 16") + m.height() + pad);
    eventView_->setColumnWidth(EventListModel::Kind, m.horizontalAdvance("Channel pressure") + pad);
  }
  // The view gets its selection model from setModel, so this connection has to follow it; setting
  // another model later would leave it on the old one.
  connect(eventView_->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { OnListSelection(); });
  listLayout->addWidget(eventView_);
  return listPanel;
}

// ---- the song ---------------------------------------------------------------------

void SongForm::ShowSong(const AppState& state, int id) {
  if (!IsLoaded(state.bank) || id < 0 || id >= state.bank.songCount) {
    id_ = -1;
    shownBytes_.clear();
    hasImport_ = false;
    setWindowTitle(kProgramTitle);
    Clear(QString());
    return;
  }
  const SongSlot& slot = state.bank.slots[static_cast<std::size_t>(id)];
  // A song that failed to read also counts as shown, through problem_, so the same bad bytes are
  // not read again at each call.
  const bool same = id == id_ && slot.data == shownBytes_ && (song_ || !problem_.isEmpty());
  // The same slot with new bytes, as after an edit or an undo, keeps the roll's view and the
  // list's scroll position. If nothing could be shown before, there is no view to keep.
  const bool sameSong = id == id_ && song_ != nullptr;
  id_ = id;
  // Taken before the early return, because the modified flag can change while the bytes stay
  // equal, and the title and info text depend on it.
  shownModified_ = slot.modified;
  UpdateTitle(state);
  if (same) {
    UpdateInfo();
    return;
  }
  // Another song, or other bytes in the slot: an import shown before no longer
  // describes it.
  shownBytes_ = slot.data;
  // An import's report therefore has to be given with SetImport after this call, not before it.
  hasImport_ = false;
  song::SongResult result = SongOfSlot(state, id);
  if (!result.ok()) {
    // id_ and shownBytes_ stay set, so the window still belongs to this slot and recovers when its
    // bytes change.
    Clear(Text(result.error));
    return;
  }
  // Cleared before ShowModel, whose UpdateInfo would otherwise put the old problem in place of the
  // song's facts.
  problem_.clear();
  ShowModel(std::make_shared<const song::Song>(std::move(result.song)), sameSong);
}

// An empty problem means that no song is selected; any other text says why the selected one cannot
// be shown. The views get null for the song, and the channel filter shrinks to "All channels".
void SongForm::Clear(const QString& problem) {
  song_.reset();
  index_ = song::NoteIndex();
  facts_ = song::SongFacts{};
  problem_ = problem;
  roll_->SetSong(nullptr, nullptr);
  events_->SetSong(nullptr, song::kDefaultBeatsPerBar);
  side_->ShowSong(nullptr, facts_);
  FillChannelFilter();
  ShowSongState();
}

// Takes shared ownership of the model and builds the index and facts from it. The roll and list
// receive bare pointers, so song_ and index_ must outlive their use there; replacing either one
// means calling SetSong again.
void SongForm::ShowModel(std::shared_ptr<const song::Song> model, bool keepView) {
  song_ = std::move(model);
  index_ = song::NoteIndex(*song_);
  facts_ = song::ComputeFacts(*song_);
  roll_->SetSong(song_.get(), &index_, keepView);
  roll_->SetAudibleChannels(AudibleChannels());
  // The list gets the new song before the filter follows it: the one it had may be gone.
  events_->SetSong(song_.get(), roll_->BeatsPerBar());
  FillChannelFilter();
  if (!keepView) eventView_->scrollToTop();
  side_->ShowSong(song_.get(), facts_);
  ShowSongState();
}

// What follows the song shown (or its absence): no loop being set, its suggestions,
// the texts and the position from the start.
void SongForm::ShowSongState() {
  // The start position is reset before the label is written from it, and the edited loop is
  // dropped before FillSuggestions, whose UpdateLoopControls would otherwise still announce it as
  // not applied.
  playFromSeconds_ = 0;
  DropEditedLoop();
  FillSuggestions();
  UpdateInfo();
  UpdateCount();
  UpdatePositionLabel();
}

// ---- setting the loop ---------------------------------------------------------------

void SongForm::FillSuggestions() {
  suggestions_.clear();
  suggestionsFound_ = false;
  suggestionBox_->clear();
  suggestionBox_->addItem(song_ ? QString::fromUtf8("Suggest loops\u2026") : QString("No repeats to suggest"));
  suggestionBox_->setEnabled(song_ != nullptr);
  UpdateLoopControls();
}

const std::vector<song::LoopSuggestion>& SongForm::Suggestions() {
  FindSuggestions();
  return suggestions_;
}

// Searches at most once per song shown, so the box's repeated callbacks cost nothing after the
// first. An empty result counts as found too.
void SongForm::FindSuggestions() {
  if (suggestionsFound_ || !song_) return;
  suggestionsFound_ = true;
  suggestions_ = song::SuggestLoops(*song_, roll_->BeatsPerBar());
  suggestionBox_->clear();
  suggestionBox_->addItem(suggestions_.empty() ? QString("No repeats to suggest")
                                               : QString::fromUtf8("Suggested loops\u2026"));
  // Items are added in the order of suggestions_, which keeps item n + 1 matched to suggestion n.
  for (const song::LoopSuggestion& s : suggestions_)
    suggestionBox_->addItem(QString("Bars %1 to %2: %3 bars, %4")
                                .arg(s.startBar)
                                .arg(s.endBar)
                                .arg(s.lengthBars)
                                .arg(Text(song::FormatSeconds(s.lengthSeconds))));
  suggestionBox_->setEnabled(!suggestions_.empty());
}

void SongForm::SetEditedLoop(std::int64_t startTick, std::int64_t endTick) { EditLoop(startTick, endTick, true); }

// Sets the pending loop from the ruler, a suggestion or a caller. The song itself is untouched
// until the request sent by ApplyEditedLoop is carried out.
void SongForm::EditLoop(std::int64_t startTick, std::int64_t endTick, bool done) {
  if (!song_) return;
  // An empty or reversed span is no loop: start 960 with end 960 drops the edit and shows the
  // song's own loop again.
  if (startTick >= endTick) {
    ResetLoop(done);
    return;
  }
  loopEdited_ = true;
  editStart_ = startTick;
  editEnd_ = endTick;
  // During a drag the ruler is the source of these ticks, so the region is not sent back to it; a
  // suggestion or a caller's loop has to be.
  if (!roll_->Ruler()->Dragging()) roll_->SetLoopRegion(true, startTick, endTick);
  UpdateLoopControls();
  if (done) Q_EMIT pendingLoopChanged();
}

void SongForm::RevertLoop() { ResetLoop(true); }

// Forgets the edit and shows the song's own loop, or hides the region if it has none.
void SongForm::ResetLoop(bool done) {
  loopEdited_ = false;
  if (song_)
    roll_->SetLoopRegion(song_->loop.has_value(), song_->loop ? song_->loop->startTick : 0,
                         song_->loop ? song_->loop->endTick : 0);
  UpdateLoopControls();
  if (done) Q_EMIT pendingLoopChanged();
}

// Clears the flag before the signal, so a listener that asks again finds no pending loop. Nothing
// is sent if none was being set. Roll and label are left to the caller.
void SongForm::DropEditedLoop() {
  if (!std::exchange(loopEdited_, false)) return;
  Q_EMIT pendingLoopChanged();
}

void SongForm::HearSeam() {
  if (song_ && (loopEdited_ || song_->loop)) Q_EMIT seamRequested(id_);
}

// Listeners are told as if the pending loop had changed, since the window holding it has appeared;
// hideEvent does the same when it goes.
void SongForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  Q_EMIT pendingLoopChanged();
}

void SongForm::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  Q_EMIT pendingLoopChanged();
}

// Counts suggestions from 0 and searches first if needed, so it also works before the box has been
// used.
void SongForm::TakeSuggestion(int index) {
  FindSuggestions();
  if (index < 0 || index >= static_cast<int>(suggestions_.size())) return;
  const song::LoopSuggestion& s = suggestions_[static_cast<std::size_t>(index)];
  SetEditedLoop(s.startTick, s.endTick);
  roll_->Reveal(s.startTick, s.endTick, -1);
}

void SongForm::ApplyEditedLoop() {
  if (!song_ || !loopEdited_) return;
  // The edit stays pending after the request. It ends when the slot's new bytes reach ShowSong; if
  // the bytes stay the same, the loop remains as set and can be applied again.
  Q_EMIT applyLoopRequested(id_, editStart_, editEnd_);
}

QString SongForm::LoopText() const { return loopLabel_->text(); }

void SongForm::UpdateLoopControls() {
  applyLoopButton_->setEnabled(song_ && loopEdited_);
  revertLoopButton_->setEnabled(song_ && loopEdited_);
  // Testing song_ before its loop matters: without a song there is nothing to dereference.
  hearSeamButton_->setEnabled(transportAvailable_ && song_ && (loopEdited_ || song_->loop));
  if (!song_) {
    loopLabel_->clear();
    return;
  }
  if (!loopEdited_ && !song_->loop) {
    loopLabel_->setText("Loop: none. Drag in the band above the bars to set one.");
    return;
  }
  // An edited loop takes precedence over the song's. When there is no edit, the return above has
  // made sure that song_->loop holds a value.
  const std::int64_t start = loopEdited_ ? editStart_ : song_->loop->startTick;
  const std::int64_t end = loopEdited_ ? editEnd_ : song_->loop->endTick;
  const std::int32_t beats = roll_->BeatsPerBar();
  // Kept fractional, as a loop need not end on a bar: with bars of 1920 ticks, 8640 ticks give
  // 4.5. The text shows up to four significant digits.
  const double bars = static_cast<double>(end - start) / static_cast<double>(song::BarTicks(song_->division, beats));
  // Subtracting two absolute times counts tempo changes inside the loop, which a conversion of its
  // length alone would miss.
  const double seconds = song::TicksToSeconds(song_->tempo, end) - song::TicksToSeconds(song_->tempo, start);
  loopLabel_->setText(QString("%1 %2 to %3 (%4 bars, %5)%6")
                          .arg(loopEdited_ ? "New loop:" : "Loop:")
                          .arg(Text(song::FormatBarBeat(song::ToBarBeat(start, song_->division, beats))))
                          .arg(Text(song::FormatBarBeat(song::ToBarBeat(end, song_->division, beats))))
                          .arg(QString::number(bars, 'g', 4))
                          .arg(Text(song::FormatSeconds(seconds)))
                          .arg(loopEdited_ ? QString(", not applied yet") : QString()));
}

// Indexes the bank with id_, so id_ must already be checked against it, as ShowSong does.
void SongForm::UpdateTitle(const AppState& state) {
  const SongSlot& slot = state.bank.slots[static_cast<std::size_t>(id_)];
  setWindowTitle(Text(SongName(id_, state.useLongTitles)) + (slot.modified ? "*" : "") + QString::fromUtf8(" \u2013 ") +
                 kProgramTitle);
}

// Null, or an import of another song, removes the import text. The summary is built here and the
// pointer is not kept, so the caller's report may go away afterwards.
void SongForm::SetImport(const SongImport* import) {
  hasImport_ = import != nullptr && import->id == id_;
  importText_ = hasImport_ ? "Imported from " + QFileInfo(Text(import->path)).fileName() + ": " +
                                 Text(ImportReportSummary(import->report))
                           : QString();
  UpdateInfo();
}

// The first that applies is shown: a problem or missing song, the import summary, the note on a
// replaced song, then the facts. The Details button follows hasImport_ alone. The tooltip repeats
// the text.
void SongForm::UpdateInfo() {
  detailsButton_->setVisible(hasImport_);
  if (!problem_.isEmpty() || !song_) {
    const QString text = !problem_.isEmpty() ? "This song cannot be shown: " + problem_ : QString(kNoSong);
    infoLabel_->setText(text);
    infoLabel_->setToolTip(text);
    return;
  }
  QString info;
  if (hasImport_) {
    info = importText_;
  } else if (shownModified_) {
    info = "Replaced: the song as the game will now play it (Reset Track gives the original back).";
  } else {
    info = Text(song::FormatSeconds(facts_.durationSeconds)) + ", " +
           (facts_.loop ? "loop " + Text(song::FormatBarBeat(facts_.loop->start)) + " to " +
                              Text(song::FormatBarBeat(facts_.loop->end))
                        : QString("no loop")) +
           ", " + QString::number(facts_.notes) + " notes";
  }
  infoLabel_->setText(info);
  infoLabel_->setToolTip(info);
}

QString SongForm::InfoText() const { return infoLabel_->text(); }

void SongForm::FillChannelFilter() {
  // Clearing and refilling would fire OnFilterChanged for passing states, so signals are blocked
  // and the final filter is given to the model directly below.
  const QSignalBlocker block(channelFilter_);
  // Read before the box is cleared, so that the chosen channel survives a change of song if the
  // new one uses it too.
  const QVariant chosen = channelFilter_->currentData();
  channelFilter_->clear();
  channelFilter_->addItem("All channels", static_cast<uint>(song::kEveryChannel));
  const std::uint16_t used = song_ ? song::ChannelsUsed(*song_) : 0;
  // Bit c stands for channel c: a mask of 0x0205 offers channels 0, 2 and 9 after "All channels".
  for (int c = 0; c < 16; ++c)
    if (((used >> c) & 1) != 0) channelFilter_->addItem(Text(song::ChannelLabel(c)), static_cast<uint>(1u << c));
  const int keep = channelFilter_->findData(chosen);
  channelFilter_->setCurrentIndex(keep >= 0 ? keep : 0);
  events_->SetFilter(song::EventFilter{static_cast<std::uint16_t>(channelFilter_->currentData().toUInt()),
                                       kindFilter_->currentData().toUInt()});
}

// Counts the model's rows after filtering, so it has to run after the song or the filter changes.
void SongForm::UpdateCount() {
  const int total = song_ ? static_cast<int>(song_->events.size()) : 0;
  const int shown = events_->rowCount();
  countLabel_->setText(shown == total ? QString("%1 events").arg(total)
                                      : QString("%1 of %2 events").arg(shown).arg(total));
}

// ---- filters and selection ------------------------------------------------------

void SongForm::SetFilter(const song::EventFilter& filter) {
  // findData gives -1 for a filter the boxes do not offer, such as a channel this song does not
  // use; the box then falls back to its first item.
  const int channel = channelFilter_->findData(static_cast<uint>(filter.channels));
  const int kind = kindFilter_->findData(static_cast<uint>(filter.kinds));
  {
    // Both boxes change silently, so the list is filtered once by the call below and not once per
    // box.
    const QSignalBlocker a(channelFilter_), b(kindFilter_);
    channelFilter_->setCurrentIndex(std::max(channel, 0));
    kindFilter_->setCurrentIndex(std::max(kind, 0));
  }
  OnFilterChanged();
}

void SongForm::OnFilterChanged() {
  // Remembered as a record index, because row numbers mean other events once the filter has
  // changed.
  const std::int32_t current = events_->RecordAt(eventView_->currentIndex().row());
  events_->SetFilter(song::EventFilter{static_cast<std::uint16_t>(channelFilter_->currentData().toUInt()),
                                       kindFilter_->currentData().toUInt()});
  UpdateCount();
  // The event selected before stays selected while the filter shows it.
  const int row = events_->RowOf(current);
  if (row >= 0) {
    // The event is the same as before, so OnListSelection must not run and move the roll and the
    // start position again.
    const bool was = std::exchange(syncing_, true);
    eventView_->setCurrentIndex(events_->index(row, 0));
    eventView_->scrollTo(events_->index(row, 0), QAbstractItemView::PositionAtCenter);
    syncing_ = was;
  }
}

// Unlike a click in the roll, this widens the filter if it hides the record. syncing_ is not set,
// so OnListSelection carries the selection on to the roll.
void SongForm::SelectRecord(std::int32_t record) {
  if (!song_ || record < 0 || static_cast<std::size_t>(record) >= song_->events.size()) return;
  if (events_->RowOf(record) < 0) SetFilter(song::EventFilter{});
  const int row = events_->RowOf(record);
  if (row < 0) return;
  eventView_->setCurrentIndex(events_->index(row, 0));
  eventView_->scrollTo(events_->index(row, 0), QAbstractItemView::PositionAtCenter);
}

void SongForm::OnListSelection() {
  if (syncing_ || !song_) return;
  const std::int32_t record = events_->RecordAt(eventView_->currentIndex().row());
  if (record < 0) return;
  const song::Event& e = song_->events[static_cast<std::size_t>(record)];
  const bool was = std::exchange(syncing_, true);
  // A negative result means that the record belongs to no note. The roll then has no selected
  // note, and the second flag goes to the cursor call instead of the note call.
  const std::int32_t note = index_.NoteOfRecord(record);
  roll_->SetSelectedNote(note, note >= 0);
  roll_->SetCursorTick(e.tick, note < 0);
  playFromSeconds_ = song::SecondsOf(*song_, e);
  UpdatePositionLabel();
  // Restoring the earlier value, not false, keeps an outer guard in force when these calls nest.
  syncing_ = was;
}

void SongForm::OnNoteClicked(std::int32_t note) {
  if (syncing_ || !song_) return;
  // A click that hits no note removes the cursor line but leaves the list's selection and the
  // start position as they were.
  if (note < 0) {
    roll_->SetCursorTick(-1, false);
    return;
  }
  const song::Note& n = song_->notes[static_cast<std::size_t>(note)];
  const bool was = std::exchange(syncing_, true);
  roll_->SetCursorTick(-1, false);
  const int row = events_->RowOf(n.onIndex);
  if (row >= 0) {
    eventView_->setCurrentIndex(events_->index(row, 0));
    eventView_->scrollTo(events_->index(row, 0), QAbstractItemView::PositionAtCenter);
  } else {
    // The filter hides this note's event and is left as it is; clearing the selection keeps the
    // list from pointing at a different event.
    eventView_->selectionModel()->clear();
  }
  playFromSeconds_ = song::SecondsOf(*song_, n.startTick);
  UpdatePositionLabel();
  syncing_ = was;
}

void SongForm::OnPositionPicked(std::int64_t tick) {
  if (!song_) return;
  playFromSeconds_ = song::TicksToSeconds(song_->tempo, tick);
  // During playback the playhead belongs to the player's position; the picked place then just
  // becomes the start for the next Play.
  if (!playing_) roll_->SetPlayheadTick(static_cast<double>(tick), false);
  UpdatePositionLabel();
}

// ---- the transport -------------------------------------------------------------

void SongForm::SetTransportAvailable(bool available) {
  transportAvailable_ = available;
  playButton_->setEnabled(available);
  // Stop needs both a player and something playing. SetPlaying applies the same test, so the two
  // calls may come in either order.
  stopButton_->setEnabled(available && playing_);
  const QString why = available ? QString() : QString(" (no player in this build)");
  playButton_->setToolTip("Play the song from the picked position, the loop again and again" + why);
  stopButton_->setToolTip("Stop playing" + why);
  hearSeamButton_->setToolTip(
      "Play from a few seconds before the loop end, to hear the jump back to the loop start (a new loop is "
      "heard before it is applied)" +
      why);
  UpdateLoopControls();
}

void SongForm::SetPlaying(bool playing) {
  playing_ = playing;
  stopButton_->setEnabled(playButton_->isEnabled() && playing);
}

// Negative seconds take the playhead away, and the label falls back to the position Play would
// start from.
void SongForm::ShowPlayPosition(double seconds) {
  if (!song_ || seconds < 0) {
    roll_->SetPlayheadTick(-1, false);
  } else {
    roll_->SetPlayheadTick(song::SecondsToTicks(song_->tempo, seconds), playing_);
  }
  UpdatePositionLabel();
}

void SongForm::UpdatePositionLabel() {
  if (!song_) {
    positionLabel_->setText(QString());
    return;
  }
  // The playhead wins while there is one, even when stopped; otherwise playFromSeconds_ is shown.
  const double tick =
      roll_->PlayheadTick() >= 0 ? roll_->PlayheadTick() : song::SecondsToTicks(song_->tempo, playFromSeconds_);
  // Time and bar position come from the same rounded tick, so a playhead at 479.6 shows both for
  // tick 480. The start position is used as stored, without a round trip through ticks.
  const double seconds =
      roll_->PlayheadTick() >= 0 ? song::TicksToSeconds(song_->tempo, std::llround(tick)) : playFromSeconds_;
  const auto position = song::ToBarBeat(std::llround(tick), song_->division, roll_->BeatsPerBar());
  positionLabel_->setText(Text(song::FormatSeconds(seconds)) + "  " +
                          Text(song::FormatBarBeatTick(position, song_->division)));
}

// The side panel holds the mute and solo state; the form keeps no copy, so the mask is worked out
// anew at each call.
std::uint16_t SongForm::AudibleChannels() const { return song::AudibleChannels(side_->Muted(), side_->Soloed()); }

std::uint16_t SongForm::MutedChannels() const { return side_->Muted(); }

std::uint16_t SongForm::SoloedChannels() const { return side_->Soloed(); }

void SongForm::SetMuted(int channel, bool muted) { side_->SetMuted(channel, muted); }

void SongForm::SetSoloed(int channel, bool soloed) { side_->SetSoloed(channel, soloed); }

void SongForm::ApplyAudible() {
  // The roll is updated before the signal goes out, so listeners find the window already showing
  // the new mask.
  roll_->SetAudibleChannels(AudibleChannels());
  Q_EMIT audibleChannelsChanged(AudibleChannels());
}
