/*
 * Builds the command line on CLI11 and turns its words into Args. Parser::Add makes a subcommand
 * with its CommandLine and lets a function declare positional forms and options through Options;
 * the callbacks registered there write into args while Parse runs. CLI11 only gathers the words
 * that are no option, so TakePositionals has to run after a parse without error to match them to a
 * form and store them. Describe reads the same registrations back, so the type names written here
 * are data for it as well as help text.
 */
#include "cli/parser.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "bank/song_bank.h"
#include "cli/numbers.h"
#include "common/file_io.h"
#include "import/loop_choice.h"
#include "standardize/settings.h"

namespace {

// A CLI11 validator answers with the error text, and an empty answer means that the value passes.
// The other validators below keep to the same convention.
const CLI::Validator kNonEmpty(
    [](std::string& value) { return value.empty() ? std::string("must not be empty") : std::string(); }, "");

// "{a,b}": the choices of an option as the description of the tool reads them.
std::string ChoiceTypeName(const std::vector<std::string>& values, const std::string& more = "") {
  // ChoicesIn takes this text apart again, so a value must hold no comma and no brace.
  // ParseErrorText also knows a set by its leading '{'. With `more`, {"auto", "none", "whole"} and
  // "|FROM-TO" give "{auto,none,whole}|FROM-TO".
  std::string shown;
  for (const std::string& value : values) shown += (shown.empty() ? "" : ",") + value;
  return "{" + shown + "}" + more;
}

// One of `values`, named in the error when it is none of them.
CLI::Validator OneOf(std::vector<std::string> values) {
  // The list is captured by copy because the validator lives on in the option, long after the
  // argument of OneOf is gone.
  return CLI::Validator(
      [values](std::string& value) {
        // The comparison is exact, case included, so the callbacks that run after this check may
        // compare with the same words and treat the last one as "else".
        if (std::find(values.begin(), values.end(), value) != values.end()) return std::string();
        std::string list;
        // The last separator is " or ", the ones before it ", ": fm, gm and gs-xg read "fm, gm or
        // gs-xg".
        for (std::size_t i = 0; i < values.size(); ++i)
          list += (i == 0 ? "" : i + 1 == values.size() ? " or " : ", ") + values[i];
        return "'" + value + "' is none of " + list;
      },
      "");
}

// A number as the help shows a bound: "600", "0.5".
std::string BoundText(double value) {
  char text[32];
  // "%g" drops trailing zeros and keeps six significant digits, so a bound with more digits than
  // that would be shown rounded.
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// A whole number in [min, max] written in decimal digits only, as CheckDecimal reads it.
CLI::Validator DecimalValidator(std::int64_t min, std::int64_t max) {
  // CheckDecimal rewrites the value, so the options register this with transform(), which passes
  // the rewritten digits on to the callback; check() would work on a copy. The callbacks then call
  // std::stoi without a test of their own, which holds as long as `max` fits an int.
  return CLI::Validator([min, max](std::string& value) { return CheckDecimal(value, min, max); }, "");
}

// The words must be those that Options::Pack accepts, as this text is shown there as the default.
const char* PackMethodName(PackMethod method) { return method == PackMethod::Smallest ? "smallest" : "store"; }

// The usage of the forms: "LIBRARY SONG, or FILE".
std::string FormsText(const std::vector<Form>& forms) {
  // An empty form reads "nothing". That is a form without arguments, or one whose only argument,
  // FILE, was taken by --input.
  std::string text;
  for (std::size_t i = 0; i < forms.size(); ++i) {
    std::string names;
    for (const Positional& p : forms[i]) names += (names.empty() ? "" : " ") + p.name;
    text += (i == 0 ? "" : i + 1 == forms.size() ? ", or " : ", ") + (names.empty() ? "nothing" : names);
  }
  return text;
}

// "SONG is missing", "SONG and OUTPUT are missing", "LIBRARY, SONG and OUTPUT are missing".
std::string MissingText(const Form& form, std::size_t given) {
  // `given` counts the leading arguments that are already there. It must be smaller than the size
  // of the form, or the text would name nothing; TakePositionals passes only forms that are longer
  // than what was given, or a non-empty rest with 0.
  std::vector<std::string> names;
  for (std::size_t i = given; i < form.size(); ++i) names.push_back(form[i].name);
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i)
    text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
  return text + (names.size() == 1 ? " is missing" : " are missing");
}

// The edits that make `b` of `a`: a letter added, dropped, changed, or two
// neighbours swapped ("dmup" is one swap from "dump").
std::size_t EditDistance(const std::string& a, const std::string& b) {
  // d[i][j] is the number of edits between the first i letters of `a` and the first j letters of
  // `b`. The first row and column are pure additions or drops, which is why the table has one more
  // of each than there are letters.
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0u : 1u)});
      // A swap is counted from the cell two back in both directions. For "dmup" and "dump" at i =
      // j = 3, 'u' and 'm' stand crossed, so d[3][3] = d[1][1] + 1 = 1, where two changed letters
      // would cost 2; the equal 'p' keeps the total at 1.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[a.size()][b.size()];
}

// A name that only a library has: "MIDIOUT.DLL", "lib.dll".
bool IsLibraryName(const std::string& path) {
  // Only the last part of the path is judged and no file is opened, so the answer is the same for
  // a library that does not exist.
  const std::string name = NamePart(path);
  if (name.size() < 4) return false;
  std::string extension = name.substr(name.size() - 4);
  // Only A to Z are lowered, by hand, so the result does not depend on the locale and bytes of
  // other characters stay as they are.
  for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return extension == ".dll";
}

}  // namespace

// ---- positional arguments ------------------------------------------------------------

std::string StorePositional(const Positional& positional, std::string word, Args& args) {
  // `word` is taken by value because CheckDecimal rewrites it. The result is empty on success,
  // else an error that begins with the argument's name; args is changed only on success.
  const std::string& name = positional.name;
  if (positional.slot == Slot::Song) {
    if (std::string error = CheckDecimal(word, 0, kSongCount - 1); !error.empty()) return name + ": " + error;
    // std::stoi cannot throw here: CheckDecimal has let through only digits within 0 to kSongCount
    // - 1.
    args.song = std::stoi(word);
    return {};
  }
  if (positional.slot == Slot::Loop) {
    const LoopChoiceText read = ParseLoopChoice(word);
    if (!read.ok()) return name + ": " + read.error;
    // The --loop option accepts "auto", but the LOOP argument does not, so a choice that parses
    // well is still turned down here.
    if (read.choice.kind == LoopChoice::Kind::Auto) return name + ": " + kAutoLoopOfSongText;
    args.loop = read.choice;
    return {};
  }
  if (word.empty()) return name + ": a path must not be empty";
  // The stream name is kept as an ordinary word for the slots that hold one file; a folder has to
  // hold several, so it is stopped before it could be taken for a folder named "-".
  if ((positional.slot == Slot::Folder || positional.slot == Slot::Pack) && word == kStandardStreamName)
    return name + ": '-' is no folder (standard input and output are single files)";
  // The switch has no default, so a compiler that checks enum switches points here when a slot is
  // added. Song and Loop have returned above and are listed only for that.
  switch (positional.slot) {
    case Slot::Library: args.library = word; break;
    case Slot::OtherLibrary: args.otherLibrary = word; break;
    case Slot::Input: args.input = word; break;
    case Slot::Output: args.output = word; break;
    case Slot::Folder: args.folder = word; break;
    case Slot::Original: args.original = word; break;
    case Slot::Pack: args.packFolder = word; break;
    case Slot::Subcommand: args.helpTopic = word; break;
    case Slot::Song:
    case Slot::Loop: break;
  }
  return {};
}

// Picks the form by the number of words, with a library's name as the one hint from their content,
// then stores each word in the slot at its place. Returns "" or the error for the user. If a later
// word is refused, the words before it are already in args, so args is of no use after an error.
std::string TakePositionals(CommandLine& line, Args& args) {
  // With --input the forms that take FILE, FILE taken.
  std::vector<Form> forms;
  for (const Form& form : line.forms) {
    // FILE is found by its name, not its slot, since INPUT fills the same slot and must not be
    // replaced by --input.
    const auto file = std::find_if(form.begin(), form.end(), [](const Positional& p) { return p.name == "FILE"; });
    if (!line.inputOption) {
      forms.push_back(form);
    } else if (file != form.end()) {
      // The form is copied before FILE is cut out, so line.forms stays whole for Describe. A form
      // of FILE and OUTPUT becomes OUTPUT alone, and one word then fills it.
      Form rest = form;
      rest.erase(rest.begin() + (file - form.begin()));
      forms.push_back(rest);
    }
  }
  // No form is left only when --input was given and none of the subcommand's forms takes a FILE.
  // The code below relies on at least one form being there.
  if (forms.empty()) return "--input: give LIBRARY and SONG, or --input FILE, not both";
  const std::size_t given = line.words.size();
  // A library's name where FILE could stand begins the form of LIBRARY SONG.
  const bool library = given > 0 && IsLibraryName(line.words[0]);
  // With --input no form matches this test on account of the FILE that was taken, because it has
  // been cut out of the copies above.
  const auto fileForm = [](const Form& form) { return !form.empty() && form.front().name == "FILE"; };
  // The hint of a library's name counts only if another form can take the library; where FILE
  // begins each form, a .dll is matched like any other name.
  const bool otherForms = std::any_of(forms.begin(), forms.end(), [&](const Form& f) { return !fileForm(f); });
  const Form* match = nullptr;
  const Form* longer = nullptr;  // the shortest form longer than what was given
  std::size_t longest = 0;
  for (const Form& form : forms) {
    // Measured before the skip below, so the "unexpected argument" error comes only when there are
    // more words than the longest form has, a skipped FILE form included.
    longest = std::max(longest, form.size());
    if (library && otherForms && fileForm(form)) continue;
    // Of two forms with the same length the first one declared wins, so forms of one subcommand
    // should differ in length, or begin one with FILE and the other with a library.
    if (form.size() == given && !match) match = &form;
    if (form.size() > given && (!longer || form.size() < longer->size())) longer = &form;
  }
  const std::string choices = forms.size() > 1 ? " (give " + FormsText(forms) + ")" : "";
  // Here `longest` is also the index of the first word too many: with forms of at most two
  // arguments and three words, words[2] is named.
  if (!match && given > longest) return "unexpected argument '" + line.words[longest] + "'" + choices;
  // For LIBRARY SONG OUTPUT and the words "lib.dll out.mid", the plain count would say that OUTPUT
  // is missing. As "out.mid" is not all digits, the words after the library are taken for the
  // later names, and 3 - 2 = 1 name from SONG on is reported: "SONG is missing". With "lib.dll"
  // alone it is two names: "SONG and OUTPUT are missing".
  if (!match && library && longer && longer->size() > 1 && (*longer)[1].slot == Slot::Song &&
      (given < 2 || line.words[1].find_first_not_of("0123456789") != std::string::npos)) {
    // A library and no song id after it: the song was left out, and the words
    // after the library are the names that follow the song.
    Form missing(longer->begin() + 1, longer->begin() + 1 + static_cast<std::ptrdiff_t>(longer->size() - given));
    return MissingText(missing, 0) + choices;
  }
  if (!match && longer) return MissingText(*longer, given) + choices;
  // Reached when a skipped FILE form is longer than the other forms and the words fit none of
  // those. There is at least one word then: without words no form is skipped, and each form either
  // matches or is longer.
  if (!match) return "unexpected argument '" + line.words[given - 1] + "'" + choices;
  for (std::size_t i = 0; i < given; ++i)
    if (std::string error = StorePositional((*match)[i], line.words[i], args); !error.empty()) return error;
  return {};
}

// ---- options --------------------------------------------------------------------------

std::string CheckReal(const std::string& value, double min, double max) {
  // Returns "" or the error, and both bounds are themselves allowed. The value is never rewritten,
  // so check() is enough for the options that use this and their callbacks convert the same text
  // again.
  double number = 0;
  const char* end = value.data() + value.size();
  // The fixed format takes no exponent: "1e3" stops at the 'e', before the end, and is refused. A
  // leading '+' is refused as well, while '-' is read as a sign.
  const auto [stop, error] = std::from_chars(value.data(), end, number, std::chars_format::fixed);
  // from_chars also reads the words "inf" and "nan", which would slip through the range test (a
  // NaN is neither below nor above a bound), hence isfinite.
  if (value.empty() || stop != end || error != std::errc() || !std::isfinite(number))
    return "'" + value + "' is not a number";
  if (number < min || number > max)
    return "'" + value + "' is out of range " + BoundText(min) + " to " + BoundText(max);
  return {};
}

// Binds the words to line_.words, so the CommandLine has to stay at its address for as long as the
// CLI11 app is parsed.
Options::Options(CommandLine& line, Args& args) : line_(line), args_(args) {
  // Every word that is no option: matched to the forms once all are read.
  line_.app->add_option("ARGUMENTS", line_.words)->group("")->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
}

// Appends to the form opened last, so the order of the calls is the order on the command line, and
// line_.forms must already hold a form. Library().Song().Or().File() gives the two forms LIBRARY
// SONG and FILE.
Options& Options::Add(Slot slot, const char* name, const char* help) {
  line_.forms.back().push_back(Positional{name, help, slot});
  return *this;
}

Options& Options::Library(const char* help) { return Add(Slot::Library, "LIBRARY", help); }
Options& Options::Libraries() {
  Add(Slot::Library, "LIBRARY_A", "the first library");
  return Add(Slot::OtherLibrary, "LIBRARY_B", "the second library");
}
// The range in the help is plain text, while StorePositional checks against kSongCount; the two
// have to change together.
Options& Options::Song() { return Add(Slot::Song, "SONG", "song id, 0 to 111"); }
Options& Options::Input(const char* help) { return Add(Slot::Input, "INPUT", help); }
Options& Options::File(const char* help) { return Add(Slot::Input, "FILE", help); }
Options& Options::Output(const char* help) { return Add(Slot::Output, "OUTPUT", help); }
Options& Options::Folder(const char* help) { return Add(Slot::Folder, "FOLDER", help); }
Options& Options::Original() {
  return Add(Slot::Original, "ORIGINAL", "the original library the changes are made against");
}
// Fills the same field as LIBRARY, so a command that compares with an original reads the changed
// library from args.library.
Options& Options::Modded() { return Add(Slot::Library, "MODDED", "the library with the changes"); }
Options& Options::PackFolder(const char* help) { return Add(Slot::Pack, "PACK", help); }
Options& Options::LoopArgument() {
  return Add(Slot::Loop, "LOOP", "FROM-TO as bar[.beat] (1-based: 3-5, 3.3-5) or ticks (t960-t3840), whole, or none");
}
Options& Options::HelpTopic() { return Add(Slot::Subcommand, "SUBCOMMAND", "the subcommand to describe"); }
Options& Options::Or() {
  line_.forms.emplace_back();
  return *this;
}

// Returns the CLI11 option instead of *this, so that the caller can add needs() or excludes(). The
// parser writes straight into `field`, which must outlive it.
CLI::Option* Options::Flag(const char* name, bool& field, const char* help) {
  return line_.app->add_flag(name, field, help);
}

// The option is required, so a run without it ends as a parse error before any positional argument
// is matched.
Options& Options::OutputLibrary() {
  line_.app->add_option("-o,--output", args_.libraryOut, "where the edited library is saved (may be LIBRARY itself)")
      ->required()
      ->check(kNonEmpty)
      ->type_name("PATH");
  // Not --force: that another program changed the library meanwhile is no
  // question about an input or an output's kind, and its edit would be lost.
  line_.app->add_flag("--overwrite-changed", args_.overwriteChanged,
                      "save over the library all the same when another program changed it after it was loaded");
  return *this;
}

Options& Options::SongFormat(const char* help) {
  line_.app->add_option("--format", args_.format, help)
      ->check(OneOf({"mid", "bin"}))
      ->type_name(ChoiceTypeName({"mid", "bin"}))
      ->default_str("mid");
  return *this;
}

Options& Options::Json(const char* help) {
  Flag("--json", args_.json, help);
  return *this;
}

// Registers --json, as Json does. CLI11 throws when a name is added twice to one subcommand, so a
// subcommand may use one of the two, not both. The same goes for --loops in Export and Render, and
// for --format in SongFormat and Render.
Options& Options::Report() {
  CLI::Option* report =
      Flag("--report", args_.report, "print what the import of each MIDI file did (with --json as JSON)");
  // Without --report, --json would do nothing: a usage error says so.
  Flag("--json", args_.json, "the report as JSON")->needs(report);
  return *this;
}

Options& Options::Force(const char* help) {
  Flag("--force", args_.force, help);
  return *this;
}

Options& Options::LongTitles(const char* help) {
  Flag("--long-titles", args_.longTitles, help);
  return *this;
}

Options& Options::Pack() {
  // The callback captures a reference to the field and not `this`, because the Options object is a
  // local of Parser::Add and is gone when the words are parsed. The callbacks of the other options
  // do the same.
  PackMethod& method = args_.conversion.packMethod;
  line_.app
      ->add_option_function<std::string>(
          "--pack",
          [&method](const std::string& value) {
            method = value == "smallest" ? PackMethod::Smallest : PackMethod::Store;
          },
          "how songs are packed: store (literals only) or smallest")
      ->check(OneOf({"store", "smallest"}))
      ->type_name(ChoiceTypeName({"store", "smallest"}))
      ->default_str(PackMethodName(method));
  return *this;
}

Options& Options::Export() {
  // The cast to eight bits loses nothing because the validator stops at 255. The default shown is
  // the field's value at this moment, so defaults must be in args before the subcommand is added.
  std::uint8_t& loops = args_.conversion.exportLoopCount;
  line_.app
      ->add_option_function<std::string>(
          "--loops", [&loops](const std::string& value) { loops = static_cast<std::uint8_t>(std::stoi(value)); },
          "loop passes written out in MIDI files, 1 to 255")
      ->transform(DecimalValidator(1, 255))
      ->type_name("N")
      ->default_str(std::to_string(loops));
  Flag("--loop-ctrl111", args_.conversion.loopCtrl111, "mark the loop with controller 111 instead of marker texts");
  return *this;
}

Options& Options::LoopOption() {
  // The text is parsed twice, first by the check, which reports the error, then by the callback,
  // which can therefore take the choice without looking at ok().
  LoopChoice& loop = args_.conversion.loop;
  line_.app
      ->add_option_function<std::string>(
          "--loop", [&loop](const std::string& value) { loop = ParseLoopChoice(value).choice; },
          "the loop: auto (a MIDI file's markers, a library song's own loop), none, whole, or FROM-TO as "
          "bar[.beat] or tNNN ticks")
      ->check(CLI::Validator(
          [](std::string& value) {
            const LoopChoiceText read = ParseLoopChoice(value);
            return read.ok() ? std::string() : read.error;
          },
          ""))
      ->type_name(ChoiceTypeName({"auto", "none", "whole"}, "|FROM-TO"))
      ->default_str(FormatLoopChoice(loop));
  return *this;
}

Options& Options::NoFixLoops() {
  // In CLI11 the "{false}" after a flag's name is the value stored when the flag is given, so this
  // flag turns fixLoopPoints off. Without it the field keeps its value.
  Flag("--no-fix-loops{false}", args_.conversion.fixLoopPoints,
       "leave the notes held across the loop points as they are");
  return *this;
}

Options& Options::Import() {
  // The pointer of --standardize is kept because the four options after it are tied to it by
  // needs(); it has to be registered before them.
  ConversionOptions& o = args_.conversion;
  NoFixLoops();
  CLI::Option* standardize = Flag("--standardize", o.standardizeMidis, "standardize the controllers of imported songs");
  // Without --standardize these would do nothing: a usage error says so.
  Flag("--xg-drums", o.xgDrums, "standardize: XG drums")->needs(standardize);
  Flag("--no-uncommon-ctrls", o.noUncommonCtrls, "standardize: no uncommon controllers")->needs(standardize);
  Flag("--no-bank-select-ch10", o.noBankSelectCh10, "standardize: no bank select on channel 10")->needs(standardize);
  auto& table = o.ControllerKeepTable;
  line_.app
      ->add_option_function<std::string>(
          "--controllers",
          [&table](const std::string& value) {
            // OneOf has let through only the three names, so what is neither "fm" nor "gm" is
            // "gs-xg". The table is written only if the option is given; else it keeps the entries
            // it had.
            const ControllerPreset preset = value == "fm"   ? ControllerPreset::FM
                                            : value == "gm" ? ControllerPreset::GM
                                                            : ControllerPreset::GsXg;
            WriteBoxesToTable(PresetBoxes(preset), table);
          },
          "standardize: keep the controllers of a preset")
      ->check(OneOf({"fm", "gm", "gs-xg"}))
      ->type_name(ChoiceTypeName({"fm", "gm", "gs-xg"}))
      ->needs(standardize);
  return *this;
}

Options& Options::BeatsPerBar() {
  std::int32_t& beats = args_.beatsPerBar;
  line_.app
      ->add_option_function<std::string>(
          "--beats-per-bar", [&beats](const std::string& value) { beats = std::stoi(value); },
          "quarter notes in a bar of a library song or BIN file, 1 to 64 (neither keeps a time signature)")
      ->transform(DecimalValidator(1, 64))
      ->type_name("N")
      ->default_str(std::to_string(beats));
  return *this;
}

Options& Options::From() {
  // The path goes into args.original, the field the ORIGINAL argument fills too, so one subcommand
  // cannot use both without one overwriting the other.
  line_.app->add_option("--from", args_.original, "the library whose song is copied, packed as it is there")
      ->required()
      ->check(kNonEmpty)
      ->type_name("PATH");
  return *this;
}

Options& Options::Example() {
  line_.app
      ->add_option("--example", args_.example,
                   "also write a small MIDI file with loop markers, to try insert, check and set-loop on")
      ->check(kNonEmpty)
      ->type_name("PATH");
  return *this;
}

Options& Options::InputOption() {
  // `line` is bound to the CommandLine behind line_, not to this Options object, which no longer
  // exists during the parse. TakePositionals reads the mark to cut FILE out of the forms, which is
  // another reason for it to run after the parse.
  line_.app->add_option("--input", args_.input, "FILE")
      ->check(kNonEmpty)
      ->group("")
      ->each([&line = line_](const std::string&) { line.inputOption = true; });
  return *this;
}

#ifdef TARROW_HAVE_PLAYBACK
// `folder` chooses between the options for many songs in a folder (a format with a default,
// --jobs, --album) and those for one file, where --format only steps in for a name that does not
// tell the format. The options before that are common to both.
Options& Options::Render(bool folder) {
  RenderOptions& r = args_.render;
  CLI::App& app = *line_.app;
  app.add_option_function<std::string>(
         "--loops", [&r](const std::string& value) { r.settings.loops = std::stoi(value); },
         "loop passes before the fade, 1 to 255")
      ->transform(DecimalValidator(1, 255))
      ->type_name("N")
      ->default_str(std::to_string(r.settings.loops));
  app.add_option_function<std::string>(
         "--fade", [&r](const std::string& value) { r.settings.fadeSeconds = std::stod(value); },
         "seconds the fade-out lasts, played on into the next pass, 0 to 600")
      ->check(CLI::Validator([](std::string& value) { return CheckReal(value, 0, 600); }, ""))
      ->type_name("SECONDS")
      ->default_str(BoundText(r.settings.fadeSeconds));
  app.add_option("--soundfont", r.soundFont, "the SoundFont for every song (default: by the song's kind)")
      ->check(kNonEmpty)
      ->type_name("PATH");
  app.add_option_function<std::string>(
         "--rate", [&r](const std::string& value) { r.settings.sampleRate = std::stoi(value); },
         "sample rate in Hz, " + std::to_string(kMinSampleRate) + " to " + std::to_string(kMaxSampleRate))
      ->transform(DecimalValidator(kMinSampleRate, kMaxSampleRate))
      ->type_name("HZ")
      ->default_str(std::to_string(r.settings.sampleRate));
  Flag("--loop-tags", r.settings.loopTags,
       "for game engines and looping players: the intro and the loop passes without a fade, the last pass's loop "
       "points in the file (WAV smpl chunk, LOOPSTART and LOOPLENGTH in FLAC and Ogg)");
  CLI::Option* gain =
      app.add_option_function<std::string>(
             "--gain", [&r](const std::string& value) { r.settings.gainDb = std::stod(value); },
             "gain in dB applied to every sample, " + BoundText(-kMaxGainDb) + " to " + BoundText(kMaxGainDb))
          ->check(CLI::Validator([](std::string& value) { return CheckReal(value, -kMaxGainDb, kMaxGainDb); }, ""))
          ->type_name("DB")
          ->default_str(BoundText(r.settings.gainDb));
  // Without a value the default target; a value must be joined to it (--normalize=-23)
  // before the arguments, which would be taken for it.
  CLI::Option* normalize =
      app.add_option_function<std::string>(
             "--normalize",
             [&r](const std::string& value) {
               // An empty value means that the option came without one. The check below lets it
               // pass, so it must be handled here before std::stod, which throws on an empty text.
               r.normalizeLufs = value.empty() ? kDefaultTargetLufs : std::stod(value);
             },
             "bring each song to this integrated loudness (EBU R128, " + BoundText(kMinTargetLufs) + " to " +
                 BoundText(kMaxTargetLufs) +
                 " LUFS), its true peak at most -1 dBTP (give it as --normalize=LUFS before the arguments)")
          ->expected(0, 1)
          ->check(CLI::Validator(
              [](std::string& value) {
                return value.empty() ? std::string() : CheckReal(value, kMinTargetLufs, kMaxTargetLufs);
              },
              ""))
          ->type_name("[LUFS]")
          ->default_str(BoundText(kDefaultTargetLufs))
          ->excludes(gain);
  // Every audio format the tool knows: asking libsndfile would load it before each
  // command. A format this libsndfile cannot write is refused when the command runs.
  std::vector<std::string> names;
  for (const AudioFormatInfo& info : AudioFormats()) names.emplace_back(info.name);
  if (folder) {
    // The result of AudioFormatNamed is dereferenced without a test. That relies on OneOf(names),
    // whose names come from the same AudioFormats table.
    app.add_option_function<std::string>(
           "--format", [&r](const std::string& value) { r.format = *AudioFormatNamed(value); }, "audio file format")
        ->check(OneOf(names))
        ->type_name(ChoiceTypeName(names))
        ->default_str(std::string(InfoOf(r.format).name));
    // No default_str here, since the default depends on the machine; the help text states it
    // instead.
    app.add_option_function<std::string>(
           "--jobs", [&r](const std::string& value) { r.jobs = std::stoi(value); },
           "songs rendered at once, 1 to 1024 (default: one per core)")
        ->transform(DecimalValidator(1, 1024))
        ->type_name("N");
    Flag("--album", r.album,
         "with --normalize: one gain for every song, from their loudness together, so that the songs keep their "
         "levels relative to each other")
        ->needs(normalize);
  } else {
    app.add_option_function<std::string>(
           "--format", [&r](const std::string& value) { r.fileFormat = AudioFormatNamed(value); },
           "audio file format of an OUTPUT whose name has no audio extension, such as - (standard output)")
        ->check(OneOf(names))
        ->type_name(ChoiceTypeName(names));
  }
  return *this;
}
#endif

// ---- errors ------------------------------------------------------------------------

std::string NearestName(const std::string& unknown, const std::vector<std::string>& names) {
  // The name without its leading dashes, so that the dashes do not count as letters that agree. A
  // word made only of dashes gives an empty core.
  const auto core = [](const std::string& name) {
    return name.substr(std::min(name.find_first_not_of('-'), name.size()));
  };
  std::string best;
  std::size_t bestDistance = std::string::npos;
  bool tie = false;
  std::size_t prefixed = 0;
  std::string prefixOf;
  for (const std::string& name : names) {
    const std::size_t distance = EditDistance(unknown, name);
    if (distance < bestDistance) {
      bestDistance = distance;
      best = name;
      tie = false;
    } else if (distance == bestDistance) {
      tie = true;
    }
    // Counts the names that begin with the whole of `unknown`, for words cut short by more than
    // two letters. Three letters are asked for, so that "--no" does not point at whatever option
    // happens to start that way.
    if (core(unknown).size() >= 3 && name.rfind(unknown, 0) == 0) {
      ++prefixed;
      prefixOf = name;
    }
  }
  // Two edits at most, and fewer than half the letters: a short word is near
  // everything ("-x" is two edits from any two-letter name). Two names as near
  // are no answer.
  const std::size_t letters = std::max(core(unknown).size(), core(best).size());
  // "--lops" is one edit from "--loops": five letters, 1 * 2 < 5, so it is suggested. One edit
  // needs a core of at least three letters, two edits at least five. With no names at all,
  // best.empty() ends the test before bestDistance, still npos, is looked at.
  if (best.empty() || tie || bestDistance > 2 || bestDistance * 2 >= letters) best.clear();
  // The cut-off word is the second chance: "--norm" is five edits from "--normalize", yet it is
  // suggested if no other name starts with it.
  if (best.empty() && prefixed == 1) best = prefixOf;
  return best;
}

std::string UnknownOptionText(const std::string& word, const std::vector<std::string>& names) {
  // Cuts off a joined value, so "--lops=3" is compared and shown as "--lops"; without '=' the
  // whole word stays.
  const std::string name = word.substr(0, word.find('='));
  std::string text = "unknown option '" + name + "'";
  if (const std::string nearest = NearestName(name, names); !nearest.empty())
    text += "; did you mean '" + nearest + "'?";
  return text;
}

// Only the first "--" splits and is dropped; a later one stays among the positionals. {"play",
// "--", "-a.mid"} gives {"play"} and {"-a.mid"}, which lets a file name begin with a dash.
SplitWords SplitAtDoubleDash(const std::vector<std::string>& words) {
  SplitWords split;
  const auto mark = std::find(words.begin(), words.end(), "--");
  split.options.assign(words.begin(), mark);
  if (mark != words.end()) split.positionals.assign(mark + 1, words.end());
  return split;
}

// ---- the parser ----------------------------------------------------------------------

namespace {

bool Holds(const std::string& text, const char* word) { return text.find(word) != std::string::npos; }

// The words of the "{a,b,c}" in `typeName`, and what follows it ("|FROM-TO").
std::vector<std::string> ChoicesIn(const std::string& typeName, std::string& more) {
  // The counterpart of ChoiceTypeName: "{auto,none,whole}|FROM-TO" gives three words and leaves
  // "|FROM-TO" in `more`. Without a closed pair of braces the result is empty and `more` is
  // untouched.
  const std::size_t open = typeName.find('{');
  const std::size_t close = typeName.find('}', open == std::string::npos ? 0 : open);
  if (open == std::string::npos || close == std::string::npos) return {};
  more = typeName.substr(close + 1);
  std::vector<std::string> words;
  std::string word;
  // The loop runs up to and including the closing brace, which ends the last word as a comma ends
  // the others.
  for (std::size_t i = open + 1; i <= close; ++i) {
    if (typeName[i] == ',' || i == close) {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += typeName[i];
    }
  }
  return words;
}

// Decides the kind in three steps: no value, then a set of choices, then the words in the type
// name. The order matters, as a type name with choices would otherwise be shown with its braces.
ArgumentDoc DescribeOption(const CLI::Option& option) {
  ArgumentDoc doc;
  for (const std::string& name : option.get_snames()) doc.names.push_back("-" + name);
  for (const std::string& name : option.get_lnames()) doc.names.push_back("--" + name);
  doc.help = option.get_description();
  doc.defaultValue = option.get_default_str();
  doc.required = option.get_required();
  for (const CLI::Option* needed : option.get_needs()) doc.needs.push_back(needed->get_name());
  const std::string typeName = option.get_type_name();
  // The maximum is asked for, not the minimum: --normalize may stand without a value but can take
  // one, so it must not be described as a flag.
  if (option.get_expected_max() == 0) {
    doc.kind = ValueKind::None;
    doc.defaultValue.clear();
    return doc;
  }
  std::string more;
  doc.choices = ChoicesIn(typeName, more);
  if (!doc.choices.empty()) {
    doc.kind = ValueKind::Choice;
    for (const std::string& choice : doc.choices) doc.valueName += (doc.valueName.empty() ? "" : "|") + choice;
    doc.valueName += more;
    return doc;
  }
  doc.valueName = typeName;
  // The first word found wins, PATH before FOLDER before SONG. A new option gets completion for
  // files only if its type_name contains PATH; N, HZ or SECONDS end as Other.
  doc.kind = Holds(typeName, "PATH")     ? ValueKind::File
             : Holds(typeName, "FOLDER") ? ValueKind::Folder
             : Holds(typeName, "SONG")   ? ValueKind::SongId
                                         : ValueKind::Other;
  return doc;
}

ArgumentDoc DescribePositional(const Positional& positional) {
  ArgumentDoc doc;
  doc.valueName = positional.name;
  doc.help = positional.help;
  // Each argument of a form is required; that one can be left out is expressed by a second,
  // shorter form.
  doc.required = true;
  switch (positional.slot) {
    case Slot::Song: doc.kind = ValueKind::SongId; break;
    case Slot::Folder:
    case Slot::Pack: doc.kind = ValueKind::Folder; break;
    case Slot::Subcommand: doc.kind = ValueKind::Subcommand; break;
    // Only the fixed words can be offered as choices; a FROM-TO range is told by the help text.
    // "auto" is absent because StorePositional refuses it for this slot.
    case Slot::Loop:
      doc.kind = ValueKind::Choice;
      doc.choices = {"whole", "none"};
      break;
    case Slot::Library:
    case Slot::OtherLibrary:
    case Slot::Input:
    case Slot::Output:
    case Slot::Original: doc.kind = ValueKind::File; break;
  }
  return doc;
}

bool Hidden(const CLI::Option& option) { return option.get_group().empty(); }

// CLI11's errors in the tool's words where they would name its types.
std::string ParseErrorText(const CLI::App& app, const CLI::ParseError& error) {
  // For a missing value CLI11's text starts with the option's name and a colon, and only that name
  // is used: "--fade needs a value (SECONDS)". A set of choices is not repeated in the brackets.
  const std::string text = error.what();
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&error)) {
    const std::string name = text.substr(0, text.find(':'));
    // Looks only in the given app, so an option that is registered elsewhere gives null and the
    // text goes without the kind of value.
    const CLI::Option* option = app.get_option_no_throw(name);
    const std::string value = option ? option->get_type_name() : "";
    return name + " needs a value" + (value.empty() || value[0] == '{' ? "" : " (" + value + ")");
  }
  return text;
}

// Leaves hidden options out, so a suggestion never reveals a name that the help does not show.
void AddNames(const CLI::App& app, std::vector<std::string>& names) {
  for (const CLI::Option* option : app.get_options()) {
    if (Hidden(*option)) continue;
    for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
    for (const std::string& name : option->get_snames()) names.push_back("-" + name);
  }
}

}  // namespace

// These settings come before any subcommand is added because CLI11 copies the option defaults and
// the fallthrough to a subcommand when it is made. TakeLast lets a repeated option replace the
// earlier value, fallthrough lets "-q" follow the subcommand, and allow_extras leaves unknown
// options for Parse to report. CLI11's own help flag is removed, since it ends the parse with an
// exception; -h is a plain flag instead.
Parser::Parser(const std::string& name, const std::string& description)
    : app_(std::make_unique<CLI::App>(description, name)) {
  CLI::App& app = *app_;
  app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  app.allow_extras();
  app.fallthrough();
  app.set_help_flag();
  app.add_flag("-h,--help", flags.help, "print the help of the tool, or of the subcommand it follows");
  app.add_flag("--version", flags.version, "print the version");
  app.add_flag("-q,--quiet", flags.quiet, "print no status lines (errors and warnings still go to stderr)");
  app.add_flag("-v,--verbose", flags.verbose, "print details besides the status lines");
  app.add_flag("--man-page", flags.manPage)->group("");
  app.add_flag("--bash-completion", flags.completion)->group("");
}

Parser::~Parser() = default;

// `options` registers callbacks that hold references to `line` and to args, so lines_ must keep
// its elements in place when more are added, and the Parser must not move to another address
// afterwards.
CommandLine& Parser::Add(const char* name, const char* help, void (*options)(Options&)) {
  CLI::App* cmd = app_->add_subcommand(name, help);
  cmd->allow_extras();
  cmd->set_help_flag();
  lines_.push_back(CommandLine{});
  CommandLine& line = lines_.back();
  line.name = name;
  line.app = cmd;
  Options adder(line, args);
  options(adder);
  return line;
}

// Registers the name without a CommandLine, so Describe lists it with its help but without forms
// or options.
void Parser::AddName(const char* name, const char* help) { app_->add_subcommand(name, help); }

// `words` has to begin with the program's name, because CLI11 skips the first entry of argc and
// argv. `line` is the subcommand the words are for; it is used only to word an error.
ParseResult Parser::Parse(const std::vector<std::string>& words, CommandLine& line) {
  ParseResult result;
  std::vector<const char*> pointers;
  // The pointers borrow from `words`, which outlives the call of parse.
  for (const std::string& word : words) pointers.push_back(word.c_str());
  try {
    app_->parse(static_cast<int>(pointers.size()), pointers.data());
  } catch (const CLI::ParseError& e) {
    result.error = ParseErrorText(*line.app, e);
    return result;
  }
  // Asks for the leftovers of the subcommands too. Only the first unknown option is reported, and
  // a lone "-" is left alone because it names a standard stream.
  for (const std::string& word : app_->remaining(true)) {
    if (word.size() > 1 && word[0] == '-') {
      result.unknownOption = word;
      break;
    }
  }
  return result;
}

// The names of the subcommand and those of the tool itself, as both may follow the subcommand.
// NearestName counts a name that is listed twice as a tie with itself and would not suggest it, so
// the two sets must not overlap.
std::vector<std::string> Parser::OptionNames(const CommandLine& line) const {
  std::vector<std::string> names;
  AddNames(*line.app, names);
  AddNames(*app_, names);
  return names;
}

ToolDoc Parser::Describe() const {
  const CLI::App& app = *app_;

  ToolDoc tool;
  tool.name = app.get_name();
  for (const CLI::Option* option : app.get_options())
    if (!Hidden(*option)) tool.options.push_back(DescribeOption(*option));
  // The filter that accepts everything is needed: without one CLI11 returns the subcommands that
  // were met in a parse, not those that were registered.
  for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; })) {
    CommandDoc command;
    command.name = sub->get_name();
    command.help = sub->get_description();
    const auto line = std::find_if(lines_.begin(), lines_.end(), [sub](const CommandLine& l) { return l.app == sub; });
    if (line != lines_.end()) {
      for (const Form& form : line->forms) {
        std::vector<ArgumentDoc> described;
        for (const Positional& positional : form) {
          described.push_back(DescribePositional(positional));
          // An argument that stands in several forms is listed once, with the help of the first
          // form that has it; LIBRARY SONG and LIBRARY SONG OUTPUT give three positionals.
          const bool listed = std::any_of(command.positionals.begin(), command.positionals.end(),
                                          [&](const ArgumentDoc& d) { return d.valueName == positional.name; });
          if (!listed) command.positionals.push_back(described.back());
        }
        // Moved only here, after the loop has copied its entries into command.positionals.
        command.forms.push_back(std::move(described));
      }
      for (const CLI::Option* option : sub->get_options())
        if (!Hidden(*option)) command.options.push_back(DescribeOption(*option));
    }
    tool.commands.push_back(std::move(command));
  }
  return tool;
}
