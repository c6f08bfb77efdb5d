// A JPEG decompression the camera-RAW decoder drives step by step: thin
// guarded wrappers of the library's calls, a library error raised as
// EIEJpegException from the call that met it.
#include <algorithm>

#include "imaging/io/formats/JPEG.h"
#include "imaging/io/formats/JPEGLibrary.h"

using namespace jpeg_library;

// Holds one decompression's state; the guards long-jump to err.jump, and the created flag tells
// whether the library's struct needs destroying.
struct TIEJpegDecompress {
  jpeg_decompress_struct cinfo{};
  ErrorMgr err{};
  SourceMgr src{};
  bool created = false;
  TIEJpegFillProc fill = nullptr;
  void* fill_data = nullptr;
};

namespace {

// Asks the caller's fill procedure for more bytes; when it returns false or throws, feeds a
// two-byte end-of-image marker so the library closes the data instead of suspending, then always
// reports success.
boolean CustomFill(j_decompress_ptr cinfo) {
  auto* d = static_cast<TIEJpegDecompress*>(cinfo->client_data);
  bool ok = false;
  try {
    ok = d->fill(d, d->fill_data);
  } catch (...) {
    ok = false;
  }
  if (!ok) {
    // Static, because the library goes on reading these bytes after this call has returned.
    static const JOCTET kEnd[2] = {0xFF, JPEG_EOI};
    cinfo->src->next_input_byte = kEnd;
    cinfo->src->bytes_in_buffer = 2;
  }
  return TRUE;
}

// Like the shared guards, but keeps the result code jpeg_read_header returns; setjmp gives nonzero
// only when the error exit long-jumps back here.
bool GuardReadHeaderResult(j_decompress_ptr c, ErrorMgr* e, boolean require, int* result) {
  if (setjmp(e->jump)) return false;
  *result = jpeg_read_header(c, require);
  return true;
}

bool GuardAllocSArray(j_decompress_ptr c, ErrorMgr* e, int pool, JDIMENSION samples,
                      JDIMENSION rows, JSAMPARRAY* out) {
  if (setjmp(e->jump)) return false;
  *out = (*c->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(c), pool, samples, rows);
  return true;
}

// Throws from a plain frame after the long jump has landed, with the text the error exit took from
// this program's message table.
[[noreturn]] void RaiseFrom(TIEJpegDecompress* d) { throw EIEJpegException(d->err.text); }

}  // namespace

// The error manager is installed before creation, because the library reports errors through
// cinfo.err from its first call on; no abort flag is given.
TIEJpegDecompressPtr NewJPEGDecompress() {
  TIEJpegDecompressPtr d(new TIEJpegDecompress);
  InitErrorMgr(d->err, nullptr);
  d->cinfo.err = &d->err.pub;
  return d;
}

// Destroys the library's struct before freeing the wrapper that holds it.
void TIEJpegDecompressFree::operator()(TIEJpegDecompress* Decompress) const {
  JPEGDestroyDecompress(Decompress);
  delete Decompress;
}

void JPEGCreateDecompress(TIEJpegDecompress* Decompress) {
  if (!GuardCreateDecompress(&Decompress->cinfo, &Decompress->err)) RaiseFrom(Decompress);
  Decompress->created = true;
  // CustomFill finds this wrapper through client_data.
  Decompress->cinfo.client_data = Decompress;
}

void JPEGDestroyDecompress(TIEJpegDecompress* Decompress) {
  // The flag makes a second call, or a call before creation, do nothing.
  if (Decompress->created) jpeg_destroy_decompress(&Decompress->cinfo);
  Decompress->created = false;
}

void JPEGSetStreamSource(TIEJpegDecompress* Decompress, TStream* Stream) {
  SetStreamSource(&Decompress->cinfo, &Decompress->src, Stream, nullptr);
}

void JPEGSetSourceBuffer(TIEJpegDecompress* Decompress, const uint8_t* Buffer, size_t Count) {
  // Writes through cinfo.src, so a source must already be set, for example by JPEGSetStreamSource.
  Decompress->cinfo.src->next_input_byte = Buffer;
  Decompress->cinfo.src->bytes_in_buffer = Count;
}

void JPEGSetFillInputBuffer(TIEJpegDecompress* Decompress, TIEJpegFillProc Fill, void* Data) {
  Decompress->fill = Fill;
  Decompress->fill_data = Data;
  // A null Fill goes back to reading from the stream.
  Decompress->cinfo.src->fill_input_buffer = Fill ? CustomFill : FillInputBuffer;
}

int32_t JPEGReadHeader(TIEJpegDecompress* Decompress, bool RequireImage) {
  int result = 0;
  if (!GuardReadHeaderResult(&Decompress->cinfo, &Decompress->err, RequireImage ? TRUE : FALSE,
                             &result))
    RaiseFrom(Decompress);
  return result;
}

bool JPEGStartDecompress(TIEJpegDecompress* Decompress) {
  if (!GuardStartDecompress(&Decompress->cinfo, &Decompress->err)) RaiseFrom(Decompress);
  return true;
}

int32_t JPEGReadScanlines(TIEJpegDecompress* Decompress, uint8_t** Rows, int32_t MaxLines) {
  JDIMENSION got = 0;
  // A negative MaxLines reads no rows.
  if (!GuardReadRows(&Decompress->cinfo, &Decompress->err, Rows,
                     static_cast<JDIMENSION>(std::max(MaxLines, 0)), &got))
    RaiseFrom(Decompress);
  return static_cast<int32_t>(got);
}

bool JPEGFinishDecompress(TIEJpegDecompress* Decompress) {
  if (!GuardFinishDecompress(&Decompress->cinfo, &Decompress->err)) RaiseFrom(Decompress);
  return true;
}

uint8_t** JPEGAllocSArray(TIEJpegDecompress* Decompress, int32_t Pool, int32_t SamplesPerRow,
                          int32_t Rows) {
  JSAMPARRAY out = nullptr;
  // A count of zero or below is raised to one, so the library never gets a zero-sized array
  // request.
  if (!GuardAllocSArray(&Decompress->cinfo, &Decompress->err, Pool,
                        static_cast<JDIMENSION>(std::max(SamplesPerRow, 1)),
                        static_cast<JDIMENSION>(std::max(Rows, 1)), &out))
    RaiseFrom(Decompress);
  return out;
}

int32_t JPEGOutputWidth(TIEJpegDecompress* D) { return static_cast<int32_t>(D->cinfo.output_width); }
int32_t JPEGOutputHeight(TIEJpegDecompress* D) { return static_cast<int32_t>(D->cinfo.output_height); }
int32_t JPEGOutputComponents(TIEJpegDecompress* D) { return D->cinfo.output_components; }
int32_t JPEGOutputScanline(TIEJpegDecompress* D) { return static_cast<int32_t>(D->cinfo.output_scanline); }
