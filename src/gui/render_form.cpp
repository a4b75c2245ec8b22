/*
 * Turns a set of render options into dialog controls and back, then runs the render with what the
 * user accepted. The constructor fills the controls from the options handed in, Update greys out
 * what the present choices ignore, and Options reads the result. RunRender ties these to one
 * options object kept between calls, so that the next dialog starts from the last accepted one.
 * While the command runs, it borrows two hooks of the window's QtUi, for progress and for
 * cancelling, and gives them back at the end.
 */
#include "gui/render_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFormLayout>
#include <QProgressDialog>
#include <QSpinBox>
#include <QVBoxLayout>
#include <memory>

#include "gui/main_form.h"
#include "play/loudness.h"
#include "play/synth.h"

namespace {

constexpr int kRates[] = {8000, 11025, 16000, 22050, 32000, 44100, 48000, 88200, 96000};
// These values serve both as item data and as item positions in the loudness box, so its entries
// must be added in this order.
enum Loudness { kAsRendered, kGain, kNormalize };

}  // namespace

RenderForm::RenderForm(bool allSongs, const RenderOptions& options, QWidget* owner)
    : QDialog(owner), allSongs_(allSongs), options_(options) {
  setObjectName("RenderForm");
  setWindowTitle(allSongs ? "Render All Songs" : "Render Song");
  auto* form = new QFormLayout;
  const RenderSettings& s = options.settings;

  loops_ = new QSpinBox(this);
  loops_->setObjectName("RenderLoops");
  loops_->setRange(1, 255);
  loops_->setValue(s.loops);
  loops_->setToolTip("Loop passes before the fade");
  form->addRow("&Loop passes:", loops_);

  fade_ = new QDoubleSpinBox(this);
  fade_->setObjectName("RenderFade");
  fade_->setRange(0, 600);
  fade_->setDecimals(1);
  fade_->setSuffix(" s");
  fade_->setValue(s.fadeSeconds);
  fade_->setToolTip("How long the fade-out lasts, the song playing on into the next pass");
  form->addRow("&Fade:", fade_);

  rate_ = new QComboBox(this);
  rate_->setObjectName("RenderRate");
  for (int rate : kRates) {
    // A rate outside the limits is not offered. If the options hold a rate that is not offered,
    // the box stays on its first entry, which Qt selects by itself, and Options then returns that
    // one.
    if (rate < kMinSampleRate || rate > kMaxSampleRate) continue;
    rate_->addItem(QString("%1 Hz").arg(rate), rate);
    if (rate == s.sampleRate) rate_->setCurrentIndex(rate_->count() - 1);
  }
  form->addRow("Sample &rate:", rate_);

  format_ = new QComboBox(this);
  format_->setObjectName("RenderFormat");
  const AudioFormat chosen = options.format;
  for (const AudioFormatInfo& info : AudioFormats()) {
    if (!AudioFormatAvailable(info.format)) continue;
    format_->addItem(QString::fromUtf8(info.title.data(), static_cast<int>(info.title.size())),
                     static_cast<int>(info.format));
    if (info.format == chosen) format_->setCurrentIndex(format_->count() - 1);
  }
  format_->setToolTip(allSongs ? "The format of every file"
                               : "The format the file chooser offers first (a name's own extension wins)");
  form->addRow("F&ormat:", format_);

  loopTags_ = new QCheckBox("Loop &tags for game engines and looping players", this);
  loopTags_->setObjectName("RenderLoopTags");
  loopTags_->setChecked(s.loopTags);
  loopTags_->setToolTip(
      "The intro and the loop passes without a fade, the last pass's loop points in the file (WAV smpl chunk, "
      "LOOPSTART and LOOPLENGTH in FLAC and Ogg)");
  form->addRow(loopTags_);

  loudness_ = new QComboBox(this);
  loudness_->setObjectName("RenderLoudness");
  loudness_->addItem("As rendered", kAsRendered);
  loudness_->addItem("Gain", kGain);
  loudness_->addItem("Normalize (EBU R128)", kNormalize);
  // Normalizing takes precedence: with a target set and a gain of 3 dB the box starts at
  // Normalize, and Options then stores a gain of 0.
  loudness_->setCurrentIndex(options.normalizeLufs ? kNormalize : s.gainDb != 0 ? kGain : kAsRendered);
  form->addRow("Lou&dness:", loudness_);

  gain_ = new QDoubleSpinBox(this);
  gain_->setObjectName("RenderGain");
  gain_->setRange(-kMaxGainDb, kMaxGainDb);
  gain_->setDecimals(1);
  gain_->setSuffix(" dB");
  gain_->setValue(s.gainDb);
  form->addRow("&Gain:", gain_);

  target_ = new QDoubleSpinBox(this);
  target_->setObjectName("RenderTarget");
  target_->setRange(kMinTargetLufs, kMaxTargetLufs);
  target_->setDecimals(1);
  target_->setSuffix(" LUFS");
  target_->setValue(options.normalizeLufs.value_or(kDefaultTargetLufs));
  target_->setToolTip("Integrated loudness, the true peak at most -1 dBTP");
  form->addRow("T&arget:", target_);

  album_ = new QCheckBox("One gain for every song (&album)", this);
  album_->setObjectName("RenderAlbum");
  album_->setChecked(options.album);
  album_->setToolTip("Measured together, the songs keep their levels relative to each other");
  // The box exists in both modes because Update and Options use it unconditionally. For a single
  // song it gets no row, and unless hidden it would lie loose over the dialog.
  if (allSongs) form->addRow(album_);
  album_->setVisible(allSongs);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(buttons);

  connect(loopTags_, &QCheckBox::toggled, this, &RenderForm::Update);
  connect(loudness_, &QComboBox::currentIndexChanged, this, &RenderForm::Update);
  // The signals were connected after the controls got their values, so the first enabling has to
  // be done by hand.
  Update();
}

void RenderForm::Update() {
  fade_->setEnabled(!loopTags_->isChecked());
  const int loudness = loudness_->currentData().toInt();
  gain_->setEnabled(loudness == kGain);
  target_->setEnabled(loudness == kNormalize);
  album_->setEnabled(loudness == kNormalize);
}

// Starts from the options passed in, so settings without a control here pass through unchanged.
// Gain, target and album count only under their own loudness choice: with 3 dB entered but "As
// rendered" chosen, the gain comes back as 0. The fade is returned even while loop tags disable
// it.
RenderOptions RenderForm::Options() const {
  RenderOptions o = options_;
  o.settings.loops = loops_->value();
  o.settings.fadeSeconds = fade_->value();
  // The index is -1 when no rate could be offered; the earlier rate then stays.
  if (rate_->currentIndex() >= 0) o.settings.sampleRate = rate_->currentData().toInt();
  o.settings.loopTags = loopTags_->isChecked();
  const int loudness = loudness_->currentData().toInt();
  o.settings.gainDb = loudness == kGain ? gain_->value() : 0;
  o.normalizeLufs.reset();
  if (loudness == kNormalize) o.normalizeLufs = target_->value();
  o.album = allSongs_ && loudness == kNormalize && album_->isChecked();
  o.format = static_cast<AudioFormat>(format_->currentData().toInt());
  return o;
}

RenderOptions& WindowRenderOptions() {
  static RenderOptions options;
  return options;
}

// Cancelling the dialog leaves the stored options untouched and starts no command. The hooks set
// below refer to locals of this function, so the command must be finished when RunCommand returns.
void RunRender(MainForm& window, bool allSongs) {
  RenderOptions& options = WindowRenderOptions();
  {
    RenderForm form(allSongs, options, &window);
    if (form.exec() != QDialog::Accepted) return;
    options = form.Options();
  }
  // The progress dialog shows once the render has begun (after the chooser), and
  // keeps the window painted; its Cancel is seen between blocks and songs.
  QtUi& ui = window.Ui();
  std::unique_ptr<QProgressDialog> progress;
  QElapsedTimer lastLook;
  // Creates the dialog at the first call from either hook and returns the same one afterwards. Its
  // range of 0 to 0 shows a busy bar until a total arrives.
  auto shown = [&]() -> QProgressDialog& {
    if (!progress) {
      progress = std::make_unique<QProgressDialog>(allSongs ? "Rendering all songs ..." : "Rendering ...", "Cancel", 0,
                                                   0, &window);
      progress->setObjectName("RenderProgress");
      // Events are processed in the middle of the render, so the window must be blocked or the
      // user could start another command from there.
      progress->setWindowModality(Qt::WindowModal);
      // Without this Qt would hold the dialog back for a short render.
      progress->setMinimumDuration(0);
      progress->show();
      lastLook.start();
    }
    return *progress;
  };
  // Kept so that the window's own progress display still gets each step, and to be restored
  // afterwards.
  const auto windowProgress = ui.onProgress;
  ui.onProgress = [&](int done, int total) {
    QProgressDialog& p = shown();
    p.setMaximum(total);
    p.setValue(done);
    if (windowProgress) windowProgress(done, total);
    QCoreApplication::processEvents();
  };
  ui.onCancelRequested = [&] {
    QProgressDialog& p = shown();
    // Handling events at every query would slow the render, so it happens at most every 50 ms:
    // asked once a millisecond, about one query in fifty does it. A click on Cancel registers only
    // while events are handled. The timer is already running, as shown() starts it.
    if (lastLook.elapsed() >= 50) {
      QCoreApplication::processEvents();
      lastLook.restart();
    }
    return p.wasCanceled();
  };
  window.RunCommand([&window, &options, allSongs] {
    if (allSongs) {
      RenderAllSongs(window.State(), window.Ui(), options);
    } else {
      RenderSong(window.State(), window.Ui(), options);
    }
  });
  ui.onProgress = windowProgress;
  // With no hook, CancelRequested answers false for later commands.
  ui.onCancelRequested = nullptr;
}
