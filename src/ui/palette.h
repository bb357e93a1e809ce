#pragma once
// Every colour the window draws in, by the part it plays: the panels, the
// boxes and the widgets take theirs from here, and a colour that several
// parts share is one name. The end-to-end tests read these values back from
// the screen, so changing one changes what they expect.
#include "canvas/geometry.h"

namespace palette {

// The window behind the panels.
constexpr Color kBackground{189, 168, 131, 255};

// Text and tiles.
constexpr Color kText{245, 245, 245, 255};     // titles, labels, captions, button labels
constexpr Color kTextDim{130, 130, 130, 255};  // section labels, muted lines; also the tint of unlit lamps and icons
constexpr Color kUntinted{255, 255, 255, 255};  // a tile as drawn in the atlas

// The window behind the panels (the program's and the plugin's).
constexpr Color kWindowBackground{189, 168, 131, 255};

// Panels and boxes.
constexpr Color kBody{30, 30, 30, 255};      // a panel's or a box's body
constexpr Color kTitleBar{50, 50, 50, 255};  // a panel's or a box's title bar
constexpr Color kBorder{80, 80, 80, 255};    // outlines, separators, the slider's track
constexpr Color kBorderLight{200, 200, 200, 255};  // a box's outline, the tab shown, the scroll thumb
constexpr Color kShade{0, 0, 0, 140};        // the window darkened behind a box
constexpr Color kShadeDeep{0, 0, 0, 160};    // the browser darkened behind its reset question

// Signal colours.
constexpr Color kLampGreen{0, 228, 48, 255};      // lit lamps, the connected device, the current patch
constexpr Color kYellow{253, 249, 0, 255};        // learn prompt and lamp, favourites
constexpr Color kYellowDark{180, 180, 0, 255};    // the learn lamp's dark blink
constexpr Color kAmber{255, 161, 0, 255};         // questions, the browser's status line; the learn frame's bright blink
constexpr Color kAmberDark{180, 90, 0, 255};      // the learn frame's dark blink
constexpr Color kSkyBlue{102, 191, 255, 255};     // folder rows
constexpr Color kRed{230, 41, 55, 255};           // the release stage
constexpr Color kFocusBlue{0, 121, 241, 255};     // the outline of the field that has the keyboard
constexpr Color kFolderOutline{80, 120, 180, 255};

// Fills of rows, fields and buttons.
constexpr Color kShapeFill{20, 20, 20, 255};   // behind the envelope's shape
constexpr Color kRowFill{45, 45, 45, 255};     // a device or patch row
constexpr Color kGreenFill{20, 60, 20, 255};   // the connected device, the current patch, "Yes" and "Save"
constexpr Color kRedFill{70, 40, 40, 255};     // "No" and "Close"
constexpr Color kButtonFill{55, 55, 75, 255};  // "Rescan"
constexpr Color kFieldFill{20, 20, 30, 255};   // the name field
constexpr Color kTabFill{25, 25, 35, 255};     // a tab not shown
constexpr Color kTabShownFill{40, 40, 60, 255};
constexpr Color kFavsTabShownFill{60, 55, 15, 255};
constexpr Color kFolderFill{20, 30, 50, 255};
constexpr Color kFolderSelectedFill{40, 60, 100, 255};
constexpr Color kStarFill{35, 35, 35, 255};
constexpr Color kStarOnFill{60, 55, 10, 255};
constexpr Color kScrollTrack{40, 40, 40, 255};
constexpr Color kInitFill{60, 45, 10, 255};          // "Init"
constexpr Color kOverwriteFill{50, 35, 15, 255};     // behind the overwrite question
constexpr Color kQuestionBoxFill{20, 15, 10, 255};  // the reset question's box
constexpr Color kReadoutFill{12, 12, 18, 255};      // behind a knob's or slider's value

// The on-screen keyboard.
constexpr Color kKeyWhite{225, 222, 210, 255};
constexpr Color kKeyBlack{12, 12, 12, 255};
constexpr Color kKeyLitWhite{0, 228, 48, 255};  // a white key whose note is held (the lit lamps' green)
constexpr Color kKeyLitBlack{0, 150, 32, 255};  // a black key whose note is held
constexpr Color kKeyCaption{90, 90, 90, 255};    // the C names on the white keys

}  // namespace palette
