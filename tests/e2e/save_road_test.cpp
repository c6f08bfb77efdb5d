// The save road as the user meets it: the save dialog's name box and type
// list after the Advanced button, and the window while the picture is
// written.
#include "tests/e2e/ProgramTestSupport.h"

#include "tests/support/Command.h"

namespace {

class SaveRoadTest : public ProgramTest {
 protected:
  // The save dialog in front and one of its controls.
  template <class T>
  static T* DialogControl(const char* Name) {
    TCustomForm* f = Screen->ActiveForm();
    return f ? dynamic_cast<T*>(f->FindComponent(Name)) : nullptr;
  }
};

}  // namespace

// Back from the parameter dialog of the Advanced button, the keys the user
// types go to the file name box, and the type list follows the name typed
// there, leaving the name as typed: the picture is saved under that name in
// the type it names, and the next save starts on that type.
TEST_F(SaveRoadTest, AfterTheAdvancedButtonTheTypedNameIsTheSavedOne) {
  const std::string photo = dir_ + "/pics/photo.png";
  if (!MakeImage(photo, "xc:#2050C0", "40x30")) GTEST_SKIP() << "ImageMagick is not installed";
  StartProgram();
  frmMain->OpenImage(photo);
  ASSERT_TRUE(frmMain->btnSave->Enabled());
  bool nameBoxFocused = false;
  std::string typeShown, nextType;
  WithSteps({[this] {
               ASSERT_NO_FATAL_FAILURE(TypeSaveName("copy.jpg"));
               TButton* advanced = frmMain->SaveImagoDialog1->AdvancedButton;
               ASSERT_TRUE(advanced->Enabled());
               QueueClickAt(advanced, advanced->Width() / 2, advanced->Height() / 2);
             },
             [this] {
               auto* form = dynamic_cast<TfIOPreviews*>(Screen->ActiveForm());
               ASSERT_NE(form, nullptr) << "the Advanced button opened no parameter dialog";
               ClickCentre(form->Button1);
             },
             [&] {
               auto* edit = DialogControl<TEdit>("FileNameEdit");
               ASSERT_NE(edit, nullptr) << "no save dialog in front";
               nameBoxFocused = edit->Focused();
               // The user types over the name without touching the mouse.
               PressWith(VK_CONTROL, 'A');
               Type("final.v2.png");
               HeadlessAdvanceClock(200);
               Pump();
               typeShown = DialogControl<TComboBox>("TypeCombo")->Text();
               PressKey(VK_RETURN);
             }},
            [&] { ClickItem(frmMain->btnSave); });
  EXPECT_TRUE(nameBoxFocused) << "the keys went elsewhere than the name box";
  EXPECT_NE(typeShown.find("*.png"), std::string::npos) << typeShown;
  EXPECT_EQ(FolderEntries(dir_ + "/pics"), (std::vector<std::string>{"final.v2.png", "photo.png"}));
  EXPECT_EQ(test_command::Capture("/usr/bin/identify -format %m '" + dir_ + "/pics/final.v2.png'"), "PNG");

  WithSteps({[&] {
              nextType = DialogControl<TComboBox>("TypeCombo")->Text();
              PressKey(VK_ESCAPE);
            }},
            [&] { ClickItem(frmMain->btnSave); });
  EXPECT_NE(nextType.find("*.png"), std::string::npos) << nextType;
}
