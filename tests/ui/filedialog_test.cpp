// The open and save dialogs: typed paths, clicks, filters, the options and
// the hook and template contract.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "FrameworkTestSupport.h"
#include "tests/support/EnvironmentScope.h"
#include "ui/FileDialog.h"
#include "ui/TButton.h"
#include "ui/TComboBox.h"
#include "ui/TEdit.h"
#include "ui/TLabel.h"
#include "ui/TListView.h"
#include "ui/TPanel.h"

namespace fs = std::filesystem;

namespace {

// Each test gets a fresh temporary folder with the same files: a.jpg and B.JPG, which differ in
// letter case; c.png; notes.txt; a dot-prefixed .hidden.jpg; and the folders sub and Zeta, holding
// d.jpg and e.tif. The tests compare list contents against these exact names and their order.
class FileDialogTest : public FrameworkTest {
 protected:
  void SetUp() override {
    FrameworkTest::SetUp();
    // mkdtemp replaces the trailing XXXXXX in place, so the template must be a writable array and
    // not a literal. If it fails, the fatal ASSERT returns from SetUp, dir_ stays empty, and the
    // test body does not run.
    char tmpl[] = "/tmp/nobrivo-fdlg-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    // .hidden.jpg matches *.jpg but starts with a dot, so the listings must leave it out. B.JPG
    // must still match *.jpg, which shows that mask matching ignores letter case.
    for (const char* f : {"a.jpg", "B.JPG", "c.png", "notes.txt", ".hidden.jpg"}) Touch(dir_ + "/" + f);
    fs::create_directory(dir_ + "/sub");
    fs::create_directory(dir_ + "/Zeta");
    Touch(dir_ + "/sub/d.jpg");
    Touch(dir_ + "/sub/e.tif");
  }
  void TearDown() override {
    // The error_code overload keeps remove_all from throwing, so a failed cleanup cannot stop the
    // base TearDown from running.
    std::error_code ec;
    fs::remove_all(dir_, ec);
    FrameworkTest::TearDown();
  }
  // The temporary ofstream writes one byte and closes at the end of the statement, so the file
  // exists on disk before the next line runs.
  static void Touch(const std::string& p) { std::ofstream(p) << "x"; }

  // The dialog form and its named controls (while it runs).
  TCustomForm* Dialog() { return Screen->ActiveForm(); }
  // Part returns null when no form is active, when the name is unknown, or when the component has
  // another type. The tests rely on a null result to see that a message box has replaced the
  // dialog as the active form.
  template <class T>
  T* Part(const char* name) {
    TCustomForm* f = Dialog();
    return f ? dynamic_cast<T*>(f->FindComponent(name)) : nullptr;
  }
  // Type injects one character message per byte and pumps once at the end, so the edit's text is
  // up to date before the step reads it.
  void Type(const std::string& s) {
    for (char c : s) InjectChar(uint8_t(c));
    Pump();
  }
  // Tap moves the headless clock forward before each click, so a tap is never joined with an
  // earlier click. DoubleTap sends its second press and release without that advance, and that is
  // what makes it a double click.
  void Tap(TControl* c, int32_t x, int32_t y) {
    HeadlessAdvanceClock(1000);
    Click(c, x, y);
  }
  void DoubleTap(TControl* c, int32_t x, int32_t y) {
    Tap(c, x, y);
    InjectMouseButton(VK_LBUTTON, true);
    InjectMouseButton(VK_LBUTTON, false);
    Pump();
  }
  // TapItem matches the caption exactly, scrolls the item into view and clicks a few pixels inside
  // its rectangle. If no item has that caption, it records a non-fatal failure and clicks nothing,
  // so the test goes on and later checks show the effect.
  void TapItem(TListView* lv, const std::string& caption, bool twice = false) {
    for (int32_t i = 0; i < lv->Items()->Count(); ++i)
      if (lv->Items()->Item(i)->Caption() == caption) {
        lv->Items()->Item(i)->MakeVisible(false);
        TRect r = lv->ItemRect(i);
        if (twice) DoubleTap(lv, r.Left + 6, r.Top + 3);
        else Tap(lv, r.Left + 6, r.Top + 3);
        return;
      }
    ADD_FAILURE() << "no item " << caption;
  }
  // The texts of the active form's labels (a message box's question).
  std::string LabelTexts() {
    std::string t;
    TCustomForm* f = Dialog();
    for (int32_t i = 0; f && i < f->ComponentCount(); ++i)
      if (auto* l = dynamic_cast<TLabel*>(f->Components(i))) t += l->Caption();
    return t;
  }
  // Captions keeps the list's own order, so comparing with a vector also checks how the dialog
  // sorted the items.
  static std::vector<std::string> Captions(TListView* lv) {
    std::vector<std::string> v;
    for (int32_t i = 0; i < lv->Items()->Count(); ++i) v.push_back(lv->Items()->Item(i)->Caption());
    return v;
  }

  std::string dir_;
};

// ParseFileFilter reads alternating description and mask fields; an entry without a mask is
// dropped, which is why "odd" gives nothing.
TEST(FileFilter, ParseAndMatch) {
  auto e = ParseFileFilter("Images (*.jpg;*.png)|*.jpg;*.png|All files (*.*)|*.*");
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].first, "Images (*.jpg;*.png)");
  EXPECT_EQ(e[0].second, "*.jpg;*.png");
  EXPECT_EQ(e[1].second, "*.*");
  // Zero bytes separate as well, a double zero ends the list.
  std::string z("A\0*.a\0B\0*.b\0\0C\0*.c\0", 20);
  // The 20-byte string holds A|*.a and B|*.b, then a double zero; C and *.c come after it and are
  // not counted, so the size is 2.
  EXPECT_EQ(ParseFileFilter(z).size(), 2u);
  EXPECT_TRUE(ParseFileFilter("").empty());
  EXPECT_TRUE(ParseFileFilter("odd").empty());
  // Masks are separated by semicolons and ignore letter case. *.* also matches a name without a
  // dot such as README, ? stands for one character, and an empty mask matches nothing.
  EXPECT_TRUE(MatchesFileMask("photo.JPG", "*.tif;*.jpg"));
  EXPECT_FALSE(MatchesFileMask("photo.jpeg", "*.tif;*.jpg"));
  EXPECT_TRUE(MatchesFileMask("README", "*.*"));
  EXPECT_TRUE(MatchesFileMask("x1.bmp", "x?.bmp"));
  EXPECT_FALSE(MatchesFileMask("x1.bmp", ""));
}

TEST_F(FileDialogTest, TypedPathAndEnter) {
  OPENFILENAME ofn;
  ofn.lpstrFilter = "JPEG (*.jpg)|*.jpg|All (*.*)|*.*";
  ofn.nFilterIndex = 1;
  ofn.lpstrInitialDir = dir_ + "/";
  // OFN_FILEMUSTEXIST is what makes missing.jpg be refused. OFN_ENABLEHOOK makes the dialog call
  // lpfnHook.
  ofn.Flags = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY | OFN_ENABLEHOOK;
  std::vector<std::string> seen;
  std::string atFileOk;
  // The hook runs in a child window of the dialog: WM_INITDIALOG carries the record's address in
  // lp, and every WM_NOTIFY names the parent frame as its sender. Pushing to seen records the
  // order of the notifications.
  ofn.lpfnHook = [&](HWND hdlg, UINT msg, WPARAM, LPARAM lp) -> uintptr_t {
    if (msg == WM_INITDIALOG) {
      EXPECT_EQ(reinterpret_cast<OPENFILENAME*>(lp), &ofn);
      seen.push_back("init");
    }
    if (msg == WM_NOTIFY) {
      auto* n = reinterpret_cast<OFNOTIFY*>(lp);
      EXPECT_EQ(n->hdr.hwndFrom, GetParent(hdlg));
      switch (n->hdr.code) {
        case CDN_INITDONE: seen.push_back("initdone"); break;
        case CDN_FOLDERCHANGE: seen.push_back("folder " + CommDlg_OpenSave_GetFolderPath(GetParent(hdlg))); break;
        case CDN_SELCHANGE: seen.push_back("sel"); break;
        case CDN_FILEOK:
          seen.push_back("fileok");
          // At CDN_FILEOK the record already holds the chosen path; it is compared with the final
          // result after the call returns.
          atFileOk = n->lpOFN->lpstrFile;
          break;
      }
    }
    return 0;
  };
  bool ok = false;
  // The listed steps drive the dialog that GetOpenFileName shows, one step at a time.
  WithSteps({[&] {
               ASSERT_NE(Dialog(), nullptr);
               EXPECT_EQ(Dialog()->Caption(), "Open");
               auto* files = Part<TListView>("FileList");
               auto* folders = Part<TListView>("FolderList");
               // Only the filter's files, hidden ones left out; folders apart.
               EXPECT_EQ(Captions(files), (std::vector<std::string>{"a.jpg", "B.JPG"}));
               // The order a.jpg, B.JPG and .., sub, Zeta is a case-insensitive sort: in a
               // case-sensitive sort Zeta would come before sub and B.JPG before a.jpg.
               EXPECT_EQ(Captions(folders), (std::vector<std::string>{"..", "sub", "Zeta"}));
               EXPECT_TRUE(Part<TEdit>("FileNameEdit")->Focused());
             },
             // A folder typed with Enter is entered.
             [&] {
               // Typing the name of a folder and pressing Enter opens that folder. The filter
               // *.jpg hides e.tif there, the name box is cleared, and a second CDN_FOLDERCHANGE
               // is sent.
               Type("sub");
               Key(VK_RETURN);
               EXPECT_EQ(Captions(Part<TListView>("FileList")), (std::vector<std::string>{"d.jpg"}));
               EXPECT_EQ(Part<TEdit>("FileNameEdit")->Text(), "");
             },
             // A missing file is refused with a message (answered by Enter).
             [&] {
               Type("missing.jpg");
               // Plain press and release events; the next step expects a message box, not the
               // dialog, to be the active form.
               InjectKey(VK_RETURN, true);
               InjectKey(VK_RETURN, false);
             },
             [&] {
               // The message box is up; its OK button answers.
               EXPECT_EQ(Dialog()->FindComponent("FileList"), nullptr);
               Key(VK_RETURN);
             },
             [&] {
               auto* e = Part<TEdit>("FileNameEdit");
               ASSERT_NE(e, nullptr);
               // An absolute path overrides the current folder (sub) and the *.jpg filter, so
               // c.png in dir_ is accepted.
               e->SetText(dir_ + "/c.png");
               e->SetFocus();
               Key(VK_RETURN);
             }},
            [&] { ok = GetOpenFileName(&ofn); });
  EXPECT_TRUE(ok);
  EXPECT_EQ(ofn.lpstrFile, dir_ + "/c.png");
  EXPECT_EQ(atFileOk, ofn.lpstrFile);
  // nFileOffset is the index of the name, dir_.size()+1 here, and nFileExtension is the index just
  // after the dot, two characters further on.
  EXPECT_EQ(ofn.lpstrFile.substr(ofn.nFileOffset), "c.png");
  EXPECT_EQ(ofn.lpstrFile.substr(ofn.nFileExtension), "png");
  EXPECT_EQ(ofn.lpstrFileTitle, "c.png");
  EXPECT_EQ(ofn.nFilterIndex, 1u);
  // There is no "sel" entry because no list item was picked. There is no CDN_FILEOK for
  // missing.jpg: the existence check refused it before the hook was asked. The last folder change
  // is to sub, even though the file taken lies in dir_.
  EXPECT_EQ(seen, (std::vector<std::string>{"init", "initdone", "folder " + dir_, "folder " + dir_ + "/sub",
                                            "fileok"}));
}

TEST_F(FileDialogTest, ClicksWithTemplateAndNotifications) {
  TFileDialogTemplate tpl;
  tpl.Width = 600;
  tpl.Height = 320;
  // The placeholder is 400 wide, narrower than the standard controls. The dialog widens it and
  // widens the template by the same amount, which the first step checks.
  tpl.Placeholder = Rect(0, 0, 400, 200);  // smaller than the standard controls: it grows
  OPENFILENAME ofn;
  ofn.lpstrFilter = "Common|*.jpg;*.png|TIFF|*.tif;*.tiff|All|*.*";
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = dir_ + "/a.jpg";
  ofn.lpstrTitle = "Pick";
  // OFN_ENABLETEMPLATE places lpTemplate's area inside the dialog. The hook's window is that
  // template area, and its parent is the dialog frame.
  ofn.Flags = OFN_ENABLEHOOK | OFN_ENABLETEMPLATE | OFN_HIDEREADONLY;
  ofn.lpTemplate = &tpl;
  HWND frame = nullptr, templ = nullptr;
  TPanel* preview = nullptr;
  TRect placeholder;
  std::vector<std::string> seen;
  // refuse-- > 0 is true once (1 > 0) and false afterwards (0 > 0). So only the first CDN_FILEOK
  // is refused, and the second accepts.
  int refuse = 1;
  ofn.lpfnHook = [&](HWND hdlg, UINT msg, WPARAM, LPARAM lp) -> uintptr_t {
    if (msg == WM_INITDIALOG) {
      templ = hdlg;
      frame = GetParent(hdlg);
      // The caller's panel goes beside the placeholder, on the template.
      TWinControl* t = TWinControl::FindControl(hdlg);
      EXPECT_NE(t, nullptr);
      // The panel is owned by Application, not by the dialog, so it is still valid after the call
      // and is freed at the end of the test.
      preview = new TPanel(Application);
      preview->SetName("PicturePanel");
      preview->SetParent(t);
      return 0;
    }
    if (msg != WM_NOTIFY) return 0;
    auto* n = reinterpret_cast<OFNOTIFY*>(lp);
    switch (n->hdr.code) {
      case CDN_INITDONE: {
        HWND ph = nullptr;
        // stc32 is the placeholder's control ID. The callback returns false once ph is set, which
        // stops the enumeration.
        EnumChildWindows(hdlg, [&](HWND w) {
          if (GetDlgCtrlID(w) == stc32) ph = w;
          return ph == nullptr;
        });
        EXPECT_EQ(TWinControl::FindControl(ph), TWinControl::FindControl(frame)->FindComponent("Placeholder"));
        EXPECT_NE(ph, nullptr);
        GetWindowRect(ph, placeholder);
        TPoint tl = placeholder.TopLeft(), br = placeholder.BottomRight();
        // The placeholder's screen rectangle is converted into the template's client coordinates,
        // so the preview can start at its right edge and fill the template to its right side.
        ScreenToClient(hdlg, tl);
        ScreenToClient(hdlg, br);
        placeholder = Rect(tl.X, tl.Y, br.X, br.Y);
        TRect client;
        GetClientRect(hdlg, client);
        preview->SetBounds(placeholder.Right, placeholder.Top, client.Right - placeholder.Right,
                           placeholder.Height());
        seen.push_back("initdone");
        break;
      }
      case CDN_SELCHANGE: seen.push_back("sel " + CommDlg_OpenSave_GetFilePath(frame)); break;
      case CDN_FOLDERCHANGE: seen.push_back("folder " + CommDlg_OpenSave_GetFolderPath(frame)); break;
      case CDN_TYPECHANGE:
        seen.push_back("type " + std::to_string(n->lpOFN->nFilterIndex));
        // The default extension set here is the one "newname" receives later, which gives
        // sub/newname.tif.
        CommDlg_OpenSave_SetDefExt(frame, "tif");
        break;
      case CDN_FILEOK:
        seen.push_back("fileok " + n->lpOFN->lpstrFile);
        if (refuse-- > 0) return 1;
        break;
    }
    return 0;
  };
  bool ok = false;
  WithSteps({[&] {
               ASSERT_NE(Dialog(), nullptr);
               EXPECT_EQ(Dialog()->Caption(), "Pick");
               EXPECT_EQ(Part<TEdit>("FileNameEdit")->Text(), "a.jpg");
               // The placeholder grew to the standard controls; the template by as much.
               EXPECT_GE(placeholder.Width(), 400);
               // The places bar lies left of the template.
               EXPECT_EQ(Dialog()->ClientWidth(),
                         Part<TPanel>("PlacesBar")->Width() + 600 + placeholder.Width() - 400);
               EXPECT_EQ(preview->Left(), placeholder.Right);
               EXPECT_EQ(preview->Width(), 600 - 400);
               EXPECT_TRUE(preview->Showing());
               EXPECT_EQ(Captions(Part<TListView>("FileList")),
                         (std::vector<std::string>{"a.jpg", "B.JPG", "c.png"}));
             },
             [&] { TapItem(Part<TListView>("FolderList"), "sub", true); },
             [&] { TapItem(Part<TListView>("FileList"), "d.jpg"); },
             [&] {
               EXPECT_EQ(Part<TEdit>("FileNameEdit")->Text(), "d.jpg");
               // Choose the second type with the keyboard in the type box.
               auto* combo = Part<TComboBox>("TypeCombo");
               combo->SetFocus();
               // Down moves to the second filter, TIFF. The hook sees nFilterIndex 2 at
               // CDN_TYPECHANGE, and the list shows only e.tif.
               Key(VK_DOWN);
               EXPECT_EQ(Captions(Part<TListView>("FileList")), (std::vector<std::string>{"e.tif"}));
             },
             [&] { TapItem(Part<TListView>("FileList"), "e.tif"); },
             [&] {
               auto* okb = Part<TButton>("OkButton");
               Tap(okb, 10, 10);  // refused by the hook: stays open
               // The hook returned 1 at CDN_FILEOK, so the dialog keeps running with no modal
               // result.
               EXPECT_EQ(Dialog()->ModalResult(), mrNone);
             },
             [&] {
               auto* e = Part<TEdit>("FileNameEdit");
               // A save does not require the file to exist, so a new name with no extension is
               // accepted once "tif" is added.
               e->SetText("newname");  // takes the default extension set at the type change
               Tap(Part<TButton>("OkButton"), 10, 10);
             }},
            [&] { ok = GetSaveFileName(&ofn); });
  EXPECT_TRUE(ok);
  EXPECT_EQ(ofn.lpstrFile, dir_ + "/sub/newname.tif");
  EXPECT_EQ(ofn.nFilterIndex, 2u);
  // Only one "type" entry appears, so the first filter, set from the record, sends no
  // CDN_TYPECHANGE. The refused e.tif still reaches the hook before newname.
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "initdone", "folder " + dir_, "folder " + dir_ + "/sub", "sel " + dir_ + "/sub/d.jpg",
                      "type 2", "sel " + dir_ + "/sub/e.tif", "fileok " + dir_ + "/sub/e.tif",
                      "fileok " + dir_ + "/sub/newname.tif"}));
  preview->Free();
}

// The dialog adds lpstrDefExt to the typed "a", giving a.jpg, which exists. The answer No returns
// to the dialog; Enter asks again, and Yes accepts.
TEST_F(FileDialogTest, OverwritePromptMultiSelectAndCancel) {
  // Save over an existing file: No keeps the dialog, Yes accepts.
  OPENFILENAME save;
  save.lpstrInitialDir = dir_;
  save.lpstrFilter = "All|*.*";
  save.lpstrDefExt = "jpg";
  save.Flags = OFN_OVERWRITEPROMPT;
  bool ok = false;
  WithSteps({[&] {
               Type("a");
               Key(VK_RETURN);  // a.jpg exists: the question comes
             },
             [&] { Key('N'); },  // No
             [&] {
               EXPECT_NE(Part<TEdit>("FileNameEdit"), nullptr);
               Key(VK_RETURN);
             },
             [&] { Key('Y'); }},
            [&] { ok = GetSaveFileName(&save); });
  EXPECT_TRUE(ok);
  EXPECT_EQ(save.lpstrFile, dir_ + "/a.jpg");
  // The flag stays clear because the name's extension equals lpstrDefExt.
  EXPECT_FALSE(save.Flags & OFN_EXTENSIONDIFFERENT);

  // Several files: the folder, then the names, each ending in a zero byte.
  OPENFILENAME multi;
  multi.lpstrInitialDir = dir_;
  multi.lpstrFilter = "Pictures|*.jpg;*.png";
  multi.Flags = OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST;
  WithSteps({[&] {
               auto* files = Part<TListView>("FileList");
               TapItem(files, "a.jpg");
               InjectKey(VK_CONTROL, true);
               TapItem(files, "c.png");
               // Holding Ctrl adds c.png to the selection. The name box then shows each name in
               // double quotes, separated by a blank.
               InjectKey(VK_CONTROL, false);
               Pump();
               EXPECT_EQ(Part<TEdit>("FileNameEdit")->Text(), "\"a.jpg\" \"c.png\"");
             },
             [&] { Key(VK_RETURN); }},
            [&] { ok = GetOpenFileName(&multi); });
  EXPECT_TRUE(ok);
  // 13 bytes: zero, "a.jpg", zero, "c.png", zero. The folder comes first, and nFileOffset =
  // dir_.size()+1 points to the first name.
  EXPECT_EQ(multi.lpstrFile, dir_ + std::string("\0a.jpg\0c.png\0", 13));
  EXPECT_EQ(multi.nFileOffset, dir_.size() + 1);

  // Escape cancels; the record keeps what it had.
  OPENFILENAME cancel;
  cancel.lpstrFile = "keep.me";
  // Escape returns false with CDERR_NONE, which tells a cancel apart from an error, and lpstrFile
  // keeps its earlier value.
  WithSteps({[&] { Key(VK_ESCAPE); }}, [&] { ok = GetOpenFileName(&cancel); });
  EXPECT_FALSE(ok);
  EXPECT_EQ(CommDlgExtendedError(), DWORD(CDERR_NONE));
  EXPECT_EQ(cancel.lpstrFile, "keep.me");

  // A record of the wrong size is refused at once.
  OPENFILENAME bad;
  // The size check fails before any dialog opens, so no steps are needed.
  bad.lStructSize = 12;
  EXPECT_FALSE(GetOpenFileName(&bad));
  EXPECT_EQ(CommDlgExtendedError(), DWORD(CDERR_STRUCTSIZE));
}

TEST_F(FileDialogTest, WildcardBecomesTheFilterAndShowsReadOnlyBox) {
  OPENFILENAME ofn;
  ofn.lpstrInitialDir = dir_;
  ofn.lpstrFilter = "Text|*.txt";
  bool ok = false;
  WithSteps({[&] {
               // Enter in the folder list opens the selected folder.
               auto* folders = Part<TListView>("FolderList");
               TapItem(folders, "sub");
               Key(VK_RETURN);
               // CommDlg_OpenSave_GetFolderPath reads the dialog's current folder through the
               // dialog frame's handle.
               EXPECT_EQ(CommDlg_OpenSave_GetFolderPath(Dialog()->Handle()), dir_ + "/sub");
               TapItem(Part<TListView>("FolderList"), "..");
               Key(VK_RETURN);
               EXPECT_EQ(CommDlg_OpenSave_GetFolderPath(Dialog()->Handle()), dir_);
               Part<TEdit>("FileNameEdit")->SetFocus();
               // The read-only box is there because this record does not set OFN_HIDEREADONLY.
               EXPECT_NE(Part<TControl>("ReadOnlyCheck"), nullptr);
               EXPECT_EQ(Captions(Part<TListView>("FileList")), (std::vector<std::string>{"notes.txt"}));
               // A typed mask with Enter does not choose a file: it replaces the filter, and the
               // list changes from notes.txt to c.png.
               Type("*.png");
               Key(VK_RETURN);
               EXPECT_EQ(Captions(Part<TListView>("FileList")), (std::vector<std::string>{"c.png"}));
               Part<TEdit>("FileNameEdit")->SetText("../" + fs::path(dir_).filename().string() + "/notes.txt");
               Key(VK_SPACE);  // nothing: the edit has the focus, a blank is typed
               // The .. step is resolved, so the result is dir_/notes.txt.
               Part<TEdit>("FileNameEdit")->SetText(dir_ + "/sub/../notes.txt");
               Key(VK_RETURN);
             }},
            [&] { ok = GetOpenFileName(&ofn); });
  EXPECT_TRUE(ok);
  EXPECT_EQ(ofn.lpstrFile, dir_ + "/notes.txt");
}

// A pipe named like a picture is neither listed nor taken, when opening or
// saving: opening it would wait for a writer.
TEST_F(FileDialogTest, PipeIsNotOfferedOrTaken) {
  // mode 0600 creates the pipe; its name matches *.jpg, yet the first step expects the list to
  // hold only the two regular jpg files.
  ASSERT_EQ(::mkfifo((dir_ + "/pipe.jpg").c_str(), 0600), 0);
  for (bool save : {false, true}) {
    OPENFILENAME ofn;
    ofn.lpstrInitialDir = dir_;
    ofn.lpstrFilter = "JPEG|*.jpg";
    // Opening and saving each take their own checks, existence and overwrite, so the pipe is tried
    // both ways.
    ofn.Flags = OFN_HIDEREADONLY | (save ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST);
    std::string message;
    // ok starts true, so EXPECT_FALSE shows that the call itself returned false after the Escape.
    bool ok = true;
    WithSteps({[&] {
                 EXPECT_EQ(Captions(Part<TListView>("FileList")), (std::vector<std::string>{"a.jpg", "B.JPG"}));
                 Type("pipe.jpg");
                 Key(VK_RETURN);
               },
               [&] {
                 // The refusal text is read from the message box's labels before Enter closes the
                 // box; Escape then cancels the dialog.
                 message = LabelTexts();
                 Key(VK_RETURN);
               },
               [&] { Key(VK_ESCAPE); }},
              [&] { ok = save ? GetSaveFileName(&ofn) : GetOpenFileName(&ofn); });
    EXPECT_FALSE(ok) << save;
    EXPECT_NE(message.find("not a regular file"), std::string::npos) << message;
  }
}

// Names holding '*' or '?' that exist are taken as names, typed or picked
// from the list; other such texts stay filter masks.
TEST_F(FileDialogTest, ExistingNamesWithMaskCharactersAreTaken) {
  // Each name is created before its two runs and removed after them, so the next name's list does
  // not contain it.
  for (const char* name : {"*star.jpg", "q?.jpg", "[x].jpg"}) {
    Touch(dir_ + "/" + name);
    for (bool picked : {false, true}) {
      OPENFILENAME ofn;
      ofn.lpstrInitialDir = dir_;
      ofn.lpstrFilter = "JPEG|*.jpg";
      ofn.Flags = OFN_HIDEREADONLY | OFN_FILEMUSTEXIST;
      bool ok = false;
      WithSteps({[&] {
                   // In both ways the name box ends up holding the bare name. Enter must accept it
                   // as an existing file instead of applying it as a filter.
                   if (picked) TapItem(Part<TListView>("FileList"), name);
                   else Type(name);
                   EXPECT_EQ(Part<TEdit>("FileNameEdit")->Text(), name);
                   Key(VK_RETURN);
                 }},
                [&] { ok = GetOpenFileName(&ofn); });
      EXPECT_TRUE(ok) << name;
      EXPECT_EQ(ofn.lpstrFile, dir_ + "/" + name);
    }
    fs::remove(dir_ + "/" + name);
  }
}

// Blanks around a name are part of it when the name so exists; otherwise
// they are dropped.
TEST_F(FileDialogTest, BlanksBelongToExistingNames) {
  // " c.png" and "c.png " sit beside c.png, so keeping or dropping the blanks chooses a different
  // file.
  for (const char* n : {" c.png", "c.png "}) Touch(dir_ + "/" + n);
  const struct {
    const char* text;
    bool picked;
    const char* chosen;
  } cases[] = {{" c.png", true, " c.png"},
               {"c.png ", true, "c.png "},
               {" c.png", false, " c.png"},
               {"  a.jpg  ", false, "a.jpg"}};
  for (const auto& c : cases) {
    OPENFILENAME ofn;
    ofn.lpstrInitialDir = dir_;
    ofn.lpstrFilter = "All|*.*";
    ofn.Flags = OFN_HIDEREADONLY | OFN_FILEMUSTEXIST;
    std::string current;
    bool ok = false;
    WithSteps({[&] {
                 if (c.picked) TapItem(Part<TListView>("FileList"), c.text);
                 else Part<TEdit>("FileNameEdit")->SetText(c.text);
                 // The path is read before Enter, so the choice between keeping and trimming
                 // blanks already shows in CommDlg_OpenSave_GetFilePath.
                 current = CommDlg_OpenSave_GetFilePath(Dialog()->Handle());
                 Key(VK_RETURN);
               }},
              [&] { ok = GetOpenFileName(&ofn); });
    EXPECT_TRUE(ok) << c.text;
    EXPECT_EQ(current, dir_ + "/" + c.chosen) << c.text;
    EXPECT_EQ(ofn.lpstrFile, dir_ + "/" + c.chosen) << c.text;
  }
}

// A double quote is part of a name: the current path and the result keep
// it whole, alone or among several names picked from the list.
TEST_F(FileDialogTest, QuotesInNamesPickedFromTheList) {
  // The name holds a blank and double quotes, the characters the multi-select name box uses to
  // separate names.
  const std::string q = "x \"y\".jpg";
  Touch(dir_ + "/" + q);
  const struct {
    bool multi;
    std::vector<std::string> picks;
    std::string result;
  } cases[] = {{false, {q}, dir_ + "/" + q},
               {true, {q}, dir_ + "/" + q},
               {true, {"a.jpg", q}, dir_ + std::string(1, '\0') + "a.jpg" + std::string(1, '\0') + q + '\0'}};
  for (const auto& c : cases) {
    OPENFILENAME ofn;
    ofn.lpstrInitialDir = dir_;
    ofn.lpstrFilter = "JPEG|*.jpg";
    ofn.Flags = OFN_HIDEREADONLY | OFN_FILEMUSTEXIST | (c.multi ? DWORD{OFN_ALLOWMULTISELECT} : DWORD{0});
    std::string current;
    bool ok = false;
    WithSteps({[&] {
                 auto* files = Part<TListView>("FileList");
                 TapItem(files, c.picks[0]);
                 InjectKey(VK_CONTROL, true);
                 for (size_t i = 1; i < c.picks.size(); ++i) TapItem(files, c.picks[i]);
                 InjectKey(VK_CONTROL, false);
                 Pump();
                 current = CommDlg_OpenSave_GetFilePath(Dialog()->Handle());
                 Key(VK_RETURN);
               }},
              [&] { ok = GetOpenFileName(&ofn); });
    EXPECT_TRUE(ok) << c.picks.size();
    // With two picks, the current path is still the first pick's full path.
    EXPECT_EQ(current, dir_ + "/" + c.picks[0]);
    EXPECT_EQ(ofn.lpstrFile, c.result);
  }
}

// Several typed names: those outside the folder keep their full path.
TEST_F(FileDialogTest, MultiSelectKeepsTheFoldersOfTypedNames) {
  OPENFILENAME ofn;
  ofn.lpstrInitialDir = dir_;
  ofn.lpstrFilter = "All|*.*";
  ofn.Flags = OFN_HIDEREADONLY | OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST;
  bool ok = false;
  WithSteps({[&] {
               // One name is relative with a subfolder, one is bare and one is absolute. After the
               // folder, the result holds the first and last as full paths and the bare one as
               // just its name.
               Part<TEdit>("FileNameEdit")->SetText("\"sub/d.jpg\" \"a.jpg\" \"" + dir_ + "/sub/e.tif\"");
               Key(VK_RETURN);
             }},
            [&] { ok = GetOpenFileName(&ofn); });
  EXPECT_TRUE(ok);
  const std::string z(1, '\0');
  EXPECT_EQ(ofn.lpstrFile, dir_ + z + dir_ + "/sub/d.jpg" + z + "a.jpg" + z + dir_ + "/sub/e.tif" + z);
}

// Saving a name typed without extension: the default extension is added
// even when the bare name exists, and the question names the file written.
TEST_F(FileDialogTest, SaveAddsTheDefaultExtensionToAnExistingBareName) {
  // A bare file "a" exists, but the save still adds jpg. The one question asked is about a.jpg.
  Touch(dir_ + "/a");
  OPENFILENAME save;
  save.lpstrInitialDir = dir_;
  save.lpstrFilter = "All|*.*";
  save.lpstrDefExt = "jpg";
  save.Flags = OFN_OVERWRITEPROMPT;
  std::vector<std::string> questions;
  const auto yes = [&] {
    questions.push_back(LabelTexts());
    Key('Y');
  };
  bool ok = false;
  WithSteps({[&] {
               Type("a");
               Key(VK_RETURN);
             },
             yes, yes},
            [&] { ok = GetSaveFileName(&save); });
  EXPECT_TRUE(ok);
  EXPECT_EQ(save.lpstrFile, dir_ + "/a.jpg");
  ASSERT_EQ(questions.size(), 1u);
  // rfind with position 0 checks that the question starts with the text.
  EXPECT_EQ(questions[0].rfind("a.jpg already exists", 0), 0u) << questions[0];
}

}  // namespace

// The places bar lists the user's folders that exist and the root; a press
// lists that folder. The caller can turn the bar off.
TEST_F(FileDialogTest, PlacesBarListsTheUsersFolders) {
  // HOME points at the temporary folder, so the bar's Home and Pictures buttons come from it. sub
  // and Zeta give no buttons.
  test_env::TEnvironmentScope env{"HOME"};
  fs::create_directory(dir_ + "/Pictures");
  Touch(dir_ + "/Pictures/p.jpg");
  setenv("HOME", dir_.c_str(), 1);
  OPENFILENAME ofn;
  ofn.lpstrFilter = "JPEG (*.jpg)|*.jpg";
  ofn.lpstrInitialDir = dir_ + "/sub";
  ofn.Flags = OFN_HIDEREADONLY;
  std::vector<std::string> buttons;
  std::vector<std::string> listed;
  WithSteps({[&] {
               auto* bar = Part<TPanel>("PlacesBar");
               ASSERT_NE(bar, nullptr);
               EXPECT_EQ(bar->Left(), 0);
               EXPECT_GE(Part<TListView>("FolderList")->Left(), bar->Width());
               for (int32_t i = 0; i < bar->ControlCount(); ++i)
                 buttons.push_back(static_cast<TButton*>(bar->Controls(i))->Caption());
               // The dialog starts in sub; pressing Pictures lists that folder's p.jpg.
               Tap(Part<TButton>("PlacePictures"), 10, 10);
               listed = Captions(Part<TListView>("FileList"));
             },
             [&] { Key(VK_ESCAPE); }},
            [&] { GetOpenFileName(&ofn); });
  EXPECT_EQ(buttons, (std::vector<std::string>{"Home", "Pictures", "Computer"}));
  EXPECT_EQ(listed, (std::vector<std::string>{"p.jpg"}));

  // With OFN_EX_NOPLACESBAR there is no PlacesBar, and the folder list moves close to the left
  // edge.
  ofn.FlagsEx = OFN_EX_NOPLACESBAR;
  bool bar_shown = true;
  int32_t folders_left = -1;
  WithSteps({[&] {
               bar_shown = Part<TPanel>("PlacesBar") != nullptr;
               folders_left = Part<TListView>("FolderList")->Left();
             },
             [&] { Key(VK_ESCAPE); }},
            [&] { GetOpenFileName(&ofn); });
  EXPECT_FALSE(bar_shown);
  EXPECT_LT(folders_left, 20);
}

// With OFN_SHOWHELP the dialog offers Help: its button and F1 tell the hook
// (CDN_HELP) and send the owner the common dialogs' help message with the
// record; without the flag there is no Help button and F1 does nothing.
TEST_F(FileDialogTest, HelpButtonAndF1AskTheOwnerForHelp) {
  const UINT helpMessage = RegisterWindowMessage(HELPMSGSTRING);
  // Registered message numbers start at 0xC000, and a name in any letter case gets the same
  // number.
  ASSERT_GE(helpMessage, 0xC000u);
  EXPECT_EQ(RegisterWindowMessage("COMMDLG_HELP"), helpMessage) << "names are known in any letter case";
  EXPECT_NE(RegisterWindowMessage("another name"), helpMessage);
  for (const bool offered : {true, false}) {
    OPENFILENAME ofn;
    ofn.lpstrInitialDir = dir_;
    ofn.hwndOwner = Application->Handle();
    // decltype(OFN_SHOWHELP){} is a zero of the flag's own type, so both branches of the ?: have
    // one type.
    ofn.Flags = OFN_ENABLEHOOK | (offered ? OFN_SHOWHELP : decltype(OFN_SHOWHELP){});
    std::vector<std::string> heard;
    ofn.lpfnHook = [&](HWND, UINT msg, WPARAM, LPARAM lp) -> uintptr_t {
      if (msg == WM_NOTIFY && reinterpret_cast<const OFNOTIFY*>(lp)->hdr.code == CDN_HELP) heard.push_back("hook");
      return 0;
    };
    // The main window hook marks the help message as handled. It tells apart a message that
    // carries the record's address from one that does not.
    const int32_t hook = Application->HookMainWindow([&](TMessage& m) {
      if (m.Msg != helpMessage) return false;
      heard.push_back(m.LParam == LPARAM(&ofn) ? "owner" : "owner without the record");
      return true;
    });
    WithSteps({[&] {
                auto* help = Part<TButton>("HelpButton");
                ASSERT_EQ(help != nullptr, offered);
                if (help) {
                  ASSERT_TRUE(help->Showing());
                  Tap(help, help->Width() / 2, help->Height() / 2);
                }
                // F1 with the focus in the name box.
                Key(VK_F1);
                Key(VK_ESCAPE);
              }},
              [&] { GetOpenFileName(&ofn); });
    Application->UnhookMainWindow(hook);
    // When Help is offered, the button and then F1 each give "hook" then "owner". Without
    // OFN_SHOWHELP, neither reaches the hook or the owner.
    EXPECT_EQ(heard, offered ? (std::vector<std::string>{"hook", "owner", "hook", "owner"}) : std::vector<std::string>{})
        << offered;
  }
}
