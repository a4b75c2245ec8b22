// The Play menu's MIDI Output and Audio Output submenus. What they list is the
// system's (the MIDI ports, FluidSynth's audio drivers), so it is read each time
// a submenu opens, and a device plugged in since shows up; the choice is the
// transport's, which keeps it for the next start.
#include <QActionGroup>
#include <QMenu>

#include "gui/playback_control.h"
#include "gui/transport.h"
#include "play/midi_out.h"
#include "play/synth_player.h"

namespace {

// Empties a submenu for listing it afresh: its entries and their group go.
QActionGroup* Relist(QMenu* menu) {
  menu->clear();
  qDeleteAll(menu->findChildren<QActionGroup*>(Qt::FindDirectChildrenOnly));
  return new QActionGroup(menu);
}

QString Text(const std::string& text) { return QString::fromStdString(text); }

// One entry of a submenu's choice: `choose` runs when it is picked.
template <typename F>
void AddChoice(QMenu* menu, QActionGroup* group, const QString& name, const QString& caption, bool checked, F choose) {
  QAction* action = menu->addAction(caption);
  action->setObjectName(name);
  action->setCheckable(true);
  action->setChecked(checked);
  group->addAction(action);
  QObject::connect(action, &QAction::triggered, menu, choose);
}

void ListMidiOutputs(QMenu* menu, Transport& transport) {
  QActionGroup* group = Relist(menu);
  const PlayerSettings now = transport.Output();
  const std::string& chosen = now.midiPort;
  AddChoice(menu, group, "MidiOutputSynth", "&Built-in synth (FluidSynth)", chosen.empty(),
            [&transport, now] { transport.SetOutput("", now.driver, now.device); });
  Messages unused;  // a system without MIDI simply lists no device
  const std::vector<MidiPort> ports = MidiOutputPorts(unused);
  bool listed = false;
  for (const MidiPort& port : ports) {
    AddChoice(menu, group, Text("MidiOutput:" + port.id), Text(port.name), port.id == chosen,
              [&transport, now, id = port.id] { transport.SetOutput(id, now.driver, now.device); });
    listed = listed || port.id == chosen;
  }
  if (!chosen.empty() && !listed)  // kept from a run when it was there: it stays chosen
    AddChoice(menu, group, Text("MidiOutput:" + chosen), Text(chosen + " (not there now)"), true, [] {});
  if (ports.empty()) {
    QAction* none = menu->addAction("No MIDI output device found");
    none->setObjectName("MidiOutputNone");
    none->setEnabled(false);
  }
}

void ListAudioOutputs(QMenu* menu, Transport& transport) {
  QActionGroup* group = Relist(menu);
  const PlayerSettings now = transport.Output();
  const auto choose = [&transport, now](std::string driver, std::string device) {
    return [&transport, now, driver = std::move(driver), device = std::move(device)] {
      transport.SetOutput(now.midiPort, driver, device);
    };
  };
  AddChoice(menu, group, "AudioOutputDefault", "&Default (the first that opens)", now.driver.empty(), choose("", ""));
  Messages unused;  // without FluidSynth only the default is listed; Play says what to install
  bool listed = now.driver.empty();
  for (const AudioOutput& output : AudioOutputs(unused)) {
    // The driver on its default device, then each device it names.
    const bool onDefault = output.driver == now.driver && now.device.empty();
    AddChoice(menu, group, Text("AudioOutput:" + output.driver), Text(output.driver), onDefault,
              choose(output.driver, ""));
    listed = listed || onDefault;
    for (const std::string& device : output.devices) {
      const bool on = output.driver == now.driver && device == now.device;
      AddChoice(menu, group, Text("AudioOutput:" + output.driver + ":" + device), Text(output.driver + ": " + device),
                on, choose(output.driver, device));
      listed = listed || on;
    }
  }
  if (!listed) {
    const std::string kept = now.device.empty() ? now.driver : now.driver + ": " + now.device;
    AddChoice(menu, group, Text("AudioOutput:" + now.driver + (now.device.empty() ? "" : ":" + now.device)),
              Text(kept + " (not there now)"), true, [] {});
  }
  // The built-in synth's: not heard while a MIDI output is chosen.
  for (QAction* action : menu->actions()) action->setEnabled(now.midiPort.empty());
}

}  // namespace

void PlaybackControl::ListOutputs(QMenu* midiOutput, QMenu* audioOutput) {
  if (!midiOutput || !audioOutput) return;
  Transport& transport = *transport_;
  connect(midiOutput, &QMenu::aboutToShow, midiOutput,
          [midiOutput, &transport] { ListMidiOutputs(midiOutput, transport); });
  connect(audioOutput, &QMenu::aboutToShow, audioOutput,
          [audioOutput, &transport] { ListAudioOutputs(audioOutput, transport); });
  // Filled when first opened: listing loads ALSA and FluidSynth, which the
  // window's start does without.
}
