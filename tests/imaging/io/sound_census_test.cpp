// A census of sound TIFF and JPEG-2000 files from every writer at hand:
// libtiff's tiffcp, ImageMagick, Pillow, vips and ffmpeg for TIFF (every
// compression they write, in strips, planes and tiles, colour, grey,
// palette, alpha, 16-bit and bilevel pages), opj_compress, ImageMagick,
// Pillow, vips and ffmpeg for JPEG-2000 (tiles, tile-parts by resolution,
// layer and component, precincts, resolution levels, quality layers, packet
// markers, irreversible coding, JP2 files and bare code streams). Each is
// loaded as the viewer loads it: none is flagged, each at its full size.
//
// make test runs it at one size; scripts/damage-table at the sizes of
// NOBRIVO_CENSUS_SIZES ("203x151,1024x768").
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CodecTestSupport.h"
#include "DamageTableSupport.h"
#include "imaging/io/TImagoIO.h"

using namespace codec;
using namespace damage_table;

namespace {

// A sound file: the tool that writes it, the command ({in} the source of
// its kind, {out} the file) and the file's extension.
struct TWriter {
  // The program looked up with command -v before the entry is run; the value "convert" also makes
  // the test swap the command's first word for peer::kConvert.
  const char* tool;
  // A template whose {in}, {out} and {pillow} placeholders are filled by Replace; a command
  // starting with "tiffcp" gets the uncompressed TIFF source, and every other command gets the
  // source in its plain format.
  const char* command;
  // Gives the output file's suffix and picks the decoder format: "tif" means ieftTIFF, "jp2" means
  // ieftJP2, and any other value means ieftJ2K.
  const char* extension;
  // The source: colour, grey, bilevel, with alpha, 16-bit colour.
  char source = 'c';
};

// A Python one-liner that takes argv[1] as the input, argv[2] as the output and argv[3] as a dict
// literal quoted after it (the trailing space keeps that literal a separate argument). A "mode"
// key is popped and used to convert the image first, and the remaining keys go to save as options.
// So "{}" saves unchanged, in the format Pillow picks from the extension.
const char* const kPillowSave =
    "/usr/bin/python3 -c 'import sys, PIL.Image; a = dict(eval(sys.argv[3])); "
    "im = PIL.Image.open(sys.argv[1]); im = im.convert(a.pop(\"mode\")) if \"mode\" in a else im; "
    "im.save(sys.argv[2], **a)' {in} {out} ";

// Each entry is run once per size, in this order, when its tool is present; entries that give no
// source kind read the colour source 'c'.
const TWriter kWriters[] = {
    // libtiff's own tool, from an uncompressed page of each kind.
    {"tiffcp", "tiffcp -c none {in} {out}", "tif"},
    {"tiffcp", "tiffcp -c packbits -r 16 {in} {out}", "tif"},
    {"tiffcp", "tiffcp -c lzw {in} {out}", "tif"},
    {"tiffcp", "tiffcp -c lzw:2 -r 8 {in} {out}", "tif"},
    {"tiffcp", "tiffcp -c zip {in} {out}", "tif"},
    {"tiffcp", "tiffcp -c zip:2 -r 16 {in} {out}", "tif"},
    {"tiffcp", "tiffcp -c jpeg:90 -r 16 {in} {out}", "tif"},
    {"tiffcp", "tiffcp -c jpeg:r:90 -r 16 {in} {out}", "tif"},
    {"tiffcp", "tiffcp -c lzw:2 -p separate -r 16 {in} {out}", "tif"},
    {"tiffcp", "tiffcp -c none -p separate {in} {out}", "tif"},
    {"tiffcp", "tiffcp -c zip -t -w 64 -l 64 {in} {out}", "tif"},
    {"tiffcp", "tiffcp -c jpeg:90 -t -w 48 -l 32 {in} {out}", "tif"},
    {"tiffcp", "tiffcp -c none -t -w 48 -l 32 {in} {out}", "tif"},
    {"tiffcp", "tiffcp -c packbits -t -w 16 -l 16 {in} {out}", "tif"},
    {"tiffcp", "tiffcp -c lzw:2 {in} {out}", "tif", 'g'},
    {"tiffcp", "tiffcp -c zip -t -w 32 -l 32 {in} {out}", "tif", 'a'},
    {"tiffcp", "tiffcp -c lzw -p separate {in} {out}", "tif", 'a'},
    {"tiffcp", "tiffcp -c zip:2 {in} {out}", "tif", 'w'},
    {"tiffcp", "tiffcp -c g3 -r 16 {in} {out}", "tif", 'm'},
    {"tiffcp", "tiffcp -c g3:2d -r 16 {in} {out}", "tif", 'm'},
    {"tiffcp", "tiffcp -c g3:2d:fill {in} {out}", "tif", 'm'},
    {"tiffcp", "tiffcp -c g4 -r 16 {in} {out}", "tif", 'm'},
    {"tiffcp", "tiffcp -c g4 -t -w 64 -l 64 {in} {out}", "tif", 'm'},
    {"tiffcp", "tiffcp -c packbits {in} {out}", "tif", 'm'},
    // ImageMagick.
    {"convert", "convert {in} -compress None {out}", "tif"},
    {"convert", "convert {in} -compress LZW {out}", "tif"},
    {"convert", "convert {in} -compress LZW -define tiff:predictor=2 {out}", "tif"},
    {"convert", "convert {in} -compress Zip {out}", "tif"},
    {"convert", "convert {in} -compress JPEG -quality 85 {out}", "tif"},
    {"convert", "convert {in} -compress RLE {out}", "tif"},
    {"convert", "convert {in} -compress Zip -define tiff:tile-geometry=64x64 {out}", "tif"},
    {"convert", "convert {in} -interlace Plane -compress LZW {out}", "tif"},
    {"convert", "convert {in} -type Palette -compress LZW {out}", "tif"},
    {"convert", "convert {in} -colorspace Gray -depth 16 -compress Zip {out}", "tif"},
    {"convert", "convert {in} -compress LZW {out}", "tif", 'a'},
    {"convert", "convert {in} -compress Group4 {out}", "tif", 'm'},
    {"convert", "convert {in} -compress Fax {out}", "tif", 'm'},
    // Pillow (through libtiff).
    {"python3", "{pillow} '{}'", "tif"},
    {"python3", "{pillow} '{\"compression\": \"tiff_lzw\"}'", "tif"},
    {"python3", "{pillow} '{\"compression\": \"tiff_adobe_deflate\"}'", "tif"},
    {"python3", "{pillow} '{\"compression\": \"tiff_deflate\"}'", "tif"},
    {"python3", "{pillow} '{\"compression\": \"packbits\"}'", "tif"},
    {"python3", "{pillow} '{\"compression\": \"jpeg\"}'", "tif"},
    {"python3", "{pillow} '{\"compression\": \"tiff_lzw\", \"mode\": \"L\"}'", "tif"},
    {"python3", "{pillow} '{\"compression\": \"tiff_lzw\", \"mode\": \"P\"}'", "tif"},
    {"python3", "{pillow} '{\"compression\": \"tiff_adobe_deflate\", \"mode\": \"RGBA\"}'", "tif", 'a'},
    {"python3", "{pillow} '{\"compression\": \"group3\", \"mode\": \"1\"}'", "tif", 'm'},
    {"python3", "{pillow} '{\"compression\": \"group4\", \"mode\": \"1\"}'", "tif", 'm'},
    {"python3", "{pillow} '{\"compression\": \"tiff_ccitt\", \"mode\": \"1\"}'", "tif", 'm'},
    // vips.
    {"vips", "vips tiffsave {in} {out} --compression none", "tif"},
    {"vips", "vips tiffsave {in} {out} --compression lzw --predictor horizontal", "tif"},
    {"vips", "vips tiffsave {in} {out} --compression deflate --tile --tile-width 64 --tile-height 64", "tif"},
    {"vips", "vips tiffsave {in} {out} --compression jpeg --Q 80 --tile --tile-width 32 --tile-height 32", "tif"},
    {"vips", "vips tiffsave {in} {out} --compression packbits", "tif"},
    {"vips", "vips tiffsave {in} {out} --compression deflate --pyramid --tile", "tif"},
    {"vips", "vips tiffsave {in} {out} --compression ccittfax4 --bitdepth 1", "tif", 'm'},
    // ffmpeg.
    {"ffmpeg", "ffmpeg -v error -y -i {in} -compression_algo raw {out}", "tif"},
    {"ffmpeg", "ffmpeg -v error -y -i {in} -compression_algo packbits {out}", "tif"},
    {"ffmpeg", "ffmpeg -v error -y -i {in} -compression_algo lzw {out}", "tif"},
    {"ffmpeg", "ffmpeg -v error -y -i {in} -compression_algo deflate {out}", "tif"},
    {"ffmpeg", "ffmpeg -v error -y -i {in} -compression_algo deflate -pix_fmt gray {out}", "tif"},
    {"ffmpeg", "ffmpeg -v error -y -i {in} -compression_algo lzw -pix_fmt monob {out}", "tif", 'm'},
    // JPEG-2000: OpenJPEG's own tool.
    {"opj_compress", "opj_compress -i {in} -o {out} -n 3", "j2k"},
    {"opj_compress", "opj_compress -i {in} -o {out} -t 64,64 -n 3", "j2k"},
    {"opj_compress", "opj_compress -i {in} -o {out} -t 64,64 -n 3 -TP R", "j2k"},
    {"opj_compress", "opj_compress -i {in} -o {out} -t 64,48 -n 3 -r 40,10,1 -TP L", "j2k"},
    {"opj_compress", "opj_compress -i {in} -o {out} -t 64,64 -TP C", "j2k"},
    {"opj_compress", "opj_compress -i {in} -o {out} -n 3 -c [32,32],[32,32],[32,32] -p RPCL", "j2k"},
    {"opj_compress", "opj_compress -i {in} -o {out} -t 96,96 -n 3 -c [32,32],[32,32],[32,32] -p PCRL -TP R", "j2k"},
    {"opj_compress", "opj_compress -i {in} -o {out} -n 6", "j2k"},
    {"opj_compress", "opj_compress -i {in} -o {out} -r 80,20,5 -p LRCP", "j2k"},
    {"opj_compress", "opj_compress -i {in} -o {out} -t 64,64 -SOP -EPH", "j2k"},
    {"opj_compress", "opj_compress -i {in} -o {out} -I -r 20", "j2k"},
    {"opj_compress", "opj_compress -i {in} -o {out} -t 64,64 -TP R", "jp2"},
    {"opj_compress", "opj_compress -i {in} -o {out} -r 40,10,1 -TP L -t 64,64", "jp2"},
    {"opj_compress", "opj_compress -i {in} -o {out} -n 4", "jp2", 'g'},
    {"opj_compress", "opj_compress -i {in} -o {out} -t 64,64 -TP R", "j2k", 'w'},
    // ImageMagick, Pillow, vips and ffmpeg.
    {"convert", "convert {in} {out}", "jp2"},
    {"convert", "convert {in} {out}", "j2k"},
    {"convert", "convert {in} -quality 30 {out}", "jp2"},
    {"convert", "convert {in} -define jp2:progression-order=RPCL -define jp2:number-resolutions=4 {out}", "jp2"},
    {"convert", "convert {in} {out}", "jp2", 'a'},
    {"python3", "{pillow} '{}'", "jp2"},
    {"python3", "{pillow} '{}'", "j2k"},
    {"python3", "{pillow} '{\"tile_size\": (64, 64), \"quality_mode\": \"rates\", \"quality_layers\": [20, 10, 1]}'",
     "jp2"},
    {"python3", "{pillow} '{\"progression\": \"RPCL\", \"num_resolutions\": 4, \"irreversible\": True}'", "j2k"},
    {"python3", "{pillow} '{\"precinct_size\": (32, 32), \"codeblock_size\": (16, 16), \"tile_size\": (96, 96)}'",
     "j2k"},
    {"python3", "{pillow} '{\"mode\": \"L\"}'", "jp2"},
    {"python3", "{pillow} '{\"mode\": \"RGBA\"}'", "jp2", 'a'},
    {"vips", "vips jp2ksave {in} {out} --lossless", "j2k"},
    {"vips", "vips jp2ksave {in} {out} --Q 40 --tile-width 64 --tile-height 64", "jp2"},
    {"vips", "vips jp2ksave {in} {out} --Q 60 --subsample-mode on", "jp2"},
    {"ffmpeg", "ffmpeg -v error -y -i {in} -c:v jpeg2000 {out}", "j2k"},
    {"ffmpeg", "ffmpeg -v error -y -i {in} -c:v jpeg2000 {out}", "jp2"},
    {"ffmpeg", "ffmpeg -v error -y -i {in} -c:v libopenjpeg {out}", "jp2"},
};

// Searching resumes after the inserted text, so a To that contains From is not replaced again. For
// example, ("{in} x {in}", "{in}", "a.tif") gives "a.tif x a.tif".
std::string Replace(std::string s, const std::string& From, const std::string& To) {
  for (size_t at = s.find(From); at != std::string::npos; at = s.find(From, at + To.size())) s.replace(at, From.size(), To);
  return s;
}

// True when codec::Run reports success for the shell's command -v lookup of the tool.
bool HasTool(const char* Tool) { return codec::Run(std::string("command -v ") + Tool); }

}  // namespace

// No sound file of any writer at hand is flagged.
TEST(SoundCensus, NoSoundTiffOrJpeg2000FileOfAnyWriterIsFlagged) {
  // Without the variable, only 203x151 is tried.
  const std::vector<TPictureSize> sizes = EnvSizes("NOBRIVO_CENSUS_SIZES", {{203, 151}});
  Folder dir;
  // Both counts run across every size; they are only printed at the end, when the damage-table
  // variable is set.
  int files = 0, flagged = 0;
  // Each size rebuilds all sources under the same names in the same folder, overwriting those of
  // the previous size.
  for (const TPictureSize& size : sizes) {
    // The sources: a photograph's colours, grey, bilevel, with alpha, 16-bit.
    std::vector<uint8_t> rgb = codec::Picture(size.w, size.h);
    // Alters each byte by a value derived from its index, so neighbouring samples differ rather
    // than forming smooth runs.
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(rgb[i] ^ ((i * 2654435761u) >> 27));
    const std::string photo = dir / "photo.ppm";
    // Every source below is converted from this one PPM, so all kinds share its size and content.
    WritePPM(photo, size.w, size.h, rgb);
    // One row per source kind; kind matches TWriter::source.
    struct {
      char kind;
      // tiff is the uncompressed TIFF that tiffcp entries read, and file is the same picture in
      // the format the other tools read.
      std::string tiff, file;
      const char* make;  // ImageMagick's options from the photograph
    } sources[] = {{'c', dir / "c.tif", dir / "c.ppm", ""},
                   {'g', dir / "g.tif", dir / "g.pgm", "-colorspace Gray"},
                   {'m', dir / "m.tif", dir / "m.pbm", "-monochrome -type bilevel -depth 1"},
                   {'a', dir / "a.tif", dir / "a.png", "-alpha set -channel A -fx 'i/w' +channel"},
                   {'w', dir / "w.tif", dir / "w.ppm", "-depth 16"}};
    // Two conversions per kind; the second adds -compress none so that tiffcp starts from an
    // uncompressed page. A failed conversion stops the test.
    for (auto& s : sources) {
      ASSERT_TRUE(codec::Run(std::string(peer::kConvert) + " " + photo + " " + s.make + " " + s.file));
      ASSERT_TRUE(codec::Run(std::string(peer::kConvert) + " " + photo + " " + s.make + " -compress none " + s.tiff));
    }
    // Writers whose tool is absent are skipped and leave files unchanged, so output numbering
    // stays dense.
    for (const TWriter& w : kWriters) {
      if (!HasTool(w.tool)) continue;
      // Filled by the matching source. For example, a tiffcp entry of kind 'g' reads g.tif, and a
      // convert entry of kind 'm' reads m.pbm.
      std::string in;
      for (const auto& s : sources)
        if (s.kind == w.source) in = std::string(w.command).rfind("tiffcp", 0) == 0 ? s.tiff : s.file;
      // The running file count keeps names unique across writers and sizes, e.g. sound0.tif,
      // sound1.j2k.
      const std::string out = dir / ("sound" + std::to_string(files) + "." + w.extension);
      // {pillow} is expanded first because kPillowSave itself holds {in} and {out}, which the next
      // two passes then fill.
      std::string cmd = Replace(Replace(Replace(w.command, "{pillow}", kPillowSave), "{in}", in), "{out}", out);
      // Drops the seven characters of "convert" and puts peer::kConvert in their place, matching
      // how the sources were made.
      if (std::string(w.tool) == "convert") cmd = std::string(peer::kConvert) + cmd.substr(7);
      // Any failure below is reported with the exact command and size that produced the file.
      SCOPED_TRACE(cmd + ", " + SizeName(size));
      // A writer that exits unsuccessfully stops the whole test rather than skipping that file.
      ASSERT_TRUE(codec::Run(cmd));
      const std::vector<uint8_t> data = ReadFile(out);
      TOwned<TImagoIO> io(new TImagoIO(nullptr));
      // The format is passed explicitly from the extension rather than detected from the bytes.
      io->LoadFromBuffer(data.data(), static_cast<int64_t>(data.size()),
                         std::string(w.extension) == "tif" ? ieftTIFF : std::string(w.extension) == "jp2" ? ieftJP2 : ieftJ2K);
      // Aborted files still count, so flagged is a share of files.
      ++files;
      // Tallied before the EXPECT, which records a failure but lets the loop go on to the
      // remaining writers.
      flagged += io->Aborted() ? 1 : 0;
      EXPECT_FALSE(io->Aborted()) << io->AbortReason();
      // Stops the test on an empty bitmap so the size checks below never read an empty bitmap.
      ASSERT_FALSE(io->IEBitmap()->IsEmpty());
      // Full size means the decoded size equals the source's size, e.g. 203 by 151, so a reduced
      // resolution level or a cropped result fails here.
      EXPECT_EQ(io->IEBitmap()->Width(), size.w);
      EXPECT_EQ(io->IEBitmap()->Height(), size.h);
    }
  }
  if (std::getenv("NOBRIVO_DAMAGE_TABLE")) std::printf("sound files: %d, flagged: %d\n", files, flagged);
  // More than 40 files must be loaded over all sizes, so with one size at least 41 writers must
  // have their tool present.
  EXPECT_GT(files, 40);
}
