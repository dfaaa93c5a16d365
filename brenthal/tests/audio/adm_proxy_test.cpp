// The audio device proxy's routing between the synthetic device and a fake platform device.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/make_ref_counted.h"
#include "api/task_queue/default_task_queue_factory.h"
#include "brenthal/src/audio/adm_proxy.h"
#include "brenthal/src/audio/synthetic_audio_device.h"
#include "modules/audio_device/include/audio_device_default.h"

namespace brenthal {
namespace {

// A platform device that records every control call it gets.
class FakePlatformDevice
    : public webrtc::webrtc_impl::AudioDeviceModuleDefault<webrtc::AudioDeviceModule> {
 public:
  std::vector<std::string> calls;
  // Set by a test to make Init fail. The call is still recorded, since note() stores the name
  // before it returns the result.
  int32_t init_result = 0;
  int32_t terminate_result = 0;
  bool playing = false;
  bool recording = false;

  int32_t Init() override { return note("Init", init_result); }
  int32_t Terminate() override { return note("Terminate", terminate_result); }
  int32_t RegisterAudioCallback(webrtc::AudioTransport*) override {
    return note("RegisterAudioCallback");
  }
  int32_t SetPlayoutDevice(uint16_t i) override {
    return note("SetPlayoutDevice:" + std::to_string(i));
  }
  // Logged under another name than the index overload, so a test can tell which of the two was
  // called.
  int32_t SetPlayoutDevice(WindowsDeviceType t) override {
    return note("SetPlayoutDeviceRole:" + std::to_string(static_cast<int>(t)));
  }
  int32_t SetRecordingDevice(uint16_t i) override {
    return note("SetRecordingDevice:" + std::to_string(i));
  }
  int32_t SetStereoRecording(bool on) override {
    return note(std::string("SetStereoRecording:") + (on ? "1" : "0"));
  }
  int32_t InitPlayout() override { return note("InitPlayout"); }
  int32_t StartPlayout() override {
    playing = true;
    return note("StartPlayout");
  }
  int32_t StopPlayout() override {
    playing = false;
    return note("StopPlayout");
  }
  bool Playing() const override { return playing; }
  int32_t InitRecording() override { return note("InitRecording"); }
  int32_t StartRecording() override {
    recording = true;
    return note("StartRecording");
  }
  int32_t StopRecording() override {
    recording = false;
    return note("StopRecording");
  }
  bool Recording() const override { return recording; }
  // Differs from the 0 the proxy answers without a platform device, so the count shows whether a
  // call reached this fake. The query itself is not recorded.
  int16_t PlayoutDevices() override { return 3; }

 private:
  int32_t note(std::string call, int32_t result = 0) {
    calls.push_back(std::move(call));
    return result;
  }
};

class AdmProxyTest : public ::testing::Test {
 protected:
  AdmProxyTest() {
    worker->Start();
    proxy = worker->BlockingCall([&] {
      // The factory hands out the same fake each time, so `calls` keeps growing across creations,
      // while platform_made counts how often the proxy asked for a device.
      return rtc::make_ref_counted<AdmProxy>(*task_queues, *worker, [this] {
        ++platform_made;
        return rtc::scoped_refptr<webrtc::AudioDeviceModule>(platform);
      });
    });
  }
  ~AdmProxyTest() override {
    // The proxy is released on the worker thread it was built on, while that thread still runs and
    // the members its factory lambda uses still exist.
    worker->BlockingCall([&] { proxy = nullptr; });
  }

  std::unique_ptr<webrtc::TaskQueueFactory> task_queues = webrtc::CreateDefaultTaskQueueFactory();
  std::unique_ptr<rtc::Thread> worker = rtc::Thread::Create();
  rtc::scoped_refptr<FakePlatformDevice> platform = rtc::make_ref_counted<FakePlatformDevice>();
  rtc::scoped_refptr<AdmProxy> proxy;
  int platform_made = 0;
};

TEST_F(AdmProxyTest, WithoutThePlatformDeviceAnswersDefaults) {
  EXPECT_EQ(proxy->StartPlayout(), 0);
  EXPECT_TRUE(proxy->Playing());
  EXPECT_TRUE(proxy->synthetic().Playing());
  // Starting to record succeeds although nothing records: with no platform device there is no
  // source, and Recording() stays false.
  EXPECT_EQ(proxy->StartRecording(), 0);
  EXPECT_FALSE(proxy->Recording());

  webrtc::AudioDeviceModule::AudioLayer layer;
  EXPECT_EQ(proxy->ActiveAudioLayer(&layer), 0);
  EXPECT_EQ(layer, 10);
  bool flag = false;
  EXPECT_EQ(proxy->PlayoutIsAvailable(&flag), 0);
  EXPECT_TRUE(flag);
  EXPECT_EQ(proxy->StereoPlayoutIsAvailable(&flag), 0);
  EXPECT_TRUE(flag);
  // The flag is still true from the query before, so this also shows that the proxy writes false
  // instead of leaving the output untouched.
  EXPECT_EQ(proxy->RecordingIsAvailable(&flag), 0);
  EXPECT_FALSE(flag);
  // Preset to 7 to show that a failing call leaves the output as it was.
  uint32_t volume = 7;
  EXPECT_EQ(proxy->SpeakerVolume(&volume), -1);
  EXPECT_EQ(volume, 7u);
  EXPECT_EQ(proxy->SetMicrophoneVolume(3), -1);
  EXPECT_EQ(proxy->PlayoutDevices(), 0);

  EXPECT_EQ(proxy->StereoPlayout(&flag), 0);
  EXPECT_TRUE(flag);
  EXPECT_EQ(proxy->StereoRecording(&flag), 0);
  EXPECT_FALSE(flag);
  // With no device to pass it to, the proxy stores the choice and reports it back.
  EXPECT_EQ(proxy->SetStereoRecording(true), 0);
  EXPECT_EQ(proxy->StereoRecording(&flag), 0);
  EXPECT_TRUE(flag);
  // None of the calls above created the platform device; only an acquisition does.
  EXPECT_EQ(platform_made, 0);
}

TEST_F(AdmProxyTest, RememberedChoicesAreReplayedOnTheFirstAcquisition) {
  EXPECT_EQ(proxy->SetPlayoutDevice(uint16_t{3}), 0);
  EXPECT_EQ(proxy->SetRecordingDevice(webrtc::AudioDeviceModule::kDefaultDevice), 0);
  EXPECT_EQ(proxy->SetRecordingDevice(uint16_t{1}), 0);  // a later choice replaces the earlier
  EXPECT_EQ(proxy->SetStereoRecording(true), 0);
  ASSERT_TRUE(proxy->AcquirePlatformAdm());
  // Comparing the whole list fixes the order too: Init comes before the replayed choices, and
  // device 1 is the only recording index passed on.
  EXPECT_EQ(platform->calls,
            (std::vector<std::string>{"Init", "SetPlayoutDevice:3", "SetRecordingDevice:1",
                                      "SetStereoRecording:1"}));
  EXPECT_EQ(proxy->PlayoutDevices(), 3);  // non-routed calls reach the device from now on
  // The second hold only raises the count from 1 to 2; the factory is not asked again.
  EXPECT_TRUE(proxy->AcquirePlatformAdm());
  EXPECT_EQ(proxy->PlatformAdmRefCount(), 2);
  EXPECT_EQ(platform_made, 1);
}

TEST_F(AdmProxyTest, PlayoutMovesWithTheHoldAndTheSwitch) {
  ASSERT_EQ(proxy->StartPlayout(), 0);
  ASSERT_TRUE(proxy->AcquirePlatformAdm());  // switches still off: stays synthetic
  EXPECT_TRUE(proxy->synthetic().Playing());
  EXPECT_FALSE(platform->playing);

  // Cleared so that the next comparison sees only the calls the switch causes, not those of the
  // acquisition.
  platform->calls.clear();
  proxy->SetPlatformPlayoutEnabled(true);
  // Playout that is already running moves over without a new StartPlayout from the caller: the
  // synthetic device stops, and the platform device is initialised before it starts.
  EXPECT_FALSE(proxy->synthetic().Playing());
  EXPECT_EQ(platform->calls, (std::vector<std::string>{"InitPlayout", "StartPlayout"}));
  EXPECT_TRUE(proxy->Playing());

  platform->calls.clear();
  // The only hold goes, so playout returns to the synthetic device even though the switch is still
  // on.
  proxy->ReleasePlatformAdm();
  EXPECT_EQ(platform->calls, (std::vector<std::string>{"StopPlayout"}));
  EXPECT_TRUE(proxy->synthetic().Playing());
}

TEST_F(AdmProxyTest, RecordingFollowsTheHoldAndIsNotRestartedByItself) {
  // Turned on before any hold exists; the setting has to last until the acquisition on the next
  // line.
  proxy->SetPlatformRecordingEnabled(true);
  ASSERT_TRUE(proxy->AcquirePlatformAdm());
  ASSERT_EQ(proxy->StartRecording(), 0);
  EXPECT_TRUE(proxy->Recording());

  platform->calls.clear();
  proxy->ReleasePlatformAdm();
  EXPECT_EQ(platform->calls, (std::vector<std::string>{"StopRecording"}));
  EXPECT_FALSE(proxy->Recording());

  platform->calls.clear();
  ASSERT_TRUE(proxy->AcquirePlatformAdm());
  // Empty also means no second Init: the device stays initialised after its last release, which
  // sent it StopRecording and no Terminate.
  EXPECT_TRUE(platform->calls.empty());  // waits for libwebrtc's next StartRecording
  EXPECT_EQ(proxy->StartRecording(), 0);
  EXPECT_TRUE(proxy->Recording());
}

TEST_F(AdmProxyTest, UnmatchedReleaseChangesNothing) {
  proxy->ReleasePlatformAdm();
  // The count stays at 0 and does not go to -1, which would make the next acquisition look like no
  // hold at all.
  EXPECT_EQ(proxy->PlatformAdmRefCount(), 0);
  EXPECT_EQ(platform_made, 0);
}

TEST_F(AdmProxyTest, FailedPlatformInitIsRetriedLater) {
  platform->init_result = -1;
  EXPECT_FALSE(proxy->AcquirePlatformAdm());
  // A failed acquisition takes no hold, so the caller owes no release for it.
  EXPECT_EQ(proxy->PlatformAdmRefCount(), 0);
  EXPECT_EQ(proxy->PlayoutDevices(), 0);  // dropped again
  platform->init_result = 0;
  EXPECT_TRUE(proxy->AcquirePlatformAdm());
  // One creation for the failed attempt and one for the retry: the proxy drops the device that
  // failed and asks the factory again.
  EXPECT_EQ(platform_made, 2);
}

TEST_F(AdmProxyTest, TerminateReportsAPlatformFailure) {
  ASSERT_TRUE(proxy->AcquirePlatformAdm());
  // A value other than -1 shows that the platform's own result is passed through, not a general
  // failure code.
  platform->terminate_result = -5;
  EXPECT_EQ(proxy->Terminate(), -5);  // the synthetic device succeeds, the platform's result counts
}

}  // namespace
}  // namespace brenthal
