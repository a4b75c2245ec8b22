// MIDI output on Windows: the winmm devices (normally the GS wavetable synth the
// game itself plays through). Device names are UTF-16; the ids are the devices'
// numbers, as winmm counts them.
#include <windows.h>
// After windows.h, which it needs.
#include <mmsystem.h>

#include "play/midi_out.h"

namespace {

std::string Utf8(const wchar_t* text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return {};
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  out.resize(static_cast<std::size_t>(size - 1));
  return out;
}

std::string ErrorText(MMRESULT result) {
  wchar_t text[MAXERRORLENGTH] = {};
  if (midiOutGetErrorTextW(result, text, MAXERRORLENGTH) != MMSYSERR_NOERROR) return {};
  return Utf8(text);
}

// A device number written as the ids are; false for anything else.
bool ParseDevice(const std::string& id, UINT& device) {
  if (id.empty() || id.size() > 4) return false;
  device = 0;
  for (char c : id) {
    if (c < '0' || c > '9') return false;
    device = device * 10 + static_cast<UINT>(c - '0');
  }
  return true;
}

class WinmmMidiOut final : public MidiOut {
 public:
  explicit WinmmMidiOut(HMIDIOUT handle) : handle_(handle) {
    // The sleeps between messages keep to a millisecond, not the default 15.6.
    timeBeginPeriod(1);
  }
  ~WinmmMidiOut() override {
    midiOutReset(handle_);
    midiOutClose(handle_);
    timeEndPeriod(1);
  }
  void Send(std::uint8_t status, std::uint8_t data1, std::uint8_t data2) override {
    const DWORD message = static_cast<DWORD>(status) | (static_cast<DWORD>(data1) << 8) |
                          ((status & 0xE0) == 0xC0 ? 0 : static_cast<DWORD>(data2) << 16);
    midiOutShortMsg(handle_, message);
  }

 private:
  HMIDIOUT handle_;
};

}  // namespace

std::vector<MidiPort> MidiOutputPorts(Messages& messages) {
  std::vector<MidiPort> ports;
  const UINT count = midiOutGetNumDevs();
  for (UINT device = 0; device < count; ++device) {
    MIDIOUTCAPSW caps = {};
    if (midiOutGetDevCapsW(device, &caps, sizeof caps) != MMSYSERR_NOERROR) continue;
    ports.push_back(MidiPort{std::to_string(device), Utf8(caps.szPname)});
  }
  if (ports.empty()) messages.push_back(NoMidiOutputMessage());
  return ports;
}

std::unique_ptr<MidiOut> OpenMidiOut(const std::string& id, Messages& messages) {
  UINT device = 0;
  if (!ParseDevice(id, device)) {
    messages.push_back(MidiPortMessage(id));
    return nullptr;
  }
  if (midiOutGetNumDevs() == 0) {
    messages.push_back(NoMidiOutputMessage());
    return nullptr;
  }
  HMIDIOUT handle = nullptr;
  const MMRESULT result = midiOutOpen(&handle, device, 0, 0, CALLBACK_NULL);
  if (result != MMSYSERR_NOERROR) {
    messages.push_back(MidiPortMessage(id, ErrorText(result)));
    return nullptr;
  }
  return std::make_unique<WinmmMidiOut>(handle);
}

std::string DefaultMidiPort() { return "0"; }  // the first device, normally the GS wavetable synth
