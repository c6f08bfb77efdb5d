#include "app/TFileBeingOpened.h"

#include "imaging/io/IEFormats.h"
#include "imaging/io/TImagoIO.h"
#include "rtl/Exception.h"
#include "rtl/FileUtils.h"
#include "rtl/TStream.h"

TFileBeingOpened::TFileBeingOpened(std::string Name)
    : name_(std::move(Name)),
      type_(FindFileTypeByExtension(ExtractFileExt(name_))),
      read_through_stream_(TImagoIO::ReadsThroughFileStream(name_, type_)) {}

TFileBeingOpened::~TFileBeingOpened() = default;

TFileStream& TFileBeingOpened::Stream() {
  if (!stream_) stream_ = std::make_unique<TFileStream>(name_, fmOpenRead | fmShareDenyNone);
  return *stream_;
}

TFileStream* TFileBeingOpened::StreamIfOpens() {
  try {
    return &Stream();
  } catch (const EFOpenError&) {
    return nullptr;
  }
}

int64_t TFileBeingOpened::Size() { return stream_ ? stream_->Size() : FileSizeOf(name_); }
