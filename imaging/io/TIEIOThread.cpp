/*
 * Starts one worker thread per asynchronous operation of a TImagoIO and, on that thread, calls the
 * owner's operation through a member pointer chosen by the call's shape. Each starter packs its
 * routine and arguments into a TCall and hands it to Launch, which lists the worker with its owner
 * before starting it. Execute runs the call, turns any exception into an aborted owner, releases
 * the thread's crypto state and, as its last step, takes the worker off the owner's list.
 */
#include "imaging/io/TIEIOThread.h"

#include <utility>

#include "imaging/io/TImagoIO.h"
#include "imaging/model/IEStorageCipher.h"
#include "platform/DebugOutput.h"

RTL_DEFINE_CLASS(TIEIOThread, TThread)

TIEIOThread::TIEIOThread(TImagoIO* Owner, HWND NotifyWindow, TCall Call)
    : TThread(true), owner_(Owner), notify_window_(NotifyWindow), call_(std::move(Call)) {}

// Listing comes before Start so that the removal at the end of Execute always finds an entry;
// listed after Start, a quick operation could remove itself before being added and leave a stale
// entry the owner would wait on.
TIEIOThread* TIEIOThread::Launch(TImagoIO* Owner, HWND NotifyWindow, TCall Call) {
  auto* t = new TIEIOThread(Owner, NotifyWindow, std::move(Call));
  t->AfterConstruction();
  t->SetFreeOnTerminate(true);
  Owner->AddIOThread(t);
  try {
    // Until Start the thread runs nothing, so a failure here leaves no code of the worker running.
    t->Start();
  } catch (...) {
    Owner->RemoveIOThread(t);
    // The worker never ran, so it is freed here, once, instead of by itself on termination, and
    // the exception goes on to the caller.
    t->SetFreeOnTerminate(false);
    t->Free();
    throw;
  }
  return t;
}

TIEIOThread* TIEIOThread::StartFile(TImagoIO* Owner, HWND NotifyWindow, const std::string& FileName,
                                    TFileProc Proc) {
  return Launch(Owner, NotifyWindow, {.Shape = TIECallShape::FileProc, .FileProc = Proc, .FileName = FileName});
}

TIEIOThread* TIEIOThread::StartStream(TImagoIO* Owner, HWND NotifyWindow, TStream* Stream, TStreamProc Proc) {
  return Launch(Owner, NotifyWindow, {.Shape = TIECallShape::StreamProc, .StreamProc = Proc, .Stream = Stream});
}

TIEIOThread* TIEIOThread::StartFileFunc(TImagoIO* Owner, HWND NotifyWindow, const std::string& FileName,
                                        TFileFunc Func) {
  return Launch(Owner, NotifyWindow, {.Shape = TIECallShape::FileFunc, .FileFunc = Func, .FileName = FileName});
}

TIEIOThread* TIEIOThread::StartStreamFunc(TImagoIO* Owner, HWND NotifyWindow, TStream* Stream, TStreamFunc Func) {
  return Launch(Owner, NotifyWindow, {.Shape = TIECallShape::StreamFunc, .StreamFunc = Func, .Stream = Stream});
}

TIEIOThread* TIEIOThread::StartFileOfType(TImagoIO* Owner, HWND NotifyWindow, const std::string& FileName,
                                          int32_t FileType, TFileTypeProc Proc) {
  return Launch(Owner, NotifyWindow,
               {.Shape = TIECallShape::FileTypeProc, .FileTypeProc = Proc, .FileName = FileName, .FileType = FileType});
}

TIEIOThread* TIEIOThread::StartStreamOfType(TImagoIO* Owner, HWND NotifyWindow, TStream* Stream, int32_t FileType,
                                            TStreamTypeProc Proc) {
  return Launch(Owner, NotifyWindow,
               {.Shape = TIECallShape::StreamTypeProc, .StreamTypeProc = Proc, .Stream = Stream, .FileType = FileType});
}

TIEIOThread* TIEIOThread::StartFrame(TImagoIO* Owner, HWND NotifyWindow, int32_t Frame, TFrameProc Proc) {
  return Launch(Owner, NotifyWindow, {.Shape = TIECallShape::FrameProc, .FrameProc = Proc, .Frame = Frame});
}

TIEIOThread* TIEIOThread::StartMetafile(TImagoIO* Owner, HWND NotifyWindow, const std::string& FileName,
                                        int32_t Width, int32_t Height, bool WithAlpha, TMetafileProc Proc) {
  return Launch(Owner, NotifyWindow,
               {.Shape = TIECallShape::MetafileProc, .MetafileProc = Proc, .FileName = FileName, .Width = Width,
                .Height = Height, .WithAlpha = WithAlpha});
}

TIEIOThread* TIEIOThread::StartURL(TImagoIO* Owner, HWND NotifyWindow, const std::string& URL, TFileProc Proc) {
  // The web address shape reuses the FileProc slot; CallRoutine passes URL in place of FileName.
  return Launch(Owner, NotifyWindow, {.Shape = TIECallShape::URLProc, .FileProc = Proc, .URL = URL});
}

// Calls the owner's routine of this worker's shape with the arguments that shape stores; a shape
// outside the enum calls nothing.
void TIEIOThread::CallRoutine() {
  TImagoIO* o = owner_;
  const TCall& c = call_;
  switch (c.Shape) {
    case TIECallShape::FileProc: (o->*c.FileProc)(c.FileName); break;
    case TIECallShape::StreamProc: (o->*c.StreamProc)(c.Stream); break;
    case TIECallShape::FileFunc: (void)(o->*c.FileFunc)(c.FileName); break;  // the result is dropped
    case TIECallShape::StreamFunc: (void)(o->*c.StreamFunc)(c.Stream); break;
    case TIECallShape::FileTypeProc: (o->*c.FileTypeProc)(c.FileName, c.FileType); break;
    case TIECallShape::StreamTypeProc: (o->*c.StreamTypeProc)(c.Stream, c.FileType); break;
    case TIECallShape::FrameProc: (o->*c.FrameProc)(c.Frame); break;
    case TIECallShape::MetafileProc: (o->*c.MetafileProc)(c.FileName, c.Width, c.Height, c.WithAlpha); break;
    case TIECallShape::URLProc: (o->*c.FileProc)(c.URL); break;
  }
}

void TIEIOThread::Execute() {
  // Stored before the call so that ThreadId reports this thread for the whole of the operation.
  thread_id_.store(std::this_thread::get_id());
  try {
    CallRoutine();
  } catch (...) {
    OutputDebugString("Exception in TIEIOThread.Execute");
    owner_->SetAborted(true);
  }
  // The crypto library keeps state per thread (the web client's and the
  // temporary storage's): it goes now, not when the detached thread has
  // ended, which may be after the program's last wait for its workers.
  ReleaseCryptoThreadState();
  // The owner may go away as soon as the list is empty: nothing of it is
  // touched after this.
  owner_->RemoveIOThread(this);
}
