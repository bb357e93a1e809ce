// quavermill-lv2-bundle: writes the .ttl files of the plugin's bundle, from
// the description of the sound parameters (synth/params.h) and the port
// layout (lv2/ports.h), with the factory bank as presets:
//
//   quavermill-lv2-bundle BUNDLE_DIR PATCH_DIR
//
// BUNDLE_DIR/manifest.ttl names the plugin, its version, its shared object
// and its presets; quavermill.ttl describes the plugin and its ports; presets.ttl
// holds every patch found under PATCH_DIR (<Folder>/<Name>.json) as a preset
// named after it, in a bank named after its folder, with the value of every
// control port and the sound as patch-file text in its state, as the plugin
// itself saves it. The build runs it; nothing here is written by hand.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "files/atomic_file.h"
#include "files/file_reader.h"
#include "lv2/ports.h"
#include "patch_format/patch_file.h"
#include "synth/params.h"
#include "synth/synth.h"

namespace fs = std::filesystem;

namespace {

const char kPrefixes[] =
    "@prefix atom: <http://lv2plug.in/ns/ext/atom#> .\n"
    "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
    "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
    "@prefix midi: <http://lv2plug.in/ns/ext/midi#> .\n"
    "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
    "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
    "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
    "@prefix ui: <http://lv2plug.in/ns/extensions/ui#> .\n"
    "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
    "@prefix urid: <http://lv2plug.in/ns/ext/urid#> .\n\n";

// One loaded patch, filled by readPresets and read by the two functions that list presets. It can
// be moved but not copied, because it owns its synth; bank stays empty for a patch lying directly
// in the patch folder.
struct Preset {
    std::string uri;
    std::string label;
    std::string bank;  // the bank's URI
    std::unique_ptr<Synth> synth;
};

// Nothing is escaped here, so the argument must already be free of characters an IRI forbids;
// uriPart sees to that for patch and folder names. A bare file name works too and is then relative
// to the file it stands in.
std::string iri(const std::string& uri) { return "<" + uri + ">"; }

// A Turtle string literal.
std::string literal(const std::string& text)
{
    // The short quoted form used here may not contain a raw quote, backslash or line break, hence
    // the escapes: a"b comes out as "a\"b". Other bytes, UTF-8 included, pass unchanged.
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: out += c;
        }
    }
    return out + "\"";
}

// A number as Turtle reads it back to the same float: a decimal, or a
// double where an exponent is shorter.
std::string number(double value)
{
    char text[40];
    // Nine significant digits are enough to identify any 32-bit float, so 0.1f is written as
    // 0.100000001 and reads back unchanged.
    std::snprintf(text, sizeof text, "%.9g", value);
    std::string s = text;
    // Without a point or exponent Turtle would read an integer, so 440 becomes 440.0, while 1e-05
    // already counts as a double and stays.
    if (s.find_first_of(".e") == std::string::npos) s += ".0";
    return s;
}

// A name as a segment of a URI: letters, digits and - as they are, every other
// character as _, so that the URI needs no escapes (some hosts take preset
// URIs typed on a command line).
std::string uriPart(const std::string& name)
{
    std::string out;
    // The loop variable is unsigned because isalnum is undefined for negative char values. Each
    // byte is replaced on its own, so "Warm Pad" gives Warm_Pad and a two-byte UTF-8 letter gives
    // two underscores. Different names can therefore end up equal, which readPresets checks for
    // among preset URIs.
    for (const unsigned char c : name) out += std::isalnum(c) || c == '-' ? static_cast<char>(c) : '_';
    return out;
}

const char* unitOf(ParamUnit unit)
{
    switch (unit) {
    case UNIT_HZ: return "units:hz";
    case UNIT_SECONDS: return "units:s";
    case UNIT_CENTS: return "units:cent";
    case UNIT_SEMITONES: return "units:semitone12TET";
    case UNIT_OCTAVES: return "units:oct";
    case UNIT_PERCENT:  // a fraction 0..1, which no unit of LV2 names
    case UNIT_NONE: break;
    }
    // Null tells controlPort to leave out the units:unit line altogether.
    return nullptr;
}

std::string portName(const SoundParam& p) { return std::string(p.group->title) + ": " + p.field->label; }

// The control port of one parameter; false when its default lies outside
// its range (a fault of the description, which the build must not hide).
bool controlPort(std::string& out, std::uint32_t index, const SoundParam& p)
{
    const ParamField& f = *p.field;
    const float initial = lv2ControlPortDefault(p);
    if (!(initial >= f.min && initial <= f.max)) {
        std::fprintf(stderr, "%s: default %g lies outside %g..%g\n", p.key, initial, f.min, f.max);
        return false;
    }
    const bool whole = f.type != PARAM_FLOAT;
    auto value = [whole](float v) { return whole ? std::to_string(static_cast<int>(v)) : number(v); };
    out += "    [\n        a lv2:InputPort , lv2:ControlPort ;\n";
    out += "        lv2:index " + std::to_string(index) + " ;\n";
    out += "        lv2:symbol " + literal(p.key) + " ;\n";
    out += "        lv2:name " + literal(portName(p)) + " ;\n";
    out += "        lv2:default " + value(initial) + " ;\n";
    out += "        lv2:minimum " + value(f.min) + " ;\n";
    out += "        lv2:maximum " + value(f.max) + " ;\n";
    if (const char* unit = unitOf(f.unit)) out += std::string("        units:unit ") + unit + " ;\n";
    std::string properties;
    switch (f.type) {
    case PARAM_SWITCH: properties = "lv2:toggled"; break;
    case PARAM_CHOICE: properties = "lv2:integer , lv2:enumeration"; break;
    case PARAM_INT: properties = "lv2:integer"; break;
    case PARAM_FLOAT: break;
    }
    if (lv2PortOptional(index)) properties += std::string(properties.empty() ? "" : " , ") + "lv2:connectionOptional";
    if (!properties.empty()) out += "        lv2:portProperty " + properties + " ;\n";
    if (f.type == PARAM_CHOICE || f.type == PARAM_INT) {
        const int first = static_cast<int>(f.min);
        const int last = static_cast<int>(f.max);
        for (int v = first; v <= last; ++v) {
            char label[64];
            paramFormat(f, static_cast<float>(v), label, sizeof label);
            out += std::string(v == first ? "        lv2:scalePoint " : " ,\n            ") + "[ rdfs:label " +
                   literal(label) + " ; rdf:value " + std::to_string(v) + " ]";
        }
        out += " ;\n";
    }
    out.resize(out.size() - 3);  // the last " ;\n"
    out += "\n    ]";
    return true;
}

// The voices' output: a bit mask of the voices that sound, for the plugin's
// own window (its voice lamps) and any host that shows it.
void voicesPort(std::string& out, std::uint32_t index)
{
    out += "    [\n        a lv2:OutputPort , lv2:ControlPort ;\n";
    out += "        lv2:index " + std::to_string(index) + " ;\n";
    out += "        lv2:symbol " + literal(kLv2VoicesSymbol) + " ;\n";
    out += "        lv2:name \"Voices sounding\" ;\n";
    out += "        rdfs:comment \"Bit i is set while voice i sounds.\" ;\n";
    out += "        lv2:minimum 0 ;\n        lv2:maximum 255 ;\n";
    out += std::string("        lv2:portProperty lv2:integer") + (lv2PortOptional(index) ? " , lv2:connectionOptional" : "") +
           "\n    ]";
}

bool pluginDescription(std::string& out)
{
    out = kPrefixes;
    out += iri(kLv2PluginUri) + "\n";
    out += "    a lv2:Plugin , lv2:InstrumentPlugin ;\n";
    out += "    doap:name \"Quavermill\" ;\n";
    out += "    rdfs:comment \"A polyphonic subtractive synthesizer: eight voices of two oscillators, two envelopes "
           "and a filter, two LFOs.\" ;\n";
    out += "    lv2:requiredFeature urid:map ;\n";
    out += "    lv2:optionalFeature lv2:hardRTCapable ;\n";
    out += "    lv2:extensionData state:interface ;\n";
    out += "    ui:ui " + iri(kLv2UiUri) + " ;\n";
    out += "    lv2:port [\n";
    out += "        a lv2:InputPort , atom:AtomPort ;\n";
    out += "        atom:bufferType atom:Sequence ;\n";
    out += "        atom:supports midi:MidiEvent ;\n";
    out += "        lv2:designation lv2:control ;\n";
    out += "        lv2:index " + std::to_string(kLv2PortMidiIn) + " ;\n";
    out += "        lv2:symbol " + literal(kLv2MidiInSymbol) + " ;\n";
    out += "        lv2:name \"MIDI In\"\n    ] , [\n";
    out += "        a lv2:OutputPort , lv2:AudioPort ;\n";
    out += "        lv2:index " + std::to_string(kLv2PortOutLeft) + " ;\n";
    out += "        lv2:symbol " + literal(kLv2OutLeftSymbol) + " ;\n";
    out += "        lv2:name \"Out L\"\n    ] , [\n";
    out += "        a lv2:OutputPort , lv2:AudioPort ;\n";
    out += "        lv2:index " + std::to_string(kLv2PortOutRight) + " ;\n";
    out += "        lv2:symbol " + literal(kLv2OutRightSymbol) + " ;\n";
    out += "        lv2:name \"Out R\"\n    ]";
    for (std::uint32_t i = kLv2FirstControlPort; i < lv2PortCount(); ++i) {
        out += " ,\n";
        if (i == lv2VoicesPort()) {
            voicesPort(out, i);
        } else if (!controlPort(out, i, *lv2ControlPortParam(i))) {
            return false;
        }
    }
    out += " .\n\n";
    // The plugin's own window: an X11 window inside the host's (ui:parent,
    // where the host gives one), which tells the host its size (ui:resize)
    // and what the user holds (ui:touch), and runs on the host's idle calls;
    // the voices' output lights its lamps.
    out += iri(kLv2UiUri) + "\n    a ui:X11UI ;\n";
    out += "    lv2:optionalFeature ui:parent , ui:resize , ui:touch , ui:idleInterface ;\n";
    out += "    lv2:extensionData ui:idleInterface ;\n";
    out += "    ui:portNotification [\n        ui:plugin " + iri(kLv2PluginUri) + " ;\n";
    out += "        lv2:symbol " + literal(kLv2VoicesSymbol) + " ;\n";
    out += "        ui:protocol ui:floatProtocol\n    ] .\n\n";
    // The property of the plugin's state, which its presets use too.
    out += iri(kLv2PatchStateUri) + "\n    a rdf:Property ;\n    rdfs:label \"sound\" ;\n";
    out += "    rdfs:comment \"The sound as the text of a patch file.\" ;\n";
    out += "    rdfs:range atom:String .\n";
    return true;
}

// Every patch under folder, sorted by bank and name.
bool readPresets(const fs::path& folder, std::vector<Preset>* presets, std::map<std::string, std::string>* banks)
{
    std::error_code ec;
    std::vector<fs::path> files;
    // If the folder can't be opened, the iterator starts at its end and the loop body never runs;
    // the test of ec after the loop tells that apart from a folder with no patches.
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(folder, ec)) {
        const std::string name = e.path().filename().string();
        if (e.is_regular_file() && name[0] != '.' && patchNameLength(name) > 0) files.push_back(e.path());
    }
    if (ec) {
        std::fprintf(stderr, "%s: %s\n", folder.c_str(), ec.message().c_str());
        return false;
    }
    // Directory iteration has no defined order, so sorting is what makes repeated builds produce
    // the same text.
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
        std::string text;
        const FileReadResult read = configReadFile(file.c_str(), static_cast<std::size_t>(kMaxPatchFileBytes), &text);
        if (!read.ok()) {
            std::fprintf(stderr, "%s: %s\n", file.c_str(), configFileReadReason(read).c_str());
            return false;
        }
        Preset p;
        p.synth.reset(new Synth{});
        // The synth is initialized before the patch is applied to it; presetDescriptions later
        // reads the port values and the state text from this same object.
        synthInit(p.synth.get(), 48000.0f);
        patchApply(p.synth.get(), text.c_str());
        // With PATCH_DIR "patches", the file patches/Bass/Deep.json gives bank "Bass", label
        // "Deep" and a URI ending in /presets/Bass/Deep. A file directly in PATCH_DIR gives ".",
        // and its URI has no bank segment.
        const std::string bank = file.parent_path().lexically_relative(folder).generic_string();
        p.label = file.stem().string();
        p.uri = std::string(kLv2PluginUri) + "/presets/" + (bank == "." ? "" : uriPart(bank) + "/") + uriPart(p.label);
        if (bank != ".") {
            p.bank = std::string(kLv2PluginUri) + "/banks/" + uriPart(bank);
            (*banks)[p.bank] = bank;
        }
        // Two files may differ in name and still share a URI: "Soft Pad.json" and "Soft_Pad.json"
        // in one folder both end in Soft_Pad. Hosts would take them for one preset, so the build
        // stops and names both.
        for (const Preset& other : *presets) {
            if (other.uri == p.uri) {
                std::fprintf(stderr, "%s: the same preset URI as \"%s\" (%s)\n", file.c_str(), other.label.c_str(),
                             p.uri.c_str());
                return false;
            }
        }
        presets->push_back(std::move(p));
    }
    return true;
}

bool presetDescriptions(std::string& out, const std::vector<Preset>& presets,
                        const std::map<std::string, std::string>& banks)
{
    out = kPrefixes;
    for (const auto& [uri, label] : banks) {
        out += iri(uri) + "\n    a pset:Bank ;\n    rdfs:label " + literal(label) + " .\n\n";
    }
    for (const Preset& p : presets) {
        out += iri(p.uri) + "\n    a pset:Preset ;\n";
        out += "    lv2:appliesTo " + iri(kLv2PluginUri) + " ;\n";
        out += "    rdfs:label " + literal(p.label) + " ;\n";
        if (!p.bank.empty()) out += "    pset:bank " + iri(p.bank) + " ;\n";
        bool first = true;
        for (std::uint32_t i = kLv2FirstControlPort; i < lv2PortCount(); ++i) {
            if (!lv2ControlPortParam(i)) continue;  // the voices' output
            const SoundParam& param = *lv2ControlPortParam(i);
            const std::string value = param.field->type == PARAM_FLOAT
                                          ? number(*soundParamFloat(p.synth.get(), param))
                                          : std::to_string(*soundParamInt(p.synth.get(), param));
            out += std::string(first ? "    lv2:port " : " ,\n        ") + "[ lv2:symbol " +
                   literal(param.key) + " ; pset:value " + value + " ]";
            first = false;
        }
        const std::string text = patchText(p.synth.get(), PatchDigits::Exact);
        if (text.empty()) return false;
        out += " ;\n    state:state [\n        " + iri(kLv2PatchStateUri) + " " + literal(text) + "\n    ] .\n\n";
    }
    return true;
}

std::string manifest(const std::vector<Preset>& presets)
{
    std::string out = kPrefixes;
    out += iri(kLv2PluginUri) + "\n    a lv2:Plugin , lv2:InstrumentPlugin ;\n";
    out += "    lv2:minorVersion " + std::to_string(lv2MinorVersion()) + " ;\n";
    out += "    lv2:microVersion " + std::to_string(kLv2MicroVersion) + " ;\n";
    out += "    lv2:binary " + iri(kLv2BinaryName) + " ;\n";
    out += "    rdfs:seeAlso <quavermill.ttl> .\n\n";
    out += iri(kLv2UiUri) + "\n    a ui:X11UI ;\n";
    out += "    ui:binary " + iri(kLv2UiBinaryName) + " ;\n";
    out += "    rdfs:seeAlso <quavermill.ttl> .\n";
    for (const Preset& p : presets) {
        out += "\n" + iri(p.uri) + "\n    a pset:Preset ;\n    lv2:appliesTo " + iri(kLv2PluginUri) +
               " ;\n    rdfs:seeAlso <presets.ttl> .\n";
    }
    return out;
}

bool write(const fs::path& path, const std::string& text)
{
    if (configWriteFileAtomically(path.c_str(), text.data(), text.size())) return true;
    std::fprintf(stderr, "%s: cannot be written\n", path.c_str());
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s BUNDLE_DIR PATCH_DIR\n", argv[0]);
        return 2;
    }
    if (lv2PortCount() == 0) {
        std::fprintf(stderr, "the plugin's ports: %s\n", lv2Ports().error);
        return 1;
    }
    const fs::path bundle = argv[1];
    std::error_code ec;
    fs::create_directories(bundle, ec);

    std::vector<Preset> presets;
    std::map<std::string, std::string> banks;
    std::string plugin, presetText;
    if (!pluginDescription(plugin) || !readPresets(argv[2], &presets, &banks) ||
        !presetDescriptions(presetText, presets, banks)) {
        return 1;
    }
    if (!write(bundle / "quavermill.ttl", plugin) || !write(bundle / "presets.ttl", presetText) ||
        !write(bundle / "manifest.ttl", manifest(presets))) {
        return 1;
    }
    return 0;
}
