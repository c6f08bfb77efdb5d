// The acquisition objects: they exist, keep their settings and report that
// no device is available; acquired images reach the component.
#include <gtest/gtest.h>

#include "imaging/io/TImagoIO.h"
#include "imaging/model/TIEBitmap.h"
#include "platform/Backend.h"
#include "tests/support/HeadlessControls.h"
#include "ui/TApplication.h"
#include "ui/TForm.h"

namespace {

class AcquisitionTest : public HeadlessControlsTest {};

// A view that hands back its own bitmap member. It gives SetAttachedImago a concrete TIEView whose
// window handle the video object can take.
class PlainView : public TIEView {
 public:
  explicit PlainView(TComponent* Owner) : TIEView(Owner) {}
  TIEBitmap* GetIEBitmap() override { return &image; }
  TIEBitmap image;
};

}  // namespace

TEST_F(AcquisitionTest, ObjectsReportNoDevice) {
  TOwned<TImagoIO> io(new TImagoIO(nullptr));
  TIEWia* wia = io->GetWIA();
  // A second GetWIA call returns the same object, so the component makes the WIA object once and
  // keeps it as its owner.
  EXPECT_EQ(io->GetWIA(), wia);
  EXPECT_EQ(wia->Owner(), io.get());
  EXPECT_FALSE(wia->DeviceManagerAvailable());
  EXPECT_EQ(wia->DeviceCount(), 0);
  EXPECT_STREQ(wia->UnavailableReason(), "No acquisition device is available on this platform");
  // Its progress goes through the component and stops on Aborted.
  int32_t seen = -1;
  io->OnProgress = [&](TObject*, int32_t p) { seen = p; };
  // The WIA object's progress goes to the component's OnProgress handler and returns true. Once
  // the component is aborted, it returns false.
  EXPECT_TRUE(wia->OnProgress(30));
  EXPECT_EQ(seen, 30);
  io->SetAborted(true);
  EXPECT_FALSE(wia->OnProgress(40));

  // Device events by id; unknown ids change nothing.
  int calls = 0;
  wia->OnDeviceEvent = [&](TObject*, uint8_t) { ++calls; };
  // Each known event id sets its own kind. The second id matches none, so LastEventKind stays 2
  // and the handler is not called: three arrivals, two calls.
  wia->DeviceEventArrived("{4C8F4EF5-E14F-11D2-B326-00C04F68CE61}");
  EXPECT_EQ(wia->LastEventKind(), 2);
  wia->DeviceEventArrived("{00000000-0000-0000-0000-000000000000}");
  EXPECT_EQ(wia->LastEventKind(), 2);
  wia->DeviceEventArrived("{C9859B91-4AB2-4CD6-A1FC-582EEC55E585}");
  EXPECT_EQ(wia->LastEventKind(), 1);
  EXPECT_EQ(calls, 2);

  TIEDirectShow* ds = io->GetDirectShow();
  ds->FileName = "clip.mpg";
  // Without a device no graph is built. GrabFrame then fails and leaves the given frame as it was,
  // still 2 x 2.
  EXPECT_FALSE(ds->BuildGraph());
  EXPECT_FALSE(ds->HasGraph());
  EXPECT_EQ(ds->GetDuration(), 0);
  TIEBitmap frame;
  frame.Allocate(2, 2, ieRGB24);
  EXPECT_FALSE(ds->GrabFrame(&frame));
  EXPECT_EQ(frame.Width(), 2);
  ds->SetTimeFormat(1);
  // SetTimeFormat rejects 9, so the format set just before (1) stays.
  ds->SetTimeFormat(9);  // not a format: nothing
  EXPECT_EQ(ds->TimeFormat(), 1);
  // Each known bit of the mask adds its standard's name, separated by spaces. A mask with no known
  // bit, such as 0x8 here, gives an empty string.
  EXPECT_EQ(VideoStandardsText(0x1 | 0x10 | 0x100000), "NTSC_M PAL_B PAL_N_COMBO");
  EXPECT_EQ(VideoStandardsText(0x8), "");

  TIETWainParams* tw = io->TwainParams();
  ASSERT_NE(tw, nullptr);
  EXPECT_DOUBLE_EQ(tw->Gamma, 2.2);
  EXPECT_EQ(tw->FirstSetting, 1);
  EXPECT_FALSE(tw->MultiImageFlags);
  EXPECT_EQ(io->PrintPreviewParams()->Position, 4);
  EXPECT_DOUBLE_EQ(io->PrintPreviewParams()->Width, -1.0);
}

TEST_F(AcquisitionTest, VideoNotificationsFollowTheView) {
  TOwned<TImagoIO> io(new TImagoIO(nullptr));
  TIEDirectShow* ds = io->GetDirectShow();
  EXPECT_EQ(ds->NotifyWindow(), nullptr);
  auto* form = new TForm(Application);
  auto* view = new PlainView(form);
  view->SetParent(form);
  // Attaching the view is not enough. UpdateDShowNotifyWindow must run before the video object
  // takes the view's handle as its notify window.
  io->SetAttachedImago(view);
  io->UpdateDShowNotifyWindow();
  EXPECT_EQ(ds->NotifyWindow(), view->Handle());
  EXPECT_EQ(ds->NewFrameMessage(), 0x1F59u);
  EXPECT_EQ(ds->EventMessage(), 0x1F5Au);
  // The form owns the view, so freeing the form frees both, while io lives on.
  form->Free();
}

TEST_F(AcquisitionTest, AcquiredBitmapIsTakenUnlessHandled) {
  TOwned<TImagoIO> io(new TImagoIO(nullptr));
  io->IEBitmap()->Allocate(3, 3, ieRGB24);
  TIEBitmap acquired;
  acquired.Allocate(100, 50, ieRGB24);
  TIOParamsVals* params = nullptr;
  // A handler that sets handled leaves the component's 3 x 3 bitmap and the params pointer
  // untouched.
  io->OnAcquireBitmap = [](TObject*, TIEBitmap*, bool& handled) { handled = true; };
  io->TakeAcquiredBitmap(&acquired, params);
  EXPECT_EQ(io->IEBitmap()->Width(), 3);
  EXPECT_EQ(params, nullptr);

  io->OnAcquireBitmap = nullptr;
  io->AutoAdjustDPI = true;
  io->Params()->SetDpiX(200);
  io->Params()->SetDpiY(100);
  // Without a handler, the acquired bitmap is taken and params points at the component's own. With
  // AutoAdjustDPI at 200 x 100, the height of 50 doubles to 100.
  io->TakeAcquiredBitmap(&acquired, params);
  EXPECT_EQ(params, io->Params());
  EXPECT_EQ(io->IEBitmap()->Width(), 100);
  EXPECT_EQ(io->IEBitmap()->Height(), 100);
  io->ResetAcquireState();
  EXPECT_EQ(io->AcquireState(), 0);
}
