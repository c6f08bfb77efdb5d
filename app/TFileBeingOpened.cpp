#include "app/TFileBeingOpened.h"

#include "rtl/Exception.h"
#include "rtl/FileUtils.h"
#include "rtl/TStream.h"

TFileBeingOpened::TFileBeingOpened(std::string Name) : route_(TImagoIO::RouteOfName(Name)) {}

TFileBeingOpened::~TFileBeingOpened() = default;

TFileStream& TFileBeingOpened::Stream() {
  if (!stream_) stream_ = std::make_unique<TFileStream>(Name(), fmOpenRead | fmShareDenyNone);
  return *stream_;
}

TFileStream* TFileBeingOpened::StreamIfOpens() {
  try {
    return &Stream();
  } catch (const EFOpenError&) {
    return nullptr;
  }
}

int64_t TFileBeingOpened::Size() { return stream_ ? stream_->Size() : FileSizeOf(Name()); }
