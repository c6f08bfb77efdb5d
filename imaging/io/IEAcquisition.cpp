/*
 * Holds three acquisition objects. TIEWia turns a device event id into a small kind code and
 * passes it to its handler. TIEDirectShow plays an AVI file frame by frame through TIEAVIReader
 * and posts window messages carrying its own address, which receivers check against a set of live
 * objects. TIETWainParams keeps scanner settings and their defaults. A TIEDirectShow is used in
 * this order: SetNotifyWindow, then BuildGraph, then Pause or SetPosition to cue frames and
 * GrabFrame to copy the current one. Disconnect or destruction drops the reader before its file.
 */
#include "imaging/io/IEAcquisition.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <mutex>
#include <unordered_set>

#include "imaging/io/IEIOTypes.h"
#include "imaging/io/formats/AVI.h"
#include "imaging/model/TIEBitmap.h"
#include "platform/Window.h"
#include "rtl/TStream.h"

RTL_DEFINE_CLASS(TIEWia, TObject)
RTL_DEFINE_CLASS(TIEDirectShow, TObject)
RTL_DEFINE_CLASS(TIETWainParams, TObject)

TIEWia::TIEWia(TImagoIO* Owner) : owner_(Owner) {}

// Only three ids are recognised, as kinds 1 to 3; any other id leaves last_event_kind_ as it was
// and calls no handler.
void TIEWia::DeviceEventArrived(const std::string& EventId) {
  uint8_t kind = 0;
  if (EventId == "{C9859B91-4AB2-4CD6-A1FC-582EEC55E585}")
    kind = 1;
  else if (EventId == "{4C8F4EF5-E14F-11D2-B326-00C04F68CE61}")
    kind = 2;
  else if (EventId == "{1D22A559-E14F-11D2-B326-00C04F68CE61}")
    kind = 3;
  if (kind == 0) return;
  last_event_kind_ = kind;
  if (OnDeviceEvent) OnDeviceEvent(this, kind);
}

// Names every set bit that the table lists, in table order, separated by single spaces. Unlisted
// bits are ignored and a mask of 0 gives an empty string. Example: 0x11 gives "NTSC_M PAL_B".
std::string VideoStandardsText(uint32_t Mask) {
  static constexpr struct {
    const char* name;
    uint32_t bit;
  } kStandards[] = {
      {"NTSC_M", 0x1},         {"NTSC_M_J", 0x2},      {"NTSC_433", 0x4},
      {"PAL_B", 0x10},         {"PAL_D", 0x20},        {"PAL_H", 0x80},
      {"PAL_I", 0x100},        {"PAL_M", 0x200},       {"PAL_N", 0x400},
      {"PAL_60", 0x800},       {"SECAM_B", 0x1000},    {"SECAM_D", 0x2000},
      {"SECAM_G", 0x4000},     {"SECAM_H", 0x8000},    {"SECAM_K", 0x10000},
      {"SECAM_K1", 0x20000},   {"SECAM_L", 0x40000},   {"SECAM_L1", 0x80000},
      {"PAL_N_COMBO", 0x100000},
  };
  std::string text;
  for (const auto& s : kStandards) {
    if (!(Mask & s.bit)) continue;
    if (!text.empty()) text += ' ';
    text += s.name;
  }
  return text;
}

// Names looked up by VideoFormatName. Positions 23 to 32 are the RGB names, which it reaches only
// through its bit-count switches, never through a four-character code.
const std::array<const char*, 36> kVideoSubtypeNames = {
    "CLPL",   "YUYV",   "IYUV",     "YVU9",     "Y411",   "Y41P", "YUY2", "YVYU", "UYVY",
    "Y211",   "YV12",   "CLJR",     "IF09",     "CPLA",   "MJPG", "TVMJ", "WAKE", "CFCC",
    "IJPG",   "Plum",   "DVCS",     "DVSD",     "MDVF",   "RGB1", "RGB4", "RGB8", "RGB565",
    "RGB555", "RGB24",  "RGB32",    "ARGB1555", "ARGB4444", "ARGB32", "AYUV", "AI44", "IA44",
};

// Uncompressed and bit-field formats are named from the bit count alone. Any other Compression is
// read as four characters, lowest byte first, and returned only when it matches a non-RGB table
// name. Example: 0x32595559 gives the bytes Y, U, Y, 2 and so "YUY2". An unmatched code or bit
// count gives an empty string.
std::string VideoFormatName(uint32_t Compression, int32_t BitCount) {
  constexpr uint32_t kRGB = 0, kBitFields = 3;
  if (Compression == kRGB) {
    switch (BitCount) {
      case 1: return "RGB1";
      case 4: return "RGB4";
      case 8: return "RGB8";
      case 16: return "RGB555";
      case 24: return "RGB24";
      case 32: return "RGB32";
      default: return "";
    }
  }
  if (Compression == kBitFields) {
    if (BitCount == 16) return "RGB565";
    if (BitCount == 32) return "RGB32";
    return "";
  }
  // The four-character codes: the YUV and compressed subtypes, and the
  // three alpha-less YUV ones at the end of the table.
  const std::string code{static_cast<char>(Compression), static_cast<char>(Compression >> 8),
                         static_cast<char>(Compression >> 16), static_cast<char>(Compression >> 24)};
  for (size_t i = 0; i < kVideoSubtypeNames.size(); ++i) {
    const bool rgb = i >= 23 && i < 33;  // "RGB1" .. "ARGB32" have no code
    if (!rgb && code == kVideoSubtypeNames[i]) return kVideoSubtypeNames[i];
  }
  return "";
}

namespace {

// The video objects alive now. A notice carries its sender's address and
// may still wait in the queue when the sender is gone; the receiver looks
// the address up here before touching the object.
std::mutex live_mutex;
// Built on first use, so the set exists before any constructor inserts into it; every access takes
// live_mutex.
std::unordered_set<const TIEDirectShow*>& LiveObjects() {
  static std::unordered_set<const TIEDirectShow*> live;
  return live;
}

}  // namespace

// Registered at construction, so that FromNotice accepts notices from this object.
TIEDirectShow::TIEDirectShow() {
  std::lock_guard<std::mutex> lock(live_mutex);
  LiveObjects().insert(this);
}

// Disconnect runs before the address leaves the set, so the reader and file are released while the
// object is still listed as live.
TIEDirectShow::~TIEDirectShow() {
  Disconnect();
  std::lock_guard<std::mutex> lock(live_mutex);
  LiveObjects().erase(this);
}

// Turns a notice's LPARAM back into an object. It returns null when the LPARAM is zero or the
// address is not in the live set, as after the sender's destruction.
TIEDirectShow* TIEDirectShow::FromNotice(LPARAM Param) {
  auto* object = reinterpret_cast<TIEDirectShow*>(Param);
  if (!object) return nullptr;
  std::lock_guard<std::mutex> lock(live_mutex);
  return LiveObjects().count(object) ? object : nullptr;
}

// Sent only when BuildGraph enabled the grabber callback and a window is set; the LPARAM is this
// object's address, for FromNotice.
void TIEDirectShow::PostNewFrame() const {
  if (!grabber_callback_ || !notify_window_) return;
  PostMessage(notify_window_, new_frame_message_, 0, reinterpret_cast<LPARAM>(this));
}

void TIEDirectShow::PostEvent() const {
  if (!HasGraph() || !notify_window_) return;
  PostMessage(notify_window_, event_message_, 0, reinterpret_cast<LPARAM>(this));
}

// Drops any previous graph, then opens FileName and an AVI reader on it. An empty name, a file
// that cannot be opened, no frames, or frames the reader cannot decode leave no graph and reason_
// at kMediaNotAvailable. Success cues frame 0 and enables frame notices only when
// EnableSampleGrabber is set and SetNotifyWindow was called before.
bool TIEDirectShow::BuildGraph() {
  Disconnect();
  reason_ = kMediaNotAvailable;
  if (FileName.empty()) return false;
  try {
    file_ = std::make_unique<TFileStream>(FileName, fmOpenRead | fmShareDenyWrite);
  } catch (const std::exception&) {
    return false;
  }
  avi_ = std::make_unique<TIEAVIReader>();
  if (!avi_->Open(file_.get()) || avi_->FrameCount() == 0 || !avi_->Decodable()) {
    Disconnect();
    reason_ = kMediaNotAvailable;
    return false;
  }
  reason_ = "";
  frame_ = 0;
  grabber_callback_ = EnableSampleGrabber && notify_window_ != nullptr;
  return true;
}

bool TIEDirectShow::HasGraph() const { return avi_ != nullptr; }

void TIEDirectShow::Pause() {
  if (!HasGraph()) return;
  // Pausing a stopped graph cues the frame at the current position; the
  // completed state change is reported as an event.
  const bool cue = state_ == 0;
  state_ = 1;
  if (cue) PostNewFrame();
  PostEvent();
}

void TIEDirectShow::Stop() { state_ = 0; }

// Codes outside 0 to 5 are ignored; of the accepted codes, GetDuration and SetPosition handle only
// 1 and 5.
void TIEDirectShow::SetTimeFormat(int32_t Code) {
  if (Code >= 0 && Code <= 5) time_format_ = Code;
}

// Ticks of one ten-millionth of a second per frame, from the reader's Scale over Rate; 0 without a
// reader or with a zero rate. Example: Scale 1 and Rate 25 give 400000.
int64_t TIEDirectShow::GetAverageTimePerFrame() const {
  if (!avi_ || avi_->Rate() == 0) return 0;
  return static_cast<int64_t>(10000000.0 * avi_->Scale() / avi_->Rate());
}

// Frames under format 1, ticks under format 5, and 0 under any other format.
int64_t TIEDirectShow::GetDuration() const {
  if (!avi_) return 0;
  if (time_format_ == 1) return avi_->FrameCount();
  if (time_format_ == 5) return GetAverageTimePerFrame() * avi_->FrameCount();
  return 0;
}

// Position is a frame number under format 1, or ticks under format 5 divided down to a frame;
// other formats leave the position alone. The result is clamped to the file's frames, which
// BuildGraph made sure number at least one. Example: at 400000 ticks a frame, Position 1000000
// under format 5 gives frame 2.
void TIEDirectShow::SetPosition(int64_t Position) {
  if (!avi_) return;
  int64_t frame = 0;
  if (time_format_ == 1) {
    frame = Position;
  } else if (time_format_ == 5) {
    const int64_t each = GetAverageTimePerFrame();
    frame = each > 0 ? Position / each : 0;
  } else {
    return;
  }
  frame_ = static_cast<int32_t>(std::clamp<int64_t>(frame, 0, avi_->FrameCount() - 1));
  // A seek in a paused graph delivers the frame at the new position.
  if (state_ != 0) PostNewFrame();
}

// Zeros and an empty name when there is no graph.
void TIEDirectShow::GetVideoSize(int32_t& Width, int32_t& Height, std::string& FormatName) const {
  Width = avi_ ? avi_->Width() : 0;
  Height = avi_ ? avi_->Height() : 0;
  FormatName = avi_ ? VideoFormatName(avi_->Compression(), avi_->BitCount()) : "";
}

// Decodes the current frame and converts it to 24-bit RGB. Returns false, with Bitmap untouched,
// when there is no graph or no Bitmap, or when the frame cannot be read.
bool TIEDirectShow::GrabFrame(TIEBitmap* Bitmap) {
  if (!avi_ || !Bitmap) return false;
  bool aborted = false;
  TIOProgressRec progress;
  progress.Aborting = &aborted;
  TIEBitmap frame;
  if (!avi_->ReadFrame(frame_, &frame, progress)) return false;
  if (frame.PixelFormat() != ieRGB24) frame.SetPixelFormat(ieRGB24);
  // An image that already is 24-bit of the video's size takes the frame in
  // place, as a player fills one image frame after frame; any other is made
  // so.
  if (Bitmap->GetPixelFormat() != ieRGB24 || Bitmap->GetWidth() != frame.Width() ||
      Bitmap->GetHeight() != frame.Height()) {
    Bitmap->Assign(&frame);
    return true;
  }
  // Rows are copied directly, so any alpha channel is removed first; UnmapRows is called once
  // every row is written.
  Bitmap->RemoveAlphaChannel();
  const size_t bytes = static_cast<size_t>(frame.Width()) * 3;
  for (int32_t y = 0; y < frame.Height(); ++y) std::memcpy(Bitmap->GetScanline(y), frame.GetScanline(y), bytes);
  Bitmap->UnmapRows();
  return true;
}

// The reader is released before the file stream it was opened on.
void TIEDirectShow::Disconnect() {
  state_ = 0;
  grabber_callback_ = false;
  avi_.reset();
  file_.reset();
  frame_ = 0;
}

void TIEDirectShow::SetNotifyWindow(HWND Window, uint32_t NewFrameMessage, uint32_t EventMessage) {
  notify_window_ = Window;
  new_frame_message_ = NewFrameMessage;
  event_message_ = EventMessage;
}

// The lists and texts start empty and the settings start at Reset's defaults.
TIETWainParams::TIETWainParams(TImagoIO* Owner) : owner_(Owner) { Reset(); }

void TIETWainParams::Reset() {
  Capabilities.clear();
  for (TIEDoubleList& l : DoubleLists) l.Clear();
  for (TIEIntegerList& l : IntegerLists) l.Clear();
  FirstSetting = 1;
  Gamma = 2.2;
  for (std::string& t : Texts) t.clear();
  MultiImageFlags = false;
  VisibleDialog = true;
  ProgressIndicators = true;
  AcquireCount = 1;
}
