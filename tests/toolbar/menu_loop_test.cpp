/*
 * Tests for the toolbar's modal menu loop: mouse clicks on toolbar items, keyboard moves between
 * menu levels, accelerators, submenus that open on hover, clicks outside the menu, F1 help, split
 * items, accelerators beyond ASCII, and the space key that asks for the system menu. MenuLoopTest
 * adds a shared click counter and helpers for building items to the MenuTest fixture. Each test
 * builds items under root and calls RunMenuSteps. Its last lambda presses a toolbar item, which
 * starts the loop, and the list of step lambdas then drives the open loop. After the call returns,
 * the test checks the state; Pump runs any click that was held back until the loop ended.
 */
#include <string>
#include <vector>

#include "tests/toolbar/ToolbarTestSupport.h"

namespace {

class MenuLoopTest : public MenuTest {
 protected:
  // Counts OnClick calls from every item built by Counted, so a test can check how many item
  // clicks ran, or that none did, without a flag for each item.
  int clicks = 0;
  // Adds an item under Parent and hooks its OnClick to the shared counter. A later assignment to
  // OnClick replaces this counting handler.
  TSizedItem* Counted(TDKCustomItem* Parent, const std::string& Caption) {
    TSizedItem* it = AddItem(Parent, Caption);
    it->OnClick = [this](TObject*) { ++clicks; };
    return it;
  }
  // A toolbar item that opens a menu.
  TSizedItem* Menu(const std::string& Caption) {
    TSizedItem* m = AddItem(root, Caption);
    // With dksfSubmenu a toolbar item drops down a popup when pressed instead of clicking, which
    // gives the tests a menu to walk.
    m->SetStyleFlags(m->StyleFlags() | dksfSubmenu);
    return m;
  }
  // The popup view opened from the toolbar, or nullptr when none is open; the tests read nullptr
  // as that level having closed.
  TDKView* OpenMenuView() { return bar->View->OpenViewerView(); }
};

}  // namespace

TEST_F(MenuLoopTest, PressAndReleaseOnAnItemClicksOnceAfterTheLoop) {
  TSizedItem* a = Counted(root, "A");
  Counted(root, "B");
  // -1 stays if no WM_LBUTTONDOWN was ever dispatched, so a missed press cannot pass for a count
  // of zero.
  int clicksWhenLoopEnded = -1;
  // The only step runs inside the loop: the press has put the toolbar in menu mode with mouse
  // capture, and releasing over A ends the loop.
  RunMenuSteps({[&] {
                  EXPECT_TRUE(bar->View->HasState(vstMenuMode));
                  EXPECT_TRUE(bar->View->Capture());
                  Release();
                }},
               [&] {
                 Press(CentreOf(bar->View, a));
                 // The press starts the loop inside this dispatch.
                 MSG m;
                 while (PeekMessage(m, nullptr, 0, 0, PM_REMOVE)) {
                   TranslateMessage(m);
                   DispatchMessage(m);
                   // The dispatch of the press returns only after the loop it started has ended,
                   // so the count read here is the count at loop end.
                   if (m.message == WM_LBUTTONDOWN) clicksWhenLoopEnded = clicks;
                 }
               });
  EXPECT_EQ(clicksWhenLoopEnded, 0);  // the click waits for the message loop
  // The held-back click is a queued message that only this pump delivers, which raises clicks from
  // 0 to 1.
  Pump();
  EXPECT_EQ(clicks, 1);
  EXPECT_FALSE(bar->View->HasState(vstMenuMode));
  // Back outside menu mode the item under the mouse is merely hot.
  EXPECT_FALSE(bar->View->Capture());
}

TEST_F(MenuLoopTest, PressMoveOffAndReleaseClicksNothing) {
  TSizedItem* a = Counted(root, "A");
  // The point (300, 10) in toolbar client coordinates is taken to lie off A, so MouseOverSelected
  // turns false and the release there selects nothing.
  RunMenuSteps({[&] { InjectMouseMove(bar->ClientToScreen(TPoint{300, 10})); },
                [&] {
                  EXPECT_FALSE(bar->View->MouseOverSelected());
                  Release();
                }},
               [&] {
                 Press(CentreOf(bar->View, a));
                 Pump();
               });
  Pump();
  EXPECT_EQ(clicks, 0);
  EXPECT_FALSE(bar->View->HasState(vstMenuMode));
}

TEST_F(MenuLoopTest, ADisabledItemGivesNoClick) {
  TSizedItem* a = Counted(root, "A");
  a->SetEnabled(false);
  // With no steps, the press and the release both happen in the starting lambda; a disabled item
  // gives no click either during or after the loop.
  RunMenuSteps({}, [&] {
    Press(CentreOf(bar->View, a));
    Pump();
    Release();
    Pump();
  });
  Pump();
  EXPECT_EQ(clicks, 0);
}

TEST_F(MenuLoopTest, EscapeClosesOneLevelAtATime) {
  TSizedItem* file = Menu("&File");
  Counted(file, "&New");
  TSizedItem* more = AddItem(file, "&More");
  more->SetStyleFlags(more->StyleFlags() | dksfSubmenu);
  Counted(more, "&Deep");
  // Holds File's popup so that later steps can reach the More submenu through it even when
  // OpenMenuView still returns File's popup.
  TDKView* first = nullptr;
  RunMenuSteps({[&] {
                  first = OpenMenuView();
                  ASSERT_NE(first, nullptr);
                  Release();  // on the open menu's own button: the menu stays
                },
                [&] {
                  EXPECT_NE(OpenMenuView(), nullptr);
                  // Right after a mouse-opened drop-down nothing is selected, so the first Down
                  // lands on New, the first item.
                  Key(VK_DOWN);  // New
                  Key(VK_DOWN);  // More
                  Key(VK_RIGHT);  // opens its submenu, first item selected
                },
                [&] {
                  // An ASSERT inside a step lambda returns only from that lambda, not from the
                  // test.
                  ASSERT_NE(first->OpenViewerView(), nullptr);
                  EXPECT_EQ(first->OpenViewerView()->Selected()->Item()->Caption(), "&Deep");
                  Key(VK_ESCAPE);
                },
                [&] {
                  // The first Escape closed only the Deep submenu: File's popup is still open and
                  // the toolbar is still in menu mode.
                  EXPECT_EQ(first->OpenViewerView(), nullptr);
                  ASSERT_NE(OpenMenuView(), nullptr);
                  EXPECT_TRUE(bar->View->HasState(vstMenuMode));
                  Key(VK_ESCAPE);  // the top popup of a drop-down: back to the toolbar
                },
                [&] {
                  EXPECT_EQ(OpenMenuView(), nullptr);
                  EXPECT_TRUE(bar->View->HasState(vstMenuMode));
                  Key(VK_ESCAPE);  // the toolbar itself: leave the menu
                }},
               [&] {
                 Press(CentreOf(bar->View, file));
                 Pump();
               });
  EXPECT_FALSE(bar->View->HasState(vstMenuMode));
  Pump();
  // Walking the levels and closing them with Escape runs no item.
  EXPECT_EQ(clicks, 0);
}

TEST_F(MenuLoopTest, AcceleratorsSelectAndExecute) {
  TSizedItem* edit = Menu("&Edit");
  TSizedItem* copy = Counted(edit, "&Copy");
  // Copy and Cut share the C accelerator, so a C selects one of them without running it; each
  // further C moves to the next match.
  TSizedItem* cut = Counted(edit, "&Cut");  // the same accelerator
  TSizedItem* paste = Counted(edit, "&Paste");
  TSizedItem* undo = Counted(edit, "Undo");  // no accelerator: its first letter
  (void)paste;
  std::vector<TDKCustomItem*> executed;
  // Replaces the counting handler that Counted installed, so running Undo shows up in executed and
  // not in clicks; the sender cast records which item ran. clicks staying at 0 then proves that
  // Copy and Cut never ran.
  undo->OnClick = [&](TObject* s) { executed.push_back(static_cast<TDKCustomItem*>(s)); };
  RunMenuSteps({[&] { Release(); },
                [&] {
                  ASSERT_NE(OpenMenuView(), nullptr);
                  InjectChar('c');
                },
                [&] {
                  // Two items share C: the first is selected, nothing runs.
                  EXPECT_EQ(OpenMenuView()->Selected()->Item(), copy);
                  EXPECT_TRUE(OpenMenuView()->HasState(vstMenuMode));
                  // An upper-case C continues the same match cycle as the lower-case one and moves
                  // the selection from Copy to Cut.
                  InjectChar('C');
                },
                [&] {
                  EXPECT_EQ(OpenMenuView()->Selected()->Item(), cut);
                  Key(VK_UP);
                },
                [&] {
                  EXPECT_EQ(OpenMenuView()->Selected()->Item(), copy);
                  // Only Undo starts with U and no accelerator claims U, so the match is unique
                  // and the item runs; the loop ends and its click follows on the next Pump.
                  InjectChar('u');  // unique first letter: runs at once
                }},
               [&] {
                 Press(CentreOf(bar->View, edit));
                 Pump();
               });
  Pump();
  EXPECT_EQ(executed, (std::vector<TDKCustomItem*>{undo}));
  EXPECT_EQ(clicks, 0);
}

TEST_F(MenuLoopTest, RightMovesToTheNextDropDown) {
  TSizedItem* file = Menu("&File");
  Counted(file, "&Open");
  TSizedItem* view = Menu("&View");
  Counted(view, "&Zoom");
  // The first Release lands on File's own button, so File's popup stays open for the arrow keys.
  RunMenuSteps({[&] { Release(); },
                [&] {
                  ASSERT_NE(OpenMenuView(), nullptr);
                  EXPECT_EQ(bar->View->OpenViewer()->Item(), file);
                  Key(VK_RIGHT);  // Open has no submenu: the next toolbar item opens
                },
                [&] {
                  ASSERT_NE(OpenMenuView(), nullptr);
                  EXPECT_EQ(bar->View->OpenViewer()->Item(), view);
                  EXPECT_EQ(OpenMenuView()->Selected()->Item()->Caption(), "&Zoom");
                  // Left returns to the previous toolbar drop-down, File. The two Escapes after it
                  // close File's popup first and then leave menu mode.
                  Key(VK_LEFT);
                },
                [&] {
                  EXPECT_EQ(bar->View->OpenViewer()->Item(), file);
                  Key(VK_ESCAPE);
                },
                [&] { Key(VK_ESCAPE); }},
               [&] {
                 Press(CentreOf(bar->View, file));
                 Pump();
               });
  EXPECT_FALSE(bar->View->HasState(vstMenuMode));
}

TEST_F(MenuLoopTest, ASubmenuOpensOnHoverAfterTheMenuDelay) {
  TSizedItem* file = Menu("&File");
  Counted(file, "&New");
  TSizedItem* recent = AddItem(file, "&Recent");
  recent->SetStyleFlags(recent->StyleFlags() | dksfSubmenu);
  TSizedItem* one = Counted(recent, "&1 one");
  RunMenuSteps({[&] { Release(); },
                [&] { InjectMouseMove(CentreOf(OpenMenuView(), recent)); },
                [&] {
                  EXPECT_EQ(OpenMenuView()->Selected()->Item(), recent);
                  EXPECT_EQ(OpenMenuView()->OpenViewerView(), nullptr);
                  // Moves the headless clock without waiting. Hovering for 399 ms does not open
                  // the submenu, and one more millisecond does, which pins the hover delay at 400
                  // ms.
                  HeadlessAdvanceClock(399);
                },
                [&] {
                  EXPECT_EQ(OpenMenuView()->OpenViewerView(), nullptr);
                  HeadlessAdvanceClock(1);
                },
                [&] {
                  ASSERT_NE(OpenMenuView()->OpenViewerView(), nullptr);
                  // Clicking the submenu's item runs it once the loop is over.
                  InjectMouseMove(CentreOf(OpenMenuView()->OpenViewerView(), one));
                  // Pressing inside the submenu and releasing in the next step selects "&1 one";
                  // its click runs only on the Pump after the loop.
                  InjectMouseButton(VK_LBUTTON, true);
                },
                [&] { Release(); }},
               [&] {
                 Press(CentreOf(bar->View, file));
                 Pump();
               });
  Pump();
  EXPECT_EQ(clicks, 1);
}

TEST_F(MenuLoopTest, AClickOutsideClosesTheMenuAndReachesTheWindow) {
  TSizedItem* file = Menu("&File");
  Counted(file, "&New");
  int formClicks = 0;
  form->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int32_t, int32_t) { ++formClicks; };
  RunMenuSteps({[&] { Release(); },
                [&] {
                  ASSERT_NE(OpenMenuView(), nullptr);
                  // A press on the form at (300, 200), outside the open popup, ends the loop, and
                  // the press itself is still passed on to the form.
                  Press(form->ClientToScreen(TPoint{300, 200}));
                }},
               [&] {
                 Press(CentreOf(bar->View, file));
                 Pump();
               });
  EXPECT_FALSE(bar->View->HasState(vstMenuMode));
  EXPECT_EQ(OpenMenuView(), nullptr);
  // The press that closed the menu reaches form->OnMouseDown exactly once, and no menu item runs.
  Release();
  Pump();
  EXPECT_EQ(formClicks, 1);
  EXPECT_EQ(clicks, 0);
}

TEST_F(MenuLoopTest, AnItemMayFreeTheMenuFromItsOwnHandler) {
  // The deferred click runs after the loop; a handler that frees the whole
  // toolbar then is safe.
  TSizedItem* file = Menu("&File");
  TSizedItem* close = AddItem(file, "&Close");
  // Frees the whole toolbar from inside the item's own click, then clears bar so the final check
  // can see that the handler ran.
  close->OnClick = [&](TObject*) {
    bar->Free();
    bar = nullptr;
  };
  RunMenuSteps({[&] { Release(); },
                [&] { InjectMouseMove(CentreOf(OpenMenuView(), close)); },
                [&] { InjectMouseButton(VK_LBUTTON, true); },
                [&] { Release(); }},
               [&] {
                 Press(CentreOf(bar->View, file));
                 Pump();
               });
  // Delivers the deferred click of Close, which frees the toolbar after the loop has returned.
  Pump();
  EXPECT_EQ(bar, nullptr);
}

// F1 on an item with a help topic leaves the menu and asks for the topic: a
// form with a help button for the pop-up help, any other for the program's;
// the item is not clicked.
TEST_F(MenuLoopTest, F1AsksForTheSelectedItemsHelpTopic) {
  TSizedItem* edit = Menu("&Edit");
  TSizedItem* copy = Counted(edit, "&Copy");
  copy->SetHelpContext(4711);
  // Pairs a set of border icons with the help command expected for it.
  struct TCase {
    TBorderIcons icons;
    uint16_t command;
  };
  // Without biHelp F1 asks with HELP_CONTEXT; with biHelp it asks with HELP_CONTEXTPOPUP. Both
  // cases expect the help context 4711 as the data.
  for (const TCase& c : {TCase{TBorderIcons{biSystemMenu, biMinimize, biMaximize}, HELP_CONTEXT},
                         TCase{TBorderIcons{biSystemMenu, biHelp}, HELP_CONTEXTPOPUP}}) {
    form->SetBorderIcons(c.icons);
    std::vector<std::pair<uint16_t, intptr_t>> asked;
    // Records each help request. The lambda captures asked by reference, and asked lives only for
    // one pass of the loop.
    Application->OnHelp = [&](uint16_t Command, intptr_t Data, bool&) {
      asked.emplace_back(Command, Data);
      return true;
    };
    RunMenuSteps({[&] { Release(); },
                  [&] {
                    ASSERT_NE(OpenMenuView(), nullptr);
                    Key(VK_DOWN);
                  },
                  [&] {
                    ASSERT_EQ(OpenMenuView()->Selected()->Item(), copy);
                    Key(VK_F1);
                  }},
                 [&] {
                   Press(CentreOf(bar->View, edit));
                   Pump();
                 });
    Pump();
    // Clears the handler before asked goes out of scope, so no later help request calls a lambda
    // that refers to a dead vector.
    Application->OnHelp = nullptr;
    EXPECT_FALSE(bar->View->HasState(vstMenuMode));
    EXPECT_EQ(asked, (std::vector<std::pair<uint16_t, intptr_t>>{{c.command, 4711}}));
    EXPECT_EQ(clicks, 0);
  }
}

TEST_F(MenuLoopTest, ASplitItemOpensItsMenuFromItsArrowAndClicksFromItsButtonPart) {
  TSizedItem* split = Menu("Split");
  split->SetStyleFlags(split->StyleFlags() | dksfSplit);
  split->OnClick = [this](TObject*) { ++clicks; };
  Counted(split, "Sub");
  const TPoint centre = CentreOf(bar->View, split);
  const TRect b = bar->View->ViewerOfItem(split)->BoundsRect;
  // The toolbar bounds of the split item give a point 4 pixels inside its right edge, at mid
  // height, which falls on the arrow part; it is converted to screen coordinates for Press.
  const TPoint arrow = bar->ClientToScreen(TPoint{b.Right - 4, (b.Top + b.Bottom) / 2});
  // On the arrow's 11 pixels: the menu opens and nothing is clicked.
  RunMenuSteps({[&] {
                  EXPECT_NE(OpenMenuView(), nullptr);
                  Release();
                },
                [&] { Key(VK_ESCAPE); },
                [&] { Key(VK_ESCAPE); }},
               [&] {
                 Press(arrow);
                 Pump();
               });
  Pump();
  EXPECT_EQ(clicks, 0);
  HeadlessAdvanceClock(2000);
  // On the button part: pushed while held, no menu, one click on release.
  RunMenuSteps({[&] {
                  EXPECT_EQ(OpenMenuView(), nullptr);
                  // On the button part the press keeps the toolbar's capture and shows the item
                  // pushed under the mouse, but opens no popup.
                  EXPECT_TRUE(bar->View->Capture());
                  EXPECT_TRUE(bar->View->MouseOverSelected());
                  Release();
                }},
               [&] {
                 Press(centre);
                 Pump();
               });
  Pump();
  // Only the release on the button part ran the split item's own OnClick; the arrow press earlier
  // added none.
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(OpenMenuView(), nullptr);
}

TEST_F(MenuLoopTest, LettersBeyondAsciiMatchTheirAcceleratorsAndFirstLettersInEitherCase) {
  TSizedItem* file = Menu("&File");
  // Both captions carry the Ö accelerator, so Ö is shared and a matching key selects without
  // running.
  TSizedItem* open = Counted(file, "\xC3\x96" "ffnen &\xC3\x96");  // accelerator Ö
  TSizedItem* east = Counted(file, "&\xC3\x96stlich");              // Ö again
  RunMenuSteps({[&] { Release(); },
                [&] {
                  ASSERT_NE(OpenMenuView(), nullptr);
                  // The lower-case ö matches the upper-case accelerator and selects the first of
                  // the two items.
                  InjectChar(0xF6);  // ö
                },
                [&] {
                  EXPECT_EQ(OpenMenuView()->Selected() ? OpenMenuView()->Selected()->Item() : nullptr, open);
                  // The upper-case Ö moves on to the second match, so case makes no difference
                  // when matching.
                  InjectChar(0xD6);  // Ö
                },
                [&] {
                  EXPECT_EQ(OpenMenuView()->Selected() ? OpenMenuView()->Selected()->Item() : nullptr, east);
                  Key(VK_ESCAPE);
                },
                [&] { Key(VK_ESCAPE); }},
               [&] {
                 Press(CentreOf(bar->View, file));
                 Pump();
               });
  Pump();
  EXPECT_EQ(clicks, 0);
  // A caption without an accelerator answers to its first letter, é for É.
  TSizedItem* edition = AddItem(root, "\xC3\x89" "dition");
  bool unique = false;
  // Asks the toolbar view directly, outside any loop. unique comes back true because only Édition
  // starts with that letter and no accelerator claims it.
  TDKItemViewer* found = bar->View->FindViewerForKey(nullptr, 0xE9, unique, false);
  EXPECT_EQ(found ? found->Item() : nullptr, edition);
  EXPECT_TRUE(unique);
}

namespace {
// Global because the hook procedure is a plain function with no context argument; it collects
// every SC_KEYMENU command seen on this thread.
std::vector<std::pair<HWND, LPARAM>> keyMenuCommands;
// A WH_CALLWNDPROC hook sees each message sent to a window before that window handles it. It
// records SC_KEYMENU system commands with their target window and lParam, and always passes the
// call on down the hook chain.
LRESULT RecordKeyMenu(int32_t Code, WPARAM W, LPARAM L) {
  auto* cwp = reinterpret_cast<CWPSTRUCT*>(L);
  // Masks the low four bits of wParam, which Windows uses internally for system commands, before
  // comparing with SC_KEYMENU.
  if (Code == HC_ACTION && cwp->message == WM_SYSCOMMAND && (cwp->wParam & 0xFFF0) == SC_KEYMENU)
    keyMenuCommands.push_back({cwp->hwnd, cwp->lParam});
  return CallNextHookEx(nullptr, Code, W, L);
}
}  // namespace

TEST_F(MenuLoopTest, HeldButtonIgnoresKeysAStrayLetterKeepsTheMenuAndSpaceOpensTheSystemMenu) {
  TSizedItem* file = Menu("&File");
  Counted(file, "&New");
  Counted(file, "&Open");
  // While the button that opened the menu is held, keys change nothing; a
  // letter that matches no item leaves the menu open.
  RunMenuSteps({[&] {
                  ASSERT_NE(OpenMenuView(), nullptr);
                  // The button that opened the menu is still held, so Down and Escape change
                  // nothing: the popup stays open with nothing selected.
                  Key(VK_DOWN);
                  Key(VK_ESCAPE);
                },
                [&] {
                  ASSERT_NE(OpenMenuView(), nullptr);
                  EXPECT_EQ(OpenMenuView()->Selected(), nullptr);
                  Release();
                },
                [&] { InjectChar('z'); },
                [&] {
                  EXPECT_NE(OpenMenuView(), nullptr);
                  EXPECT_TRUE(bar->View->HasState(vstMenuMode));
                  Key(VK_ESCAPE);
                },
                [&] { Key(VK_ESCAPE); }},
               [&] {
                 Press(CentreOf(bar->View, file));
                 Pump();
               });
  Pump();
  EXPECT_EQ(clicks, 0);
  // In the toolbar's keyboard menu mode a space leaves the menu and asks the
  // active window for its system menu.
  keyMenuCommands.clear();
  // Hooks only the current thread. The hook is removed after the pump so that it also sees a
  // WM_SYSCOMMAND that was posted.
  HHOOK hook = SetWindowsHookExW(WH_CALLWNDPROC, &RecordKeyMenu, nullptr, GetCurrentThreadId());
  // Selects File on the toolbar without opening it, then runs the loop directly instead of through
  // a press.
  bar->View->SetSelected(bar->View->ViewerOfItem(file));
  RunMenuSteps({[&] { InjectChar(' '); }}, [&] { bar->View->RunMenuLoop(0); });
  Pump();
  UnhookWindowsHookEx(hook);
  EXPECT_FALSE(bar->View->HasState(vstMenuMode));
  // The space key must have sent the form exactly one SC_KEYMENU, with the space character in
  // lParam.
  EXPECT_EQ(keyMenuCommands, (std::vector<std::pair<HWND, LPARAM>>{{form->Handle(), LPARAM(' ')}}));
}
