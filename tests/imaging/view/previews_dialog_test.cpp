// The save-parameter form: page controls to the record and back, Cancel,
// the working copy kept across activations, the preview as the real codec
// gives it, and the parameter mappings with their edge cases.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "../../ui/ModalSteps.h"
#include "ViewTestSupport.h"
#include "imaging/io/IEFormats.h"
#include "imaging/io/IEIOTypes.h"
#include "imaging/io/TIEIOPreviewsDialog.h"
#include "imaging/io/TIOParamsVals.h"
#include "imaging/io/TImagoIO.h"
#include "imaging/view/IEPreviewResult.h"
#include "imaging/view/IEPreviewsParams.h"
#include "imaging/view/TSaveImagoDialog.h"
#include "imaging/view/TfIOPreviews.h"
#include "rtl/TStream.h"
#include "ui/TButton.h"
#include "ui/TCheckBox.h"
#include "ui/TComboBox.h"
#include "ui/TEdit.h"
#include "imaging/model/TImagoProc.h"
#include "ui/TPanel.h"
#include "ui/TProgressBar.h"
#include "ui/TScreen.h"
#include "ui/TTrackBar.h"
#include "ui/TPageControl.h"

namespace {

// ---- mappings

TEST(PreviewsParams, TiffCompressionListKeepsLzw) {
  // value -> item -> value; 6 shows as the first item.
  const int32_t values[][2] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 0}, {7, 6}, {8, 7}};
  // Each value is checked against the item it shows as. Both 0 and 6 land on item 0, so 6 is the
  // one value left out of the reverse check.
  for (auto [value, item] : values) {
    EXPECT_EQ(TiffCompressionToItem(value), item) << value;
    // Item 0 maps back to 0, never to 6, so checking 6 in reverse would fail by design.
    if (value != 6) { EXPECT_EQ(TiffItemToCompression(item), value) << value; }
  }
  // With LZW present, values 5 and 8 sit at items 5 and 7, matching the table above.
  EXPECT_STREQ(TiffCompressionItem(5), "LZW");
  EXPECT_STREQ(TiffCompressionItem(7), "PACKBITS");
}

// Without an LZW encoder for the TIFF writer the list has no "LZW", and a
// record asking for LZW shows "PACKBITS".
TEST(PreviewsParams, TiffCompressionListWithoutLzw) {
  // The global encoder hook is saved here and restored at the end. The checks are EXPECT macros,
  // which do not leave the test, so the restore is reached.
  const TTIFFLZWCompressProc installed = DefaultTIFFLZWCompress;
  DefaultTIFFLZWCompress = nullptr;
  // Without LZW the list loses one entry: 8 items (0..7) become 7.
  EXPECT_EQ(TiffCompressionItemCount(), 7);
  // Values below 5 keep their items. Value 5 (LZW) falls back to item 6, the PACKBITS entry.
  // Values 7 and 8 move down one, to items 5 and 6.
  const int32_t values[][2] = {{0, 0}, {4, 4}, {5, 6}, {6, 0}, {7, 5}, {8, 6}};
  for (auto [value, item] : values) EXPECT_EQ(TiffCompressionToItem(value), item) << value;
  // In reverse, items 5 and 6 give 7 and 8, so value 5 (LZW) can no longer come out of the list.
  const int32_t items[][2] = {{4, 4}, {5, 7}, {6, 8}};
  for (auto [item, value] : items) EXPECT_EQ(TiffItemToCompression(item), value) << item;
  EXPECT_STREQ(TiffCompressionItem(5), "JPEG");
  EXPECT_STREQ(TiffCompressionItem(6), "PACKBITS");
  DefaultTIFFLZWCompress = installed;
}

// These checks cover the colour-list lookups for each format: depth to list item, and list item
// back to depth.
TEST(PreviewsParams, ColourChoicesReadAndWrite) {
  struct Case {
    // Each case gives bits per sample, samples per pixel and TIFF photometric, with the expected
    // item of the full colour list.
    int32_t bits, samples, photometric, full;
  } tiff[] = {{1, 1, 2, 4}, {1, 1, 1, 0}, {4, 1, 3, 1}, {8, 1, 3, 2}, {16, 1, 3, 3},
              {8, 3, 2, 4}, {8, 1, 5, 4}, {8, 1, 0, 2}, {4, 1, 1, 2}};
  // In the table, photometric 2 and 5 give item 4 whatever the depth. With photometric 3, depths
  // 4, 8 and 16 give items 1, 2 and 3. One bit with photometric 1 gives 0, while 4 bits with
  // photometric 1, or 8 bits with photometric 0, give item 2.
  for (const Case& c : tiff)
    EXPECT_EQ(TiffFullColorItem(c.bits, c.samples, c.photometric), c.full)
        << c.bits << "x" << c.samples << " ph " << c.photometric;
  EXPECT_EQ(TiffFullDepth(0, 5).Samples, 4);  // CMYK whatever the list shows
  // Item 3 is 16 bits per sample, the reverse of the {16, 1, 3, 3} case above.
  EXPECT_EQ(TiffFullDepth(3, 2).Bits, 16);
  EXPECT_EQ(TiffSimpleColorItem(3, 1), 1);
  EXPECT_EQ(TiffSimpleColorItem(8, 3), 3);
  // "16M (32bit)" is the same depth as "16M".
  EXPECT_EQ(BmpDepth(3).Samples, 3);
  // Items 3 and 4 both give three samples, so the two 16M entries write one depth.
  EXPECT_EQ(BmpDepth(4).Samples, 3);
  EXPECT_EQ(BmpColorItem(8, 4, 1), 1);  // no item: the previous choice
  EXPECT_EQ(BmpColorItem(16, 1, 2), 2);  // no item: the previous choice
  EXPECT_EQ(PcxColorItem(5, 3, 0), 3);
  EXPECT_EQ(PngColorItem(4, 1), 1);
  EXPECT_EQ(PngColorItem(8, 4), 2);
  EXPECT_EQ(J2000Depth(0).Samples, 1);
  // One sample of 4 bits gives 2^4 = 16 colours.
  EXPECT_EQ(DepthColorCount({4, 1}), 16);
}

TEST(PreviewsParams, WritingTouchesOnlyThePageShown) {
  TIOParamsVals p(nullptr);
  p.JpegQuality = 77;
  p.PngFilter = 1;
  TIEPreviewsWork w;
  // The read copies the record into the working copy. The JPEG value 77 is now in w, and the test
  // then overwrites it with 12.
  ReadPreviewsWork(p, w);
  w.JpegQuality = 12;
  w.PngFilter = 2;
  w.BmpColors = 1;
  // Writing the PNG page copies PngFilter and sets the file type, but leaves JpegQuality at 77
  // although w holds 12.
  WritePreviewsWork(ppPNG, w, p);
  EXPECT_EQ(p.JpegQuality, 77);
  EXPECT_EQ(p.PngFilter, 2);
  EXPECT_EQ(p.FileType, ieftPNG);
  // The BMP page turns its colour item 1 into a depth of 4 bits × 1 sample, a 16-colour image.
  WritePreviewsWork(ppBMP, w, p);
  EXPECT_EQ(p.BitsPerSample, 4);
  EXPECT_EQ(p.SamplesPerPixel, 1);
  EXPECT_EQ(p.FileType, ieftBMP);
}

// The working copy's fields as "name=value", in a list of the test's own.
std::vector<std::string> Fields(const TIEPreviewsWork& W) {
  std::vector<std::string> fields;
  // The lambda formats one field. Strings go in as they are, colours as "r,g,b", and everything
  // else through std::to_string.
  const auto put = [&fields](const char* Name, const auto& Value) {
    using T = std::decay_t<decltype(Value)>;
    std::string text;
    if constexpr (std::is_same_v<T, std::string>)
      text = Value;
    else if constexpr (std::is_same_v<T, TRGB>)
      text = std::to_string(Value.r) + "," + std::to_string(Value.g) + "," + std::to_string(Value.b);
    else
      text = std::to_string(+Value);
    fields.push_back(std::string(Name) + "=" + text);
  };
// #Name turns the member name into the text before "=", so the field name and the member read
// cannot drift apart.
#define FIELD(Name) put(#Name, W.Name)
  FIELD(JpegQuality), FIELD(JpegColorSpace), FIELD(JpegDCTMethod), FIELD(JpegOptimalHuffman), FIELD(JpegSmooth);
  FIELD(JpegProgressive), FIELD(J2000Rate), FIELD(J2000ColorSpace);
  FIELD(TiffCompression), FIELD(TiffImageIndex), FIELD(TiffPhotometric), FIELD(TiffXPos), FIELD(TiffYPos);
  FIELD(TiffDocumentName), FIELD(TiffImageDescription), FIELD(TiffPageName), FIELD(TiffPageNumber);
  FIELD(TiffPageCount), FIELD(GifBits), FIELD(GifImageIndex), FIELD(GifXPos), FIELD(GifYPos), FIELD(GifDelayTime);
  FIELD(GifTransparent), FIELD(GifTranspColor), FIELD(GifInterlaced), FIELD(GifBackground);
  FIELD(BmpCompression), FIELD(BmpColors), FIELD(PcxCompression), FIELD(PcxColors), FIELD(PngColors);
  FIELD(PngInterlaced), FIELD(PngBackground), FIELD(PngFilter), FIELD(PngCompression), FIELD(TgaColors);
  FIELD(TgaBackground), FIELD(TgaCompressed), FIELD(TgaName), FIELD(TgaDescription);
  FIELD(BitsPerSample), FIELD(SamplesPerPixel);
#undef FIELD
  return fields;
}

// The fields of After that differ from Before, as "name=value".
std::string Changed(const TIEPreviewsWork& Before, const TIEPreviewsWork& After) {
  // Both lists come from Fields, so they are the same length and match index by index.
  const std::vector<std::string> b = Fields(Before), a = Fields(After);
  std::string changed;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) changed += (changed.empty() ? "" : " ") + a[i];
  return changed;
}

// A page writes its own fields and the depth it shows into a fresh record,
// and a read of the record gives them back: what each page's write brings
// back, and nothing else changed.
TEST(PreviewsParams, EachPageWritesItsOwnFieldsAndReadsThemBack) {
  // Every field is given a value that differs from a fresh read, so any field a page writes shows
  // up in the read-back.
  TIEPreviewsWork w;
  w.JpegQuality = 55, w.JpegColorSpace = 3, w.JpegDCTMethod = 1, w.JpegOptimalHuffman = true, w.JpegSmooth = 7,
  w.JpegProgressive = true;
  w.J2000Rate = 0.25, w.J2000ColorSpace = 0;
  w.TiffCompression = 5, w.TiffImageIndex = 2, w.TiffPhotometric = 1, w.TiffXPos = 11, w.TiffYPos = 12,
  w.TiffDocumentName = "doc", w.TiffImageDescription = "about", w.TiffPageName = "page", w.TiffPageNumber = 3,
  w.TiffPageCount = 9;
  w.GifBits = 4, w.GifImageIndex = 5, w.GifXPos = 13, w.GifYPos = 14, w.GifDelayTime = 15, w.GifTransparent = true,
  w.GifTranspColor = MakeRGBTriple(1, 2, 3), w.GifInterlaced = true, w.GifBackground = MakeRGBTriple(4, 5, 6);
  w.BmpCompression = 1, w.BmpColors = 1, w.PcxCompression = 0, w.PcxColors = 2;
  w.PngColors = 0, w.PngInterlaced = true, w.PngBackground = MakeRGBTriple(7, 8, 9), w.PngFilter = 1,
  w.PngCompression = 3;
  w.TgaColors = 1, w.TgaBackground = MakeRGBTriple(10, 11, 12), w.TgaCompressed = false, w.TgaName = "name",
  w.TgaDescription = "told";
  w.BitsPerSample = 16, w.SamplesPerPixel = 1;
  // Each row gives a page, the file type its write must set, and the exact fields that differ
  // after writing into a fresh record and reading it back. Derived fields count too: the BMP row's
  // BmpColors 1 writes 4 bits × 1 sample, and the read then derives GifBits=4, PcxColors=1 and the
  // other pages' colour items.
  const struct {
    TIEPreviewsPage page;
    int32_t type;
    const char* back;
  } pages[] = {
      {ppJPEG1, ieftJPEG,
       "JpegQuality=55 JpegColorSpace=3 JpegDCTMethod=1 JpegOptimalHuffman=1 JpegSmooth=7 JpegProgressive=1"},
      {ppJPEG2, ieftJPEG,
       "JpegQuality=55 JpegColorSpace=3 JpegDCTMethod=1 JpegOptimalHuffman=1 JpegSmooth=7 JpegProgressive=1"},
      {ppTIFF1, ieftTIFF,
       "TiffCompression=5 TiffImageIndex=2 TiffPhotometric=1 TiffXPos=11 TiffYPos=12 TiffDocumentName=doc "
       "TiffImageDescription=about TiffPageName=page TiffPageNumber=3 TiffPageCount=9 GifImageIndex=2 BmpColors=0 "
       "PcxColors=0 PngColors=1 TgaColors=1 BitsPerSample=16 SamplesPerPixel=1"},
      {ppTIFF2, ieftTIFF,
       "TiffCompression=5 TiffImageIndex=2 TiffPhotometric=1 TiffXPos=11 TiffYPos=12 TiffDocumentName=doc "
       "TiffImageDescription=about TiffPageName=page TiffPageNumber=3 TiffPageCount=9 GifImageIndex=2 BmpColors=0 "
       "PcxColors=0 PngColors=1 TgaColors=1 BitsPerSample=16 SamplesPerPixel=1"},
      {ppGIF1, ieftGIF,
       "TiffImageIndex=5 GifBits=4 GifImageIndex=5 GifXPos=13 GifYPos=14 GifDelayTime=15 GifTransparent=1 "
       "GifTranspColor=1,2,3 GifInterlaced=1 GifBackground=4,5,6 BmpColors=0 BitsPerSample=4"},
      {ppGIF2, ieftGIF,
       "TiffImageIndex=5 GifBits=4 GifImageIndex=5 GifXPos=13 GifYPos=14 GifDelayTime=15 GifTransparent=1 "
       "GifTranspColor=1,2,3 GifInterlaced=1 GifBackground=4,5,6 BmpColors=0 BitsPerSample=4"},
      {ppBMP, ieftBMP,
       "GifBits=4 BmpCompression=1 BmpColors=1 PcxColors=1 PngColors=1 TgaColors=1 BitsPerSample=4 SamplesPerPixel=1"},
      {ppPCX, ieftPCX, "BmpColors=2 PcxCompression=0 PcxColors=2 PngColors=1 TgaColors=1 SamplesPerPixel=1"},
      {ppPNG, ieftPNG,
       "GifBits=1 BmpColors=0 PcxColors=0 PngColors=0 PngInterlaced=1 PngBackground=7,8,9 PngFilter=1 "
       "PngCompression=3 TgaColors=0 BitsPerSample=1 SamplesPerPixel=1"},
      {ppTGA, ieftTGA,
       "BmpColors=2 PcxColors=2 PngColors=1 TgaColors=1 TgaBackground=10,11,12 TgaCompressed=0 TgaName=name "
       "TgaDescription=told SamplesPerPixel=1"},
      {ppJ2000, ieftJ2K,
       "J2000Rate=0.250000 J2000ColorSpace=0 BmpColors=2 PcxColors=2 PngColors=1 TgaColors=1 SamplesPerPixel=1"},
  };
  // Each page gets its own fresh record p. The baseline is the read of another untouched record,
  // so earlier pages cannot leak into the comparison.
  for (const auto& c : pages) {
    SCOPED_TRACE(int(c.page));
    TIOParamsVals fresh(nullptr), p(nullptr);
    TIEPreviewsWork before, back;
    ReadPreviewsWork(fresh, before);
    // Only page c.page of w is written. The rest of p keeps its constructed values, which is what
    // makes the changed list page-specific.
    WritePreviewsWork(c.page, w, p);
    EXPECT_EQ(p.FileType, c.type);
    ReadPreviewsWork(p, back);
    EXPECT_EQ(Changed(before, back), c.back);
  }
}

// A read shows a record's values within the ranges of the pages' lists.
TEST(PreviewsParams, AReadHoldsValuesToThePagesRanges) {
  TIOParamsVals p(nullptr);
  p.JpegQuality = 300, p.JpegColorSpace = 9, p.JpegDCTMethod = 5, p.J2000ColorSpace = 7, p.TiffPhotometric = 9,
  p.BmpCompression = 3, p.PcxCompression = 0, p.PngFilter = 9, p.PngCompression = 12, p.BitsPerSample = 16,
  p.SamplesPerPixel = 1, p.JpegOptimalHuffman = 2, p.GifTransparent = 3;
  TIEPreviewsWork fresh, w;
  ReadPreviewsWork(TIOParamsVals(nullptr), fresh);
  ReadPreviewsWork(p, w);
  // The clamping, traced case by case: quality 300 becomes 100, colour space 9 becomes 4, DCT
  // method 5 becomes 2, Huffman 2 and GifTransparent 3 become 1, J2000 colour space 7 becomes 2,
  // photometric 9 becomes 7, PNG filter 9 becomes 2, and PNG compression 12 becomes 9. The colour
  // items follow from 16 bits × 1 sample.
  EXPECT_EQ(Changed(fresh, w),
            "JpegQuality=100 JpegColorSpace=4 JpegDCTMethod=2 JpegOptimalHuffman=1 J2000ColorSpace=2 TiffPhotometric=7 "
            "GifTransparent=1 BmpCompression=1 BmpColors=0 PcxCompression=0 PcxColors=0 PngColors=1 PngFilter=2 "
            "PngCompression=9 TgaColors=1 BitsPerSample=16 SamplesPerPixel=1");
}

// Smoothing is held to its range in both directions: too large on read, negative on write.
TEST(PreviewsParams, SmoothingStaysInTheEncodersRange) {
  TIOParamsVals p(nullptr);
  p.JpegSmooth = 5000;
  TIEPreviewsWork w;
  ReadPreviewsWork(p, w);
  EXPECT_EQ(w.JpegSmooth, kJpegSmoothMax);
  w.JpegSmooth = -3;
  WritePreviewsWork(ppJPEG1, w, p);
  EXPECT_EQ(p.JpegSmooth, 0);
}

// "16M (32bit)" writes the same depth as "16M".
TEST(PreviewsParams, ThirtyTwoBitBmpItemWritesTheDepthOf16M) {
  // A 3×2 RGB image is enough to produce a BMP header.
  TIEBitmap image;
  image.Allocate(3, 2, ieRGB24);
  TImagoIO io(nullptr);
  io.UseIEBitmap(&image);
  for (auto [item, bits] : {std::pair{3, 24}, std::pair{4, 24}}) {
    TIEPreviewsWork w;
    // Each round starts from the io's own record, so the previous round's write is read back
    // before the item changes.
    ReadPreviewsWork(*io.Params(), w);
    w.BmpColors = item;
    WritePreviewsWork(ppBMP, w, *io.Params());
    TMemoryStream s;
    io.SaveToStream(&s, ieftBMP);
    ASSERT_FALSE(io.Aborted());
    const uint8_t* d = static_cast<const uint8_t*>(s.Memory());
    // Bytes 28–29 of a BMP file are the little-endian bits-per-pixel of the info header, after the
    // 14-byte file header. Both items must read 24 there.
    EXPECT_EQ(d[28] | (d[29] << 8), bits) << item;
  }
  // The bitmap is detached before it goes out of scope with the io still alive.
  io.UseIEBitmap(nullptr);
}

TEST(PreviewsParams, PalettePickerNeverAsksBeyondThePalette) {
  // In each case shown, the result is the smaller of the two arguments, so the picker never asks
  // for more entries than the palette has.
  EXPECT_EQ(TfIOPreviews::PaletteEntriesFor(256, 4), 4);
  EXPECT_EQ(TfIOPreviews::PaletteEntriesFor(16, 256), 16);
  EXPECT_EQ(TfIOPreviews::PaletteEntriesFor(int64_t{1} << 24, 256), 256);
}

// ---- the form

class PreviewsDialog : public ViewFixture {
 protected:
  // Every test gets a 40×30 patterned RGB image. The preview callback records the form, so the
  // steps run inside the modal loop can reach its controls.
  void SetUp() override {
    ViewFixture::SetUp();
    RegisterIOPreviewsDialog();
    image_.Allocate(40, 30, ieRGB24);
    FillPattern(&image_);
    io_ = new TImagoIO(nullptr);
    io_->UseIEBitmap(&image_);
    // With simplified dialogs off, a format opens on its full page, for example ppJPEG1 rather
    // than ppJPEG2.
    io_->SimplifiedParamsDialogs = false;
    io_->OnIOPreview = [this](TObject*, TIEIOPreviewsDialog* d) {
      form_ = static_cast<TfIOPreviews*>(d);
    };
  }
  // The image is detached before the io is deleted. The factory is cleared because SetUp
  // registered it and one test replaces it. Pump drains pending messages before the base teardown.
  void TearDown() override {
    io_->UseIEBitmap(nullptr);
    delete io_;
    SetIOPreviewsDialogFactory({});
    Pump();
    ViewFixture::TearDown();
  }
  // The file type must be set before DoPreviews, because it decides which page opens. Steps run in
  // order while the dialog is modal. The result is what DoPreviews returns: true on OK and false
  // on Cancel, as the tests check.
  bool Show(int32_t FileType, std::vector<std::function<void()>> Steps, uint16_t Pages = ieppCurrent) {
    io_->Params()->FileType = FileType;
    bool r = false;
    RunModalSteps(Steps, [&] { r = io_->DoPreviews(Pages); });
    return r;
  }
  TIEBitmap image_;
  TImagoIO* io_ = nullptr;
  TfIOPreviews* form_ = nullptr;
};

TEST_F(PreviewsDialog, CancelLeavesTheRecordOkWritesThePageShown) {
  io_->Params()->JpegQuality = 80;
  io_->Params()->PngFilter = 0;
  const bool cancelled = Show(ieftJPEG, {[&] {
    EXPECT_EQ(form_->ActivePage(), ppJPEG1);
    // Moving the quality bar and then pressing Cancel (Button2) must leave the record at 80.
    form_->TrackBar13->SetPosition(30);
    form_->Button2->Click();
  }});
  EXPECT_FALSE(cancelled);
  EXPECT_EQ(io_->Params()->JpegQuality, 80);

  // OK (Button1) writes the JPEG page, including quality 30 from the box and progressive from
  // CheckBox3. PngFilter stays 0 because only the page shown writes.
  const bool ok = Show(ieftJPEG, {[&] {
    form_->Edit22->SetText("30");
    form_->CheckBox3->SetChecked(true);
    form_->Button1->Click();
  }});
  EXPECT_TRUE(ok);
  EXPECT_EQ(io_->Params()->JpegQuality, 30);
  EXPECT_EQ(io_->Params()->JpegProgressive, 1);
  EXPECT_EQ(io_->Params()->FileType, ieftJPEG);
  EXPECT_EQ(io_->Params()->PngFilter, 0);
}

// A dialog of every page, closed on another page than the first: its pages
// go with it without a page change of their own.
TEST_F(PreviewsDialog, AFormLeftOnAnotherPageGoesWhole) {
  const bool ok = Show(ieftJPEG,
                       {[&] {
                         ASSERT_EQ(form_->ActivePage(), ppJPEG1);
                         // The page active when OK is pressed decides what is written, file type
                         // included, so leaving the form on ppJ2000 makes the record JPEG 2000.
                         form_->PageControl1->SetActivePage(form_->Sheets[ppJ2000]);
                         ASSERT_EQ(form_->ActivePage(), ppJ2000);
                         form_->Button1->Click();
                       }},
                       1);
  EXPECT_TRUE(ok);
  EXPECT_EQ(io_->Params()->FileType, ieftJ2K);
}

TEST_F(PreviewsDialog, EditsSurviveReactivation) {
  Show(ieftPNG, {[&] {
    form_->ComboBox11->SetItemIndex(2);
    // The change handler is called directly after each SetItemIndex, here and throughout the
    // tests, so the working copy takes the edit.
    form_->ComboBox11->OnChange(form_->ComboBox11);
    // Coming back from another window activates the form again.
    form_->Activate();
    EXPECT_EQ(form_->ComboBox11->ItemIndex(), 2);
    form_->Button1->Click();
  }});
  EXPECT_EQ(io_->Params()->PngFilter, 2);
}

TEST_F(PreviewsDialog, TiffPhotometricCmykWritesFourSamples) {
  Show(ieftTIFF, {[&] {
    // Photometric item 5 moves the colour list to item 4, the same item TiffFullColorItem gives
    // photometric 5. Compression item 5 then writes value 5, as in the mapping test.
    form_->ComboBox3->SetItemIndex(5);
    form_->ComboBox3->OnChange(form_->ComboBox3);
    EXPECT_EQ(form_->ComboBox4->ItemIndex(), 4);
    form_->ComboBox2->SetItemIndex(5);
    form_->ComboBox2->OnChange(form_->ComboBox2);
    form_->Button1->Click();
  }});
  EXPECT_EQ(io_->Params()->SamplesPerPixel, 4);
  EXPECT_EQ(io_->Params()->BitsPerSample, 8);
  EXPECT_EQ(io_->Params()->TiffCompression, 5);
  EXPECT_EQ(io_->Params()->TiffPhotometric, 5);
}

TEST_F(PreviewsDialog, SimplifiedPagesWriteTheirParameters) {
  io_->SimplifiedParamsDialogs = true;
  Show(ieftTIFF, {[&] {
    EXPECT_EQ(form_->ActivePage(), ppTIFF2);
    // After this choice the colour list can only be item 0, which writes 1 bit × 1 sample.
    form_->ComboBox16->SetItemIndex(4);  // G4 fax: black and white only
    form_->ComboBox16->OnChange(form_->ComboBox16);
    EXPECT_EQ(form_->ComboBox17->ItemIndex(), 0);
    form_->Button1->Click();
  }});
  EXPECT_EQ(io_->Params()->TiffCompression, 4);
  EXPECT_EQ(io_->Params()->BitsPerSample, 1);
  EXPECT_EQ(io_->Params()->SamplesPerPixel, 1);
}

// A simplified page shows only its simple controls, each with its label,
// and the two sizes with their captions right above their values.
TEST_F(PreviewsDialog, SimplifiedPagesHideAdvancedControlsWithTheirLabels) {
  // The controls are fetched through functions because form_ exists only once the dialog is shown.
  // Each row lists what its simplified page must hide.
  io_->SimplifiedParamsDialogs = true;
  using Member = TControl* (*)(TfIOPreviews*);
  const struct {
    int32_t file_type;
    TIEPreviewsPage page;
    std::vector<Member> hidden;
  } cases[] = {
      {ieftJ2K, ppJ2000,
       {[](TfIOPreviews* f) -> TControl* { return f->J2000PhotometricLabel; },
        [](TfIOPreviews* f) -> TControl* { return f->ComboBox15; }}},
      {ieftPNG, ppPNG,
       {[](TfIOPreviews* f) -> TControl* { return f->PngBackgroundLabel; },
        [](TfIOPreviews* f) -> TControl* { return f->Panel1; },
        [](TfIOPreviews* f) -> TControl* { return f->ComboBox11->Parent(); }}},
      {ieftTGA, ppTGA,
       {[](TfIOPreviews* f) -> TControl* { return f->TgaBackgroundLabel; },
        [](TfIOPreviews* f) -> TControl* { return f->Panel5; },
        [](TfIOPreviews* f) -> TControl* { return f->TgaNameLabel; },
        [](TfIOPreviews* f) -> TControl* { return f->Edit13; },
        [](TfIOPreviews* f) -> TControl* { return f->TgaDescriptionLabel; },
        [](TfIOPreviews* f) -> TControl* { return f->Edit14; }}},
      {ieftBMP, ppBMP, {}},
      {ieftPCX, ppPCX, {}},
      {ieftJPEG, ppJPEG2, {}},
      {ieftTIFF, ppTIFF2, {}},
      {ieftGIF, ppGIF2, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.page));
    Show(c.file_type, {[&] {
      ASSERT_EQ(form_->ActivePage(), c.page);
      // ClassName in the message identifies which control was still showing.
      for (Member m : c.hidden) EXPECT_FALSE(m(form_)->Showing()) << m(form_)->ClassName();
      for (TLabel* caption : {form_->OriginalSizeCaption[c.page], form_->CompressedSizeCaption[c.page]})
        EXPECT_TRUE(caption->Showing()) << caption->Caption();
      // Each page's two size captions share one row at 61, with their values in the row below at
      // 77.
      EXPECT_EQ(form_->OriginalSizeCaption[c.page]->Top(), 61);
      EXPECT_EQ(form_->CompressedSizeCaption[c.page]->Top(), 61);
      EXPECT_EQ(form_->OriginalSize[c.page]->Top(), 77);
      EXPECT_EQ(form_->CompressedSize[c.page]->Top(), 77);
      // The original size must be filled in, not left at the "---" text.
      EXPECT_NE(form_->OriginalSize[c.page]->Caption(), "---");
      form_->Button2->Click();
    }});
  }
}

TEST_F(PreviewsDialog, Jpeg2000RateIsTypedInThousandths) {
  Show(ieftJ2K, {[&] {
    // The box takes thousandths: 250 becomes a rate of 250 / 1000 = 0.25.
    form_->Edit15->SetText("250");
    form_->Button1->Click();
  }});
  EXPECT_DOUBLE_EQ(io_->Params()->J2000Rate, 0.25);
  EXPECT_EQ(io_->Params()->FileType, ieftJ2K);
}

TEST_F(PreviewsDialog, NoPageForTheFormatShowsNothing) {
  // With no page for PXM, DoPreviews returns false and the preview callback never runs, so form_
  // stays null.
  EXPECT_FALSE(Show(ieftPXM, {}));
  EXPECT_EQ(form_, nullptr);
}

TEST_F(PreviewsDialog, JpegPreviewIsTheImageSavedAndLoadedAtThatQuality) {
  TIEBitmap shown;
  int32_t previews_at_open = 0, previews_unlocked = 0;
  Show(ieftJPEG, {[&] {
    previews_at_open = form_->PreviewCount();  // one on opening, lock or not
    form_->TrackBar13->SetPosition(20);
    // Without the lock, moving the bar does not rebuild the preview. The count is still the one
    // made on opening.
    previews_unlocked = form_->PreviewCount();
    // Button3 builds the preview explicitly, at quality 20.
    form_->Button3->Click();
    shown.Assign(form_->ResultBitmap());
    EXPECT_GT(form_->PreviewSize(), 0);
    form_->Button2->Click();
  }});
  EXPECT_EQ(previews_at_open, 1);
  EXPECT_EQ(previews_unlocked, 1);

  // The same save and load done by hand.
  TImagoIO writer(nullptr);
  writer.UseIEBitmap(&image_);
  writer.Params()->JpegQuality = 20;
  TMemoryStream memory;
  writer.SaveToStream(&memory, ieftJPEG);
  writer.UseIEBitmap(nullptr);
  // The stream is rewound so the reader starts at the first byte written.
  memory.SetPosition(0);
  TIEBitmap expected;
  TImagoIO reader(nullptr);
  reader.UseIEBitmap(&expected);
  reader.LoadFromStreamOfType(&memory, ieftJPEG);
  reader.UseIEBitmap(nullptr);
  ASSERT_EQ(shown.Width(), expected.Width());
  ASSERT_EQ(shown.Height(), expected.Height());
  ASSERT_EQ(shown.PixelFormat(), expected.PixelFormat());
  for (int32_t y = 0; y < shown.Height(); ++y)
    ASSERT_EQ(std::memcmp(shown.GetScanline(y), expected.GetScanline(y), size_t(shown.RowLen())), 0) << y;
  EXPECT_NE(memcmp(shown.GetScanline(5), image_.GetScanline(5), 40 * 3), 0);  // really compressed
}

TEST_F(PreviewsDialog, GifPreviewShowsTheReducedColours) {
  std::set<uint32_t> colours;
  Show(ieftGIF, {[&] {
    form_->chkLockPreview->SetChecked(true);  // previews follow the edits
    form_->ComboBox5->SetItemIndex(1);        // 4 colours
    form_->ComboBox5->OnChange(form_->ComboBox5);
    TIEBitmap* r = form_->ResultBitmap();
    for (int32_t y = 0; y < r->Height(); ++y)
      for (int32_t x = 0; x < r->Width(); ++x) {
        const TRGB c = r->GetPixelRGB(x, y);
        // The three channels are packed into one 24-bit key, so the set counts distinct colours.
        colours.insert(c.r | (c.g << 8) | (c.b << 16));
      }
    form_->Button2->Click();
  }});
  // Quantising to four colours can use fewer than four, but never more, and the pattern keeps at
  // least two.
  EXPECT_GE(colours.size(), 2u);
  EXPECT_LE(colours.size(), 4u);
}

// The lossless pages show the source reduced by the processing conversions
// (the dialog's default dither method is the threshold), and the size the
// writer would write.
TEST_F(PreviewsDialog, LosslessPreviewsAreTheProcessingConversions) {
  // Each case makes a choice on the page, and gives the processing conversion that must produce
  // the same pixels from the source.
  struct Case {
    int32_t file_type;
    std::function<void(TfIOPreviews*)> choose;
    std::function<void(TImagoProc&, std::vector<TRGB>&)> convert;
  } cases[] = {
      {ieftBMP, [](TfIOPreviews* f) { f->ComboBox7->SetItemIndex(1); f->ComboBox7->OnChange(f->ComboBox7); },
       [](TImagoProc& p, std::vector<TRGB>&) { p.ConvertTo(16, true); }},
      {ieftPCX, [](TfIOPreviews* f) { f->ComboBox9->SetItemIndex(0); f->ComboBox9->OnChange(f->ComboBox9); },
       [](TImagoProc& p, std::vector<TRGB>&) { p.ConvertTo(2, true); }},
      {ieftGIF, [](TfIOPreviews* f) { f->ComboBox5->SetItemIndex(2); f->ComboBox5->OnChange(f->ComboBox5); },
       [](TImagoProc& p, std::vector<TRGB>& pal) { pal.resize(8); p.ConvertToPalette(8, pal, true); }},
      {ieftTIFF, [](TfIOPreviews* f) {
         // Both lists are set before the one change call, so the handler sees grayscale at 256
         // levels together.
         f->ComboBox3->SetItemIndex(1);  // BLACKISZERO
         f->ComboBox4->SetItemIndex(2);  // 256
         f->ComboBox3->OnChange(f->ComboBox3);
       },
       [](TImagoProc& p, std::vector<TRGB>&) { p.ConvertToGray(); }},
      {ieftPNG, [](TfIOPreviews* f) { f->ComboBox10->SetItemIndex(2); f->ComboBox10->OnChange(f->ComboBox10); },
       [](TImagoProc&, std::vector<TRGB>&) {}},
  };
  for (const Case& c : cases) {
    TIEBitmap shown;
    int64_t size = 0;
    std::vector<TRGB> palette;
    TIOParamsVals written(nullptr);
    Show(c.file_type, {[&] {
      form_->chkLockPreview->SetChecked(true);
      c.choose(form_);
      shown.Assign(form_->ResultBitmap());
      size = form_->PreviewSize();
      form_->Button1->Click();  // OK: the record gets the page's parameters
    }});
    // The record is copied now, because the next case's Show overwrites io_'s parameters.
    written.Assign(io_->Params());

    TOwned<TImagoProc> proc(new TImagoProc(nullptr));
    // The conversion works on a copy of the source, with undo off so no undo copy is kept.
    proc->SetAutoUndo(false);
    proc->IEBitmap()->Assign(&image_);
    c.convert(*proc, palette);
    TIEBitmap& expected = *proc->IEBitmap();
    // Format and width are checked before the pixel walk, so it cannot read past a shorter row.
    ASSERT_EQ(shown.PixelFormat(), expected.PixelFormat()) << c.file_type;
    ASSERT_EQ(shown.Width(), expected.Width());
    for (int32_t y = 0; y < shown.Height(); ++y)
      for (int32_t x = 0; x < shown.Width(); ++x)
        ASSERT_EQ(shown.GetPixelRGB(x, y), expected.GetPixelRGB(x, y)) << c.file_type << " " << x << "," << y;

    // The size is that of the file the accepted parameters write.
    TImagoIO writer(nullptr);
    writer.UseIEBitmap(&image_);
    // The writer uses exactly the accepted parameters, so the file size must match the size the
    // preview reported.
    writer.Params()->Assign(&written);
    TMemoryStream file;
    writer.SaveToStream(&file, c.file_type);
    writer.UseIEBitmap(nullptr);
    EXPECT_EQ(size, file.Size()) << c.file_type;
  }
}

TEST_F(PreviewsDialog, BackgroundPanelsWithoutAPalettePickFromTheColourDialog) {
  // The active dialog's named control.
  auto part = [](const char* name) { return Screen->ActiveForm()->FindComponent(name); };
  TColor shown = clNone;
  Show(ieftPNG, {[&] {
                   form_->ComboBox10->SetItemIndex(2);  // 16M: the result has no palette
                   form_->ComboBox10->OnChange(form_->ComboBox10);
                   form_->Button3->Click();
                   // The click opens the colour dialog modally. The second step fills it, and the
                   // click returns after its OK.
                   form_->Panel1->Click();  // opens the colour dialog
                   // The panel colour is read after the colour dialog closes, so it shows the
                   // colour picked there.
                   shown = form_->Panel1->Color();
                   form_->Button1->Click();
                 },
                 [&] {
                   // The control is checked to be an edit once, before the unchecked casts that
                   // follow.
                   ASSERT_NE(dynamic_cast<TEdit*>(part("RedEdit")), nullptr);
                   static_cast<TEdit*>(part("RedEdit"))->SetText("12");
                   static_cast<TEdit*>(part("GreenEdit"))->SetText("34");
                   static_cast<TEdit*>(part("BlueEdit"))->SetText("56");
                   static_cast<TButton*>(part("OkButton"))->Click();
                 }});
  EXPECT_EQ(shown, TColor(RGB(12, 34, 56)));
  EXPECT_EQ(io_->Params()->PngBackground, MakeRGBTriple(12, 34, 56));

  // Cancelled, the TGA background stays as it was.
  io_->Params()->TgaBackground = MakeRGBTriple(1, 2, 3);
  Show(ieftTGA, {[&] {
                   form_->ComboBox14->SetItemIndex(2);
                   form_->ComboBox14->OnChange(form_->ComboBox14);
                   form_->Button3->Click();
                   form_->Panel5->Click();
                   form_->Button1->Click();
                 },
                 [&] {
                   // Red is typed, then the colour dialog is cancelled. The main form's OK must
                   // still leave the TGA background at 1,2,3.
                   static_cast<TEdit*>(part("RedEdit"))->SetText("200");
                   static_cast<TButton*>(part("CancelButton"))->Click();
                 }});
  EXPECT_EQ(io_->Params()->TgaBackground, MakeRGBTriple(1, 2, 3));
}

TEST_F(PreviewsDialog, ProgressFillsTheBarThroughBothViews) {
  // What each view's progress handler saw, and where it put the bar.
  struct Report {
    TObject* view;
    int32_t per, bar;
  };
  std::vector<Report> jpeg, gif;
  // Each view's handler is replaced by one that first calls the form's own handler, then records
  // what the bar shows.
  auto watch = [&](std::vector<Report>& into) {
    for (TImagoView* v : {form_->Imago1, form_->Imago2})
      v->SetOnProgress([&into, this](TObject* s, int32_t per) {
        form_->Imago1Progress(s, per);
        into.push_back({s, per, form_->ProgressBar1->Position()});
      });
  };
  // A 320×240 image gives the codec more progress reports than the fixture's small one.
  image_.Allocate(320, 240, ieRGB24);
  FillPattern(&image_);
  Show(ieftJPEG, {[&] {
    watch(jpeg);
    form_->Button3->Click();
    EXPECT_EQ(form_->ProgressBar1->Position(), 0);  // back to 0 afterwards
    form_->Button2->Click();
  }});
  ASSERT_FALSE(jpeg.empty());
  // Encoding fills the first half through the source view, decoding the
  // second through the result view.
  bool decoding = false;
  int32_t last = 0;
  // Reports from the source view come first, then reports from the result view. The first
  // result-view report switches to decoding. Bar = per / 2, plus 50 while decoding: 40% encoding
  // puts the bar at 20, and 40% decoding at 70. The bar never moves back and ends at 100.
  for (const Report& r : jpeg) {
    if (r.view == form_->Imago2) decoding = true;
    EXPECT_EQ(r.view, decoding ? form_->Imago2 : form_->Imago1);
    EXPECT_EQ(r.bar, r.per / 2 + (decoding ? 50 : 0));
    EXPECT_GE(r.bar, last);
    last = r.bar;
  }
  EXPECT_TRUE(decoding);
  EXPECT_EQ(last, 100);
  // A GIF preview only reports its encode, over the whole bar.
  Show(ieftGIF, {[&] {
    watch(gif);
    form_->Button3->Click();
    form_->Button2->Click();
  }});
  EXPECT_FALSE(gif.empty());
  for (const Report& r : gif) {
    EXPECT_EQ(r.view, form_->Imago1);
    // A GIF preview's bar follows the percent one to one, with no decode half.
    EXPECT_EQ(r.bar, r.per);
  }
}

// The user zooms the source with the wheel and drags it; the result view
// keeps the same zoom and origin. Both show the alpha channel.
TEST_F(PreviewsDialog, TheSourceZoomsAndScrollsUnderTheMouseAndTheResultFollows) {
  // A 400×300 image must be fitted below 100% zoom for the zoom checks to hold.
  image_.Allocate(400, 300, ieRGB24);
  FillPattern(&image_);
  struct Seen {
    double zoom1 = 0, zoom2 = 0;
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  };
  Seen fitted, zoomed, dragged;
  bool alpha1 = false, alpha2 = false;
  const auto look = [&](Seen& s) {
    s = {form_->Imago1->Zoom(), form_->Imago2->Zoom(), form_->Imago1->ViewX(), form_->Imago1->ViewY(),
         form_->Imago2->ViewX(), form_->Imago2->ViewY()};
  };
  Show(ieftJPEG, {[&] {
    TImagoView* source = form_->Imago1;
    alpha1 = source->EnableAlphaChannel();
    alpha2 = form_->Imago2->EnableAlphaChannel();
    look(fitted);
    // The centre of the source view is where the click and the drag start.
    const int32_t cx = source->ClientWidth() / 2, cy = source->ClientHeight() / 2;
    // A click zooms in one step and gives the source the keyboard, which
    // the wheel turns go to.
    Drag(source, {TPoint{cx, cy}});
    EXPECT_TRUE(source->Focused());
    for (int32_t i = 0; i < 12; ++i) {
      InjectMouseWheel(-120);  // towards the user: zoom in
      Pump();
    }
    look(zoomed);
    // The drag moves the mouse 40 left and 30 up in total.
    Drag(source, {TPoint{cx, cy}, TPoint{cx - 20, cy - 10}, TPoint{cx - 40, cy - 30}});
    look(dragged);
    form_->Button2->Click();
  }});
  EXPECT_TRUE(alpha1);
  EXPECT_TRUE(alpha2);
  EXPECT_LT(fitted.zoom1, 100);
  EXPECT_GT(zoomed.zoom1, fitted.zoom1 * 2);
  EXPECT_EQ(zoomed.zoom2, zoomed.zoom1);
  // The drag moved the image with the mouse, without zooming.
  EXPECT_EQ(dragged.zoom1, zoomed.zoom1);
  // The view origin grows by the distance the mouse moved, 40 and 30, so the image followed the
  // mouse.
  EXPECT_EQ(dragged.x1, zoomed.x1 + 40);
  EXPECT_EQ(dragged.y1, zoomed.y1 + 30);
  EXPECT_EQ(dragged.zoom2, dragged.zoom1);
  EXPECT_EQ(dragged.x2, dragged.x1);
  EXPECT_EQ(dragged.y2, dragged.y1);
}

// Typed as the user types: a click into the box, all of its text selected
// with Ctrl+A, then the keys.
void TypeInto(TEdit* Edit, const std::string& Text) {
  // The click at the box's centre gives it the focus, so the keys go to it.
  Drag(Edit, {TPoint{Edit->Width() / 2, Edit->Height() / 2}});
  // Ctrl is held while A goes down and up, making one Ctrl+A that selects all, so the typed text
  // replaces the old value.
  InjectKey(VK_CONTROL, true);
  InjectKey('A', true);
  InjectKey('A', false);
  InjectKey(VK_CONTROL, false);
  for (char c : Text) InjectChar(static_cast<uint32_t>(c));
  Pump();
}

// A number typed beyond the range the writer takes is stored as the nearest
// value of the range, in every page's number box with a track bar: the JPEG
// quality (0..100) and the JPEG 2000 rate (0..1000). The box keeps what the
// user types (digits only: a sign is refused) and shows the value it stands
// for once the user leaves it (Tab) or confirms (Enter).
TEST_F(PreviewsDialog, TypedNumbersBeyondTheRangeComeBackInIt) {
  // The edit and track bar are member pointers, so the same steps can drive any page's box. Each
  // case also gives the text expected while typing and the text expected after leaving.
  const struct {
    const char* name;
    int32_t file_type;
    bool simplified;
    TEdit* TfIOPreviews::*edit;
    TTrackBar* TfIOPreviews::*track;
    const char* typed;
    const char* while_typing;
    const char* shown;
    bool minus_in_front = false;  // then Home and a minus sign
    bool confirm = false;         // Enter instead of Tab
  } cases[] = {
      {"JPEG quality", ieftJPEG, false, &TfIOPreviews::Edit22, &TfIOPreviews::TrackBar13, "1000", "1000", "100"},
      {"JPEG quality, simplified", ieftJPEG, true, &TfIOPreviews::Edit16, &TfIOPreviews::TrackBar2, "1000", "1000",
       "100", false, true},
      {"JPEG quality, no sign", ieftJPEG, true, &TfIOPreviews::Edit16, &TfIOPreviews::TrackBar2, "7", "7", "7",
       true},
      {"JPEG 2000 rate", ieftJ2K, false, &TfIOPreviews::Edit15, &TfIOPreviews::TrackBar1, "10000", "10000",
       "1000", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    io_->SimplifiedParamsDialogs = c.simplified;
    // Both values are reset each round, so every case starts from the same record.
    io_->Params()->JpegQuality = 80;
    io_->Params()->J2000Rate = 0.2;
    std::string typing, shown;
    int32_t position = -1;
    Show(c.file_type, {[&] {
      TEdit* edit = form_->*c.edit;
      TypeInto(edit, c.typed);
      // Home puts the caret in front of "7". The minus sign must be refused, leaving "7".
      if (c.minus_in_front) {
        InjectKey(VK_HOME, true);
        InjectKey(VK_HOME, false);
        InjectChar('-');
        Pump();
      }
      typing = edit->Text();
      // The track bar is read before Tab or Enter, and is expected to hold the in-range value
      // already (1000 typed: position 100), while the box still shows what was typed.
      position = (form_->*c.track)->Position();
      InjectKey(c.confirm ? VK_RETURN : VK_TAB, true);
      InjectKey(c.confirm ? VK_RETURN : VK_TAB, false);
      Pump();
      shown = edit->Text();
      // The Enter cases expect the record written without an OK click, so Enter closes the form
      // with its values accepted. Only Tab needs Button1.
      if (!c.confirm) form_->Button1->Click();
    }});
    EXPECT_EQ(typing, c.while_typing);
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(position, std::stoi(c.shown));
    if (c.file_type == ieftJPEG)
      EXPECT_EQ(io_->Params()->JpegQuality, std::stoi(c.shown));
    else
      EXPECT_DOUBLE_EQ(io_->Params()->J2000Rate, std::stoi(c.shown) / 1000.0);
  }
}

TEST_F(PreviewsDialog, TheSaveDialogInstallsTheForm) {
  // The factory is cleared first, so only constructing the save dialog can set it again.
  SetIOPreviewsDialogFactory({});
  TSaveImagoDialog dialog(nullptr);
  EXPECT_TRUE(static_cast<bool>(IOPreviewsDialogFactory()));
}

}  // namespace
