#include "play/midi_player.h"

#include <algorithm>
#include <chrono>

namespace {

constexpr std::uint8_t kSustain = 64;
constexpr std::uint8_t kSostenuto = 66;
constexpr std::uint8_t kAllSoundOff = 120;
constexpr std::uint8_t kResetControllers = 121;
constexpr std::uint8_t kAllNotesOff = 123;

}  // namespace

// The port as a walk's sink, and the channel-mode messages that keep its synth clean.
class MidiPlayer::Sink final : public MessageSink {
 public:
  explicit Sink(MidiOut& out) : out_(out) {}
  void Send(std::uint8_t status, std::uint8_t data1, std::uint8_t data2) override { out_.Send(status, data1, data2); }
  void SilenceChannel(int channel) override { Controller(channel, kAllSoundOff); }
  void ReleaseAll() override {
    for (int channel = 0; channel < kMidiChannels; ++channel) {
      Controller(channel, kSustain);
      Controller(channel, kSostenuto);
      Controller(channel, kAllNotesOff);
    }
  }
  // Before a song: nothing of the last one sounds, and no controller of it holds.
  void StartAfresh() {
    for (int channel = 0; channel < kMidiChannels; ++channel) {
      Controller(channel, kAllSoundOff);
      Controller(channel, kResetControllers);
      Controller(channel, kAllNotesOff);
    }
  }
  // Stop: every note ends at once, held by a pedal or not.
  void SilenceAll() {
    for (int channel = 0; channel < kMidiChannels; ++channel) {
      Controller(channel, kSustain);
      Controller(channel, kAllSoundOff);
      Controller(channel, kAllNotesOff);
    }
  }

 private:
  void Controller(int channel, std::uint8_t number) { out_.Send(static_cast<std::uint8_t>(0xB0 | channel), number, 0); }
  MidiOut& out_;
};

struct MidiPlayer::Session {
  std::uint32_t id = 0;
  std::shared_ptr<const Schedule> schedule;
  std::int64_t startFrame = 0;  // where the play begins (for the seam, before the loop end)
  std::int64_t startTime = 0;   // when it began on the player's clock
  bool started = false;
  bool released = false;  // a song without a loop: its notes released at its end
  std::unique_ptr<SongWalk> walk;
  Session* nextRetired = nullptr;
};

MidiPlayer::MidiPlayer(Opener open, std::shared_ptr<DrivenClock> clock)
    : open_(std::move(open)), clock_(std::move(clock)) {}

MidiPlayer::~MidiPlayer() { Stop(); }

bool MidiPlayer::Open(Messages& messages) {
  if (out_) return true;
  std::unique_ptr<MidiOut> out = open_(messages);
  if (!out) return false;
  out_ = std::move(out);
  sink_ = std::make_unique<Sink>(*out_);
  if (clock_) {
    clock_->Attach([this](std::int64_t now) { return SendDue(now); });
  } else {
    {
      std::lock_guard<std::mutex> lock(wakeMutex_);
      stop_ = false;
    }
    thread_ = std::thread([this] { Run(); });
  }
  SetOpen(true);
  return true;
}

void MidiPlayer::Run() {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point epoch = Clock::now();
  const auto micros = [&] {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - epoch).count();
  };
  std::unique_lock<std::mutex> lock(wakeMutex_);
  while (!stop_) {
    posted_ = false;
    lock.unlock();
    const std::int64_t now = micros();
    const std::int64_t due = std::min(SendDue(now), now + kMidiStepMicros);
    lock.lock();
    wake_.wait_until(lock, epoch + std::chrono::microseconds(due), [this] { return stop_ || posted_; });
  }
}

std::int64_t MidiPlayer::SendDue(std::int64_t now) {
  if (Session* incoming = handover_.Take()) {
    if (current_) handover_.Retire(current_);
    current_ = incoming;
  }
  if (!current_) return DrivenClock::kNever;
  Session& s = *current_;
  if (!s.started) {
    sink_->StartAfresh();
    s.walk = std::make_unique<SongWalk>(*s.schedule, *sink_);
    s.startFrame = s.walk->Start(s.startFrame);
    s.startTime = now;
    s.started = true;
  }
  s.walk->SetAudible(AudibleChannels());
  // One frame per microsecond: the frame due is the start plus the time since.
  const std::int64_t frame = s.startFrame + (now - s.startTime);
  s.walk->SendThrough(frame);
  Publish(PositionAt(*s.schedule, frame), s.id);

  std::int64_t next = 0;
  if (s.walk->Next(next)) return s.startTime + (next - s.startFrame);
  if (s.schedule->loops) return DrivenClock::kNever;  // a loop without messages: silence, forever
  // The end of a song without a loop: its notes released, then the tail.
  const std::int64_t end = s.schedule->onceFrames;
  if (frame < end) return s.startTime + (end - s.startFrame);
  if (!s.released) {
    sink_->ReleaseAll();
    s.released = true;
  }
  const std::int64_t tailEnd = end + FrameAt(kMidiTailSeconds, kMidiScheduleRate);
  if (frame < tailEnd) return s.startTime + (tailEnd - s.startFrame);
  SetFinished(s.id);
  return DrivenClock::kNever;
}

void MidiPlayer::FreeRetired() {
  Session* session = handover_.TakeRetired();
  while (session) {
    Session* next = session->nextRetired;
    delete session;
    session = next;
  }
}

Messages MidiPlayer::Play(const song::Song& song, const std::string& soundFontPath, double startSeconds) {
  (void)soundFontPath;
  Messages messages;
  FreeRetired();
  SetOutputFailed(false);
  if (!Open(messages)) {
    SetOutputFailed(true);
    return messages;
  }
  auto session = std::make_unique<Session>();
  session->id = NewPlayId();
  session->schedule = std::make_shared<const Schedule>(BuildSchedule(song, kMidiScheduleRate));
  session->startFrame = FrameAt(startSeconds, kMidiScheduleRate);
  SetPosted(session->id);
  delete handover_.Post(session.release());  // one handed over earlier and never taken is never heard
  if (clock_) {
    clock_->Wake();
    return messages;
  }
  {
    std::lock_guard<std::mutex> lock(wakeMutex_);
    posted_ = true;
  }
  wake_.notify_one();
  return messages;
}

void MidiPlayer::Close() {
  if (clock_) {
    clock_->Detach();
  } else if (thread_.joinable()) {
    {
      std::lock_guard<std::mutex> lock(wakeMutex_);
      stop_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }
  // No output thread runs now: the port is the caller's.
  if (sink_) sink_->SilenceAll();
  sink_.reset();
  out_.reset();
  SetOpen(false);
}

void MidiPlayer::Stop() {
  Close();
  delete handover_.Take();
  delete current_;
  current_ = nullptr;
  FreeRetired();
  ClearPlay();
}
