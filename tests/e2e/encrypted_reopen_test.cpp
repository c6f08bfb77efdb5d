// Every file the program saves encrypted opens again under its phrase. An
// encrypted file is random bytes with the plain file's extension, and now
// and then a reader's guards take such bytes for a damaged file of their
// format and give a reason: the open road must still go on to the phrase.
//
// The phrases of the table below were found by the search at the end of
// this file (run by hand: it is disabled); it saves the same picture with the
// same writers as the table test does through the program's own roads.
#include <cstdio>
#include <cstdlib>

#include "tests/e2e/ProgramTestSupport.h"

#include "app/CipherList.h"
#include "crypto/TCipherManager.h"
#include "crypto/THashManager.h"
#include "imaging/io/IEFormats.h"
#include "imaging/io/TIOParamsVals.h"
#include "imaging/io/TImagoIO.h"
#include "imaging/model/TIEBitmap.h"
#include "rtl/StrUtils.h"
#include "rtl/TStream.h"

namespace {

// RC4 (a stream), Blowfish and Cast 128 (8-byte blocks), Rijndael (16-byte
// blocks).
constexpr int32_t kRC4 = 21, kBlowfish = 1, kCast128 = 2, kRijndael = 24;

// The picture saved: a pattern of 40 x 32 pixels with every byte value in it.
void MakeSourcePicture(TIEBitmap& Bitmap) {
  Bitmap.Allocate(40, 32, ieRGB24);
  for (int32_t y = 0; y < 32; ++y) {
    TRGB* row = reinterpret_cast<TRGB*>(Bitmap.GetScanline(y));
    for (int32_t x = 0; x < 40; ++x)
      row[x] = MakeRGBTriple(uint8_t(x * 6 + y), uint8_t(y * 8 ^ x * 3), uint8_t((x * y * 7) & 0xFF));
  }
}

// The source file the program opens: the picture as a BMP file.
std::string SourceFile() {
  TOwned<TImagoIO> io(new TImagoIO(nullptr));
  MakeSourcePicture(*io->IEBitmap());
  TMemoryStream out;
  io->SaveToStream(&out, ieftBMP);
  return std::string(static_cast<const char*>(out.Memory()), size_t(out.Size()));
}

// The formats that the save dialog offers and the open road reads, by the
// extension a user types.
std::vector<std::string> SavedExtensions() {
  RefreshGIFFormatInfo();
  std::vector<std::string> exts;
  for (int32_t i = 0; i < FormatCount(); ++i) {
    const TIOFormatEntry* e = FormatAt(i);
    if (!e->WriteProc || !e->ReadProc) continue;
    const std::string ext = LowerCase(GetFormatExtension(e->TypeId, 0));
    if (!ext.empty() && FindFileTypeByExtension(ext) == e->TypeId) exts.push_back(ext);
  }
  return exts;
}

// What the program's save writes for the source picture: read from its
// file, saved in the extension's format at the options' JPEG quality.
std::string SavedBytes(const std::string& Source, const std::string& Ext) {
  TOwned<TImagoIO> io(new TImagoIO(nullptr));
  TMemoryStream in;
  in.WriteBuffer(Source.data(), int64_t(Source.size()));
  in.SetPosition(0);
  io->LoadFromStreamOfType(&in, ieftBMP);
  io->Params()->JpegQuality = 100;
  TMemoryStream out;
  io->SaveToStream(&out, FindFileTypeByExtension(Ext));
  return std::string(static_cast<const char*>(out.Memory()), size_t(out.Size()));
}

// Bytes coded (caEncode) or decoded (caDecode) as the program's roads do,
// under the cipher at Cipher of the list and Phrase.
std::string Crypt(const std::string& Bytes, int32_t Cipher, const std::string& Phrase, TCodeAction Action) {
  THashManager hashes(nullptr);
  TCipherManager ciphers(nullptr);
  ciphers.SetHashManager(&hashes);
  ciphers.SetAlgorithm(kCipherNames[size_t(Cipher)]);
  ciphers.InitKey(Phrase, nullptr);
  TMemoryStream in, out;
  in.WriteBuffer(Bytes.data(), int64_t(Bytes.size()));
  in.SetPosition(0);
  out.SetSize(in.Size());
  out.SetPosition(0);
  ciphers.GetCipher()->ProcessStream(&in, &out, in.Size(), Action);
  ciphers.SetHashManager(nullptr);
  return std::string(static_cast<const char*>(out.Memory()), size_t(out.Size()));
}

// How the open road's first, plain read takes some bytes: a picture, a
// refusal that says only that they show no format, or a refusal for what
// they seem to be (a damaged or implausible picture of the format).
enum TPlainRead { prPicture, prRefused, prRefusedWithReason };

TPlainRead PlainRead(const std::string& Bytes, const std::string& Ext, TIEBitmap* Into = nullptr) {
  TOwned<TImagoIO> io(new TImagoIO(nullptr));
  TMemoryStream in;
  in.WriteBuffer(Bytes.data(), int64_t(Bytes.size()));
  in.SetPosition(0);
  io->LoadFromStreamOfType(&in, FindFileTypeByExtension(Ext));
  if (!io->Aborted() && Into) Into->Assign(io->IEBitmap());
  if (!io->Aborted()) return prPicture;
  return io->AbortReason().empty() || io->ShowsNoFormat() ? prRefused : prRefusedWithReason;
}

std::string SearchPhrase(int32_t I) { return "phrase " + std::to_string(I); }

// Files the program saved encrypted whose plain read is refused with a
// reason: the extension, the cipher and the number of the search's phrase.
struct TFound {
  const char* ext;
  int32_t cipher;
  int32_t phrase;
};
constexpr TFound kFound[] = {
    {"tga", kRC4, 494},     {"tga", kBlowfish, 63},  {"tga", kCast128, 986},   {"tga", kRijndael, 1212},
    {"pcx", kRC4, 1917},    {"pcx", kBlowfish, 129}, {"ico", kRC4, 3141},      {"bmp", kRC4, 3897},
    {"dcx", kRC4, 5065},    {"j2k", kRijndael, 954}, {"jp2", kRC4, 3141},      {"jpg", kRC4, 69},
    {"png", kRC4, 19949},   {"pxm", kCast128, 181},  {"tif", kRC4, 6389},      {"wbmp", kBlowfish, 4938},
};

}  // namespace

TEST_F(ProgramTest, EncryptedFilesThatLookDamagedStillOpenWithTheirPhrase) {
  const std::string source = dir_ + "/pics/source.bmp";
  {
    const std::string bytes = SourceFile();
    std::ofstream(source, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
  }
  StartProgram();
  for (const TFound& f : kFound) {
    const std::string phrase = SearchPhrase(f.phrase);
    SCOPED_TRACE(std::string(f.ext) + " under " + kCipherNames[size_t(f.cipher)] + " and \"" + phrase + "\"");
    const std::string target = dir_ + "/pics/secret." + f.ext;
    frmMain->cbPassWordMain->SetChecked(false);
    frmMain->OpenImage(source);
    ASSERT_EQ(frmMain->Caption(), "Nobrivo 1.40 - [source.bmp]");
    UseFileDialogs(source, target);
    WithSteps({AnswerPassword(f.cipher, phrase)}, [] { frmMain->btnSaveCrypted->Click(); });
    const std::string coded = ReadFileBytes(target);
    // The program's own file, as the search found it: else the writer
    // changed and the search must be run again.
    ASSERT_EQ(PlainRead(coded, f.ext), prRefusedWithReason) << "the search's phrase no longer fits";
    TIEBitmap saved;
    ASSERT_EQ(PlainRead(SavedBytes(ReadFileBytes(source), f.ext), f.ext, &saved), prPicture);
    const auto expectSaved = [&](const char* How) {
      SCOPED_TRACE(How);
      EXPECT_EQ(frmMain->Caption(), std::string("Nobrivo 1.40 - [secret.") + f.ext + "]");
      TIEBitmap* shown = frmMain->Imago1->GetIEBitmap();
      ASSERT_EQ(shown->Width(), saved.Width());
      ASSERT_EQ(shown->Height(), saved.Height());
      for (int32_t y = 0; y < saved.Height(); ++y)
        for (int32_t x = 0; x < saved.Width(); ++x)
          ASSERT_EQ(shown->GetPixelRGB(x, y), saved.GetPixelRGB(x, y)) << x << "," << y;
    };
    // The phrase of the main window's box, used as the default: no question.
    frmMain->cbCipher->SetItemIndex(f.cipher);
    frmMain->edPassword->SetText(phrase);
    frmMain->cbPassWordMain->SetChecked(true);
    WithSteps({}, [&] { frmMain->OpenImage(target); });
    expectSaved("the default phrase");
    // No default: the dialog asks, once.
    frmMain->cbPassWordMain->SetChecked(false);
    frmMain->OpenImage(source);
    WithSteps({AnswerPassword(f.cipher, phrase)}, [&] { frmMain->OpenImage(target); });
    expectSaved("the phrase typed into the dialog");
  }
}

// Save Encrypted writes nothing that the open road could not open again: a
// format the program writes but does not read is refused with the reason.
TEST_F(ProgramTest, SaveEncryptedRefusesAFileThatWouldNotOpenAgain) {
  const std::string source = dir_ + "/pics/source.bmp";
  {
    const std::string bytes = SourceFile();
    std::ofstream(source, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
  }
  StartProgram();
  frmMain->OpenImage(source);
  const std::string target = dir_ + "/pics/page.pdf";
  UseFileDialogs(source, target);
  std::string shown = MessageAfter({AnswerPassword(kRC4, "a phrase")}, [] { frmMain->btnSaveCrypted->Click(); });
  EXPECT_EQ(shown, "The image was not saved as \"page.pdf\": the file written would not open again as a picture.");
  EXPECT_FALSE(fs::exists(target));
}

// The search for the table above, run by hand:
//   NOBRIVO_REOPEN_PHRASES=20000 e2e_tests --gtest_also_run_disabled_tests
//     --gtest_filter='EncryptedReopenSearch.*'   (one command line)
// For every format the save dialog offers, the picture saved and encrypted
// under RC4 with that many phrases and under three block ciphers with a
// quarter as many: how often the plain read takes the bytes for a picture or
// refuses them with a reason, and how often the right phrase fails to open
// them (which must never happen). It prints rows for the table.
TEST(EncryptedReopenSearch, DISABLED_PhrasesWhoseEncryptedFilesLookDamaged) {
  const char* env = std::getenv("NOBRIVO_REOPEN_PHRASES");
  const int32_t phrases = env ? std::max(1, std::atoi(env)) : 2000;
  // A list of extensions ("tga,pcx") searches only those formats.
  const char* only = std::getenv("NOBRIVO_REOPEN_FORMATS");
  const std::string source = SourceFile();
  int32_t failures = 0;
  for (const std::string& ext : SavedExtensions()) {
    if (only && ("," + std::string(only) + ",").find("," + ext + ",") == std::string::npos) continue;
    const std::string plain = SavedBytes(source, ext);
    ASSERT_EQ(PlainRead(plain, ext), prPicture) << ext;
    for (int32_t cipher : {kRC4, kBlowfish, kCast128, kRijndael}) {
      const int32_t count = cipher == kRC4 ? phrases : phrases / 4;
      int32_t reasons = 0, pictures = 0, wrong = 0;
      std::string rows;
      for (int32_t i = 0; i < count; ++i) {
        const std::string coded = Crypt(plain, cipher, SearchPhrase(i), caEncode);
        switch (PlainRead(coded, ext)) {
          case prRefusedWithReason:
            if (++reasons <= 2)
              rows += "    {\"" + ext + "\", " + std::to_string(cipher) + ", " + std::to_string(i) + "},\n";
            break;
          case prPicture:
            ++pictures;
            break;
          case prRefused:
            break;
        }
        // What the decrypt step reads: the plain file again, which reads.
        const std::string back = Crypt(coded, cipher, SearchPhrase(i), caDecode);
        if (back != plain) ++wrong;
      }
      failures += wrong;
      std::printf("%-5s %-10s %6d phrases: %3d refused with a reason, %3d read as a picture, %d not reopened\n%s",
                  ext.c_str(), kCipherNames[size_t(cipher)], count, reasons, pictures, wrong, rows.c_str());
      std::fflush(stdout);
    }
  }
  EXPECT_EQ(failures, 0);
}
