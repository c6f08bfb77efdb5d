/*
 * Tests for forms and the application loop: modal dialogs and their results, window ownership and
 * activation, running until the main form closes, nested message processing, the default exception
 * handler, message boxes with captions that can be replaced, hints, timers, actions, placement on
 * first show, main window hooks and deferred release. Modal calls are driven by WithSteps, which
 * runs the given steps against the form that the call shows. Time moves only through
 * HeadlessAdvanceClock, so hint pauses, timers and click gaps are checked to the millisecond.
 * TDialog provides the OK and Cancel pair that several tests answer, and TMainForm::Order is a log
 * shared by two form classes to check the order of creation and destruction.
 */
#include <gtest/gtest.h>

#include "FrameworkTestSupport.h"
#include "rtl/ResourceStrings.h"
#include "ui/MessageDlg.h"
#include "ui/TAction.h"
#include "ui/TButton.h"
#include "ui/THintWindow.h"
#include "ui/TLabel.h"
#include "ui/TTimer.h"

namespace {

using FormsTest = FrameworkTest;

// A dialog with OK (default) and Cancel buttons.
class TDialog : public TForm {
 public:
  // OK is the default button, so Enter answers mrOk. Cancel is the cancel button, so Escape
  // answers mrCancel. Both buttons are owned and parented by the dialog.
  explicit TDialog(TComponent* AOwner) : TForm(AOwner) {
    SetBorderStyle(bsDialog);
    SetPosition(poScreenCenter);
    SetClientSize(200, 80);
    Ok = new TButton(this);
    Ok->SetParent(this);
    Ok->SetBounds(20, 40, 75, 25);
    Ok->SetCaption("OK");
    Ok->SetModalResult(mrOk);
    Ok->SetDefault(true);
    Cancel = new TButton(this);
    Cancel->SetParent(this);
    Cancel->SetBounds(105, 40, 75, 25);
    Cancel->SetCaption("Cancel");
    Cancel->SetModalResult(mrCancel);
    Cancel->SetCancel(true);
  }
  TButton* Ok;
  TButton* Cancel;
};

TEST_F(FormsTest, ShowModalAnswersTheButtonKeyOrTitleBar) {
  auto* dlg = new TDialog(Application);
  std::vector<std::string> events;
  dlg->OnShow = [&](TObject*) { events.push_back("show"); };
  dlg->OnActivate = [&](TObject*) { events.push_back("activate"); };
  dlg->OnClose = [&](TObject*, TCloseAction& a) { events.push_back("close " + std::to_string(a)); };
  dlg->OnHide = [&](TObject*) { events.push_back("hide"); };
  TModalResult r = mrNone;
  WithSteps({[&] { Click(dlg->Ok, 10, 10); }}, [&] { r = dlg->ShowModal(); });
  EXPECT_EQ(r, mrOk);
  EXPECT_FALSE(dlg->Visible());
  // OnClose runs before OnHide, and the close action it receives prints as 1.
  EXPECT_EQ((std::vector<std::string>{"show", "activate", "close 1", "hide"}), events);
  // Centred on the screen.
  EXPECT_EQ(dlg->Left(), (Screen->WorkAreaRect().Width() - dlg->Width()) / 2);

  WithSteps({[&] { Key(VK_ESCAPE); }}, [&] { r = dlg->ShowModal(); });
  EXPECT_EQ(r, mrCancel);
  WithSteps({[&] { Key(VK_RETURN); }}, [&] { r = dlg->ShowModal(); });
  EXPECT_EQ(r, mrOk);
  // A close request from the title bar answers mrCancel, as Escape does.
  WithSteps({[&] { InjectCloseRequest(dlg->Handle()); }}, [&] { r = dlg->ShowModal(); });
  EXPECT_EQ(r, mrCancel);
  // A refusing OnCloseQuery keeps the dialog up; a button sets the result.
  int asked = 0;
  // ++asked > 1 refuses the first query (asked = 1) and allows the second (asked = 2), which the
  // Cancel click triggers.
  dlg->OnCloseQuery = [&](TObject*, bool& can) { can = ++asked > 1; };
  WithSteps({[&] { InjectCloseRequest(dlg->Handle()); }, [&] { EXPECT_TRUE(dlg->Visible()); },
             [&] { Click(dlg->Cancel, 5, 5); }},
            [&] { r = dlg->ShowModal(); });
  EXPECT_EQ(r, mrCancel);
  EXPECT_EQ(asked, 2);
  // ShowModal on a form that is already visible throws EInvalidOperation.
  EXPECT_THROW(
      {
        dlg->Show();
        dlg->ShowModal();
      },
      EInvalidOperation);
  dlg->Free();
}

TEST_F(FormsTest, ModalFormDisablesTheOthers) {
  auto* main = new TForm(Application);
  main->Show();
  auto* dlg = new TDialog(Application);
  bool mainEnabledDuring = true;
  // While the dialog is modal, the other form is disabled. Afterwards it is enabled again and
  // active.
  WithSteps({[&] { mainEnabledDuring = IsWindowEnabled(main->Handle()); }, [&] { Key(VK_RETURN); }},
            [&] { dlg->ShowModal(); });
  EXPECT_FALSE(mainEnabledDuring);
  EXPECT_TRUE(IsWindowEnabled(main->Handle()));
  EXPECT_EQ(Screen->ActiveForm(), main);
}

// While it shows, a modal form belongs to the window it was opened from (a
// second window here, as the full-screen window is one): it stands above it,
// and a click on that waiting window, focused by a click-to-focus window
// manager, leaves the dialog active without activating it again.
TEST_F(FormsTest, AModalFormBelongsToTheWindowItWasOpenedFrom) {
  HeadlessSetClickToFocus(true);
  auto* main = new TForm(Application);
  main->SetBounds(650, 0, 300, 300);
  main->Show();
  auto* viewer = new TForm(Application);
  viewer->SetBorderStyle(bsNone);
  viewer->SetBounds(0, 0, 640, 480);
  viewer->Show();
  viewer->SetFocus();
  Pump();
  ASSERT_EQ(Screen->ActiveForm(), viewer);
  auto* dlg = new TDialog(Application);
  dlg->HandleNeeded();
  // The owner is read once before showing; during ShowModal it becomes the form that was active,
  // and afterwards it is the earlier one again.
  const HWND ownerBefore = GetWindow(dlg->Handle(), GW_OWNER);
  HWND ownerDuring = nullptr;
  int32_t activations = 0;
  dlg->OnActivate = [&](TObject*) { ++activations; };
  WithSteps({[&] {
               ownerDuring = GetWindow(dlg->Handle(), GW_OWNER);
               EXPECT_EQ(GetTopWindow(nullptr), dlg->Handle());
               // A click on the viewer and a click on the main form, both outside the modal
               // dialog, must leave the dialog active and on top.
               Click(viewer, 600, 20);
               Click(main, 20, 20);
               EXPECT_EQ(Screen->ActiveForm(), dlg);
               EXPECT_EQ(GetTopWindow(nullptr), dlg->Handle());
               Click(dlg, 5, 5);
             },
             [&] { Key(VK_RETURN); }},
            [&] { dlg->ShowModal(); });
  EXPECT_EQ(ownerDuring, viewer->Handle());
  // One activation: the later clicks, including the one on the dialog itself, do not fire
  // OnActivate again.
  EXPECT_EQ(activations, 1);
  EXPECT_EQ(GetWindow(dlg->Handle(), GW_OWNER), ownerBefore);
  EXPECT_EQ(Screen->ActiveForm(), viewer) << "the activation goes back where the dialog came from";
}

class TMainForm : public TForm {
 public:
  explicit TMainForm(TComponent* AOwner) : TForm(AOwner) {
    OnCreate = [](TObject*) { Order().push_back("create main"); };
  }
  // A function-local static, so both form classes log to one list; the test clears it before use.
  static std::vector<std::string>& Order() {
    static std::vector<std::string> o;
    return o;
  }
};
class TSecondForm : public TForm {
 public:
  explicit TSecondForm(TComponent* AOwner) : TForm(AOwner) {
    OnCreate = [](TObject*) { TMainForm::Order().push_back("create second"); };
    OnDestroy = [](TObject*) { TMainForm::Order().push_back("destroy second"); };
  }
};

TEST_F(FormsTest, ApplicationRunsUntilTheMainFormCloses) {
  TMainForm::Order().clear();
  TMainForm* main = nullptr;
  TSecondForm* second = nullptr;
  Application->Initialize();
  // The first form passed to CreateForm becomes MainForm.
  Application->CreateForm(main);
  Application->CreateForm(second);
  EXPECT_EQ(Application->MainForm(), main);
  int activations = 0;
  main->OnActivate = [&](TObject*) { ++activations; };
  main->OnClose = [&](TObject*, TCloseAction& a) { TMainForm::Order().push_back("close main " + std::to_string(a)); };
  // caFree frees the second form after it closes. The OnDestroy set below clears the pointer, and
  // idle step 2 checks that.
  second->OnClose = [&](TObject*, TCloseAction& a) { a = caFree; };
  // Each idle call runs the next step, using a counter captured by value. The default case ends
  // Run, so a missed close cannot hang the test.
  HeadlessSetIdleHandler([&, step = 0]() mutable -> bool {
    switch (step++) {
      case 0:  // a second form comes and goes; the main form is activated again
        second->Show();
        return true;
      case 1:
        second->Close();  // caFree: released after its messages
        return true;
      case 2:
        EXPECT_EQ(second, nullptr);
        // Closing the main form ends Application->Run.
        InjectCloseRequest(main->Handle());
        return true;
      default:
        ADD_FAILURE() << "still running";
        Application->Terminate();
        return true;
    }
  });
  second->OnDestroy = [&](TObject*) {
    TMainForm::Order().push_back("destroy second");
    second = nullptr;
  };
  Application->Run();
  HeadlessSetIdleHandler(nullptr);
  EXPECT_TRUE(Application->Terminated());
  EXPECT_EQ((std::vector<std::string>{"create main", "create second", "destroy second", "close main 1"}),
            TMainForm::Order());
  // At least two activations: when the main form first shows, and again after the second form
  // closes.
  EXPECT_GE(activations, 2);
}

TEST_F(FormsTest, ProcessMessagesMayBeCalledFromAHandler) {
  auto* form = new TForm(Application);
  form->Show();
  int depth = 0, maxDepth = 0, handled = 0;
  HWND h = AllocateHWnd([&](TMessage& m) {
    if (m.Msg != WM_USER) return;
    ++handled;
    maxDepth = std::max(maxDepth, ++depth);
    // The first two handlers post a message and process the queue, which delivers the next WM_USER
    // inside them. The third does not recurse, so the depth reaches exactly 3.
    if (handled < 3) {
      PostMessage(Application->Handle(), WM_NULL, 0, 0);
      Application->ProcessMessages();
    }
    --depth;
  });
  for (int i = 0; i < 3; ++i) PostMessage(h, WM_USER, 0, 0);
  Pump();
  EXPECT_EQ(handled, 3);
  EXPECT_EQ(maxDepth, 3);
  DeallocateHWnd(h);
}

TEST_F(FormsTest, DefaultExceptionHandlerShowsTheMessageAndGoesOn) {
  Application->SetTitle("Nobrivo");
  auto* form = new TForm(Application);
  auto* b = new TButton(form);
  b->SetParent(form);
  int clicks = 0;
  b->OnClick = [&](TObject*) {
    ++clicks;
    throw EConvertError("Bad number");
  };
  form->Show();
  Pump();
  std::string shownText, shownCaption;
  WithSteps({[&] {
               // The error box is a new active form, with the application title as caption and the
               // exception text in its Message label.
               TCustomForm* box = Screen->ActiveForm();
               ASSERT_NE(box, form);
               shownCaption = box->Caption();
               if (auto* l = dynamic_cast<TLabel*>(box->FindComponent("Message"))) shownText = l->Caption();
               Key(VK_RETURN);
             }},
            [&] { Click(b, 5, 5); });
  EXPECT_EQ(shownText, "Bad number");
  EXPECT_EQ(shownCaption, "Nobrivo");
  EXPECT_EQ(clicks, 1);
  // The program goes on: the next click arrives, an EAbort is silent and
  // OnException takes over when set.
  b->OnClick = [&](TObject*) {
    ++clicks;
    throw EAbort("quiet");
  };
  // The clock advance keeps this click apart from the previous one. The EAbort raises no box, so
  // no step is needed.
  HeadlessAdvanceClock(1000);
  Click(b, 5, 5);
  EXPECT_EQ(clicks, 2);
  std::string caught;
  // The sender is passed to OnException. A std::runtime_error arrives as an Exception whose
  // Message is its what() text.
  Application->OnException = [&](TObject* s, Exception& e) { caught = e.Message() + (s == b ? " from b" : ""); };
  b->OnClick = [&](TObject*) { throw std::runtime_error("plain"); };
  HeadlessAdvanceClock(1000);
  Click(b, 5, 5);
  EXPECT_EQ(caught, "plain from b");
}

TEST_F(FormsTest, MessageBoxesAnswerTheirButtons) {
  int32_t r = 0;
  // Enter takes the default button, the first unless MB_DEFBUTTON2. Escape gives IDNO in a Yes/No
  // box, which has no Cancel, and IDCANCEL when Cancel exists.
  WithSteps({[&] { Key(VK_RETURN); }}, [&] { r = MessageBox(nullptr, "Sure?", "Q", MB_YESNO | MB_ICONQUESTION); });
  EXPECT_EQ(r, IDYES);
  WithSteps({[&] { Key(VK_ESCAPE); }}, [&] { r = MessageBox(nullptr, "Sure?", "Q", MB_YESNO); });
  EXPECT_EQ(r, IDNO);
  WithSteps({[&] { Key(VK_ESCAPE); }}, [&] { r = MessageBox(nullptr, "x", "Q", MB_YESNOCANCEL); });
  EXPECT_EQ(r, IDCANCEL);
  WithSteps({[&] { Key(VK_RETURN); }}, [&] { r = MessageBox(nullptr, "x", "Q", MB_OKCANCEL | MB_DEFBUTTON2); });
  EXPECT_EQ(r, IDCANCEL);
  // A close request on an OK-only box answers IDOK.
  WithSteps({[&] { InjectCloseRequest(Screen->ActiveForm()->Handle()); }},
            [&] { r = MessageBox(nullptr, "x", "Q", MB_OK); });
  EXPECT_EQ(r, IDOK);

  // Captions come from the table the translations fill.
  SetMsgDlgCaption(mdcYes, "&Sí");
  SetMsgDlgCaption(mdcWarning, "Aviso");
  std::string yes, title;
  WithSteps({[&] {
               TCustomForm* f = Screen->ActiveForm();
               title = f->Caption();
               yes = static_cast<TButton*>(f->FindComponent("Yes"))->Caption();
               Click(static_cast<TControl*>(f->FindComponent("No")), 5, 5);
             }},
            [&] { r = MessageDlg("Go?", mtWarning, TMsgDlgButtons{mbYes, mbNo}); });
  EXPECT_EQ(r, mrNo);
  EXPECT_EQ(yes, "&Sí");
  EXPECT_EQ(title, "Aviso");
  SetMsgDlgCaption(mdcYes, "&Yes");
  SetMsgDlgCaption(mdcWarning, "Warning");
  EXPECT_EQ(MsgDlgCaption(mdcNoToAll), "N&o to All");
  EXPECT_EQ(MsgDlgCaption(mdcHelp), "&Help");
}

// The dialogs' titles and buttons are resource strings: a loader put in
// front of the resource strings sees and replaces every one a dialog shows.
TEST_F(FormsTest, MessageDialogCaptionsPassThroughTheResourceStringLoader) {
  // Static, so the loader, which captures nothing, can still record into it.
  static std::vector<std::string> loaded;
  loaded.clear();
  SetResStringLoader([](const std::string& Text) {
    loaded.push_back(Text);
    return "<" + Text + ">";
  });
  TForm* f = CreateMessageDialog("Go?", mtConfirmation, TMsgDlgButtons{mbYes, mbNo, mbHelp}, mbYes);
  // The loader is removed right after the dialog is created; the captions checked afterwards were
  // fetched at creation.
  SetResStringLoader(nullptr);
  EXPECT_EQ(f->Caption(), "<Confirm>");
  EXPECT_EQ(static_cast<TButton*>(f->FindComponent("Yes"))->Caption(), "<&Yes>");
  EXPECT_EQ(static_cast<TButton*>(f->FindComponent("No"))->Caption(), "<&No>");
  EXPECT_EQ(static_cast<TButton*>(f->FindComponent("Help"))->Caption(), "<&Help>");
  EXPECT_EQ(loaded, (std::vector<std::string>{"Confirm", "&Yes", "&No", "&Help"}));
  f->Free();
  EXPECT_EQ(MsgDlgCaption(mdcConfirm), "Confirm") << "without a loader the plain text";
}

// A control that moves its hint and counts the requests.
class THinted : public TBox {
 public:
  using TBox::TBox;
  // Counts the CM_HINTSHOW requests, to show when the hint text is asked for again.
  int Requests = 0;

 protected:
  // Appends "!" to show that the hint window shows the changed text. The 20×20 cursor rectangle is
  // the area in which moving keeps the hint shown.
  void CMHintShow(TMessage& Message) override {
    ++Requests;
    auto* info = reinterpret_cast<THintInfo*>(Message.LParam);
    info->HintStr += "!";
    info->CursorRect = Rect(0, 0, 20, 20);
  }
};

TEST_F(FormsTest, HintsShowAfterThePauseAndHide) {
  auto* form = new TForm(Application);
  form->SetClientSize(200, 100);
  auto* box = new THinted(form, form);
  box->SetBounds(10, 10, 50, 50);
  // The part before the bar is shown in the hint window, and the part after it becomes
  // Application->Hint.
  box->SetHint("Short|Long text");
  box->SetShowHint(true);
  auto* plain = new TBox(form, form);
  plain->SetBounds(100, 10, 50, 50);
  plain->SetHint("Other");
  plain->SetShowHint(false);
  int hints = 0;
  Application->OnHint = [&](TObject*) { ++hints; };
  form->Show();
  Pump();
  MoveTo(box, 5, 5);
  EXPECT_EQ(Application->Hint(), "Long text");
  EXPECT_EQ(hints, 1);
  EXPECT_TRUE(Application->HintWindow() == nullptr || !Application->HintWindow()->IsHintShowing());
  // 499 ms is not yet enough; 2 ms more (501 in all) passes the pause, and the hint shows
  // "Short!".
  HeadlessAdvanceClock(499);
  Pump();
  EXPECT_TRUE(Application->HintWindow() == nullptr || !Application->HintWindow()->IsHintShowing());
  HeadlessAdvanceClock(2);
  Pump();
  ASSERT_NE(Application->HintWindow(), nullptr);
  EXPECT_TRUE(Application->HintWindow()->IsHintShowing());
  EXPECT_EQ(Application->HintWindow()->Caption(), "Short!");
  EXPECT_EQ(Application->HintWindow()->Color(), clInfoBk);
  EXPECT_EQ(box->Requests, 1);
  // Inside the cursor rectangle the hint stays; outside it is asked again.
  MoveTo(box, 15, 15);
  EXPECT_TRUE(Application->HintWindow()->IsHintShowing());
  // (30,30) lies outside the 20×20 cursor rectangle, so the hint hides and the control is asked
  // again.
  MoveTo(box, 30, 30);
  EXPECT_FALSE(Application->HintWindow()->IsHintShowing());
  HeadlessAdvanceClock(60);  // the short pause after a hint was showing
  Pump();
  EXPECT_TRUE(Application->HintWindow()->IsHintShowing());
  EXPECT_EQ(box->Requests, 2);
  HeadlessAdvanceClock(2500);  // hide pause
  Pump();
  EXPECT_FALSE(Application->HintWindow()->IsHintShowing());
  // A control without ShowHint shows none but still names its long hint.
  MoveTo(plain, 5, 5);
  EXPECT_EQ(Application->Hint(), "Other");
  HeadlessAdvanceClock(1000);
  Pump();
  EXPECT_FALSE(Application->HintWindow()->IsHintShowing());
  // A key press cancels a showing hint.
  MoveTo(box, 5, 5);
  // 600 ms passes the 500 ms pause, so the hint shows before the key press cancels it.
  HeadlessAdvanceClock(600);
  Pump();
  EXPECT_TRUE(Application->HintWindow()->IsHintShowing());
  Key('A');
  EXPECT_FALSE(Application->HintWindow()->IsHintShowing());
  form->Free();
}

TEST_F(FormsTest, TimersFollowTheInjectedClock) {
  auto* t = new TTimer(Application);
  int ticks = 0;
  t->SetInterval(100);
  t->OnTimer = [&](TObject*) { ++ticks; };
  // Example: interval 100 gives no tick at 99 ms, one at 100 ms, and three more over the next 300
  // ms.
  t->UpdateTimer();
  HeadlessAdvanceClock(99);
  Pump();
  EXPECT_EQ(ticks, 0);
  HeadlessAdvanceClock(1);
  Pump();
  EXPECT_EQ(ticks, 1);
  for (int i = 0; i < 3; ++i) {
    HeadlessAdvanceClock(100);
    Pump();
  }
  EXPECT_EQ(ticks, 4);
  t->SetEnabled(false);
  HeadlessAdvanceClock(500);
  Pump();
  EXPECT_EQ(ticks, 4);
  t->SetEnabled(true);
  // Re-enabled with interval 250, the timer ticks once after 250 ms; after Free no further ticks
  // arrive.
  t->SetInterval(250);
  HeadlessAdvanceClock(250);
  Pump();
  EXPECT_EQ(ticks, 5);
  // A timer without handler is a plain flag.
  auto* flag = new TTimer(Application);
  flag->SetEnabled(false);
  EXPECT_FALSE(flag->Enabled());
  t->Free();
  HeadlessAdvanceClock(1000);
  Pump();
  EXPECT_EQ(ticks, 5);
}

TEST_F(FormsTest, ActionsDriveTheirControls) {
  auto* form = new TForm(Application);
  auto* list = new TActionList(form);
  auto* act = new TAction(form);
  list->AddAction(act);
  act->SetCaption("Open");
  act->SetHint("Open a file");
  int executed = 0;
  act->OnExecute = [&](TObject*) { ++executed; };
  bool canOpen = true;
  act->OnUpdate = [&](TObject* s) { static_cast<TAction*>(s)->SetEnabled(canOpen); };
  auto* b1 = new TButton(form);
  b1->SetParent(form);
  b1->SetAction(act);
  auto* b2 = new TButton(form);
  b2->SetParent(form);
  b2->SetLeft(100);
  b2->SetAction(act);
  EXPECT_EQ(b1->Caption(), "Open");
  EXPECT_EQ(b2->Hint(), "Open a file");
  act->SetCaption("Open...");
  EXPECT_EQ(b1->Caption(), "Open...");
  // Setting the button's own caption unlinks it from the action's caption, so later action
  // captions reach b1 only.
  b2->SetCaption("Mine");  // no longer linked
  act->SetCaption("Load");
  EXPECT_EQ(b1->Caption(), "Load");
  EXPECT_EQ(b2->Caption(), "Mine");

  form->Show();
  Pump();
  Click(b1, 5, 5);
  EXPECT_EQ(executed, 1);
  EXPECT_EQ(act->ActionComponent(), nullptr);
  // The idle update runs OnUpdate and the controls follow.
  canOpen = false;
  // HandleMessage with no steps lets the idle action update run OnUpdate. The action and b1 become
  // disabled, and Execute then returns false.
  WithSteps({}, [&] { Application->HandleMessage(); });
  EXPECT_FALSE(act->Enabled());
  EXPECT_FALSE(b1->Enabled());
  EXPECT_FALSE(act->Execute());
  // Freeing the action leaves the controls as they are.
  act->Free();
  EXPECT_EQ(b1->Action(), nullptr);
  EXPECT_EQ(list->ActionCount(), 0);
  EXPECT_EQ(b1->Caption(), "Load");
  form->Free();
}

TEST_F(FormsTest, CheckedActionsOfAGroupExcludeEachOther) {
  auto* a = new TAction(Application);
  auto* b = new TAction(Application);
  a->SetGroupIndex(1);
  b->SetGroupIndex(1);
  b->SetAutoCheck(true);
  a->SetChecked(true);
  // With no OnExecute, Execute returns false, yet AutoCheck still checks b, and the shared group
  // index unchecks a.
  EXPECT_TRUE(b->Execute() == false);  // no OnExecute
  EXPECT_TRUE(b->Checked());
  EXPECT_FALSE(a->Checked());
}

TEST_F(FormsTest, StayOnTopAndWindowStateAndActivationEvents) {
  auto* main = new TForm(Application);
  main->Show();
  auto* tool = new TForm(Application);
  tool->SetBorderStyle(bsToolWindow);
  tool->SetFormStyle(fsStayOnTop);
  tool->Show();
  // fsStayOnTop sets WS_EX_TOPMOST and bsToolWindow sets WS_EX_TOOLWINDOW on the window.
  EXPECT_TRUE(GetWindowLong(tool->Handle(), GWL_EXSTYLE) & WS_EX_TOPMOST);
  EXPECT_TRUE(GetWindowLong(tool->Handle(), GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
  std::vector<std::string> log;
  main->OnActivate = [&](TObject*) { log.push_back("main on"); };
  main->OnDeactivate = [&](TObject*) { log.push_back("main off"); };
  tool->OnActivate = [&](TObject*) { log.push_back("tool on"); };
  tool->OnDeactivate = [&](TObject*) { log.push_back("tool off"); };
  main->SetFocus();
  Pump();
  tool->SetFocus();
  Pump();
  // The tool form, shown last, was active, so focusing the main form first deactivates it. Through
  // all this the stay-on-top form remains the topmost window.
  EXPECT_EQ((std::vector<std::string>{"tool off", "main on", "main off", "tool on"}), log);
  EXPECT_EQ(GetTopWindow(nullptr), tool->Handle());
  main->SetWindowState(wsMaximized);
  EXPECT_EQ(main->WindowState(), wsMaximized);
  EXPECT_EQ(main->Width(), Screen->WorkAreaRect().Width());
  main->SetWindowState(wsNormal);
  EXPECT_EQ(main->WindowState(), wsNormal);

  // Application activation events.
  int on = 0, off = 0;
  Application->OnActivate = [&](TObject*) { ++on; };
  Application->OnDeactivate = [&](TObject*) { ++off; };
  InjectAppActivation(false);
  Pump();
  InjectAppActivation(true);
  Pump();
  EXPECT_EQ(off, 1);
  EXPECT_EQ(on, 1);
}

TEST_F(FormsTest, PositionsPlaceTheFormOnFirstShow) {
  HeadlessSetScreenSize(1000, 800);
  TForm* main = nullptr;
  Application->CreateForm(main);
  main->SetBounds(100, 100, 400, 300);
  main->Show();
  auto* owned = new TForm(main);
  owned->SetBounds(0, 0, 200, 100);
  owned->SetPosition(poOwnerFormCenter);
  // Example: the main form at (100,100), 400×300, has its centre at (300,250). A 200×100 form
  // centred there is placed at (200,200).
  owned->Show();
  EXPECT_EQ(owned->BoundsRect(), Bounds(200, 200, 200, 100));
  auto* centred = new TForm(Application);
  centred->SetBounds(0, 0, 200, 100);
  centred->SetPosition(poScreenCenter);
  centred->Show();
  TRect work = Screen->WorkAreaRect();
  EXPECT_EQ(centred->Left(), work.Left + (work.Width() - 200) / 2);
  EXPECT_EQ(centred->Top(), work.Top + (work.Height() - 100) / 2);
  // Placed once: a later showing keeps where the user left it.
  centred->Hide();
  centred->SetLeft(10);
  // A form is placed only on its first showing; later showings keep the set Left.
  centred->Show();
  EXPECT_EQ(centred->Left(), 10);
  auto* designed = new TForm(Application);
  designed->SetBounds(33, 44, 100, 100);
  designed->Show();
  EXPECT_EQ(designed->BoundsRect(), Bounds(33, 44, 100, 100));
  // Too large for the screen: the title bar stays on it.
  auto* big = new TForm(Application);
  big->SetBounds(0, 0, 2000, 100);
  big->SetPosition(poMainFormCenter);
  big->Show();
  // A form 2000 wide on a 1000-wide screen cannot be centred; its left edge stays at the work
  // area's left.
  EXPECT_EQ(big->Left(), work.Left);
}

TEST_F(FormsTest, OnShowHintMayChangeOrRefuseTheHint) {
  auto* form = new TForm(Application);
  form->SetClientSize(200, 100);
  auto* box = new TBox(form, form);
  box->SetBounds(10, 10, 50, 50);
  box->SetHint("Tip");
  box->SetShowHint(true);
  bool refuse = false;
  Application->OnShowHint = [&](std::string& s, bool& can, THintInfo& info) {
    EXPECT_EQ(info.HintControl, box);
    // CursorPos is given relative to the hint control, so (5,5) inside the box reads X = 5.
    EXPECT_EQ(info.CursorPos.X, 5);
    s = "Changed";
    can = !refuse;
  };
  form->Show();
  MoveTo(box, 5, 5);
  HeadlessAdvanceClock(500);
  Pump();
  ASSERT_NE(Application->HintWindow(), nullptr);
  EXPECT_EQ(Application->HintWindow()->Caption(), "Changed");
  Application->CancelHint();
  refuse = true;
  // Moving away and back starts a new hint request, which OnShowHint now refuses.
  MoveTo(form, 150, 80);
  MoveTo(box, 5, 5);
  HeadlessAdvanceClock(500);
  Pump();
  EXPECT_FALSE(Application->HintWindow()->IsHintShowing());
  form->Free();
}

TEST_F(FormsTest, MainWindowHookSeesTheApplicationsMessages) {
  std::vector<UINT> seen;
  int id = Application->HookMainWindow([&](TMessage& m) {
    seen.push_back(m.Msg);
    if (m.Msg == WM_USER + 5) {
      m.Result = 7;
      return true;
    }
    return false;
  });
  // A hook that returns true with Result 7 makes SendMessage return 7. After UnhookMainWindow, the
  // message reaches no hook and returns 0.
  EXPECT_EQ(SendMessage(Application->Handle(), WM_USER + 5, 0, 0), 7);
  Application->UnhookMainWindow(id);
  EXPECT_EQ(SendMessage(Application->Handle(), WM_USER + 5, 0, 0), 0);
  EXPECT_EQ(std::count(seen.begin(), seen.end(), WM_USER + 5), 1);
}

TEST_F(FormsTest, HooksTakeKeysBeforeTheFocusedControlAndKeyboardMenuCommands) {
  auto* form = new TForm(Application);
  auto* box = new TBox(form, form);
  box->SetTabStop(true);
  std::vector<std::string> keys;
  box->OnKeyDown = [&](TObject*, uint16_t& k, TShiftState) { keys.push_back("box " + std::to_string(k)); };
  form->Show();
  box->SetFocus();
  Key('A');  // no hook: the control has it
  int id = Application->HookMainWindow([&](TMessage& m) {
    if (m.Msg == CM_APPKEYDOWN) {
      keys.push_back("app " + std::to_string(m.WParam));
      // A Result of 1 takes the key away from the control. 'S' is taken, while 'B' is refused and
      // then goes to the box.
      m.Result = m.WParam == 'S' ? 1 : 0;
      return true;
    }
    if (m.Msg == CM_APPSYSCOMMAND) {
      // LParam points at the original WM_SYSCOMMAND message; its LParam holds the menu key, 'f' =
      // 102.
      auto* sys = reinterpret_cast<TMessage*>(m.LParam);
      keys.push_back("sys " + std::to_string(sys->LParam));
      m.Result = sys->LParam == 'f' ? 1 : 0;
      return true;
    }
    return false;
  });
  Key('S');  // taken by the hook
  Key('B');  // offered, refused, then the control's
  SendMessage(form->Handle(), WM_SYSCOMMAND, SC_KEYMENU, 'f');
  // SC_RESTORE is not a keyboard-menu command, so the hook is not offered it.
  SendMessage(form->Handle(), WM_SYSCOMMAND, SC_RESTORE, 0);  // not a keyboard-menu command: not offered
  Application->UnhookMainWindow(id);
  Key('S');
  EXPECT_EQ((std::vector<std::string>{"box 65", "app 83", "app 66", "box 66", "sys 102", "box 83"}), keys);
  form->Free();
}

TEST_F(FormsTest, ReleaseFreesAfterQueuedMessages) {
  auto* form = new TForm(Application);
  bool destroyed = false;
  form->OnDestroy = [&](TObject*) { destroyed = true; };
  form->Show();
  // Release only queues the destruction: the form still exists until Pump processes the pending
  // messages.
  form->Release();
  EXPECT_FALSE(destroyed);
  Pump();
  EXPECT_TRUE(destroyed);
  EXPECT_EQ(Screen->FormCount(), 0);
}

}  // namespace
