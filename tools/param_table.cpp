// quavermill-param-table: the sound parameters as a Markdown table, from the
// parameter tables (src/synth/params.h): each patch-file key with what it is,
// the range its panel offers, the range the engine plays, its unit and the
// initial sound's value.
//
//   quavermill-param-table                  prints the table
//   quavermill-param-table --readme FILE    rewrites the table in FILE, between
//                                           the lines kBegin and kEnd below
//
// A test checks that the README holds what this prints.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "synth/params.h"

namespace {

constexpr const char* kBegin = "<!-- parameter table: written by quavermill-param-table --readme README.md -->";
constexpr const char* kEnd = "<!-- end of parameter table -->";

// A number as the patch file holds it, in its shortest form.
std::string number(float v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(v));
    return text;
}

std::string range(float low, float high) { return number(low) + " to " + number(high); }

// The names of a choice or switch, each with its value.
std::string names(const ParamField& f)
{
    std::string out;
    for (int v = static_cast<int>(f.min); v <= static_cast<int>(f.max); ++v) {
        if (!out.empty()) out += ", ";
        out += std::to_string(v) + " " + f.names[v - static_cast<int>(f.min)];
    }
    return out;
}

std::string unit(const ParamField& f)
{
    if (f.names) return names(f);
    switch (f.unit) {
    case UNIT_HZ: return "Hz";
    case UNIT_SECONDS: return "s";
    case UNIT_CENTS: return "cents";
    case UNIT_SEMITONES: return "semitones";
    case UNIT_PERCENT: return "fraction, shown as %";
    case UNIT_OCTAVES: return "octaves";
    case UNIT_NONE: break;
    }
    return "";
}

// What the engine does with a value from a file, a controller or a port.
std::string engineRange(const ParamField& f)
{
    if (f.type == PARAM_FLOAT) return range(f.lowest, f.highest);
    if (f.flags & PARAM_FILE_RANGED) return "others ignored";
    if (f.type == PARAM_SWITCH) return "any, not 0 is on";
    return std::string("others read as ") + f.names[0];
}

std::string table()
{
    // Blank lines around it, so that Markdown sees a table between the
    // marker comments.
    std::string out = "\n| Key | What | Panel range | Engine range | Unit | Initial |\n"
                      "|-----|------|-------------|--------------|------|---------|\n";
    int count = 0;
    const SoundParam* params = soundParams(&count);
    for (int k = 0; k < count; ++k) {
        const SoundParam& p = params[k];
        const ParamField& f = *p.field;
        out += std::string("| `") + p.key + "` | " + f.label + " | " + range(f.min, f.max) + " | " + engineRange(f) +
               " | " + unit(f) + " | " + number(paramInitial(f, p.group->instance)) + " |\n";
    }
    return out + "\n";
}

// The text with the lines between the markers replaced by the table; empty
// when the markers are not there.
std::string withTable(const std::string& text)
{
    const std::size_t begin = text.find(std::string(kBegin) + "\n");
    if (begin == std::string::npos) return {};
    const std::size_t first = begin + std::string(kBegin).size() + 1;
    const std::size_t end = text.find(std::string(kEnd) + "\n", first);
    if (end == std::string::npos) return {};
    return text.substr(0, first) + table() + text.substr(end);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 1) {
        std::fputs(table().c_str(), stdout);
        return 0;
    }
    if (argc != 3 || std::string(argv[1]) != "--readme") {
        std::fprintf(stderr, "usage: %s [--readme FILE]\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[2], std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    if (!in) {
        std::fprintf(stderr, "%s: cannot be read\n", argv[2]);
        return 1;
    }
    const std::string updated = withTable(text.str());
    if (updated.empty()) {
        std::fprintf(stderr, "%s: no lines \"%s\" and \"%s\"\n", argv[2], kBegin, kEnd);
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << updated;
    if (!out.flush()) {
        std::fprintf(stderr, "%s: cannot be written\n", argv[2]);
        return 1;
    }
    return 0;
}
