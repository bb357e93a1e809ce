// The port layout over a small list of parameters: released ports keep their
// indexes whatever the parameters' order, parameters no release has shipped
// are appended in the tables' order, and a released list the parameters do
// not match gives no layout at all.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lv2/ports.h"

namespace {

// Parameters as the layout sees them: their keys, in table order.
const SoundParam kParams[] = {{nullptr, nullptr, "a"}, {nullptr, nullptr, "b"}, {nullptr, nullptr, "c"},
                              {nullptr, nullptr, "d"}};
constexpr int kParamCount = 4;

Lv2PortLayout layoutOf(const std::vector<const char*>& released)
{
    return lv2MakePortLayout(released.data(), static_cast<std::uint32_t>(released.size()), kParams, kParamCount);
}

std::vector<std::string> controlKeys(const Lv2PortLayout& layout)
{
    std::vector<std::string> keys;
    for (std::uint32_t i = kLv2FirstControlPort; i < layout.count; ++i) {
        keys.push_back(i == layout.voicesPort ? kLv2VoicesSymbol : layout.params[i]->key);
    }
    return keys;
}

}  // namespace

TEST(Lv2Ports, ReleasedPortsKeepTheirIndexAndNewParametersFollowInTableOrder)
{
    // "b" and "d" stand before and after released ones in the tables.
    const Lv2PortLayout layout = layoutOf({"midi_in", "out_L", "out_R", "c", "a"});
    ASSERT_EQ(layout.count, 8u) << layout.error;
    EXPECT_EQ(layout.released, 5u);
    for (std::uint32_t i = 0; i < kLv2FirstControlPort; ++i) EXPECT_EQ(layout.params[i], nullptr) << i;
    EXPECT_EQ(controlKeys(layout), (std::vector<std::string>{"c", "a", "b", "d", "voices_active"}))
        << "the voices' output after the new parameters until a release lists it";
    EXPECT_EQ(lv2MinorVersion(layout), kLv2ReleasedMinorVersion + 1) << "ports appended: a development version";

    const Lv2PortLayout all = layoutOf({"midi_in", "out_L", "out_R", "d", "voices_active", "c", "b", "a"});
    ASSERT_EQ(all.count, 8u) << all.error;
    EXPECT_EQ(all.voicesPort, 4u);
    EXPECT_EQ(all.params[4], nullptr);
    EXPECT_EQ(controlKeys(all), (std::vector<std::string>{"d", "voices_active", "c", "b", "a"}));
    EXPECT_EQ(lv2MinorVersion(all), kLv2ReleasedMinorVersion) << "the released ports alone: the release";
}

TEST(Lv2Ports, AReleasedListTheParametersDoNotMatchGivesNoLayout)
{
    struct Case {
        std::vector<const char*> released;
        const char* said;  // what the error names
    };
    const Case cases[] = {
        {{"midi_in", "out_L", "out_R", "a", "gone", "b"}, "released port 4 \"gone\" has no sound parameter"},
        {{"midi_in", "out_L", "out_R", "a", "b", "a"}, "released port 5 \"a\" is listed twice"},
        {{"midi_in", "out_L", "out_R", "voices_active", "voices_active"}, "released port 4 \"voices_active\" is listed twice"},
        {{"out_L", "midi_in", "out_R", "a"}, "released port 0 is \"out_L\""},
        {{"midi_in", "out_L"}, "2 released ports"},
    };
    for (const Case& c : cases) {
        const Lv2PortLayout layout = layoutOf(c.released);
        EXPECT_EQ(layout.count, 0u) << c.said;
        EXPECT_NE(std::string(layout.error).find(c.said), std::string::npos) << layout.error;
    }
}
