// The main window's roads with odd folders, odd files and events that arrive
// while a road runs.
#include "tests/e2e/ProgramTestSupport.h"

#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

#include "crypto/TCipherManager.h"
#include "crypto/THashManager.h"
#include "imaging/io/IEReadLimits.h"
#include "imaging/io/TImagoIO.h"
#include "imaging/io/formats/JPEG.h"
#include "imaging/model/TIEBitmap.h"
#include "platform/Input.h"
#include "platform/Registry.h"
#include "platform/Text.h"
#include "rtl/FileOpenHook.h"
#include "tests/support/FileFaults.h"
#include "toolbar/TTBKItem.h"
#include "ui/TListView.h"

TEST_F(ProgramTest, AFolderOfThousandsOfEntriesIsListedInOneBatch) {
  const std::string many = dir_ + "/pics/many";
  fs::create_directory(many);
  constexpr int kFiles = 3000;
  for (int i = 0; i < kFiles; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/f%04d.%s", i, i % 2 ? "jpg" : "txt");
    std::ofstream(many + name) << "x";
  }
  StartProgram();
  // Each notification of a single item means a layout of the whole list.
  int changes = 0;
  frmMain->lvDirs->OnChange = [&](TObject*, TListItem*, TItemChange) { ++changes; };
  frmMain->BrowseFolder(many);
  TListItems* items = frmMain->lvDirs->Items();
  ASSERT_EQ(items->Count(), kFiles + 1);
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(items->Item(0)->Caption(), "..");
  EXPECT_EQ(items->Item(1)->Caption(), "f0000.txt");
  EXPECT_EQ(items->Item(1)->ImageIndex(), 86);
  EXPECT_EQ(items->Item(kFiles)->Caption(), "f2999.jpg");
  EXPECT_EQ(items->Item(kFiles)->ImageIndex(), 116);
  // The list takes single changes again afterwards.
  items->Item(1)->SetCaption("renamed");
  EXPECT_EQ(changes, 1);
}

TEST_F(ProgramTest, AnArrowKeyDuringALoadDoesNotStartASecondLoad) {
  if (!StartOnTwoPictures(dir_ + "/pics")) GTEST_SKIP() << "ImageMagick is not installed";
  ASSERT_EQ(frmMain->lvDirs->Items()->Item(1)->Caption(), "a.jpg");
  frmMain->lvDirs->SetItemIndex(1);
  frmMain->Imago1->SetFocus();
  // The key arrives while the double-clicked file loads: the load lets the
  // message loop run once, and the key is ignored there.
  InjectKey(VK_RIGHT, true);
  InjectKey(VK_RIGHT, false);
  frmMain->lvDirsDblClick(frmMain->lvDirs);
  EXPECT_EQ(frmMain->Caption(), "Nobrivo 1.40 - [a.jpg]");
  EXPECT_EQ(frmMain->lvDirs->ItemIndex(), 1);
  EXPECT_EQ(Status(1), "W: 64") << "the view shows the file the title names";
  EXPECT_FALSE(frmMain->Timer1->Enabled());
  // Afterwards the keys step as before.
  InjectKey(VK_RIGHT, true);
  InjectKey(VK_RIGHT, false);
  Pump();
  EXPECT_EQ(frmMain->Caption(), "Nobrivo 1.40 - [b.png]");
  EXPECT_EQ(Status(1), "W: 10");
}

TEST_F(ProgramTest, TheDecryptStepReadsOnlyFilesAReaderCouldTake) {
  const std::string pics = dir_ + "/pics";
  // A huge sparse file that no image reader takes (a film, say): stepping onto
  // it with the remembered pass phrase must not read it into memory.
  const std::string film = pics + "/film.mkv";
  { std::ofstream(film) << "x"; }
  std::error_code ec;
  fs::resize_file(film, uint64_t(1) << 40, ec);
  if (ec) fs::resize_file(film, uint64_t(16) << 30, ec);
  if (ec) GTEST_SKIP() << "this file system holds no large sparse file";
  StartProgram();
  frmMain->cbPassWordMain->SetChecked(true);
  frmMain->edPassword->SetText("phrase");
  WithSteps({[] { frmPassword->TBKButton2->Click(); }}, [&] { frmMain->OpenImage(film); });
  EXPECT_EQ(frmMain->Caption(), "Nobrivo 1.40");
  EXPECT_FALSE(frmMain->btnSave->Enabled());

  // A missing file is told, whatever its extension, and no phrase is asked.
  EXPECT_EQ(MessageAfter({}, [&] { frmMain->OpenImage(pics + "/gone.mkv"); }),
            "The file \"gone.mkv\" cannot be opened: there is no file of that name in the folder " + pics + ".");
  EXPECT_EQ(FolderEntries(pics), (std::vector<std::string>{"film.mkv"}));
}

namespace {

// Peak resident memory since the last reset, in bytes.
int64_t PeakResident() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atoll(line.c_str() + 6) * 1024;
  return -1;
}

}  // namespace

TEST_F(ProgramTest, AHugeFileThatDecryptsToNoPictureIsNotReadWhole) {
  // 4 GB of nothing under a picture's name: it fails as a picture, then as
  // an encrypted one, without being read into memory on the way.
  const std::string big = dir_ + "/pics/huge.bmp";
  { std::ofstream(big) << "x"; }
  std::error_code ec;
  fs::resize_file(big, uint64_t(4) << 30, ec);
  if (ec) GTEST_SKIP() << "this file system holds no large sparse file";
  StartProgram();
  std::ofstream("/proc/self/clear_refs") << "5";
  const int64_t before = PeakResident();
  const std::string shown = MessageAfter({AnswerPassword(0, "some phrase")}, [&] { frmMain->OpenImage(big); });
  EXPECT_EQ(shown, "Clave incorrecta, no se puede cargar la imagen");
  EXPECT_EQ(frmMain->Caption(), "Nobrivo 1.40");
  EXPECT_LT(PeakResident() - before, int64_t{256} << 20);
}

TEST_F(ProgramTest, AHugeEncryptedPictureStillOpensWithTheRightPhrase) {
  // Above the size whose header is decrypted first: the header decrypts as
  // it does within the whole file, for ciphers of 12- and 8-byte blocks, and
  // the whole file after it as if the header had not been decrypted, for a
  // stream cipher too, whose state a coding moves on.
  const std::string plain = dir_ + "/plain.bmp";
  if (!MakeImage(plain, "gradient:red-blue", "2400x2400")) GTEST_SKIP() << "ImageMagick is not installed";
  ASSERT_GT(fs::file_size(plain), uint64_t{16} << 20);
  StartProgram();
  const std::pair<int32_t, const char*> ciphers[] = {{0, "3Way"}, {1, "Blowfish"}, {21, "RC4"}};
  for (const auto& [index, name] : ciphers) {
    const std::string secret = dir_ + "/pics/secret.bmp";
    {
      THashManager hash(nullptr);
      TCipherManager cipher(nullptr);
      cipher.SetHashManager(&hash);
      cipher.SetAlgorithm(name);
      cipher.InitKey("open sesame", nullptr);
      cipher.EncodeFile(plain, secret);
      cipher.SetHashManager(nullptr);
    }
    frmMain->btnClear->Click();
    WithSteps({AnswerPassword(index, "open sesame")}, [&] { frmMain->OpenImage(secret); });
    EXPECT_EQ(frmMain->Caption(), "Nobrivo 1.40 - [secret.bmp]") << name;
  }
}

namespace {

// A BMP header claiming 30000 x 30000 in 24 bits, padded with zeros to 48 KB
// and encrypted under Blowfish and Phrase: what a huge encrypted picture
// begins with.
std::string EncryptedBMPHeader(const std::string& Dir, const std::string& Phrase) {
  std::vector<uint8_t> head(48 * 1024, 0);
  auto put = [&](size_t at, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) head[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  head[0] = 'B';
  head[1] = 'M';
  put(2, 54 + 30000u * 30000u * 3u, 4);
  put(10, 54, 4);
  put(14, 40, 4);
  put(18, 30000, 4);
  put(22, 30000, 4);
  put(26, 1, 2);
  put(28, 24, 2);
  const std::string plain = Dir + "/head.plain", secret = Dir + "/head.secret";
  std::ofstream(plain, std::ios::binary).write(reinterpret_cast<const char*>(head.data()),
                                               static_cast<std::streamsize>(head.size()));
  THashManager hash(nullptr);
  TCipherManager cipher(nullptr);
  cipher.SetHashManager(&hash);
  cipher.SetAlgorithm("Blowfish");
  cipher.InitKey(Phrase, nullptr);
  cipher.EncodeFile(plain, secret);
  cipher.SetHashManager(nullptr);
  fs::remove(plain);
  return secret;
}

}  // namespace

TEST_F(ProgramTest, AFileLargerThanTheFreeMemoryIsRefusedBeforeAnyPhraseIsAsked) {
  const int64_t memory = AvailablePhysicalMemory();
  if (memory <= 0) GTEST_SKIP() << "the free memory is not known here";
  const std::string big = dir_ + "/pics/huge.bmp";
  { std::ofstream(big) << "x"; }
  std::error_code ec;
  fs::resize_file(big, static_cast<uint64_t>(memory) * 2 + (uint64_t{1} << 30), ec);
  if (ec) GTEST_SKIP() << "this file system holds no large sparse file";
  StartProgram();
  TIELoadOutcome opened;
  const std::string shown = MessageAfter({}, [&] { opened = frmMain->OpenImage(big); });
  // The plain read found no format; the window's own message says why no
  // phrase is asked: the file's size in MB, then the free memory's.
  EXPECT_EQ(opened.Verdict, TIELoadVerdict::NotOfFormat);
  std::string pattern;
  for (const char* c = kTooLargeToDecryptText; *c; ++c) {
    if (c[0] == '%' && c[1] == 'd') {
      pattern += "([0-9]+)";
      ++c;
    } else {
      if (std::strchr(".^$|()[]{}*+?\\", *c)) pattern += '\\';
      pattern += *c;
    }
  }
  std::smatch numbers;
  ASSERT_TRUE(std::regex_match(shown, numbers, std::regex(pattern))) << shown;
  EXPECT_EQ(std::stoll(numbers[1]), (static_cast<int64_t>(fs::file_size(big)) + (1 << 20) - 1) >> 20);
  EXPECT_EQ(frmMain->Caption(), "Nobrivo 1.40");
}

TEST_F(ProgramTest, EscapeGivesUpTheDecryptionOfAHugeFileWithoutAWord) {
  // 4 GB whose first 48 KB decrypt into a picture's header: the header
  // check lets it through, and decrypting the rest would take minutes.
  const std::string big = dir_ + "/pics/huge.bmp";
  fs::rename(EncryptedBMPHeader(dir_, "open sesame"), big);
  std::error_code ec;
  fs::resize_file(big, uint64_t(4) << 30, ec);
  if (ec) GTEST_SKIP() << "this file system holds no large sparse file";
  if (AvailablePhysicalMemory() < (int64_t{5} << 30)) GTEST_SKIP() << "too little free memory to decrypt 4 GB";
  StartProgram();
  std::ofstream("/proc/self/clear_refs") << "5";
  const int64_t before = PeakResident();
  const auto start = std::chrono::steady_clock::now();
  TIELoadOutcome opened;
  WithSteps({[&] {
              AnswerPassword(1, "open sesame")();
              // Pressed while the decryption runs: it lets the window answer.
              InjectKey(VK_ESCAPE, true);
              InjectKey(VK_ESCAPE, false);
            }},
            [&] { opened = frmMain->OpenImage(big); });
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(opened.Verdict, TIELoadVerdict::GivenUp) << "the decryption ran and was given up";
  EXPECT_EQ(frmMain->Caption(), "Nobrivo 1.40");
  EXPECT_FALSE(frmMain->btnSave->Enabled());
  // Not a speed goal: the whole file would take minutes.
  EXPECT_LT(seconds, 30);
  EXPECT_LT(PeakResident() - before, int64_t{256} << 20);
  // The next file opens as usual.
  const std::string plain = dir_ + "/pics/plain.bmp";
  if (!MakeImage(plain)) return;
  frmMain->OpenImage(plain);
  EXPECT_EQ(frmMain->Caption(), "Nobrivo 1.40 - [plain.bmp]");
}

TEST_F(ProgramTest, ADamagedPictureAsksOnceForAPhraseThenSaysWhy) {
  // A picture cut short in its pixels, and bytes that show no format (as an
  // encrypted file's mostly do). Either may be encrypted, so both ask for a
  // phrase, once; cancelled, the first shows the rows before the cut, named
  // in the title, and says why the rest is not there; the second ends
  // without a word.
  const std::string plain = dir_ + "/plain.bmp";
  if (!MakeImage(plain, "gradient:red-blue", "64x48")) GTEST_SKIP() << "ImageMagick is not installed";
  const std::string cut = dir_ + "/pics/cut.bmp", noise = dir_ + "/pics/noise.bmp";
  fs::copy_file(plain, cut);
  fs::resize_file(cut, fs::file_size(plain) / 2);
  MakeNoiseFile(noise);
  StartProgram();
  const TDamagedOpen seen = OpenDamaged([&] { frmMain->OpenImage(cut); });
  EXPECT_TRUE(seen.asked);
  const std::string damaged = "The file \"cut.bmp\" is damaged: the 23 of its picture's 48 rows read before the "
                              "damage was found are shown.\n";
  EXPECT_EQ(seen.shown.rfind(damaged, 0), 0u) << seen.shown;
  const TIEReason cut_short = IECommonReason(TIECommonReason::DataEndsBeforeLastRow);
  EXPECT_EQ(frmMain->Imago1->GetIO()->LoadOutcome().Reason, cut_short);
  EXPECT_TRUE(seen.shown.ends_with(IEReasonText(cut_short))) << seen.shown;
  EXPECT_EQ(frmMain->Caption(), "Nobrivo 1.40 - [cut.bmp]");
  // A wrong phrase says so, and then what the plain read shows.
  const std::string shown = MessageAfter({AnswerPassword(21, "not it")}, [&] { frmMain->OpenImage(cut); });
  EXPECT_EQ(shown.rfind(std::string(kWrongPhraseText) + "\n\n" + damaged, 0), 0u) << shown;
  EXPECT_TRUE(shown.ends_with(IEReasonText(cut_short))) << shown;
  bool asked = false;
  WithSteps({[&] {
              asked = Screen->ActiveForm() == frmPassword;
              CloseActive(mrCancel);
            }},
            [&] { frmMain->OpenImage(noise); });
  EXPECT_TRUE(asked);
}

namespace {

// How often the stream layer opened each file since the count was reset.
std::mutex opens_lock;
std::map<std::string, int> opens;

void CountOpen(const std::string& FileName) {
  std::lock_guard<std::mutex> hold(opens_lock);
  ++opens[FileName];
}

int OpensOf(const std::string& FileName) {
  std::lock_guard<std::mutex> hold(opens_lock);
  return opens[FileName];
}

}  // namespace

// The open road opens its file once, however many reads it takes: the plain
// read, each pass phrase tried, and the plain read shown again after wrong
// phrases.
TEST_F(ProgramTest, AnOpenRoadOpensItsFileOnceWhateverItTries) {
  const std::string plain = dir_ + "/pics/plain.jpg";
  if (!MakeImage(plain, "plasma:fractal", "96x80")) GTEST_SKIP() << "ImageMagick is not installed";
  const std::string secret = dir_ + "/pics/secret.jpg", cut = dir_ + "/pics/cut.jpg";
  EncryptFile(plain, secret, "Blowfish", "open sesame");
  // Cut in its scan: the rows before the cut are read.
  fs::copy_file(plain, cut);
  fs::resize_file(cut, fs::file_size(plain) * 3 / 4);
  StartProgram();
  const auto closeMessage = [] { CloseActive(mrOk); };
  const struct {
    const char* what;
    std::string file;
    const char* defaultPhrase;  // the main window's phrase, tried first; none when null
    std::vector<std::function<void()>> steps;
    bool opened;
  } cases[] = {
      {"a plain picture", plain, nullptr, {}, true},
      {"the default phrase", secret, "open sesame", {}, true},
      {"the asked phrase after a wrong default one", secret, "not it", {AnswerPassword(1, "open sesame")}, true},
      {"a wrong asked phrase", secret, nullptr, {AnswerPassword(1, "not it"), closeMessage}, false},
      {"wrong phrases for a damaged picture, whose rows are shown again",
       cut,
       "not it",
       {AnswerPassword(1, "nor this"), closeMessage},
       false},
  };
  SetFileOpenHook(CountOpen);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    frmMain->btnClear->Click();
    frmMain->cbPassWordMain->SetChecked(c.defaultPhrase != nullptr);
    frmMain->cbCipher->SetItemIndex(1);
    frmMain->edPassword->SetText(c.defaultPhrase ? c.defaultPhrase : "");
    const int before = OpensOf(c.file);
    WithSteps(c.steps, [&] { frmMain->OpenImage(c.file); });
    EXPECT_EQ(OpensOf(c.file) - before, 1);
    EXPECT_EQ(frmMain->btnSave->Enabled(), c.opened);
  }
  SetFileOpenHook(nullptr);
  EXPECT_GT(frmMain->Imago1->GetIO()->ValidRows(), 0) << "the damaged picture's rows are shown again";
}

namespace {

// The picture a sound file holds, as the readers give it.
void LoadSound(const std::string& File, TIEBitmap& Into) {
  TOwned<TImagoIO> io(new TImagoIO(nullptr));
  io->LoadFromFile(File);
  ASSERT_FALSE(io->Aborted());
  Into.Assign(io->IEBitmap());
}

// The view shows some but not all of a damaged picture's Height rows, each
// as the sound picture has it (every Step-th column compared).
void ExpectTheRowsBeforeTheDamage(TIEBitmap& Sound, int32_t Height, int32_t Step) {
  const int32_t rows = frmMain->Imago1->GetIO()->ValidRows();
  EXPECT_GT(rows, 0);
  EXPECT_LT(rows, Height);
  TIEBitmap* shown = frmMain->Imago1->GetIEBitmap();
  ASSERT_EQ(shown->Width(), Sound.Width());
  for (int32_t y = 0; y < rows; ++y)
    for (int32_t x = 0; x < Sound.Width(); x += Step)
      ASSERT_EQ(shown->GetPixelRGB(x, y), Sound.GetPixelRGB(x, y)) << x << "," << y;
}

}  // namespace

// A GIF whose image data stop halfway: the program asks once for a pass
// phrase (the file might be encrypted), then says it is damaged and shows
// the rows before the damage as the sound file has them.
TEST_F(ProgramTest, AGifCutInItsImageDataSaysSoAndShowsTheRowsBeforeTheCut) {
  const std::string whole = dir_ + "/whole.gif";
  if (!MakeImage(whole, "gradient:red-blue", "64x48")) GTEST_SKIP() << "ImageMagick is not installed";
  std::ifstream in(whole, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  // The first sub-block of the image data (after the header, the colour
  // table and the image descriptor) cut to 40 bytes, then the end.
  size_t at = 13 + ((bytes[10] & 0x80) ? 3 * (2u << (bytes[10] & 7)) : 0);
  while (bytes[at] == 0x21) {
    at += 2;
    while (bytes[at] != 0) at += 1 + bytes[at];
    ++at;
  }
  ASSERT_EQ(bytes[at], 0x2C);
  const uint8_t flags = bytes[at + 9];
  at += 10 + ((flags & 0x80) ? 3 * (2u << (flags & 7)) : 0) + 1;
  ASSERT_GT(bytes[at], 40);
  std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<long>(at));
  cut.push_back(40);
  cut.insert(cut.end(), bytes.begin() + static_cast<long>(at + 1), bytes.begin() + static_cast<long>(at + 41));
  cut.insert(cut.end(), {0, 0x3B});
  const std::string damaged = dir_ + "/pics/cut.gif";
  std::ofstream(damaged, std::ios::binary).write(reinterpret_cast<const char*>(cut.data()),
                                                  static_cast<std::streamsize>(cut.size()));
  TIEBitmap sound;
  LoadSound(whole, sound);
  if (HasFatalFailure()) return;
  StartProgram();
  const TDamagedOpen seen = OpenDamaged([&] { frmMain->OpenImage(damaged); });
  EXPECT_TRUE(seen.asked);
  const TIEReason cut_short = IECommonReason(TIECommonReason::DataEndsBeforeLastRow);
  EXPECT_EQ(frmMain->Imago1->GetIO()->LoadOutcome().Reason, cut_short);
  EXPECT_TRUE(seen.shown.ends_with(IEReasonText(cut_short))) << seen.shown;
  ASSERT_EQ(sound.Width(), 64);
  ExpectTheRowsBeforeTheDamage(sound, 48, 7);
}

// A JPEG whose data stop before its last row (a download cut short), opened
// from the open button: after the one question for a pass phrase, the
// program says it is damaged and shows the rows before the cut as the sound
// file has them.
TEST_F(ProgramTest, AJpegCutShortSaysSoAndShowsTheRowsBeforeTheCut) {
  const std::string whole = dir_ + "/whole.jpg";
  if (!MakeImage(whole, "plasma:fractal", "96x80")) GTEST_SKIP() << "ImageMagick is not installed";
  std::ifstream in(whole, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  ASSERT_GT(bytes.size(), 3000u);
  const std::string damaged = dir_ + "/pics/cut.jpg";
  std::ofstream(damaged, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size() * 3 / 4));
  TIEBitmap sound;
  LoadSound(whole, sound);
  if (HasFatalFailure()) return;
  StartProgram();
  UseFileDialogs(damaged, damaged);
  const TDamagedOpen seen = OpenDamaged([&] { ClickItem(frmMain->btnLoad); });
  EXPECT_TRUE(seen.asked);
  const TIEReason cut_short = JPEGReason(TJpegReason::DataEndsBeforeLastRow);
  EXPECT_EQ(frmMain->Imago1->GetIO()->LoadOutcome().Reason, cut_short);
  EXPECT_EQ(seen.shown.rfind("The file \"cut.jpg\" is damaged", 0), 0u) << seen.shown;
  EXPECT_TRUE(seen.shown.ends_with(IEReasonText(cut_short))) << seen.shown;
  EXPECT_EQ(frmMain->Caption(), "Nobrivo 1.40 - [cut.jpg]") << "the title names the file whose rows are shown";
  ASSERT_EQ(sound.Width(), 96);
  ExpectTheRowsBeforeTheDamage(sound, 80, 5);
}

namespace {

// The passes of a progressive JPEG made by cjpeg from a picture
// ImageMagick draws (W x H), and where each one's coded data end; empty where
// either is not installed.
struct TPasses {
  std::vector<uint8_t> bytes;
  std::vector<size_t> ends;
};
TPasses ProgressiveJpeg(const std::string& Dir, int32_t W, int32_t H) {
  TPasses p;
  const std::string src = Dir + "/src.ppm", jpg = Dir + "/progressive.jpg";
  const std::string draw = "/usr/bin/convert -size " + std::to_string(W) + "x" + std::to_string(H) +
                           " plasma:fractal -seed 7 '" + src + "' 2>/dev/null && /usr/bin/cjpeg -progressive -outfile '" +
                           jpg + "' '" + src + "' 2>/dev/null";
  if (std::system(draw.c_str()) != 0) return p;
  std::ifstream in(jpg, std::ios::binary);
  p.bytes.assign(std::istreambuf_iterator<char>(in), {});
  const std::vector<uint8_t>& f = p.bytes;
  for (size_t i = 2; i + 3 < f.size();) {
    const size_t len = size_t{f[i + 2]} << 8 | f[i + 3];
    if (f[i + 1] != 0xDA) {
      i += 2 + len;
      continue;
    }
    i += 2 + len;
    while (i + 1 < f.size() && !(f[i] == 0xFF && f[i + 1] != 0 && !(f[i + 1] >= 0xD0 && f[i + 1] <= 0xD7))) ++i;
    p.ends.push_back(i);
  }
  return p;
}

void WriteBytes(const std::string& Path, const std::vector<uint8_t>& Bytes) {
  std::ofstream(Path, std::ios::binary)
      .write(reinterpret_cast<const char*>(Bytes.data()), static_cast<std::streamsize>(Bytes.size()));
}

}  // namespace

// An encoder may stop a progressive JPEG after any pass: such a file, its
// end marker after its first passes, opened from the open button, opens as
// any sound picture does, without a question or a message, named in the
// title, every pixel as djpeg shows the file.
TEST_F(ProgramTest, AProgressiveJpegOfItsFirstPassesOnlyOpensWithoutAWord) {
  const TPasses passes = ProgressiveJpeg(dir_, 96, 80);
  if (passes.ends.size() < 3 || std::system("test -x /usr/bin/djpeg") != 0)
    GTEST_SKIP() << "ImageMagick, cjpeg or djpeg is not installed";
  StartProgram();
  for (size_t k = 1; k <= passes.ends.size(); ++k) {
    SCOPED_TRACE(std::to_string(k) + " passes");
    std::vector<uint8_t> first(passes.bytes.begin(), passes.bytes.begin() + static_cast<long>(passes.ends[k - 1]));
    first.insert(first.end(), {0xFF, 0xD9});
    const std::string name = "first" + std::to_string(k) + ".jpg", file = dir_ + "/pics/" + name;
    WriteBytes(file, first);
    const std::string ref = dir_ + "/ref.ppm";
    ASSERT_EQ(std::system(("/usr/bin/djpeg -outfile '" + ref + "' '" + file + "' 2>/dev/null").c_str()), 0);
    TIEBitmap want;
    LoadSound(ref, want);
    UseFileDialogs(file, file);
    WithSteps({}, [&] { ClickItem(frmMain->btnLoad); });
    EXPECT_FALSE(frmMain->Imago1->GetIO()->Aborted()) << frmMain->Imago1->GetIO()->AbortReason();
    EXPECT_EQ(frmMain->Caption(), "Nobrivo 1.40 - [" + name + "]");
    TIEBitmap* shown = frmMain->Imago1->GetIEBitmap();
    ASSERT_EQ(shown->Width(), 96);
    ASSERT_EQ(shown->Height(), 80);
    for (int32_t y = 0; y < 80; ++y)
      for (int32_t x = 0; x < 96; ++x) ASSERT_EQ(shown->GetPixelRGB(x, y), want.GetPixelRGB(x, y)) << x << "," << y;
  }
}

// A progressive JPEG cut inside a later pass (its first passes whole): after
// the one question for a pass phrase the program says the picture lacks the
// detail from that pass on, and shows every row, as djpeg shows them,
// though it counts none the file's own.
TEST_F(ProgramTest, AProgressiveJpegDamagedInALaterPassIsShownWholeAndSaysSo) {
  const TPasses passes = ProgressiveJpeg(dir_, 96, 80);
  if (passes.ends.size() < 5 || std::system("test -x /usr/bin/djpeg") != 0)
    GTEST_SKIP() << "ImageMagick, cjpeg or djpeg is not installed";
  // Cut half way through the fourth pass's data.
  const size_t at = (passes.ends[2] + passes.ends[3]) / 2;
  const std::string file = dir_ + "/pics/cut.jpg", ref = dir_ + "/ref.ppm";
  WriteBytes(file, std::vector<uint8_t>(passes.bytes.begin(), passes.bytes.begin() + static_cast<long>(at)));
  std::system(("/usr/bin/djpeg -outfile '" + ref + "' '" + file + "' 2>/dev/null").c_str());
  TIEBitmap want;
  LoadSound(ref, want);
  StartProgram();
  UseFileDialogs(file, file);
  const TDamagedOpen seen = OpenDamaged([&] { ClickItem(frmMain->btnLoad); });
  EXPECT_TRUE(seen.asked);
  const TIEReason later = JPEGReason(TJpegReason::LaterPassDamaged, 4);
  EXPECT_EQ(frmMain->Imago1->GetIO()->LoadOutcome().Reason, later);
  EXPECT_TRUE(seen.shown.ends_with(IEReasonText(later))) << seen.shown;
  EXPECT_EQ(frmMain->Imago1->GetIO()->ValidRows(), 0);
  EXPECT_EQ(frmMain->Imago1->GetIO()->DecodedRows(), 80);
  ASSERT_FALSE(frmMain->Imago1->IsEmpty()) << "the picture is shown";
  TIEBitmap* shown = frmMain->Imago1->GetIEBitmap();
  ASSERT_EQ(shown->Height(), 80);
  for (int32_t y = 0; y < 80; ++y)
    for (int32_t x = 0; x < 96; ++x) ASSERT_EQ(shown->GetPixelRGB(x, y), want.GetPixelRGB(x, y)) << x << "," << y;
}

TEST_F(ProgramTest, AStoredOptionOfAnotherKindStillEndsTheStartUp) {
  // A damaged store: the option is a number, not text.
  {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Nobrivo\\Options", 0, nullptr, 0, KEY_ALL_ACCESS,
                             nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const DWORD one = 1;
    ASSERT_EQ(RegSetValueEx(key, "MaxScreen", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }
  std::vector<std::string> errors;
  Application->OnException = [&](TObject*, Exception& E) { errors.push_back(E.Message()); };
  StartProgram();
  Application->OnException = nullptr;
  EXPECT_EQ(errors.size(), 1u) << "the damaged value is reported";
  EXPECT_EQ(frmSplash, nullptr) << "the start-up screen goes all the same";
  EXPECT_EQ(frmMain->Caption(), "Nobrivo 1.40");
}

TEST_F(ProgramTest, GoingUpAndDownManyTimesKeepsTheFolderListable) {
  const std::string pics = dir_ + "/pics";
  fs::create_directory(pics + "/sub");
  { std::ofstream(pics + "/sub/inner.txt") << "x"; }
  { std::ofstream(pics + "/a.txt") << "x"; }
  StartProgram();
  frmMain->BrowseFolder(pics);
  // Double-clicks the entry Name and gives the folder's new entry count.
  auto enter = [](const std::string& Name) {
    TListItems* items = frmMain->lvDirs->Items();
    for (int32_t i = 0; i < items->Count(); ++i)
      if (items->Item(i)->Caption() == Name) {
        frmMain->lvDirs->SetItemIndex(i);
        frmMain->lvDirsDblClick(frmMain->lvDirs);
        return frmMain->lvDirs->ItemIndex() == -1 ? frmMain->lvDirs->Items()->Count() : -1;
      }
    return -1;
  };
  // Each round adds "/sub/.." to the folder's name; a name longer than the
  // system takes would leave the list where it is with no way on.
  for (int round = 0; round < 1000; ++round) {
    ASSERT_EQ(enter("sub"), 2) << "round " << round;
    ASSERT_EQ(enter(".."), 3) << "round " << round;
  }
  EXPECT_TRUE(fs::equivalent(frmMain->CurrentDir(), pics));
  EXPECT_LT(frmMain->CurrentDir().size(), 4096u);
}

TEST_F(ProgramTest, ALoadOvertakenByAnotherLeavesTheLaterOnesResult) {
  const std::string pics = dir_ + "/pics";
  if (!StartOnTwoPictures(pics)) GTEST_SKIP() << "ImageMagick is not installed";
  ASSERT_EQ(frmMain->lvDirs->Items()->Item(2)->Caption(), "b.png");
  Pump();
  // A double click on b.png waits in the queue while a.jpg loads; the load
  // lets the message loop run, and b.png's road runs inside a.jpg's.
  const TRect r = frmMain->lvDirs->ItemRect(2);
  InjectMouseMove(frmMain->lvDirs->ClientToScreen(TPoint{r.Left + 5, (r.Top + r.Bottom) / 2}));
  for (int i = 0; i < 2; ++i) {
    InjectMouseButton(VK_LBUTTON, true);
    InjectMouseButton(VK_LBUTTON, false);
  }
  frmMain->OpenImage(pics + "/a.jpg");
  ASSERT_EQ(frmMain->lvDirs->ItemIndex(), 2) << "the double click was dispatched inside the load";
  EXPECT_EQ(Status(1), "W: 10");
  EXPECT_EQ(frmMain->Caption(), "Nobrivo 1.40 - [b.png]") << "the title names the file shown";
}

TEST_F(ProgramTest, OddFilesEndTheOpenRoadCleanly) {
  const std::string pics = dir_ + "/pics/";
  { std::ofstream(pics + "empty.jpg"); }
  { std::ofstream(pics + "junk.png") << "not an image"; }
  { std::ofstream(pics + "noext") << "not an image"; }
  fs::create_directory(pics + "folder.jpg");
  ASSERT_EQ(mkfifo((pics + "pipe.jpg").c_str(), 0600), 0);
  const auto before = FolderEntries(dir_ + "/pics");
  StartProgram();
  const std::string folder = dir_ + "/pics";
  struct TCase {
    const char* name;
    std::string told;  // cannot be opened at all, and told so; empty: it fails as a wrong phrase
  } cases[] = {{"empty.jpg", ""},
               {"junk.png", ""},
               {"noext", ""},
               {"folder.jpg", "\"folder.jpg\" cannot be opened as a picture: it is a folder, not a file (in the folder " +
                                  folder + ")."},
               {"pipe.jpg", "\"pipe.jpg\" cannot be opened as a picture: it is a pipe, a device or a socket, not a "
                            "file (in the folder " + folder + ")."}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.told.empty()) {
      EXPECT_EQ(MessageAfter({}, [&] { frmMain->OpenImage(pics + c.name); }), c.told);
    } else {
      const std::string shown =
          MessageAfter({AnswerPassword(21, "phrase")}, [&] { frmMain->OpenImage(pics + c.name); });
      EXPECT_EQ(shown, "Clave incorrecta, no se puede cargar la imagen");
    }
    EXPECT_EQ(frmMain->Caption(), "Nobrivo 1.40");
    EXPECT_EQ(Screen->Cursor(), crDefault);
    EXPECT_FALSE(frmMain->Timer1->Enabled());
  }
  EXPECT_EQ(FolderEntries(dir_ + "/pics"), before);
}

TEST_F(ProgramTest, AFileClaimingMoreThanItsDataHoldIsRefusedWithTheReason) {
  // Eleven bytes of coded data under a header claiming 30000 x 30000 pixels.
  const uint8_t jpeg[] = {0xFF, 0xD8, 0xFF, 0xC0, 0, 11, 8, 0x75, 0x30, 0x75, 0x30, 1, 1, 0x11, 0,
                          0xFF, 0xDA, 0, 8, 1, 1, 0, 0, 63, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11,
                          0xFF, 0xD9};
  const std::string name = dir_ + "/pics/huge.jpg";
  std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(jpeg), sizeof jpeg);
  StartProgram();
  // One question for a pass phrase, then the reader's reason.
  const TDamagedOpen seen = OpenDamaged([&] { frmMain->OpenImage(name); });
  EXPECT_TRUE(seen.asked);
  const TIEReason too_large = IECommonReason(TIECommonReason::ClaimTooLargeForData, 30000, 30000);
  EXPECT_EQ(frmMain->Imago1->GetIO()->LoadOutcome().Reason, too_large);
  EXPECT_TRUE(seen.shown.ends_with(IEReasonText(too_large))) << seen.shown;
  EXPECT_EQ(frmMain->Caption(), "Nobrivo 1.40");
  EXPECT_EQ(Screen->Cursor(), crDefault);
}

namespace {

// A little-endian TIFF of one page: Data after the header, then the values
// that do not fit their entries, then the directory. Strip offsets (tag
// 273) count from the start of Data.
std::vector<uint8_t> LittleTIFF(const std::vector<std::tuple<uint16_t, uint16_t, std::vector<uint32_t>>>& Entries,
                                const std::vector<uint8_t>& Data) {
  std::vector<uint8_t> f = {'I', 'I', 42, 0, 0, 0, 0, 0};
  auto put = [&f](uint32_t v, int bytes) {
    for (int k = 0; k < bytes; ++k) f.push_back(static_cast<uint8_t>(v >> (8 * k)));
  };
  f.insert(f.end(), Data.begin(), Data.end());
  std::vector<uint32_t> at(Entries.size(), 0);
  for (size_t i = 0; i < Entries.size(); ++i) {
    const auto& [tag, type, values] = Entries[i];
    if (values.size() * (type == 3 ? 2 : 4) <= 4) continue;
    at[i] = static_cast<uint32_t>(f.size());
    for (const uint32_t v : values) put(tag == 273 ? v + 8 : v, type == 3 ? 2 : 4);
  }
  const auto ifd = static_cast<uint32_t>(f.size());
  for (int k = 0; k < 4; ++k) f[4 + k] = static_cast<uint8_t>(ifd >> (8 * k));
  put(static_cast<uint32_t>(Entries.size()), 2);
  for (size_t i = 0; i < Entries.size(); ++i) {
    const auto& [tag, type, values] = Entries[i];
    put(tag, 2);
    put(type, 2);
    put(static_cast<uint32_t>(values.size()), 4);
    if (at[i] != 0) {
      put(at[i], 4);
    } else {
      const size_t start = f.size();
      for (const uint32_t v : values) put(tag == 273 ? v + 8 : v, type == 3 ? 2 : 4);
      f.resize(start + 4, 0);
    }
  }
  put(0, 4);
  return f;
}

}  // namespace

// Three files a fuzzer and a stopwatch found: a PCX header of one bit in no
// planes (it divided by zero and ended the program), a fax page in two
// planes whose strip list ends early (its blank rows were read past their
// end), and an LZW page of 400,000 strips without byte counts, all at one
// place (each strip's check read the rest of the file: 71 s). Each asks
// once for a phrase, then says why it cannot be read whole, the program
// alive.
TEST_F(ProgramTest, FilesThatOnceCrashedOrStalledTheProgramAreRefusedWithTheirReasons) {
  const std::string pics = dir_ + "/pics/";
  std::vector<uint8_t> pcx(128, 0);
  pcx[0] = 10;
  pcx[1] = 5;
  pcx[2] = 1;
  pcx[3] = 1;
  pcx[8] = 0xFF;  // 7168 x 1
  pcx[9] = 0x1B;
  pcx[66] = 0x80;  // 896 bytes a line
  pcx[67] = 0x03;
  pcx.resize(171, 0xC1);
  const std::vector<uint8_t> fax =
      LittleTIFF({{256, 4, {10}}, {257, 4, {10}}, {258, 3, {1, 1}}, {259, 3, {2}}, {262, 3, {1}},
                  {273, 4, {0, 5, 10}}, {277, 3, {2}}, {278, 4, {5}}, {279, 4, {5, 5, 5}}, {284, 3, {2}}},
                 std::vector<uint8_t>(15, 0x38));
  const std::vector<uint8_t> strips =
      LittleTIFF({{256, 4, {100}}, {257, 4, {400000}}, {258, 3, {8}}, {259, 3, {5}}, {262, 3, {1}},
                  {273, 4, std::vector<uint32_t>(400000, 0)}, {277, 3, {1}}, {278, 4, {1}},
                  {279, 4, std::vector<uint32_t>(400000, 0)}},
                 std::vector<uint8_t>(4096, 0xFF));
  struct TCase {
    const char* name;
    const std::vector<uint8_t>& bytes;
    const char* says;
  } cases[] = {{"planes.pcx", pcx, "gives its pixels no planes"},
               {"fax.tif", fax, "no strip listed in row 6 of 10"},
               {"strips.tif", strips, "holds no data of its picture"}};
  for (const TCase& c : cases)
    std::ofstream(pics + c.name, std::ios::binary)
        .write(reinterpret_cast<const char*>(c.bytes.data()), static_cast<std::streamsize>(c.bytes.size()));
  StartProgram();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TDamagedOpen seen = OpenDamaged([&] { frmMain->OpenImage(pics + c.name); });
    EXPECT_TRUE(seen.asked);
    // A file whose rows before the fault are shown is told damaged, and the
    // title names it.
    const std::string file = c.name;
    const bool shown = frmMain->Imago1->GetIO()->DecodedRows() > 0;
    EXPECT_EQ(seen.shown.rfind("The file \"" + file + (shown ? "\" is damaged" : "\" cannot be opened as a picture:"), 0), 0u)
        << seen.shown;
    EXPECT_NE(seen.shown.find(c.says), std::string::npos) << seen.shown;
    EXPECT_EQ(frmMain->Caption(), shown ? "Nobrivo 1.40 - [" + file + "]" : std::string("Nobrivo 1.40"));
    EXPECT_EQ(Screen->Cursor(), crDefault);
  }
}

// The open road reads a JPEG file's EXIF block: its resolution stands in
// for a JFIF header without one, and with EnableAdjustOrientation the
// picture is shown turned as its orientation says.
TEST_F(ProgramTest, TheOpenRoadReadsExifAndTurnsByItsOrientationWhenAsked) {
  const std::string file = dir_ + "/pics/turned.jpg";
  if (!MakeImage(file) || access("/usr/bin/exiftool", X_OK) != 0)
    GTEST_SKIP() << "ImageMagick or exiftool is not installed";
  ASSERT_EQ(std::system(("/usr/bin/exiftool -q -overwrite_original -n -Orientation=6 -EXIF:XResolution=200 "
                         "-EXIF:YResolution=200 -EXIF:ResolutionUnit=2 -JFIF:XResolution=1 -JFIF:YResolution=1 "
                         "-JFIF:ResolutionUnit=0 '" + file + "'")
                            .c_str()),
            0);
  StartProgram();
  frmMain->OpenImage(file);
  const TIOParamsVals* p = frmMain->Imago1->GetIO()->Params();
  EXPECT_EQ(p->EXIFHasData, 1);
  EXPECT_EQ(p->EXIFOrientation(), 6);
  EXPECT_EQ(Status(1), "W: 64");
  EXPECT_EQ(Status(2), "H: 48");
  EXPECT_EQ(Status(3), "DPI: 200");

  frmMain->Imago1->GetIO()->Params()->EnableAdjustOrientation = 1;
  frmMain->OpenImage(file);
  EXPECT_EQ(Status(1), "W: 48");
  EXPECT_EQ(Status(2), "H: 64");
  EXPECT_EQ(frmMain->Caption(), "Nobrivo 1.40 - [turned.jpg]");
}

TEST_F(ProgramTest, SavingOverAWriteProtectedFileAsksFirstAndKeepsItWhenDeclined) {
  const std::string photo = dir_ + "/pics/photo.png";
  const std::string locked = dir_ + "/pics/locked.png";
  if (!MakeImage(photo) || !MakeImage(locked, "xc:green", "8x8")) GTEST_SKIP() << "ImageMagick is not installed";
  const std::string old = ReadFileBytes(locked);
  StartProgram();
  UseFileDialogs(photo, locked);
  frmMain->btnLoad->Click();
  ASSERT_TRUE(frmMain->btnSave->Enabled());

  struct Case {
    bool encrypted;
    const char* answer;
    bool replaced;
  } cases[] = {{false, "No", false}, {true, "No", false}, {false, "Yes", true}, {true, "Yes", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.encrypted ? "encrypted" : "plain") + " save, answer " + c.answer);
    fs::permissions(locked, fs::perms::owner_write, fs::perm_options::add);
    std::ofstream(locked, std::ios::binary | std::ios::trunc) << old;
    fs::permissions(locked, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    std::string asked;
    auto answer = [&] {
      asked = MessageBoxText();
      auto* button = dynamic_cast<TControl*>(Screen->ActiveForm()->FindComponent(c.answer));
      ASSERT_NE(button, nullptr);
      ClickCentre(button);
    };
    if (c.encrypted)
      WithSteps({AnswerPassword(21, "locked"), answer}, [] { frmMain->btnSaveCrypted->Click(); });
    else
      WithSteps({answer}, [] { frmMain->btnSave->Click(); });
    EXPECT_EQ(asked, "locked.png is write-protected.\nDo you want to replace it anyway?");
    EXPECT_EQ(ReadFileBytes(locked) == old, !c.replaced);
    if (c.replaced && !c.encrypted) {
      EXPECT_EQ(ReadFileBytes(locked).substr(0, 4), "\x89PNG");
    }
    EXPECT_EQ(fs::status(locked).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read)
        << "the file stays write-protected";
    EXPECT_EQ(FolderEntries(dir_ + "/pics"), (std::vector<std::string>{"locked.png", "photo.png"}));
  }
}

// After a refused open the view, the title and the image items agree: the
// picture shown before is gone with its name, and nothing can be saved.
TEST_F(ProgramTest, ARefusedOpenLeavesNoPictureTheItemsDoNotName) {
  const std::string plain = dir_ + "/pics/plain.bmp", noise = dir_ + "/pics/noise.bmp";
  if (!MakeImage(plain, "gradient:red-blue", "64x48")) GTEST_SKIP() << "ImageMagick is not installed";
  MakeNoiseFile(noise);
  StartProgram();
  frmMain->OpenImage(plain);
  ASSERT_EQ(frmMain->Caption(), "Nobrivo 1.40 - [plain.bmp]");
  WithSteps({[] { CloseActive(mrCancel); }}, [&] { frmMain->OpenImage(noise); });
  EXPECT_EQ(frmMain->Caption(), "Nobrivo 1.40");
  for (TTBKItem* item : {frmMain->btnSave, frmMain->btnSaveCrypted, frmMain->btnRotLeft, frmMain->btnRotRight,
                         frmMain->btnFullScreen})
    EXPECT_FALSE(item->Enabled()) << item->Name();
  EXPECT_TRUE(frmMain->Imago1->IsEmpty()) << "the last picture is still shown";
  EXPECT_EQ(Status(1), "") << "the status bar tells of no picture";
}

// Saving under a name whose extension no writer takes, plainly or
// encrypted, writes nothing and says why: the program reads some of these
// files but does not write them, and no picture format has others.
TEST_F(ProgramTest, ASaveToAnExtensionWithoutAWriterSaysWhy) {
  const std::string photo = dir_ + "/pics/photo.png";
  if (!MakeImage(photo)) GTEST_SKIP() << "ImageMagick is not installed";
  const struct {
    const char* name;
    const char* said;
  } cases[] = {
      {"x.cur", "The image could not be saved as \"x.cur\": the program reads .cur files but does not write them."},
      {"x.emf", "The image could not be saved as \"x.emf\": the program reads .emf files but does not write them."},
      {"x.WMF", "The image could not be saved as \"x.WMF\": the program reads .wmf files but does not write them."},
      {"x.avi", "The image could not be saved as \"x.avi\": the program reads .avi files but does not write them."},
      {"x.xyz", "The image could not be saved as \"x.xyz\": no picture format has the extension .xyz."},
      {"x", "The image could not be saved as \"x\": the name has no extension to tell the picture format."},
  };
  StartProgram();
  frmMain->OpenImage(photo);
  ASSERT_EQ(frmMain->Caption(), "Nobrivo 1.40 - [photo.png]");
  for (const auto& c : cases) {
    for (const bool encrypted : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (encrypted ? ", encrypted" : ", plainly"));
      UseFileDialogs(photo, dir_ + "/pics/" + c.name);
      EXPECT_EQ(MessageOfSave(encrypted), c.said);
      EXPECT_EQ(FolderEntries(dir_ + "/pics"), std::vector<std::string>{"photo.png"});
    }
  }
}

// A picture its format cannot hold is not saved, and the message says why
// in the writer's words, plainly and encrypted: a GIF file holds no picture
// wider than 65535 pixels. Nothing is written.
TEST_F(ProgramTest, ASaveTheWriterRefusesSaysWhy) {
  // Made by the program's own writer: ImageMagick's policy takes no picture
  // this wide.
  const std::string wide = dir_ + "/pics/wide.png";
  {
    TOwned<TImagoIO> io(new TImagoIO(nullptr));
    io->IEBitmap()->Allocate(70000, 2, ieRGB24);
    io->IEBitmap()->Fill(0x800000);
    io->SaveToFile(wide);
    ASSERT_EQ(io->SaveOutcome().Verdict, TIESaveVerdict::Saved);
  }
  StartProgram();
  frmMain->OpenImage(wide);
  ASSERT_EQ(frmMain->Caption(), "Nobrivo 1.40 - [wide.png]");
  for (const bool encrypted : {false, true}) {
    SCOPED_TRACE(encrypted ? "encrypted" : "plainly");
    UseFileDialogs(wide, dir_ + "/pics/wide.gif");
    EXPECT_EQ(MessageOfSave(encrypted),
              "The image could not be saved as \"wide.gif\".\nA CompuServe Bitmap file holds pictures of at most "
              "65535 x 65535 pixels; this one is 70000 x 2.");
    EXPECT_EQ(FolderEntries(dir_ + "/pics"), std::vector<std::string>{"wide.png"});
  }
}

// A grey picture saved from the main window under a .pgm name is a greymap,
// as the name says.
TEST_F(ProgramTest, AGreyPictureSavedAsPgmIsAGreymap) {
  const std::string grey = dir_ + "/pics/grey.png", out = dir_ + "/pics/out.pgm";
  if (!MakeImage(grey, "gradient:black-white -colorspace Gray -depth 8", "32x24"))
    GTEST_SKIP() << "ImageMagick is not installed";
  StartProgram();
  frmMain->OpenImage(grey);
  ASSERT_EQ(frmMain->Caption(), "Nobrivo 1.40 - [grey.png]");
  UseFileDialogs(grey, out);
  frmMain->btnSave->Click();
  EXPECT_EQ(ReadFileBytes(out).substr(0, 2), "P5");
}

// A save the file system refuses names the picture's file and its folder,
// and says why in the program's words for what the system said; the old
// file stays whole and nothing is left beside it. Plainly and encrypted,
// onto a disk that takes no more and into a folder that takes no new file.
TEST_F(ProgramTest, AFailedSaveNamesItsFileAndFolder) {
  const std::string photo = dir_ + "/pics/photo.png", target = dir_ + "/pics/kept.png";
  if (!MakeImage(photo, "plasma:", "200x150") || !MakeImage(target, "xc:green", "8x8"))
    GTEST_SKIP() << "ImageMagick is not installed";
  const std::string old = ReadFileBytes(target);
  StartProgram();
  frmMain->OpenImage(photo);
  ASSERT_EQ(frmMain->Caption(), "Nobrivo 1.40 - [photo.png]");
  UseFileDialogs(photo, target);
  const std::string named = "The image could not be saved as \"kept.png\" in the folder " + dir_ + "/pics:\n";
  for (const bool encrypted : {false, true}) {
    for (const bool full : {true, false}) {
      SCOPED_TRACE(std::string(full ? "a full disk" : "a read-only folder") + (encrypted ? ", encrypted" : ""));
      std::string said;
      {
        std::optional<test_faults::TFullDisk> disk;
        std::optional<test_faults::TReadOnlyFolder> folder;
        if (full)
          disk.emplace(1000);
        else
          folder.emplace(dir_ + "/pics");
        said = MessageOfSave(encrypted);
      }
      EXPECT_EQ(said, named + (full ? "The file would be larger than the system allows here."
                                    : "You are not allowed to write the file in its folder."));
      EXPECT_TRUE(ReadFileBytes(target) == old) << "the old file changed";
      EXPECT_EQ(FolderEntries(dir_ + "/pics"), (std::vector<std::string>{"kept.png", "photo.png"}));
    }
  }
}

// Every writer of the save dialog's types, plainly and encrypted, onto a
// disk that fills up at a byte of the file drawn at random (fixed seed):
// the user is told the file, its folder and the system's reason, and
// nothing is left in the folder.
TEST_F(ProgramTest, EveryWriterOnADiskThatFillsUpTellsWhyAndLeavesNothing) {
  const std::string photo = dir_ + "/pics/photo.png";
  if (!MakeImage(photo, "plasma:", "120x90")) GTEST_SKIP() << "ImageMagick is not installed";
  StartProgram();
  frmMain->OpenImage(photo);
  ASSERT_EQ(frmMain->Caption(), "Nobrivo 1.40 - [photo.png]");
  std::mt19937 rng(102);
  for (const char* ext : {".bmp", ".gif", ".jpg", ".png", ".tif", ".pcx", ".dcx", ".ico", ".tga", ".ppm", ".wbmp",
                          ".jp2", ".j2k", ".ps", ".pdf"}) {
    const std::string name = std::string("full") + ext;
    // The file's size as the writer makes it here.
    UseFileDialogs(photo, dir_ + "/" + name);
    frmMain->btnSave->Click();
    const int64_t size = static_cast<int64_t>(ReadFileBytes(dir_ + "/" + name).size());
    ASSERT_GT(size, 0) << ext;
    UseFileDialogs(photo, dir_ + "/pics/" + name);
    for (const bool encrypted : {false, true}) {
      const int64_t room = static_cast<int64_t>(rng() % static_cast<uint32_t>(size));
      SCOPED_TRACE(name + (encrypted ? " encrypted" : "") + ", a disk full after " + std::to_string(room) + " of " +
                   std::to_string(size) + " bytes");
      std::string said;
      {
        const test_faults::TFullDisk disk(static_cast<rlim_t>(room));
        said = MessageOfSave(encrypted);
      }
      EXPECT_EQ(said, "The image could not be saved as \"" + name + "\" in the folder " + dir_ +
                          "/pics:\nThe file would be larger than the system allows here.");
      EXPECT_EQ(FolderEntries(dir_ + "/pics"), std::vector<std::string>{"photo.png"});
    }
  }
}

// A failed save's message shows the whole name of a long file, its
// extension with it: a name longer than the box's line breaks within the
// box, and painting the box cuts no text at its edge.
TEST_F(ProgramTest, AFailedSaveShowsTheWholeOfALongFileName) {
  const std::string photo = dir_ + "/pics/photo.png";
  if (!MakeImage(photo, "plasma:", "40x30")) GTEST_SKIP() << "ImageMagick is not installed";
  std::string name;
  while (name.size() < 200) name += "holiday-at-the-seaside-";
  name += ".png";
  StartProgram();
  frmMain->OpenImage(photo);
  ASSERT_EQ(frmMain->Caption(), "Nobrivo 1.40 - [photo.png]");
  UseFileDialogs(photo, dir_ + "/pics/" + name);
  std::vector<std::string> cuts;
  std::string said;
  TRect box{};
  {
    test_faults::TReadOnlyFolder folder(dir_ + "/pics");
    WithSteps({[&] {
                TCustomForm* f = Screen->ActiveForm();
                ASSERT_NE(f, nullptr);
                said = MessageBoxText();
                box = f->BoundsRect();
                SetTextCutObserver([&cuts](const TTextCut& Cut) { cuts.push_back(Cut.Text); });
                RedrawWindow(f->Handle(), nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
                SetTextCutObserver(nullptr);
                CloseActive(mrOk);
              }},
              [&] { ClickItem(frmMain->btnSave); });
  }
  EXPECT_NE(said.find("\"" + name + "\""), std::string::npos) << said;
  for (const std::string& cut : cuts) ADD_FAILURE() << "the box cuts \"" << cut << "\"";
  EXPECT_GE(box.Left, 0);
  EXPECT_LE(box.Right, Screen->Width());
}
