#pragma once
// Scripted frames of the whole frame loop (the synth panels, the master
// panel, the keyboard and the three boxes, in the loop's order and places) in a fresh
// working folder of their own, since patches/ and config/ are relative paths.
#include <initializer_list>
#include <string>

#include "panel_fixture.h"
#include "test_files.h"
#include "ui/about_menu.h"
#include "ui/keyboard_panel.h"
#include "ui/master_panel.h"
#include "ui/midi_menu.h"
#include "ui/patch_menu.h"

class MenuTest : public PanelTest, protected TempWorkingDir {
protected:
    void SetUp() override
    {
        enterTempDir();
        if (HasFatalFailure()) return;
        PanelTest::SetUp();  // uiInit reads the favourites from here
    }
    void TearDown() override
    {
        PanelTest::TearDown();
        leaveTempDir();
    }

    // One frame of the loop, as uiFrame runs it; the painter holds only this
    // frame's drawing.
    void loop()
    {
        painter.reset();
        uiFrameBegin(ui.get(), synth.get(), midi.get());
        uiSynthPanels(ui.get(), synth.get());
        uiMasterPanel(ui.get(), 830, 10, 180, 360, synth.get());
        uiKeyboardPanel(ui.get(), 430, 540, synth.get());
        boxesFrom = painter.calls.size();
        uiMenus(ui.get(), synth.get(), midi.get());
        readoutFrom = painter.calls.size();
        uiFrameEnd(ui.get());
    }
    // A press at (x, y) in one frame, released in the next.
    void clickAt(float x, float y)
    {
        in.nextFrame().mouseAt(x, y).press();
        loop();
        in.nextFrame().release();
        loop();
    }
    // A frame in which the given keys go down or text is typed.
    void typeText(const std::string& text)
    {
        in.nextFrame().type(text);
        loop();
    }
    void pressEnter()
    {
        in.nextFrame().enter();
        loop();
    }
    void pressDown()
    {
        in.nextFrame().arrowDown();
        loop();
    }
    void pressUp()
    {
        in.nextFrame().arrowUp();
        loop();
    }

    // The list of inputs as a scan would leave it; connectedId as after a
    // successful connection (-1: none). No device opens in these tests.
    void listDevices(std::initializer_list<MidiDevice> devices, int connectedId = -1)
    {
        midi->deviceCount = 0;
        for (const MidiDevice& d : devices) midi->devices[midi->deviceCount++] = d;
        midi->connectedId = connectedId;
        midi->connectedPort = connectedId >= 0 ? 0 : -1;
    }

    // A text drawn with its left edge at x on row y: its characters and its
    // colour (the first, when there are several). boxText and boxColor look
    // only at what the boxes drew, over the panels.
    std::string textIn(float x, float y) const { return textAt(x, y).text; }
    Color colorOf(float x, float y) const
    {
        const TextAt t = textAt(x, y);
        return t.colors.empty() ? Color{0, 0, 0, 0} : t.colors.front();
    }
    std::string boxText(float x, float y) const { return textSince(boxesFrom, x, y).text; }
    Color boxColor(float x, float y) const
    {
        const TextAt t = textSince(boxesFrom, x, y);
        return t.colors.empty() ? Color{0, 0, 0, 0} : t.colors.front();
    }
    // Filled rectangles and outlines of the last frame with this colour.
    bool filled(Rect r, Color c) const { return hasRect(PaintCall::Kind::FillRect, r, c); }
    bool outlined(Rect r, Color c) const { return hasRect(PaintCall::Kind::OutlineRect, r, c); }
    bool hasRect(PaintCall::Kind kind, Rect r, Color c) const
    {
        for (const PaintCall& call : painter.of(kind)) {
            if (call.rect.x == r.x && call.rect.y == r.y && call.rect.width == r.width &&
                call.rect.height == r.height && sameColor(call.color, c)) {
                return true;
            }
        }
        return false;
    }

    std::size_t boxesFrom = 0;  // the first painter call of the boxes in the last frame
};
