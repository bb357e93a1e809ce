// MIDI learn inside the process: the lamp, a pick as a knob or slider makes
// it, a control change through the real decoder, completion, and the mapping
// file of the connected device (or of the own port, with none connected),
// saved beside a second process saving for the same device; the control
// registry taking the records a device's file left waiting. Each test runs
// in a fresh working folder.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "midi/midi.h"
#include "midi_input/midi_input.h"
#include "synth/shared_value.h"
#include "synth/synth.h"
#include "test_files.h"
#include "ui/controls.h"
#include "ui/ui_context.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kDevice = "USB MIDI Keyboard (2)";
constexpr const char* kDeviceFile = "config/cc_USB_MIDI_Keyboard__2_.cfg";
constexpr const char* kOwnPortFile = "config/cc_Quavermill_MIDI_In.cfg";

// A second process with a copy of this one as it stands (a second instance
// of the program, in the same folder), which carries out the steps it is
// given one at a time while this one waits.
class OtherProcess {
public:
    explicit OtherProcess(std::function<void(int step)> body)
    {
        int toChild[2], fromChild[2];
        if (pipe(toChild) != 0 || pipe(fromChild) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(toChild[1]);
            close(fromChild[0]);
            int step;
            while (read(toChild[0], &step, sizeof step) == sizeof step) {
                body(step);
                if (write(fromChild[1], &step, sizeof step) != sizeof step) break;
            }
            _exit(0);
        }
        close(toChild[0]);
        close(fromChild[1]);
        to_ = toChild[1];
        from_ = fromChild[0];
    }
    ~OtherProcess()
    {
        close(to_);  // ends its loop
        close(from_);
        if (pid_ > 0) waitpid(pid_, nullptr, 0);
    }
    // Runs one step there and returns once it is done.
    bool run(int step)
    {
        int done = -1;
        return pid_ > 0 && write(to_, &step, sizeof step) == sizeof step &&
               read(from_, &done, sizeof done) == sizeof done && done == step;
    }

private:
    pid_t pid_ = -1;
    int to_ = -1, from_ = -1;
};

class Learn : public InTempDir {
protected:
    void SetUp() override
    {
        InTempDir::SetUp();
        if (HasFatalFailure()) return;

        synth = std::make_unique<Synth>();
        synthInit(synth.get(), 48000.0f);
        midi = std::make_unique<MidiContext>();
        midiInit(midi.get(), synth.get());
        // As after a scan and a connection to the second input.
        midi->deviceCount = 2;
        midi->devices[0] = MidiDevice{0, 0, "Other Keys"};
        midi->devices[1] = MidiDevice{3, 0, "USB MIDI Keyboard (2)"};
        midi->connectedId = 3;
        midi->connectedPort = 0;

        ui = std::make_unique<UiContext>();
        ui->midi = midi.get();
        ui->learnControlId = -1;
        ui->learnMax = 1.0f;
    }

    float& volume() { return synth->masterVolume; }
    float& cutoff() { return synth->voices[0].filter.cutoff; }
    float& resonance() { return synth->voices[0].filter.resonance; }

    // The controls of these tests, as their widgets register in a frame.
    void registerControls()
    {
        registerControl(ui.get(), 300, &volume(), 0.0f, 1.0f);
        registerControl(ui.get(), 400, &cutoff(), 20.0f, 20000.0f);
        registerControl(ui.get(), 401, &resonance(), 0.0f, 0.99f);
    }

    // What a knob's or slider's click does while the learn lamp waits.
    void pick(int id)
    {
        const ControlEntry* control = nullptr;
        for (int i = 0; i < ui->controlCount; ++i) {
            if (ui->controls[i].id == id) control = &ui->controls[i];
        }
        ASSERT_NE(control, nullptr);
        ASSERT_EQ(ui->learnState, LEARN_PICK);
        ui->learnTarget = control->value;
        ui->learnControlId = id;
        ui->learnMin = control->min;
        ui->learnMax = control->max;
        ui->learnState = LEARN_LISTEN;
        std::atomic_ref<int>(midi->learnArmed).exchange(1);
        std::atomic_ref<int>(midi->learnedCc).exchange(-1);
    }

    void controlChange(unsigned int cc, unsigned int value, unsigned int channel = 0)
    {
        midiHandleMessage(midi.get(), (0xB0u | channel) | (cc << 8) | (value << 16));
    }

    // The lamp, a pick, a controller moved, the master panel's next call.
    void learn(int id, unsigned int cc)
    {
        uiToggleLearn(ui.get());
        pick(id);
        controlChange(cc, 5);
        uiCompleteLearn(ui.get());
        ASSERT_EQ(ui->learnState, LEARN_IDLE);
    }

    int armed() { return std::atomic_ref<int>(midi->learnArmed).load(); }
    int learned() { return std::atomic_ref<int>(midi->learnedCc).load(); }
    bool bound(int cc) { return std::atomic_ref<int>(midi->ccMap[cc].bound).load() != 0; }

    std::unique_ptr<Synth> synth;
    std::unique_ptr<MidiContext> midi;
    std::unique_ptr<UiContext> ui;
};

TEST_F(Learn, ACapturedControllerIsBoundSavedAndDrivesTheControl)
{
    registerControls();
    storeShared(volume(), 0.25f);

    uiToggleLearn(ui.get());
    EXPECT_EQ(ui->learnState, LEARN_PICK);
    EXPECT_EQ(ui->learnControlId, -1);
    uiCompleteLearn(ui.get());  // nothing to complete while picking
    EXPECT_EQ(ui->learnState, LEARN_PICK);

    pick(300);
    uiCompleteLearn(ui.get());  // no controller seen yet
    EXPECT_EQ(ui->learnState, LEARN_LISTEN);
    EXPECT_FALSE(fs::exists(kDeviceFile));

    // Two controllers before the panel looks: the later one is learned.
    controlChange(3, 90, 9);
    controlChange(7, 10, 5);
    EXPECT_EQ(learned(), 7);
    EXPECT_EQ(volume(), 0.25f) << "moved before it was bound";

    uiCompleteLearn(ui.get());
    EXPECT_EQ(ui->learnState, LEARN_IDLE);
    EXPECT_EQ(ui->learnControlId, -1);
    EXPECT_EQ(ui->learnTarget, nullptr);
    EXPECT_EQ(ui->learnMin, 0.0f);
    EXPECT_EQ(ui->learnMax, 1.0f);
    EXPECT_EQ(armed(), 0);
    EXPECT_EQ(learned(), -1);
    EXPECT_EQ(readFile(kDeviceFile), "7 300 0.000000 1.000000\n");
    EXPECT_FALSE(bound(3));

    struct Case {
        unsigned int value;
        float volume;
    };
    for (const Case& c : {Case{127, 1.0f}, Case{0, 0.0f}, Case{64, 64.0f / 127.0f}}) {
        SCOPED_TRACE(::testing::Message() << "value " << c.value);
        controlChange(7, c.value, 15);
        EXPECT_FLOAT_EQ(loadShared(volume()), c.volume);
    }
    EXPECT_EQ(learned(), -1) << "captured after learning ended";
}

TEST_F(Learn, ASecondControllerAddsAndABoundControllerMoves)
{
    registerControls();
    learn(400, 74);
    learn(400, 71);
    EXPECT_EQ(readFile(kDeviceFile), "71 400 20.000000 20000.000000\n"
                                     "74 400 20.000000 20000.000000\n");
    controlChange(74, 0);
    EXPECT_FLOAT_EQ(cutoff(), 20.0f);
    controlChange(71, 127);
    EXPECT_FLOAT_EQ(cutoff(), 20000.0f) << "the second controller does not drive the control";

    // CC 74 now drives the resonance alone; CC 71 keeps the cutoff.
    learn(401, 74);
    EXPECT_EQ(readFile(kDeviceFile), "71 400 20.000000 20000.000000\n"
                                     "74 401 0.000000 0.990000\n");
    const float before = cutoff();  // CC 74 still moved it while being learned
    controlChange(74, 127);
    EXPECT_FLOAT_EQ(resonance(), 0.99f);
    EXPECT_EQ(cutoff(), before);
    controlChange(71, 0);
    EXPECT_FLOAT_EQ(cutoff(), 20.0f);
    EXPECT_FLOAT_EQ(resonance(), 0.99f);
}

TEST_F(Learn, CancellingLeavesNothingBound)
{
    struct Case {
        const char* what;
        bool pickFirst;
        bool controllerFirst;
    };
    const Case cases[] = {
        {"lamp clicked twice", false, false},
        {"cancelled while listening", true, false},
        {"cancelled after a controller came, before the panel looked", true, true},
    };
    registerControls();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        uiToggleLearn(ui.get());
        if (c.pickFirst) pick(300);
        if (c.controllerFirst) controlChange(7, 100);
        uiToggleLearn(ui.get());
        EXPECT_EQ(ui->learnState, LEARN_IDLE);
        EXPECT_EQ(ui->learnControlId, -1);
        EXPECT_EQ(ui->learnTarget, nullptr);
        EXPECT_EQ(armed(), 0);
        EXPECT_EQ(learned(), -1);

        controlChange(7, 100);  // a controller that arrives afterwards
        EXPECT_EQ(learned(), -1);
        uiCompleteLearn(ui.get());
        EXPECT_FALSE(bound(7));
        EXPECT_FALSE(fs::exists("config"));
    }
}

TEST_F(Learn, WithoutTheConnectedDeviceInTheListNothingIsSaved)
{
    registerControls();
    midi->deviceCount = 1;  // a rescan in which the connected input disappeared
    learn(300, 7);
    EXPECT_TRUE(bound(7));
    EXPECT_FALSE(fs::exists("config"));

    midi->deviceCount = 2;
    midi->connectedPort = -1;  // listed by id, but not connected on that port
    learn(300, 8);
    EXPECT_FALSE(fs::exists("config"));
}

TEST_F(Learn, WaitingRecordsBindAsTheirControlsRegisterInTheFirstFrame)
{
    putFile(kDeviceFile, "1 401 0.000000 0.500000\n"
                         "9 9999 0.000000 1.000000\n"
                         "7 300 0.000000 1.000000\n"
                         "2 401 0.100000 0.200000\n");
    float stale = 3.0f;
    midiBindController(midi.get(), 50, &stale, 0.0f, 10.0f, 12);

    // Start-up: the file is read before the first frame, with no control registered.
    uiLoadCcMappingsForDevice(ui.get(), kDevice);
    ASSERT_EQ(ui->pendingCount, 4);
    for (int cc = 0; cc < kCcCount; ++cc) EXPECT_FALSE(bound(cc)) << "controller " << cc;
    controlChange(50, 127);
    EXPECT_EQ(stale, 3.0f) << "a binding of the earlier device survived";

    // The first frame: the widgets register one by one.
    registerControl(ui.get(), 300, &volume(), 0.0f, 1.0f);
    EXPECT_TRUE(bound(7));
    EXPECT_EQ(ui->pendingCount, 3);
    registerControl(ui.get(), 401, &resonance(), 0.0f, 0.99f);
    ASSERT_EQ(ui->pendingCount, 1);
    EXPECT_EQ(ui->pendingMappings[0].controlId, 9999);

    controlChange(1, 127);
    EXPECT_FLOAT_EQ(resonance(), 0.5f) << "the file's range applies, not the control's";
    controlChange(2, 0);
    EXPECT_FLOAT_EQ(resonance(), 0.1f);
    controlChange(7, 127);
    EXPECT_FLOAT_EQ(volume(), 1.0f);
    EXPECT_FALSE(bound(9));

    // The next learn adds its line to the file as it is: the line for 9999,
    // a control this instance does not have, is not this instance's to drop.
    registerControl(ui.get(), 400, &cutoff(), 20.0f, 20000.0f);
    learn(400, 74);
    EXPECT_EQ(readFile(kDeviceFile), "1 401 0.000000 0.500000\n"
                                     "2 401 0.100000 0.200000\n"
                                     "7 300 0.000000 1.000000\n"
                                     "9 9999 0.000000 1.000000\n"
                                     "74 400 20.000000 20000.000000\n");
}

// Two instances learn for the same device, each from the file as it was
// when both started; every save keeps what the other saved, and a binding
// that one moved is not brought back by the other, which still holds it.
TEST_F(Learn, TwoInstancesLearningForOneDeviceKeepEachOthersBindings)
{
    registerControls();
    putFile(kDeviceFile, "10 300 0.000000 1.000000\n"
                         "74 400 20.000000 20000.000000\n");
    uiLoadCcMappingsForDevice(ui.get(), kDevice);
    OtherProcess other([&](int step) {
        if (step == 1) learn(400, 71);
        if (step == 2) learn(401, 20);
    });

    learn(401, 74);  // moved from the cutoff to the resonance
    EXPECT_EQ(readFile(kDeviceFile), "10 300 0.000000 1.000000\n"
                                     "74 401 0.000000 0.990000\n");
    ASSERT_TRUE(other.run(1));
    EXPECT_EQ(readFile(kDeviceFile), "10 300 0.000000 1.000000\n"
                                     "71 400 20.000000 20000.000000\n"
                                     "74 401 0.000000 0.990000\n");
    learn(300, 5);
    ASSERT_TRUE(other.run(2));
    EXPECT_EQ(readFile(kDeviceFile), "5 300 0.000000 1.000000\n"
                                     "10 300 0.000000 1.000000\n"
                                     "20 401 0.000000 0.990000\n"
                                     "71 400 20.000000 20000.000000\n"
                                     "74 401 0.000000 0.990000\n");

    // This instance moves 71 as well: its own change wins over the other's.
    learn(300, 71);
    EXPECT_EQ(readFile(kDeviceFile), "5 300 0.000000 1.000000\n"
                                     "10 300 0.000000 1.000000\n"
                                     "20 401 0.000000 0.990000\n"
                                     "71 300 0.000000 1.000000\n"
                                     "74 401 0.000000 0.990000\n");
}

// With no device connected, a controller can only have come in through the
// program's own input port: the learn is kept in that port's file. Letting a
// device go clears the bindings in memory and deletes nothing from its file.
TEST_F(Learn, WithNoDeviceConnectedALearnIsKeptInTheOwnPortsFile)
{
    registerControls();
    putFile(kDeviceFile, "7 300 0.000000 1.000000\n"
                         "74 400 20.000000 20000.000000\n");
    putFile(kOwnPortFile, "1 401 0.000000 0.500000\n");
    uiLoadCcMappingsForDevice(ui.get(), kDevice);
    learn(300, 8);

    // What the MIDI menu does when the connected device's row is clicked.
    midiDevDisconnect(midi.get());
    midiUnbindAll(midi.get());
    learn(400, 74);
    EXPECT_EQ(readFile(kDeviceFile), "7 300 0.000000 1.000000\n"
                                     "8 300 0.000000 1.000000\n"
                                     "74 400 20.000000 20000.000000\n")
        << "the device's file lost a line, or took the learn made without the device";
    EXPECT_EQ(readFile(kOwnPortFile), "1 401 0.000000 0.500000\n"
                                      "74 400 20.000000 20000.000000\n");

    // At the next start with no device: the own port's bindings apply.
    midiInit(midi.get(), synth.get());
    uiLoadCcMappingsForDevice(ui.get(), midiOwnPortName());
    controlChange(74, 127);
    EXPECT_FLOAT_EQ(cutoff(), 20000.0f);
    controlChange(1, 127);
    EXPECT_FLOAT_EQ(resonance(), 0.5f);
    EXPECT_FALSE(bound(7));
}

TEST_F(Learn, LoadingADeviceReplacesEveryBinding)
{
    registerControls();
    putFile(kDeviceFile, "7 300 0.000000 1.000000\n"
                         "74 400 20.000000 20000.000000\n"
                         "74 401 0.000000 0.800000\n"  // a later line for a controller wins
                         "5 12345 0.000000 1.000000\n");
    putFile("config/cc_Other_Keys.cfg", "20 300 0.000000 0.500000\n");

    uiLoadCcMappingsForDevice(ui.get(), kDevice);  // registered controls bind at once
    EXPECT_EQ(ui->pendingCount, 1);
    controlChange(74, 127);
    EXPECT_FLOAT_EQ(resonance(), 0.8f);
    EXPECT_NE(cutoff(), 20000.0f);
    EXPECT_EQ(midi->ccMap[74].controlId, 401);

    uiLoadCcMappingsForDevice(ui.get(), "Other Keys");
    EXPECT_EQ(ui->pendingCount, 0);
    EXPECT_FALSE(bound(7));
    EXPECT_FALSE(bound(74));
    controlChange(20, 127);
    EXPECT_FLOAT_EQ(volume(), 0.5f);

    uiLoadCcMappingsForDevice(ui.get(), "Keys Without A File");
    for (int cc = 0; cc < kCcCount; ++cc) EXPECT_FALSE(bound(cc)) << "controller " << cc;
}

}  // namespace
