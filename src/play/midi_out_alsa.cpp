// MIDI output on Linux: the ALSA sequencer's ports that take output. libasound is
// loaded when the ports are first listed or opened, as FluidSynth is: a machine
// without it only has no MIDI output.
#include <alsa/asoundlib.h>

#include <cstdarg>
#include <iterator>
#include <mutex>

#include "play/midi_out.h"
#include "play/shared_library.h"

namespace {

// clang-format off
#define TARROW_ALSA_FUNCTIONS(X) \
  X(snd_lib_error_set_handler) \
  X(snd_strerror) \
  X(snd_seq_open) \
  X(snd_seq_close) \
  X(snd_seq_set_client_name) \
  X(snd_seq_client_id) \
  X(snd_seq_create_simple_port) \
  X(snd_seq_connect_to) \
  X(snd_seq_event_output_direct) \
  X(snd_seq_client_info_malloc) \
  X(snd_seq_client_info_free) \
  X(snd_seq_client_info_set_client) \
  X(snd_seq_client_info_get_client) \
  X(snd_seq_client_info_get_name) \
  X(snd_seq_query_next_client) \
  X(snd_seq_port_info_malloc) \
  X(snd_seq_port_info_free) \
  X(snd_seq_port_info_set_client) \
  X(snd_seq_port_info_set_port) \
  X(snd_seq_port_info_get_port) \
  X(snd_seq_port_info_get_capability) \
  X(snd_seq_port_info_get_name) \
  X(snd_seq_query_next_port)
// clang-format on

struct AlsaApi {
#define TARROW_ALSA_POINTER(name) decltype(&::name) name = nullptr;
  TARROW_ALSA_FUNCTIONS(TARROW_ALSA_POINTER)
#undef TARROW_ALSA_POINTER
};

// Made from the same list as the pointers of AlsaApi, in the same order, because Alsa pairs them
// by index.
constexpr const char* kNames[] = {
#define TARROW_ALSA_NAME(name) #name,
    TARROW_ALSA_FUNCTIONS(TARROW_ALSA_NAME)
#undef TARROW_ALSA_NAME
};

// ALSA's own error lines would go to the terminal: the messages say what matters.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

// The shared function table, filled by the first call. A failed load is remembered, and each later
// call reports it again and returns null.
const AlsaApi* Alsa(Messages& messages) {
  struct Loaded {
    AlsaApi api;
    Message failure;
    bool ok = false;
  };
  static const Loaded loaded = [] {
    Loaded l;
    const SharedLibraryRequest request{"ALSA", TARROW_ALSA_SONAME, TARROW_ALSA_PACKAGE, kNames};
    void* symbols[std::size(kNames)] = {};
    l.ok = LoadSharedLibrary(request, symbols, l.failure);
    // Without a complete set of symbols the pointers stay null, so the handler below must not be
    // reached.
    if (!l.ok) return l;
    std::size_t i = 0;
#define TARROW_ALSA_TAKE(name) l.api.name = reinterpret_cast<decltype(l.api.name)>(symbols[i++]);
    TARROW_ALSA_FUNCTIONS(TARROW_ALSA_TAKE)
#undef TARROW_ALSA_TAKE
    l.api.snd_lib_error_set_handler(QuietAlsa);
    return l;
  }();
  if (!loaded.ok) {
    // The loader's text becomes the detail under the general advice about missing MIDI output.
    messages.push_back(NoMidiOutputMessage(loaded.failure.text));
    return nullptr;
  }
  return &loaded.api;
}

// A sequencer client of our own, for listing or sending; closed with the object.
struct Client {
  // Set before seq is opened, because the destructor closes seq through this table.
  const AlsaApi* alsa = nullptr;
  snd_seq_t* seq = nullptr;
  ~Client() {
    if (seq) alsa->snd_seq_close(seq);
  }
};

// Opens a client; false and the message when the system has no sequencer.
bool OpenClient(Client& client, Messages& messages) {
  client.alsa = Alsa(messages);
  if (!client.alsa) return false;
  const int rc = client.alsa->snd_seq_open(&client.seq, "default", SND_SEQ_OPEN_OUTPUT, 0);
  if (rc < 0) {
    // A failed open leaves no handle to close, and null tells the destructor so.
    client.seq = nullptr;
    messages.push_back(NoMidiOutputMessage(std::string("ALSA sequencer: ") + client.alsa->snd_strerror(rc)));
    return false;
  }
  client.alsa->snd_seq_set_client_name(client.seq, "Tarrow MIDI Tool");
  return true;
}

// A port must both accept events and let other clients subscribe to it, since OpenMidiOut reaches
// it by a subscription.
constexpr unsigned kWritable = SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;

std::vector<MidiPort> ListPorts(const Client& client) {
  const AlsaApi& a = *client.alsa;
  std::vector<MidiPort> ports;
  snd_seq_client_info_t* clientInfo = nullptr;
  snd_seq_port_info_t* portInfo = nullptr;
  if (a.snd_seq_client_info_malloc(&clientInfo) < 0) return ports;
  // From here both info records are held and must be freed by hand, so this early return releases
  // the first one itself.
  if (a.snd_seq_port_info_malloc(&portInfo) < 0) {
    a.snd_seq_client_info_free(clientInfo);
    return ports;
  }
  const int self = a.snd_seq_client_id(client.seq);
  // The query looks for the next client above the number in the record, so -1 makes it start with
  // client 0. Each call writes the client it found back into the record, and a negative result
  // ends the walk.
  a.snd_seq_client_info_set_client(clientInfo, -1);
  while (a.snd_seq_query_next_client(client.seq, clientInfo) >= 0) {
    const int id = a.snd_seq_client_info_get_client(clientInfo);
    // Leaves out the sequencer's own system client, which is no synth, and the client opened here
    // for the listing.
    if (id == SND_SEQ_CLIENT_SYSTEM || id == self) continue;
    a.snd_seq_port_info_set_client(portInfo, id);
    // Set back to -1 for each client, or the search would go on from the last port number of the
    // client before.
    a.snd_seq_port_info_set_port(portInfo, -1);
    while (a.snd_seq_query_next_port(client.seq, portInfo) >= 0) {
      const unsigned caps = a.snd_seq_port_info_get_capability(portInfo);
      // Both bits of kWritable must be present, so the masked value is compared with the whole
      // mask; a port marked as not for export is left out even then.
      if ((caps & kWritable) != kWritable || (caps & SND_SEQ_PORT_CAP_NO_EXPORT)) continue;
      const int port = a.snd_seq_port_info_get_port(portInfo);
      ports.push_back(MidiPort{
          std::to_string(id) + ":" + std::to_string(port),
          std::string(a.snd_seq_client_info_get_name(clientInfo)) + ": " + a.snd_seq_port_info_get_name(portInfo)});
    }
  }
  a.snd_seq_port_info_free(portInfo);
  a.snd_seq_client_info_free(clientInfo);
  return ports;
}

// "client:port", both numbers; false for anything else.
bool ParsePortId(const std::string& id, int& client, int& port) {
  // For "128:0" the colon is at index 3, giving "128" and "0", which are read digit by digit: 1,
  // 12, 128. An empty half is refused here, and a second colon fails the digit test below. The
  // results are written only on success.
  const std::size_t colon = id.find(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 >= id.size() || id.size() > 16) return false;
  int numbers[2] = {0, 0};
  const std::string parts[2] = {id.substr(0, colon), id.substr(colon + 1)};
  for (int i = 0; i < 2; ++i)
    for (char c : parts[i]) {
      if (c < '0' || c > '9') return false;
      numbers[i] = numbers[i] * 10 + (c - '0');
    }
  client = numbers[0];
  port = numbers[1];
  return true;
}

// Fills the note fields only; the rest of the event keeps the zeros it was given in Send.
void Note(snd_seq_event_t& ev, snd_seq_event_type_t type, unsigned char channel, unsigned char key,
          unsigned char velocity) {
  ev.type = type;
  ev.data.note.channel = channel;
  ev.data.note.note = key;
  ev.data.note.velocity = velocity;
}

// Controllers use both param and value. Program change, channel pressure and pitch bend have no
// parameter, so Send passes 0 for it and the data in value.
void Control(snd_seq_event_t& ev, snd_seq_event_type_t type, unsigned char channel, unsigned int param, int value) {
  ev.type = type;
  ev.data.control.channel = channel;
  ev.data.control.param = param;
  ev.data.control.value = value;
}

// Owns the sequencer client for as long as the port is in use: destroying it closes the client,
// and its port and connection go with it.
class AlsaMidiOut final : public MidiOut {
 public:
  AlsaMidiOut(std::unique_ptr<Client> client, int port) : client_(std::move(client)), port_(port) {}
  void Send(std::uint8_t status, std::uint8_t data1, std::uint8_t data2) override {
    // The fields ALSA's snd_seq_ev_set_* macros set, without their conversions.
    snd_seq_event_t ev = {};
    const auto channel = static_cast<unsigned char>(status & 0x0F);
    // The high half of the status is the kind of message and the low half the channel: 0x93 is a
    // note-on for channel 3, counted from 0.
    switch (status & 0xF0) {
      case 0x80: Note(ev, SND_SEQ_EVENT_NOTEOFF, channel, data1, data2); break;
      case 0x90: Note(ev, SND_SEQ_EVENT_NOTEON, channel, data1, data2); break;
      case 0xA0: Note(ev, SND_SEQ_EVENT_KEYPRESS, channel, data1, data2); break;
      case 0xB0: Control(ev, SND_SEQ_EVENT_CONTROLLER, channel, data1, data2); break;
      case 0xC0: Control(ev, SND_SEQ_EVENT_PGMCHANGE, channel, 0, data1); break;
      case 0xD0: Control(ev, SND_SEQ_EVENT_CHANPRESS, channel, 0, data1); break;
      // Two 7-bit halves, low one first, make a 14-bit number that ALSA wants centred on 0: data
      // 0, 64 gives 8192 - 8192 = 0 (no bend), 0, 0 gives -8192 and 127, 127 gives 8191.
      case 0xE0: Control(ev, SND_SEQ_EVENT_PITCHBEND, channel, 0, (data1 | (data2 << 7)) - 8192); break;
      // System messages (0xF0 and up) and stray data bytes are dropped without a word.
      default: return;
    }
    ev.source.port = static_cast<unsigned char>(port_);
    // Addressed to whoever is subscribed to our port, which is the destination OpenMidiOut
    // connected; that is why no destination number is kept here.
    ev.dest.client = SND_SEQ_ADDRESS_SUBSCRIBERS;
    ev.dest.port = SND_SEQ_ADDRESS_UNKNOWN;
    // Bypasses the sequencer's queues, so the event is delivered at once; the direct output call
    // also skips the client's buffer, and no drain has to follow.
    ev.queue = SND_SEQ_QUEUE_DIRECT;
    client_->alsa->snd_seq_event_output_direct(client_->seq, &ev);
  }

 private:
  std::unique_ptr<Client> client_;
  int port_;
};

}  // namespace

std::vector<MidiPort> MidiOutputPorts(Messages& messages) {
  // Lives only for the listing; the ports hold their own strings, so they outlast it.
  Client client;
  if (!OpenClient(client, messages)) return {};
  return ListPorts(client);
}

std::unique_ptr<MidiOut> OpenMidiOut(const std::string& id, Messages& messages) {
  auto client = std::make_unique<Client>();
  // Comes before the id is looked at, so on a system without a sequencer the message is about that
  // and not about the chosen port. Each later return closes the client through its owner.
  if (!OpenClient(*client, messages)) return nullptr;
  int destClient = 0, destPort = 0;
  if (!ParsePortId(id, destClient, destPort)) {
    messages.push_back(MidiPortMessage(id));
    return nullptr;
  }
  const AlsaApi& a = *client->alsa;
  // Our side of the connection: a port that others may read from and subscribe to, as a source of
  // events must be.
  const int port =
      a.snd_seq_create_simple_port(client->seq, "Playback", SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ,
                                   SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
  if (port < 0) {
    messages.push_back(MidiPortMessage(id, a.snd_strerror(port)));
    return nullptr;
  }
  // Subscribes the chosen port to ours. A port that has gone since it was listed is found out
  // here, and ALSA's reason goes into the message.
  const int rc = a.snd_seq_connect_to(client->seq, port, destClient, destPort);
  if (rc < 0) {
    messages.push_back(MidiPortMessage(id, a.snd_strerror(rc)));
    return nullptr;
  }
  return std::make_unique<AlsaMidiOut>(std::move(client), port);
}

std::string DefaultMidiPort() {
  return "";
}  // the built-in synth: a Linux system has no MIDI synth of its own to count on
